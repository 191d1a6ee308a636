#pragma once
// The engine's clock. Game time is scaled and is what every Timestamp field and every routine
// wait is measured in.

#include <cstdint>

namespace pq {

struct Time {
  double gameTime = 0;            // scaled seconds since the engine started
  float deltaTime = 0;            // scaled seconds of this frame
  float unscaledDeltaTime = 0;    // real seconds of this frame, capped like deltaTime
  float timeScale = 1;            // 0.5 during the death sequence
  double timeSinceSceneLoad = 0;  // scaled seconds since the current scene was loaded
  double realTimeSinceStartup = 0;
  float fixedDeltaTime = 0.02f;   // scaled seconds of one physics step
  double fixedTime = 0;           // game time of the last fixed step
  int targetFrameRate = -1;       // -1: unpaced, as fast as the machine goes (windows draw with vsync off)
  int displayRefreshRate = 60;    // front ends set it from the display; 60 with no display
  uint64_t frameCount = 0;

  // Game time as the game's float fields hold it.
  float Now() const { return static_cast<float>(gameTime); }

  // Real frames longer than this are cut, so a stall does not fire a burst of physics steps.
  static constexpr float kMaxFrameSeconds = 1.0f / 3.0f;
};

}  // namespace pq
