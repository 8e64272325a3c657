#include "engine/support/scratch.h"

#include <cstdlib>

#include "engine/support/seam_hooks.h"

void* engine_calloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > static_cast<std::size_t>(-1) / size)
        return nullptr;
    engine_seam_count_allocation();
    if (engine_seam_allocation_fails())
        return nullptr;
    // calloc of nothing may return nullptr, which callers would take for a failure.
    return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void engine_free(void* memory) { std::free(memory); }
