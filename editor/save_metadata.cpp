/*
 * Works on a copy of the source metadata and corrects the entries that the render has made untrue.
 * metadataForSave settles the GPS record first, building it through gpsDictionaryForLocation when
 * needed, then overwrites orientation and pixel size. The top-level entries are written even if
 * they were absent, but a TIFF or Exif dictionary is updated just where the source has one.
 */
#include "editor/save_metadata.h"

#include <chrono>
#include <cmath>

#include "platform/graphics/ImageOrientation.h"
#include "platform/graphics/ImageProperties.h"

namespace key = gfx::imageProperty;

namespace {

// The source file's own record of its pixel size, which the saved picture no longer has.
constexpr const char* kExifPixelWidth = "PixelXDimension";
constexpr const char* kExifPixelHeight = "PixelYDimension";

}  // namespace

foundation::Json gpsDictionaryForLocation(const photos::Location& location)
{
    const double seconds = std::chrono::duration<double>(location.timestamp.time_since_epoch()).count();
    const double latitude = location.coordinate.latitude, longitude = location.coordinate.longitude;
    foundation::Json gps = foundation::Json::object();
    gps[key::GpsTimeStamp] = seconds;
    // The sign moves into the reference letter: -33.5 becomes S with 33.5, and 0 counts as N.
    gps[key::GpsLatitudeRef] = latitude >= 0 ? "N" : "S";
    gps[key::GpsLatitude] = float(std::abs(latitude));
    gps[key::GpsLongitudeRef] = longitude >= 0 ? "E" : "W";
    gps[key::GpsLongitude] = float(std::abs(longitude));
    gps[key::GpsDop] = float(location.horizontalAccuracy);
    gps[key::GpsAltitude] = float(location.altitude);
    return gps;
}

std::optional<foundation::Json> metadataForSave(const std::optional<foundation::Json>& source,
    const std::optional<photos::Location>& location, bool useGeotagging, int32_t width, int32_t height)
{
    // A source that is not a JSON object yields no metadata, as the keyed writes below need one.
    if (!source || !source->is_object())
        return std::nullopt;
    foundation::Json metadata = *source;
    if (location) {
        if (useGeotagging)
            metadata[key::GpsDictionary] = gpsDictionaryForLocation(*location);
        else
            metadata.erase(key::GpsDictionary);
    }
    // The pixels are redrawn upright at the saved size.
    const int upright = gfx::exifOrientation(gfx::ImageOrientation::Up);
    metadata[key::Orientation] = upright;
    // A reader that goes by the TIFF entry would otherwise turn the upright pixels again.
    if (metadata.contains(key::TiffDictionary) && metadata[key::TiffDictionary].is_object())
        metadata[key::TiffDictionary][key::Orientation] = upright;
    metadata[key::PixelWidth] = width;
    metadata[key::PixelHeight] = height;
    // The contains test comes first because indexing a missing key would add it.
    if (metadata.contains(key::ExifDictionary) && metadata[key::ExifDictionary].is_object()) {
        metadata[key::ExifDictionary][kExifPixelWidth] = width;
        metadata[key::ExifDictionary][kExifPixelHeight] = height;
    }
    return metadata;
}
