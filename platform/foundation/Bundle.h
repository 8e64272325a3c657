#pragma once

#include "platform/foundation/Json.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// The application's read-only resources: a folder "resources" holding interface files, images, the
// look presets and the string table (strings.json, one object from English text to shown text).
class Bundle {
public:
    // The program's bundle. Its folder is $LUMAREX_RESOURCES when set, else the first "resources"
    // (or "share/lumarex/resources") found in the program's folder or one of its parents, so both
    // the installed and the built program find theirs, else the source tree's "resources".
    static Bundle& main();
    static std::string locateResourceFolder();

    explicit Bundle(std::string resourceFolder);

    std::string resourceFolder() const;
    // Points the bundle elsewhere (tests); the string table is read again from there.
    void setResourceFolder(std::string);

    // NAME.TYPE (NAME alone when type is empty) in the folder or one of its direct subfolders.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;
    // A named image: NAME as given, else NAME.png, NAME.jpg, NAME.jpeg, looked up as resources.
    std::optional<std::string> pathForImage(std::string_view name) const;

    // The shown text for key; a key without an entry gives fallback, or the key itself when the
    // fallback is empty.
    std::string localizedString(const std::string& key, const std::string& fallback = "") const;

private:
    void loadStringsLocked() const;

    mutable std::mutex lock_;
    std::string folder_;
    mutable std::optional<Json> strings_;
};

}
