#pragma once

#include <cstddef>

/** Counts heap allocations made by the current thread while a scope is alive.
    The test binary replaces the global operator new to feed it, except in the
    ThreadSanitizer build, whose runtime owns operator new: there isCounting()
    is false and tests that rely on the count skip themselves. */
class ScopedAllocationCounter
{
public:
    static bool isCounting() noexcept;

    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;
    size_t count() const noexcept;

private:
    size_t start;
};
