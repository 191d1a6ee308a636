// Whole-file writes go through a neighbour that nobody else can have prepared.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/run/file_write.h"
#include "support/scratch_dir.h"

namespace pq::test {
namespace {

// Returns the file's bytes, following a link if the path is one. A missing file reads as empty
// text.
std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WholeFileWrite, ALinkPlantedWhereTheNeighbourWouldGoIsNeverFollowed) {
  testing_support::ScratchDir dir;
  const auto target = dir.Path() / "summary.json";
  const auto victim = dir.Path() / "victim.txt";
  std::ofstream(victim) << "precious";
  // Every name an attacker could guess: the old fixed neighbour and one per process id around ours.
  for (int pid = int(::getpid()) - 2; pid <= int(::getpid()) + 2; ++pid) {
    // Links are laid at five names, the target's own plus ".tmp-" and a process id. For process
    // 100 they run from summary.json.tmp-98 to summary.json.tmp-102.
    std::filesystem::path planted = target;
    planted += ".tmp-" + std::to_string(pid);
    std::filesystem::create_symlink(victim, planted);
  }
  std::string error;
  ASSERT_TRUE(app::WriteWholeFile(target, "{\"frames\": 1}", error)) << error;
  // A write that went through one of the links would have replaced this text.
  EXPECT_EQ(Read(victim), "precious");
  EXPECT_EQ(Read(target), "{\"frames\": 1}");
  EXPECT_FALSE(std::filesystem::is_symlink(target));
}

TEST(WholeFileWrite, ReplacesALinkAtTheTargetItselfAndLeavesNoNeighbourBehind) {
  testing_support::ScratchDir dir;
  const auto target = dir.Path() / "out.replay";
  const auto victim = dir.Path() / "victim.txt";
  std::ofstream(victim) << "precious";
  // Opening the target for writing would follow this link and overwrite the other file, so the
  // link itself has to be replaced.
  std::filesystem::create_symlink(victim, target);
  std::string error;
  ASSERT_TRUE(app::WriteWholeFile(target, "new", error)) << error;
  EXPECT_EQ(Read(victim), "precious");
  EXPECT_EQ(Read(target), "new");
  size_t files = 0;
  // Two entries are expected, the target and the file the link pointed to. A third would be a
  // leftover temporary.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 2u) << "a neighbour was left behind";
}

}  // namespace
}  // namespace pq::test
