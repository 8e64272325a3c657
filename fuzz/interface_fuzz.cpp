// The interface loader on any file: an InterfaceError is the only way it may fail.
#include "platform/ui/InterfaceError.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/lumarex-fuzz-interface-" + std::to_string(::getpid()) + ".json";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto owner = ui::ViewController::create();
    try {
        ui::InterfaceLoader::loadFile(path, *owner);
    } catch (const ui::InterfaceError&) {
    }
    std::remove(path.c_str());
    return 0;
}
