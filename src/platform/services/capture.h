#pragma once
// Screen capture: a PNG of the frame as drawn, asked for during a frame and written at its end by
// whichever front end draws (the window, or the headless picture path). A run that draws nothing
// drops the requests at the end of the frame, with one warning each.

#include <filesystem>
#include <string>
#include <vector>

namespace pq {

class Device;
class Log;
class Preferences;

struct CaptureRequest {
  std::filesystem::path file;  // absolute once resolved
  int sizeFactor = 1;          // the picture is the screen's size times this
  // The integer preference the asker counted this picture under, if any: a picture that cannot be
  // written is taken back from it.
  std::string countedAs;
};

class ScreenCapture {
 public:
  // A bare file name (no folder) is kept under the persistent data path: the platform's choice of
  // where a phone's pictures go.
  void Request(std::filesystem::path file, int sizeFactor, std::string countedAs = {});
  const std::vector<CaptureRequest>& pending() const { return pending_; }
  // The drawing front end takes the frame's requests once it has drawn; relative names resolved.
  std::vector<CaptureRequest> Take(const Device& device);
  // The front end could not write a taken request's picture (and has said why).
  void Failed(const CaptureRequest& request, Preferences& preferences);
  // End of frame: what no one took is dropped.
  void DropUntaken(Log& log);
  // Every request taken so far, resolved (tests and the run summary).
  const std::vector<CaptureRequest>& taken() const { return taken_; }

 private:
  std::vector<CaptureRequest> pending_;
  std::vector<CaptureRequest> taken_;
};

}  // namespace pq
