// The executable as a player or a developer runs it.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "app/run/replay.h"
#include "platform/services/folder_claim.h"
#include "platform/services/sqlite/sqlite_preferences.h"
#include "support/run_executable.h"
#include "support/scratch_dir.h"
#include "support/small_disk.h"

namespace pq::test {
namespace {

// Starts the built executable as a separate process and judges it from outside, by its exit code,
// its output and the files it leaves. The fixture gives each test a scratch folder for scenes,
// replays, summaries and the game's data. Exit code 0 means the run did its work, 2 that it was
// refused before playing, and 1 that it played but could not save or write something. Runs that
// belong together, such as a recording and its replay, meet only through files, so their order
// matters. Tests that need a GL context or a small disk skip themselves where there is none.
const std::string kBlock = PQ_ASSETS_DIR "/scenes/block.json";

using Outcome = testing_support::ExecutableRun;

class Runner : public testing::Test {
 protected:
  // `environment`: assignments put before the command ("NAME=value ...").
  Outcome Start(const std::string& args, const std::string& environment = "") {
    // The text goes in front of the command as shell input, so besides assignments it can also be
    // a "cd folder &&".
    return testing_support::RunExecutable(args, folder_, environment);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const auto path = folder_ / name;
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // run can open it.
    std::ofstream(path) << text;
    return path.string();
  }
  static std::string Read(const std::filesystem::path& p) { return testing_support::ReadWhole(p); }
  // Only names the folder and does not create it.
  std::string dataDir() const { return (folder_ / "data").string(); }

  // Declared before folder_, which refers to the path held in here.
  const testing_support::ScratchDir scratch_;
  const std::filesystem::path& folder_ = scratch_.Path();
};

TEST_F(Runner, RunsASceneHeadlessAndExitsZero) {
  const std::string scene = Write("ok.json", R"({"objects": [{"id": "a"}, {"id": "b", "parent": "a"}]})");
  const std::string summaryFile = (folder_ / "summary.json").string();
  const Outcome r =
      Start("--headless --scene " + scene + " --seconds 2 --fps 30 --data-dir " + dataDir() + " --summary " + summaryFile);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("t    2.0 s"), std::string::npos) << r.out;  // the last status line
  const nlohmann::json summary = nlohmann::json::parse(Read(summaryFile));
  // 2 seconds at 30 frames a second.
  EXPECT_EQ(summary["frames"], 60);
  // Sixty steps of a thirtieth of a second add up with rounding, so the sum is not exactly 2.
  EXPECT_NEAR(summary["game_seconds"].get<double>(), 2.0, 1e-4);
  EXPECT_EQ(summary["missing_references"], 0);
  EXPECT_EQ(summary["state_hash"].get<std::string>().size(), 16u);
  // Every key of the interface is there, with its type.
  for (const char* key : {"balance", "carried_notes", "wanted_level", "warnings"}) EXPECT_TRUE(summary[key].is_number()) << key;
  for (const char* key : {"mean", "median", "p99"}) EXPECT_GE(summary["frame_ms"][key].get<double>(), 0) << key;
  for (const char* key : {"wasted", "busted"}) EXPECT_EQ(summary["deaths"][key], 0) << key;
  for (const char* key : {"pedestrian", "cop", "prisoner"}) EXPECT_EQ(summary["characters"][key], 0) << key;
  for (const char* key : {"traffic", "police"}) EXPECT_EQ(summary["vehicles"][key], 0) << key;
  EXPECT_TRUE(summary["allocations_per_frame"].is_number() || summary["allocations_per_frame"].is_null());
  EXPECT_TRUE(summary["player_health"].is_number());
  EXPECT_EQ(summary["failed_calls"], 0);
  // The run is far shorter than a minute, yet both peaks must be filled in.
  for (const char* key : {"first_minute", "last_minute"}) EXPECT_GT(summary["heap_peak_bytes"][key].get<double>(), 0) << key;
  // A scene with no hub has no loop to count, but the keys are there.
  ASSERT_TRUE(summary["loop"].is_object());
  // The count catches a key that was added to the summary but is not in the list below.
  EXPECT_EQ(summary["loop"].size(), 6u);
  for (const char* key : {"deposits", "bridges_paid", "refills_bought", "vaults_opened", "bills_paid", "adverts_watched"})
    EXPECT_EQ(summary["loop"][key], 0) << key;
}

TEST_F(Runner, TheBotsSummaryCountsWhatItDid) {
  // The shipped demo: the bot picks notes up and deposits them, so the balance it reports is the
  // store's (less the bill it paid), and the frames are the replay's.
  const std::string summaryFile = (folder_ / "summary.json").string();
  // Neither a scene nor a length is given: both come from the replay.
  const Outcome r = Start("--headless --quiet --replay " PQ_ASSETS_DIR "/demo/block.replay --summary " + summaryFile);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json summary = nlohmann::json::parse(Read(summaryFile));
  EXPECT_EQ(summary["frames"], 3600);
  EXPECT_GT(summary["balance"].get<int>(), 0);
  // The roaming population, kept topped up: ten pedestrians and three cops, five cars and two
  // police cars; the buildings the bot walked into add their guards and clerks on top. The bot goes
  // after a cop on the way, and the police catch it.
  EXPECT_GE(summary["characters"]["pedestrian"].get<int>() + summary["characters"]["cop"].get<int>(), 13);
  EXPECT_EQ(summary["vehicles"]["traffic"].get<int>() + summary["vehicles"]["police"].get<int>(), 7);
  EXPECT_GE(summary["deaths"]["busted"].get<int>(), 1);
  // The game's own count of its loop: the bot banked notes, and paid the bill after it was caught.
  EXPECT_GE(summary["loop"]["deposits"].get<int>(), 1);
  EXPECT_GE(summary["loop"]["bills_paid"].get<int>(), 1);
  // An upper bound and not an equality, so the run may end with a bill still unpaid.
  EXPECT_LE(summary["loop"]["bills_paid"].get<int>(), summary["deaths"]["busted"].get<int>() + summary["deaths"]["wasted"].get<int>());
  // The printed hash and the one in the summary must be the same.
  EXPECT_NE(r.out.find("state hash " + summary["state_hash"].get<std::string>()), std::string::npos) << r.out;
  // The buildings it walked into restocked ("Refresh"), which a quiet run keeps to itself.
  EXPECT_EQ(r.err, "");
}

// Seeds that once left the bot shooting for minutes at a cop behind the counter of the open-front
// building, and then walking into its side wall: now it gives such a step up and walks out.
TEST_F(Runner, TheBotNeverStandsOnOneSpotForMoreThanTenSecondsWithAStepToDo) {
  for (const char* seed : {"3", "32", "34"}) {
    const std::string summaryFile = (folder_ / (std::string("summary") + seed + ".json")).string();
    // The seed is added to the data folder's name, giving "data3", "data32" and "data34", so no
    // run starts from the progress that another one saved.
    const Outcome r = Start("--headless --quiet --bot --scene " + kBlock + " --seconds 300 --seed " + std::string(seed) + " --data-dir " + dataDir() +
                            seed + " --summary " + summaryFile);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json summary = nlohmann::json::parse(Read(summaryFile));
    EXPECT_LE(summary["bot"]["longest_stand_seconds"].get<double>(), 10) << "seed " << seed;
    // Keeps the limit above from being met by a bot that merely wanders about: it must also have
    // banked something.
    EXPECT_GE(summary["loop"]["deposits"].get<int>(), 1) << "seed " << seed;
  }
  // Runs without the bot have nobody to ask.
  const std::string summaryFile = (folder_ / "plain.json").string();
  ASSERT_EQ(Start("--headless --quiet --scene " + kBlock + " --seconds 1 --data-dir " + dataDir() + " --summary " + summaryFile).exitCode, 0);
  // The key is left out altogether, so a reader can tell "no bot" from a bot that never stood
  // still.
  EXPECT_FALSE(nlohmann::json::parse(Read(summaryFile)).contains("bot"));
}

TEST_F(Runner, ASceneWhosePopulationHasNoStreetsExitsTwoNamingItAndWhatIsMissing) {
  // The one path is for "Npc" and has its waypoint, so the scene loads and what it lacks is a path
  // for vehicles.
  const std::string scene = Write("nostreets.json", R"({"objects": [{"id": "paths", "components": [{"type": "PathMan"}]},
    {"id": "walk", "parent": "paths", "components": [{"type": "PathBuilder", "WhichType": "Npc", "WaypointObjs": ["p0"]}]},
    {"id": "p0", "parent": "walk"}]})");
  const Outcome r = Start("--headless --scene " + scene + " --seconds 5 --data-dir " + dataDir());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("nostreets.json"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no vehicle path with waypoints"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // " s |" is part of a status line, so its absence shows that the run stopped before playing.
  EXPECT_EQ(r.out.find(" s |"), std::string::npos) << "no frame ran: " << r.out;
}

// Pictures are written beside the frames; the run waits for the last one before it says how many
// it wrote, and one that cannot be written is named and fails the run instead of being counted.
TEST_F(Runner, HeadlessPicturesAreAllWrittenOrReported) {
  // The last argument, 0, keeps a driver that is already set in the environment; the executable
  // inherits the variable.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // Ends in "--pictures " so that each run below can add its own folder.
  const std::string run = "--headless --quiet --bot --scene " + kBlock + " --seconds 1 --picture-every 0.25 --pictures ";
  const auto folder = folder_ / "pictures";
  const Outcome good = Start(run + folder.string());
  // Both signs are required before skipping, so a run that fails in some other way still fails the
  // test.
  if (good.err.find("cannot") != std::string::npos && good.exitCode == 2) GTEST_SKIP() << "no GL here: " << good.err;
  ASSERT_EQ(good.exitCode, 0) << good.err;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.path().extension() == ".png";
  EXPECT_EQ(files, 5);  // at 0, 0.25, 0.5, 0.75 and 1 s
  EXPECT_NE(good.out.find("wrote 5 pictures to " + folder.string()), std::string::npos) << good.out;

  // A regular file where a parent folder is needed: nothing can be created beneath it, even by a
  // user whom permission bits would not stop.
  const auto blocked = folder_ / "file";
  std::ofstream(blocked) << "x";
  const Outcome bad = Start(run + (blocked / "pictures").string());
  EXPECT_EQ(bad.exitCode, 1) << bad.err;
  EXPECT_NE(bad.err.find((blocked / "pictures" / "frame-").string()), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("cannot be written"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out.find("wrote"), std::string::npos) << bad.out;
}

TEST_F(Runner, ABrokenSceneExitsTwoWithOneMessageNamingTheFile) {
  // The line break inside the text puts the unknown component on the second line, which is where
  // the message must point.
  const std::string scene = Write("broken.json", "{\"objects\": [\n {\"id\": \"a\", \"components\": [{\"type\": \"Nope\"}]}]}");
  const Outcome r = Start("--headless --scene " + scene + " --seconds 5 --data-dir " + dataDir());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("broken.json:2:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("unknown component type \"Nope\""), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.out.find(" s |"), std::string::npos) << "no frame ran: " << r.out;
}

TEST_F(Runner, PrefsCommandEditsTheStoreTheGameUses) {
  // Each command is a process of its own, so a value seen by the next one has been through the
  // disk.
  EXPECT_EQ(Start("prefs --data-dir " + dataDir() + " set TotalCash 1250").exitCode, 0);
  EXPECT_EQ(Start("prefs --data-dir " + dataDir() + " get TotalCash").out, "1250\n");
  const Outcome list = Start("prefs --data-dir " + dataDir() + " list");
  EXPECT_NE(list.out.find("TotalCash"), std::string::npos) << list.out;
  EXPECT_EQ(Start("prefs --data-dir " + dataDir() + " delete TotalCash").exitCode, 0);
  // A deleted key reads as 0, just like one that was never set.
  EXPECT_EQ(Start("prefs --data-dir " + dataDir() + " get TotalCash").out, "0\n");
  // "lots" is no number, so the command refuses it instead of storing it as text or as 0.
  EXPECT_EQ(Start("prefs --data-dir " + dataDir() + " set TotalCash lots").exitCode, 2);
}

TEST_F(Runner, ASecondGameOnADataFolderIsRefusedAndRunsNothing) {
  // The test process itself plays the running game: it holds the claim until the test ends, so
  // both modes below run into it.
  const ClaimAttempt running = FolderClaim::Take(dataDir());
  ASSERT_TRUE(running.claim) << running.reason;
  for (const std::string mode : {"--headless", "--headless --bot"}) {
    SCOPED_TRACE(mode);
    const Outcome r = Start(mode + " --scene " + kBlock + " --seconds 1 --data-dir " + dataDir());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("already running on the data folder " + dataDir()), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "") << "nothing ran";
  }
  // Has to come before the prefs command below, which creates the store.
  EXPECT_FALSE(std::filesystem::exists(PreferencesFile(dataDir()))) << "the refused games never opened the store";
  EXPECT_EQ(Start("prefs --data-dir " + dataDir() + " set TotalCash 5").exitCode, 0) << "prefs work beside a game";
}

TEST_F(Runner, TheStatusLineSaysWhileProgressIsNotSaved) {
  // The path leads through a regular file, so the data folder cannot be made.
  const std::string unusable = Write("file", "x") + "/data";
  for (const std::string mode : {"--headless", "--headless --bot"}) {
    SCOPED_TRACE(mode);
    const Outcome r = Start(mode + " --scene " + kBlock + " --seconds 1 --data-dir " + unusable);
    // A store that cannot be opened does not end the run: the game plays on and says so in its
    // status line.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(" | progress not saved: the store cannot be opened"), std::string::npos) << r.out;
    // The same run on a usable folder shows that the notice is tied to the store and is not
    // printed regardless.
    const Outcome saved = Start(mode + " --scene " + kBlock + " --seconds 1 --data-dir " + dataDir());
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(saved.out.find("not saved"), std::string::npos) << saved.out;
  }
}

TEST_F(Runner, PicturesThatCannotBeWrittenFailTheRunAndLeaveNoEmptyFiles) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "a read-only folder" : "a full disk");
    // Made inside the loop so that each case starts with a disk of its own, neither full nor
    // read-only yet.
    SmallDisk disk("pq_runner_pictures");
    if (!disk.ok()) GTEST_SKIP() << "no right to mount a small disk here";
    // Must be made now, since neither a full nor a read-only disk can be relied on to take a new
    // folder.
    std::filesystem::create_directories(disk.folder() / "pictures");
    if (readOnly) {
      ASSERT_TRUE(disk.MakeReadOnly());
    } else {
      disk.Fill();
    }
    // A run that opens a GL context ends while the driver's threads still run, and the leak check at
    // exit can trip over them under load (clang's sanitizer); this test is about files, not leaks.
    const Outcome r = Start("--headless --scene " + kBlock + " --seconds 1 --picture-every 0.5 --pictures " +
                                (disk.folder() / "pictures").string() + " --data-dir " + dataDir(),
                            "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0");
    // With exit code 2 the run never got as far as writing, so it says nothing about the disk.
    if (r.exitCode == 2) GTEST_SKIP() << "no offscreen GL here: " << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("cannot be written"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pictures could not be written"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("wrote "), std::string::npos) << r.out;
    // On the full disk a file may be created before its first byte fails to fit, so the run has to
    // clear away what it began.
    EXPECT_TRUE(std::filesystem::is_empty(disk.folder() / "pictures"));
  }
}

TEST_F(Runner, RecordingOverAReplayOnAFullDiskKeepsTheOldOne) {
  SmallDisk disk("pq_runner_record", 1024);
  if (!disk.ok()) GTEST_SKIP() << "no right to mount a small disk here";
  const std::string replay = (disk.folder() / "run.replay").string();
  const std::string run = "--headless --bot --scene " + kBlock + " --seconds 2 --data-dir " + dataDir() + " --record " + replay;
  ASSERT_EQ(Start(run).exitCode, 0);
  // Read while the disk still has room, as the copy that the later comparison is made against.
  const std::string before = Read(replay);
  ASSERT_FALSE(before.empty());
  disk.Fill();
  // Another seed plays another game, so if this recording had replaced the old one, the bytes
  // would differ.
  const Outcome r = Start(run + " --seed 9");
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find(replay + ": cannot be written"), std::string::npos) << r.err;
  // This holds only if the old file is left alone until the new one is completely written; opening
  // it for writing would already have emptied it.
  EXPECT_EQ(Read(replay), before);
  EXPECT_EQ(Start("--headless --replay " + replay + " --data-dir " + dataDir()).exitCode, 0) << "the old replay still plays";
}

TEST_F(Runner, HelpDescribesBothCommands) {
  const Outcome main = Start("--help");
  EXPECT_EQ(main.exitCode, 0);
  EXPECT_NE(main.out.find("--headless"), std::string::npos);
  EXPECT_NE(main.out.find("prefs"), std::string::npos);
  const Outcome prefs = Start("prefs --help");
  EXPECT_EQ(prefs.exitCode, 0);
  EXPECT_NE(prefs.out.find("--data-dir"), std::string::npos) << prefs.out;
}

TEST_F(Runner, SigtermEndsAHeadlessRunLikeQuit) {
  // The run is told to stop once it is playing (its first status line is out); it then ends the
  // scene, says why and reports the shell's status for the signal.
  const auto out = folder_ / "out.txt";
  // So long a run cannot end by itself before the signal arrives, and its output goes to a file
  // that the script can watch.
  const std::string run = std::string(PQ_EXECUTABLE) + " --headless --scene " PQ_ASSETS_DIR "/scenes/block.json" +
                          " --seconds 100000 --data-dir " + dataDir() + " >" + out.string() + " 2>/dev/null";
  // Waits until the output file is no longer empty, at most 500 times 0.01 s or about 5 seconds,
  // then sends the signal and passes on the status that wait reports.
  const std::string script = run + " & pid=$!; for i in $(seq 1 500); do [ -s " + out.string() +
                             " ] && break; sleep 0.01; done; kill -TERM $pid; wait $pid; exit $?";
  // The single quotes keep the outer shell from expanding $!, $pid and $?, which only have a
  // meaning in the inner one.
  const int status = std::system(("sh -c '" + script + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // A shell also reports 143 for a process that the signal killed outright, so the lines checked
  // below are what show that the run ended in its own way.
  EXPECT_EQ(WEXITSTATUS(status), 128 + 15);
  const std::string printed = Read(out);
  EXPECT_NE(printed.find("stopped by signal 15"), std::string::npos) << printed;
  EXPECT_NE(printed.find("state hash"), std::string::npos) << printed;
}

// --- what a careless or hostile user hands the game ---

TEST_F(Runner, BadFlagsExitTwoWithOneLineNamingTheFlagAndRunNothing) {
  struct Case {
    const char* args;
    const char* flag;
  };
  // 18446744073709551616 is 2^64, one more than 64 bits can hold; "12abc" starts like a number and
  // must not pass as 12. "nan" compares false with either end of a range, so a check that only
  // asks whether it is too small or too large would let it through.
  for (auto [args, flag] : {Case{"--bogus", "--bogus"}, Case{"--seconds 1e300", "--seconds"},
                            Case{"--seconds=-1", "--seconds"}, Case{"--seed=-1", "--seed"},
                            Case{"--seed 18446744073709551616", "--seed"}, Case{"--seed 12abc", "--seed"},
                            Case{"--width 70000", "--width"}, Case{"--height 0", "--height"},
                            Case{"--fps nan", "--fps"}}) {
    SCOPED_TRACE(args);
    // The flag under test comes last, after a set of good ones, so it is the only thing the run
    // can object to.
    const Outcome r = Start("--headless --quiet --scene " + kBlock + " --data-dir " + dataDir() + " " + args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(flag), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("state hash"), std::string::npos) << "nothing runs";
  }
  // The ends of the ranges are taken.
  const Outcome edge = Start("--headless --quiet --scene " + kBlock + " --data-dir " + dataDir() +
                             " --seconds 0.05 --seed 18446744073709551615 --width 16384 --height 1");
  // The seed here is 2^64 - 1, the largest that fits, and the height is 1, just above the 0
  // refused earlier.
  EXPECT_EQ(edge.exitCode, 0) << edge.err;
}

TEST_F(Runner, ReplaysThatAreNoFileOrNameAFileOutsideTheAssetsAreRefused) {
  app::Replay outside;
  // Three plain frames make the replay sound in itself, so the scene it names is the only ground
  // for refusal.
  outside.frames.resize(3);
  struct Case {
    std::string replay;
    std::string problem;
  };
  std::vector<Case> cases = {{"/dev/zero", "/dev/zero: is not a regular file"},
                             {folder_.string(), folder_.string() + ": is a folder, not a file"}};
  // Three ways out of the assets folder: an absolute path, one that climbs straight up, and one
  // that enters "scenes" first and then climbs past the assets, so looking at how the path begins
  // is not enough.
  for (const std::string& scene : {std::string("/etc/hostname"), std::string("../../../../../../../etc/hostname"),
                                  std::string("scenes/../../CMakeLists.txt")}) {
    outside.scene = scene;
    // The number of cases so far, 2, 3 and then 4, keeps the file names apart.
    const std::string file = (folder_ / ("outside" + std::to_string(cases.size()) + ".replay")).string();
    // Writing such a replay succeeds; the scene's place is judged when it is played.
    app::WriteReplay(outside, file);
    cases.push_back({file, file + ": its scene \"" + scene + "\" lies outside the assets folder"});
  }
  for (const auto& [replay, problem] : cases) {
    SCOPED_TRACE(replay);
    const Outcome r = Start("--headless --quiet --replay " + replay + " --data-dir " + dataDir());
    EXPECT_EQ(r.exitCode, 2);
    // The message must begin with the problem, which itself begins with the replay's path.
    EXPECT_EQ(r.err.rfind(problem, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(Runner, ASceneFromOutsideTheAssetsTravelsInItsReplayAndPlaysFromAnyFolder) {
  std::filesystem::create_directories(folder_ / "work");
  // Two objects, one the parent of the other, so the text that the replay carries has some
  // structure to rebuild.
  std::ofstream(folder_ / "work" / "mine.json") << R"({"objects": [{"id": "a", "position": [1, 2, 3]}, {"id": "b", "parent": "a"}]})";
  const std::string replay = (folder_ / "mine.replay").string();
  const Outcome recorded =
      Start("--headless --scene mine.json --seconds 0.5 --record " + replay + " --data-dir " + dataDir(), "cd " + (folder_ / "work").string() + " &&");
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  std::filesystem::remove_all(folder_ / "work");  // the scene itself is gone: the replay carries it
  // Started from the root folder, where the relative name "mine.json" does not lead to the
  // recorded scene.
  const Outcome replayed = Start("--headless --replay " + replay, "cd / &&");
  EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
  // Takes everything from "state hash" to the end, the frame count included. The text must be
  // there, since substr throws when find comes back empty-handed; hence the two assertions before
  // the first call.
  const auto hash = [](const std::string& out) { return out.substr(out.find("state hash")); };
  ASSERT_NE(recorded.out.find("state hash"), std::string::npos) << recorded.out;
  ASSERT_NE(replayed.out.find("state hash"), std::string::npos) << replayed.out;
  EXPECT_EQ(hash(replayed.out), hash(recorded.out));
}

TEST_F(Runner, AReplayWritesItsScreenshotsUnderTheDataFolderItIsGivenAndNowhereElse) {
  app::Replay replay;
  replay.scene = "scenes/block.json";
  for (int i = 0; i < 30; ++i) {
    app::ReplayFrame f;
    // P is down in frame 10 alone and up again in the next, which asks for a single screenshot.
    f.input.keys.set(size_t(Key::P), i == 10);
    replay.frames.push_back(f);
  }
  const std::string file = (folder_ / "p.replay").string();
  app::WriteReplay(replay, file);
  // Named but not created: the folder appears only if the run falls back on the default place for
  // its data.
  const std::string home = (folder_ / "home").string();
  // Pictures make a headless run draw, which is why the test is skipped below when no GL context
  // can be had.
  const std::string pictures = " --pictures " + (folder_ / "pictures").string() + " --picture-every 100";
  const std::string noLeaks = "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 XDG_DATA_HOME=" + home;

  const Outcome r = Start("--headless --quiet --replay " + file + " --data-dir " + dataDir() + pictures, noLeaks);
  if (r.exitCode == 2) GTEST_SKIP() << "no offscreen GL here: " << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  int shots = 0;
  // Iterating over a folder that does not exist throws, so a run that made no Screenshots folder
  // fails here.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder_ / "data" / "Screenshots")) ++shots;
  EXPECT_EQ(shots, 1);
  EXPECT_FALSE(std::filesystem::exists(home)) << "the default data folder was made";

  // A screenshot that cannot be written fails the run as a lost picture does.
  std::filesystem::remove_all(folder_ / "data");
  // The data folder went with the line above and has to be back before a file can be put in it.
  std::filesystem::create_directories(folder_ / "data");
  std::ofstream(folder_ / "data" / "Screenshots") << "a file where the folder goes";
  const Outcome failed = Start("--headless --quiet --replay " + file + " --data-dir " + dataDir() + pictures, noLeaks);
  EXPECT_EQ(failed.exitCode, 1) << failed.err;
  EXPECT_NE(failed.err.find("Screenshots/"), std::string::npos) << failed.err;
  // Exactly one is lost: the regular pictures go to their own folder, which nothing blocks.
  EXPECT_NE(failed.err.find("1 pictures could not be written"), std::string::npos) << failed.err;
}

TEST_F(Runner, ARunThatCouldNotSaveWhatItPlayedExitsOneAndItsSummaryCountsTheLoss) {
  // The block's start writes two keys; another program holds the store's write lock all along.
  ASSERT_EQ(Start("prefs --data-dir " + dataDir() + " set TheStart 0").exitCode, 0);
  // These two commands also create the store, so the run below finds a database that is ready and
  // merely locked.
  ASSERT_EQ(Start("prefs --data-dir " + dataDir() + " set ActiveWorld 5").exitCode, 0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(PreferencesFile(dataDir()).c_str(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock at once, not at the first write. Reading is still possible, so
  // the game can open its store and load from it but cannot save.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string summaryFile = (folder_ / "summary.json").string();
  const Outcome r = Start("--headless --quiet --scene " + kBlock + " --seconds 0.2 --data-dir " + dataDir() + " --summary " + summaryFile);
  // Let go only after the run has ended, so that none of its writes could slip through late.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("closed with 2 changes it could not write"), std::string::npos) << r.err;
  const auto summary = nlohmann::json::parse(Read(summaryFile));
  EXPECT_EQ(summary["unsaved_changes"], 2);
  // Each warning is one line on the error stream, so the number in the summary has to equal the
  // number of lines.
  EXPECT_EQ(summary["warnings"], std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
}

}  // namespace
}  // namespace pq::test
