#include "engine/support/fan_out.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>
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
