#include "engine/support/scratch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "engine/support/fan_out.h"
#include "engine/support/seam_hooks.h"

// Large blocks come straight from the system in huge pages: a run touches hundreds of megabytes of
// fresh memory, and faulting it in 4 KiB at a time from many workers costs more system time than
// the work itself (and each fault contends for the process's page tables). Freshly mapped memory
// is zero, as calloc's is. The sanitizer builds keep calloc, whose blocks they watch.
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kHugeBlocks = false;
#else
constexpr bool kHugeBlocks = true;
#endif
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kSmallPage = 4096;
constexpr std::size_t kHugeBlockMin = 4 * kHugePage;  // smaller blocks would waste part of a page
constexpr int kMaxHugeBlocks = 64;                    // live at once; beyond that, calloc

struct huge_block {
    void* start = nullptr;
    std::size_t length = 0;
};

std::mutex g_huge_lock;
huge_block g_huge[kMaxHugeBlocks];
int g_huge_live = 0;

// A zero-filled mapping of `bytes` starting on a huge-page boundary, recorded for engine_free;
// nullptr when there is no room in the record or no mapping. The system calls happen outside the
// lock, which guards the record only.
void* map_huge(std::size_t bytes)
{
    // Whole small pages: the part past the last huge-page boundary stays in small pages, so that
    // no block takes up to 2 MiB more than it asked for.
    const std::size_t length = (bytes + kSmallPage - 1) / kSmallPage * kSmallPage;
    void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<uint8_t*>(mapped);
    const uintptr_t misalignment = reinterpret_cast<uintptr_t>(base) % kHugePage;
    uint8_t* start = misalignment ? base + (kHugePage - misalignment) : base;
    if (start > base)
        munmap(base, static_cast<std::size_t>(start - base));
    if (start + length < base + length + kHugePage)
        munmap(start + length, static_cast<std::size_t>(base + length + kHugePage - (start + length)));
    madvise(start, length, MADV_HUGEPAGE);
    {
        std::lock_guard hold(g_huge_lock);
        if (g_huge_live < kMaxHugeBlocks) {
            for (huge_block& b : g_huge)
                if (!b.start) {
                    b = {start, length};
                    break;
                }
            ++g_huge_live;
            return start;
        }
    }
    munmap(start, length);
    return nullptr;
}

// True when `memory` was a huge block, now unmapped.
bool unmap_huge(void* memory)
{
    huge_block found;
    {
        std::lock_guard hold(g_huge_lock);
        if (g_huge_live == 0)
            return false;
        for (huge_block& b : g_huge)
            if (b.start == memory) {
                found = b;
                b = {};
                --g_huge_live;
                break;
            }
    }
    if (!found.start)
        return false;
    munmap(found.start, found.length);
    return true;
}

}  // namespace

void* engine_calloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > static_cast<std::size_t>(-1) / size)
        return nullptr;
    engine_seam_count_allocation();
    if (engine_seam_allocation_fails())
        return nullptr;
    const std::size_t bytes = count * size;
    if (kHugeBlocks && bytes >= kHugeBlockMin && bytes <= (static_cast<std::size_t>(-1) >> 2))
        if (void* block = map_huge(bytes))
            return block;
    // calloc of nothing may return nullptr, which callers would take for a failure.
    return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void engine_free(void* memory)
{
    if (kHugeBlocks && memory && unmap_huge(memory))
        return;
    std::free(memory);
}

void engine_release(void* start, std::size_t bytes)
{
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || !start)
        return;
    const uintptr_t size = static_cast<uintptr_t>(page);
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(start) + size - 1) / size * size;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) / size * size;
    // Advice only: memory the system will not release (locked, say) keeps its pages.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// Workers that first write the same fresh huge page each zero a page of their own and all but one
// throw theirs away, so a banded first pass over a new block clears it many times over while the
// workers wait. Here each worker faults in huge pages of its own, which the pass then finds present.
void engine_populate(const engine_range* ranges, int count, int threadCount)
{
    constexpr int kMaxParts = 8;
    struct part {
        uintptr_t begin, end;  // whole small pages
        std::size_t first;     // index of the huge page holding `begin`
        std::size_t pages;     // huge pages the part reaches into
    };
    part parts[kMaxParts];
    int used = 0;
    std::size_t pages = 0, bytes = 0;
    for (int i = 0; i < count && used < kMaxParts; ++i) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(ranges[i].start);
        const uintptr_t begin = (start + kSmallPage - 1) / kSmallPage * kSmallPage;
        const uintptr_t end = (start + ranges[i].bytes) / kSmallPage * kSmallPage;
        if (!ranges[i].start || end <= begin)
            continue;
        const std::size_t first = begin / kHugePage;
        parts[used++] = {begin, end, first, (end - 1) / kHugePage - first + 1};
        pages += parts[used - 1].pages;
        bytes += end - begin;
    }
    // Smaller runs have few pages to fault, and their blocks come from calloc in small pages.
    if (bytes < kHugeBlockMin)
        return;
    // A huge page takes a worker a few hundred microseconds, far more than the fan-out's start. Past
    // four workers faulting huge pages together they wait on each other in the system and the whole
    // takes longer (100 MiB: 5.3 ms on one, 2.5 ms on four, 7.5-8.7 ms on six to fifteen).
    constexpr std::size_t kMaxPopulating = 4;
    const auto workers = static_cast<std::size_t>(engine_worker_count(threadCount));
    const int bands = static_cast<int>(std::min({workers, pages, kMaxPopulating}));
    if (bands < 2)
        return;
    // The pages go one at a time to whichever worker is free: a fault can stall for milliseconds
    // while the system makes room for a huge page, and the others carry on meanwhile.
    std::atomic<std::size_t> next{0};
    engine_run_bands(bands, [&](int) {
        for (std::size_t page = next.fetch_add(1, std::memory_order_relaxed); page < pages;
             page = next.fetch_add(1, std::memory_order_relaxed)) {
            std::size_t passed = 0;
            const part* p = parts;
            while (page >= passed + p->pages)
                passed += (p++)->pages;
            const std::size_t huge = p->first + (page - passed);
            const uintptr_t begin = std::max(p->begin, huge * kHugePage);
            const uintptr_t end = std::min(p->end, (huge + 1) * kHugePage);
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
        }
    });
}
