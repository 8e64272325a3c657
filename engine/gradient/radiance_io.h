// Radiance RGBE (.hdr) input: flat and run-length scanlines, written out row-planar (each row holds
// the width's red bytes, then green, blue and exponent bytes) as the gradient stage reads it.
#pragma once

#include <cstdint>

// Result codes of the reader (the gradient-domain entry lowers each by 100).
enum : int32_t {
    kRgbeIoError = -1,        // cannot open; no blank line or resolution line; short read; EOF in a scanline
    kRgbeNoMemory = -4,       // buffer allocation; also a run-length scanline of another width
    kRgbeWrongSize = -200,    // the resolution line does not give width x height
    kRgbeBadScanline = -201,  // run-length scanline header with a high width byte of 128 or more
    kRgbeBadRun = -202,       // run of length 0, or a run or literal block past its component's end
};

// Reads the file at path into destination (4 * width * height bytes, row-planar). Returns height
// on success, else one of the codes above. Never touches memory outside destination.
int32_t lx_io_read_rgbe(int32_t width, int32_t height, const char* path, uint8_t* destination);
