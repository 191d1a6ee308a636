#pragma once
// The game's one implementation of the float functions whose results differ between C libraries
// (glibc, musl, Apple's, Microsoft's each round sinf, atan2f, powf… their own way on a few percent
// of inputs). Everything that reaches the game's state calls these, never <cmath>'s, so a run is
// the same on every compiler and platform; float_math_symbols.cpp hands the same functions to the
// prebuilt physics library in place of the C library's.
//
// Each is computed in double with exact or nearly exact argument reduction and rounded to float
// once, so it is within a hair of correctly rounded (tests/platform/float_math_test.cpp measures
// how close) and depends only on IEEE double arithmetic: no FMA contraction (the build turns it
// off), no table from a library, no long double. Special values (NaN, infinities, signed zeros)
// follow the C standard's annex F. sqrt and fmod need no such care: IEEE makes them exact or
// correctly rounded everywhere.

namespace pq {

float Sin(float x);
float Cos(float x);
// Both of Sin(x) and Cos(x), bit for bit, for the price of one reduction.
void SinCos(float x, float& sine, float& cosine);
float Tan(float x);
float Asin(float x);
float Acos(float x);
float Atan(float x);
float Atan2(float y, float x);
float Exp(float x);
float Ln(float x);  // the natural logarithm (Log is the game's log)
float Pow(float x, float y);
float Hypot(float x, float y);

}  // namespace pq
