// Waiting in screen tests for work that reports from other threads (the photo library's).
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/ui/TestHarness.h"

// Runs the main queue until the condition holds; false after about ten seconds without.
inline bool runUntil(ui::TestHarness& h, const std::function<bool()>& done)
{
    for (int i = 0; i < 2000; ++i) {
        h.runUntilIdle();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
