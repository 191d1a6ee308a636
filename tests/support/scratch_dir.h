#pragma once
// A fresh, empty folder per test under the system's temporary folder, removed with everything in
// it when the test ends.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace pq::testing_support {

class ScratchDir {
 public:
  ScratchDir() : path_(MakeUnique()) { std::filesystem::create_directories(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& Path() const { return path_; }

 private:
  // Tests of one binary can run as parallel processes, so the pid is part of the name.
  static std::filesystem::path MakeUnique() {
    static std::atomic<int> counter{0};
    for (;;) {
      std::string name = "pq-test-";
      name.append(std::to_string(::getpid())).append("-").append(std::to_string(counter++));
      const auto candidate = std::filesystem::temp_directory_path() / name;
      if (!std::filesystem::exists(candidate)) {
        return candidate;
      }
    }
  }

  std::filesystem::path path_;
};

}  // namespace pq::testing_support
