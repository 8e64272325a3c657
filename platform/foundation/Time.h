#pragma once

namespace foundation {

// The wall-clock time in seconds since 1970-01-01 00:00 UTC, with sub-second precision.
double secondsSince1970();

}
