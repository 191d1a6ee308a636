// The sound mixer without a device, and the committed sound files it plays.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/sdl/sdl_audio.h"

namespace pq::sdl {
namespace {

std::vector<float> Mix(Mixer& m, int frames) {
  std::vector<float> out(size_t(frames) * 2, 0.0f);
  m.Mix(out.data(), frames);
  return out;
}

TEST(Mixer, AddsVoicesScaledByTheirVolumeAndTheMaster) {
  Mixer m(100);
  m.AddClip("a", {0.5f, 0.5f, 0.5f});
  m.AddClip("b", {0.2f});
  EXPECT_TRUE(m.Play("a", 1));
  EXPECT_TRUE(m.Play("b", 0.5f));
  auto out = Mix(m, 2);
  constexpr float h = Mixer::kHeadroom;
  EXPECT_FLOAT_EQ(out[0], 0.6f * h);  // 0.5 + 0.2 · 0.5, on both sides
  EXPECT_FLOAT_EQ(out[1], 0.6f * h);
  EXPECT_FLOAT_EQ(out[2], 0.5f * h);  // "b" has ended
  EXPECT_EQ(m.voiceCount(), 1u);
  m.SetMasterVolume(0.5f);
  out = Mix(m, 2);
  EXPECT_FLOAT_EQ(out[0], 0.25f * h);
  EXPECT_FLOAT_EQ(out[2], 0.0f);  // past the end of "a": silence, and the voice is gone
  EXPECT_EQ(m.voiceCount(), 0u);
}

TEST(Mixer, MutesClipsLimitsVoicesAndIgnoresUnknownClips) {
  Mixer m(100);
  m.AddClip("loud", std::vector<float>(10, 0.9f));
  m.Play("loud", 1);
  m.Play("loud", 1);
  EXPECT_FLOAT_EQ(Mix(m, 1)[0], Mixer::kCeiling);  // 1.8 turned down, not clipped at full scale
  m.SetMuted(true);
  EXPECT_FLOAT_EQ(Mix(m, 1)[0], 0.0f);
  m.SetMuted(false);
  EXPECT_FALSE(m.Play("nothing", 1));
  for (size_t i = 0; i < Mixer::kMaxVoices + 5; ++i) m.Play("loud", 0.1f);
  EXPECT_EQ(m.voiceCount(), Mixer::kMaxVoices);
  m.SetMasterVolume(7);
  EXPECT_FLOAT_EQ(m.masterVolume(), 1.0f);
}

// The worst pile-up: every voice a full-scale clip at full volume. Nothing reaches the ceiling's
// far side, the wave keeps its shape (turned down, not flattened), and once the pile-up is over a
// lone quiet voice is back at its own level within half a second.
TEST(Mixer, APileUpIsTurnedDownBelowFullScaleAndTheGainComesBack) {
  constexpr int kRate = 48000;
  Mixer m(kRate);
  std::vector<float> loud(size_t(kRate) / 2);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i / 40) % 2 ? 1.0f : -1.0f;  // a 600 Hz square wave
  m.AddClip("loud", loud);
  m.AddClip("quiet", std::vector<float>(size_t(kRate), 0.2f));
  for (size_t i = 0; i < Mixer::kMaxVoices; ++i) m.Play("loud", 1);
  const auto burst = Mix(m, kRate / 2);
  float peak = 0;
  for (float s : burst) peak = std::max(peak, std::abs(s));
  EXPECT_LE(peak, Mixer::kCeiling);
  EXPECT_GT(peak, Mixer::kCeiling * 0.99f);
  constexpr size_t kFrame = kRate / 8;  // interleaved: frame f is at 2f and 2f + 1
  EXPECT_FLOAT_EQ(burst[2 * kFrame], -burst[2 * (kFrame + 40)]);  // still a square wave, half a cycle on
  EXPECT_EQ(m.voiceCount(), 0u);
  EXPECT_LT(m.limiterGain(), 0.1f);

  m.Play("quiet", 1);
  const auto after = Mix(m, kRate / 2);
  EXPECT_NEAR(after[after.size() - 2], 0.2f * Mixer::kHeadroom, 1e-3f);
  EXPECT_GT(m.limiterGain(), 0.99f);

  // Broken samples are silence, not a stuck limiter.
  m.AddClip("broken", {std::nanf(""), std::numeric_limits<float>::infinity(), 0.1f});
  m.Play("broken", 1);
  const auto broken = Mix(m, 3);
  for (float s : broken) EXPECT_TRUE(std::isfinite(s) && std::abs(s) <= Mixer::kCeiling) << s;
}

TEST(SoundFiles, EveryClipTheGameNamesLoadsAndAMissingFileIsNamed) {
  for (const char* clip : {"shot", "death", "cash", "explosion", "glass"}) {
    SCOPED_TRACE(clip);
    const auto samples = LoadWav(std::string(PQ_ASSETS_DIR) + "/sounds/" + clip + ".wav", 48000);
    EXPECT_GT(samples.size(), 48000u / 20);  // at least 50 ms
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.5f);
    EXPECT_LE(peak, 1.0f);
  }
  try {
    LoadWav("/nonexistent/boom.wav", 48000);
    FAIL() << "a missing file loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/boom.wav"), std::string::npos);
  }
}

}  // namespace
}  // namespace pq::sdl
