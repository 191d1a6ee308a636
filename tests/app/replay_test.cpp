// Replay files: what goes in comes out, and damaged files are refused with one message.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/replay.h"
#include "app/state_hash.h"
#include "platform/view/camera.h"
#include "support/test_world.h"

namespace pq::app {
namespace {

// A replay that puts something in each part of the format. Values differ from frame to frame, so a
// frame read back out of place or a field left out shows up in the comparison.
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
    f.input.keys.set(size_t(Key::W), i % 2 == 0);
    f.input.keys.set(size_t(Key::F12), i == 4);
    f.input.mouseButtons[2] = i == 3;
    f.input.gamepadFire = i == 1;
    f.input.gamepadLeftX = -0.25f * float(i);
    f.input.mousePosition = {float(i), 700.5f};
    if (i == 2) f.pointers = {{PointerPhase::Down, 3, {10, 20}}, {PointerPhase::Move, 3, {30, 20}}};
    f.restart = i == 3;
    if (i == 1) f.adverts = {{4, HouseAdNetwork::Say::Loaded}, {5, HouseAdNetwork::Say::FailedToLoad}};
    if (i == 4) f.adverts = {{4, HouseAdNetwork::Say::EarnedReward}};
    if (i == 2) f.storeChanges = {{{"TotalCash", PreferenceType::Int, 300, 300.0f}, false}, {PreferenceEntry{"Bridge0"}, true}};
    // This is the last place the key Volume occurs in the encoded file. The damaged-file test
    // finds its byte by searching for that key from the end.
    if (i == 3) f.storeChanges = {{{"Volume", PreferenceType::Float, 0, 0.25f}, false}};
    r.frames.push_back(f);
  }
  r.sceneDigest = 0x1234567890abcdefull;
  r.end = RecordedEnd{5, 0xfeedface12345678ull};
  return r;
}

// A version 2 file as that version wrote it: one frame, W held, one advert answer.
std::string VersionTwoFile() {
  // The layout is written out by hand instead of through the encoder, so the test keeps holding
  // the reader to the old format when the encoder moves on.
  std::string b = "PQREPLAY";
  // Appends the value's bytes as they lie in memory. The argument's type decides how many bytes go
  // in, which is why the calls below cast each number.
  const auto put = [&b](auto v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); };
  // A string is its length in 32 bits followed by its characters, with no terminator.
  const auto text = [&](const std::string& s) { put(uint32_t(s.size())), b += s; };
  // The version takes bytes 8 to 11, right after the eight letters, and the seed starts at byte
  // 12.
  put(uint32_t(2)), put(uint64_t(9)), put(uint8_t(0)), put(uint16_t(60)), put(uint8_t(0));
  text("scenes/block.json");
  put(uint32_t(1)), text("TotalCash"), put(uint8_t(0)), put(int32_t(40));
  put(uint32_t(1));
  // Held keys are a 64-bit mask with one bit per key, so W alone is a single shifted 1.
  put(1.0f / 60), put(uint16_t(1280)), put(uint16_t(720)), put(uint64_t(1) << size_t(Key::W)), put(uint8_t(0));
  put(0.0f), put(0.0f), put(0.0f), put(0.0f), put(uint8_t(0));
  put(uint16_t(1)), put(uint32_t(7)), put(uint8_t(HouseAdNetwork::Say::Loaded));
  // The checksum is 64-bit FNV-1a over everything before the end marker. The cast to uint8_t keeps
  // a byte above 127 from being sign-extended and flipping the upper bits.
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : b) h = (h ^ uint8_t(c)) * 0x100000001b3ull;
  // The marker and the checksum make up the last 12 bytes: 4 and 8.
  b += "END!";
  put(h);
  return b;
}

// What the old format has no place for must come back as empty, zero or unset, not as an error.
TEST(ReplayFile, OlderVersionsAreReadWithoutTheStoreChangesOrTheRecordedEnd) {
  const Replay r = DecodeReplay(VersionTwoFile(), "old.replay");
  EXPECT_EQ(r.seed, 9u);
  EXPECT_EQ(r.scene, "scenes/block.json");
  ASSERT_EQ(r.preferences.size(), 1u);
  EXPECT_EQ(r.preferences[0].intValue, 40);
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_TRUE(r.frames[0].input.keys.test(size_t(Key::W)));
  ASSERT_EQ(r.frames[0].adverts.size(), 1u);
  EXPECT_EQ(r.frames[0].adverts[0].id, 7u);
  EXPECT_TRUE(r.frames[0].storeChanges.empty());
  EXPECT_EQ(r.sceneDigest, 0u);
  EXPECT_FALSE(r.end.has_value());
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
    // Exact equality is meant: a step that came back even slightly rounded would make the replayed
    // game drift from the recorded one.
    EXPECT_EQ(a.step, b.step);
    EXPECT_EQ(a.input.keys, b.input.keys);
    EXPECT_EQ(a.input.mouseButtons, b.input.mouseButtons);
    EXPECT_EQ(a.input.gamepadFire, b.input.gamepadFire);
    EXPECT_EQ(a.input.gamepadLeftX, b.input.gamepadLeftX);
    EXPECT_EQ(a.input.mousePosition, b.input.mousePosition);
    EXPECT_EQ(a.pointers, b.pointers);
    EXPECT_EQ(a.restart, b.restart);
    ASSERT_EQ(a.adverts.size(), b.adverts.size());
    for (size_t k = 0; k < a.adverts.size(); ++k) {
      EXPECT_EQ(a.adverts[k].id, b.adverts[k].id);
      EXPECT_EQ(a.adverts[k].say, b.adverts[k].say);
    }
    EXPECT_EQ(a.storeChanges, b.storeChanges);
  }
  EXPECT_EQ(out.sceneDigest, in.sceneDigest);
  ASSERT_TRUE(out.end.has_value());
  EXPECT_EQ(out.end->frames, 5u);
  EXPECT_EQ(out.end->stateHash, in.end->stateHash);
}

// Gives the message a damaged file is refused with. Only ReplayError is caught, so another kind of
// exception fails the test, and "(accepted)" fails it too because it lacks the file name the
// caller looks for.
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
  flipped[12] ^= 0x10;  // in the seed: still well-formed, only the checksum tells
  std::string badVersion = good;
  // Byte 8 is the low byte of the version number.
  badVersion[8] = 9;
  std::string stray = good;
  // Puts two bytes between the last frame's data and the 12 bytes of marker and checksum.
  stray.insert(stray.size() - 12, "xy");
  std::string badChange = good;  // the kind byte of frame 3's store change, after its key
  // The key is also among the preferences near the start, so the search runs from the end. Adding
  // 6, the length of "Volume", steps past the key to the byte after it.
  badChange[good.rfind("Volume") + 6] = 7;
  // The bad step is set before encoding, so the file is well-formed and only a check of the value
  // itself can refuse it.
  const auto withStep = [](float step) {
    Replay r = Sample();
    r.frames.at(1).step = step;
    return EncodeReplay(r);
  };
  // Each case pairs a file's bytes with a piece of the message expected for it. Several are broken
  // in more than one way: the changed kind byte also upsets the checksum, yet the message must
  // name the more telling fault.
  const std::pair<std::string, std::string> cases[] = {
      {"", "not a Pebblequay replay"},
      {"PQREPLAX" + good.substr(8), "not a Pebblequay replay"},
      {good.substr(0, 30), "cut short"},
      {good.substr(0, good.size() / 2), "cut short after frame"},
      {good.substr(0, good.size() - 12), "cut short (the end marker is missing)"},
      {good.substr(0, good.size() - 1), "cut short"},
      {flipped, "damaged"},
      {badVersion, "version 9"},
      {stray, "stray bytes"},
      {badChange, "store change of unknown kind 7"},
      {withStep(std::nanf("")), "frame 1 has a frame step of"},
      {withStep(-std::numeric_limits<float>::infinity()), "frame 1 has a frame step of"},
  };
  for (const auto& [bytes, expected] : cases) {
    const std::string message = Problem(bytes);
    EXPECT_EQ(message.rfind("demo.replay: ", 0), 0u) << message;
    EXPECT_NE(message.find(expected), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
  // A file that cannot be opened is reported with the same exception type as a damaged one, so
  // callers need to catch only one.
  EXPECT_THROW(ReadReplay("/nonexistent/x.replay"), ReplayError);
}

TEST(StateHash, FollowsPosesFieldsAndPreferencesAndNothingElse) {
  // Both worlds go through the same calls and the same three steps, since the number of frames is
  // part of the hash.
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
  // A shift of 0.0001 is enough to change the hash: poses are not compared with a tolerance.
  crate->node().SetPosition({1, 2, 3.0001f});
  EXPECT_NE(HashState(a.engine()), same);
  // Putting the old value back must restore the first hash, which shows that it depends on the
  // present state and not on the changes made on the way.
  crate->node().SetPosition({1, 2, 3});
  EXPECT_EQ(HashState(a.engine()), same);
  crate->GetComponent<Camera>()->fieldOfView = 51;
  EXPECT_NE(HashState(a.engine()), same);
  crate->GetComponent<Camera>()->fieldOfView = 50;
  a.engine().preferences().SetInt("TotalCash", 10);
  EXPECT_NE(HashState(a.engine()), same);
  // Brings the second world level with the first, so the extra step that follows is the only
  // difference left between them.
  b.engine().preferences().SetInt("TotalCash", 10);
  b.Step();
  EXPECT_NE(HashState(b.engine()), HashState(a.engine()));  // one frame more
}

}  // namespace
}  // namespace pq::app
