// Seams through which tests make the engine's thread starts and allocations fail. Production code
// never sets them; each guard restores normal behaviour when it goes out of scope.
#pragma once

// While alive: the first `succeed` thread starts work, the next `fail` ones fail (fail < 0: all).
class ThreadStartFailure {
public:
    explicit ThreadStartFailure(int succeed, int fail = 1);
    ~ThreadStartFailure();
    ThreadStartFailure(const ThreadStartFailure&) = delete;
    ThreadStartFailure& operator=(const ThreadStartFailure&) = delete;
};

// While alive: the first `succeed` engine allocations work, the next `fail` ones fail (fail < 0: all).
class AllocationFailure {
public:
    explicit AllocationFailure(int succeed, int fail = 1);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};

// Worker threads started since the process began (tests compare before and after a call).
long engine_threads_started();
// Engine allocations made since the process began.
long engine_allocations_made();
