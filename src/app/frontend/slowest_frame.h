#pragma once
// The longest time between two drawn frames over the last second or two, for the debug line: one
// slow frame (a hitch, a garbage-collecting browser, a shader compiled late) vanishes into a frame
// rate averaged over half a second, but stays readable here for a moment.

namespace pq::app {

class SlowestFrame {
 public:
  // The time since the frame drawn before, in seconds (real time).
  void Add(double seconds);
  // The longest of the current window and the whole one before it; 0 before any frame.
  double milliseconds() const;
  // Slower than this reads as a hitch: under 20 frames per second.
  static constexpr double kSlowMilliseconds = 50;

 private:
  static constexpr double kWindowSeconds = 1;
  double windowFilled_ = 0;
  double current_ = 0;
  double previous_ = 0;
};

}  // namespace pq::app
