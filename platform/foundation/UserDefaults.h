#pragma once

#include "platform/foundation/Json.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace foundation {

// The settings store. Registered defaults are fallbacks kept in memory only; stored values live in
// FOLDER/defaults.json (a JSON object), read when the store is made and written atomically by
// synchronize() and when the store is destroyed. Thread-safe.
//
// The file is never lost to a bad read: one that exists but cannot be read (no permission, no file
// descriptors left) is not written over; each write first tries to read it again and fails, with a
// log line, until it can, then keeps its values under the ones set since. A file that is read but
// refused (not valid JSON, not an object, nested too deeply, larger than maxFileBytes, or not a
// regular file) is renamed to defaults.json.unreadable (or .unreadable-N) and logged, and the store
// starts empty. Temporary files left by a killed write are removed when the store is made.
class UserDefaults {
public:
    // The application's store, in Folders::config() unless setStandardFolder() chose another.
    static UserDefaults& standard();
    // Replaces the standard store by one over folder (tests; call before anything holds standard()).
    static void setStandardFolder(const std::string& folder);

    static constexpr size_t maxFileBytes = 4 << 20;

    explicit UserDefaults(std::string folder);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Merges a dictionary of fallbacks over the registered ones.
    void registerDefaults(const Json& dictionary);

    // The stored value, else the registered one, else none.
    std::optional<Json> object(const std::string& key) const;
    // 0 when missing or not a number (a Boolean reads as 0 or 1; a string holding a number reads as it);
    // numbers beyond the range of int64_t read as its nearest end.
    int64_t integer(const std::string& key) const;
    // false when missing; numbers are true when non-zero; strings "YES", "true" or a non-zero number.
    bool boolean(const std::string& key) const;
    // "" when missing; numbers come back as text.
    std::string string(const std::string& key) const;
    // An empty object when missing or not a dictionary.
    Json dictionary(const std::string& key) const;

    void setInteger(const std::string& key, int64_t);
    void setBoolean(const std::string& key, bool);
    // These three refuse (false, and a log line) a key or text that is not UTF-8, which the file
    // cannot hold.
    bool setString(const std::string& key, const std::string&);
    bool setDictionary(const std::string& key, const Json& dictionary);
    bool setObject(const std::string& key, const Json& value);
    void remove(const std::string& key);

    // Writes the stored values when they changed; false when the file could not be written.
    bool synchronize();
    std::string filePath() const { return path_; }

private:
    bool synchronizeLocked();
    // Reads the file under the values already stored; false when it exists but cannot be read.
    bool loadLocked();
    // Renames a refused file out of the way; false when it stays in place.
    bool setAsideLocked(const std::string& why);

    const std::string folder_;
    const std::string path_;
    mutable std::mutex lock_;
    Json registered_ = Json::object();
    Json stored_ = Json::object();
    bool dirty_ = false;
    bool fileUnread_ = false;  // the file exists but could not be read yet
};

}
