// JPEG and PNG decoding and the metadata reader on the same bytes.
#include "platform/graphics/ImageProperties.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    gfx::JpegCodec::decode(bytes);
    gfx::PngCodec::decode(bytes);
    gfx::ImageProperties::read(bytes);
    return 0;
}
