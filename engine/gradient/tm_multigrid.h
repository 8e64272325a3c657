// Multigrid Poisson solver of the gradient-domain method: V-cycles of red-black Gauss-Seidel
// relaxation over a grid hierarchy with Neumann boundaries (rows wrapped for 360-degree panoramas),
// in memory with relaxation bands on worker threads, or through temporary files without threads.
// The result is exp(u), the compressed linear luminance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/api/records.h"
#include "engine/gradient/tm_pyramid_sizes.h"
#include "engine/support/owned_file.h"

// Solves for u with Laplacian(u) = f. See the resize modes for where u, f and exp(u) live:
// modes 1 and 100 take u from plane and f from plane + rhsOffset bytes and leave exp(u) there;
// other modes take f from plane + rhsOffset bytes (room for the whole pyramid) and leave exp(u)
// there, and build u from zero in front of f when rhsOffset leaves room for u's pyramid there (else
// in memory of its own). In
// temporary-file mode f comes from tempFile, which the solver takes over and closes on every path,
// and exp(u) is also written to options->tempPath1. Returns H on success or a negative code.
int32_t tm_multigrid_solve(const image_desc* desc, int32_t coarseWidth, int32_t coarseHeight, uint64_t totalSamples,
    uint64_t rhsOffset, int32_t levels, const tone_settings* settings, const optimParam* options, owned_file tempFile,
    progress_cb progress, float* plane);

// `sweeps` red-black sweeps on the level at `offset` of the solution pyramid; its right-hand side is
// at the same offset of rhs, or in temporary-file mode read from tempFile at byte 4 * offset on.
// Returns >= 0 on success, -1, -2 or -4 on failure.
int32_t blur1(float s, int32_t width, int32_t height, int32_t sweeps, int32_t panorama, progress_cb progress,
    uint64_t offset, float* solution, int32_t useTempFiles, FILE* tempFile, float* rhs);

// The same sweeps in memory, in bands of at least kMinRowsPerBand rows on up to `threads` workers.
// Returns 1.
int32_t blur1_parallel(float s, int32_t threads, int32_t width, int32_t height, int32_t sweeps, int32_t panorama,
    progress_cb progress, uint64_t offset, float* solution, float* rhs);

// One colour on rows 1 .. rows-2 of a band starting at sample `start`; colour is that of the
// band's row 0. The band's first and last rows are only read.
void blur1_rows(int32_t colour, int32_t width, int32_t rows, int32_t panorama, uint64_t start, float* solution,
    float* rhs, float s);

// Rows a band of the relaxation keeps at least; a level of fewer than twice as many stays on the
// caller's thread. Small enough that the coarser levels still go to a few workers each.
constexpr int32_t kMinRowsPerBand = 40;
// Level samples below which the descent relaxes on the caller's thread.
constexpr int32_t kMinParallelLevelSamples = kTmMinParallelSamples;

// The levels the descent visits: entry 0 is W x H; returns how many levels there are (the
// coarsest included). Sizes that are multiples of 2^levels halve upward until the width is not
// above coarseWidth; others go first to (W / 2^levels) * 2^(levels-1) per side, then halve exactly.
// widths and heights hold levels + 2 entries.
int32_t tm_multigrid_levels(int32_t width, int32_t height, int32_t coarseWidth, int32_t levels, int32_t* widths,
    int32_t* heights);
