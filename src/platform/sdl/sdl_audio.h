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

  explicit Mixer(int sampleRate) : sampleRate_(sampleRate) {}
  int sampleRate() const { return sampleRate_; }

  // Mono samples in [-1, 1] at sampleRate(); a clip of the same name is replaced.
  void AddClip(std::string name, std::vector<float> samples);
  // Starts `clip` at `volume` (0..1); false, and nothing plays, for an unknown clip.
  bool Play(std::string_view clip, float volume);
  // Adds `frames` frames of every playing voice into `stereo` (interleaved left, right), scaled by
  // the master volume and clipped to [-1, 1]; voices that end are dropped.
  void Mix(float* stereo, int frames);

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
  int sampleRate_;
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
