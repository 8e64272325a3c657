// The plain records through which callers talk to the tone-mapping engine, the two lookup tables
// that the gradient-domain method is handed, and its module-level progress values.
#pragma once

#include <atomic>
#include <cstdint>

// An image as either method sees it: ten signed 32-bit fields in this order.
struct image_desc {
    int32_t width;
    int32_t height;
    int32_t channels;      // samples per pixel of interleaved data (3 for RGB)
    int32_t inBits;        // 8, 16, or 32 for Radiance RGBE bytes
    int32_t outBits;       // 8 or 16
    int32_t inStride;      // samples per input row
    int32_t outStride;     // samples per output row
    int32_t bgr;           // non-zero: blue first
    int32_t layout;        // 3: three separate output planes; anything else: interleaved
    int32_t sampleFormat;  // 10: 32-bit float input samples; 0: integer samples or RGBE bytes
};

// Options of one run. The gradient-domain method writes resizeMode back (and nothing else).
struct optimParam {
    int32_t threadCount;       // workers per fan-out; fan-outs only when at least 2, never more than 32
    int32_t useTempFiles;      // non-zero: large planes go through the temporary files below
    const char* sourceFile;    // Radiance file read when no input buffer is given
    const char* tm3InputPath;  // rows the colour stage reads in temporary-file mode
    const char* tempPath1;     // right-hand side of the Poisson equation
    const char* tempPath2;
    const char* tempPath3;
    const char* tempPath4;
    const char* tempPath5;
    int32_t resizeMode;  // 0 full, 1 reduced solve first, 9 report reduced size, 100 one cycle
};

// The 20 numbers of one look; what each slot means depends on the method.
constexpr int kToneSettingsCount = 20;
struct tone_settings {
    float slot[kToneSettingsCount];

    float& operator[](int i) { return slot[i]; }
    float operator[](int i) const { return slot[i]; }
};

// Statistics of the gradient-domain method, filled by its gradient stage, read by its colour stage.
struct tm_stats {
    float meanLuminance;  // geometric mean luminance
    float maxOverMean;
    float minLuminance;
    float logKey;
    float logKeyLow;
    float logKeyHigh;
    float logWhite;
};

// Progress callback of both methods: a pointer to an int the reporter zeroes, and a fraction 0..1.
using progress_cb = void (*)(int* reserved, float fraction);

// Progress of the gradient-domain method's current solver stage. Atomics, so that two overlapping
// runs can disturb each other's progress figures without racing.
extern std::atomic<float> tm_progress_base;
extern std::atomic<float> tm_progress_step;

// Linearisation table: entry i = (n-1) * (i/(n-1))^e, e = 2.2 (or 1.0 when flag > 0); entry 0
// repeats entry 1 so that no logarithm of zero arises downstream. Returns n (1 when n < 2).
int lin_table_build(int flag, int n, float* table);

// Exponent table: entry i = 2^(bias + i - 128); with bias -8 the Radiance RGBE scale. Returns 256.
int exponent_table_build(float* table, int bias);
