#include "engine/support/fan_out.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/support/scratch.h"
#include "engine/support/test_seams.h"

TEST(FanOut, WorkerCountFollowsThreadCount)
{
    struct { int threads, workers; } cases[] = {{-3, 0}, {0, 0}, {1, 0}, {2, 2}, {31, 31}, {32, 32}, {33, 32}, {1000, 32}};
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

TEST(FanOut, NestedAndConcurrentStepsEachWaitForTheirOwnBands)
{
    // Every band of the outer steps fans out again: parked workers are busy, so new ones are taken.
    std::atomic<int> inner{0};
    auto step = [&] {
        fan_out_result outer = engine_fan_out(8, [&](int) {
            EXPECT_TRUE(engine_fan_out(4, [&](int) { ++inner; }).complete(4));
        });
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
