/*
 * Exercises the threading and timing primitives: tasks posted to a run loop, timers, a condition,
 * the background queue and an atomic counter. Tasks travel from worker threads into a loop's queue
 * and run on the thread that drains it, which lets several tests collect results without a lock.
 * Most timer tests use a virtual clock, so exact firing times can be compared without real
 * waiting. The main loop and the global queue are shared by the whole process, so tests that use
 * them drain their work before returning, and the one that changes the main loop's clock sets it
 * back.
 */
#include "platform/foundation/AtomicCounter.h"
#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace foundation;
using namespace std::chrono_literals;

TEST(RunLoop, PostsFromManyThreadsArriveInOrderPerThreadAndNoneIsLost)
{
    constexpr int threads = 8;
    constexpr int per_thread = 2000;
    RunLoop& loop = RunLoop::main();
    ASSERT_TRUE(RunLoop::isMainThread());

    // Sized before the posters start, so the tasks only append to the inner vectors.
    std::vector<std::vector<int>> seen(threads);  // touched only on the main thread
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            EXPECT_FALSE(RunLoop::isMainThread());
            for (int i = 0; i < per_thread; ++i)
                loop.post([&seen, t, i] {
                    EXPECT_TRUE(RunLoop::isMainThread());
                    seen[t].push_back(i);
                });
        });
    }
    // Drain while the posters are still at work, so the queue is used from both sides at once.
    while (loop.pendingTaskCount() == 0) {}
    // At least one task is waiting by now, while other posters may still be adding more.
    loop.runPending();
    for (auto& poster : posters)
        poster.join();
    // Joining comes first, so all 8 x 2000 = 16000 tasks are queued before this last drain.
    loop.runUntilIdle();

    // The size check guards the indexing, and finding i at position i proves both the order and
    // that there are no duplicates.
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(per_thread)) << "thread " << t;
        for (int i = 0; i < per_thread; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST(RunLoop, StopEndsRunFromAnotherThread)
{
    RunLoop loop;
    int ran = 0;
    std::thread other([&] {
        loop.post([&] { ++ran; });
        // The stop is itself a task behind the increment, so the increment has run by the time
        // run() returns. Tasks posted before run() starts simply wait in the queue.
        loop.post([&] { loop.stop(); });
    });
    loop.run();
    other.join();
    EXPECT_EQ(ran, 1);
}

TEST(RunLoop, WakeupHandlerHearsPosts)
{
    RunLoop loop;
    AtomicCounter wakeups;
    loop.setWakeupHandler([&] { wakeups.increment(); });
    loop.post([] {});
    std::thread([&] { loop.post([] {}); }).join();
    // The handler is called once for each post, even when a task is already waiting, and before
    // the loop runs anything.
    EXPECT_EQ(wakeups.value(), 2);
    EXPECT_EQ(loop.runUntilIdle(), 2u);
}

TEST(Timer, VirtualClockFiresTimersInTimeOrder)
{
    RunLoop loop;
    loop.useVirtualClock();
    auto start = loop.now();
    std::vector<std::pair<char, RunLoop::Clock::duration>> fired;
    // Builds a callback that notes its name and the virtual time passed since the start.
    auto record = [&](char name) { return [&, name](Timer&) { fired.push_back({name, loop.now() - start}); }; };

    auto once = Timer::schedule(loop, 250ms, false, record('a'));
    auto repeating = Timer::schedule(loop, 100ms, true, record('r'));
    auto cancelled = Timer::schedule(loop, 50ms, false, record('x'));
    cancelled->invalidate();

    loop.runUntilIdle();
    EXPECT_TRUE(fired.empty());  // time does not move by itself

    // Moves the clock from one due time to the next, so each callback sees its own due time. The
    // repeating timer's next turn, at 400 ms, lies beyond the end.
    loop.runFor(350ms);
    std::vector<std::pair<char, RunLoop::Clock::duration>> expected = {{'r', 100ms}, {'r', 200ms}, {'a', 250ms},
        {'r', 300ms}};
    EXPECT_EQ(fired, expected);
    // The clock finishes at the full 350 ms although the last timer fired at 300 ms.
    EXPECT_EQ(loop.now() - start, 350ms);
    EXPECT_FALSE(once->isValid());
    EXPECT_TRUE(repeating->isValid());

    repeating->invalidate();
    loop.runFor(1s);
    EXPECT_EQ(fired.size(), 4u);
    // With the one-shot fired and the others invalidated, there is no next timer to report.
    EXPECT_FALSE(loop.timeUntilNextTimer());
}

TEST(Timer, WorkPostedByATimerRunsBeforeLaterTimers)
{
    RunLoop loop;
    loop.useVirtualClock();
    std::vector<std::string> order;
    auto first = Timer::schedule(loop, 10ms, false, [&](Timer&) {
        order.push_back("timer 10");
        loop.post([&] { order.push_back("posted"); });
    });
    auto second = Timer::schedule(loop, 20ms, false, [&](Timer&) { order.push_back("timer 20"); });
    // Posted work must be drained before the clock moves on to 20 ms; otherwise "posted" would
    // come last.
    loop.runFor(30ms);
    EXPECT_EQ(order, (std::vector<std::string>{"timer 10", "posted", "timer 20"}));
}

TEST(Timer, RealClockRunFor)
{
    RunLoop loop;
    int fired = 0;
    auto timer = Timer::schedule(loop, 5ms, false, [&](Timer&) { ++fired; });
    auto before = RunLoop::Clock::now();
    loop.runFor(30ms);
    // Only a lower bound is checked, since a busy machine may take longer.
    EXPECT_GE(RunLoop::Clock::now() - before, 30ms);
    EXPECT_EQ(fired, 1);
}

TEST(Condition, WakesItsWaiter)
{
    Condition condition;
    bool done = false;
    int result = 0;
    // Locked before the task is posted, so the task cannot set the flag or signal until wait()
    // releases the lock. That way the signal cannot be missed.
    condition.lock();
    BackgroundQueue::global().post([&] {
        condition.lock();
        result = 42;
        done = true;
        condition.signal();
        condition.unlock();
    });
    // The flag is tested again after each wake-up, because a wake-up alone does not prove that the
    // result is ready.
    while (!done)
        condition.wait();
    condition.unlock();
    EXPECT_EQ(result, 42);
}

TEST(Condition, WaitUntilTimesOut)
{
    Condition condition;
    auto deadline = std::chrono::steady_clock::now() + 10ms;
    condition.lock();
    // A wake-up without a signal may come early; the time-out is what ends the loop.
    while (condition.waitUntil(deadline)) {}
    condition.unlock();
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);
}

TEST(BackgroundQueue, RunsEveryTaskOffTheMainThread)
{
    auto& queue = BackgroundQueue::global();
    AtomicCounter ran;
    AtomicCounter on_main;
    for (int i = 0; i < 500; ++i)
        queue.post([&] {
            if (RunLoop::isMainThread())
                on_main.increment();
            ran.increment();
        });
    // The tasks hold references to these local counters, so the wait is needed before reading them
    // and before the test returns.
    queue.waitUntilIdle();
    EXPECT_EQ(ran.value(), 500);
    EXPECT_EQ(on_main.value(), 0);
    EXPECT_GE(queue.threadCount(), 2u);
}

TEST(BackgroundQueue, HandsResultsBackThroughTheMainQueue)
{
    std::vector<int> results;
    for (int i = 0; i < 20; ++i)
        BackgroundQueue::global().post(
            [&results, i] { RunLoop::main().post([&results, i] { results.push_back(i); }); });
    // The order matters: first the workers finish, which puts all 20 posts in the main queue, then
    // the main loop runs them. Only the main thread touches results.
    BackgroundQueue::global().waitUntilIdle();
    RunLoop::main().runUntilIdle();
    // Workers may finish in any order, so only the set of values is checked.
    std::sort(results.begin(), results.end());
    ASSERT_EQ(results.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(results[i], i);
}

TEST(AtomicCounter, CountsEveryChange)
{
    AtomicCounter counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each round adds 1 + 2 - 1 = 2, so a single lost update would show in the total of
            // 80000.
            for (int i = 0; i < 10000; ++i) {
                counter.increment();
                counter.add(2);
                counter.decrement();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter.value(), 4 * 10000 * 2);
}

TEST(Timer, MainLoopTimersKeepTheirRemainingTimeWhenTheClockTurnsReal)
{
    RunLoop& loop = RunLoop::main();
    loop.useVirtualClock();
    int fired = 0;
    auto timer = Timer::schedule(40ms, false, [&](Timer&) { ++fired; });
    loop.runFor(30ms);
    EXPECT_EQ(fired, 0);
    // 30 of the 40 ms have passed, so 10 ms must remain on the real clock. Real time is already
    // running, hence the upper bound below.
    loop.useRealClock();
    EXPECT_FALSE(loop.hasVirtualClock());
    auto left = loop.timeUntilNextTimer();
    ASSERT_TRUE(left);
    EXPECT_LE(*left, 10ms);
    loop.runFor(50ms);
    EXPECT_EQ(fired, 1);
}
