// A scene may chain its objects as deep as its file likes: every walk over the tree must hold
// without spending the stack on it.

#include <string>

#include <gtest/gtest.h>

#include "app/run/state_hash.h"
#include "platform/scene/probe_components.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

constexpr int kDepth = 60'000;

// Objects c0..c(n-1), each the parent of the next, the deepest tagged and carrying a probe.
std::string Chain(int n) {
  std::string text = R"({"objects": [{"id": "c0", "position": [1, 0, 0]})";
  for (int i = 1; i < n; ++i) {
    text += R"(, {"id": "c)" + std::to_string(i) + R"(", "parent": "c)" + std::to_string(i - 1) + R"(", "position": [0, 0.001, 0])";
    if (i == n - 1) text += R"(, "tag": "Deepest", "components": [{"type": "Probe", "value": 7}])";
    text += "}";
  }
  return text + "]}";
}

Node& Deepest(Node& top) {
  Node* n = &top;
  while (n->childCount() > 0) n = n->child(0);
  return *n;
}

TEST(DeepTree, AChainOfTensOfThousandsRunsHashesCopiesSwitchesAndGoes) {
  TestWorld world;
  SceneObject* top = world.Load(Chain(kDepth));
  ASSERT_NE(top, nullptr);
  world.Step(3);
  Node& deepest = Deepest(top->node());
  EXPECT_NEAR(deepest.position().y, 0.001f * (kDepth - 1), 0.5f);
  EXPECT_NEAR(deepest.position().x, 1.0f, 1e-4f);

  // Finding, by tag and by component.
  EXPECT_EQ(world.scene().FindWithTag("Deepest"), &deepest.object());
  ASSERT_NE(top->GetComponentInChildren<Probe>(), nullptr);
  std::vector<Probe*> probes;
  top->GetComponentsInChildren(probes);
  EXPECT_EQ(probes.size(), 1u);

  // The state hash sees the whole chain: a pose change at the bottom changes it.
  const uint64_t before = app::HashState(world.engine());
  deepest.SetLocalPosition({0, 0.002f, 0});
  EXPECT_NE(app::HashState(world.engine()), before);

  // A pose change at the top reaches the bottom.
  top->node().SetLocalPosition({2, 0, 0});
  EXPECT_NEAR(deepest.position().x, 2.0f, 1e-4f);

  // Switching the top off reaches the bottom's component, and on again.
  Probe& probe = *deepest.object().GetComponent<Probe>();
  top->SetActive(false);
  EXPECT_FALSE(deepest.object().activeInHierarchy());
  EXPECT_FALSE(probe.IsLive());
  EXPECT_EQ(world.scene().FindWithTag("Deepest"), nullptr);
  top->SetActive(true);
  EXPECT_TRUE(probe.IsLive());

  // A copy of the whole chain is as deep and as far down.
  SceneObject& copy = world.scene().Instantiate(*top);
  world.Step(1);
  EXPECT_EQ(Deepest(copy.node()).object().GetComponent<Probe>()->value, 7);

  // And both go, all at once.
  const Ref<Probe> probeRef(&probe);
  world.scene().Destroy(*top);
  world.scene().Destroy(copy);
  world.Step(1);
  EXPECT_EQ(world.scene().FindWithTag("Deepest"), nullptr);
  EXPECT_EQ(probeRef.get(), nullptr);
}

}  // namespace
}  // namespace pq::test
