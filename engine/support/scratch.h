// Scratch memory of the engine: zero-filled, freed before a call returns. Every allocation goes
// through engine_calloc so that tests can make it fail and reach the out-of-memory (-4) paths.
#pragma once

#include <cstddef>

// calloc with an overflow check on count * size; nullptr when the memory cannot be had.
void* engine_calloc(std::size_t count, std::size_t size);
void engine_free(void* memory);
// Gives the whole pages inside [start, start + bytes) back to the system, so that they stop counting
// as resident memory until they are written again; what the range holds afterwards is undefined. For
// parts of a buffer whose contents a run no longer needs.
void engine_release(void* start, std::size_t bytes);

// A part of a block that a run is about to write.
struct engine_range {
    void* start;
    std::size_t bytes;
};

// Faults in the pages of up to eight ranges before a run writes them, on up to four of threadCount's
// workers that each take whole huge pages of their own; contents are unchanged. Advice only: a page it
// cannot fault in is faulted on first write as before. Nothing is done on one thread, or for less
// than 8 MiB in all.
void engine_populate(const engine_range* ranges, int count, int threadCount);

// An owned zero-filled array of T; empty (false) when the allocation failed.
template <class T>
class scratch {
public:
    explicit scratch(std::size_t count) : data_(static_cast<T*>(engine_calloc(count, sizeof(T)))) {}
    ~scratch() { engine_free(data_); }
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;

    explicit operator bool() const { return data_ != nullptr; }
    T* get() const { return data_; }
    T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_;
};
