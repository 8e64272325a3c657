#pragma once
#include <string>

namespace app {

// A text value of the bundle's settings file (resources/settings.json); empty when the file or
// the key is missing or the value is not a text.
std::string bundleSetting(const std::string& key);

}  // namespace app
