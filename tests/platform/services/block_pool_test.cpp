// Kept heap blocks: an ended block is what the next one of its size class gets, without the heap.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/services/block_pool.h"
#include "platform/services/heap_counter.h"

namespace pq::test {
namespace {

TEST(BlockPool, AnEndedBlockIsReusedForItsSizeClassOnly) {
  if (BlockPool::kKeptPerClass == 0) GTEST_SKIP() << "this build hands every block back to its sanitizer";
  struct Case {
    size_t size;
    size_t sameClass;   // another size that must get the same block back
    size_t otherClass;  // a size that must not
  };
  for (auto [size, same, other] : {Case{1, 64, 65}, Case{65, 128, 129}, Case{500, 449, 600}, Case{1900, 1857, 100}}) {
    void* block = BlockPool::Take(size);
    std::memset(block, 0xab, size);
    BlockPool::Give(block, size);
    void* stranger = BlockPool::Take(other);
    EXPECT_NE(stranger, block) << size;
    const uint64_t before = HeapAllocations().value_or(0);
    void* again = BlockPool::Take(same);
    EXPECT_EQ(again, block) << size;
    EXPECT_EQ(HeapAllocations().value_or(0), before) << size;
    std::memset(again, 0xcd, same);  // the whole of the larger size fits
    BlockPool::Give(again, same);
    BlockPool::Give(stranger, other);
  }
}

TEST(BlockPool, BlocksBeyondTheLargestClassGoBackToTheHeap) {
  if (!HeapAllocations()) GTEST_SKIP() << "this build brings its own allocator and does not count";
  const size_t large = BlockPool::kStep * BlockPool::kClasses + 1;
  BlockPool::Give(BlockPool::Take(large), large);
  const uint64_t before = *HeapAllocations();
  void* block = BlockPool::Take(large);
  EXPECT_EQ(*HeapAllocations(), before + 1);
  BlockPool::Give(block, large);
}

}  // namespace
}  // namespace pq::test
