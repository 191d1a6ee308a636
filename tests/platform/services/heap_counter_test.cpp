// The program-wide heap counter sees allocations however they are made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/services/heap_counter.h"

namespace pq::test {
namespace {

TEST(HeapCounter, CountsMallocNewAndContainersAlike) {
  if (!HeapAllocations()) GTEST_SKIP() << "this build brings its own allocator and does not count";
  const uint64_t before = *HeapAllocations();
  void* volatile raw = std::malloc(24);
  std::free(raw);
  auto owned = std::make_unique<std::vector<int>>(100);
  const uint64_t after = *HeapAllocations();
  EXPECT_GE(after - before, 3u);  // the malloc, the vector object and its storage
  EXPECT_LT(after - before, 100u);
}

}  // namespace
}  // namespace pq::test
