#pragma once
// Benchmarks registered once per scene file given on the command line (`--scene FILE`,
// repeatable; the block when none is), each named after the file: BM_SceneFrame/block, ….

#include <string>
#include <vector>

namespace pq::bench {
// The game's frame and the scene's loading.
void RegisterGameBenchmarks(const std::vector<std::string>& scenes);
// Drawing the scene through the offscreen driver.
void RegisterDrawBenchmarks(const std::vector<std::string>& scenes);
}  // namespace pq::bench
