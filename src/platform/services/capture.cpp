#include "platform/services/capture.h"

#include "platform/services/device.h"
#include "platform/services/log.h"

namespace pq {

void ScreenCapture::Request(std::filesystem::path file, int sizeFactor) {
  pending_.push_back({std::move(file), sizeFactor < 1 ? 1 : sizeFactor});
}

std::vector<CaptureRequest> ScreenCapture::Take(const Device& device) {
  std::vector<CaptureRequest> out = std::move(pending_);
  pending_.clear();
  for (CaptureRequest& r : out) {
    if (r.file.is_relative()) r.file = device.PersistentDataPath() / r.file;
    taken_.push_back(r);
  }
  return out;
}

void ScreenCapture::DropUntaken(Log& log) {
  for (const CaptureRequest& r : pending_)
    log.Warn("No picture for " + r.file.string() + ": nothing is drawn in this run");
  pending_.clear();
}

}  // namespace pq
