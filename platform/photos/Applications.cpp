#include "platform/photos/Applications.h"

namespace photos {

std::vector<Applications::Info> Applications::forFile(const std::string&) { return {}; }
bool Applications::openFile(const std::string&, const std::string&) { return false; }
bool Applications::canOpenURL(const foundation::Url&) { return false; }
bool Applications::openURL(const foundation::Url&) { return false; }

}
