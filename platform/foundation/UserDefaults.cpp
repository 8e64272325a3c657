#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/SystemLog.h"

#include <cstdlib>

namespace foundation {

namespace {

std::mutex standardLock;
std::unique_ptr<UserDefaults>& standardStore()
{
    static std::unique_ptr<UserDefaults> store;
    return store;
}

std::optional<int64_t> numberFromText(const std::string& text)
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
    std::lock_guard guard(standardLock);
    auto& store = standardStore();
    if (!store)
        store = std::make_unique<UserDefaults>(Folders::config());
    return *store;
}

void UserDefaults::setStandardFolder(const std::string& folder)
{
    std::lock_guard guard(standardLock);
    standardStore() = std::make_unique<UserDefaults>(folder);
}

UserDefaults::UserDefaults(std::string folder)
    : folder_(std::move(folder))
    , path_(folder_ + "/defaults.json")
{
    auto contents = AtomicFile::read(path_);
    if (!contents)
        return;
    auto parsed = parseJson(*contents);
    if (parsed && parsed->is_object())
        stored_ = std::move(*parsed);
    else
        SystemLog::printf("User defaults: ignoring unreadable %s", path_.c_str());
}

UserDefaults::~UserDefaults()
{
    std::lock_guard guard(lock_);
    synchronizeLocked();
}

void UserDefaults::registerDefaults(const Json& dictionary)
{
    if (!dictionary.is_object())
        return;
    std::lock_guard guard(lock_);
    for (auto& [key, value] : dictionary.items())
        registered_[key] = value;
}

std::optional<Json> UserDefaults::object(const std::string& key) const
{
    std::lock_guard guard(lock_);
    if (auto it = stored_.find(key); it != stored_.end())
        return *it;
    if (auto it = registered_.find(key); it != registered_.end())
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
        return numberFromText(value->get<std::string>()).value_or(0);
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
        return numberFromText(text).value_or(0) != 0;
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

void UserDefaults::setObject(const std::string& key, const Json& value)
{
    std::lock_guard guard(lock_);
    stored_[key] = value;
    dirty_ = true;
}

void UserDefaults::setInteger(const std::string& key, int64_t value)
{
    setObject(key, value);
}

void UserDefaults::setBoolean(const std::string& key, bool value)
{
    setObject(key, value);
}

void UserDefaults::setString(const std::string& key, const std::string& value)
{
    setObject(key, value);
}

void UserDefaults::setDictionary(const std::string& key, const Json& dictionary)
{
    setObject(key, dictionary.is_object() ? dictionary : Json::object());
}

void UserDefaults::remove(const std::string& key)
{
    std::lock_guard guard(lock_);
    if (stored_.erase(key))
        dirty_ = true;
}

bool UserDefaults::synchronize()
{
    std::lock_guard guard(lock_);
    return synchronizeLocked();
}

bool UserDefaults::synchronizeLocked()
{
    if (!dirty_)
        return true;
    if (!Folders::makeFolder(folder_) || !AtomicFile::write(path_, stored_.dump(2) + "\n")) {
        SystemLog::printf("User defaults: cannot write %s", path_.c_str());
        return false;
    }
    dirty_ = false;
    return true;
}

}
