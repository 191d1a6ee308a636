/*
 * Loads WAV clips as mono floats, mixes the playing ones into stereo and feeds an SDL output
 * device. Open fills the mixer while the device is still paused, then starts it; from there SDL
 * calls Callback, which clears the buffer and has Mix add the voices and limit the sum. Play,
 * SetMasterVolume and SetMuted change the same mixer from the caller's side, so they hold the
 * device lock, which keeps the callback out meanwhile.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace pq::sdl {

// --- Mixer ---------------------------------------------------------------------------------------

Mixer::Mixer(int sampleRate)
    : sampleRate_(sampleRate),
      releasePerFrame_(1.0f - std::exp(-1.0f / (float(std::max(sampleRate, 1)) * kReleaseSeconds))) {}

void Mixer::AddClip(std::string name, std::vector<float> samples) {
  // Voices point into the clip they play: drop those before the samples go.
  const auto it = clips_.find(name);
  // Only a replaced clip needs this: a map's nodes stay put, so adding another name moves no
  // vector a voice points to. A voice left on a shorter replacement could have `next` beyond its
  // end, and the subtraction in Mix would wrap.
  if (it != clips_.end()) {
    std::erase_if(voices_, [&](const Voice& v) { return v.samples == &it->second; });
  }
  clips_[std::move(name)] = std::move(samples);
}

bool Mixer::Play(std::string_view clip, float volume) {
  const auto it = clips_.find(clip);
  if (it == clips_.end()) return false;
  // Voices are appended and removals keep their order, so the front one started longest ago.
  if (voices_.size() >= kMaxVoices) voices_.erase(voices_.begin());
  voices_.push_back({&it->second, 0, std::clamp(volume, 0.0f, 1.0f)});
  return true;
}

void Mixer::SetMasterVolume(float volume) { master_ = std::clamp(volume, 0.0f, 1.0f); }

void Mixer::Mix(float* stereo, int frames) {
  // Muting only zeroes the gain: voices still advance and end, so unmuting joins a running clip
  // part way through.
  const float gain = (muted_ ? 0.0f : master_) * kHeadroom;
  for (Voice& v : voices_) {
    const size_t left = v.samples->size() - v.next;
    // A negative `frames` becomes 0 before the cast, which would otherwise make it huge. An empty
    // clip also gets 0 here and is dropped below.
    const size_t n = std::min(left, size_t(std::max(frames, 0)));
    const float g = v.volume * gain;
    for (size_t i = 0; i < n; ++i) {
      const float s = (*v.samples)[v.next + i] * g;
      stereo[2 * i] += s;
      stereo[2 * i + 1] += s;
    }
    v.next += n;
  }
  std::erase_if(voices_, [](const Voice& v) { return v.next >= v.samples->size(); });
  Limit(stereo, frames);
}

void Mixer::Limit(float* stereo, int frames) {
  for (int i = 0; i < frames; ++i) {
    float& left = stereo[2 * i];
    float& right = stereo[2 * i + 1];
    // The gain recovers first, then the check below may cut it again. At 48000 Hz the time
    // constant spans 3840 frames, so one frame closes about 1/3840 of the gap to 1.
    limiterGain_ += (1.0f - limiterGain_) * releasePerFrame_;
    // A NaN or an infinity from a broken clip would defeat the sums below: silence it instead.
    if (!std::isfinite(left)) left = 0;
    if (!std::isfinite(right)) right = 0;
    const float peak = std::max(std::fabs(left), std::fabs(right));
    // A peak of 1.78 at gain 1 sets the gain to 0.5, and that sample leaves at 0.89. The clamps
    // below catch what rounding leaves over.
    if (peak * limiterGain_ > kCeiling) limiterGain_ = kCeiling / peak;
    left = std::clamp(left * limiterGain_, -kCeiling, kCeiling);
    right = std::clamp(right * limiterGain_, -kCeiling, kCeiling);
  }
}

// --- files ---------------------------------------------------------------------------------------

std::vector<float> LoadWav(const std::filesystem::path& file, int sampleRate) {
  SDL_AudioSpec format;
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(file.c_str(), &format, &data, &length)) {
    throw std::runtime_error(file.string() + ": " + SDL_GetError());
  }
  SDL_AudioStream* stream = SDL_NewAudioStream(format.format, format.channels, format.freq, AUDIO_F32SYS, 1, sampleRate);
  if (!stream) {
    SDL_FreeWAV(data);
    throw std::runtime_error(file.string() + ": " + SDL_GetError());
  }
  const int put = SDL_AudioStreamPut(stream, data, int(length));
  SDL_FreeWAV(data);
  // Flushing releases the tail the converter holds back while it waits for more input; without it
  // the count below would miss the clip's end.
  SDL_AudioStreamFlush(stream);
  std::vector<float> samples(size_t(SDL_AudioStreamAvailable(stream)) / sizeof(float));
  const int got = put == 0 ? SDL_AudioStreamGet(stream, samples.data(), int(samples.size() * sizeof(float))) : -1;
  SDL_FreeAudioStream(stream);
  if (got < 0) throw std::runtime_error(file.string() + ": cannot convert the samples");
  samples.resize(size_t(got) / sizeof(float));
  // Resampling rings a little past a loud file's peaks.
  for (float& s : samples) s = std::clamp(s, -1.0f, 1.0f);
  return samples;
}

// --- SdlAudio ------------------------------------------------------------------------------------

std::unique_ptr<SdlAudio> SdlAudio::Open(const std::filesystem::path& folder, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no sound: ") + SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;  // about 11 ms: a shot is heard in the frame it is fired
  want.callback = &SdlAudio::Callback;
  SDL_AudioSpec have{};
  // Nothing may differ from what was asked: SDL converts for devices that want something else,
  // so the mixer only ever deals with stereo floats.
  std::unique_ptr<SdlAudio> audio(new SdlAudio(want.freq));
  want.userdata = audio.get();
  audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio->device_ == 0) {
    error = std::string("no sound device: ") + SDL_GetError();
    // The destructor skips its cleanup while device_ is 0, so the subsystem is given back here.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  try {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (entry.path().extension() != ".wav") continue;
      audio->mixer_.AddClip(entry.path().stem().string(), LoadWav(entry.path(), want.freq));
    }
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;  // closes the device
  }
  SDL_PauseAudioDevice(audio->device_, 0);
  return audio;
}

SdlAudio::~SdlAudio() {
  if (device_ != 0) {
    // Closing the device ends the callbacks before mixer_, which they use, is destroyed.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SdlAudio::Callback(void* self, uint8_t* stream, int bytes) {
  std::memset(stream, 0, size_t(bytes));
  auto* audio = static_cast<SdlAudio*>(self);
  // A stereo frame is two floats, 8 bytes, so 4096 bytes make 512 frames.
  audio->mixer_.Mix(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
}

void SdlAudio::Play(const std::string& clip, float volume) {
  SDL_LockAudioDevice(device_);
  mixer_.Play(clip, volume);
  SDL_UnlockAudioDevice(device_);
}

float SdlAudio::masterVolume() const { return mixer_.masterVolume(); }
bool SdlAudio::muted() const { return mixer_.muted(); }

void SdlAudio::SetMasterVolume(float volume) {
  SDL_LockAudioDevice(device_);
  mixer_.SetMasterVolume(volume);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::SetMuted(bool muted) {
  SDL_LockAudioDevice(device_);
  mixer_.SetMuted(muted);
  SDL_UnlockAudioDevice(device_);
}

}  // namespace pq::sdl
