#pragma once
// The headless runner: a scene at a fixed frame step, no window, a live status line.

#include <cstdint>
#include <filesystem>
#include <ostream>

namespace pq::app {

struct HeadlessOptions {
  std::filesystem::path scene;
  double seconds = 10;   // of real time at the fixed frame step
  double fps = 60;       // frames per second of that step
  uint64_t seed = 1;
  std::filesystem::path dataDir;  // the preference store's folder
  std::filesystem::path assets;   // the assets folder
  bool statusLine = true;
};

inline constexpr int kRunOk = 0;
inline constexpr int kRunBadInput = 2;  // a broken scene or template file: nothing ran

int RunHeadless(const HeadlessOptions& options, std::ostream& out, std::ostream& err);

}  // namespace pq::app
