#pragma once
// The built `pebblequay` run as a player or a script runs it: its exit code and what it printed.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace pq::testing_support {

struct ExecutableRun {
  int exitCode = -1;  // -1 when it did not exit by itself (a signal)
  std::string out, err;
};

inline std::string ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `args`: the command line after the program's name, as a shell reads it; `environment`:
// assignments put before the command ("NAME=value ..."). What it prints is kept in `folder`
// (out.txt, err.txt) until the next run there.
inline ExecutableRun RunExecutable(const std::string& args, const std::filesystem::path& folder,
                                   const std::string& environment = "") {
  const auto out = folder / "out.txt", err = folder / "err.txt";
  const std::string command =
      environment + " " + std::string(PQ_EXECUTABLE) + " " + args + " >" + out.string() + " 2>" + err.string();
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(out), ReadWhole(err)};
}

}  // namespace pq::testing_support
