/*
 * Builds small physics scenes and steps them at a fixed rate, so a test can compare event counts
 * with step counts. The Add helpers create a named object with a shape and return a reference for
 * the test to extend, for example with a body or a recorder. The recorder notes each event under
 * the other object's name, and tests ask for counts by that name, so names should be unique within
 * a scene.
 */
#pragma once
// Building blocks for the physics tests: scene pieces and a component that writes down every
// physics event its object receives.

#include <string>
#include <vector>

#include "platform/physics.h"
#include "support/test_world.h"

namespace pq::test {

// Exactly one fixed step per frame, so per-step counts can be read off frames.
inline void StepFixed(TestWorld& w, int steps = 1) {
  for (int i = 0; i < steps; ++i) w.engine().Frame(w.time().fixedDeltaTime);
}

inline SceneObject& AddBox(TestWorld& w, const std::string& name, const Vec3& position, const Vec3& size,
                           Node* parent = nullptr) {
  SceneObject& o = w.Create(name, position, parent);
  o.AddComponent<BoxShape>().size = size;
  return o;
}

inline SceneObject& AddSphere(TestWorld& w, const std::string& name, const Vec3& position, float radius) {
  SceneObject& o = w.Create(name, position);
  o.AddComponent<SphereShape>().radius = radius;
  return o;
}

// A 40 x 1 x 40 box whose top is at y = 0.
inline SceneObject& AddGround(TestWorld& w) { return AddBox(w, "Ground", Vec3(0, -0.5f, 0), Vec3(40, 1, 40)); }

inline CapsuleController& AddCharacter(TestWorld& w, const std::string& name, const Vec3& position) {
  return w.Create(name, position).AddComponent<CapsuleController>();
}

struct BeginRecord {
  std::string other;
  Vec3 normal;
  Vec3 point;
};

struct TouchRecordForTest {
  std::string object;
  Vec3 normal;
  Vec3 moveDirection;
};

// Stores names and vectors by value, never pointers, so the records stay readable after the other
// object has been destroyed.
class PhysicsRecorder : public Component {
 public:
  static constexpr std::string_view kTypeName = "PhysicsTestRecorder";
  using Base = Component;

  void OnTriggerStay(CollisionShape& other) override { stays.push_back(other.object().name()); }
  void OnCollisionBegin(const Contact& c) override {
    begins.push_back({c.other->name(), c.normal, c.point});
    // Comes after the record is written, so even a bullet that removes itself has noted its hit.
    if (destroySelfOnBegin) scene().Destroy(object());
  }
  void OnControllerTouch(const ControllerTouch& t) override {
    touches.push_back({t.object->name(), t.normal, t.moveDirection});
  }

  int StaysOf(const std::string& name) const { return Count(stays, name); }
  // Counts the collision begins with the object of exactly this name; it is not a prefix test.
  int BeginsWith(const std::string& name) const {
    int n = 0;
    for (const auto& b : begins) n += b.other == name;
    return n;
  }
  int TouchesOf(const std::string& name) const {
    int n = 0;
    for (const auto& t : touches) n += t.object == name;
    return n;
  }
  // Empties the records but leaves destroySelfOnBegin as it was.
  void Clear() {
    stays.clear();
    begins.clear();
    touches.clear();
  }

  std::vector<std::string> stays;
  std::vector<BeginRecord> begins;
  std::vector<TouchRecordForTest> touches;
  // Set by a test before the first contact to have the object destroy itself from inside its own
  // handler.
  bool destroySelfOnBegin = false;

 private:
  static int Count(const std::vector<std::string>& v, const std::string& name) {
    int n = 0;
    for (const auto& s : v) n += s == name;
    return n;
  }
};

}  // namespace pq::test
