#pragma once

#include <chrono>

namespace photos {

struct Coordinate {
    double latitude = 0;   // degrees, negative south
    double longitude = 0;  // degrees, negative west
};

// Where a photo was taken, from its GPS tags.
struct Location {
    Coordinate coordinate;
    // Metres, negative below sea level; 0 when the photo records none.
    double altitude = 0;
    // The recorded dilution of precision (GPS DOP); 0 when the photo records none.
    double horizontalAccuracy = 0;
    // The GPS date and time (UTC); without them, the time the file was last modified.
    std::chrono::system_clock::time_point timestamp;
};

}
