// Replay files from anywhere: held to the scenes' cap, never trusted for how much to reserve, and
// carrying a scene from outside the assets whole.

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/run/replay.h"
#include "platform/scene/json_file.h"
#include "support/scratch_dir.h"

namespace pq::app {
namespace {

std::string ErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const ReplayError& e) {
    return e.what();
  }
  return "";
}

TEST(ReplayLimits, AFrameCountBeyondWhatTheBytesCanHoldIsRefusedBeforeAnythingIsReserved) {
  Replay r;
  // With no frames the count is the last thing before the recorded end (16 bytes) and the trailer.
  const size_t countAt = EncodeReplay(r).size() - 12 - 16 - 4;
  r.frames.resize(2);
  std::string bytes = EncodeReplay(r);
  for (const uint32_t claimed : {3u, 10'000'000u}) {
    SCOPED_TRACE(claimed);
    std::string damaged = bytes;
    std::memcpy(damaged.data() + countAt, &claimed, sizeof claimed);
    EXPECT_EQ(ErrorOf([&] { DecodeReplay(damaged, "x.replay"); }),
              "x.replay: claims " + std::to_string(claimed) + " frames, more than its " +
                  std::to_string(damaged.size()) + " bytes can hold");
  }
}

TEST(ReplayLimits, OnlyARegularFileWithinTheCapIsRead) {
  testing_support::ScratchDir dir;
  const auto big = dir.Path() / "big.replay";
  std::ofstream(big).close();
  std::filesystem::resize_file(big, kMaxSceneFileBytes + 1);  // sparse: no disk is spent on it
  struct Case {
    std::filesystem::path file;
    std::string problem;
  };
  // Plain names, not a structured binding: clang 14 cannot capture those in the lambda below.
  for (const Case& c : {Case{"/dev/zero", "is not a regular file"}, Case{dir.Path(), "is a folder, not a file"},
                        Case{big, "larger than 64 MiB"}, Case{dir.Path() / "none", "cannot be opened"}}) {
    SCOPED_TRACE(c.file.string());
    const std::string message = ErrorOf([&c] { ReadReplay(c.file); });
    EXPECT_EQ(message.rfind(c.file.string() + ": " + c.problem, 0), 0u) << message;
  }
}

TEST(ReplayLimits, ASceneCarriedWholeComesBackAndOlderFilesStillRead) {
  Replay r;
  r.scene = "../mine.json";
  r.sceneText = R"({"objects": [{"id": "a"}]})";
  r.frames.resize(1);
  const Replay back = DecodeReplay(EncodeReplay(r), "x.replay");
  EXPECT_EQ(back.scene, r.scene);
  EXPECT_EQ(back.sceneText, r.sceneText);

  // Version 2 had no scene kind: the same replay written as that version.
  Replay named;
  named.scene = "scenes/block.json";
  named.frames.resize(1);
  const std::string old = EncodeReplay(named, 2);
  const Replay read = DecodeReplay(old, "old.replay");
  EXPECT_EQ(read.scene, named.scene);
  EXPECT_TRUE(read.sceneText.empty());
  EXPECT_EQ(read.frames.size(), 1u);
}

}  // namespace
}  // namespace pq::app
