// The executable recording a bot's minute in the block scene and playing it back.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/replay.h"
#include "platform/services/sqlite/sqlite_preferences.h"

namespace pq::test {
namespace {

struct Outcome {
  int exitCode;
  std::string out, err;
};

class RecordReplay : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("pq_replay_" + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  Outcome Start(const std::string& args) { return StartIn(args + " --scene " PQ_ASSETS_DIR "/scenes/block.json"); }
  // Without a scene of its own: the arguments name one, or the replay does.
  Outcome StartIn(const std::string& args) {
    const auto out = folder_ / "out.txt", err = folder_ / "err.txt";
    const std::string command = std::string(PQ_EXECUTABLE) + " " + args + " --quiet >" + out.string() + " 2>" + err.string();
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out), Read(err)};
  }
  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // "HASH@FRAMES" from the run's closing "state hash HASH after FRAMES frames", or empty.
  static std::string Hash(const std::string& out) {
    const size_t at = out.find("state hash ");
    if (at == std::string::npos) return "";
    std::istringstream line(out.substr(at + 11));
    std::string hash, after, frames;
    line >> hash >> after >> frames;
    return hash.size() == 16 && after == "after" ? hash + "@" + frames : "";
  }
  std::string Path(const char* name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(RecordReplay, AReplayReproducesTheRecordedStateAfter3600Frames) {
  const Outcome recorded = Start("--headless --bot --seconds 60 --seed 5 --record " + Path("bot.replay"));
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  const std::string hash = Hash(recorded.out);
  ASSERT_NE(hash, "") << recorded.out;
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
    EXPECT_EQ(r.err.rfind(Path(name) + ": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(RecordReplay, AStoreChangeFromAnotherProgramIsRecordedAtTheFrameTheGameTookItInAndReplayed) {
  // The game plays on (the bot, far longer than the test waits) while `prefs set` edits its store
  // from outside; SIGTERM then ends the run as Quit does, and the recording is written.
  const std::string data = Path("data");
  const std::string command = "exec " + std::string(PQ_EXECUTABLE) + " --headless --quiet --bot --seconds 100000 --seed 5 --data-dir " +
                              data + " --scene " PQ_ASSETS_DIR "/scenes/block.json --record " + Path("live.replay") +
                              " >" + Path("live.txt") + " 2>" + Path("live.err");
  const pid_t game = fork();
  ASSERT_GE(game, 0);
  if (game == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::filesystem::path store = PreferencesFile(data);
  for (int i = 0; i < 500 && !std::filesystem::exists(store); ++i) usleep(10'000);
  // A `prefs` that meets the store while the game is still creating it is refused; it is tried
  // again then, as a player would.
  const std::string set = std::string(PQ_EXECUTABLE) + " prefs --data-dir " + data + " set TotalCash 300 >/dev/null 2>" + Path("prefs.err");
  int setStatus = -1;
  for (int i = 0; i < 50 && setStatus != 0; ++i) {
    if (i > 0) usleep(20'000);
    setStatus = std::system(set.c_str());
  }
  ASSERT_EQ(setStatus, 0) << Read(Path("prefs.err"));
  usleep(500'000);  // thousands of frames: the game has looked at the store since
  kill(game, SIGTERM);
  int status = 0;
  waitpid(game, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << Read(Path("live.err"));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << Read(Path("live.err"));
  const std::string live = Hash(Read(Path("live.txt")));
  ASSERT_NE(live, "") << Read(Path("live.txt")) << Read(Path("live.err"));

  const app::Replay recording = app::ReadReplay(Path("live.replay"));
  size_t taken = 0;
  for (size_t i = 0; i < recording.frames.size(); ++i) {
    for (const PreferenceChange& c : recording.frames[i].storeChanges) {
      EXPECT_EQ(c.entry.key, "TotalCash") << "frame " << i;
      EXPECT_EQ(c.entry.intValue, 300) << "frame " << i;
      ++taken;
    }
  }
  EXPECT_EQ(taken, 1u) << "the one outside change, at the one frame that took it in";
  const Outcome replayed = StartIn("--headless --replay " + Path("live.replay"));
  EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(Hash(replayed.out), live);

  // Without the change the replay is another game, and it says so.
  app::Replay without = recording;
  for (app::ReplayFrame& f : without.frames) f.storeChanges.clear();
  app::WriteReplay(without, Path("without.replay"));
  const Outcome other = StartIn("--headless --replay " + Path("without.replay"));
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.err.find("did not reproduce the recorded run"), std::string::npos) << other.err;
}

TEST_F(RecordReplay, AReplayThatEndsElsewhereThanItsRecordingSaysWhyAndExitsOne) {
  const std::string scene = Path("block.json");
  std::string text = Read(PQ_ASSETS_DIR "/scenes/block.json");
  std::ofstream(scene, std::ios::binary) << text;
  const Outcome recorded = StartIn("--headless --bot --seconds 5 --seed 5 --scene " + scene + " --record " + Path("r.replay"));
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  EXPECT_EQ(StartIn("--headless --replay " + Path("r.replay")).exitCode, 0);

  // The scene edited since: the replay knows, by the digest it recorded.
  const size_t at = text.find("\"fieldOfView\": 55");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 17, "\"fieldOfView\": 56");
  std::ofstream(scene, std::ios::binary) << text;
  const Outcome edited = StartIn("--headless --replay " + Path("r.replay"));
  EXPECT_EQ(edited.exitCode, 1);
  // One line (the log's own lines aside) naming the file, both ends and the reason.
  const size_t line = edited.err.find(Path("r.replay") + ": the replay did not reproduce the recorded run (state hash ");
  ASSERT_NE(line, std::string::npos) << edited.err;
  const std::string message = edited.err.substr(line, edited.err.find('\n', line) - line);
  EXPECT_NE(message.find(" after 300 frames, recorded "), std::string::npos) << message;
  EXPECT_NE(message.find("): the scene file " + scene + " is not the one it was recorded with"), std::string::npos) << message;

  // Stopped early by a length of its own, a replay cannot tell and does not claim anything.
  EXPECT_EQ(StartIn("--headless --seconds 1 --replay " + Path("r.replay")).exitCode, 0);
}

}  // namespace
}  // namespace pq::test
