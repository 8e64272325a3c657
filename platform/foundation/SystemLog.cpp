#include "platform/foundation/SystemLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace foundation {

namespace {

std::mutex& log_lock()
{
    static std::mutex lock;
    return lock;
}

std::vector<SystemLog::Capture*>& captures()
{
    static std::vector<SystemLog::Capture*> list;
    return list;
}

}

void SystemLog::write(std::string_view line)
{
    std::lock_guard guard(log_lock());
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::string text(line);
    syslog(LOG_USER | LOG_NOTICE, "%s", text.c_str());
    for (auto* capture : captures())
        capture->m_lines.push_back(text);
}

void SystemLog::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    write(text);
}

SystemLog::Capture::Capture()
{
    std::lock_guard guard(log_lock());
    captures().push_back(this);
}

SystemLog::Capture::~Capture()
{
    std::lock_guard guard(log_lock());
    std::erase(captures(), this);
}

std::vector<std::string> SystemLog::Capture::lines() const
{
    std::lock_guard guard(log_lock());
    return m_lines;
}

bool SystemLog::Capture::contains(std::string_view text) const
{
    std::lock_guard guard(log_lock());
    return std::any_of(m_lines.begin(), m_lines.end(), [&](auto& line) { return line.find(text) != std::string::npos; });
}

}
