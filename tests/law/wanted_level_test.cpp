// The wanted level on its own: raising and capping, the countdown in game time, the stars and
// their blink, and the reset.

#include <gtest/gtest.h>

#include <cmath>

#include "core/character.h"
#include "law/wanted_system.h"
#include "platform/view/ui.h"
#include "population/npc.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

// A wanted system with `stars` HUD stars, each a slot whose star image starts hidden. Frames are
// a quarter of a second, which sums exactly.
class WantedLevel : public testing::Test {
 protected:
  static constexpr float kFrame = 0.25f;

  void Make(int stars) {
    SceneObject& o = w.Create("wanted");
    wanted = &o.AddComponent<WantedSystem>();
    for (int i = 0; i < stars; ++i) {
      SceneObject& slot = w.Create("slot");
      SceneObject& image = w.Create("star", Vec3(0), &slot.node());
      image.AddComponent<UiImage>().color = {1, 0.8f, 0.1f, 1};
      image.SetActive(false);
      WantedStars& star = slot.AddComponent<WantedStars>();
      star.TheStar = Ref<SceneObject>(&image);
      wanted->wantedStars.emplace_back(&star);
    }
    w.Step();  // the stars start
  }
  void Tick(int frames = 1) {
    for (int i = 0; i < frames; ++i) w.engine().Frame(kFrame);
  }
  WantedStars& Star(int i) { return *wanted->wantedStars[size_t(i)]; }
  bool Lit(int i) { return Star(i).TheStar->activeSelf(); }
  float Alpha(int i) { return Required(Star(i).TheStar->GetComponent<UiImage>()).color.a; }
  int LitCount() {
    int n = 0;
    for (size_t i = 0; i < wanted->wantedStars.size(); ++i) n += Lit(int(i));
    return n;
  }

  TestWorld w;
  WantedSystem* wanted = nullptr;
};

TEST_F(WantedLevel, ALevelLastsTenSecondsAPerLevelAndEndsFiveLTimesLPlusOneAfterTheLastRaise) {
  struct Case {
    int level;
    std::vector<double> drops;  // game seconds after the raise at which the level falls by one
  };
  for (const auto& [level, drops] : {Case{1, {10}}, Case{2, {20, 30}}, Case{3, {30, 50, 60}}}) {
    SCOPED_TRACE(level);
    Make(6);
    wanted->AddLevel(level);
    EXPECT_EQ(wanted->HeatLossTimestamp, float(level) * 10);
    std::vector<double> seen;
    int last = level;
    for (int frame = 1; frame <= 70 * 4; ++frame) {
      Tick();
      ASSERT_GE(wanted->WantedLevel, last - 1);  // never more than one level in a tick
      if (wanted->WantedLevel < last) seen.push_back(frame * double(kFrame));
      last = wanted->WantedLevel;
    }
    EXPECT_EQ(seen, drops);
    EXPECT_EQ(wanted->WantedLevel, 0);
  }
}

TEST_F(WantedLevel, TheStarsBelowTheLevelShowAndTheTopOneBlinksThroughTheLastThreeSeconds) {
  Make(6);
  wanted->AddLevel(2);
  Tick();
  EXPECT_EQ(LitCount(), 2);
  EXPECT_TRUE(Lit(0) && Lit(1));
  // 19.75 s left of level 2 ... down to exactly 3: opaque, no blink.
  Tick(67);
  EXPECT_EQ(wanted->HeatLossTimestamp, 3.0f);
  EXPECT_EQ(Alpha(1), 1);
  const float phase = Star(1).timeSinceStart;
  EXPECT_FLOAT_EQ(phase, 0.3f * 0.75f);  // untouched so far: a quarter before a full period
  // Below 3: the blink starts from invisible, at the phase before the frame, and goes on.
  Tick();
  EXPECT_NEAR(Alpha(1), std::sin(6.2831855f / 0.3f * phase), 1e-5f);
  EXPECT_NEAR(Alpha(1), -1, 1e-4f);
  EXPECT_FLOAT_EQ(Star(1).timeSinceStart, phase + kFrame);
  Tick();
  EXPECT_NEAR(Alpha(1), std::sin(6.2831855f / 0.3f * (phase + kFrame)), 1e-5f);
  EXPECT_EQ(Alpha(0), 1);  // only the top star blinks
  // Landing exactly on 0 drops the level in that tick; the star that goes out comes back opaque.
  Tick(10);
  EXPECT_EQ(wanted->WantedLevel, 1);
  EXPECT_EQ(wanted->HeatLossTimestamp, 10);
  Tick();
  EXPECT_FALSE(Lit(1));
  EXPECT_EQ(Alpha(1), 1);
}

TEST_F(WantedLevel, ATickLongerThanWhatIsLeftBlinksOnceAndDropsOneLevelOnly) {
  Make(6);
  wanted->AddLevel(3);
  wanted->HeatLossTimestamp = 0.1f;
  const float phase = Star(2).timeSinceStart;
  Tick();
  EXPECT_EQ(wanted->WantedLevel, 2);
  EXPECT_EQ(wanted->HeatLossTimestamp, 20);
  EXPECT_FLOAT_EQ(Star(2).timeSinceStart, phase + kFrame);  // it blinked once on the way out
}

TEST_F(WantedLevel, TheLevelStaysBelowTheNumberOfStarsAndEveryRaiseRestartsTheCountdown) {
  struct Case {
    int stars;
    std::vector<int> raises;
    int level;
    float countdown;
  };
  for (const auto& [stars, raises, level, countdown] :
       {Case{5, {10}, 4, 40}, Case{5, {4, 1}, 4, 40}, Case{5, {2, -5}, 0, 0}, Case{1, {3}, 0, 0}, Case{0, {1}, 0, 0},
        Case{6, {1, 2, 2}, 5, 50}}) {
    SCOPED_TRACE(testing::Message() << stars << " stars, " << raises.size() << " raises");
    Make(stars);
    for (int amount : raises) {
      Tick(3);
      wanted->AddLevel(amount);
    }
    EXPECT_EQ(wanted->WantedLevel, level);
    EXPECT_EQ(wanted->HeatLossTimestamp, countdown);
    Tick();
    EXPECT_EQ(LitCount(), level);
    if (stars == 5) {
      EXPECT_FALSE(Lit(4));  // the fifth star never lights
    }
  }
}

TEST_F(WantedLevel, TheCountdownRunsInScaledGameTime) {
  Make(6);
  wanted->AddLevel(1);
  w.time().timeScale = 0.5f;
  Tick(4);  // a real second: half a second of game time
  EXPECT_FLOAT_EQ(wanted->HeatLossTimestamp, 9.5f);
  w.time().timeScale = 0;
  Tick(4);
  EXPECT_FLOAT_EQ(wanted->HeatLossTimestamp, 9.5f);
}

TEST_F(WantedLevel, AResetClearsTheLevelAtOnceTheStarsOnTheNextTickAndCallsOffCopsBelowIt) {
  Make(6);
  wanted->AddLevel(3);
  Tick();
  ASSERT_EQ(LitCount(), 3);
  // A cop and a pedestrian below the system, each after someone. They never see a frame: this
  // little world has no hub for them to start with.
  const auto person = [&](Character::CharacterType type) -> Npc& {
    SceneObject& p = w.Create("person", Vec3(0), &wanted->node());
    p.AddComponent<Character>().characterType = type;
    Npc& npc = p.AddComponent<Npc>();
    npc.AttackTarget = Ref<SceneObject>(&w.Create("someone"));
    return npc;
  };
  Npc& cop = person(Character::CharacterType::Cop);
  Npc& pedestrian = person(Character::CharacterType::Npc);
  const float countdown = wanted->HeatLossTimestamp;
  wanted->ResetLevels();
  EXPECT_EQ(wanted->WantedLevel, 0);
  EXPECT_EQ(wanted->HeatLossTimestamp, countdown);  // left for the next raise to overwrite
  EXPECT_EQ(LitCount(), 3);
  EXPECT_FALSE(cop.AttackTarget);
  EXPECT_TRUE(pedestrian.AttackTarget);
  w.scene().DestroyNow(cop.object());
  w.scene().DestroyNow(pedestrian.object());
  Tick();
  EXPECT_EQ(LitCount(), 0);
  EXPECT_EQ(wanted->HeatLossTimestamp, countdown);  // no countdown at level 0
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

}  // namespace
}  // namespace pq::test
