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
  r.frames.resize(2);
  std::string bytes = EncodeReplay(r);
  // The count sits right before the frames: 45 bytes each with no pointer or advert in them.
  const size_t countAt = bytes.size() - 12 - 2 * 45 - 4;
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

  // Version 2 had no scene kind and no presses: the same replay without them, under the old number.
  Replay named;
  named.scene = "scenes/block.json";
  named.frames.resize(1);
  std::string old = EncodeReplay(named);
  const uint32_t two = 2;
  std::memcpy(old.data() + 8, &two, sizeof two);
  const size_t kindAt = 8 + 4 + 8 + 1 + 2 + 1 + 4 + named.scene.size();
  ASSERT_EQ(old[kindAt], 0);
  old.erase(kindAt, 1);
  old.resize(old.size() - 12 - 9);  // the frame's 9 bytes of presses go; a fresh trailer follows
  uint64_t check = 0xcbf29ce484222325ull;
  for (const char c : old) check = (check ^ uint8_t(c)) * 0x100000001b3ull;
  old += "END!";
  old.append(reinterpret_cast<const char*>(&check), sizeof check);
  const Replay read = DecodeReplay(old, "old.replay");
  EXPECT_EQ(read.scene, named.scene);
  EXPECT_TRUE(read.sceneText.empty());
  EXPECT_EQ(read.frames.size(), 1u);
}

}  // namespace
}  // namespace pq::app
