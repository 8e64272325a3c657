// The reader of the looks' XMP preset files: a byte scanner (no XML parsing) that finds a look's
// method and fills the method's slots of a tone_settings record from fixed key names.
//
// Where the stored form of a value is computed (the local-contrast method's clip percentages through
// their power transform, the gradient-domain Gamma through its logarithm), a value whose stored
// form would be NaN or infinite is not stored and its slot keeps what it held: WhiteClip or
// BlackClip "nan", "inf", "1e39" or a negative percentage; Gamma "nan", "inf", zero or below.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// The application's own settings namespace; preset files declare it with the prefix "lxtm". Only
// its first kSettingsNamespaceCompared characters are compared when a text is scanned.
inline constexpr char kSettingsNamespaceUri[] = "https://lumarex.app/xmp/lxtm/1.0/";
inline constexpr int kSettingsNamespaceCompared = 23;
static_assert(sizeof(kSettingsNamespaceUri) - 1 >= kSettingsNamespaceCompared);

// Asked methods with a meaning of their own.
inline constexpr int32_t kPresetQueryMethod = -1;  // return the text's method number
inline constexpr int32_t kPresetLensMode = 100;    // copy the aux:Lens value into the lens buffer

// Bytes the lens buffer must have; a lens value is copied only when it is shorter than this.
inline constexpr int kPresetLensBufferSize = 64;

// Error codes of the reader.
inline constexpr int32_t kPresetCannotOpen = -1;  // file cannot be opened or positioned
inline constexpr int32_t kPresetShortRead = -2;
inline constexpr int32_t kPresetNotTerminated = -3;  // the text's last byte is not zero
inline constexpr int32_t kPresetNoMemory = -4;
inline constexpr int32_t kPresetWrongMethod = -5;  // method key missing or naming another method

// Scans `length` bytes of `text`, the last of which must be zero.
//  - askedMethod kPresetQueryMethod: the method number (0 for an unknown name), -5 without a key.
//  - askedMethod kPresetLensMode: copies the lens name into `lens` (when given, at least
//    kPresetLensBufferSize bytes, no terminating zero written) and returns its end position.
//  - any other: -5 unless the text's method is the asked one; otherwise fills that method's slots
//    of `settings` (when given) and returns the method key's position.
// 0 when the text does not declare the settings namespace. Slots of keys not found are left alone.
int32_t xmp_read_settings(int32_t askedMethod, int32_t length, const char* text, char* lens, tone_settings* settings);

// Reads a whole preset file and scans it as above (without a lens buffer). Also -1 when the file
// cannot be opened or positioned, -2 on a short read, -4 when no buffer can be had for it.
int32_t xmp_read_settings_file(const char* path, int32_t askedMethod, tone_settings* settings);
