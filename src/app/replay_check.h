#pragma once
// Whether a replay reproduced the run it recorded, and if not, why, as far as the recording knows.

#include <filesystem>
#include <optional>
#include <string>

#include "app/replay.h"

namespace pq::app {

// FnvDigest of the file's bytes; 0 when it cannot be read.
uint64_t FileDigest(const std::filesystem::path& file);

struct ReplayedEnd {
  uint64_t frames = 0;
  uint64_t stateHash = 0;
  uint64_t sceneDigest = 0;  // of the scene file the replay loaded
  bool complete = false;     // every recorded frame was played (no length limit, no signal)
};

// One line naming the replay file, both ends and the reason; none when the run was reproduced or
// the recording cannot tell (an older file, or a replay stopped before its end).
std::optional<std::string> WhyNotReproduced(const Replay& replay, const std::string& file, const ReplayedEnd& replayed);

}  // namespace pq::app
