#include "app/frontend/slowest_frame.h"

#include <algorithm>

namespace pq::app {

void SlowestFrame::Add(double seconds) {
  if (!(seconds >= 0)) return;  // a clock that went back, or NaN
  current_ = std::max(current_, seconds);
  windowFilled_ += seconds;
  if (windowFilled_ < kWindowSeconds) return;
  previous_ = current_;
  current_ = 0;
  windowFilled_ = 0;
}

double SlowestFrame::milliseconds() const { return std::max(current_, previous_) * 1000; }

}  // namespace pq::app
