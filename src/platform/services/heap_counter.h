#pragma once
// Heap allocations made by the whole program, counted where every one of them is made: at malloc,
// so Bullet's, SQLite's and the drivers' count along with the standard library's. Builds with a
// sanitizer bring their own malloc and do not count.

#include <cstdint>
#include <optional>

namespace pq {

// Allocations since the program started, from every thread; nothing when this build cannot count.
std::optional<uint64_t> HeapAllocations();

// Bytes the program holds on the heap right now, as its allocator (glibc's, or a sanitizer's)
// counts them; nothing where neither can say. Walks the allocator's books: not for every frame.
std::optional<uint64_t> HeapBytesInUse();

}  // namespace pq
