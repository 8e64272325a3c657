/*
 * Makes a timer, registers it with a run loop (the main one by default) and returns the same
 * object as the handle.
 */
#include "platform/foundation/Timer.h"

#include "platform/foundation/RunLoop.h"

namespace foundation {

std::shared_ptr<Timer> Timer::schedule(RunLoop& loop, Clock::duration interval, bool repeats, Callback callback)
{
    // A negative delay is treated as no delay.
    if (interval < Clock::duration::zero())
        interval = Clock::duration::zero();
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(callback));
    loop.addTimer(timer);
    return timer;
}

std::shared_ptr<Timer> Timer::schedule(Clock::duration interval, bool repeats, Callback callback)
{
    return schedule(RunLoop::main(), interval, repeats, std::move(callback));
}

}
