/*
 * Sends each line to standard error, to syslog and into the live captures, in that order and under
 * one lock, so all three see lines in the same sequence. printf() formats first and then goes
 * through write(); captures register themselves for their lifetime.
 */
#include "platform/foundation/SystemLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace foundation {

namespace {

std::mutex& logLock()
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
    std::lock_guard guard(logLock());
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::string text(line);
    syslog(LOG_USER | LOG_NOTICE, "%s", text.c_str());
    for (auto* capture : captures())
        capture->lines_.push_back(text);
}

void SystemLog::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // vsnprintf() uses up its argument list, so the measuring pass gets a copy and the writing
    // pass the original.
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
    std::lock_guard guard(logLock());
    captures().push_back(this);
}

SystemLog::Capture::~Capture()
{
    // Taken before the removal so that no write() can reach a dead capture.
    std::lock_guard guard(logLock());
    std::erase(captures(), this);
}

std::vector<std::string> SystemLog::Capture::lines() const
{
    std::lock_guard guard(logLock());
    return lines_;
}

bool SystemLog::Capture::contains(std::string_view text) const
{
    std::lock_guard guard(logLock());
    return std::any_of(lines_.begin(), lines_.end(), [&](auto& line) { return line.find(text) != std::string::npos; });
}

}
