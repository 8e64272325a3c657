// Pixel utilities of the editor: resizing, crop copies and the five adjustments over buffers of
// 4-byte pixels (red, green, blue, fourth byte), with the tables the adjustments use.
#pragma once

#include <cstdint>

// Returns destinationHeight - 1 (0 when it is below 2, or when bitsPerSample is not 8: then
// nothing is written).
int32_t image_resize_bilinear(int32_t sourceWidth, int32_t sourceHeight, int32_t sourceRowBytes,
    int32_t destinationWidth, int32_t destinationHeight, int32_t destinationRowBytes, int32_t bytesPerPixel,
    int32_t bitsPerSample, const uint8_t* source, uint8_t* destination);

// Copies width x height pixels from (left, top) of the source; returns the rows copied.
int32_t image_crop_copy(int32_t bitsPerSample, int32_t sourceRowBytes, int32_t width, int32_t height,
    int32_t destinationRowBytes, int32_t bytesPerPixel, int32_t left, int32_t top, const uint8_t* source,
    uint8_t* destination);

// Strength, temperature, brightness, saturation and contrast, in that order, on width x height
// pixels with rows back to back. `base` is the picture before tone mapping. Pixels whose largest
// and smallest samples sum to 2 (where the saturation formula divides by zero) keep their colour
// through brightness and saturation, but still turn grey at saturation -100. From 65536 pixels
// on, bands of rows are adjusted on the engine's workers; calls from several threads at once are
// fine.
void image_adjust_pixels(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
    const float* linearise, const float* delinearise, const uint16_t* contrastTable, const uint8_t* base,
    float brightness, float saturation, float temperature, float strength);

void contrast_lut_build(uint16_t* table, float contrast);
// Writes nothing when count is below 2 (there is no entry 1 for entry 0 to repeat).
void gamma_tables_build(float* linearise, float* delinearise, int32_t count);
// White point (X/Y, 1, Z/Y) of a temperature in kelvin; left as it was when the locus gives y = 0
// or the temperature is not above 0.
void white_point_from_temperature(int32_t kelvin, float* whitePoint);
float hue_to_rgb(float p, float q, float t);

// Factors by which a white balance to a colour temperature scales X and Z: its white point over
// the D65 white. Temperatures are truncated to whole kelvin, 0 for anything not positive; a
// temperature without a white point gives 1, 1.
struct white_balance {
    float kx;
    float kz;
};
int32_t kelvin_from(float temperature);
white_balance white_balance_for(int32_t kelvin);
