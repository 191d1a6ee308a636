#pragma once
// Walking a node and everything below it without recursion: a scene file may chain objects
// thousands deep, and a walk that spent a call frame per level would run out of stack on it.
//
// The order is depth-first, parents before their children, siblings in order. The walk keeps one
// entry per level of the path from the top to the current node (the first levels inside the walker
// itself, so an ordinary tree costs no allocation). Children are read by index when the walk gets
// to them, so a visit may add or remove children of the node it is at.

#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "platform/scene/node.h"

namespace pq {

template <class N>  // Node or const Node
class SubtreeWalk {
  static_assert(std::is_same_v<std::remove_const_t<N>, Node>);

 public:
  explicit SubtreeWalk(N& top) { Push(&top); }

  // The node the walk is at; nullptr once it is over.
  N* current() const { return size_ ? At(size_ - 1).node : nullptr; }
  // 0 for the top, 1 for its children, and so on.
  size_t depth() const { return size_ - 1; }
  // On to the next node; with `descend` false the current node's children are passed over.
  void Next(bool descend = true) {
    if (descend) {
      Level& here = At(size_ - 1);
      if (here.nextChild < here.node->children().size()) {
        N* child = here.node->children()[here.nextChild++];
        Push(child);
        return;
      }
    }
    Pop();
    while (size_) {
      Level& up = At(size_ - 1);
      if (up.nextChild < up.node->children().size()) {
        N* sibling = up.node->children()[up.nextChild++];
        Push(sibling);
        return;
      }
      Pop();
    }
  }

 private:
  struct Level {
    N* node;
    size_t nextChild;
  };
  static constexpr size_t kInline = 32;

  Level& At(size_t i) { return i < kInline ? inline_[i] : deeper_[i - kInline]; }
  const Level& At(size_t i) const { return i < kInline ? inline_[i] : deeper_[i - kInline]; }
  void Push(N* node) {
    if (size_ < kInline) inline_[size_] = {node, 0};
    else deeper_.push_back({node, 0});
    ++size_;
  }
  void Pop() {
    if (size_ > kInline) deeper_.pop_back();
    --size_;
  }

  std::array<Level, kInline> inline_;  // written by Push before any read: no zeroing per walk
  std::vector<Level> deeper_;
  size_t size_ = 0;
};

// Visits `top` and its subtree in walk order; `visit(node)` returns false to pass over the
// node's children.
template <class N, class Visit>
void ForEachInSubtree(N& top, Visit&& visit) {
  for (SubtreeWalk<N> walk(top); N* n = walk.current();) walk.Next(visit(*n));
}

}  // namespace pq
