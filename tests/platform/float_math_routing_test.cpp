// The prebuilt physics library computes with the game's float functions, not the C library's:
// its versioned references bind to the program's definitions, and a library routine whose result
// depends on one of them gives our bits where the C library's would differ.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "platform/float_math.h"

extern "C" {
float sinf(float);
float cosf(float);
void sincosf(float, float*, float*);
float tanf(float);
float asinf(float);
float acosf(float);
float atanf(float);
float atan2f(float, float);
float expf(float);
float logf(float);
float powf(float, float);
float hypotf(float, float);
}

namespace pq {
namespace {

struct Symbol {
  const char* name;
  void* ours;
};

const Symbol kSymbols[] = {
    {"sinf", reinterpret_cast<void*>(&sinf)},
    {"cosf", reinterpret_cast<void*>(&cosf)},
    {"sincosf", reinterpret_cast<void*>(&sincosf)},
    {"tanf", reinterpret_cast<void*>(&tanf)},
    {"asinf", reinterpret_cast<void*>(&asinf)},
    {"acosf", reinterpret_cast<void*>(&acosf)},
    {"atanf", reinterpret_cast<void*>(&atanf)},
    {"atan2f", reinterpret_cast<void*>(&atan2f)},
    {"expf", reinterpret_cast<void*>(&expf)},
    {"logf", reinterpret_cast<void*>(&logf)},
    {"powf", reinterpret_cast<void*>(&powf)},
    {"hypotf", reinterpret_cast<void*>(&hypotf)},
};

using PowFunction = float (*)(float, float);

PowFunction CLibraryPow() {
  void* libm = dlopen("libm.so.6", RTLD_LAZY | RTLD_NOLOAD);
  return libm ? reinterpret_cast<PowFunction>(dlsym(libm, "powf")) : nullptr;
}

TEST(FloatMathRouting, TheDynamicLinkerFindsTheProgramsDefinitionsFirst) {
  for (const Symbol& s : kSymbols) {
    // What a library's plain reference resolves to in this process. (dlvsym insists on the exact
    // version where relocation accepts an unversioned definition, so the versioned references the
    // physics library really makes are shown by the damping below instead.)
    EXPECT_EQ(dlsym(RTLD_DEFAULT, s.name), s.ours) << s.name;
  }
  void* libm = dlopen("libm.so.6", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(libm, nullptr);
  EXPECT_NE(dlsym(libm, "sinf"), reinterpret_cast<void*>(&sinf)) << "the comparison above would show nothing";
  EXPECT_EQ(sinf(0.5f), Sin(0.5f));
}

TEST(FloatMathRouting, ThePhysicsLibrarysDampingUsesOurPow) {
  // btRigidBody::applyDamping, compiled into the library, scales velocity by
  // powf(1 - damping, step). Pick a damping and step where the C library's powf rounds the other
  // way from ours; the body's velocity shows whose ran.
  const PowFunction theirs = CLibraryPow();
  ASSERT_NE(theirs, nullptr);
  float damping = 0, step = 0;
  bool found = false;
  for (int i = 1; i < 200000 && !found; ++i) {
    const float d = float(i % 1000) / 1000.0f;
    const float t = 1.0f / float(30 + i / 1000);
    if (std::bit_cast<uint32_t>(theirs(1 - d, t)) != std::bit_cast<uint32_t>(Pow(1 - d, t))) {
      damping = d, step = t, found = true;
    }
  }
  ASSERT_TRUE(found) << "the C library's powf agrees with ours on every damping tried";
  btSphereShape shape(0.5f);
  btRigidBody body(1, nullptr, &shape, btVector3(0.1f, 0.1f, 0.1f));
  body.setDamping(damping, 0);
  body.setLinearVelocity(btVector3(1, 0, 0));
  body.applyDamping(step);
  EXPECT_EQ(std::bit_cast<uint32_t>(body.getLinearVelocity().x()), std::bit_cast<uint32_t>(Pow(1 - damping, step)))
      << "damping " << damping << ", step " << step << ": the C library's gives " << theirs(1 - damping, step);
}

}  // namespace
}  // namespace pq
