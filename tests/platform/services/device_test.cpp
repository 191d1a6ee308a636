/*
 * Checks a Device's platform flags, its choice of data folder and its folder creation. The path
 * tests steer that choice through environment variables, which belong to the whole process, so
 * each override must stay in scope until the path has been read and is undone afterwards. The
 * folder tests work inside a scratch directory.
 */
#include "platform/services/device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/scratch_dir.h"

namespace pq {
namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one test and puts the old value back.
class EnvOverride {
 public:
  EnvOverride(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      // Copied, because the pointer from getenv may not survive the setenv that follows.
      old_ = old;
    }
    Apply(value);
  }
  // A copy would restore the old value a second time, at the wrong moment.
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;
  ~EnvOverride() { Apply(old_ ? old_->c_str() : nullptr); }

 private:
  void Apply(const char* value) {
    // Null removes the variable, while "" sets it to empty; the path test needs both.
    if (value == nullptr) {
      ::unsetenv(name_.c_str());
    } else {
      ::setenv(name_.c_str(), value, 1);
    }
  }

  std::string name_;
  std::optional<std::string> old_;
};

TEST(DeviceTest, IsADesktopUntilToldOtherwise) {
  Device device;
  EXPECT_FALSE(device.IsHandheld());
  EXPECT_FALSE(device.IsIos());
  device.SetHandheld(true);
  device.SetIos(true);
  EXPECT_TRUE(device.IsHandheld());
  EXPECT_TRUE(device.IsIos());
}

struct DataPathCase {
  const char* xdg;
  const char* home;
  const char* expected;
};

TEST(DeviceTest, DefaultDataPathFollowsXdgThenHome) {
  // An XDG path counts only if it is absolute, so null, empty and relative ones all fall through
  // to HOME. With neither, a relative folder name is left.
  const DataPathCase cases[] = {
      {"/xdg/data", "/home/p", "/xdg/data/pebblequay"},
      {nullptr, "/home/p", "/home/p/.local/share/pebblequay"},
      {"", "/home/p", "/home/p/.local/share/pebblequay"},
      {"relative/data", "/home/p", "/home/p/.local/share/pebblequay"},
      {nullptr, nullptr, "pebblequay-data"},
  };
  for (const auto& [xdg, home, expected] : cases) {
    const EnvOverride xdgOverride("XDG_DATA_HOME", xdg);
    const EnvOverride homeOverride("HOME", home);
    // Streaming a null const char* is undefined, hence the substitute text.
    EXPECT_EQ(Device::DefaultDataPath(), fs::path(expected)) << (xdg ? xdg : "(unset)");
  }
}

TEST(DeviceTest, PersistentDataPathCanBeRedirectedAndReset) {
  const EnvOverride xdg("XDG_DATA_HOME", "/xdg");
  Device device;
  EXPECT_EQ(device.PersistentDataPath(), fs::path("/xdg/pebblequay"));
  device.SetPersistentDataPath("/tmp/elsewhere");
  EXPECT_EQ(device.PersistentDataPath(), fs::path("/tmp/elsewhere"));
  // An empty path drops the redirection, and the default applies again.
  device.SetPersistentDataPath({});
  EXPECT_EQ(device.PersistentDataPath(), fs::path("/xdg/pebblequay"));
}

TEST(DeviceTest, CreateFolderMakesParentsAndAcceptsExisting) {
  const testing_support::ScratchDir scratch;
  const Device device;
  const fs::path nested = scratch.Path() / "a" / "b" / "c";

  EXPECT_FALSE(device.FolderExists(nested));
  EXPECT_TRUE(device.CreateFolder(nested));
  EXPECT_TRUE(device.FolderExists(nested));
  EXPECT_TRUE(device.CreateFolder(nested));
}

TEST(DeviceTest, CreateFolderFailsWhereAFileStands) {
  const testing_support::ScratchDir scratch;
  const Device device;
  const fs::path file = scratch.Path() / "taken";
  // The temporary stream closes at the end of this statement, so the file is in place for the
  // checks.
  std::ofstream(file) << "x";

  EXPECT_FALSE(device.CreateFolder(file));
  EXPECT_FALSE(device.FolderExists(file));
  EXPECT_FALSE(device.CreateFolder(file / "below"));
  EXPECT_TRUE(fs::is_regular_file(file));
}

}  // namespace
}  // namespace pq
