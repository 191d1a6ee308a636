// The sound mixer without a device, and the committed sound files it plays.

#include <gtest/gtest.h>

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
  EXPECT_FLOAT_EQ(out[0], 0.6f);  // 0.5 + 0.2 · 0.5, on both sides
  EXPECT_FLOAT_EQ(out[1], 0.6f);
  EXPECT_FLOAT_EQ(out[2], 0.5f);  // "b" has ended
  EXPECT_EQ(m.voiceCount(), 1u);
  m.SetMasterVolume(0.5f);
  out = Mix(m, 2);
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  EXPECT_FLOAT_EQ(out[2], 0.0f);  // past the end of "a": silence, and the voice is gone
  EXPECT_EQ(m.voiceCount(), 0u);
}

TEST(Mixer, MutesClipsLimitsVoicesAndIgnoresUnknownClips) {
  Mixer m(100);
  m.AddClip("loud", std::vector<float>(10, 0.9f));
  m.Play("loud", 1);
  m.Play("loud", 1);
  EXPECT_FLOAT_EQ(Mix(m, 1)[0], 1.0f);  // 1.8 clipped
  m.SetMuted(true);
  EXPECT_FLOAT_EQ(Mix(m, 1)[0], 0.0f);
  m.SetMuted(false);
  EXPECT_FALSE(m.Play("nothing", 1));
  for (size_t i = 0; i < Mixer::kMaxVoices + 5; ++i) m.Play("loud", 0.1f);
  EXPECT_EQ(m.voiceCount(), Mixer::kMaxVoices);
  m.SetMasterVolume(7);
  EXPECT_FLOAT_EQ(m.masterVolume(), 1.0f);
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
