#pragma once
// Recordings of play: everything a run took from outside, frame by frame, so that playing it back
// through the same engine gives the same game, bit for bit.
//
// A file (little-endian throughout):
//   "PQREPLAY", u32 version (3; versions 1 and 2 are read too: 1 without the advert parts, both
//   without the store's changes, the scene's digest and the recorded end)
//   u64 seed, u8 handheld, u16 display refresh rate, u8 advert mode (0 the scene's, 1 always,
//   2 never, 3 flaky), string scene (relative to the assets folder
//   when it lies inside it), u64 FNV-1a of the scene file's bytes as the run loaded them (0 when
//   unknown), u32 preference count and each: string key, u8 type (0 int, 1 float),
//   4 bytes of value — the store as the run found it
//   u32 frame count, then each frame: f32 frame step (real seconds), u16 screen width and height,
//   u64 held keys (bit i is Key i), u8 mouse buttons (bits 0..2), gamepad fire (bit 3) and
//   a restart of the scene before the frame (bit 7),
//   f32 stick x, f32 stick y, f32 mouse x, f32 mouse y, u8 pointer event count and each: u8 phase,
//   i32 pointer id, f32 x, f32 y (window pixels, bottom-left origin), u16 advert answer count and
//   each: u32 advert id, u8 answer (what the ad network told the game in that frame),
//   u16 store change count and each: string key, u8 kind (0 int, 1 float, 2 removed), 4 bytes of
//   value (0 when removed) — what other programs changed in the store and the game took in at
//   the end of that frame
//   u64 frames the recorded run made, u64 its state hash at the end (see state_hash.h)
//   "END!", u64 FNV-1a of every byte before "END!"
// The scene's digest is written after the scene, the store's changes after the advert answers and
// the recorded end after the frames. A string is a u32 length and its bytes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop_pointer.h"
#include "platform/services/house_ads.h"
#include "platform/services/input.h"
#include "platform/services/preferences.h"

namespace pq::app {

inline constexpr uint32_t kReplayVersion = 3;

struct ReplayFrame {
  float step = 1.0f / 60;  // real seconds handed to Engine::Frame
  uint16_t screenWidth = 1280;
  uint16_t screenHeight = 720;
  RawInput input;
  std::vector<PointerEvent> pointers;  // handled before the frame, in order
  bool restart = false;  // the scene was loaded afresh before this frame (the menu's Restart)
  std::vector<HouseAdNetwork::Recorded> adverts;  // the ad network's answers in this frame
  std::vector<PreferenceChange> storeChanges;  // other programs' changes, taken in at the frame's end
};

// How the recorded run ended, so that a replay can tell whether it reproduced it.
struct RecordedEnd {
  uint64_t frames = 0;
  uint64_t stateHash = 0;
};

struct Replay {
  uint64_t seed = 1;
  bool handheld = false;
  uint16_t refreshRate = 60;
  AdsMode ads = AdsMode::Scene;
  std::string scene;
  uint64_t sceneDigest = 0;  // FnvDigest of the scene file's bytes; 0 when unknown (older files)
  std::vector<PreferenceEntry> preferences;
  std::vector<ReplayFrame> frames;
  std::optional<RecordedEnd> end;  // none in older files
};

// What is wrong with a replay file; what() names the file and the problem in one line.
class ReplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string EncodeReplay(const Replay& replay);
// `file` is only used in messages.
Replay DecodeReplay(const std::string& bytes, const std::string& file);

// 64-bit FNV-1a, the replay's checksum and the scene's digest.
uint64_t FnvDigest(std::string_view bytes);

void WriteReplay(const Replay& replay, const std::filesystem::path& file);  // throws ReplayError
Replay ReadReplay(const std::filesystem::path& file);                       // throws ReplayError

}  // namespace pq::app
