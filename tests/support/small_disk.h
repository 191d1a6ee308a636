#pragma once
// A folder on a disk of its own, for tests of what the game does when writing fails: a tiny
// tmpfs that can be filled up or made read-only. Mounting needs the right to mount (root on most
// test machines); where it is missing, `ok()` is false and the test skips itself.

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace pq::test {

class SmallDisk {
 public:
  explicit SmallDisk(const std::string& name, size_t kilobytes = 256)
      : folder_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool ok() const { return mounted_; }
  const std::filesystem::path& folder() const { return folder_; }

  // Takes every byte left, so the next write of any size fails with "no space".
  void Fill() {
    std::ofstream fill(folder_ / ".fill", std::ios::binary | std::ios::app);
    const std::string block(4096, 'x');
    while (fill.write(block.data(), std::streamsize(block.size()))) {
    }
    // The last partial block: byte by byte until nothing more fits.
    fill.clear();
    while (fill.put('x') && fill.flush()) {
    }
  }
  // What is there stays readable; nothing can be created or changed, not even by root.
  bool MakeReadOnly() {
    return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

}  // namespace pq::test
