// Conjugate-gradient Poisson solver of the gradient-domain method: coarse to fine over a pyramid of
// right-hand sides, each level solved by conjugate gradients on the 5-point Laplacian (Neumann
// boundaries, optional 360-degree wrap) from the enlarged solution of the level below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/api/records.h"

// Iteration cap for every level: floor(50 * 3^(SmoothingSlider / 10)).
int32_t tm20_iteration_cap(float smoothingSlider);
// Stopping tolerance base picked by SolverTolerance (truncated, plus 2) from the tolerance table.
float tm20_tolerance_base(float toleranceIndex);
// Looser tolerance for big levels: 20 ln(floor((w + h) / 2) / 1000) from w + h = 3202 on, else 1.
float tm20_size_factor(int32_t width, int32_t height);

// Solves `levels` levels of the packed right-hand-side pyramid, coarsest first, and leaves exp(u)
// of level 0 in its first W*H floats. Returns 1, or a negative code.
int32_t tm20_pyramid_solve(const image_desc* desc, int32_t levels, const tone_settings* settings,
    const optimParam* options, progress_cb progress, float* pyramid);

// Conjugate gradients on one level. fileMode 0: in memory (rhs is consumed as the search
// direction, x is the guess and the result); 1 or 2: the vectors live in the files at xPath,
// pPath, rPath and tPath, b is read from inPath at float rhsOffset, and x is scratch of 2 pieces
// (1: two halves of the vector, 2: one piece). Returns the completed iterations or a negative code.
int32_t tm20(int32_t width, int32_t height, int32_t maxIterations, int32_t panorama, int32_t threads, int32_t fileMode,
    progress_cb progress, const char* inPath, float tolerance, const char* xPath, const char* pPath, const char* rPath,
    const char* tPath, std::size_t rhsOffset, float* rhs, float* x);

// out = A x. The caller's thread does the first and last rows, workers the rows between.
void tm20_apply_laplacian(int32_t threads, int32_t width, int32_t height, int32_t panorama, const float* x, float* out);
// Rows 1 .. height-2 of out = A x, in row bands on workers (on the caller's thread when they
// cannot all start, or when a band would get no row).
void tm20_laplacian_threaded(int32_t threads, int32_t width, int32_t height, int32_t panorama, const float* x,
    float* out);
// Rows 1 .. rows-2 of a band whose first sample is at index `start`; its first and last rows are
// only read.
void tm20_laplacian_rows(int32_t width, int32_t rows, int32_t panorama, std::size_t start, const float* x, float* out);
// x := A x in place, with a rolling copy of three rows. Returns 1, or -4 without memory.
int32_t tm20_laplacian(int32_t width, int32_t height, int32_t panorama, float* x);

// out[i] = x[i] + y[i] * s for i < n; out may be x or y.
void tm20a_threaded(int32_t threads, std::size_t n, const float* x, const float* y, float* out, float s);
// *result = sum of x[i] * y[i], in float; with workers, per-worker partial sums added in order.
void tm20_dot_threaded(int32_t threads, std::size_t n, const float* x, const float* y, float* result);

// Bilinear enlargement of a coarse B x A solution onto the finer wf x hf level (a different
// buffer). A last fine column or row beyond the coarse grid repeats the edge, or wraps the
// columns for a panorama; the bottom-right sample never wraps.
void tm20_enlarge(const float* coarse, int32_t B, int32_t A, float* fine, int32_t wf, int32_t hf, int32_t panorama);

// Index range [begin, end) of chunk k of n over a vector of `length`: chunks of floor(length / n)
// rounded up to a multiple of 4, the last one running to the end.
void tm20_chunk(std::size_t length, int32_t k, int32_t n, std::size_t* begin, std::size_t* end);
