// Result codes of the gradient-domain method. tm_tone_map returns its own codes and passes every
// stage's negative code on unchanged, so one list serves the entry, its stages and their callers.
#pragma once

#include <cstdint>

// Shared by the stages.
inline constexpr int32_t kTmBadImage = -1;     // a side below 10, or temporary files with an input they cannot take
inline constexpr int32_t kTmFileOpen = -1;     // a temporary file cannot be opened or positioned
inline constexpr int32_t kTmFileShort = -2;    // a short read or write of a temporary file
inline constexpr int32_t kTmNoLevels = -2;     // multigrid: no level, or an image too small for its levels
inline constexpr int32_t kTmWorkerStart = -2;  // colour stage: a worker could not be started
inline constexpr int32_t kTmNoMemory = -4;
inline constexpr int32_t kTmFlatLuminance = -5;  // normalisation: the black and white points meet

// The entry's own checks and files.
inline constexpr int32_t kTmNoInput = -10;       // neither an input buffer nor a source file
inline constexpr int32_t kTmNotRadiance = -11;   // the source file's name does not end in hdr or HDR
inline constexpr int32_t kTmWorkTooSmall = -12;  // a reduced run from a file needs twice the input bytes
inline constexpr int32_t kTmRhsFileOpen = -150;  // the right-hand side's file cannot be made
inline constexpr int32_t kTmRhsFileWrite = -151;
inline constexpr int32_t kTmResultFileOpen = -201;  // the solver's result file cannot be opened
inline constexpr int32_t kTmResultFileRead = -202;
inline constexpr int32_t kTmNoLuminanceCopy = -304;
inline constexpr int32_t kTmNoWork = -400;  // no work buffer

// The conjugate-gradient solver's vector files.
inline constexpr int32_t kTmCgFileOpen = -20;  // also a failed positioning
inline constexpr int32_t kTmCgShortRead = -21;
inline constexpr int32_t kTmCgShortWrite = -22;

// The colour stage's input rows in temporary-file mode.
inline constexpr int32_t kTmInputRowRead = -312;

// The Radiance reader's codes (radiance_io.h) come back lowered by this much.
inline constexpr int32_t kTmReaderCodeShift = 100;
