#pragma once
// Screen capture: a PNG of the frame as drawn, asked for during a frame and written at its end by
// whichever front end draws (the window, or the headless picture path). A run that draws nothing
// drops the requests at the end of the frame, with one warning each.

#include <filesystem>
#include <vector>

namespace pq {

class Device;
class Log;

struct CaptureRequest {
  std::filesystem::path file;  // absolute once resolved
  int sizeFactor = 1;          // the picture is the screen's size times this
};

class ScreenCapture {
 public:
  // A bare file name (no folder) is kept under the persistent data path: the platform's choice of
  // where a phone's pictures go.
  void Request(std::filesystem::path file, int sizeFactor);
  const std::vector<CaptureRequest>& pending() const { return pending_; }
  // The drawing front end takes the frame's requests once it has drawn; relative names resolved.
  std::vector<CaptureRequest> Take(const Device& device);
  // End of frame: what no one took is dropped.
  void DropUntaken(Log& log);
  // Every request taken so far, resolved (tests and the run summary).
  const std::vector<CaptureRequest>& taken() const { return taken_; }

 private:
  std::vector<CaptureRequest> pending_;
  std::vector<CaptureRequest> taken_;
};

}  // namespace pq
