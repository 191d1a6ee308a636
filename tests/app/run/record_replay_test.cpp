// The executable recording a bot's minute in the block scene and playing it back.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/run_executable.h"
#include "support/scratch_dir.h"

namespace pq::test {
namespace {

using Outcome = testing_support::ExecutableRun;

// Runs the built executable in a scratch folder and compares runs by the state hash they print at
// the end. Start adds the quiet flag and the block scene to the arguments it is given, and Path
// names the replay files. Hash boils the closing line down to one string, which matches another
// when both the state and the frame count agree. A recording has to finish before its replay
// starts, since the file is what carries the game from one run to the other.
class RecordReplay : public testing::Test {
 protected:
  Outcome Start(const std::string& args) {
    return testing_support::RunExecutable(args + " --quiet --scene " PQ_ASSETS_DIR "/scenes/block.json", folder_);
  }
  static std::string Read(const std::filesystem::path& p) { return testing_support::ReadWhole(p); }
  // "HASH@FRAMES" from the run's closing "state hash HASH after FRAMES frames", or empty.
  static std::string Hash(const std::string& out) {
    const size_t at = out.find("state hash ");
    if (at == std::string::npos) return "";
    // "state hash " is 11 characters, so reading starts at the hash: "state hash 0123456789abcdef
    // after 3600 frames" gives "0123456789abcdef@3600".
    std::istringstream line(out.substr(at + 11));
    std::string hash, after, frames;
    line >> hash >> after >> frames;
    return hash.size() == 16 && after == "after" ? hash + "@" + frames : "";
  }
  std::string Path(const char* name) const { return (folder_ / name).string(); }

  // Declared before folder_, which refers to the path held in here.
  const testing_support::ScratchDir scratch_;
  const std::filesystem::path& folder_ = scratch_.Path();
};

TEST_F(RecordReplay, AReplayReproducesTheRecordedStateAfter3600Frames) {
  const Outcome recorded = Start("--headless --bot --seconds 60 --seed 5 --record " + Path("bot.replay"));
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  const std::string hash = Hash(recorded.out);
  ASSERT_NE(hash, "") << recorded.out;
  // Sixteen digits and the "@" take up places 0 to 16, so the frame count starts at 17; 60 seconds
  // at 60 frames each is 3600.
  EXPECT_EQ(hash.substr(17), "3600");
  const Outcome replayed = Start("--headless --replay " + Path("bot.replay"));
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(Hash(replayed.out), hash);
  // Another seed is another game: the hash does tell runs apart.
  const Outcome other = Start("--headless --bot --seconds 60 --seed 6");
  EXPECT_NE(Hash(other.out), hash);
}

TEST_F(RecordReplay, AReplayKeepsWhatTheAdNetworkAnsweredWhateverTheNetworkSaysNow) {
  const Outcome recorded = Start("--headless --bot --seconds 20 --seed 5 --ads flaky --record " + Path("ads.replay"));
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  // If the replay asked the network again, "never" would give other answers than "flaky" did.
  const Outcome replayed = Start("--headless --ads never --replay " + Path("ads.replay"));
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(Hash(replayed.out), Hash(recorded.out));
}

TEST_F(RecordReplay, ACutShortReplayIsRefusedWithOneMessageAndExitTwo) {
  ASSERT_EQ(Start("--headless --bot --seconds 1 --record " + Path("short.replay")).exitCode, 0);
  const std::string bytes = Read(Path("short.replay"));
  std::ofstream(Path("cut.replay"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(Path("junk.replay"), std::ios::binary) << "hello";
  for (const char* name : {"cut.replay", "junk.replay", "missing.replay"}) {
    SCOPED_TRACE(name);
    const Outcome r = Start("--headless --replay " + Path(name));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    // Searching backwards from position 0 can match only at the very start, so the message has to
    // open with the path.
    EXPECT_EQ(r.err.rfind(Path(name) + ": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace pq::test
