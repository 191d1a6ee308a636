#pragma once
// Pictures of what the player sees: the bound framebuffer read back and written as a PNG, at once
// or on a worker thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pq::app {

// Pixels read from the GL framebuffer, rows from the top, 3 bytes (RGB) a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  // The pixel at (x, y) counted from the bottom-left, as screen points are.
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3]; }
};

// Reads (0, 0, width, height) of the framebuffer bound for reading (the back buffer right after
// drawing, before it is shown). Needs a current GL context.
Picture ReadFramebuffer(int width, int height);

// Writes the picture as a PNG; false, with `error` saying why, when the file cannot be written.
bool WritePng(const Picture& picture, const std::filesystem::path& file, std::string& error);

// Writes pictures as PNG files on its own thread: encoding a 1280×720 frame takes about a quarter
// of a second, far longer than a frame. At most `capacity` pictures wait; handing over one more
// waits for room, so a run that takes pictures faster than they are written slows down rather
// than filling memory or dropping any.
struct PictureFailure {
  std::filesystem::path file;
  std::string why;  // names the file
};

class PictureWriter {
 public:
  explicit PictureWriter(size_t capacity = 4);
  // Writes whatever is still waiting first.
  ~PictureWriter();
  PictureWriter(const PictureWriter&) = delete;
  PictureWriter& operator=(const PictureWriter&) = delete;

  void Write(Picture picture, std::filesystem::path file);
  // Returns once every picture handed over so far is written or has failed.
  void Wait();
  // The pictures that could not be written since the last call, in the order they failed.
  std::vector<PictureFailure> TakeFailures();
  // Pictures that reached their file.
  int written() const;
  // Time the worker spent encoding and writing, in milliseconds.
  double writingMilliseconds() const;

 private:
  struct Job {
    Picture picture;
    std::filesystem::path file;
  };
  void Work();

  const size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  bool busy_ = false;  // the worker holds a job taken off the queue
  bool stopping_ = false;
  int written_ = 0;
  double writingMs_ = 0;
  std::vector<PictureFailure> failures_;
  std::thread worker_;  // last: starts once everything it reads exists
};

}  // namespace pq::app
