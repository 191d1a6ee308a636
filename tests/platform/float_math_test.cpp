// The game's float functions against the long double ones rounded to float (a reference some 11
// bits finer than our double kernels' error), over sampled floats of the whole range and of the
// range the game uses, plus the special values the C standard fixes.

#include "platform/float_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "platform/services/random.h"

namespace pq {
namespace {

// Scores each float function by how many representable floats its result lies from the reference.
// Sample or a hand-made list supplies inputs, Compare sorts each result into a Tally as exact, one
// float off or further, and the tests then accept no result that is further and only a small quota
// of near misses. SinCos and the special values bypass the tally and must match bit for bit
// through SameFloat.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Floats in order as integers: neighbours differ by 1, -0 and +0 meet.
int64_t Ordered(float f) {
  const int32_t i = std::bit_cast<int32_t>(f);
  // A set sign bit makes the pattern a negative int; masking it off leaves the magnitude, which is
  // then negated. So -0x1p-149f gives -1, both zeros 0 and 0x1p-149f 1. The result is 64-bit
  // because the difference between two large floats of opposite sign overflows 32 bits.
  return i < 0 ? -int64_t(i & 0x7fffffff) : int64_t(i);
}

// Comparing bits tells -0 from +0, which == would not. NaNs match each other whatever their sign
// or payload.
bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

struct Tally {
  uint64_t samples = 0;
  uint64_t offByOne = 0;   // one float away from the rounded reference
  uint64_t offByMore = 0;  // further, or a different special value
  // The first result counted in offByMore, not the furthest: Compare fills it only while it is
  // empty.
  std::string worst;
};

using Unary = std::function<float(float)>;
using UnaryReference = std::function<long double(long double)>;

void Compare(Tally& t, float got, long double want, const std::string& input) {
  ++t.samples;
  const float rounded = float(want);
  if (SameFloat(got, rounded)) return;
  // The largest float (0x7f7fffff) and infinity (0x7f800000) are neighbours as integers, so
  // without this test an infinity in place of a finite result would pass as one float off. Zeros
  // of the wrong sign differ by 0 here, not 1, and so count as further.
  const bool bothFinite = std::isfinite(got) && std::isfinite(rounded);
  if (bothFinite && std::abs(Ordered(got) - Ordered(rounded)) == 1) {
    ++t.offByOne;
  } else {
    ++t.offByMore;
    if (t.worst.empty()) t.worst = input + ": got " + std::to_string(got) + ", want " + std::to_string(rounded);
  }
}

// Any float pattern (NaN excluded) and, as often, one of magnitude up to `span`.
float Sample(Random& random, bool anywhere, float span) {
  if (anywhere) {
    float f;
    // A raw bit pattern reaches every exponent, subnormals and infinities included. About one
    // pattern in 256 is a NaN and is drawn again.
    do f = std::bit_cast<float>(uint32_t(random.Next())); while (std::isnan(f));
    return f;
  }
  return random.Range(-span, span);
}

void Report(const char* name, const Tally& t) {
  std::cout << name << ": " << t.samples << " samples, " << t.offByOne << " one float off, " << t.offByMore
            << " further\n";
}

TEST(FloatMath, UnaryFunctionsAreCorrectlyRoundedBarRareOnesOneFloatOff) {
  struct Case {
    const char* name;
    Unary ours;
    UnaryReference reference;
    float span;  // the game's range
  };
  // Ln's span is symmetric like the others, so its negative samples only check that both sides
  // give NaN. Exp's 90 reaches past about 88.7, where the result overflows a float, and -90 gives
  // subnormal results.
  const Case cases[] = {
      {"Sin", Sin, [](long double x) { return sinl(x); }, 1000},
      {"Cos", Cos, [](long double x) { return cosl(x); }, 1000},
      {"Tan", Tan, [](long double x) { return tanl(x); }, 100},
      {"Asin", Asin, [](long double x) { return asinl(x); }, 1},
      {"Acos", Acos, [](long double x) { return acosl(x); }, 1},
      {"Atan", Atan, [](long double x) { return atanl(x); }, 100},
      {"Exp", Exp, [](long double x) { return expl(x); }, 90},
      {"Ln", Ln, [](long double x) { return logl(x); }, 1e4f},
  };
  constexpr int kSamples = 1 << 19;
  for (const Case& c : cases) {
    // A fresh generator with a fixed seed gives each function a repeatable sequence, whatever ran
    // before it.
    Random random(17);
    Tally t;
    for (int i = 0; i < kSamples; ++i) {
      const float x = Sample(random, i % 2 == 0, c.span);
      Compare(t, c.ours(x), c.reference(x), std::string(c.name) + "(" + std::to_string(x) + ")");
    }
    Report(c.name, t);
    EXPECT_EQ(t.offByMore, 0u) << c.name << ", first: " << t.worst;
    // Integer division: 524,288 samples allow 5 results one float off.
    EXPECT_LE(t.offByOne, t.samples / 100000) << c.name;  // at most 1 in 100,000
  }
}

TEST(FloatMath, BinaryFunctionsAreCorrectlyRoundedBarRareOnesOneFloatOff) {
  struct Case {
    const char* name;
    std::function<float(float, float)> ours;
    std::function<long double(long double, long double)> reference;
    float spanX, spanY;
  };
  const Case cases[] = {
      {"Atan2", Atan2, [](long double y, long double x) { return atan2l(y, x); }, 1000, 1000},
      {"Hypot", Hypot, [](long double x, long double y) { return hypotl(x, y); }, 1000, 1000},
      // Damping: a factor in (0, 1] to the power of a frame step, and a wider range.
      {"Pow", Pow, [](long double x, long double y) { return powl(x, y); }, 4, 8},
  };
  constexpr int kSamples = 1 << 19;
  for (const Case& c : cases) {
    Random random(23);
    Tally t;
    for (int i = 0; i < kSamples; ++i) {
      // Two statements fix the order of the draws; as arguments of one call, x and y could be
      // drawn in either order.
      float x = Sample(random, i % 2 == 0, c.spanX);
      float y = Sample(random, i % 2 == 0, c.spanY);
      // A negative base with a fractional exponent gives NaN, so the in-range half would mostly
      // compare NaN with NaN. The even samples keep their negative bases. The std::string makes
      // this compare text, not pointers.
      if (c.name == std::string("Pow") && i % 2 == 1) x = std::fabs(x);
      Compare(t, c.ours(x, y), c.reference(x, y),
              std::string(c.name) + "(" + std::to_string(x) + ", " + std::to_string(y) + ")");
    }
    Report(c.name, t);
    EXPECT_EQ(t.offByMore, 0u) << c.name << ", first: " << t.worst;
    EXPECT_LE(t.offByOne, t.samples / 100000) << c.name;
  }
}

TEST(FloatMath, ArgumentsNearMultiplesOfHalfPiAndHugeOnesReduceExactly) {
  // Floats next to kπ/2 lose most of their bits to the reduction; huge ones take the long way.
  std::vector<float> inputs;
  for (int k = 1; k < 2000; ++k) {
    // The product is formed in double and rounded once, which lands next to kπ/2. At odd k the
    // cosine is almost 0 there (about -4.4e-8 for k = 1), so a tiny absolute error in the
    // reduction would be many floats wide.
    const float near = float(k * 1.5707963267948966);
    inputs.insert(inputs.end(), {near, std::nextafter(near, 0.0f), std::nextafter(near, kInf)});
  }
  for (float big : {0x1p25f, 0x1.fffffep24f, 1e10f, 3.4028235e38f, 0x1.921fb6p+24f, 6.2831853e20f}) {
    // Steps only towards zero, because 3.4028235e38f is the largest float and the next one up is
    // infinity.
    inputs.insert(inputs.end(), {big, std::nextafter(big, 0.0f), -big});
  }
  Tally sine, cosine, tangent;
  for (float x : inputs) {
    const std::string at = std::to_string(x);
    Compare(sine, Sin(x), sinl(x), "Sin(" + at + ")");
    Compare(cosine, Cos(x), cosl(x), "Cos(" + at + ")");
    Compare(tangent, Tan(x), tanl(x), "Tan(" + at + ")");
  }
  for (const Tally* t : {&sine, &cosine, &tangent}) {
    EXPECT_EQ(t->offByMore, 0u) << t->worst;
    // A fixed count, since a rate of 1 in 100,000 over these 6,015 inputs would round down to
    // none.
    EXPECT_LE(t->offByOne, 2u);
  }
}

TEST(FloatMath, SinCosGivesSinAndCosBitForBit) {
  Random random(5);
  for (int i = 0; i < 100000; ++i) {
    const float x = Sample(random, i % 2 == 0, 100);
    float s, c;
    SinCos(x, s, c);
    ASSERT_TRUE(SameFloat(s, Sin(x)) && SameFloat(c, Cos(x))) << x;
  }
}

TEST(FloatMath, SpecialValuesFollowTheCStandard) {
  struct Case {
    const char* what;
    float got, want;
  };
  const float pi = float(M_PI), halfPi = float(M_PI / 2), quarterPi = float(M_PI / 4);
  // The calls run while the table is built, so `got` already holds results. Some rows sit at a
  // rounding limit: 2^-151 is under half the smallest float, 2^-149, and becomes 0, while e^89 is
  // about 4.5e38, above the largest float, and becomes infinity. 2^24+2 is still an exact, even
  // float, hence the positive infinity for base -2.
  const Case cases[] = {
      {"Sin(-0)", Sin(-0.0f), -0.0f},       {"Sin(inf)", Sin(kInf), kNaN},
      {"Cos(-inf)", Cos(-kInf), kNaN},      {"Cos(0)", Cos(0), 1},
      {"Tan(-0)", Tan(-0.0f), -0.0f},       {"Sin(NaN)", Sin(kNaN), kNaN},
      {"Asin(-0)", Asin(-0.0f), -0.0f},     {"Asin(1)", Asin(1), halfPi},
      {"Asin(1.5)", Asin(1.5f), kNaN},      {"Acos(1)", Acos(1), 0},
      {"Acos(-1)", Acos(-1), pi},           {"Acos(-1.5)", Acos(-1.5f), kNaN},
      {"Atan(-inf)", Atan(-kInf), -halfPi}, {"Atan(-0)", Atan(-0.0f), -0.0f},
      {"Atan2(0, -0)", Atan2(0, -0.0f), pi}, {"Atan2(-0, -0)", Atan2(-0.0f, -0.0f), -pi},
      {"Atan2(-0, 0)", Atan2(-0.0f, 0), -0.0f}, {"Atan2(1, -0)", Atan2(1, -0.0f), halfPi},
      {"Atan2(-1, inf)", Atan2(-1, kInf), -0.0f}, {"Atan2(1, -inf)", Atan2(1, -kInf), pi},
      {"Atan2(inf, inf)", Atan2(kInf, kInf), quarterPi}, {"Atan2(-inf, -inf)", Atan2(-kInf, -kInf), -3 * quarterPi},
      {"Atan2(NaN, 1)", Atan2(kNaN, 1), kNaN},
      {"Exp(-inf)", Exp(-kInf), 0},         {"Exp(inf)", Exp(kInf), kInf},
      {"Exp(89)", Exp(89), kInf},           {"Exp(-200)", Exp(-200), 0},
      {"Exp(0)", Exp(0), 1},                {"Ln(1)", Ln(1), 0},
      {"Ln(0)", Ln(0), -kInf},              {"Ln(-0)", Ln(-0.0f), -kInf},
      {"Ln(-1)", Ln(-1), kNaN},             {"Ln(inf)", Ln(kInf), kInf},
      {"Ln(smallest)", Ln(0x1p-149f), float(-149 * M_LN2)},
      {"Pow(NaN, 0)", Pow(kNaN, 0), 1},     {"Pow(1, NaN)", Pow(1, kNaN), 1},
      {"Pow(-1, inf)", Pow(-1, kInf), 1},   {"Pow(0.5, inf)", Pow(0.5f, kInf), 0},
      {"Pow(0.5, -inf)", Pow(0.5f, -kInf), kInf}, {"Pow(2, -inf)", Pow(2, -kInf), 0},
      {"Pow(-0, -3)", Pow(-0.0f, -3), -kInf}, {"Pow(-0, -2)", Pow(-0.0f, -2), kInf},
      {"Pow(-0, 3)", Pow(-0.0f, 3), -0.0f}, {"Pow(-0, 0.5)", Pow(-0.0f, 0.5f), 0},
      {"Pow(-inf, -3)", Pow(-kInf, -3), -0.0f}, {"Pow(-inf, 3)", Pow(-kInf, 3), -kInf},
      {"Pow(-inf, 2)", Pow(-kInf, 2), kInf}, {"Pow(inf, -1)", Pow(kInf, -1), 0},
      {"Pow(-2, 3)", Pow(-2, 3), -8},       {"Pow(-2, 0.5)", Pow(-2, 0.5f), kNaN},
      {"Pow(-2, 2^24+2)", Pow(-2, 0x1p24f + 2), kInf}, {"Pow(2, 10)", Pow(2, 10), 1024},
      {"Pow(2, 200)", Pow(2, 200), kInf},   {"Pow(2, -151)", Pow(2, -151), 0},
      {"Pow(2, -149)", Pow(2, -149), 0x1p-149f},
      {"Hypot(inf, NaN)", Hypot(kInf, kNaN), kInf}, {"Hypot(NaN, 1)", Hypot(kNaN, 1), kNaN},
      {"Hypot(3, 4)", Hypot(3, 4), 5},      {"Hypot(3e38, 3e38)", Hypot(3e38f, 3e38f), kInf},
  };
  for (const Case& c : cases) EXPECT_TRUE(SameFloat(c.got, c.want)) << c.what << " = " << c.got << ", want " << c.want;
}

}  // namespace
}  // namespace pq
