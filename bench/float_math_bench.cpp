// What one call of the game's float functions costs beside the C library's (found in libm itself,
// since the program's own names for these are the game's), over a spread of game-sized arguments.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <vector>

#include "platform/float_math.h"
#include "platform/services/random.h"

namespace pq {
namespace {

using Unary = float (*)(float);
using Binary = float (*)(float, float);

// Null when the library won't open or lacks the symbol, which RunUnary and RunBinary turn into a
// skipped benchmark. The cast is unchecked, so F must match the C function's signature.
template <class F>
F FromLibm(const char* name) {
  void* libm = dlopen("libm.so.6", RTLD_LAZY);
  return libm ? reinterpret_cast<F>(dlsym(libm, name)) : nullptr;
}

// The fixed seed hands a game function and its libm counterpart the same arguments for the same
// range.
std::vector<float> Inputs(float from, float to) {
  Random random(3);
  std::vector<float> v(4096);
  for (float& x : v) x = random.Range(from, to);
  return v;
}

void RunUnary(benchmark::State& state, Unary f, float from, float to) {
  if (!f) {
    state.SkipWithError("no such function in libm");
    return;
  }
  const std::vector<float> in = Inputs(from, to);
  for (auto _ : state) {
    float sum = 0;
    for (float x : in) sum += f(x);
    // Without a use of the sum the compiler could drop the calls being timed.
    benchmark::DoNotOptimize(sum);
  }
  // One iteration makes 4096 calls, so the item rate is calls per second, while the reported time
  // is for the whole batch.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void RunBinary(benchmark::State& state, Binary f, float from, float to) {
  if (!f) {
    state.SkipWithError("no such function in libm");
    return;
  }
  const std::vector<float> a = Inputs(from, to);
  // The second argument spans -to to `to` whatever `from` is: Pow gets bases from 0 to 2 with
  // exponents from -2 to 2, and no negative base, whose fractional powers would be NaN.
  const std::vector<float> b = Inputs(-to, to);
  for (auto _ : state) {
    float sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += f(a[i], b[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}

void BM_FloatSin(benchmark::State& s) { RunUnary(s, Sin, -100, 100); }
void BM_LibmSin(benchmark::State& s) { RunUnary(s, FromLibm<Unary>("sinf"), -100, 100); }
void BM_FloatAtan2(benchmark::State& s) { RunBinary(s, Atan2, -100, 100); }
void BM_LibmAtan2(benchmark::State& s) { RunBinary(s, FromLibm<Binary>("atan2f"), -100, 100); }
void BM_FloatPow(benchmark::State& s) { RunBinary(s, Pow, 0, 2); }
void BM_LibmPow(benchmark::State& s) { RunBinary(s, FromLibm<Binary>("powf"), 0, 2); }
BENCHMARK(BM_FloatSin);
BENCHMARK(BM_LibmSin);
BENCHMARK(BM_FloatAtan2);
BENCHMARK(BM_LibmAtan2);
BENCHMARK(BM_FloatPow);
BENCHMARK(BM_LibmPow);

}  // namespace
}  // namespace pq
