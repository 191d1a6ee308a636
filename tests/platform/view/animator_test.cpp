// The procedural animator: states, parameters, the stride, the fall, IK and the IK pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/view/animator.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

Animator& MakeAnimator(TestWorld& w, const Vec3& position = Vec3(0), float yaw = 0) {
  SceneObject& o = w.Create("Pedestrian", position);
  o.node().SetEulerAngles({0, yaw, 0});
  return o.AddComponent<Animator>();
}

float Height(const Animator& a, Joint j) { return a.pose()[j].position.y - a.node().position().y; }

TEST(Animator, StatesRestartAndCountGameTime) {
  TestWorld w;
  Animator& a = MakeAnimator(w);
  EXPECT_EQ(a.state(), "Move");
  w.Step(30);
  EXPECT_NEAR(a.stateTime(), 0.5f, 1e-4f);

  a.Play("DeadBackFly");
  EXPECT_EQ(a.state(), "DeadBackFly");
  EXPECT_EQ(a.stateTime(), 0);
  w.Step(6);
  EXPECT_NEAR(a.stateTime(), 0.1f, 1e-4f);
  a.Play("DeadBackFly");  // again: from the start
  EXPECT_EQ(a.stateTime(), 0);

  w.time().timeScale = 0.5f;  // the death sequence's slow motion slows the animation too
  w.Step(6);
  EXPECT_NEAR(a.stateTime(), 0.05f, 1e-4f);
  w.time().timeScale = 1;

  a.Play("Dance");
  EXPECT_EQ(a.state(), "DeadBackFly") << "unknown states are ignored";
  EXPECT_EQ(w.engine().log().Count("Animator on \"Pedestrian\" has no state \"Dance\""), 1);

  // Recycled characters come back in their default state.
  a.object().SetActive(false);
  w.Step(3);
  EXPECT_NEAR(a.stateTime(), 0.05f, 1e-4f) << "an inactive animator does not advance";
  a.object().SetActive(true);
  EXPECT_EQ(a.state(), "Move");
  EXPECT_EQ(a.stateTime(), 0);
}

TEST(Animator, DefaultStateAndFloatsFromTheGame) {
  TestWorld w;
  w.Load(R"({"objects": [{"id": "corpse", "components": [{"type": "Animator", "defaultState": "DeadBackFly"}]}]})");
  Animator& a = *w.scene().FindAll<Animator>().at(0);
  EXPECT_EQ(a.state(), "DeadBackFly");

  EXPECT_EQ(a.GetFloat("V"), 0) << "never set";
  a.SetFloat("V", 0.3f);
  a.SetFloat("Turn", -1);
  a.SetFloat("V", 10);
  EXPECT_EQ(a.GetFloat("V"), 10);
  EXPECT_EQ(a.GetFloat("Turn"), -1);
  EXPECT_EQ(a.GetFloat("v"), 0) << "names are case-sensitive";
}

TEST(Animator, TheStrideQuickensWithV) {
  TestWorld w;
  struct Case {
    float v;
    Animator* animator;
  };
  Case cases[] = {{0, nullptr}, {0.3f, nullptr}, {1, nullptr}, {10, nullptr}, {40, nullptr}};
  for (Case& c : cases) {
    c.animator = &MakeAnimator(w);
    c.animator->SetFloat("V", c.v);
  }
  const Vec3 standingFoot = cases[0].animator->pose()[Joint::LeftFoot].position;
  w.Advance(0.25);  // short of a whole stride at any speed
  EXPECT_EQ(cases[0].animator->gaitPhase(), 0) << "standing still";
  EXPECT_NEAR(glm::distance(cases[0].animator->pose()[Joint::LeftFoot].position, standingFoot), 0, 1e-4f);
  for (size_t i = 1; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "V " << cases[i].v);
    EXPECT_GT(cases[i].animator->gaitPhase(), 0);
    if (i + 1 < std::size(cases)) {
      EXPECT_GT(cases[i].animator->gaitPhase(), cases[i - 1].animator->gaitPhase());
    }
  }
  EXPECT_EQ(cases[4].animator->gaitPhase(), cases[3].animator->gaitPhase()) << "10 is already a full run";

  // The feet swing apart further at a run than at a walk.
  auto footSpread = [](const Animator& a) {
    return std::abs(a.pose()[Joint::LeftFoot].position.z - a.pose()[Joint::RightFoot].position.z);
  };
  float walkWidest = 0, runWidest = 0;
  for (int frame = 0; frame < 90; ++frame) {
    w.Step();
    walkWidest = std::max(walkWidest, footSpread(*cases[1].animator));
    runWidest = std::max(runWidest, footSpread(*cases[3].animator));
  }
  EXPECT_GT(walkWidest, 0.1f);
  EXPECT_GT(runWidest, walkWidest * 1.5f);
}

TEST(Animator, DeadBackFlyEndsLyingOnTheBack) {
  TestWorld w;
  struct Case {
    Vec3 position;
    float yaw;
    Vec3 backwards;  // world direction behind the character
  };
  const Case cases[] = {{{0, 0, 0}, 0, {0, 0, -1}}, {{5, 2, -3}, 90, {-1, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "yaw " << c.yaw);
    Animator& a = MakeAnimator(w, c.position, c.yaw);
    w.Step();
    EXPECT_GT(Height(a, Joint::Head), 1.4f) << "standing";
    EXPECT_GT(Height(a, Joint::Hips), 0.8f);
    a.Play("DeadBackFly");
    w.Advance(0.3);
    const float midway = Height(a, Joint::Head);
    EXPECT_LT(midway, 1.6f);
    EXPECT_GT(midway, 0.4f) << "still falling half way through";
    w.Advance(0.4);
    EXPECT_LT(Height(a, Joint::Head), 0.25f);
    EXPECT_LT(Height(a, Joint::Hips), 0.25f);
    EXPECT_GT(Height(a, Joint::Head), -0.01f) << "on the ground, not in it";
    const Vec3 feet = a.pose()[Joint::LeftFoot].position;
    EXPECT_GT(glm::dot(a.pose()[Joint::Head].position - feet, c.backwards), 1.2f) << "head behind the feet";
    const Pose lying = a.pose();
    w.Advance(1);
    EXPECT_NEAR(glm::distance(a.pose()[Joint::Head].position, lying[Joint::Head].position), 0, 1e-4f) << "stays down";
  }
}

TEST(Animator, IkBringsEachLimbToItsGoal) {
  TestWorld w;
  struct Case {
    AvatarIkGoal goal;
    Joint root, mid, end;
    Vec3 offset;  // from the limb's root, in reach
  };
  const Case cases[] = {
      {AvatarIkGoal::LeftHand, Joint::LeftUpperArm, Joint::LeftForearm, Joint::LeftHand, {-0.1f, 0.05f, 0.4f}},
      {AvatarIkGoal::RightHand, Joint::RightUpperArm, Joint::RightForearm, Joint::RightHand, {0.2f, -0.3f, 0.25f}},
      {AvatarIkGoal::LeftFoot, Joint::LeftThigh, Joint::LeftShin, Joint::LeftFoot, {0, -0.6f, 0.4f}},
      {AvatarIkGoal::RightFoot, Joint::RightThigh, Joint::RightShin, Joint::RightFoot, {0.1f, -0.8f, -0.1f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "goal " << int(c.goal));
    Animator& free = MakeAnimator(w, {3, 0, 1}, 30);
    Animator& held = MakeAnimator(w, {3, 0, 1}, 30);
    free.SetFloat("V", 0.3f);
    held.SetFloat("V", 0.3f);
    w.Step(10);
    const Vec3 goal = held.pose()[c.root].position + c.offset;
    const Quat goalTurn = EulerToQuat({0, 0, 90});
    held.SetIkPosition(c.goal, goal);
    held.SetIkRotation(c.goal, goalTurn);

    // At weight 0 the goal changes nothing.
    w.Step();
    for (int j = 0; j < kJointCount; ++j)
      EXPECT_NEAR(glm::distance(held.pose().joints[j].position, free.pose().joints[j].position), 0, 1e-5f)
          << JointName(Joint(j));

    held.SetIkPositionWeight(c.goal, 1);
    held.SetIkRotationWeight(c.goal, 1);
    w.Step();
    const Pose& p = held.pose();
    EXPECT_LT(glm::distance(p[c.end].position, goal), 0.01f);
    EXPECT_GT(std::abs(glm::dot(p[c.end].rotation, goalTurn)), 0.9999f);
    // Bones keep their lengths and the rest of the body its pose.
    EXPECT_NEAR(glm::distance(p[c.root].position, p[c.mid].position),
                glm::distance(free.pose()[c.root].position, free.pose()[c.mid].position), 1e-4f);
    EXPECT_NEAR(glm::distance(p[c.mid].position, p[c.end].position),
                glm::distance(free.pose()[c.mid].position, free.pose()[c.end].position), 1e-4f);
    EXPECT_NEAR(glm::distance(p[Joint::Head].position, free.pose()[Joint::Head].position), 0, 1e-5f);

    // Half way: between the animated limb and the goal.
    held.SetIkPositionWeight(c.goal, 0.5f);
    w.Step();
    const Vec3 halfway = (free.pose()[c.end].position + goal) * 0.5f;
    EXPECT_LT(glm::distance(held.pose()[c.end].position, halfway), 0.01f);
    EXPECT_EQ(held.GetIkPositionWeight(c.goal), 0.5f);
    held.SetIkPositionWeight(c.goal, 7);
    EXPECT_EQ(held.GetIkPositionWeight(c.goal), 1) << "clamped";
  }
}

// Reaches for a point with the right hand during the IK pass and records what it saw.
class Reacher : public Component {
 public:
  static constexpr std::string_view kTypeName = "Reacher";
  using Base = Component;
  std::vector<float> stateTimes;  // the animator's, when the pass reached this component
  std::vector<uint64_t> frames;
  Vec3 target{0};
  void OnIkPass() override {
    frames.push_back(time().frameCount);
    if (Animator* a = GetComponent<Animator>()) {
      stateTimes.push_back(a->stateTime());
      a->SetIkPosition(AvatarIkGoal::RightHand, target);
      a->SetIkPositionWeight(AvatarIkGoal::RightHand, 1);
    }
  }
};
const TypeRegistration<Reacher> kReacherType;

// The pose is the one of the moment it changed, however late it is first looked at: what the node,
// the parameters or the goals do afterwards shows only once the animator moves on (or, for goals,
// its limbs are solved again), and a state played shows at once.
TEST(Animator, APoseLookedAtLateIsTheOneOfTheMomentItChanged) {
  struct Case {
    const char* what;
    std::function<void(Animator&)> after;
    bool changes;
  };
  const Case cases[] = {
      {"nothing", [](Animator&) {}, false},
      {"the node moved", [](Animator& a) { a.node().SetPosition({3, 1, -2}); }, false},
      {"the node turned", [](Animator& a) { a.node().SetEulerAngles({0, 120, 0}); }, false},
      {"the node scaled", [](Animator& a) { a.node().SetLocalScale(Vec3(2)); }, false},
      {"a faster stride asked for", [](Animator& a) { a.SetFloat("V", 5); }, false},
      {"a hand given a goal", [](Animator& a) {
         a.SetIkPosition(AvatarIkGoal::RightHand, a.node().position() + Vec3(0.3f, 1.4f, 0.5f));
         a.SetIkPositionWeight(AvatarIkGoal::RightHand, 1);
       }, false},
      {"a hand given a goal and solved", [](Animator& a) {
         a.SetIkPosition(AvatarIkGoal::RightHand, a.node().position() + Vec3(0.3f, 1.4f, 0.5f));
         a.SetIkPositionWeight(AvatarIkGoal::RightHand, 1);
         a.RefreshIk();
       }, true},
      {"the fall played", [](Animator& a) { a.Play("DeadBackFly"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestWorld w;
    Animator& late = MakeAnimator(w, {1, 0, 1}, 30);
    Animator& seen = MakeAnimator(w, {1, 0, 1}, 30);
    late.SetFloat("V", 1.5f);
    seen.SetFloat("V", 1.5f);
    w.Step(20);
    const Pose then = seen.pose();  // looked at straight away; `late` not at all so far
    c.after(late);
    const Pose& now = late.pose();
    float apart = 0;
    for (size_t j = 0; j < then.joints.size(); ++j) {
      const Quat d = now.joints[j].rotation - then.joints[j].rotation;
      apart = std::max({apart, glm::distance(now.joints[j].position, then.joints[j].position),
                        std::abs(d.x) + std::abs(d.y) + std::abs(d.z) + std::abs(d.w)});
    }
    if (c.changes) {
      EXPECT_GT(apart, 1e-3f);
    } else {
      EXPECT_EQ(apart, 0);
    }
  }
}

TEST(Animator, TheIkPassRunsBesideAnimatorsAfterTheyAdvanced) {
  TestWorld w;
  Animator& a = MakeAnimator(w);
  Reacher& beside = a.object().AddComponent<Reacher>();
  Reacher& alone = w.Create("no animator").AddComponent<Reacher>();
  SceneObject& child = w.Create("child", Vec3(0), &a.node());
  Reacher& below = child.AddComponent<Reacher>();

  w.Step(3);
  ASSERT_EQ(beside.frames, (std::vector<uint64_t>{1, 2, 3}));
  for (size_t i = 0; i < beside.stateTimes.size(); ++i)
    EXPECT_NEAR(beside.stateTimes[i], float(i + 1) * TestWorld::kFrame, 1e-5f) << "advanced first, in frame " << i + 1;
  EXPECT_TRUE(alone.frames.empty());
  EXPECT_TRUE(below.frames.empty()) << "beside, not under";

  // A goal set in the pass shows in the same frame's pose.
  beside.target = a.pose()[Joint::RightUpperArm].position + Vec3(0.1f, 0, 0.4f);
  w.Step();
  EXPECT_LT(glm::distance(a.pose()[Joint::RightHand].position, beside.target), 0.01f);

  a.SetEnabled(false);
  w.Step(2);
  EXPECT_EQ(beside.frames.size(), 4u) << "no pass beside a disabled animator";
}

}  // namespace
}  // namespace pq::test
