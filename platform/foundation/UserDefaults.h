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
class UserDefaults {
public:
    // The application's store, in Folders::config() unless setStandardFolder() chose another.
    static UserDefaults& standard();
    // Replaces the standard store by one over folder (tests; call before anything holds standard()).
    static void setStandardFolder(const std::string& folder);

    explicit UserDefaults(std::string folder);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Merges a dictionary of fallbacks over the registered ones.
    void registerDefaults(const Json& dictionary);

    // The stored value, else the registered one, else none.
    std::optional<Json> object(const std::string& key) const;
    // 0 when missing or not a number (a Boolean reads as 0 or 1; a string holding a number reads as it).
    int64_t integer(const std::string& key) const;
    // false when missing; numbers are true when non-zero; strings "YES", "true" or a non-zero number.
    bool boolean(const std::string& key) const;
    // "" when missing; numbers come back as text.
    std::string string(const std::string& key) const;
    // An empty object when missing or not a dictionary.
    Json dictionary(const std::string& key) const;

    void setInteger(const std::string& key, int64_t);
    void setBoolean(const std::string& key, bool);
    void setString(const std::string& key, const std::string&);
    void setDictionary(const std::string& key, const Json& dictionary);
    void setObject(const std::string& key, const Json& value);
    void remove(const std::string& key);

    // Writes the stored values when they changed; false when the file could not be written.
    bool synchronize();
    std::string filePath() const { return path_; }

private:
    bool synchronizeLocked();

    const std::string folder_;
    const std::string path_;
    mutable std::mutex lock_;
    Json registered_ = Json::object();
    Json stored_ = Json::object();
    bool dirty_ = false;
};

}
