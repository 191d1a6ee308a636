// A P-key capture in a headless run with pictures: the PNG lands in the data folder's Screenshots.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/run/replay.h"
#include "support/run_executable.h"
#include "support/scratch_dir.h"

namespace pq::test {
namespace {

TEST(ScreenshotRun, ThePKeyWritesAPngOfTheFrameUnderTheDataFolder) {
  const testing_support::ScratchDir scratch;
  const std::filesystem::path& folder = scratch.Path();
  std::filesystem::create_directories(folder / "data");
  app::Replay replay;
  replay.scene = PQ_ASSETS_DIR "/scenes/block.json";
  for (int i = 0; i < 30; ++i) {
    app::ReplayFrame f;
    f.input.keys.set(size_t(Key::P), i == 10);
    replay.frames.push_back(f);
  }
  app::WriteReplay(replay, folder / "p.replay");
  // A replay keeps to the machine's default data folder: here, one under the scratch folder.
  const testing_support::ExecutableRun run = testing_support::RunExecutable(
      "--headless --quiet --replay " + (folder / "p.replay").string() + " --pictures " + (folder / "pictures").string() +
          " --picture-every 100",
      folder, "XDG_DATA_HOME=" + (folder / "data").string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int shots = 0;
  const std::filesystem::path screenshots = folder / "data" / "pebblequay" / "Screenshots";
  for (const auto& e : std::filesystem::directory_iterator(screenshots)) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.rfind("Pebblequay_", 0), 0u) << name;
    EXPECT_TRUE(name.ends_with("_Pic.png")) << name;
    std::ifstream in(e.path(), std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_GT(std::filesystem::file_size(e.path()), 10'000u);
    ++shots;
  }
  EXPECT_EQ(shots, 1);
}

}  // namespace
}  // namespace pq::test
