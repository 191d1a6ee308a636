#include "platform/float_math.h"

// Sections: constants; reduction to a quarter turn; the double kernels; the float functions.
//
// Trade-off: the kernels are Taylor series carried far enough that their truncation sits below
// 2^-58 of the result, not minimax polynomials. That costs a few more multiplications per call
// (a frame makes a few thousand calls) and buys coefficients anyone can check: 1/n! and 1/n,
// computed by the compiler, exactly rounded. Every operation is an IEEE double operation in an
// order the source fixes, so any compiler that neither contracts to FMA nor keeps excess
// precision computes the same bits.

#include <bit>
#include <cmath>  // classification, fabs and sqrt only: exact or correctly rounded by IEEE
#include <cstdint>
#include <limits>

namespace pq {
namespace {

// --- Constants -----------------------------------------------------------------------------------

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// π/2 in three pieces; the first two have 28 significant bits, so n times either is exact for any
// n below 2^25, and the third carries the next 53 bits.
constexpr double kHalfPiA = 0x1.921fb54000000p+0;
constexpr double kHalfPiB = 0x1.10b4610000000p-30;
constexpr double kHalfPiC = 0x1.a62633145c06ep-58;
// The binary digits of 2/π after the point, 32 to a word, far enough for the largest float.
constexpr uint32_t kTwoOverPiBits[] = {0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0,
                                       0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561};
// ln 2 in two pieces; the first has 40 significant bits, so k times it is exact for |k| < 2^13.
constexpr double kLn2A = 0x1.62e42fefa2000p-1;
constexpr double kLn2B = 0x1.9ef35793c7673p-41;
constexpr double kInverseLn2 = 0x1.71547652b82fep+0;
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

constexpr double InverseFactorial(int n) {
  double f = 1;  // exact: every n! up to 22! is a double
  for (int i = 2; i <= n; ++i) f *= i;
  return 1 / f;
}

// sin r = r + r·z·(s1 + z·(s2 + …)), z = r²: the series to r^19; for |r| <= π/4 the next term is
// below 2^-66 of r.
constexpr double kSinTerms[] = {-InverseFactorial(3),  InverseFactorial(5),  -InverseFactorial(7),
                                InverseFactorial(9),   -InverseFactorial(11), InverseFactorial(13),
                                -InverseFactorial(15), InverseFactorial(17),  -InverseFactorial(19)};
// cos r = 1 + z·(c1 + z·(c2 + …)): the series to r^20.
constexpr double kCosTerms[] = {-InverseFactorial(2),  InverseFactorial(4),  -InverseFactorial(6),
                                InverseFactorial(8),   -InverseFactorial(10), InverseFactorial(12),
                                -InverseFactorial(14), InverseFactorial(16),  -InverseFactorial(18),
                                InverseFactorial(20)};
// atan h = h + h·z·(a1 + z·(a2 + …)) for |h| <= tan(π/16): the series to h^25.
constexpr double kAtanTerms[] = {-1.0 / 3,  1.0 / 5,  -1.0 / 7,  1.0 / 9,  -1.0 / 11, 1.0 / 13,
                                 -1.0 / 15, 1.0 / 17, -1.0 / 19, 1.0 / 21, -1.0 / 23, 1.0 / 25};
// 2 atanh s = 2s + 2s·z·(1/3 + z·(1/5 + …)) for |s| <= 3 - 2√2: the series to s^25.
constexpr double kAtanhTerms[] = {1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11, 1.0 / 13,
                                  1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21, 1.0 / 23, 1.0 / 25};
// exp r = 1 + r·(e1 + r·(e2 + …)) for |r| <= ln2 / 2: the series to r^15.
constexpr double kExpTerms[] = {InverseFactorial(1),  InverseFactorial(2),  InverseFactorial(3),
                                InverseFactorial(4),  InverseFactorial(5),  InverseFactorial(6),
                                InverseFactorial(7),  InverseFactorial(8),  InverseFactorial(9),
                                InverseFactorial(10), InverseFactorial(11), InverseFactorial(12),
                                InverseFactorial(13), InverseFactorial(14), InverseFactorial(15)};

template <size_t N>
double Horner(const double (&terms)[N], double z) {
  double p = terms[N - 1];
  for (size_t i = N - 1; i-- > 0;) p = p * z + terms[i];
  return p;
}

// Half away from zero; |t| stays far below 2^62.
double Nearest(double t) { return double(int64_t(t < 0 ? t - 0.5 : t + 0.5)); }

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// --- Reduction to a quarter turn -----------------------------------------------------------------

// |x| = quadrant·π/2 + r (mod 2π), |r| <= π/4 and a hair.
struct Reduced {
  double r;
  uint32_t quadrant;  // 0..3
};

// Payne and Hanek's way, for |x| >= 2^25: x = m·2^e exactly, and only the bits of 2/π from e-1
// on count, since the earlier ones give x·2/π whole multiples of 4. Their 96 bits times m, kept
// modulo 2^96, are x·2/π modulo 4 in fixed point with 94 bits after the point.
Reduced ReduceHuge(float ax) {
  const uint32_t bits = std::bit_cast<uint32_t>(ax);
  const int e = int(bits >> 23) - 150;  // >= 2
  const uint64_t m = (bits & 0x7fffffu) | 0x800000u;
  const int first = e - 2;  // index from 0 of the first bit that counts
  const int word = first / 32;
  const int shift = first % 32;
  const auto piece = [&](int i) {
    const uint64_t two = (uint64_t(kTwoOverPiBits[i]) << 32) | kTwoOverPiBits[i + 1];
    return uint64_t(uint32_t(two >> (32 - shift)));
  };
  uint64_t t = m * piece(word + 2);
  const uint32_t low = uint32_t(t);
  t = m * piece(word + 1) + (t >> 32);
  const uint32_t middle = uint32_t(t);
  t = m * piece(word) + (t >> 32);
  const uint32_t high = uint32_t(t);
  uint32_t quadrant = high >> 30;
  int64_t fraction = int64_t((uint64_t(high & 0x3fffffffu) << 32) | middle);  // 62 bits
  if (fraction >= (int64_t(1) << 61)) {  // past half a quadrant: the next one, from below
    fraction -= int64_t(1) << 62;
    ++quadrant;
  }
  const double turns = double(fraction) * 0x1p-62 + double(low) * 0x1p-94;
  return {turns * kHalfPi, quadrant & 3};
}

// Cody and Waite's way below 2^25: x - n·A is exact (both are close, and n·A is a double), so is
// the next step while the remainder is small, and π/2 is carried to 109 bits.
Reduced Reduce(float ax) {
  if (!(ax < 0x1p25f)) return ReduceHuge(ax);
  const double x = ax;
  const double n = Nearest(x * kTwoOverPi);
  const double r = ((x - n * kHalfPiA) - n * kHalfPiB) - n * kHalfPiC;
  return {r, uint32_t(int64_t(n)) & 3};
}

// --- The double kernels --------------------------------------------------------------------------

double SinKernel(double r) {
  const double z = r * r;
  return r + r * z * Horner(kSinTerms, z);
}

double CosKernel(double r) {
  const double z = r * r;
  return 1 + z * Horner(kCosTerms, z);
}

double SinOf(const Reduced& a) {
  switch (a.quadrant) {
    case 0: return SinKernel(a.r);
    case 1: return CosKernel(a.r);
    case 2: return -SinKernel(a.r);
    default: return -CosKernel(a.r);
  }
}

double CosOf(const Reduced& a) {
  switch (a.quadrant) {
    case 0: return CosKernel(a.r);
    case 1: return -SinKernel(a.r);
    case 2: return -CosKernel(a.r);
    default: return SinKernel(a.r);
  }
}

// atan t for 0 <= t <= 1: the angle halved twice (atan t = 2 atan(t / (1 + √(1 + t²)))) brings
// t below tan(π/16), where the series converges fast.
double AtanUnit(double t) {
  double h = t / (1 + std::sqrt(1 + t * t));
  h = h / (1 + std::sqrt(1 + h * h));
  const double z = h * h;
  return 4 * (h + h * z * Horner(kAtanTerms, z));
}

// The angle of (x, y) for finite x, y >= 0, not both 0: in [0, π/2].
double AngleOf(double y, double x) { return y <= x ? AtanUnit(y / x) : kHalfPi - AtanUnit(x / y); }

// exp z for |z| <= 104 (a float result's range): z = k·ln2 + r, exactly up to the last piece.
double ExpKernel(double z) {
  const double k = Nearest(z * kInverseLn2);
  const double r = (z - k * kLn2A) - k * kLn2B;
  const double power = std::bit_cast<double>(uint64_t(int64_t(k) + 1023) << 52);
  return (1 + r * Horner(kExpTerms, r)) * power;
}

// ln v for a positive finite v that is a float (its significand has 24 bits, so m ± 1 is exact).
double LogKernel(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  int e = int(bits >> 52) - 1023;
  double m = std::bit_cast<double>((bits & 0x000fffffffffffffu) | (uint64_t(1023) << 52));  // [1, 2)
  if (m > kSqrt2) {
    m *= 0.5;
    ++e;
  }
  const double s = (m - 1) / (m + 1);
  const double z = s * s;
  const double lnM = 2 * s + 2 * s * z * Horner(kAtanhTerms, z);
  return e * kLn2A + (e * kLn2B + lnM);
}

bool IsInteger(float y) { return std::fabs(y) >= 0x1p23f || y == float(int32_t(y)); }
bool IsOddInteger(float y) { return std::fabs(y) < 0x1p24f && y == float(int32_t(y)) && (int32_t(y) & 1) != 0; }

}  // namespace

// --- The float functions -------------------------------------------------------------------------

float Sin(float x) {
  if (!std::isfinite(x)) return x - x;
  const double s = SinOf(Reduce(std::fabs(x)));
  return float(std::signbit(x) ? -s : s);
}

float Cos(float x) {
  if (!std::isfinite(x)) return x - x;
  return float(CosOf(Reduce(std::fabs(x))));
}

void SinCos(float x, float& sine, float& cosine) {
  if (!std::isfinite(x)) {
    sine = cosine = x - x;
    return;
  }
  const Reduced a = Reduce(std::fabs(x));
  const double s = SinOf(a);
  sine = float(std::signbit(x) ? -s : s);
  cosine = float(CosOf(a));
}

float Tan(float x) {
  if (!std::isfinite(x)) return x - x;
  const Reduced a = Reduce(std::fabs(x));
  const double s = SinKernel(a.r);
  const double c = CosKernel(a.r);
  const double t = (a.quadrant & 1) ? -c / s : s / c;
  return float(std::signbit(x) ? -t : t);
}

float Asin(float x) {
  if (std::isnan(x)) return x + x;
  if (std::fabs(x) > 1) return kNaN;
  const double d = x;
  const double a = AngleOf(std::fabs(d), std::sqrt((1 - d) * (1 + d)));
  return float(std::signbit(x) ? -a : a);
}

float Acos(float x) {
  if (std::isnan(x)) return x + x;
  if (std::fabs(x) > 1) return kNaN;
  const double d = x;
  const double a = AngleOf(std::sqrt((1 - d) * (1 + d)), std::fabs(d));
  return float(d < 0 ? kPi - a : a);
}

float Atan(float x) {
  if (std::isnan(x)) return x + x;
  const double a = std::isinf(x) ? kHalfPi : AngleOf(std::fabs(double(x)), 1);
  return float(std::signbit(x) ? -a : a);
}

float Atan2(float y, float x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const double ay = std::fabs(double(y));
  const double ax = std::fabs(double(x));
  double a;
  if (std::isinf(ay)) {
    a = std::isinf(ax) ? kQuarterPi : kHalfPi;
  } else if (std::isinf(ax) || (ay == 0 && ax == 0)) {
    a = 0;
  } else {
    a = AngleOf(ay, ax);
  }
  if (std::signbit(x)) a = kPi - a;
  return float(std::signbit(y) ? -a : a);
}

float Exp(float x) {
  if (std::isnan(x)) return x + x;
  if (x > 89) return kInfinity;  // e^89 is past the largest float
  if (x < -104) return 0;        // e^-104 rounds to 0
  return float(ExpKernel(x));
}

float Ln(float x) {
  if (std::isnan(x)) return x + x;
  if (x < 0) return kNaN;
  if (x == 0) return -kInfinity;
  if (std::isinf(x)) return x;
  return float(LogKernel(x));
}

float Pow(float x, float y) {
  if (y == 0 || x == 1) return 1;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const bool odd = IsOddInteger(y);
  if (std::isinf(y)) {
    const float ax = std::fabs(x);
    if (ax == 1) return 1;
    return (ax > 1) == (y > 0) ? kInfinity : 0.0f;
  }
  if (x == 0) {
    if (y < 0) return odd ? std::copysign(kInfinity, x) : kInfinity;
    return odd ? x : 0.0f;
  }
  if (std::isinf(x)) {
    if (x > 0) return y > 0 ? kInfinity : 0.0f;
    if (y < 0) return odd ? -0.0f : 0.0f;
    return odd ? -kInfinity : kInfinity;
  }
  if (x < 0 && !IsInteger(y)) return kNaN;
  const double z = double(y) * LogKernel(std::fabs(double(x)));
  const double magnitude = z > 89 ? double(kInfinity) : z < -104 ? 0.0 : ExpKernel(z);
  return float(x < 0 && odd ? -magnitude : magnitude);
}

float Hypot(float x, float y) {
  if (std::isinf(x) || std::isinf(y)) return kInfinity;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const double dx = x;
  const double dy = y;
  return float(std::sqrt(dx * dx + dy * dy));  // the squares are exact in double
}

}  // namespace pq
