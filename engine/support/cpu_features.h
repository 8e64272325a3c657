// What the processor offers beyond the build's baseline, for the loops that have a wider form.
#pragma once

#if defined(__x86_64__)
// Asked once, among the static constructors, before any run reads it.
inline const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif
