#pragma once

#include "platform/foundation/Json.h"
#include "platform/graphics/ImageOrientation.h"
#include "platform/photos/Location.h"

#include <chrono>
#include <optional>

namespace photos {

// Readings of a metadata dictionary (as gfx::ImageProperties gives it).
gfx::ImageOrientation orientationIn(const foundation::Json& metadata);
// From the GPS dictionary: none without both latitude and longitude. The time stamp is the GPS
// date and time (UTC) when both are there, else fallbackTime.
std::optional<Location> locationIn(const foundation::Json& metadata,
    std::chrono::system_clock::time_point fallbackTime);

}
