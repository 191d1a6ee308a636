#pragma once
// Where a full-screen advert's close button sits, for the painter that draws it and for the run
// that routes a press to it: both read the same rectangle, so what is seen is what is pressed.

#include "platform/math.h"

namespace pq {

// In window pixels with (0, 0) at the bottom left.
struct AdvertLayout {
  explicit AdvertLayout(Vec2 screen);
  bool HitsClose(Vec2 pixel) const;
  Vec2 screen;
  Vec2 closeMin, closeMax;
};

}  // namespace pq
