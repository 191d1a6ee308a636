#include "platform/physics/resting_changes.h"

#include <algorithm>
#include <cstdint>

namespace pq::physics_detail {

namespace {
// The cells a span covers, clamped far beyond any city so that the arithmetic stays in range.
int CellOf(float metres, float cell) {
  constexpr float kFar = 1e6f;
  if (!(metres == metres)) return 0;  // NaN bounds meet nothing: any cell will do
  const float at = std::clamp(metres, -kFar, kFar) / cell;
  const int toward0 = int(at);
  return float(toward0) > at ? toward0 - 1 : toward0;  // the floor, without a library call
}
// The cells a box covers over x and z; `many` when more than `most` of them (counted in 64 bits:
// a box as wide as the clamp covers more cells than an int holds).
struct CellSpan {
  int x0, x1, z0, z1;
  bool many;
};
CellSpan CellsOf(const btDbvtVolume& box, float cell, int most) {
  CellSpan s{CellOf(box.Mins().x(), cell), CellOf(box.Maxs().x(), cell), CellOf(box.Mins().z(), cell),
             CellOf(box.Maxs().z(), cell), false};
  s.many = int64_t(s.x1 - s.x0 + 1) * int64_t(s.z1 - s.z0 + 1) > most;
  return s;
}
size_t Slot(int x, int z, size_t cells) {
  const uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(z) * 19349663u;
  return h % cells;
}
}  // namespace

bool RestingChanges::ChangedInCells(const btDbvtVolume& box, uint64_t since) const {
  if (everywhere_ > since) return true;
  const CellSpan c = CellsOf(box, kCell, kMostCellsMarked);
  if (c.many) return true;
  for (int x = c.x0; x <= c.x1; ++x)
    for (int z = c.z0; z <= c.z1; ++z)
      if (stamps_[Slot(x, z, kCells)] > since) return true;
  return false;
}

void RestingChanges::Mark(const btDbvtVolume& bounds) {
  const CellSpan c = CellsOf(bounds, kCell, kMostCellsMarked);
  if (c.many) {
    MarkAll();
    return;
  }
  const uint64_t stamp = ++clock_;
  for (int x = c.x0; x <= c.x1; ++x)
    for (int z = c.z0; z <= c.z1; ++z) stamps_[Slot(x, z, kCells)] = stamp;
}

// The leaves found again keep their place when they lie on one longest run whose old places
// increase; the rest of them, and every new leaf, changed place.
void RestingChanges::MarkMoved() {
  const size_t n = next_.size();
  tails_.clear();   // tails_[k]: the leaf ending the best run of length k + 1 found so far
  before_.assign(n, -1);
  for (size_t i = 0; i < n; ++i) {
    const int old = oldIndex_[i];
    if (old < 0) continue;
    const auto at = std::lower_bound(tails_.begin(), tails_.end(), old,
                                     [this](int leaf, int value) { return oldIndex_[leaf] < value; });
    if (at != tails_.begin()) before_[i] = *(at - 1);
    if (at == tails_.end()) tails_.push_back(int(i));
    else *at = int(i);
  }
  inRun_.assign(n, 0);
  for (int i = tails_.empty() ? -1 : tails_.back(); i >= 0; i = before_[i]) inRun_[i] = 1;
  for (size_t i = 0; i < n; ++i)
    if (!inRun_[i]) Mark(next_[i].bounds);
}

}  // namespace pq::physics_detail
