#pragma once
// Small components that record what the engine does to them.

#include <string>
#include <vector>

#include "platform/engine.h"

namespace pq::test {

// Counts its hooks and remembers what it saw when it started.
class Probe : public Component {
 public:
  static constexpr std::string_view kTypeName = "Probe";
  using Base = Component;

  int value = 0;
  float speed = 1.5f;
  std::string label;
  Ref<SceneObject> other;
  Ref<Probe> partner;
  std::vector<Ref<Node>> points;
  Vec3 offset{0};
  Color tint;
  enum class Mode : int32_t { Idle = 0, Busy = 2 };
  friend constexpr auto EnumEntries(Mode) { return std::array{EnumEntry{"Idle", 0}, EnumEntry{"Busy", 2}}; }
  Mode mode = Mode::Idle;

  int creates = 0, starts = 0, frames = 0, destroys = 0;
  int valueAtStart = -1;
  uint64_t frameAtStart = 0;

  void OnCreate() override { ++creates; }
  void OnStart() override {
    ++starts;
    valueAtStart = value;
    frameAtStart = time().frameCount;
  }
  void OnFrame() override { ++frames; }
  void OnDestroy() override { ++destroys; }

  void Poke() { ++value; }
  void SetLabel(std::string text) { label = std::move(text); }
  void Add(int amount) { value += amount; }
  void SetSpeed(float metresPerSecond) { speed = metresPerSecond; }

  static void Reflect(TypeBuilder<Probe>& t) {
    t.Field("value", &Probe::value)
        .Field("speed", &Probe::speed)
        .Field("label", &Probe::label)
        .Field("other", &Probe::other)
        .Field("partner", &Probe::partner)
        .Field("points", &Probe::points)
        .Field("offset", &Probe::offset)
        .Field("tint", &Probe::tint)
        .Field("mode", &Probe::mode)
        .Method("Poke", &Probe::Poke)
        .Method("SetLabel", &Probe::SetLabel)
        .Method("Add", &Probe::Add)
        .Method("SetSpeed", &Probe::SetSpeed);
  }
};

// A derived probe, to check that lookups by a base type find it.
class LoudProbe : public Probe {
 public:
  static constexpr std::string_view kTypeName = "LoudProbe";
  using Base = Probe;
  int volume = 11;
  static void Reflect(TypeBuilder<LoudProbe>& t) { t.Field("volume", &LoudProbe::volume); }
};

// Dereferences `target` every frame; counts the frames it got past that.
class Dereferencer : public Component {
 public:
  static constexpr std::string_view kTypeName = "Dereferencer";
  using Base = Component;
  Ref<Probe> target;
  int reached = 0;
  void OnFrame() override {
    target->value += 1;
    ++reached;
  }
};

}  // namespace pq::test
