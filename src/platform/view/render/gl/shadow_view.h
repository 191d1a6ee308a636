#pragma once
// Where the sun's shadow map looks, and when it must be drawn again. No GL here, so the fitting
// and the schedule can be checked without a context.
//
// The map is fitted to the part of the view that can show a shadow: the camera's frustum from the
// near plane out to `reach` metres, cut off below the ground plane y = 0. Its box in the sun's
// space is widened to whole metres and moved in whole texels, so as the camera glides the texel
// grid stays put on the ground and shadow edges do not crawl.

#include <cstdint>

#include "platform/view/camera.h"

namespace pq::gl {

struct ShadowView {
  Mat4 lightViewProjection{1};
  float metresPerTexel = 0;  // the coarser of the map's two axes
  float depthRange = 1;      // metres from the map's near plane to its far plane

  // Whether the box's shadow can fall inside the map. Along the light nothing is cut: the map's
  // depth range starts far enough towards the sun to hold every caster above the view.
  bool Covers(const Bounds& box) const;
};

// `towardsSun` is a unit vector; `mapSize` the map's texels a side.
ShadowView FitShadowView(const Camera& camera, Vec3 towardsSun, float reach, int mapSize);

// Decides, frame by frame, whether the map is drawn again. It is when what it would show changed
// (a caster moved, the map's box moved), except right after a frame that drew it: while things
// keep moving, every other frame uses the map of the frame before, one frame late. A map older
// than that is never used for a changed scene (pictures taken seconds apart get fresh shadows).
class ShadowSchedule {
 public:
  // `contents` sums up everything the map would show: its box and every caster's pose. `frame` is
  // the engine's frame count; drawing twice in one frame is fine.
  bool ShouldDraw(uint64_t contents, uint64_t frame);
  // The map's pixels are lost or must not be trusted: the next call draws.
  void Forget() { drawn_ = false; }

 private:
  bool drawn_ = false;
  uint64_t drawnFrame_ = 0;
  uint64_t contents_ = 0;
};

// Which casters count as still: those whose pose stamp is at most `limit()`, the newest stamp seen
// some drawings ago. The limit moves on only when the still layer is drawn anew anyway (its
// placement changed) or after many drawings, so a caster that stops does not cost a redraw of the
// still layer each time it stops; one that starts moving again leaves the still layer, whose
// contents then differ, and that is drawn again.
class StillCasters {
 public:
  static constexpr int kDrawings = 32;  // a caster must have stood still this many drawings

  // Before gathering a drawing: `placementChanged` when the map's box is not the still layer's.
  // Returns the limit to gather with.
  uint64_t Limit(bool placementChanged);
  // After gathering it: the newest pose stamp seen.
  void Seen(uint64_t newestStamp);

 private:
  uint64_t seen_[kDrawings] = {};
  int count_ = 0;      // drawings seen, up to kDrawings
  int next_ = 0;       // where the next one goes in seen_, the oldest once it is full
  int sinceMove_ = 0;  // drawings since the limit last moved
  uint64_t limit_ = 0;
};

// Adds raw bytes to a running FNV-style sum; for ShadowSchedule's contents.
uint64_t MixBytes(uint64_t sum, const void* bytes, size_t count);
inline constexpr uint64_t kMixStart = 0xcbf29ce484222325ull;

}  // namespace pq::gl
