// The engine core: frames of many components, copying templates, routines.

#include <benchmark/benchmark.h>

#include <chrono>

#include "frame_loop.h"
#include "platform/engine.h"
#include "platform/scene/loader.h"
#include "platform/scene/resources.h"

namespace pq::bench {
namespace {

class EmptyTick : public Component {
 public:
  static constexpr std::string_view kTypeName = "BenchEmptyTick";
  using Base = Component;
  void OnFrame() override {}
};
const TypeRegistration<EmptyTick> kEmptyTickType;

class Sleeper : public Component {
 public:
  static constexpr std::string_view kTypeName = "BenchSleeper";
  using Base = Component;
  int64_t* steps = nullptr;
  Routine Loop(float every) {
    for (;;) {
      co_await Wait(every);
      ++*steps;
    }
  }
};
const TypeRegistration<Sleeper> kSleeperType;

class Carried : public Component {
 public:
  static constexpr std::string_view kTypeName = "BenchCarried";
  using Base = Component;
  float weight = 1;
  Ref<SceneObject> holder;
  static void Reflect(TypeBuilder<Carried>& t) { t.Field("weight", &Carried::weight).Field("holder", &Carried::holder); }
};
const TypeRegistration<Carried> kCarriedType;

// 10,000 components with an empty frame hook, on 1,000 objects of 10 each.
void BM_FrameOfTenThousandComponents(benchmark::State& state) {
  Engine engine;
  for (int i = 0; i < 1000; ++i) {
    SceneObject& o = engine.scene().CreateObject("o");
    for (int j = 0; j < 10; ++j) o.AddComponent<EmptyTick>();
  }
  engine.Frame(1 / 60.0f);  // starts everything
  engine.Frame(1 / 60.0f);
  const int64_t frames = RunFrames(state, engine);
  state.SetItemsProcessed(frames * 10000);
}
BENCHMARK(BM_FrameOfTenThousandComponents)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A 50-object template: a root with 49 children, each with a component pointing back at the root.
void BM_InstantiateFiftyObjectTemplate(benchmark::State& state) {
  Engine engine;
  ObjectTree tree;
  tree.objects.push_back(std::make_unique<SceneObject>(engine, "root"));
  SceneObject& root = *tree.objects.front();
  for (int i = 0; i < 49; ++i) {
    tree.objects.push_back(std::make_unique<SceneObject>(engine, "part"));
    SceneObject& part = *tree.objects.back();
    part.node().SetParent(&root.node(), false);
    part.AddComponent<Carried>().holder = Ref<SceneObject>(&root);
  }
  const Template& t = engine.resources().Add("Bench/Fifty", std::move(tree));
  for (auto _ : state) {
    SceneObject& copy = engine.scene().Instantiate(t, Vec3(1, 2, 3), kIdentityRotation);
    benchmark::DoNotOptimize(&copy);
    state.PauseTiming();
    engine.scene().DestroyNow(copy);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_InstantiateFiftyObjectTemplate)->Unit(benchmark::kMicrosecond);

// 10,000 routines, each waking every 0.1 s: at 60 frames per second about a sixth wake per frame.
void BM_TenThousandRoutines(benchmark::State& state) {
  Engine engine;
  int64_t steps = 0;
  for (int i = 0; i < 1000; ++i) {
    SceneObject& o = engine.scene().CreateObject("o");
    for (int j = 0; j < 10; ++j) {
      Sleeper& s = o.AddComponent<Sleeper>();
      s.steps = &steps;
      s.StartRoutine(s.Loop(0.1f));
    }
  }
  for (int i = 0; i < 10; ++i) engine.Frame(1 / 60.0f);
  steps = 0;
  const int64_t frames = RunFrames(state, engine);
  state.counters["resumes/frame"] = double(steps) / double(frames);
}
BENCHMARK(BM_TenThousandRoutines)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A scene file of N objects, each a child of the one before every tenth: reading it must grow
// with N, not with N squared.
void BM_LoadSceneOfManyObjects(benchmark::State& state) {
  const int count = int(state.range(0));
  std::string text = R"({"objects": [)";
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    text += R"({"id": "o)" + std::to_string(i) + '"';
    if (i % 10) text += R"(, "parent": "o)" + std::to_string(i - 1) + '"';
    text += R"(, "position": [1, 0, 0]})";
  }
  text += "]}";
  Engine engine;
  for (auto _ : state) benchmark::DoNotOptimize(LoadObjectText(engine, text, "many.json", false));
  state.counters["objects"] = count;
}
BENCHMARK(BM_LoadSceneOfManyObjects)->Arg(1300)->Arg(13000)->Unit(benchmark::kMillisecond);

// One chain N objects deep, each the parent of the next, read and put into a scene (the time
// reported), then run for a frame, walked and destroyed (`rest_ms`): every step must grow with N,
// and none may spend the stack on it.
void BM_DeepChainLoadRunAndGo(benchmark::State& state) {
  const int depth = int(state.range(0));
  std::string text = R"({"objects": [{"id": "o0"})";
  for (int i = 1; i < depth; ++i)
    text += R"(, {"id": "o)" + std::to_string(i) + R"(", "parent": "o)" + std::to_string(i - 1) + R"(", "position": [0, 0.01, 0]})";
  text += "]}";
  using Clock = std::chrono::steady_clock;
  double restMs = 0;
  for (auto _ : state) {
    Engine engine;
    const auto start = Clock::now();
    SceneObject* top = engine.scene().Attach(LoadObjectText(engine, text, "chain.json", false));
    const auto loaded = Clock::now();
    engine.Frame(1.0f / 60);
    int seen = 0;
    ForEachInSubtree(top->node(), [&seen](const Node&) { return ++seen > 0; });
    benchmark::DoNotOptimize(seen);
    engine.scene().DestroyNow(*top);
    state.SetIterationTime(std::chrono::duration<double>(loaded - start).count());
    restMs += std::chrono::duration<double, std::milli>(Clock::now() - loaded).count();
  }
  state.counters["depth"] = depth;
  state.counters["rest_ms"] = benchmark::Counter(restMs / double(state.iterations()));
}
BENCHMARK(BM_DeepChainLoadRunAndGo)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pq::bench
