// The Radiance reader on any file, at a size taken from the input's first two bytes.
#include "engine/gradient/radiance_io.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    int32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    static const std::string path = "/tmp/lumarex-fuzz-radiance-" + std::to_string(::getpid()) + ".hdr";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data + 2, 1, size - 2, file);
    std::fclose(file);
    std::vector<uint8_t> destination(4 * static_cast<size_t>(width) * static_cast<size_t>(height));
    lx_io_read_rgbe(width, height, path.c_str(), destination.data());
    std::remove(path.c_str());
    return 0;
}
