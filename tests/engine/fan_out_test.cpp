#include "engine/support/fan_out.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/support/scratch.h"
#include "engine/support/test_seams.h"

TEST(FanOut, WorkerCountFollowsThreadCount)
{
    struct {
        int threads, workers;
    } cases[] = {{-3, 0}, {0, 0}, {1, 0}, {2, 2}, {31, 31}, {32, 32}, {33, 32}, {1000, 32}};
    for (auto c : cases)
        EXPECT_EQ(engine_worker_count(c.threads), c.workers) << c.threads;
}

TEST(FanOut, EveryBandRunsOnceAndIsJoinedBeforeReturn)
{
    for (int bands : {1, 2, 7, 32}) {
        std::vector<int> runs(bands, 0);
        long before = engine_threads_started();
        fan_out_result result = engine_fan_out(bands, [&](int band) { ++runs[band]; });
        EXPECT_TRUE(result.complete(bands));
        EXPECT_EQ(result.error, 0);
        EXPECT_EQ(engine_threads_started() - before, bands);
        for (int b = 0; b < bands; ++b)
            EXPECT_EQ(runs[b], 1) << "band " << b << " of " << bands;
    }
}

TEST(FanOut, TakesANamedCallable)
{
    std::vector<int> runs(4, 0);
    auto body = [&](int band) { ++runs[band]; };
    const auto& constBody = body;
    EXPECT_TRUE(engine_fan_out(4, body).complete(4));
    EXPECT_TRUE(engine_fan_out(4, constBody).complete(4));
    EXPECT_EQ(runs, std::vector<int>(4, 2));
}

TEST(FanOut, FailedStartLeavesLaterBandsToTheCaller)
{
    std::vector<std::atomic<int>> runs(6);
    fan_out_result result{};
    {
        ThreadStartFailure failure(2);
        result = engine_fan_out(6, [&](int band) { ++runs[band]; });
    }
    EXPECT_EQ(result.started, 2);
    EXPECT_NE(result.error, 0);
    EXPECT_FALSE(result.complete(6));
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(runs[b].load(), b < 2 ? 1 : 0) << b;

    // The guard is gone: starts work again.
    EXPECT_TRUE(engine_fan_out(3, [](int) {}).complete(3));
}

// Every band runs exactly once: on a worker while they start, then on the calling thread; a
// single band, or none, never starts a thread.
TEST(FanOut, RunBandsFinishesTheBandsThatDidNotStartOnTheCallingThread)
{
    struct {
        int bands, startsAllowed, onWorkers;
    } cases[] = {{0, 8, 0}, {1, 8, 0}, {5, 8, 5}, {5, 2, 2}, {5, 0, 0}};
    const std::thread::id caller = std::this_thread::get_id();
    for (auto c : cases) {
        std::vector<std::atomic<int>> runs(c.bands);
        std::vector<std::thread::id> where(c.bands);
        const long before = engine_threads_started();
        fan_out_result result{};
        {
            ThreadStartFailure failure(c.startsAllowed, -1);
            result = engine_run_bands(c.bands, [&](int band) {
                ++runs[band];
                where[band] = std::this_thread::get_id();
            });
        }
        EXPECT_EQ(result.started, c.onWorkers) << c.bands << " bands, " << c.startsAllowed << " starts";
        EXPECT_EQ(engine_threads_started() - before, c.onWorkers);
        for (int b = 0; b < c.bands; ++b) {
            EXPECT_EQ(runs[b].load(), 1) << b;
            EXPECT_EQ(where[b] == caller, b >= c.onWorkers) << b;
        }
    }
}

// Bands are the least of the workers, rows / minRows and samples / minSamples (1000 here); they
// cover every row once, and a loop with fewer than two is one call on the calling thread.
TEST(FanOut, OverRowsCoversEveryRowOnce)
{
    struct {
        int threads, width, rows, minRows, bands;
    } cases[] = {{1, 100, 50, 8, 0}, {4, 100, 50, 8, 4}, {4, 100, 20, 8, 2}, {8, 10, 300, 8, 3}, {4, 10, 50, 8, 0},
        {16, 1000, 37, 1, 16}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.width << " x " << c.rows);
        EXPECT_EQ(engine_row_band_count(c.threads, c.width, c.rows, c.minRows, 1000), c.bands);
        std::vector<std::atomic<int>> covered(c.rows);
        std::atomic<int> calls{0};
        engine_over_rows(c.threads, c.width, c.rows, c.minRows, 1000, [&](int32_t first, int32_t last) {
            ++calls;
            for (int32_t r = first; r < last; ++r)
                ++covered[r];
        });
        EXPECT_EQ(calls.load(), c.bands >= 2 ? c.bands : 1);
        for (int r = 0; r < c.rows; ++r)
            EXPECT_EQ(covered[r].load(), 1) << r;
    }
}

TEST(FanOut, NestedAndConcurrentStepsEachWaitForTheirOwnBands)
{
    // Every band of the outer steps fans out again: parked workers are busy, so new ones are taken.
    std::atomic<int> inner{0};
    auto step = [&] {
        fan_out_result outer =
            engine_fan_out(8, [&](int) { EXPECT_TRUE(engine_fan_out(4, [&](int) { ++inner; }).complete(4)); });
        EXPECT_TRUE(outer.complete(8));
    };
    std::thread other(step);
    step();
    other.join();
    EXPECT_EQ(inner.load(), 2 * 8 * 4);
}

// Waits, yielding, until `count` reaches `target`; false after a generous limit, so that a fault
// fails the test rather than hanging it.
bool await_count(const std::atomic<int>& count, int target)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (count.load() < target) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// All bands of a step wait for each other inside the step: they can only all arrive when each has a
// thread of its own, none of them the caller's, and a step's threads are distinct.
TEST(FanOut, BandsOfAStepRunAtOnceOnThreadsOfTheirOwn)
{
    for (int bands : {2, 15, kMaxWorkers}) {
        std::atomic<int> arrived{0};
        std::vector<std::thread::id> where(bands);
        std::vector<char> metAll(bands, 0);
        ASSERT_TRUE(engine_fan_out(bands, [&](int band) {
            where[band] = std::this_thread::get_id();
            ++arrived;
            metAll[band] = await_count(arrived, bands);
        }).complete(bands));
        for (int b = 0; b < bands; ++b) {
            EXPECT_TRUE(metAll[b]) << "band " << b << " of " << bands;
            EXPECT_NE(where[b], std::this_thread::get_id()) << b;
            for (int other = 0; other < b; ++other)
                EXPECT_NE(where[b], where[other]) << b << " and " << other << " of " << bands;
        }
    }
}

// Steps one after another, with pauses that let the workers fall asleep between them and pauses
// that catch them still watching, and bands that end at different times (the last one late, or
// the first): each step hears of every band's end, and of nothing before it. The bands write plain
// memory that the caller reads after the step, so a step that returns early is a data race too.
TEST(FanOut, StepsInARowSeeEveryBandEnd)
{
    struct {
        int pauseMicros;  // between steps
        int slowBand;     // this band sleeps before writing; -1: none
    } cases[] = {{0, -1}, {0, 14}, {0, 0}, {50, -1}, {50, 7}, {2000, -1}, {2000, 14}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.pauseMicros << " us between steps, slow band " << c.slowBand);
        constexpr int kBands = 15;
        std::vector<int> written(kBands);
        for (int round = 1; round <= 20; ++round) {
            ASSERT_TRUE(engine_fan_out(kBands, [&](int band) {
                if (band == c.slowBand)
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                written[band] = round;
            }).complete(kBands));
            for (int b = 0; b < kBands; ++b)
                ASSERT_EQ(written[b], round) << "band " << b << ", round " << round;
            if (c.pauseMicros > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(c.pauseMicros));
        }
    }
}

// Several threads run steps of different sizes at the same time, some of whose bands fan out
// again: every band of every step runs once, with its own step's body, before that step returns.
TEST(FanOut, ManyConcurrentStepsKeepTheirBandsApart)
{
    constexpr int kCallers = 6, kRounds = 40;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int bands = 1 + (t * 7 + round) % 12;
                std::vector<int> owner(bands, -1);
                std::vector<int> innerRuns(bands, 0);
                const bool nested = round % 3 == 0;
                const fan_out_result result = engine_fan_out(bands, [&](int band) {
                    owner[band] = t * kRounds + round;
                    if (nested) {
                        std::vector<int> inner(3, 0);
                        if (!engine_fan_out(3, [&](int b) { ++inner[b]; }).complete(3) ||
                            inner != std::vector<int>(3, 1))
                            ++wrong;
                        innerRuns[band] = 1;
                    }
                });
                if (!result.complete(bands))
                    ++wrong;
                for (int b = 0; b < bands; ++b)
                    if (owner[b] != t * kRounds + round || innerRuns[b] != (nested ? 1 : 0))
                        ++wrong;
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A start that fails part-way through a step: the bands already handed out, the slowest of them
// still running, have all finished when the step returns; the rest never ran; and the next step
// gets every band started again.
TEST(FanOut, StartFailingMidStepWaitsForTheStartedBands)
{
    constexpr int kBands = 12;
    for (int succeed : {0, 1, 5, 11}) {
        SCOPED_TRACE(testing::Message() << succeed << " starts before the failure");
        std::vector<int> written(kBands, 0);
        const long before = engine_threads_started();
        fan_out_result result{};
        {
            ThreadStartFailure failure(succeed);
            result = engine_fan_out(kBands, [&](int band) {
                if (band == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                written[band] = 1;
            });
        }
        EXPECT_EQ(result.started, succeed);
        EXPECT_NE(result.error, 0);
        EXPECT_EQ(engine_threads_started() - before, succeed);
        for (int b = 0; b < kBands; ++b)
            EXPECT_EQ(written[b], b < succeed ? 1 : 0) << b;
        std::vector<int> again(kBands, 0);
        EXPECT_TRUE(engine_fan_out(kBands, [&](int band) { again[band] = 1; }).complete(kBands));
        EXPECT_EQ(again, std::vector<int>(kBands, 1));
    }
}

TEST(FanOut, ChildOfForkStartsItsOwnWorkers)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not start threads in the child of a multi-threaded fork";
#endif
    ASSERT_TRUE(engine_fan_out(4, [](int) {}).complete(4));  // the parent has parked workers now
    const pid_t child = fork();
    if (child == 0) {
        std::atomic<int> runs{0};
        const bool complete = engine_fan_out(4, [&](int) { ++runs; }).complete(4);
        _exit(complete && runs == 4 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Scratch, ZeroFilledAndFailsOnRequest)
{
    {
        scratch<int> ok(1000);
        ASSERT_TRUE(ok);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(ok[i], 0);
    }
    {
        AllocationFailure failure(1);
        scratch<int> first(10), second(10), third(10);
        EXPECT_TRUE(first);
        EXPECT_FALSE(second);
        EXPECT_TRUE(third);
    }
    EXPECT_EQ(engine_calloc(static_cast<size_t>(-1) / 2, 4), nullptr);  // count * size overflows
}

// Blocks of several megabytes come from their own mappings: around the size where that starts,
// each is zero from end to end, takes writes over its whole length, and goes back on being freed;
// its memory comes back zero when allocated again.
TEST(Scratch, LargeBlocksAreZeroFilledWholeAndReleased)
{
    constexpr size_t kMiB = size_t(1) << 20;
    for (const size_t bytes : {8 * kMiB - 1, 8 * kMiB, 8 * kMiB + 1, 13 * kMiB + 3}) {
        for (int round = 0; round < 2; ++round) {
            auto* block = static_cast<unsigned char*>(engine_calloc(bytes, 1));
            ASSERT_NE(block, nullptr) << bytes;
            for (const size_t at : {size_t(0), bytes / 2, bytes - 1})
                EXPECT_EQ(block[at], 0) << bytes << " bytes, at " << at << ", round " << round;
            std::memset(block, 0xab, bytes);
            EXPECT_EQ(block[bytes - 1], 0xab);
            engine_free(block);
        }
    }
}

// Threads taking and freeing large blocks at once each get whole zeroed blocks of their own.
TEST(Scratch, LargeBlocksFromSeveralThreads)
{
    constexpr size_t kBytes = (size_t(8) << 20) + 4096;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 12; ++round) {
                auto* block = static_cast<unsigned char*>(engine_calloc(kBytes, 1));
                if (!block || block[0] != 0 || block[kBytes - 1] != 0) {
                    ++wrong;
                    continue;
                }
                block[0] = block[kBytes - 1] = static_cast<unsigned char>(t + 1);
                std::this_thread::yield();
                if (block[0] != t + 1 || block[kBytes - 1] != t + 1)
                    ++wrong;
                engine_free(block);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// More large blocks live at once than the allocator keeps records of: every one is usable and
// each is freed by the right route. Only reads touch them, so they stay unbacked.
TEST(Scratch, ManyLargeBlocksLiveAtOnce)
{
    constexpr size_t kBytes = size_t(9) << 20;
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 80; ++i) {
        blocks.push_back(static_cast<unsigned char*>(engine_calloc(kBytes / 4, 4)));
        ASSERT_NE(blocks.back(), nullptr) << i;
        EXPECT_EQ(blocks.back()[kBytes - 1], 0) << i;
    }
    for (size_t i = 0; i < blocks.size(); i += 2)
        engine_free(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
        engine_free(blocks[i]);
}

namespace {

long resident_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

}  // namespace

// Released memory stops counting as resident and stays usable; the partial pages at either end of
// the range, and everything outside it, keep their bytes. A large block (its own mapping) and a
// small one (the allocator's heap).
TEST(Scratch, ReleaseGivesBackOnlyTheWholePagesInsideTheRange)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (const size_t bytes : {size_t(64) << 20, 12 * page + 5}) {
        auto* block = static_cast<unsigned char*>(engine_calloc(bytes, 1));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5a, bytes);
        const long before = resident_kib();
        const size_t from = 100, length = bytes - 200;
        engine_release(block + from, length);
        if (bytes > (size_t(32) << 20)) {
            EXPECT_LT(resident_kib(), before - 16 * 1024) << "64 MiB released";
        }
        const uintptr_t start = reinterpret_cast<uintptr_t>(block);
        const size_t firstWhole = (start + from + page - 1) / page * page - start;
        const size_t endWhole = (start + from + length) / page * page - start;
        for (size_t at = 0; at < firstWhole; ++at)
            ASSERT_EQ(block[at], 0x5a) << bytes << " bytes, at " << at;
        for (size_t at = endWhole; at < bytes; ++at)
            ASSERT_EQ(block[at], 0x5a) << bytes << " bytes, at " << at;
        std::memset(block + firstWhole, 0x17, endWhole - firstWhole);
        EXPECT_EQ(block[endWhole - 1], 0x17);
        // Less than a page: nothing goes back.
        engine_release(block + firstWhole + 10, page - 20);
        EXPECT_EQ(block[firstWhole + 10], 0x17);
        EXPECT_EQ(block[firstWhole + page - 11], 0x17);
        engine_free(block);
    }
}

namespace {

// Pages of [start, start + bytes) that are resident, the partial pages at either end included.
size_t resident_pages(const unsigned char* start, size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(start) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes + page - 1) / page * page;
    std::vector<unsigned char> flags((end - begin) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, flags.data()) != 0)
        return 0;
    size_t count = 0;
    for (const unsigned char f : flags)
        count += f & 1;
    return count;
}

}  // namespace

// The ranges' pages become resident on two or more threads (on one, nothing happens), and every
// byte keeps its value. Blocks from the sanitizers' allocators may be resident from the start.
TEST(Scratch, PopulateFaultsInTheRangesAndKeepsWhatTheyHold)
{
    constexpr size_t kMiB = size_t(1) << 20;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (const int threads : {1, 2, 15}) {
        auto* block = static_cast<unsigned char*>(engine_calloc(64 * kMiB, 1));
        ASSERT_NE(block, nullptr);
        // A few written bytes inside and outside the ranges; the rest of the block is untouched.
        const size_t marks[] = {150, 5 * kMiB + 7, 31 * kMiB, 50 * kMiB + 3};
        for (const size_t at : marks)
            block[at] = 0xa5;
        // Ranges that start and end inside pages, one empty and one without memory.
        struct {
            unsigned char* start;
            size_t bytes;
        } parts[] = {{block + 100, 20 * kMiB}, {block + 30 * kMiB + 1, 10 * kMiB}};
        const engine_range ranges[] = {{parts[0].start, parts[0].bytes}, {parts[1].start, parts[1].bytes},
            {block + 45 * kMiB, 0}, {nullptr, kMiB}};
        size_t before[2];
        for (int i = 0; i < 2; ++i)
            before[i] = resident_pages(parts[i].start, parts[i].bytes);
        const size_t outside = resident_pages(block + 42 * kMiB, 20 * kMiB);
        engine_populate(ranges, 4, threads);
        for (int i = 0; i < 2; ++i) {
            // Whole pages inside the range: all of them once populated.
            const size_t inside = resident_pages(parts[i].start, parts[i].bytes);
            if (threads == 1)
                EXPECT_EQ(inside, before[i]) << "range " << i << ": nothing is faulted in on one thread";
            else
                EXPECT_GE(inside, parts[i].bytes / page - 1) << threads << " threads, range " << i;
        }
        EXPECT_EQ(resident_pages(block + 42 * kMiB, 20 * kMiB), outside) << threads << " threads: nothing else";
        for (const size_t at : marks)
            EXPECT_EQ(block[at], 0xa5) << threads << " threads, at " << at;
        for (const size_t at : {size_t(0), 10 * kMiB, 35 * kMiB, 63 * kMiB})
            EXPECT_EQ(block[at], 0) << threads << " threads, at " << at;
        engine_free(block);
    }
}
