// The benchmarks' entry point. `--scene FILE` (repeatable) names the scenes the per-scene
// benchmarks run on; without one they run on the block.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "scene_benchmarks.h"

int main(int argc, char** argv) {
  std::vector<std::string> scenes;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scene" && i + 1 < argc) {
      scenes.push_back(argv[++i]);
    } else if (arg.rfind("--scene=", 0) == 0) {
      scenes.push_back(arg.substr(8));
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (scenes.empty()) scenes.push_back(PQ_ASSETS_DIR "/scenes/block.json");
  int restCount = int(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  pq::bench::RegisterGameBenchmarks(scenes);
  pq::bench::RegisterDrawBenchmarks(scenes);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
