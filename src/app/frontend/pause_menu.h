#pragma once
// The Esc menu: resume, restart, quit, the sound's volume and mute, and the guide's hint lines. The game is paused while
// it shows.

namespace pq::app {

enum class MenuChoice { None, Resume, Restart, Quit };

struct SoundSettings {
  float volume = 1;  // 0..1
  bool muted = false;
  bool available = false;  // false without a sound device: the controls show but do nothing
};

class PauseMenu {
 public:
  bool open() const { return open_; }
  void Toggle() { open_ = !open_; }
  void Close() { open_ = false; }

  // Queues the menu (when open) on ImGui's frame; `pointsWide`, `pointsHigh` is the window in
  // ImGui's units. Returns what was picked this frame; the sound controls edit `sound` in place and
  // the hints switch `hints` (when given).
  MenuChoice Draw(float pointsWide, float pointsHigh, SoundSettings& sound, bool restartAllowed, bool* hints = nullptr);

 private:
  bool open_ = false;
};

}  // namespace pq::app
