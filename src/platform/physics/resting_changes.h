#pragma once
// Where Bullet's tree of resting objects changed, so that what a character keeps of it (see
// RestingNeighbourhood) is read again only when a change reaches its box, not whenever anything
// anywhere in the city settled or woke.
//
// What a kept neighbourhood holds is the resting leaves that meet its box, in the order a walk of
// the tree reaches them. A walk reaches a leaf exactly when the leaf itself meets the box (every
// node holds its children's bounds), and Bullet's tree keeps its leaves in the same order whenever
// it takes one out, puts one in or moves one: only that leaf's place changes (its rebalancing swaps
// nodes, never the order of the leaves below them). So a kept neighbourhood stands while no leaf
// meeting its box joined, left or changed place.
//
// The tree's leaves are compared, in order, with their order when last compared: those that kept
// their place (the longest run of them still in their old order) changed nothing; the others and
// those gone mark the cells of a coarse grid over x and z that their bounds cover.

#include <btBulletCollisionCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <array>
#include <cstdint>
#include <vector>

namespace pq::physics_detail {

// Where a resting leaf stood in a comparison: which comparison, and its place in it. Carried by the
// leaf's collision object; a fresh one stands nowhere.
struct RestingPlace {
  uint64_t comparison = 0;
  uint32_t index = 0;
};

class RestingChanges {
 public:
  // The stamp a neighbourhood read now carries; never 0.
  uint64_t now() const { return clock_; }
  // Whether anything in the cells of `box` changed after stamp `since` (0: never read).
  bool ChangedSince(const btDbvtVolume& box, uint64_t since) const {
    return since == 0 || (since != clock_ && ChangedInCells(box, since));
  }
  void Mark(const btDbvtVolume& bounds);
  void MarkAll() { everywhere_ = ++clock_; }

  // Compares the tree's leaves with the last comparison and marks where they differ. `slot` gives
  // the RestingPlace a leaf's collision object carries, null for one that carries none (which
  // marks everywhere: such a leaf cannot be followed).
  template <class Slot>
  void Compare(const btDbvt& tree, Slot&& slot);

 private:
  struct Leaf {
    const btDbvtNode* node = nullptr;
    const void* proxy = nullptr;
    btDbvtVolume bounds;
  };
  bool ChangedInCells(const btDbvtVolume& box, uint64_t since) const;
  void MarkMoved();

  static constexpr float kCell = 4;        // metres a side
  static constexpr size_t kCells = 4096;   // cells share stamps beyond this: they only mark more
  static constexpr int kMostCellsMarked = 256;  // bounds over more cells than this mark everywhere
  std::array<uint64_t, kCells> stamps_{};
  uint64_t everywhere_ = 0;
  uint64_t clock_ = 1;
  uint64_t comparison_ = 0;
  std::vector<Leaf> order_, next_;
  std::vector<int> oldIndex_;   // per leaf of next_: its place in order_, or -1 when new there
  bool inOrder_ = true;         // every leaf of next_ was found again, in its old order
  std::vector<uint8_t> kept_;   // per leaf of order_: found again
  std::vector<int> tails_, before_;  // the longest increasing run's working lists
  std::vector<uint8_t> inRun_;
  std::vector<const btDbvtNode*> stack_;
};

template <class Slot>
void RestingChanges::Compare(const btDbvt& tree, Slot&& slot) {
  ++comparison_;
  next_.clear();
  oldIndex_.clear();
  inOrder_ = true;
  kept_.assign(order_.size(), 0);
  stack_.clear();
  if (tree.m_root) stack_.push_back(tree.m_root);
  // In the order of every walk of the tree (the second child first).
  while (!stack_.empty()) {
    const btDbvtNode* node = stack_.back();
    stack_.pop_back();
    if (node->isinternal()) {
      stack_.push_back(node->childs[0]);
      stack_.push_back(node->childs[1]);
      continue;
    }
    const void* proxy = node->data;
    RestingPlace* place = slot(node);
    int old = -1;
    if (place && place->comparison + 1 == comparison_ && place->index < order_.size()) {
      const Leaf& was = order_[place->index];
      if (was.node == node && was.proxy == proxy && was.bounds.Mins() == node->volume.Mins() &&
          was.bounds.Maxs() == node->volume.Maxs()) {
        old = int(place->index);
        kept_[place->index] = 1;
      }
    }
    if (place) *place = {comparison_, uint32_t(next_.size())};
    else MarkAll();  // a leaf that carries no place cannot be followed
    inOrder_ = inOrder_ && old >= 0 && (oldIndex_.empty() || old > oldIndex_.back());
    next_.push_back({node, proxy, node->volume});
    oldIndex_.push_back(old);
  }
  if (!inOrder_) MarkMoved();
  for (size_t i = 0; i < order_.size(); ++i)
    if (!kept_[i]) Mark(order_[i].bounds);
  std::swap(order_, next_);
}

}  // namespace pq::physics_detail
