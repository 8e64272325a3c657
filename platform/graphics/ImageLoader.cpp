/*
 * Turns file bytes into images, choosing the codec by the leading signature and not by the file
 * name. named finds a path in the bundle, loadFile reads it and decode does the rest, with null
 * passed up on failure. named logs the reason, while the other two hand it back through error.
 */
#include "platform/graphics/ImageLoader.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/graphics/ImageProperties.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"

#include <map>
#include <mutex>

namespace gfx {

std::shared_ptr<Image> ImageLoader::decode(std::span<const uint8_t> bytes, std::string* error)
{
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        auto image = JpegCodec::decode(bytes, error);
        if (!image)
            return nullptr;
        // No error is passed here: a JPEG whose metadata cannot be read still loads, simply as
        // stored.
        auto properties = ImageProperties::read(bytes);
        if (properties && properties->contains(imageProperty::Orientation)) {
            auto orientation =
                orientationFromExif(static_cast<int>((*properties)[imageProperty::Orientation].get<int64_t>()));
            if (orientation != ImageOrientation::Up)
                return image->withOrientation(orientation);
        }
        return image;
    }
    if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        return PngCodec::decode(bytes, error);
    if (error)
        *error = "neither a JPEG nor a PNG file";
    return nullptr;
}

std::shared_ptr<Image> ImageLoader::loadFile(const std::string& path, std::string* error)
{
    auto contents = foundation::AtomicFile::read(path);
    if (!contents) {
        if (error)
            *error = "cannot read " + path;
        return nullptr;
    }
    return decode({reinterpret_cast<const uint8_t*>(contents->data()), contents->size()}, error);
}

std::shared_ptr<Image> ImageLoader::named(const std::string& name)
{
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<Image>> loaded;

    auto path = foundation::Bundle::main().pathForImage(name);
    if (!path)
        return nullptr;
    // Held across the load, so threads asking for the same picture decode it once; requests for
    // other pictures wait meanwhile.
    std::lock_guard guard(lock);
    if (auto it = loaded.find(*path); it != loaded.end())
        return it->second;
    std::string error;
    auto image = loadFile(*path, &error);
    if (!image) {
        foundation::SystemLog::printf("Cannot load image %s: %s", path->c_str(), error.c_str());
        return nullptr;
    }
    // Keyed by path, so names that resolve to one file share one image. Failures are not stored
    // and are tried again on the next call.
    loaded[*path] = image;
    return image;
}

}
