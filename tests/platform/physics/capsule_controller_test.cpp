// The character mover: standing, sliding, stepping, slopes, and switching collision off.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/physics/physics_support.h"

namespace pq::test {
namespace {

constexpr float kDt = TestWorld::kFrame;

TEST(CapsuleControllerTest, StandsOnGroundUnderHeavyGravityWithoutSinkingOrJitter) {
  TestWorld w;
  AddGround(w);
  CapsuleController& hero = AddCharacter(w, "Hero", Vec3(0, 1.5f, 0));
  auto& rec = hero.object().AddComponent<PhysicsRecorder>();
  const Vec3 push(0, -49 * kDt, 0);
  for (int i = 0; i < 30; ++i) {
    hero.Move(push);
    w.Step();
  }
  const float rest = hero.node().position().y;
  EXPECT_NEAR(rest, 1 + hero.skinWidth, 0.01f);
  for (int i = 0; i < 600; ++i) {
    rec.Clear();
    hero.Move(push);
    ASSERT_NEAR(hero.node().position().y, rest, 1e-3f) << "frame " << i;
    ASSERT_TRUE(hero.isGrounded()) << "frame " << i;
    ASSERT_EQ(rec.touches.size(), 1u) << "frame " << i;
    ASSERT_EQ(rec.touches[0].object, "Ground");
    w.Step();
  }
  EXPECT_GT(rec.touches[0].normal.y, 0.99f);
  EXPECT_NEAR(rec.touches[0].moveDirection.y, -1, 1e-5f);
}

TEST(CapsuleControllerTest, SlidesAlongAWallItIsPushedIntoAtAnAngle) {
  struct Case {
    float degreesIntoWall;  // between the move and the wall's face
  };
  for (const Case c : {Case{20}, Case{45}, Case{80}}) {
    SCOPED_TRACE(c.degreesIntoWall);
    TestWorld w;
    AddGround(w);
    AddBox(w, "Wall", Vec3(2.5f, 2, 0), Vec3(1, 4, 40));  // its face at x = 2
    CapsuleController& hero = AddCharacter(w, "Hero", Vec3(0, 1.08f, 0));
    auto& rec = hero.object().AddComponent<PhysicsRecorder>();
    const float a = glm::radians(c.degreesIntoWall);
    const Vec3 walk = Vec3(std::sin(a), 0, std::cos(a)) * (5 * kDt);
    float lastZ = hero.node().position().z;
    for (int i = 0; i < 120; ++i) {
      hero.Move(walk + Vec3(0, -9.81f * kDt, 0));
      w.Step();
      const Vec3 p = hero.node().position();
      ASSERT_LE(p.x, 2 - hero.radius + 1e-3f) << "frame " << i;
      ASSERT_GE(p.z, lastZ - 1e-4f) << "frame " << i;
      lastZ = p.z;
    }
    const Vec3 p = hero.node().position();
    EXPECT_NEAR(p.x, 2 - hero.radius - hero.skinWidth, 0.005f);
    // Along the wall it keeps the part of the walk that runs parallel to it.
    EXPECT_GT(p.z, 0.9f * 10 * std::cos(a) - 0.2f);
    EXPECT_GT(rec.TouchesOf("Wall"), 0);
  }
}

// A slope rising towards +x whose surface leaves the ground at x = 2.
SceneObject& AddSlope(TestWorld& w, float degrees) {
  const float a = glm::radians(degrees), length = 10, thickness = 0.4f;
  const Vec3 along(std::cos(a), std::sin(a), 0), up(-std::sin(a), std::cos(a), 0);
  SceneObject& o = AddBox(w, "Obstacle", Vec3(2, 0, 0) + along * (length / 2) - up * (thickness / 2),
                          Vec3(length, thickness, 4));
  o.node().SetRotation(glm::angleAxis(a, Vec3(0, 0, 1)));
  return o;
}

TEST(CapsuleControllerTest, StepsOntoLowLedgesAndWalkableSlopesOnly) {
  struct Case {
    const char* name;
    float ledgeHeight;  // 0: a slope instead
    float slopeDegrees;
    bool climbs;
  };
  const Case cases[] = {
      {"ledge at the step offset", 0.3f, 0, true},
      {"low ledge", 0.15f, 0, true},
      {"ledge above the step offset", 0.5f, 0, false},
      {"30 degree slope", 0, 30, true},
      {"60 degree slope", 0, 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w;
    AddGround(w);
    if (c.ledgeHeight > 0)
      AddBox(w, "Obstacle", Vec3(12, c.ledgeHeight / 2, 0), Vec3(20, c.ledgeHeight, 4));
    else
      AddSlope(w, c.slopeDegrees);
    CapsuleController& hero = AddCharacter(w, "Hero", Vec3(0, 1.08f, 0));
    auto& rec = hero.object().AddComponent<PhysicsRecorder>();
    for (int i = 0; i < 90; ++i) {
      hero.Move(Vec3(4 * kDt, -9.81f * kDt, 0));
      w.Step();
    }
    const Vec3 p = hero.node().position();
    EXPECT_GT(rec.TouchesOf("Obstacle"), 0);
    if (c.ledgeHeight > 0 && c.climbs) {
      EXPECT_GT(p.x, 3);
      EXPECT_NEAR(p.y, c.ledgeHeight + 1 + hero.skinWidth, 0.02f);
      EXPECT_TRUE(hero.isGrounded());
    } else if (c.climbs) {
      EXPECT_GT(p.y, 2.5f);  // well up the slope
      EXPECT_TRUE(hero.isGrounded());
    } else {
      EXPECT_LT(p.x, 2);
      EXPECT_NEAR(p.y, 1 + hero.skinWidth, 0.05f);
    }
  }
}

TEST(CapsuleControllerTest, WithCollisionOffItFallsThroughTheFloorAndNothingSeesIt) {
  TestWorld w;
  AddGround(w);
  SceneObject& zone = AddBox(w, "Zone", Vec3(0, -4, 0), Vec3(4, 4, 4));
  zone.GetComponent<BoxShape>()->isTrigger = true;
  auto& zoneRec = zone.AddComponent<PhysicsRecorder>();
  CapsuleController& hero = AddCharacter(w, "Hero", Vec3(0, 1.08f, 0));
  auto& heroRec = hero.object().AddComponent<PhysicsRecorder>();
  hero.SetCollisionEnabled(false);
  EXPECT_FALSE(hero.collisionEnabled());
  for (int i = 0; i < 60; ++i) {
    hero.Move(Vec3(0, -0.1f, 0));
    StepFixed(w);
    EXPECT_FALSE(hero.isGrounded());
  }
  EXPECT_NEAR(hero.node().position().y, 1.08f - 6, 1e-4f);
  EXPECT_TRUE(zoneRec.stays.empty());
  EXPECT_TRUE(heroRec.touches.empty());
  RaycastHit hit;
  EXPECT_FALSE(w.engine().physics().Raycast(Vec3(0, -2.5f, 0), Vec3(0, -1, 0), 10, hit));
  std::vector<CollisionShape*> found;
  w.engine().physics().OverlapSphere(hero.node().position(), 0.3f, found, kAllLayers, true);
  EXPECT_EQ(std::count(found.begin(), found.end(), &hero), 0);

  hero.SetCollisionEnabled(true);
  StepFixed(w);
  EXPECT_EQ(zoneRec.StaysOf("Hero"), 1);
}

// Where a character that walked `perFrame` (with gravity) for `frames` frames ended up, and
// whether it touched `touched` and stands; `afterStart` runs once its first frame has passed.
struct Walk {
  Vec3 end;
  int touches = 0;
  bool grounded = false;
};
Walk WalkHero(TestWorld& w, Vec3 start, Vec3 perFrame, int frames, const char* touched,
              const std::function<void()>& afterStart = [] {}) {
  CapsuleController& hero = AddCharacter(w, "Hero", start);
  auto& rec = hero.object().AddComponent<PhysicsRecorder>();
  w.Step();
  afterStart();
  for (int i = 0; i < frames; ++i) {
    hero.Move(perFrame + Vec3(0, -9.81f * kDt, 0));
    w.Step();
  }
  return {hero.node().position(), rec.TouchesOf(touched), hero.isGrounded()};
}

std::string Text(const Vec3& v) { return std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z); }

// Another character in the way stops and deflects the mover exactly as a solid capsule of the same
// size standing in the same place does: the mover answers character against character on its own,
// and must agree with the general sweep it takes for every other shape.
TEST(CapsuleControllerTest, AnotherCharacterInTheWayActsAsASolidCapsuleOfItsSize) {
  struct Case {
    const char* name;
    Vec3 start;   // the mover's
    Vec3 other;   // where the one in the way stands
    Vec3 perFrame;  // the mover's walk, gravity added
  };
  const Case cases[] = {
      {"head on", {0, 1.08f, 0}, {3, 1.08f, 0}, {4 * kDt, 0, 0}},
      {"head on, from further", {-1, 1.08f, 0}, {3, 1.08f, 0}, {5 * kDt, 0, 0}},
      {"glancing, slides round it", {0, 1.08f, 0}, {3, 1.08f, 0.6f}, {4 * kDt, 0, 0}},
      {"at an angle", {0, 1.08f, 0}, {2, 1.08f, 2.5f}, {3 * kDt, 0, 4 * kDt}},
      {"backing away from one it stands beside", {0, 1.08f, 0}, {1.02f, 1.08f, 0}, {-4 * kDt, 0, 0}},
      {"dropping onto its head", {0.2f, 4, 0}, {0, 1.08f, 0}, {0, 0, 0}},
      {"dropping beside it, onto the ground", {1.3f, 4, 0}, {0, 1.08f, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&](bool otherIsCharacter) {
      TestWorld w;
      AddGround(w);
      SceneObject& other = w.Create("Other", c.other);
      if (otherIsCharacter) {
        other.AddComponent<CapsuleController>();
      } else {
        other.AddComponent<CapsuleShape>();  // the defaults of both: 0.5 m radius, 2 m tall
      }
      const Walk walk = WalkHero(w, c.start, c.perFrame, 60, "Other");
      EXPECT_EQ(other.node().position(), c.other);  // nothing pushes a character
      return walk;
    };
    const Walk character = run(true), solid = run(false);
    EXPECT_NEAR(glm::distance(character.end, solid.end), 0, 2e-3f)
        << "character at " << Text(character.end) << ", solid at " << Text(solid.end);
    // Never inside the other, whichever it was: their axes stay two radii apart where they overlap
    // in height, less the push-out's tolerance.
    for (const Vec3& end : {character.end, solid.end}) {
      const bool sideBySide = std::abs(end.y - c.other.y) < 2;
      if (sideBySide) {
        EXPECT_GE(glm::distance(Vec2(end.x, end.z), Vec2(c.other.x, c.other.z)), 1 - 1e-3f);
      }
    }
    EXPECT_EQ(character.touches > 0, solid.touches > 0);
    EXPECT_EQ(character.grounded, solid.grounded);
  }
}

// Upright boxes (the ground, walls, ledges, platforms, turned about y or not) stop and carry the
// mover exactly as the same boxes do when a kinematic body holds them, which the mover leaves to
// Bullet's general sweep.
TEST(CapsuleControllerTest, PlainUprightBoxesActAsTheSameBoxesOnABody) {
  struct Box {
    Vec3 position, size;
    float turnDegrees = 0;  // about y
  };
  struct Case {
    const char* name;
    std::vector<Box> boxes;  // besides the ground
    Vec3 start;
    Vec3 perFrame;  // the walk, gravity added
    int frames = 60;
  };
  const Box wall{{2.5f, 2, 0}, {1, 4, 40}};
  const Box platform{{0, 0.5f, 0}, {4, 1, 4}};
  const Case cases[] = {
      {"into a wall, head on", {wall}, {0, 1.08f, 0}, {4 * kDt, 0, 0}},
      {"into a wall at an angle", {wall}, {0, 1.08f, 0}, {4 * kDt, 0, 3 * kDt}},
      {"into a wall turned 30 degrees", {{{2.5f, 2, 0}, {1, 4, 40}, 30}}, {0, 1.08f, 0}, {4 * kDt, 0, 1 * kDt}},
      {"up onto a ledge at the step offset", {{{12, 0.15f, 0}, {20, 0.3f, 4}}}, {0, 1.08f, 0}, {4 * kDt, 0, 0}, 90},
      {"against a ledge too high to step", {{{12, 0.25f, 0}, {20, 0.5f, 4}}}, {0, 1.08f, 0}, {4 * kDt, 0, 0}, 90},
      {"off a platform's edge", {platform}, {0, 2.08f, 0}, {4 * kDt, 0, 0}},
      {"dropping onto a platform's edge", {platform}, {2.3f, 4, 0}, {0, 0, 0}},
      {"dropping onto a corner of a turned platform", {{{0, 0.5f, 0}, {4, 1, 4}, 45}}, {2.6f, 4, 0.3f}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&](bool onBodies) {
      TestWorld w;
      std::vector<SceneObject*> made{&AddGround(w)};
      for (const Box& b : c.boxes) {
        SceneObject& o = AddBox(w, "Obstacle", b.position, b.size);
        o.node().SetRotation(glm::angleAxis(glm::radians(b.turnDegrees), Vec3(0, 1, 0)));
        made.push_back(&o);
      }
      if (onBodies)
        for (SceneObject* o : made) o->AddComponent<PhysicsBody>().isKinematic = true;
      return WalkHero(w, c.start, c.perFrame, c.frames, "Obstacle", [&] {
        EXPECT_EQ(w.engine().physics().bodyCount(), onBodies ? int(made.size()) : 0);
      });
    };
    const Walk plain = run(false), held = run(true);
    EXPECT_NEAR(glm::distance(plain.end, held.end), 0, 2e-3f)
        << "plain box: at " << Text(plain.end) << ", held by a body: at " << Text(held.end);
    EXPECT_EQ(plain.touches > 0, held.touches > 0);
    EXPECT_EQ(plain.grounded, held.grounded);
    EXPECT_GT(plain.touches, 0);
  }
}

// A Move looks only at what lies within its reach, and beyond that asks the whole world: a knock
// of metres in one frame and a start deep inside a wall find the wall as a short walk does.
TEST(CapsuleControllerTest, AWallStopsKnocksOfMetresAndPushesOutStartsDeepInsideIt) {
  struct Case {
    const char* name;
    Vec3 start;
    Vec3 move;  // one frame's, gravity added
  };
  const Case cases[] = {
      {"knocked two metres at it", {0, 1.08f, 0}, {2, 2, 0}},
      {"knocked six metres at it, past its far side", {0, 1.08f, 0}, {6, 0.5f, 0}},
      {"two centimetres inside it", {1.52f, 1.08f, 0}, {0, 0, 0}},
      {"forty centimetres inside it", {1.9f, 1.08f, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w;
    AddGround(w);
    AddBox(w, "Wall", Vec3(2.5f, 2, 0), Vec3(1, 4, 40));  // its face at x = 2
    CapsuleController& hero = AddCharacter(w, "Hero", c.start);
    auto& rec = hero.object().AddComponent<PhysicsRecorder>();
    w.Step();
    hero.Move(c.move + Vec3(0, -9.81f * kDt, 0));
    EXPECT_LE(hero.node().position().x, 2 - hero.radius + 1e-3f) << Text(hero.node().position());
    EXPECT_GT(rec.TouchesOf("Wall"), 0);
  }
}

// People put down on top of each other (a crowd placed on one waypoint) step apart a little each
// frame, each its own way, and stay where they were put: pushed out of the whole crowd at once, each
// landed in the next one and the crowd flew off together, into the sea.
TEST(CapsuleControllerTest, PeoplePutDownOnOneSpotStepApartAroundItOverAFewFrames) {
  struct Case {
    const char* name;
    std::vector<Vec3> people;
  };
  const Vec3 spot(0, 1.08f, 0);
  const Case cases[] = {
      {"two on one spot", {spot, spot}},
      {"two overlapping by forty centimetres", {spot, spot + Vec3(0.6f, 0, 0)}},
      {"twelve on one spot", std::vector<Vec3>(12, spot)},
  };
  constexpr float kMostPerFrame = 0.1f;  // metres a push out of other people moves anyone
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w;
    AddGround(w);
    std::vector<CapsuleController*> crowd;
    for (size_t i = 0; i < c.people.size(); ++i)
      crowd.push_back(&AddCharacter(w, "Person " + std::to_string(i), c.people[i]));
    w.Step();
    for (int frame = 0; frame < 90; ++frame) {
      for (CapsuleController* person : crowd) {
        const Vec3 before = person->node().position();
        person->Move(Vec3(0, -9.81f * kDt, 0));
        const Vec3 after = person->node().position();
        ASSERT_LE(glm::distance(Vec2(before.x, before.z), Vec2(after.x, after.z)), kMostPerFrame + 1e-3f)
            << person->object().name() << ", frame " << frame;
      }
      w.Step();
    }
    Vec2 middle(0);
    for (const CapsuleController* person : crowd) {
      const Vec3 at = person->node().position();
      EXPECT_TRUE(person->isGrounded()) << person->object().name();
      EXPECT_LT(glm::length(Vec2(at.x, at.z)), 3) << person->object().name() << " at " << Text(at);
      middle += Vec2(at.x, at.z) / float(crowd.size());
      for (const CapsuleController* other : crowd) {
        if (other == person) continue;
        const Vec3 there = other->node().position();
        EXPECT_GE(glm::distance(Vec2(at.x, at.z), Vec2(there.x, there.z)), 1 - 2e-3f)
            << person->object().name() << " still inside " << other->object().name();
      }
    }
    EXPECT_LT(glm::length(middle), 1) << "the crowd went off one way";
  }
}

// A character that has stood long enough in a settled street to keep what it meets of it still
// meets every change of it at once: a wall put down, moved or taken away, a door closing.
TEST(CapsuleControllerTest, WhatItKeepsOfASettledStreetFollowsWallsAndDoorsChanging) {
  struct Case {
    const char* name;
    Vec3 doorAt;       // its face towards the character is at x = doorAt.x - 0.5
    bool doorAtFirst;  // in the world while the street settles
    int changeFrame;   // of the walk
    std::function<void(SceneObject& door)> change;
    float stopsBefore;  // the face the character must stay short of; 0: it walks on past x = 4
  };
  const auto put = [](const Vec3& at) { return [at](SceneObject& d) { d.node().SetPosition(at); }; };
  const Case cases[] = {
      {"a wall put down ahead", {2, 2, 0}, false, 0, [](SceneObject& d) { d.SetActive(true); }, 1.5f},
      {"a door closing in front", {2.5f, 2, 0}, false, 25, [](SceneObject& d) { d.SetActive(true); }, 2},
      {"a wall beside the way moved into it", {2, 2, 1.4f}, true, 0, put({2, 2, 0}), 1.5f},
      {"a door opening after it stopped", {2, 2, 0}, true, 60, [](SceneObject& d) { d.SetActive(false); }, 0},
      {"a wall moved out of the way", {2, 2, 0}, true, 60, put({2, 2, 30}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w;
    AddGround(w);
    for (int i = 0; i < 6; ++i) AddBox(w, "House", Vec3(float(i) * 1.5f - 2, 2, -2.5f), Vec3(1, 4, 1));
    SceneObject& door = AddBox(w, "Door", c.doorAt, Vec3(1, 4, 0.5f));
    door.SetActive(c.doorAtFirst);
    CapsuleController& hero = AddCharacter(w, "Hero", Vec3(0, 1.08f, 0));
    auto& rec = hero.object().AddComponent<PhysicsRecorder>();
    const Vec3 fall(0, -9.81f * kDt, 0);
    for (int i = 0; i < 200; ++i) {  // long after the resting city stops being rebalanced
      hero.Move(fall);
      w.Step();
    }
    rec.Clear();
    for (int frame = 0; frame < 150; ++frame) {
      if (frame == c.changeFrame) c.change(door);
      hero.Move(Vec3(3 * kDt, 0, 0) + fall);
      if (c.stopsBefore > 0 && frame >= c.changeFrame) {
        ASSERT_LE(hero.node().position().x, c.stopsBefore - hero.radius + 1e-3f) << "frame " << frame;
      }
      w.Step();
    }
    if (c.stopsBefore > 0) {
      EXPECT_GT(rec.TouchesOf("Door"), 0);
    } else {
      EXPECT_GT(hero.node().position().x, 4);
    }
  }
}

}  // namespace
}  // namespace pq::test
