#include "platform/services/random.h"

#include <algorithm>

namespace pq {

namespace {

constexpr uint64_t RotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Spreads a seed over the whole state; consecutive outputs are distinct, so the state can never
// come out all zero (the one state xoshiro cannot leave).
uint64_t SplitMix64(uint64_t& x) {
  x += 0x9e3779b97f4a7c15ULL;
  uint64_t z = x;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// 24 bits: every value up to this is exact in a float, so the division below is exact at both
// ends and rounds the same way everywhere.
constexpr uint32_t kUnitSteps = (1u << 24) - 1;

}  // namespace

void Random::Seed(uint64_t seed) {
  uint64_t x = seed;
  for (uint64_t& word : state_) {
    word = SplitMix64(x);
  }
}

uint64_t Random::Next() {
  const uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
  const uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = RotateLeft(state_[3], 45);
  return result;
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) {
    return minInclusive;
  }
  // Widened first: max - min can overflow an int (e.g. INT_MIN..INT_MAX).
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  // Outputs below `threshold` would make the low values slightly more likely; redraw them.
  const uint64_t threshold = (0 - span) % span;
  uint64_t r = Next();
  while (r < threshold) {
    r = Next();
  }
  return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(r % span));
}

float Random::Value() {
  const auto steps = static_cast<uint32_t>(Next() >> 40);
  return static_cast<float>(steps) / static_cast<float>(kUnitSteps);
}

float Random::Range(float minInclusive, float maxInclusive) {
  const float t = Value();
  // Kept as separate statements: a compiler may fuse `a + b * c` into one rounding on some
  // targets and not others, which would break cross-platform reproducibility.
  const float span = maxInclusive - minInclusive;
  const float offset = span * t;
  const float value = minInclusive + offset;
  // Rounding can step just past the far end when t is 1.
  return std::clamp(value, std::min(minInclusive, maxInclusive), std::max(minInclusive, maxInclusive));
}

}  // namespace pq
