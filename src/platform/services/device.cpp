#include "platform/services/device.h"

#include <cstdlib>
#include <system_error>

namespace pq {

namespace {

constexpr const char* kGameFolder = "pebblequay";

// The XDG rules say a relative value is to be ignored, and so is an empty one.
std::optional<std::filesystem::path> AbsoluteFromEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  std::filesystem::path path(value);
  if (!path.is_absolute()) {
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::filesystem::path Device::PersistentDataPath() const {
  return dataPath_ ? *dataPath_ : DefaultDataPath();
}

void Device::SetPersistentDataPath(const std::filesystem::path& folder) {
  if (folder.empty()) {
    dataPath_.reset();
  } else {
    dataPath_ = folder;
  }
}

bool Device::CreateFolder(const std::filesystem::path& folder) const {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // create_directories reports no error when the path exists as a directory, and an error when a
  // file stands in the way; checking afterwards covers both and a race with another creator.
  return FolderExists(folder);
}

bool Device::FolderExists(const std::filesystem::path& folder) const {
  std::error_code error;
  return std::filesystem::is_directory(folder, error);
}

std::filesystem::path Device::DefaultDataPath() {
  if (const auto xdg = AbsoluteFromEnv("XDG_DATA_HOME")) {
    return *xdg / kGameFolder;
  }
  if (const auto home = AbsoluteFromEnv("HOME")) {
    return *home / ".local" / "share" / kGameFolder;
  }
  return std::filesystem::path("pebblequay-data");
}

}  // namespace pq
