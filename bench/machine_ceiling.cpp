// What this machine lets any parallel step reach, for reading the engine's efficiency beside it:
//
//   machine_ceiling [threads]      (default: the processors this process may run on)
//
// - compute: a loop of independent multiply-adds that never leaves the registers, on one thread
//   alone and then on every thread at once; each thread's rate with all running, as a share of
//   the lone thread's, is about the most efficiency that work bound by arithmetic can show.
// - memory: each thread streams its own 64 MiB (read) into another 64 MiB (write), four passes,
//   alone and all at once; the speed-up of all over one is about the most that work bound by memory
//   traffic can show.
// - fresh memory: faulting in 128 MiB newly mapped in huge pages (as the engine's large blocks are)
//   on one thread, right after the last block was given back (median of five), and once more after
//   three seconds with nothing mapped, when the system may have handed its pages back to the host.
//
// Lines the comparison scripts read: "CEILING_COMPUTE e", "CEILING_MEMORY s", "FRESH_MS a b".
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/api/tone_mapper.h"
#include "stopwatch.h"

namespace {

constexpr long kComputeSteps = 40'000'000;
constexpr std::size_t kStreamFloats = std::size_t(16) << 20;  // 64 MiB
constexpr int kStreamPasses = 4;
constexpr std::size_t kFreshBytes = std::size_t(128) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr int kFreshRepeats = 5;
constexpr auto kFreshPause = std::chrono::seconds(3);

// Thirty-two independent chains, so the loop waits on no result.
float compute(long steps)
{
    float a[32];
    for (int k = 0; k < 32; ++k)
        a[k] = float(k + 1);
    for (long i = 0; i < steps; ++i)
        for (float& v : a)
            v = v * 0.999999f + 0.5f;
    float sum = 0;
    for (float v : a)
        sum += v;
    return sum;
}

void stream(const float* from, float* to, std::size_t count)
{
    for (int pass = 0; pass < kStreamPasses; ++pass)
        for (std::size_t i = 0; i < count; ++i)
            to[i] = from[i] + 1.0f;
}

// Seconds until every one of `threads` threads has run body(t).
template <class Body>
double all_at_once(int threads, Body&& body)
{
    return secondsOf([&] {
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&body, t] { body(t); });
        for (std::thread& r : running)
            r.join();
    });
}

// Milliseconds to fault in a fresh huge-page mapping by writing it.
double fresh_block_ms()
{
    void* mapped = mmap(nullptr, kFreshBytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return -1;
    auto* start =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mapped) + kHugePage - 1) / kHugePage * kHugePage);
    madvise(start, kFreshBytes, MADV_HUGEPAGE);
    const double seconds = secondsOf([&] { std::memset(start, 1, kFreshBytes); });
    munmap(mapped, kFreshBytes + kHugePage);
    return seconds * 1000.0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : engine_processor_count();
    // Each thread's sum, which the exit status reads so that no loop can be dropped.
    std::vector<float> sums(std::size_t(threads), 0.0f);
    const double computeOne = all_at_once(1, [&](int t) { sums[t] = compute(kComputeSteps); });
    const double computeAll = all_at_once(threads, [&](int t) { sums[t] = compute(kComputeSteps); });
    const double computeShare = computeOne / computeAll;

    // Each thread's buffers are written once before timing, so that no page is faulted in while timed.
    std::vector<std::vector<float>> from(threads), to(threads);
    all_at_once(threads, [&](int t) {
        from[t].assign(kStreamFloats, float(t));
        to[t].assign(kStreamFloats, 0.0f);
    });
    const double streamOne = all_at_once(1, [&](int t) { stream(from[t].data(), to[t].data(), kStreamFloats); });
    const double streamAll = all_at_once(threads, [&](int t) { stream(from[t].data(), to[t].data(), kStreamFloats); });
    const double bytesPerThread = double(kStreamPasses) * 2.0 * double(kStreamFloats * sizeof(float));
    const double rateOne = bytesPerThread / streamOne / 1e9, rateAll = threads * bytesPerThread / streamAll / 1e9;
    from.clear();
    to.clear();

    std::vector<double> fresh;
    for (int i = 0; i < kFreshRepeats; ++i)
        fresh.push_back(fresh_block_ms());
    std::this_thread::sleep_for(kFreshPause);
    const double rested = fresh_block_ms();

    std::printf("compute-bound loop: one thread alone %.3f s, each of %d at once %.3f s: %.2f of the lone rate\n",
        computeOne, threads, computeAll, computeShare);
    std::printf("streaming memory: one thread %.1f GB/s, %d threads %.1f GB/s in all: %.2f times one\n", rateOne,
        threads, rateAll, rateAll / rateOne);
    std::printf("faulting in 128 MiB of fresh memory on one thread: %.1f ms (median of %d, back to back), %.1f ms "
                "after %lld s with it given back\n",
        median(fresh), kFreshRepeats, rested, static_cast<long long>(kFreshPause.count()));
    std::printf("CEILING_COMPUTE %.3f\nCEILING_MEMORY %.3f\nFRESH_MS %.2f %.2f\n", computeShare, rateAll / rateOne,
        median(fresh), rested);
    float total = 0;
    for (float v : sums)
        total += v;
    return total == 12345.0f ? 1 : 0;
}
