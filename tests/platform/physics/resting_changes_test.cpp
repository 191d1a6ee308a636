// What a character keeps of the resting city is read again whenever what a walk of Bullet's tree
// would find in its box changed: which leaves, or the order it meets them in.

#include "platform/physics/resting_changes.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace pq::physics_detail {
namespace {

// A box's leaves in the order a walk of the tree (second child first) meets them.
std::vector<const btDbvtNode*> LeavesMeeting(const btDbvt& tree, const btDbvtVolume& box) {
  std::vector<const btDbvtNode*> found, stack;
  if (tree.m_root) stack.push_back(tree.m_root);
  while (!stack.empty()) {
    const btDbvtNode* node = stack.back();
    stack.pop_back();
    if (!Intersect(node->volume, box)) continue;
    if (node->isleaf()) {
      found.push_back(node);
      continue;
    }
    stack.push_back(node->childs[0]);
    stack.push_back(node->childs[1]);
  }
  return found;
}

struct Street {
  uint32_t seed = 12345;
  float Next(float range) {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24) * range;
  }
  // Somewhere in a 200 m square; x is drawn before z, so every build makes the same street.
  btDbvtVolume RandomBox(float size) {
    const float x = Next(200);
    const float z = Next(200);
    return BoxAt(x, z, size);
  }
  btDbvtVolume BoxAt(float x, float z, float size) {
    return btDbvtVolume::FromMM(btVector3(x, 0, z), btVector3(x + size, 2, z + size));
  }
  btDbvtNode* Add() {
    places.emplace_back();
    const float size = 0.5f + Next(3);
    const btDbvtVolume box = RandomBox(size);
    return tree.insert(box, &places.back());
  }
  void Compare() {
    changes.Compare(tree, [](const btDbvtNode* leaf) { return static_cast<RestingPlace*>(leaf->data); });
  }
  btDbvt tree;
  std::deque<RestingPlace> places;  // what each leaf's object would carry
  std::vector<btDbvtNode*> leaves;
  RestingChanges changes;
};

TEST(RestingChangesTest, ABoxWhoseLeavesOrTheirOrderChangedIsNeverTakenAsItWas) {
  struct Case {
    const char* name;
    int removed, added, moved, rebalanced;
  };
  const Case cases[] = {
      {"nothing", 0, 0, 0, 0},
      {"leaves taken out", 6, 0, 0, 0},
      {"leaves put in", 0, 6, 0, 0},
      {"leaves moved elsewhere", 0, 0, 6, 0},
      {"the tree rebalanced", 0, 0, 0, 40},
      {"all at once", 3, 3, 3, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Street s;
    for (int i = 0; i < 300; ++i) s.leaves.push_back(s.Add());
    s.Compare();
    const uint64_t read = s.changes.now();
    std::vector<btDbvtVolume> probes;
    std::vector<std::vector<const btDbvtNode*>> before;
    for (int i = 0; i < 400; ++i) {
      probes.push_back(s.RandomBox(3));
      before.push_back(LeavesMeeting(s.tree, probes.back()));
    }
    for (int i = 0; i < c.removed; ++i) {
      const size_t at = size_t(s.Next(float(s.leaves.size())));
      s.tree.remove(s.leaves[at]);
      s.leaves.erase(s.leaves.begin() + long(at));
    }
    for (int i = 0; i < c.added; ++i) s.leaves.push_back(s.Add());
    for (int i = 0; i < c.moved; ++i) {
      btDbvtVolume to = s.RandomBox(1);
      s.tree.update(s.leaves[size_t(s.Next(float(s.leaves.size())))], to);
    }
    s.tree.optimizeIncremental(c.rebalanced);
    s.Compare();
    int changed = 0, held = 0;
    for (size_t i = 0; i < probes.size(); ++i) {
      const bool differs = LeavesMeeting(s.tree, probes[i]) != before[i];
      changed += differs;
      held += !s.changes.ChangedSince(probes[i], read);
      if (differs) {
        EXPECT_TRUE(s.changes.ChangedSince(probes[i], read)) << "probe " << i;
      }
    }
    if (c.removed + c.added + c.moved > 0) {
      EXPECT_GT(changed, 0);
    }
    // Changes mark only round where they are: most of the street still holds.
    EXPECT_GT(held, int(probes.size()) / 2);
  }
}

TEST(RestingChangesTest, EverythingIsReadAgainAfterAChangeEverywhereAndNothingReadNeverHolds) {
  Street s;
  for (int i = 0; i < 50; ++i) s.leaves.push_back(s.Add());
  s.Compare();
  const uint64_t read = s.changes.now();
  const btDbvtVolume box = s.BoxAt(50, 50, 3);
  EXPECT_FALSE(s.changes.ChangedSince(box, read));
  EXPECT_TRUE(s.changes.ChangedSince(box, 0));
  s.changes.MarkAll();
  EXPECT_TRUE(s.changes.ChangedSince(box, read));
  EXPECT_FALSE(s.changes.ChangedSince(box, s.changes.now()));
}

}  // namespace
}  // namespace pq::physics_detail
