#include "platform/view/render/gl/shadow_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

namespace pq::gl {

namespace {

constexpr float kCasterHeight = 120;  // metres towards the sun that the map's depth range holds
constexpr float kMargin = 1;          // metres around the fitted box: a caster's edge, a filter tap
constexpr float kGround = 0;
constexpr float kPlacementStep = 2;  // metres the map's box moves across the sun at once, about
constexpr float kDepthStep = 10;     // and along it: a longer depth range costs no texels

// The sun's rotation alone: fixed while the sun stands still, so the texel grid does not turn
// with the camera.
Mat4 SunRotation(Vec3 towardsSun) {
  const Vec3 up = std::abs(towardsSun.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  return glm::lookAt(Vec3(0), -towardsSun, up);
}

}  // namespace

bool ShadowView::Covers(const Bounds& box) const {
  Vec2 lo(1e30f), hi(-1e30f);
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner = box.center + box.extents * Vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    const Vec2 p(lightViewProjection * Vec4(corner, 1));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return hi.x >= -1 && lo.x <= 1 && hi.y >= -1 && lo.y <= 1;
}

ShadowView FitShadowView(const Camera& camera, Vec3 towardsSun, float reach, int mapSize) {
  const Mat4 inverseView = glm::inverse(camera.ProjectionMatrix() * camera.ViewMatrix());
  const auto unproject = [&](float x, float y, float z) {
    const Vec4 p = inverseView * Vec4(x, y, z, 1);
    return Vec3(p) / p.w;
  };
  // Each corner ray from the near plane out to the reach, or to the ground where it meets it first.
  std::array<Vec3, 8> points;
  for (int i = 0; i < 4; ++i) {
    const float x = i & 1 ? 1.0f : -1.0f, y = i & 2 ? 1.0f : -1.0f;
    const Vec3 from = unproject(x, y, -1);
    const Vec3 direction = glm::normalize(unproject(x, y, 1) - from);
    float length = reach;
    if (direction.y < -1e-4f && from.y > kGround) length = std::min(length, (kGround - from.y) / direction.y);
    points[size_t(2 * i)] = from;
    points[size_t(2 * i + 1)] = from + direction * std::max(length, 0.0f);
  }

  const Mat4 sun = SunRotation(towardsSun);
  Vec3 lo(1e30f), hi(-1e30f);
  for (const Vec3& p : points) {
    const Vec3 q(sun * Vec4(p, 1));
    lo = glm::min(lo, q);
    hi = glm::max(hi, q);
  }
  lo -= Vec3(kMargin);
  hi += Vec3(kMargin);
  // Whole metres across and a step more, then the corner on a whole number of texels about a step
  // long (never more): the grid only moves when the box grows, and the box stays put while what it
  // must hold moves within the step.
  const Vec2 size = glm::ceil(Vec2(hi - lo)) + Vec2(kPlacementStep);
  const Vec2 texel = size / float(mapSize);
  const Vec2 step = glm::max(glm::floor(Vec2(kPlacementStep) / texel), Vec2(1)) * texel;
  const Vec2 corner = glm::floor(Vec2(lo) / step) * step;
  // The sun looks down -z: towards it is +z, so casters above the view lie past hi.z. Both ends
  // are on whole steps, so the depths a still caster leaves in the map stay the same too.
  const float nearDistance = -(std::ceil(hi.z / kDepthStep) * kDepthStep + kCasterHeight);
  const float farDistance = -std::floor(lo.z / kDepthStep) * kDepthStep;
  ShadowView view;
  view.depthRange = farDistance - nearDistance;
  view.metresPerTexel = std::max(texel.x, texel.y);
  view.lightViewProjection =
      glm::ortho(corner.x, corner.x + size.x, corner.y, corner.y + size.y, nearDistance, farDistance) * sun;
  return view;
}

bool ShadowSchedule::ShouldDraw(uint64_t contents, uint64_t frame) {
  if (drawn_ && contents == contents_) return false;
  if (drawn_ && frame == drawnFrame_ + 1) return false;
  drawn_ = true;
  drawnFrame_ = frame;
  contents_ = contents;
  return true;
}

uint64_t StillCasters::Limit(bool placementChanged) {
  ++sinceMove_;
  if ((placementChanged || sinceMove_ >= kDrawings) && count_ > 0) {
    // The oldest drawing remembered: every caster not moved since then has stood still that long.
    limit_ = seen_[count_ < kDrawings ? 0 : next_];
    sinceMove_ = 0;
  }
  return limit_;
}

void StillCasters::Seen(uint64_t newestStamp) {
  seen_[next_] = newestStamp;
  next_ = (next_ + 1) % kDrawings;
  count_ = std::min(count_ + 1, kDrawings);
}

uint64_t MixBytes(uint64_t sum, const void* bytes, size_t count) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  constexpr uint64_t kPrime = 0x100000001b3ull;
  // Eight bytes a step: thousands of matrices a frame go through here.
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, b + i, 8);
    sum = (sum ^ word) * kPrime;
  }
  for (; i < count; ++i) sum = (sum ^ b[i]) * kPrime;
  return sum;
}

}  // namespace pq::gl
