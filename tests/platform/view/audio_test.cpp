// Sound sources and the silent backend that headless runs count plays with.

#include <gtest/gtest.h>

#include "platform/view/audio.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

SilentAudio& Silent(TestWorld& w) { return dynamic_cast<SilentAudio&>(w.engine().audio()); }

TEST(Audio, SourcesPlayThroughTheEnginesBackend) {
  TestWorld w;
  w.Load(R"({"objects": [
    {"id": "gun", "components": [{"type": "AudioSource", "clip": "shot", "volume": 0.5}]},
    {"id": "radio", "components": [{"type": "AudioSource", "clip": "music", "playOnAwake": true, "loop": true}]},
    {"id": "off", "active": false, "components": [{"type": "AudioSource", "clip": "alarm", "playOnAwake": true}]}
  ]})");
  const auto sources = w.scene().FindAll<AudioSource>();  // the inactive one is not listed
  ASSERT_EQ(sources.size(), 2u);
  AudioSource& gun = *sources[0];
  AudioSource& radio = *sources[1];
  EXPECT_TRUE(radio.loop);
  EXPECT_EQ(Silent(w).TotalPlays(), 0) << "nothing plays before the first start point";

  w.Step();
  EXPECT_EQ(radio.playCount(), 1) << "playOnAwake";
  EXPECT_EQ(Silent(w).PlayCount("music"), 1);
  EXPECT_EQ(Silent(w).PlayCount("alarm"), 0) << "inactive objects do not start";

  gun.Play();
  gun.Play();
  w.Step(5);
  EXPECT_EQ(gun.playCount(), 2);
  EXPECT_EQ(radio.playCount(), 1) << "once, not every frame";
  EXPECT_EQ(Silent(w).PlayCount("shot"), 2);
  EXPECT_EQ(Silent(w).PlayCount("never"), 0);
  EXPECT_EQ(Silent(w).TotalPlays(), 3);
}

TEST(Audio, SourcesThatCannotSoundAreNotCounted) {
  TestWorld w;
  AudioSource& source = w.Create("siren").AddComponent<AudioSource>();
  source.clip = "siren";
  source.object().SetActive(false);
  source.Play();
  source.object().SetActive(true);
  source.SetEnabled(false);
  source.Play();
  source.SetEnabled(true);
  source.clip.clear();
  source.Play();
  EXPECT_EQ(source.playCount(), 0);
  EXPECT_EQ(Silent(w).TotalPlays(), 0);

  // A new backend takes the plays from now on; null puts a silent one back.
  source.clip = "siren";
  w.engine().SetAudio(std::make_unique<SilentAudio>());
  source.Play();
  EXPECT_EQ(Silent(w).PlayCount("siren"), 1);
  w.engine().SetAudio(nullptr);
  EXPECT_EQ(Silent(w).TotalPlays(), 0);
  source.Play();
  EXPECT_EQ(Silent(w).TotalPlays(), 1);
  EXPECT_EQ(source.playCount(), 2);
}

}  // namespace
}  // namespace pq::test
