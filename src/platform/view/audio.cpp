/*
 * Sends a source's clip to the engine's audio backend, and provides a silent backend that tallies
 * requests per clip and overall.
 */
#include "platform/view/audio.h"

#include <algorithm>

#include "platform/engine.h"

namespace pq {

const TypeRegistration<AudioSource> kAudioSourceType;

void SilentAudio::Play(const std::string& clip, float /*volume*/) {
  ++counts_[clip];
  ++total_;
}

int SilentAudio::PlayCount(std::string_view clip) const {
  // A lookup with find adds no entry for an unplayed clip, which operator[] would.
  auto it = counts_.find(clip);
  return it == counts_.end() ? 0 : it->second;
}

void AudioSource::Play() {
  if (!IsLive() || clip.empty()) return;
  // The field keeps its raw value: at 1.5 the backend gets 1.
  engine().audio().Play(clip, std::clamp(volume, 0.0f, 1.0f));
  ++playCount_;
}

void AudioSource::OnStart() {
  if (playOnAwake) Play();
}

void AudioSource::Reflect(TypeBuilder<AudioSource>& t) {
  t.Field("clip", &AudioSource::clip)
      .Field("volume", &AudioSource::volume)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Field("loop", &AudioSource::loop)
      .Method("Play", &AudioSource::Play);
}

}  // namespace pq
