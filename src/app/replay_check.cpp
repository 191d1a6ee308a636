/*
 * Judges a finished replay by comparing its frame count and state hash with the recorded end; the
 * scene digest plays no part in that verdict and only chooses the reason given for a mismatch.
 */
#include "app/replay_check.h"

#include <fstream>
#include <sstream>

#include "app/state_hash.h"

namespace pq::app {

uint64_t FileDigest(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return FnvDigest(bytes.str());
}

std::optional<std::string> WhyNotReproduced(const Replay& replay, const std::string& file, const ReplayedEnd& replayed) {
  if (!replay.end || !replayed.complete) return std::nullopt;
  if (replay.end->frames == replayed.frames && replay.end->stateHash == replayed.stateHash) return std::nullopt;
  std::string why;
  // A recorded digest of 0 means unknown, so such a recording gets the general reason below
  // instead of having its scene file blamed.
  if (replay.sceneDigest != 0 && replay.sceneDigest != replayed.sceneDigest) {
    why = "the scene file " + replay.scene + " is not the one it was recorded with";
  } else {
    why = "the recording names no reason: the game itself differs from the one that recorded it";
  }
  return file + ": the replay did not reproduce the recorded run (state hash " + FormatHash(replayed.stateHash) +
         " after " + std::to_string(replayed.frames) + " frames, recorded " + FormatHash(replay.end->stateHash) +
         " after " + std::to_string(replay.end->frames) + " frames): " + why;
}

}  // namespace pq::app
