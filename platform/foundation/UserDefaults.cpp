#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/SystemLog.h"

#include <cstdlib>

namespace foundation {

namespace {

std::mutex standard_lock;
std::unique_ptr<UserDefaults>& standard_store()
{
    static std::unique_ptr<UserDefaults> store;
    return store;
}

std::optional<int64_t> number_from_text(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str())
        return std::nullopt;
    return value;
}

}

UserDefaults& UserDefaults::standard()
{
    std::lock_guard guard(standard_lock);
    auto& store = standard_store();
    if (!store)
        store = std::make_unique<UserDefaults>(Folders::config());
    return *store;
}

void UserDefaults::set_standard_folder(const std::string& folder)
{
    std::lock_guard guard(standard_lock);
    standard_store() = std::make_unique<UserDefaults>(folder);
}

UserDefaults::UserDefaults(std::string folder)
    : m_folder(std::move(folder))
    , m_path(m_folder + "/defaults.json")
{
    auto contents = AtomicFile::read(m_path);
    if (!contents)
        return;
    auto parsed = parse_json(*contents);
    if (parsed && parsed->is_object())
        m_stored = std::move(*parsed);
    else
        SystemLog::printf("User defaults: ignoring unreadable %s", m_path.c_str());
}

UserDefaults::~UserDefaults()
{
    std::lock_guard guard(m_lock);
    synchronize_locked();
}

void UserDefaults::register_defaults(const Json& dictionary)
{
    if (!dictionary.is_object())
        return;
    std::lock_guard guard(m_lock);
    for (auto& [key, value] : dictionary.items())
        m_registered[key] = value;
}

std::optional<Json> UserDefaults::object(const std::string& key) const
{
    std::lock_guard guard(m_lock);
    if (auto it = m_stored.find(key); it != m_stored.end())
        return *it;
    if (auto it = m_registered.find(key); it != m_registered.end())
        return *it;
    return std::nullopt;
}

int64_t UserDefaults::integer(const std::string& key) const
{
    auto value = object(key);
    if (!value)
        return 0;
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_number_integer())
        return value->get<int64_t>();
    if (value->is_number())
        return static_cast<int64_t>(value->get<double>());
    if (value->is_string())
        return number_from_text(value->get<std::string>()).value_or(0);
    return 0;
}

bool UserDefaults::boolean(const std::string& key) const
{
    auto value = object(key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0;
    if (value->is_string()) {
        auto text = value->get<std::string>();
        if (text == "YES" || text == "yes" || text == "true")
            return true;
        return number_from_text(text).value_or(0) != 0;
    }
    return false;
}

std::string UserDefaults::string(const std::string& key) const
{
    auto value = object(key);
    if (!value)
        return "";
    if (value->is_string())
        return value->get<std::string>();
    if (value->is_number())
        return value->dump();
    return "";
}

Json UserDefaults::dictionary(const std::string& key) const
{
    auto value = object(key);
    if (!value || !value->is_object())
        return Json::object();
    return *value;
}

void UserDefaults::set_object(const std::string& key, const Json& value)
{
    std::lock_guard guard(m_lock);
    m_stored[key] = value;
    m_dirty = true;
}

void UserDefaults::set_integer(const std::string& key, int64_t value)
{
    set_object(key, value);
}

void UserDefaults::set_boolean(const std::string& key, bool value)
{
    set_object(key, value);
}

void UserDefaults::set_string(const std::string& key, const std::string& value)
{
    set_object(key, value);
}

void UserDefaults::set_dictionary(const std::string& key, const Json& dictionary)
{
    set_object(key, dictionary.is_object() ? dictionary : Json::object());
}

void UserDefaults::remove(const std::string& key)
{
    std::lock_guard guard(m_lock);
    if (m_stored.erase(key))
        m_dirty = true;
}

bool UserDefaults::synchronize()
{
    std::lock_guard guard(m_lock);
    return synchronize_locked();
}

bool UserDefaults::synchronize_locked()
{
    if (!m_dirty)
        return true;
    if (!Folders::make_folder(m_folder) || !AtomicFile::write(m_path, m_stored.dump(2) + "\n")) {
        SystemLog::printf("User defaults: cannot write %s", m_path.c_str());
        return false;
    }
    m_dirty = false;
    return true;
}

}
