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
    // The application's store, in Folders::config() unless set_standard_folder() chose another.
    static UserDefaults& standard();
    // Replaces the standard store by one over folder (tests; call before anything holds standard()).
    static void set_standard_folder(const std::string& folder);

    explicit UserDefaults(std::string folder);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Merges a dictionary of fallbacks over the registered ones.
    void register_defaults(const Json& dictionary);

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

    void set_integer(const std::string& key, int64_t);
    void set_boolean(const std::string& key, bool);
    void set_string(const std::string& key, const std::string&);
    void set_dictionary(const std::string& key, const Json& dictionary);
    void set_object(const std::string& key, const Json& value);
    void remove(const std::string& key);

    // Writes the stored values when they changed; false when the file could not be written.
    bool synchronize();
    std::string file_path() const { return m_path; }

private:
    bool synchronize_locked();

    const std::string m_folder;
    const std::string m_path;
    mutable std::mutex m_lock;
    Json m_registered = Json::object();
    Json m_stored = Json::object();
    bool m_dirty = false;
};

}
