/*
 * Pins a square close button inside the window's top right corner and hit-tests it, edges
 * included.
 */
#include "platform/view/advert_layout.h"

#include <algorithm>

namespace pq {

AdvertLayout::AdvertLayout(Vec2 s) : screen(s) {
  // Height 1000 gives side 70, margin 35; below about 457 the side stays 32.
  const float size = std::max(32.0f, s.y * 0.07f);
  const float margin = size * 0.5f;
  closeMax = Vec2(s.x - margin, s.y - margin);
  closeMin = closeMax - Vec2(size);
}

bool AdvertLayout::HitsClose(Vec2 p) const {
  return p.x >= closeMin.x && p.x <= closeMax.x && p.y >= closeMin.y && p.y <= closeMax.y;
}

}  // namespace pq
