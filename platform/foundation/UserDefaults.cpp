/*
 * Keeps two JSON objects, stored values and registered fallbacks, behind one mutex, and moves the
 * stored one between memory and disk. The getters go through object(), which copies a value out
 * under the lock and lets them convert it afterwards; the setters go through setObject(), which
 * marks the store dirty. synchronizeLocked() writes only a dirty store, and first retries the load
 * while fileUnread_ is set. Methods ending in Locked expect the caller to hold lock_.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/SystemLog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace foundation {

namespace {

std::mutex standardLock;
std::unique_ptr<UserDefaults>& standardStore()
{
    static std::unique_ptr<UserDefaults> store;
    return store;
}

// Reads leading digits and ignores what follows: "12abc" gives 12, "abc" none. Numbers out of
// range give the nearest end of long long.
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
    // The old store is destroyed here, which writes its unsaved changes and leaves earlier
    // references from standard() dangling.
    standardStore() = std::make_unique<UserDefaults>(folder);
}

// path_ is built from the member folder_, as the parameter has been moved from; folder_ must stay
// declared before path_.
UserDefaults::UserDefaults(std::string folder) : folder_(std::move(folder)), path_(folder_ + "/defaults.json")
{
    AtomicFile::removeStaleTemporaries(path_);
    std::lock_guard guard(lock_);
    fileUnread_ = !loadLocked();
}

// True means that the file no longer stands in the way of a write: it is missing, has been read,
// or was moved aside.
bool UserDefaults::loadLocked()
{
    AtomicFile::ReadProblem problem;
    auto contents = AtomicFile::read(path_, maxFileBytes, &problem);
    if (!contents) {
        switch (problem.kind) {
        case AtomicFile::ReadProblem::Kind::Missing: return true;
        case AtomicFile::ReadProblem::Kind::Unreadable:
            SystemLog::printf("User defaults: cannot read %s (%s); it is kept and not written until it can be read",
                path_.c_str(), problem.reason.c_str());
            return false;
        case AtomicFile::ReadProblem::Kind::NotRegular:
        case AtomicFile::ReadProblem::Kind::TooLarge: return setAsideLocked(problem.reason);
        }
    }
    auto parsed = parseJson(*contents);
    if (!parsed || !parsed->is_object())
        return setAsideLocked("not a JSON object, or nested too deeply");
    // Values set in memory win over the file: with {a:1, b:2} on disk and {b:3} stored, the result
    // is {a:1, b:3}.
    for (auto& [key, value] : stored_.items())
        (*parsed)[key] = value;
    stored_ = std::move(*parsed);
    return true;
}

bool UserDefaults::setAsideLocked(const std::string& why)
{
    std::string aside = path_ + ".unreadable";
    std::error_code error;
    // Renaming onto an existing file would replace it, so a free name is sought: .unreadable, then
    // .unreadable-1, -2 and so on. symlink_status() makes a dangling link count as taken.
    for (int n = 1; std::filesystem::symlink_status(aside, error).type() != std::filesystem::file_type::not_found; ++n)
        aside = path_ + ".unreadable-" + std::to_string(n);
    std::filesystem::rename(path_, aside, error);
    if (error) {
        SystemLog::printf("User defaults: refusing %s (%s) and cannot move it aside (%s); it is not written over",
            path_.c_str(), why.c_str(), error.message().c_str());
        return false;
    }
    SystemLog::printf("User defaults: refusing %s (%s); kept as %s, starting empty", path_.c_str(), why.c_str(),
        aside.c_str());
    return true;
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
    // Tested before signed integers so that a value above the int64_t range is cut to its maximum
    // instead of turning negative.
    if (value->is_number_unsigned())
        return static_cast<int64_t>(std::min<uint64_t>(value->get<uint64_t>(), std::numeric_limits<int64_t>::max()));
    if (value->is_number_integer())
        return value->get<int64_t>();
    if (value->is_number()) {
        // 2^63 is the first double past the range; -2^63 itself is in it.
        double number = value->get<double>();
        constexpr double limit = 9223372036854775808.0;
        if (number >= limit)
            return std::numeric_limits<int64_t>::max();
        if (number < -limit)
            return std::numeric_limits<int64_t>::min();
        // Converting an out-of-range double is undefined, hence the tests above; the fraction is
        // dropped, so -3.9 gives -3.
        return static_cast<int64_t>(number);
    }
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
        // Other strings count by their leading number, so "1" is true while "0" and "no" are
        // false.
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

bool UserDefaults::setObject(const std::string& key, const Json& value)
{
    // Dumping throws on text that is not UTF-8. Trying it here keeps one bad value out of stored_,
    // where it would make the dump in synchronizeLocked() throw.
    try {
        (void)Json(key).dump();
        (void)value.dump();
    } catch (const Json::exception&) {
        SystemLog::printf("User defaults: refusing a value for a key of %zu bytes: it is not UTF-8 text", key.size());
        return false;
    }
    std::lock_guard guard(lock_);
    stored_[key] = value;
    dirty_ = true;
    return true;
}

void UserDefaults::setInteger(const std::string& key, int64_t value) { setObject(key, value); }

void UserDefaults::setBoolean(const std::string& key, bool value) { setObject(key, value); }

bool UserDefaults::setString(const std::string& key, const std::string& value) { return setObject(key, value); }

bool UserDefaults::setDictionary(const std::string& key, const Json& dictionary)
{
    return setObject(key, dictionary.is_object() ? dictionary : Json::object());
}

void UserDefaults::remove(const std::string& key)
{
    std::lock_guard guard(lock_);
    // A registered fallback for the key shows through again afterwards.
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
    // The load must come before the write, or values on disk that were never read would be lost.
    if (fileUnread_)
        fileUnread_ = !loadLocked();
    if (fileUnread_) {
        SystemLog::printf("User defaults: not writing %s, which exists but could not be read", path_.c_str());
        return false;
    }
    // On failure dirty_ stays set, so the next call or the destructor tries again.
    if (!Folders::makeFolder(folder_) || !AtomicFile::write(path_, stored_.dump(2) + "\n")) {
        SystemLog::printf("User defaults: cannot write %s", path_.c_str());
        return false;
    }
    dirty_ = false;
    return true;
}

}
