// The C library's names for the functions of float_math.h, defined in the program itself.
//
// Trade-off: the physics library is the distribution's prebuilt one, so its calls to sinf, atan2f,
// powf… cannot be edited to call ours. On ELF the program's own definitions come first in the
// dynamic linker's search, and the linker exports a program's definition of any symbol a linked
// library refers to, so the library's references (versioned ones such as sinf@GLIBC_2.2.5
// included, which an unversioned definition satisfies) bind here. Rebuilding the library with
// its own copies routed to ours would be the alternative; this keeps the distribution's package
// and costs nothing per call. A build that compiles the library from source and links it
// statically gets the same effect from these definitions, which the linker then finds before the
// C library's. tests/platform/float_math_routing_test.cpp checks that it happens.
//
// sincosf is here because compilers fuse a sinf and a cosf of the same value into it, and the
// others because the library calls them (or its headers do, inlined into our code). Anything
// else in the process that calls them (the GL driver, the HUD) gets the same answers, which is
// harmless. No <cmath> here: its declarations of these names carry attributes of their own.

#include "platform/float_math.h"

extern "C" {

float sinf(float x) { return pq::Sin(x); }
float cosf(float x) { return pq::Cos(x); }
void sincosf(float x, float* sine, float* cosine) { pq::SinCos(x, *sine, *cosine); }
float tanf(float x) { return pq::Tan(x); }
float asinf(float x) { return pq::Asin(x); }
float acosf(float x) { return pq::Acos(x); }
float atanf(float x) { return pq::Atan(x); }
float atan2f(float y, float x) { return pq::Atan2(y, x); }
float expf(float x) { return pq::Exp(x); }
float logf(float x) { return pq::Ln(x); }
float powf(float x, float y) { return pq::Pow(x, y); }
float hypotf(float x, float y) { return pq::Hypot(x, y); }

}  // extern "C"
