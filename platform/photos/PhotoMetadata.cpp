/*
 * Turns the loosely typed metadata dictionary into an orientation and a location. Small readers
 * fetch a number or a text and treat a wrong type like a missing entry, so odd metadata leads to
 * defaults rather than errors. The location needs both coordinates; its other fields fall back one
 * by one.
 */
#include "platform/photos/PhotoMetadata.h"

#include "platform/graphics/ImageProperties.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace photos {

namespace key = gfx::imageProperty;
using foundation::Json;

namespace {

std::optional<double> numberAt(const Json& dictionary, const char* name)
{
    auto found = dictionary.find(name);
    if (found == dictionary.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

// A missing text reads as "", which matches neither "S" nor "W" and does not parse as a date or
// time.
std::string textAt(const Json& dictionary, const char* name)
{
    auto found = dictionary.find(name);
    return found != dictionary.end() && found->is_string() ? found->get<std::string>() : "";
}

// "YYYY:MM:DD" and "HH:MM:SS.ss", both UTC.
std::optional<std::chrono::system_clock::time_point> gpsTime(const std::string& date, const std::string& time)
{
    std::tm utc{};
    double seconds = 0;
    if (std::sscanf(date.c_str(), "%d:%d:%d", &utc.tm_year, &utc.tm_mon, &utc.tm_mday) != 3 ||
        std::sscanf(time.c_str(), "%d:%d:%lf", &utc.tm_hour, &utc.tm_min, &seconds) != 3)
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0: "2024:03:05" becomes 124, 2 and 5.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    std::time_t whole = timegm(&utc);
    if (whole == std::time_t(-1))
        return std::nullopt;
    auto point = std::chrono::system_clock::from_time_t(whole);
    // The seconds were kept out of utc, whose field holds whole numbers only. Adding them here
    // preserves a fraction such as 12.5.
    return point +
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
}

}

gfx::ImageOrientation orientationIn(const Json& metadata)
{
    if (!metadata.is_object())
        return gfx::ImageOrientation::Up;
    auto value = numberAt(metadata, key::Orientation);
    // The number may be stored as a floating value; its fraction is cut off before the lookup.
    return value ? gfx::orientationFromExif(int(*value)) : gfx::ImageOrientation::Up;
}

std::optional<Location> locationIn(const Json& metadata, std::chrono::system_clock::time_point fallbackTime)
{
    if (!metadata.is_object() || !metadata.contains(key::GpsDictionary))
        return std::nullopt;
    const Json& gps = metadata[key::GpsDictionary];
    auto latitude = numberAt(gps, key::GpsLatitude);
    auto longitude = numberAt(gps, key::GpsLongitude);
    if (!latitude || !longitude)
        return std::nullopt;
    Location location;
    // The reference letter alone sets the sign: 33.9 and -33.9 both become -33.9 with "S", and
    // 33.9 with "N" or no letter.
    location.coordinate.latitude = textAt(gps, key::GpsLatitudeRef) == "S" ? -std::abs(*latitude) : std::abs(*latitude);
    location.coordinate.longitude =
        textAt(gps, key::GpsLongitudeRef) == "W" ? -std::abs(*longitude) : std::abs(*longitude);
    // Unlike the coordinates, an altitude keeps its own sign unless the reference is 1: -5 without
    // a reference stays -5, and 5 with reference 1 becomes -5.
    if (auto altitude = numberAt(gps, key::GpsAltitude))
        location.altitude = numberAt(gps, key::GpsAltitudeRef).value_or(0) == 1 ? -std::abs(*altitude) : *altitude;
    location.horizontalAccuracy = numberAt(gps, key::GpsDop).value_or(0);
    // Both stamps must parse; a date without a time gives fallbackTime, not midnight.
    location.timestamp = gpsTime(textAt(gps, key::GpsDateStamp), textAt(gps, key::GpsTimeStamp)).value_or(fallbackTime);
    return location;
}

}
