// Counts calls of the global operator new (every form: plain, array,
// nothrow, aligned) while counting is on. The replacement operators live in
// AllocationCounter.cpp; a program that links it has them.
#pragma once

#include <cstdint>

namespace AllocationCounter {

// Clears the count and starts counting.
void Start();

// Stops counting and returns the number of allocations since Start().
std::uint64_t Stop();

}  // namespace AllocationCounter
