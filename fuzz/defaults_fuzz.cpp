// The settings store started over any file, then read, given any text and written again.
#include "platform/foundation/UserDefaults.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/lumarex-fuzz-defaults-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    // The last 16 bytes (when there are more) are a text value to set, the rest is the file.
    size_t textSize = size > 16 ? 16 : 0;
    std::ofstream(folder + "/defaults.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size - textSize));
    {
        foundation::UserDefaults defaults(folder);
        for (const char* key : {"LaunchesCount", "UseGeotagging", "Name", "Account"}) {
            defaults.integer(key);
            defaults.boolean(key);
            defaults.string(key);
            defaults.dictionary(key);
        }
        defaults.setString("Name", std::string(reinterpret_cast<const char*>(data + size - textSize), textSize));
        defaults.setInteger("LaunchesCount", defaults.integer("LaunchesCount") + 1);
        defaults.synchronize();
    }
    std::error_code ignored;
    for (auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove(entry.path(), ignored);
    return 0;
}
