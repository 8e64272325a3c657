/*
 * Looks up one text value in the bundle's settings.json, which is read and parsed anew on each
 * call.
 */
#include "app/BundleSettings.h"

#include <fstream>
#include <sstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"

namespace app {

std::string bundleSetting(const std::string& key)
{
    auto path = foundation::Bundle::main().pathForResource("settings", "json");
    if (!path)
        return {};
    std::ifstream in(*path);
    std::stringstream s;
    s << in.rdbuf();
    auto json = foundation::parseJson(s.str());
    // The order matters: contains needs an object, and the index is used only for a key that
    // exists.
    if (!json || !json->is_object() || !json->contains(key) || !(*json)[key].is_string())
        return {};
    return (*json)[key].get<std::string>();
}

}  // namespace app
