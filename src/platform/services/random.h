#pragma once
// The game's random numbers. One seed gives the same run on every platform and standard library,
// which recorded replays and tests rely on, so both the generator (xoshiro256**, seeded through
// splitmix64) and every mapping to a range are written here instead of taken from <random>, whose
// distributions are free to differ between implementations.

#include <array>
#include <cstdint>

namespace pq {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }

  // Restarts the sequence; any seed, 0 included, is valid.
  void Seed(uint64_t seed);

  // The raw 64-bit output; every other draw is built from these.
  uint64_t Next();

  // Uniform in [minInclusive, maxExclusive), without modulo bias. Returns minInclusive when
  // maxExclusive <= minInclusive (and then draws nothing, so the sequence does not advance).
  int Range(int minInclusive, int maxExclusive);

  // Uniform in [minInclusive, maxInclusive]; both ends can come up. Given the ends in the wrong
  // order it still stays between them.
  float Range(float minInclusive, float maxInclusive);

  // Uniform in [0, 1], both ends included, in steps of 1 / (2^24 - 1).
  float Value();

 private:
  std::array<uint64_t, 4> state_{};
};

}  // namespace pq
