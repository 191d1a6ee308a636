#pragma once
// What the game knows about the machine it runs on: the kind of device, and where its saved data
// lives. Every value can be set, so tests and the desktop build can pose as a phone.

#include <filesystem>
#include <optional>

#include "platform/services/number_format.h"

namespace pq {

class Device {
 public:
  Device() = default;

  // Phones and tablets (touch controls, smaller UI). Desktop unless set.
  bool IsHandheld() const { return handheld_; }
  void SetHandheld(bool handheld) { handheld_ = handheld; }

  // For the few iOS-only behaviours; false unless set.
  bool IsIos() const { return ios_; }
  void SetIos(bool ios) { ios_ = ios; }

  // How the player reads numbers (digit groups): from the environment's locale.
  const NumberCulture& numberCulture() const { return culture_; }

  // The folder for data that outlives the process (preferences, saves). Not created here: call
  // CreateFolder before writing. DefaultDataPath() unless SetPersistentDataPath was called.
  std::filesystem::path PersistentDataPath() const;
  // An empty path goes back to the default.
  void SetPersistentDataPath(const std::filesystem::path& folder);

  // Creates the folder and any missing parents. True if the folder exists afterwards; false on
  // any failure (including a file already standing at that path), never throws.
  bool CreateFolder(const std::filesystem::path& folder) const;
  // True only for an existing directory; never throws.
  bool FolderExists(const std::filesystem::path& folder) const;

  // $XDG_DATA_HOME/pebblequay, else $HOME/.local/share/pebblequay, else ./pebblequay-data when
  // neither is set (a stripped-down CI or service environment). Read from the environment on each
  // call.
  static std::filesystem::path DefaultDataPath();

 private:
  bool handheld_ = false;
  bool ios_ = false;
  std::optional<std::filesystem::path> dataPath_;
  NumberCulture culture_ = NumberCulture::FromEnvironment();
};

}  // namespace pq
