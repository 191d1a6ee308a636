/*
 * Requests wait in a pending list that Take moves out whole or DropUntaken empties; Take also
 * copies each resolved request to a second list that keeps growing.
 */
#include "platform/services/capture.h"

#include "platform/services/device.h"
#include "platform/services/log.h"
#include "platform/services/preferences.h"

namespace pq {

void ScreenCapture::Request(std::filesystem::path file, int sizeFactor, std::string countedAs) {
  pending_.push_back({std::move(file), sizeFactor < 1 ? 1 : sizeFactor, std::move(countedAs)});
}

void ScreenCapture::Failed(const CaptureRequest& request, Preferences& preferences) {
  if (request.countedAs.empty()) return;
  const int counted = preferences.GetInt(request.countedAs);
  // The count stops at 0, so a preference reset since the request does not go negative.
  if (counted > 0) preferences.SetInt(request.countedAs, counted - 1);
}

std::vector<CaptureRequest> ScreenCapture::Take(const Device& device) {
  std::vector<CaptureRequest> out = std::move(pending_);
  // A moved-from vector has no promised contents, so it is cleared before new requests arrive.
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
