#pragma once
// Sound: the engine hands every clip it plays to one AudioBackend. Headless runs and tests keep the
// default SilentAudio, which only counts; a front end installs a real mixer with Engine::SetAudio.

#include <map>
#include <string>
#include <string_view>

#include "platform/math.h"
#include "platform/scene/component.h"

namespace pq {

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // One shot of `clip` (a name the front end maps to a sound file) at `volume` in [0, 1].
  virtual void Play(const std::string& clip, float volume) = 0;
};

// Plays nothing; remembers how often each clip was asked for.
class SilentAudio final : public AudioBackend {
 public:
  void Play(const std::string& clip, float volume) override;
  int PlayCount(std::string_view clip) const;
  int TotalPlays() const { return total_; }

 private:
  std::map<std::string, int, std::less<>> counts_;
  int total_ = 0;
};

// A sound that belongs to an object (a gun's shot, a cash pick-up).
class AudioSource : public Component {
 public:
  static constexpr std::string_view kTypeName = "AudioSource";
  using Base = Component;

  std::string clip;
  float volume = 1;          // 0..1, clamped when played
  bool playOnAwake = false;  // plays once when the source starts
  // Kept for front ends that mix continuous sounds; the backend itself is only ever asked for
  // one shot per Play.
  bool loop = false;

  // Plays the clip through the engine's backend. Does nothing while the source is not live or has
  // no clip, and then is not counted.
  void Play();
  // Plays that went through since the source was created.
  int playCount() const { return playCount_; }

  // At the first start point after the source came to life.
  void OnStart() override;

  static void Reflect(TypeBuilder<AudioSource>& t);

 private:
  int playCount_ = 0;
};

}  // namespace pq
