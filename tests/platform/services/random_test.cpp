/*
 * Checks the seeded generator that game randomness and replays rest on: equal seeds must give
 * equal sequences, and ranges must stay in bounds and be evenly spread. Seeds are fixed
 * throughout, so even the statistical tests give the same result on every run.
 */
#include "platform/services/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace pq {
namespace {

// Takes the generator by reference, so the draws advance the caller's own and a later call goes on
// from there.
std::vector<uint64_t> Draw(Random& random, int count) {
  std::vector<uint64_t> values;
  for (int i = 0; i < count; ++i) {
    values.push_back(random.Next());
  }
  return values;
}

TEST(RandomTest, SameSeedGivesSameSequence) {
  Random a(42);
  Random b(42);
  EXPECT_EQ(Draw(a, 1000), Draw(b, 1000));

  Random c(43);
  Random d(42);
  EXPECT_NE(Draw(c, 16), Draw(d, 16));
}

TEST(RandomTest, SeedRestartsTheSequence) {
  Random random(7);
  const auto first = Draw(random, 50);
  // Moves the generator on through its other methods too; Seed must wipe out all of that.
  random.Range(0, 100);
  random.Value();
  random.Seed(7);
  EXPECT_EQ(Draw(random, 50), first);
}

// Recorded replays depend on these exact numbers on every platform; they come from an independent
// implementation of splitmix64 + xoshiro256**.
TEST(RandomTest, MatchesTheReferenceGenerator) {
  Random one(1);
  EXPECT_EQ(Draw(one, 4), (std::vector<uint64_t>{0xb3f2af6d0fc710c5ULL, 0x853b559647364ceaULL,
                                                 0x92f89756082a4514ULL, 0x642e1c7bc266a3a7ULL}));
  // An all-zero state would keep xoshiro at zero for good. Seed 0 works because splitmix64 spreads
  // it into a non-zero state.
  Random zero(0);
  EXPECT_EQ(Draw(zero, 2), (std::vector<uint64_t>{0x99ec5f36cb75f2b4ULL, 0xbf6e1f784956452aULL}));
}

// The upper end is exclusive: {7, 8} can only give 7.
struct IntRangeCase {
  int min;
  int max;
};

TEST(RandomTest, IntRangeStaysInBounds) {
  // From INT_MIN to INT_MAX the width is 4294967295, too large for an int, so the subtraction has
  // to be done in a wider or unsigned type.
  const std::array<IntRangeCase, 5> cases = {{{0, 2}, {-5, 5}, {7, 8}, {INT_MIN, INT_MAX}, {-3, -1}}};
  Random random(99);
  for (const auto& [min, max] : cases) {
    for (int i = 0; i < 20'000; ++i) {
      const int value = random.Range(min, max);
      ASSERT_GE(value, min) << min << ".." << max;
      ASSERT_LT(value, max) << min << ".." << max;
    }
  }
}

TEST(RandomTest, IntRangeReachesBothValuesOfATwoWideRange) {
  Random random(3);
  std::array<int, 2> seen{};
  for (int i = 0; i < 1000; ++i) {
    ++seen.at(static_cast<std::size_t>(random.Range(0, 2)));
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
}

// A reversed range counts as empty too. The untouched twin shows that neither call used up a draw,
// which would shift every later number.
TEST(RandomTest, EmptyIntRangeReturnsMinWithoutDrawing) {
  Random random(5);
  Random untouched(5);
  EXPECT_EQ(random.Range(4, 4), 4);
  EXPECT_EQ(random.Range(10, -10), 10);
  const uint64_t next = random.Next();
  EXPECT_EQ(next, untouched.Next());
}

TEST(RandomTest, IntRangeIsRoughlyUniform) {
  constexpr int kBuckets = 10;
  constexpr int kDraws = 100'000;
  Random random(2024);
  std::array<int, kBuckets> counts{};
  for (int i = 0; i < kDraws; ++i) {
    ++counts.at(static_cast<std::size_t>(random.Range(0, kBuckets)));
  }
  const double expected = static_cast<double>(kDraws) / kBuckets;
  double chiSquare = 0;
  for (const int count : counts) {
    // Each bucket should get 10000 draws; one with 10100 adds 100 * 100 / 10000 = 1 to the sum.
    chiSquare += (count - expected) * (count - expected) / expected;
  }
  // 9 degrees of freedom: 40 is far beyond the 99.99th percentile (~33), so only a skewed mapping
  // gets here.
  EXPECT_LT(chiSquare, 40.0);
}

TEST(RandomTest, ValueStaysInUnitIntervalAndSpreadsEvenly) {
  constexpr int kBuckets = 8;
  constexpr int kDraws = 80'000;
  Random random(11);
  std::array<int, kBuckets> counts{};
  for (int i = 0; i < kDraws; ++i) {
    const float value = random.Value();
    ASSERT_GE(value, 0.0f);
    ASSERT_LE(value, 1.0f);
    // Value may return exactly 1, which would give bucket 8, one past the end; the cap puts it in
    // bucket 7.
    const auto bucket = static_cast<std::size_t>(std::min(value * kBuckets, kBuckets - 1.0f));
    ++counts.at(bucket);
  }
  const double expected = static_cast<double>(kDraws) / kBuckets;
  double chiSquare = 0;
  for (const int count : counts) {
    chiSquare += (count - expected) * (count - expected) / expected;
  }
  EXPECT_LT(chiSquare, 35.0);  // 7 degrees of freedom
}

struct FloatRangeCase {
  float min;
  float max;
};

// Unlike the int version, a reversed range is accepted and drawn between its ends, and equal ends
// give that one value.
TEST(RandomTest, FloatRangeStaysBetweenItsEnds) {
  const std::array<FloatRangeCase, 5> cases = {
      {{0.0f, 1.0f}, {-2.5f, 2.5f}, {10.0f, 10.0f}, {5.0f, -5.0f}, {1e-7f, 3e-7f}}};
  Random random(17);
  for (const auto& [min, max] : cases) {
    const float low = std::min(min, max);
    const float high = std::max(min, max);
    // Each starts at the opposite end, so the first draw replaces both.
    float seenLow = high;
    float seenHigh = low;
    for (int i = 0; i < 20'000; ++i) {
      const float value = random.Range(min, max);
      ASSERT_GE(value, low) << min << ".." << max;
      ASSERT_LE(value, high) << min << ".." << max;
      seenLow = std::min(seenLow, value);
      seenHigh = std::max(seenHigh, value);
    }
    // Covers the range rather than collapsing to one end.
    EXPECT_LE(seenLow, low + (high - low) * 0.01f);
    EXPECT_GE(seenHigh, high - (high - low) * 0.01f);
  }
}

}  // namespace
}  // namespace pq
