// Node poses: Euler conventions, hierarchy and re-parenting.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/expect_near.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

TEST(Node, EulerAnglesGiveForwardRightAndUp) {
  const float h = std::sqrt(0.5f);
  struct Case {
    Vec3 euler;  // pitch, yaw, roll in degrees
    Vec3 forward, right, up;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},    // positive yaw turns +z towards +x
      {{0, -90, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 180, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
      {{0, 45, 0}, {h, 0, h}, {h, 0, -h}, {0, 1, 0}},
      {{90, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},    // positive pitch looks down
      {{-45, 0, 0}, {0, h, h}, {1, 0, 0}, {0, h, -h}},
      {{0, 0, 90}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},    // positive roll tips right up
      {{90, 90, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}},  // roll first, then pitch, then yaw
      {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  TestWorld w;
  Node& n = w.Create().node();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << ", " << c.euler.y << ", " << c.euler.z);
    n.SetEulerAngles(c.euler);
    ExpectNear(n.forward(), c.forward, 1e-5f, "forward");
    ExpectNear(n.right(), c.right, 1e-5f, "right");
    ExpectNear(n.up(), c.up, 1e-5f, "up");
    // Reading the angles back gives the same rotation.
    const Quat back = EulerToQuat(n.eulerAngles());
    EXPECT_NEAR(std::abs(glm::dot(back, n.rotation())), 1.0f, 1e-5f);
  }
}

TEST(Node, EulerAnglesReadBackInTheUsualRange) {
  TestWorld w;
  Node& n = w.Create().node();
  n.SetEulerAngles({10, -30, 5});
  ExpectNear(n.eulerAngles(), {10, 330, 5}, 1e-5f, "angles");
}

TEST(Node, ChildrenFollowAndReparentingKeepsTheWorldPose) {
  TestWorld w;
  Node& parent = w.Create("parent", {10, 0, 0}).node();
  parent.SetEulerAngles({0, 90, 0});
  Node& child = w.Create("child", Vec3(0), &parent).node();
  child.SetLocalPosition({0, 0, 2});  // two metres ahead of the parent: +x in the world
  ExpectNear(child.position(), {12, 0, 0}, 1e-5f, "child position");
  ExpectNear(child.forward(), {1, 0, 0}, 1e-5f, "child forward");

  parent.SetPosition({0, 5, 0});
  ExpectNear(child.position(), {2, 5, 0}, 1e-5f, "after the parent moved");

  child.SetParent(nullptr);
  ExpectNear(child.position(), {2, 5, 0}, 1e-5f, "world pose kept");
  ExpectNear(child.forward(), {1, 0, 0}, 1e-5f, "world rotation kept");
  EXPECT_EQ(child.parent(), nullptr);
  EXPECT_EQ(parent.childCount(), 0u);

  child.SetParent(&parent, false);  // keeps the local pose instead
  ExpectNear(child.localPosition(), {2, 5, 0}, 1e-5f, "local kept");
}

// Whatever order poses are set and read in, every node's world pose is that of its chain, and its
// pose version moves on exactly when its own pose or an ancestor's was set, also when it was
// already waiting to be brought up to date, or its version was taken without its pose being read.
TEST(Node, AChainsWorldPosesAndVersionsFollowEveryChangeInAnyOrder) {
  TestWorld w;
  Node& root = w.Create("root").node();
  Node& a = w.Create("a", Vec3(0), &root).node();
  Node& b = w.Create("b", Vec3(0), &a).node();
  Node& c = w.Create("c", Vec3(0), &b).node();
  Node* const chain[] = {&root, &a, &b, &c};
  struct Step {
    const char* what;
    std::function<void()> act;
    unsigned moved;  // which of root, a, b, c (bits 0 to 3) have their world pose changed
    bool read;       // the poses read afterwards, which brings them all up to date
  };
  const Step steps[] = {
      {"every pose read", [&] { for (Node* n : chain) n->position(); }, 0, true},
      {"the middle moved", [&] { b.SetLocalPosition({0, 2, 0}); }, 0b1100, false},
      {"above it, unread since", [&] { a.SetLocalPosition({1, 0, 0}); }, 0b1110, true},
      {"the root moved", [&] { root.SetLocalPosition({0, 0, 5}); }, 0b1111, false},
      {"all but the leaf read", [&] { b.position(); }, 0, false},
      {"the middle moved again", [&] { b.SetLocalPosition({0, 3, 0}); }, 0b1100, true},
      {"the root moved and the leaf", [&] {
         root.SetLocalPosition({0, 0, 6});
         c.SetLocalPosition({4, 0, 0});
       }, 0b1111, true},
      {"the leaf hung from the root", [&] { c.SetParent(&root, true); }, 0b1000, true},
      {"the middle moved, the leaf no longer below it", [&] { b.SetLocalPosition({0, 7, 0}); }, 0b0100, false},
      {"the root turned", [&] { root.SetLocalEulerAngles({0, 90, 0}); }, 0b1111, true},
      // A set counts even when it leaves the pose as it was: the physics world goes by versions.
      {"the middle set to the pose it has", [&] { b.SetLocalPosition(b.localPosition()); }, 0b0100, true},
      {"the root grew", [&] { root.SetLocalScale(Vec3(2)); }, 0b1111, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    uint64_t before[4];
    for (int i = 0; i < 4; ++i) before[i] = chain[i]->poseVersion();  // taken, the poses not read
    step.act();
    for (int i = 0; i < 4; ++i) {
      const Node& n = *chain[i];
      EXPECT_EQ(n.poseVersion() != before[i], ((step.moved >> i) & 1) != 0) << n.object().name();
      if (!step.read) continue;
      // From the chain's local poses, the slow way.
      Vec3 at = n.localPosition();
      for (const Node* p = n.parent(); p; p = p->parent())
        at = p->localRotation() * (p->localScale() * at) + p->localPosition();
      ExpectNear(n.position(), at, 1e-5f, n.object().name().c_str());
      // The matrix is kept too: it must have followed.
      ExpectNear(Vec3(n.LocalToWorld()[3]), at, 1e-5f, n.object().name().c_str());
      ExpectNear(n.TransformPoint({0, 0, 1}), Vec3(n.LocalToWorld() * Vec4(0, 0, 1, 1)), 1e-5f, "forward point");
    }
  }
}

// Setting both at once marks the subtree once, and must land where the two sets one after the
// other land, bit for bit: the physics world and the replays read these poses.
TEST(Node, PositionAndRotationTogetherLandWhereTheTwoSetsLand) {
  TestWorld w;
  Node& parent = w.Create("parent", {3, 1, -2}).node();
  parent.SetEulerAngles({10, 70, 5});
  parent.SetLocalScale({2, 1, 0.5f});
  Node& both = w.Create("both", Vec3(0), &parent).node();
  Node& twice = w.Create("twice", Vec3(0), &parent).node();
  Node& rider = w.Create("rider", Vec3(0), &both).node();
  rider.SetLocalPosition({0, 1, 0});
  const Vec3 at{4, -1, 7};
  const Quat turn = EulerToQuat({0, 200, 30});
  for (Node* top : {&parent, static_cast<Node*>(nullptr)}) {
    SCOPED_TRACE(top ? "under a turned, stretched parent" : "roots");
    if (!top) both.SetParent(nullptr), twice.SetParent(nullptr);
    rider.position();
    const uint64_t riderBefore = rider.poseVersion();
    both.SetPositionAndRotation(at, turn);
    twice.SetPosition(at);
    twice.SetRotation(turn);
    EXPECT_EQ(std::memcmp(&both.localPosition(), &twice.localPosition(), sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(&both.localRotation(), &twice.localRotation(), sizeof(Quat)), 0);
    EXPECT_NE(rider.poseVersion(), riderBefore);
    ExpectNear(rider.position(), both.TransformPoint({0, 1, 0}), 1e-5f, "the rider followed");
  }
}

// A moved node marks everything below it that was up to date, however wide: a city block with a
// few hundred parts, some of them read since the last move and some not.
TEST(Node, EveryNodeOfAWideTreeFollowsItsMovedTop) {
  TestWorld w;
  Node& top = w.Create("top").node();
  std::vector<Node*> leaves;
  for (int i = 0; i < 150; ++i) {
    Node& part = w.Create("part", Vec3(float(i), 0, 0), &top).node();
    for (int j = 0; j < 2; ++j) leaves.push_back(&w.Create("leaf", Vec3(float(i), float(j + 1), 0), &part).node());
  }
  for (size_t i = 0; i < leaves.size(); i += 3) leaves[i]->position();  // some up to date, some not
  top.SetPosition({0, 0, 10});
  for (size_t i = 0; i < leaves.size(); ++i) {
    const Vec3 expected(float(i / 2), float(i % 2 + 1), 10);
    ExpectNear(leaves[i]->position(), expected, 1e-5f, "leaf");
  }
  for (Node* leaf : leaves) leaf->position();  // all up to date: the next move marks them all
  top.SetPosition({0, 5, 0});
  for (size_t i = 0; i < leaves.size(); ++i) ExpectNear(leaves[i]->position(), Vec3(float(i / 2), float(i % 2 + 6), 0), 1e-5f, "leaf");
}

TEST(Node, PointAndDirectionTransformsAreInverses) {
  TestWorld w;
  Node& n = w.Create("n", {1, 2, 3}).node();
  n.SetEulerAngles({20, 70, -10});
  n.SetLocalScale(Vec3(2));
  const Vec3 p{0.5f, -1, 4};
  ExpectNear(n.InverseTransformPoint(n.TransformPoint(p)), p, 1e-5f, "point");
  ExpectNear(n.InverseTransformDirection(n.TransformDirection(p)), p, 1e-5f, "direction");
  ExpectNear(n.TransformPoint({0, 0, 1}), n.position() + 2.0f * n.forward(), 1e-5f, "scaled forward point");
}

TEST(Node, LookAtAndRotate) {
  TestWorld w;
  Node& n = w.Create("n", {0, 0, 0}).node();
  n.LookAt({5, 0, 5});
  EXPECT_NEAR(n.eulerAngles().y, 45, 1e-4f);
  n.LookAt({0, 0, 0});  // looking at its own position changes nothing
  EXPECT_NEAR(n.eulerAngles().y, 45, 1e-4f);
  n.Rotate({0, 45, 0});
  ExpectNear(n.forward(), {1, 0, 0}, 1e-5f, "rotated about its own up");
  n.SetForward({0, 0, -3});
  ExpectNear(n.forward(), {0, 0, -1}, 1e-5f, "forward set");
}

TEST(Node, SiblingIndexAndRefusedCycles) {
  TestWorld w;
  Node& root = w.Create("root").node();
  Node& a = w.Create("a", Vec3(0), &root).node();
  Node& b = w.Create("b", Vec3(0), &root).node();
  EXPECT_EQ(a.siblingIndex(), 0);
  EXPECT_EQ(b.siblingIndex(), 1);
  b.SetSiblingIndex(0);
  EXPECT_EQ(a.siblingIndex(), 1);
  EXPECT_EQ(root.Find("b"), &b);
  EXPECT_FALSE(root.SetParent(&a));  // under its own child
  EXPECT_EQ(root.parent(), nullptr);
}

TEST(Node, DeactivatingAParentHidesTheSubtree) {
  TestWorld w;
  SceneObject& parent = w.Create("parent");
  SceneObject& child = w.Create("child", Vec3(0), &parent.node());
  parent.SetActive(false);
  EXPECT_TRUE(child.activeSelf());
  EXPECT_FALSE(child.activeInHierarchy());
  child.node().SetParent(nullptr);
  EXPECT_TRUE(child.activeInHierarchy());
}

}  // namespace
}  // namespace pq::test
