#include "population/path_view.h"

#include <algorithm>
#include <cstring>


namespace pq {

namespace {

// Bit for bit: equal inputs give equal view tests and distances, where == would let 0 and -0 or
// two NaNs decide otherwise.
template <class T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

bool PathView::SameKey(const Key& key) const {
  if (!known_ || key.camera != key_.camera || key.box.sized != key_.box.sized) return false;
  if (!SameBits(key.player, key_.player) || !SameBits(key.nearest, key_.nearest) || !SameBits(key.farthest, key_.farthest))
    return false;
  if (key.box.sized && !(SameBits(key.box.size, key_.box.size) && SameBits(key.box.offset, key_.box.offset))) return false;
  return !key.camera || SameBits(key.planes, key_.planes);
}

void PathView::SortBand() {
  std::sort(band_.begin(), band_.end(),
            [](const Entry& a, const Entry& b) { return a.distance != b.distance ? a.distance < b.distance : a.index < b.index; });
}

}  // namespace pq
