/*
 * Replaces global new and delete so each thread counts its allocations while any
 * ScopedAllocationCounter is alive; a counter records the thread's total when built and count()
 * returns the growth since. Under ThreadSanitizer the counter reports zero and isCounting() is
 * false.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// ThreadSanitizer's runtime replaces operator new itself; a second replacement
// does not link, so that build counts nothing.
#if defined(__SANITIZE_THREAD__)
 #define VEDURA_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define VEDURA_COUNT_ALLOCATIONS 0
 #endif
#endif
#ifndef VEDURA_COUNT_ALLOCATIONS
 #define VEDURA_COUNT_ALLOCATIONS 1
#endif

#if VEDURA_COUNT_ALLOCATIONS
namespace
{
thread_local size_t allocations = 0;
// Number of live counters on this thread; allocations count only while it is above zero, so nested
// counters each see the shared total grow.
thread_local int activeCounters = 0;

void* allocate (std::size_t size)
{
    if (activeCounters > 0)
        ++allocations;
    // A zero-byte request asks malloc for one byte, so operator new still returns a distinct
    // non-null pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

bool ScopedAllocationCounter::isCounting() noexcept { return true; }
ScopedAllocationCounter::ScopedAllocationCounter() noexcept : start (allocations) { ++activeCounters; }
ScopedAllocationCounter::~ScopedAllocationCounter() noexcept { --activeCounters; }
size_t ScopedAllocationCounter::count() const noexcept { return allocations - start; }
#else
bool ScopedAllocationCounter::isCounting() noexcept { return false; }
ScopedAllocationCounter::ScopedAllocationCounter() noexcept : start (0) {}
ScopedAllocationCounter::~ScopedAllocationCounter() noexcept = default;
size_t ScopedAllocationCounter::count() const noexcept { return 0; }
#endif
