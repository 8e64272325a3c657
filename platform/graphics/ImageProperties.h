#pragma once

#include "platform/foundation/Json.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gfx {

// The metadata of a photo as a dictionary with the mobile platform's image-property names: a few
// top-level entries (PixelWidth, PixelHeight, Orientation, DPIWidth, DPIHeight) and the
// sub-dictionaries "{TIFF}", "{Exif}" and "{GPS}". GPS latitude and longitude are positive decimal
// degrees with "N"/"S" and "E"/"W" references; the altitude is positive metres with AltitudeRef
// 0 (above sea level) or 1 (below). Read and written through Exiv2.
namespace imageProperty {
inline constexpr const char* TiffDictionary = "{TIFF}";
inline constexpr const char* ExifDictionary = "{Exif}";
inline constexpr const char* GpsDictionary = "{GPS}";
inline constexpr const char* PixelWidth = "PixelWidth";
inline constexpr const char* PixelHeight = "PixelHeight";
inline constexpr const char* Orientation = "Orientation";
inline constexpr const char* DpiWidth = "DPIWidth";
inline constexpr const char* DpiHeight = "DPIHeight";
inline constexpr const char* GpsLatitude = "Latitude";
inline constexpr const char* GpsLatitudeRef = "LatitudeRef";
inline constexpr const char* GpsLongitude = "Longitude";
inline constexpr const char* GpsLongitudeRef = "LongitudeRef";
inline constexpr const char* GpsAltitude = "Altitude";
inline constexpr const char* GpsAltitudeRef = "AltitudeRef";
inline constexpr const char* GpsTimeStamp = "TimeStamp";
inline constexpr const char* GpsDateStamp = "DateStamp";
inline constexpr const char* GpsDop = "DOP";
}

class ImageProperties {
public:
    // None when the bytes are no image that Exiv2 can read; a photo without metadata gives a
    // dictionary with only its pixel size.
    static std::optional<foundation::Json> read(std::span<const uint8_t> bytes, std::string* error = nullptr);
    static std::optional<foundation::Json> readFile(const std::string& path, std::string* error = nullptr);

    // Encodes the image as JPEG (JpegCodec) carrying the given properties. What the dictionary
    // says of the picture itself is made true for the image written: the orientation tags get
    // the image's orientation and the EXIF pixel dimensions its size. "{GPS}" is written when
    // present (a negative latitude, longitude or altitude without a reference gets the matching
    // reference and its absolute value; TimeStamp is "HH:MM:SS" in UTC, or seconds since 1970);
    // without it the file has no GPS record at all.
    static std::vector<uint8_t> encodeJpeg(const Image&, const foundation::Json& properties, double quality,
        std::string* error = nullptr);
    static bool writeJpegFile(const Image&, const foundation::Json& properties, double quality, const std::string& path,
        std::string* error = nullptr);
};

}
