// Pictures written on the writer's thread: every one handed over lands in its file or is reported.

#include <gtest/gtest.h>

#include <fstream>

#include "app/frontend/pictures.h"
#include "support/scratch_dir.h"

namespace pq::test {
namespace {

// Builds a picture of one shade, with three bytes for each pixel and no padding between rows.
// Widening to size_t before multiplying keeps the product out of int.
app::Picture Plain(int width, int height, uint8_t shade) {
  app::Picture p{width, height, {}};
  p.rgb.assign(size_t(width) * size_t(height) * 3, shade);
  return p;
}

// The width and height a PNG file's header gives, or zeros when it is not a PNG.
std::pair<int, int> PngSize(const std::filesystem::path& file) {
  // A file that is missing or shorter than 24 bytes fails the read, so the one test of the stream
  // below covers both.
  std::ifstream in(file, std::ios::binary);
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (!in || head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return {0, 0};
  // PNG stores its numbers with the high byte first, the width at byte 16 and the height at byte
  // 20. Bytes 0, 0, 2, 128 give 2 * 256 + 128 = 640.
  const auto big = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
  return {big(16), big(20)};
}

TEST(PictureWriter, WritesEveryPictureHandedOverThroughAShortQueue) {
  const testing_support::ScratchDir scratch;
  constexpr int kCount = 12;
  {
    app::PictureWriter writer(2);
    for (int i = 0; i < kCount; ++i)
      writer.Write(Plain(8 + i, 5, uint8_t(i * 20)), scratch.Path() / ("p" + std::to_string(i) + ".png"));
    // The pictures are written on another thread, so the count and the failures are settled only
    // after this wait.
    writer.Wait();
    EXPECT_EQ(writer.written(), kCount);
    EXPECT_TRUE(writer.TakeFailures().empty());
  }
  // Widths run from 8 to 19, one per picture, so a picture that landed under another's name would
  // show.
  for (int i = 0; i < kCount; ++i) {
    const auto [w, h] = PngSize(scratch.Path() / ("p" + std::to_string(i) + ".png"));
    EXPECT_EQ(w, 8 + i) << "picture " << i;
    EXPECT_EQ(h, 5) << "picture " << i;
  }
}

TEST(PictureWriter, EndingWithPicturesStillQueuedWritesThemFirst) {
  const testing_support::ScratchDir scratch;
  {
    // There is no Wait here: the end of this block destroys the writer, and the files are looked
    // at only afterwards.
    app::PictureWriter writer(8);
    for (int i = 0; i < 6; ++i) writer.Write(Plain(640, 360, 90), scratch.Path() / ("q" + std::to_string(i) + ".png"));
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PngSize(scratch.Path() / ("q" + std::to_string(i) + ".png")).first, 640) << i;
}

TEST(PictureWriter, AFileThatCannotBeWrittenIsReportedAndNotCounted) {
  const testing_support::ScratchDir scratch;
  std::ofstream(scratch.Path() / "file") << "x";
  const auto impossible = scratch.Path() / "file" / "a.png";  // a folder below a file
  app::PictureWriter writer(1);
  // A good picture on each side of the bad one shows that a failure does not stop those queued
  // after it.
  writer.Write(Plain(4, 4, 1), scratch.Path() / "before.png");
  writer.Write(Plain(4, 4, 2), impossible);
  writer.Write(Plain(4, 4, 3), scratch.Path() / "after.png");
  writer.Wait();
  EXPECT_EQ(writer.written(), 2);
  const std::vector<app::PictureFailure> failures = writer.TakeFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, impossible);
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(failures[0].why.rfind(impossible.string() + ": ", 0), 0u) << failures[0].why;
  EXPECT_TRUE(writer.TakeFailures().empty()) << "a failure is reported once";
  EXPECT_EQ(PngSize(scratch.Path() / "after.png").first, 4);
}

}  // namespace
}  // namespace pq::test
