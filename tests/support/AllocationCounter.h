#pragma once

#include <cstddef>

/** Counts heap allocations made by the current thread while a scope is alive.
    The test binary replaces the global operator new to feed it. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;
    size_t count() const noexcept;

private:
    size_t start;
};
