#pragma once
// An engine with headless backends for tests: in-memory preferences, scripted input, a fixed
// seed and fixed frames of 1/60 s. Time moves only when the test says so.

#include <cmath>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/scene/loader.h"
#include "platform/scene/resources.h"

namespace pq::test {

class TestWorld {
 public:
  static constexpr float kFrame = 1.0f / 60.0f;

  explicit TestWorld(uint64_t seed = 1) : engine_(MakeSettings(seed)) {}

  Engine& engine() { return engine_; }
  Scene& scene() { return engine_.scene(); }
  Time& time() { return engine_.time(); }
  ScriptedInput& input() { return *input_; }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine_.Frame(kFrame);
  }
  // Enough whole frames for `seconds` of real time to pass.
  void Advance(double seconds) { Step(int(std::ceil(seconds / kFrame - 1e-6))); }

  SceneObject& Create(std::string name = "Object", const Vec3& position = Vec3(0), Node* parent = nullptr) {
    SceneObject& o = scene().CreateObject(std::move(name), parent);
    o.node().SetPosition(position);
    return o;
  }

  // Objects from JSON text, put straight into the scene.
  SceneObject* Load(std::string_view json, const std::string& fileName = "test.json") {
    return scene().Attach(LoadObjectText(engine_, json, fileName, false));
  }
  // A template from JSON text under a resource path.
  const Template& AddTemplate(const std::string& path, std::string_view json) {
    return engine_.resources().Add(path, LoadObjectText(engine_, json, path + ".json", true));
  }

 private:
  EngineSettings MakeSettings(uint64_t seed) {
    EngineSettings s;
    auto input = std::make_unique<ScriptedInput>();
    input_ = input.get();
    s.input = std::move(input);
    s.seed = seed;
    return s;
  }
  ScriptedInput* input_ = nullptr;
  Engine engine_;
};

}  // namespace pq::test
