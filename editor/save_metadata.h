// The metadata a saved photo carries: the source photo's, made true of the saved pixels, with its
// GPS record kept, rebuilt from the location or removed by the geotagging setting.
#pragma once

#include <optional>

#include "platform/foundation/Json.h"
#include "platform/photos/Location.h"

// A GPS record in the image-property names: latitude and longitude as absolute values with their
// N/S and E/W references, the signed altitude with no reference (the writer records one below sea
// level as such), the accuracy as the dilution of precision, and the time in seconds since 1970.
foundation::Json gpsDictionaryForLocation(const photos::Location& location);

// None without source metadata (a camera or system-picker photo). With a location, geotagging on
// replaces the GPS record by one from the location and off removes it; without one the record stays
// as it came. The orientation becomes upright and the pixel size that of the saved picture.
std::optional<foundation::Json> metadataForSave(const std::optional<foundation::Json>& source,
    const std::optional<photos::Location>& location, bool useGeotagging, int32_t width, int32_t height);
