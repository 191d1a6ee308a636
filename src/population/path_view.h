#pragma once
// One path's waypoints as a placement weighs them: which are free now, and those within the
// placement's distance band from the player, nearest first (the earlier waypoint on equal
// distances), each with whether the camera sees the actor's box there. The band and the view tests
// are kept while the player's position, the camera's frustum, the box asked about and every free
// waypoint's object and pose stay bit for bit as they were: actors left behind ask again frame
// after frame and mostly find every spot near enough in view, and working that out again was most
// of what asking cost. Which waypoints are free is found afresh on every scan.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/scene/scene_object.h"
#include "platform/view/camera.h"
#include "population/waypoint_markers.h"

namespace pq {

class PathView {
 public:
  struct Entry {
    float distance;  // metres from the player
    int index;       // in the path's list
    bool seen;       // the camera sees the actor's box there
  };
  // What the view tests stand for besides the camera: the box's size and offset, or none for a
  // box that is the same everywhere (a person's).
  struct Box {
    bool sized = false;
    Vec3 size{0}, offset{0};
  };

  // Lets go of each occupant that has left its waypoint (`freeUp`, as PathMan::FreeUp), notes which
  // waypoints are free, in list order, and whether each free one is still the object, at the pose,
  // that the kept band was made from (what the band says of a taken one is never read).
  template <class FreeUp>
  void Scan(const std::vector<Ref<SceneObject>>& points, WaypointMarkers& markers, FreeUp&& freeUp) {
    const size_t n = points.size();
    spots_.resize(n);
    // Locals, not members, in the loop: they need no reloading after every store.
    bool same = poses_.size() == n;
    const Pose* poses = poses_.data();
    Spot* spots = spots_.data();
    for (size_t j = 0; j < n; ++j) {
      WayPoint* point = markers.At(points, j);
      const bool free = point && freeUp(*point);
      spots[j] = {point, free};
      // Only a free waypoint can be chosen, so only a free one's kept entry must still hold.
      if (same && free) same = points[j].handle() == poses[j].object && PoseOf(points[j].get()) == poses[j].version;
    }
    samePoses_ = same;
  }
  // Valid until the next scan; null where the waypoint is gone or carries no marker.
  WayPoint* marker(int j) const { return spots_[size_t(j)].marker; }
  bool free(int j) const { return spots_[size_t(j)].free; }

  // The waypoints farther than `nearest` and nearer than `farthest` (metres, strictly), as kept or
  // made again now; asked right after a Scan of the same list. `seen(node)` tells whether `camera`
  // sees the box at a waypoint's node; with no camera nothing is seen.
  template <class Seen>
  const std::vector<Entry>& Band(const std::vector<Ref<SceneObject>>& points, const Vec3& player,
                                 const Camera* camera, const Box& box, float nearest, float farthest, Seen&& seen) {
    Key key{player, camera != nullptr, camera ? camera->FrustumPlanes() : std::array<Plane, 6>{}, box, nearest, farthest};
    if (!samePoses_ || !SameKey(key)) Make(points, key, seen);
    return band_;
  }

 private:
  struct Key {
    Vec3 player{0};
    bool camera = false;
    std::array<Plane, 6> planes{};
    Box box;
    float nearest = 0, farthest = 0;
  };
  struct Pose {
    Handle object;
    uint64_t version;
  };
  bool SameKey(const Key& key) const;
  static uint64_t PoseOf(const SceneObject* object) { return object ? object->node().poseVersion() : 0; }
  template <class Seen>
  void Make(const std::vector<Ref<SceneObject>>& points, const Key& key, Seen& seen) {
    key_ = key;
    known_ = samePoses_ = true;
    poses_.clear();
    band_.clear();
    for (size_t j = 0; j < points.size(); ++j) {
      const SceneObject* object = points[j].get();
      poses_.push_back({points[j].handle(), PoseOf(object)});
      if (!object) continue;
      const float d = glm::distance(object->node().position(), key.player);
      if (d > key.nearest && d < key.farthest) band_.push_back({d, int(j), key.camera && seen(object->node())});
    }
    SortBand();
  }
  void SortBand();

  bool known_ = false;
  Key key_;
  std::vector<Pose> poses_;  // of every waypoint in the list when the band was made
  std::vector<Entry> band_;
  bool samePoses_ = false;  // as the last Scan found
  struct Spot {
    WayPoint* marker;
    bool free;
  };
  std::vector<Spot> spots_;  // by list index, as the last Scan found
};

}  // namespace pq
