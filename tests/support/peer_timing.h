// What the side-by-side benchmarks against peer programs share: the input they both read, repeated
// timings, peak memory per pixel of one run, and the interactive sizes cut from the input.
#pragma once

#include <cstdint>
#include <functional>

#include "support/photo_io.h"

struct timing {
    double best, median;
};

// Times `once` (which returns the seconds of one run) `runs` times.
timing repeat(int runs, const std::function<double()>& once);

// A kibibyte figure of this process from /proc/self/status ("VmRSS:", "VmHWM:"); -1 if absent.
long status_kib(const char* field);

// Peak resident size of one run of `run` in a child process, less what the child held before it,
// per pixel of an image of `pixels` pixels; -1 when it cannot be measured.
double peak_bytes_per_pixel(int64_t pixels, const std::function<void()>& run);

// The centre square of an image, and an image fitted into a box (bilinear resample).
rgb_image centre_square(const rgb_image& image);
rgb_image fitted(const rgb_image& image, int boxWidth, int boxHeight);

// Writes the peer benchmarks' input: photos/PHOTO.jpg (by default evening-glow) enlarged bilinearly
// to 4000 x 2500, JPEG quality 100, and says so; returns a process exit code.
int make_peer_input(const char* path, const char* photo = "evening-glow");
