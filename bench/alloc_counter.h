#pragma once
// Counts heap allocations made by the benchmark program, so a benchmark can report how many a
// steady-state frame makes.

#include <cstdint>

namespace pq::bench {
uint64_t AllocationCount();
}
