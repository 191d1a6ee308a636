#pragma once
// Sound through SDL2: the clips of a folder of WAV files, mixed by name on SDL's audio thread.
// Mixer is the part without a device, so what it adds up can be checked on its own.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/view/audio.h"

namespace pq::sdl {

class Mixer {
 public:
  // More shots than this at once drop the oldest: a burst of fire stays loud, not muddy.
  static constexpr size_t kMaxVoices = 24;
  // The voices' sum is scaled by this first: a shot over a death over cash still fits, and the
  // limiter below only works on the rare pile-ups.
  static constexpr float kHeadroom = 0.5f;
  // No sample leaves the mixer louder than this (about −1 dB of full scale): a pile-up is turned
  // down at once, never clipped.
  static constexpr float kCeiling = 0.89f;
  // After a peak the limiter's gain comes back to 1 with this time constant.
  static constexpr float kReleaseSeconds = 0.08f;

  explicit Mixer(int sampleRate);
  int sampleRate() const { return sampleRate_; }

  // Mono samples in [-1, 1] at sampleRate(); a clip of the same name is replaced.
  void AddClip(std::string name, std::vector<float> samples);
  // Starts `clip` at `volume` (0..1); false, and nothing plays, for an unknown clip.
  bool Play(std::string_view clip, float volume);
  // Adds `frames` frames of every playing voice into `stereo` (interleaved left, right), scaled by
  // the master volume and the headroom, then through the limiter, so no sample reaches beyond
  // ±kCeiling; voices that end are dropped.
  void Mix(float* stereo, int frames);
  // The limiter's gain now: 1 unless a peak was turned down lately.
  float limiterGain() const { return limiterGain_; }

  float masterVolume() const { return master_; }
  void SetMasterVolume(float volume);
  bool muted() const { return muted_; }
  void SetMuted(bool muted) { muted_ = muted; }
  size_t voiceCount() const { return voices_.size(); }

 private:
  struct Voice {
    const std::vector<float>* samples;
    size_t next = 0;
    float volume = 1;
  };
  // Both sides are turned down together, so a loud shot does not swing to one side.
  void Limit(float* stereo, int frames);

  int sampleRate_;
  float releasePerFrame_;  // the share of the way back to 1 the gain goes in one frame
  float limiterGain_ = 1;
  float master_ = 1;
  bool muted_ = false;
  std::map<std::string, std::vector<float>, std::less<>> clips_;
  std::vector<Voice> voices_;
};

// A WAV file (any format SDL reads) as mono floats at `sampleRate`. Throws std::runtime_error
// naming the file when it cannot be read.
std::vector<float> LoadWav(const std::filesystem::path& file, int sampleRate);

class SdlAudio final : public AudioBackend {
 public:
  // Opens the default output device and loads every .wav in `folder` under its stem ("shot.wav"
  // is "shot"). Null with `error` set when there is no device or a file is unreadable.
  static std::unique_ptr<SdlAudio> Open(const std::filesystem::path& folder, std::string& error);
  ~SdlAudio() override;

  void Play(const std::string& clip, float volume) override;
  float masterVolume() const;
  void SetMasterVolume(float volume);
  bool muted() const;
  void SetMuted(bool muted);

 private:
  explicit SdlAudio(int sampleRate) : mixer_(sampleRate) {}
  static void Callback(void* self, uint8_t* stream, int bytes);
  Mixer mixer_;
  uint32_t device_ = 0;
};

}  // namespace pq::sdl
