#pragma once
// A waypoint's last obstacle probe, kept while neither the physics world nor the waypoint has
// moved: vehicles left behind look through the same waypoints again and again within a frame, and
// the probe's rays were most of what that cost.

#include <cstdint>

namespace pq {

class ObstacleMemo {
 public:
  // The remembered answer when the world's change count and the waypoint's pose version are those
  // it was found at; otherwise `probe()`, remembered for next time.
  template <class Probe>
  bool Answer(uint64_t worldChanges, uint64_t poseVersion, Probe&& probe) {
    if (known_ && worldChanges == worldChanges_ && poseVersion == poseVersion_) return answer_;
    answer_ = probe();
    worldChanges_ = worldChanges;
    poseVersion_ = poseVersion;
    known_ = true;
    return answer_;
  }

 private:
  uint64_t worldChanges_ = 0;
  uint64_t poseVersion_ = 0;
  bool known_ = false;
  bool answer_ = false;
};

}  // namespace pq
