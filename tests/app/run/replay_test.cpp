// Replay files: what goes in comes out, and damaged files are refused with one message.

#include <cmath>
#include <cstring>
#include <string_view>
#include <limits>

#include <gtest/gtest.h>

#include "app/run/replay.h"
#include "app/run/state_hash.h"
#include "platform/view/camera.h"
#include "support/test_world.h"

namespace pq::app {
namespace {

// Builds a replay whose frames differ from one another, turns it into bytes and checks what
// decoding makes of them, whole or damaged. The damage tests edit the encoded bytes by offset,
// counting from the front for the header and from the end for the last frame and the 12-byte
// trailer. Where an edit should get past the checksum, Fnv recomputes it, so that the edited value
// itself is what gets judged. The last test leaves files aside and compares the state hashes of
// two engines built alike.
Replay Sample() {
  Replay r;
  r.seed = 77;
  r.handheld = true;
  r.refreshRate = 144;
  r.ads = AdsMode::Flaky;
  r.scene = "scenes/block.json";
  r.preferences = {{"TotalCash", PreferenceType::Int, 250, 250.0f}, {"Volume", PreferenceType::Float, 0, 0.5f}};
  for (int i = 0; i < 5; ++i) {
    ReplayFrame f;
    f.step = 0.016f + float(i) * 0.001f;
    // W is down in frames 0, 2 and 4, so a reader that repeats or skips a frame shows up as a
    // wrong key.
    f.input.keys.set(size_t(Key::W), i % 2 == 0);
    f.input.keys.set(size_t(Key::F12), i == 4);
    f.input.mouseButtons[2] = i == 3;
    f.input.gamepadFire = i == 1;
    f.input.keysPressed.set(size_t(Key::P), i == 2);  // tapped between two frames
    f.input.mouseButtonsPressed[2] = i == 2;
    f.input.gamepadFirePressed = i == 4;
    f.input.gamepadLeftX = -0.25f * float(i);
    f.input.mousePosition = {float(i), 700.5f};
    // Only one frame has pointers and two have adverts, so the frames differ in length and a wrong
    // count would shift all that follows.
    if (i == 2) f.pointers = {{PointerPhase::Down, 3, {10, 20}}, {PointerPhase::Move, 3, {30, 20}}};
    f.restart = i == 3;
    if (i == 1) f.adverts = {{4, HouseAdNetwork::Say::Loaded}, {5, HouseAdNetwork::Say::FailedToLoad}};
    if (i == 4) f.adverts = {{4, HouseAdNetwork::Say::EarnedReward}};
    r.frames.push_back(f);
  }
  return r;
}

TEST(ReplayFile, WhatIsWrittenIsReadBack) {
  const Replay in = Sample();
  const Replay out = DecodeReplay(EncodeReplay(in), "sample.replay");
  EXPECT_EQ(out.seed, 77u);
  EXPECT_TRUE(out.handheld);
  EXPECT_EQ(out.refreshRate, 144);
  EXPECT_EQ(out.ads, AdsMode::Flaky);
  EXPECT_EQ(out.scene, in.scene);
  ASSERT_EQ(out.preferences.size(), 2u);
  EXPECT_EQ(out.preferences[0].intValue, 250);
  EXPECT_EQ(out.preferences[1].type, PreferenceType::Float);
  EXPECT_FLOAT_EQ(out.preferences[1].floatValue, 0.5f);
  ASSERT_EQ(out.frames.size(), in.frames.size());
  for (size_t i = 0; i < in.frames.size(); ++i) {
    SCOPED_TRACE(i);
    const ReplayFrame &a = in.frames[i], &b = out.frames[i];
    // Compared exactly, not within a tolerance: a step that came back slightly different would let
    // a replay drift from its recording.
    EXPECT_EQ(a.step, b.step);
    EXPECT_EQ(a.input.keys, b.input.keys);
    EXPECT_EQ(a.input.mouseButtons, b.input.mouseButtons);
    EXPECT_EQ(a.input.gamepadFire, b.input.gamepadFire);
    EXPECT_EQ(a.input.keysPressed, b.input.keysPressed);
    EXPECT_EQ(a.input.mouseButtonsPressed, b.input.mouseButtonsPressed);
    EXPECT_EQ(a.input.gamepadFirePressed, b.input.gamepadFirePressed);
    EXPECT_EQ(a.input.gamepadLeftX, b.input.gamepadLeftX);
    EXPECT_EQ(a.input.mousePosition, b.input.mousePosition);
    EXPECT_EQ(a.pointers, b.pointers);
    EXPECT_EQ(a.restart, b.restart);
    // An assertion, not an expectation, because the loop below indexes both lists by the length of
    // the first.
    ASSERT_EQ(a.adverts.size(), b.adverts.size());
    for (size_t k = 0; k < a.adverts.size(); ++k) {
      EXPECT_EQ(a.adverts[k].id, b.adverts[k].id);
      EXPECT_EQ(a.adverts[k].say, b.adverts[k].say);
    }
  }
}

// The 64-bit FNV-1a hash: xor a byte in, then multiply, wrapping at 64 bits. The cast matters
// where char is signed, since a byte of 0x80 or more would otherwise be sign-extended and alter
// the upper bits too.
uint64_t Fnv(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : bytes) h = (h ^ uint8_t(c)) * 0x100000001b3ull;
  return h;
}

// Files from before taps were kept (version 2) still play: the same frames, with no taps.
TEST(ReplayFile, AFileFromBeforeTheTapsReadsWithNone) {
  Replay one = Sample();
  // With one frame left, its presses are the last thing before the trailer and can be cut off by
  // counting from the end.
  one.frames.resize(1);
  one.frames[0].input.keysPressed.set(size_t(Key::Space));
  const std::string now = EncodeReplay(one);
  // A version 2 frame ends before the 9 bytes of presses, which are the last before "END!", and its
  // header has no scene kind (the byte after the scene's name).
  std::string old = now.substr(0, now.size() - 12 - 9);
  // The version follows the 8-byte signature, and its low byte comes first.
  old[8] = 2;
  // The fixed parts add up to 28 bytes and "scenes/block.json" to 17, so the byte to drop is at
  // 45.
  const size_t kindAt = 8 + 4 + 8 + 1 + 2 + 1 + 4 + one.scene.size();
  // Guards the offset: if the header's layout moves, the test stops here instead of erasing some
  // other byte.
  ASSERT_EQ(old[kindAt], 0);
  old.erase(kindAt, 1);
  // Taken after both edits and before the marker is added, because the check covers what stands
  // ahead of "END!".
  const uint64_t check = Fnv(old);
  old += "END!";
  old.append(reinterpret_cast<const char*>(&check), sizeof check);
  const Replay read = DecodeReplay(old, "old.replay");
  ASSERT_EQ(read.frames.size(), 1u);
  EXPECT_EQ(read.frames[0].input.keys, one.frames[0].input.keys);
  EXPECT_EQ(read.frames[0].input.mousePosition, one.frames[0].input.mousePosition);
  EXPECT_TRUE(read.frames[0].input.keysPressed.none());
  EXPECT_EQ(read.frames[0].adverts.size(), 0u);
  // The unedited bytes still give the Space tap, so its absence above comes from the version and
  // not from the encoder.
  EXPECT_EQ(DecodeReplay(now, "new.replay").frames[0].input.keysPressed, one.frames[0].input.keysPressed);
}

// Returns a text of its own for bytes that decode, so a wrongly accepted file fails the caller's
// prefix test with a readable message.
std::string Problem(const std::string& bytes) {
  try {
    DecodeReplay(bytes, "demo.replay");
  } catch (const ReplayError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(ReplayFile, DamagedFilesAreRefusedWithOneMessageNamingTheFile) {
  const std::string good = EncodeReplay(Sample());
  std::string flipped = good;
  // One bit changes while the stored check stays as it was, so the two no longer agree.
  flipped[60] ^= 0x10;
  std::string badVersion = good;
  // The stored check is wrong here as well, yet the message must name the version, so the version
  // has to be judged before the check.
  badVersion[8] = 9;
  std::string stray = good;
  // Goes in ahead of the 12-byte trailer, which leaves the end marker where the reader looks for
  // it.
  stray.insert(stray.size() - 12, "xy");
  // Encoded the normal way, so the check is right and only the step's value can be the reason for
  // refusal.
  const auto withStep = [](float step) {
    Replay r = Sample();
    r.frames.at(1).step = step;
    return EncodeReplay(r);
  };
  const auto withPressed = [](uint64_t keys) {
    Replay r = Sample();
    r.frames.resize(1);
    std::string bytes = EncodeReplay(r);
    // The 9 bytes of presses begin with 8 bytes of keys, so this overwrites the keys and leaves
    // the last byte alone.
    std::memcpy(bytes.data() + bytes.size() - 12 - 9, &keys, sizeof keys);
    // Renewed over the edited bytes; otherwise the file would be refused as damaged before its
    // keys were looked at.
    const uint64_t check = Fnv(std::string_view(bytes).substr(0, bytes.size() - 12));
    std::memcpy(bytes.data() + bytes.size() - 8, &check, sizeof check);
    return bytes;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"", "not a Pebblequay replay"},
      {"PQREPLAX" + good.substr(8), "not a Pebblequay replay"},
      {good.substr(0, 30), "cut short"},
      {good.substr(0, good.size() - 20), "cut short after frame"},
      {good.substr(0, good.size() / 2), "claims 5 frames, more than its"},
      {good.substr(0, good.size() - 12), "cut short (the end marker is missing)"},
      {good.substr(0, good.size() - 1), "cut short"},
      {flipped, "damaged"},
      {badVersion, "version 9"},
      {withPressed(uint64_t(1) << 63), "frame 0 presses keys this build does not have"},
      {stray, "stray bytes"},
      {withStep(std::nanf("")), "frame 1 has a frame step of"},
      {withStep(-std::numeric_limits<float>::infinity()), "frame 1 has a frame step of"},
  };
  for (const auto& [bytes, expected] : cases) {
    const std::string message = Problem(bytes);
    EXPECT_EQ(message.rfind("demo.replay: ", 0), 0u) << message;
    EXPECT_NE(message.find(expected), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
  EXPECT_THROW(ReadReplay("/nonexistent/x.replay"), ReplayError);
}

TEST(StateHash, FollowsPosesFieldsAndPreferencesAndNothingElse) {
  // Both worlds go through the same calls and the same three steps, so they differ in nothing but
  // where their objects live in memory.
  const auto build = [](test::TestWorld& w) {
    SceneObject& o = w.Create("crate", {1, 2, 3});
    o.AddComponent<Camera>().fieldOfView = 50;
    w.Step(3);
    return &o;
  };
  test::TestWorld a, b;
  SceneObject* crate = build(a);
  build(b);
  const uint64_t same = HashState(a.engine());
  EXPECT_EQ(same, HashState(b.engine()));  // two engines, other addresses: the same state
  EXPECT_EQ(FormatHash(same).size(), 16u);
  crate->node().SetPosition({1, 2, 3.0001f});
  EXPECT_NE(HashState(a.engine()), same);
  // Putting the old value back must bring the old hash back: it depends on the present values, not
  // on how often they were written.
  crate->node().SetPosition({1, 2, 3});
  EXPECT_EQ(HashState(a.engine()), same);
  crate->GetComponent<Camera>()->fieldOfView = 51;
  EXPECT_NE(HashState(a.engine()), same);
  crate->GetComponent<Camera>()->fieldOfView = 50;
  a.engine().preferences().SetInt("TotalCash", 10);
  EXPECT_NE(HashState(a.engine()), same);
  // Levels the preferences again, so that the extra frame is the one difference left between the
  // two.
  b.engine().preferences().SetInt("TotalCash", 10);
  b.Step();
  EXPECT_NE(HashState(b.engine()), HashState(a.engine()));  // one frame more
}

}  // namespace
}  // namespace pq::app
