#include "app/frontend/pictures.h"

#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>

#include "app/run/file_write.h"
#include "platform/view/render/gl/gl_api.h"

namespace pq::app {

namespace {

// Rows of 4-byte pixels, bottom row first, into 3-byte pixels, top row first; `red` and `blue` are
// where those channels sit in the 4 bytes.
template <int red, int blue>
void KeepColour(const uint8_t* bottomUp, Picture& p) {
  const size_t width = size_t(p.width);
  for (size_t y = 0; y < size_t(p.height); ++y) {
    const uint8_t* from = bottomUp + (size_t(p.height) - 1 - y) * width * 4;
    uint8_t* to = p.rgb.data() + y * width * 3;
    for (size_t x = 0; x < width; ++x, from += 4, to += 3) {
      to[0] = from[red];
      to[1] = from[1];
      to[2] = from[blue];
    }
  }
}

}  // namespace

Picture ReadFramebuffer(int width, int height) {
  Picture p;
  p.width = std::max(width, 0);
  p.height = std::max(height, 0);
  p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
  if (p.rgb.empty()) return p;
  // Every GL (ES and WebGL included) must give RGBA. Where the driver keeps the pixels as BGRA it
  // says so, and reading them as they are skips its own conversion pass over the whole window: the
  // channels are put in order below, in the pass that drops the alpha anyway.
  bool bgra = false;
#ifdef GL_BGRA
  GLint format = 0, type = 0;
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
  bgra = format == GL_BGRA && type == GL_UNSIGNED_BYTE;
#endif
  // Left unset: the driver fills every byte.
  const std::unique_ptr<uint8_t[]> bottomUp(new uint8_t[size_t(p.width) * size_t(p.height) * 4]);
  glReadPixels(0, 0, p.width, p.height, bgra ? GLenum(GL_BGRA) : GLenum(GL_RGBA), GL_UNSIGNED_BYTE, bottomUp.get());
  if (bgra) KeepColour<2, 0>(bottomUp.get(), p);
  else KeepColour<0, 2>(bottomUp.get(), p);
  return p;
}

bool WritePng(const Picture& picture, const std::filesystem::path& file, std::string& error) {
  if (picture.rgb.empty()) {
    error = file.string() + ": nothing was drawn to take a picture of";
    return false;
  }
  // Encoded in memory and written whole: the library's own file writer does not tell a full disk
  // from success, and would leave an empty file under the picture's name.
  std::string bytes;
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
  };
  if (stbi_write_png_to_func(append, &bytes, picture.width, picture.height, 3, picture.rgb.data(), picture.width * 3) == 0) {
    error = file.string() + ": the picture could not be encoded";
    return false;
  }
  return WriteWholeFile(file, bytes, error);
}

PictureWriter::PictureWriter(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)), worker_([this] { Work(); }) {}

PictureWriter::~PictureWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void PictureWriter::Write(Picture picture, std::filesystem::path file) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.size() < capacity_; });
  queue_.push_back({std::move(picture), std::move(file)});
  changed_.notify_all();
}

void PictureWriter::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

std::vector<PictureFailure> PictureWriter::TakeFailures() {
  std::lock_guard lock(mutex_);
  return std::exchange(failures_, {});
}

int PictureWriter::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

double PictureWriter::writingMilliseconds() const {
  std::lock_guard lock(mutex_);
  return writingMs_;
}

void PictureWriter::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Stopping still drains the queue: a picture handed over is never dropped.
    changed_.wait(lock, [&] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    changed_.notify_all();  // room in the queue
    lock.unlock();
    const auto start = std::chrono::steady_clock::now();
    std::string why;
    const bool ok = WritePng(job.picture, job.file, why);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    lock.lock();
    busy_ = false;
    writingMs_ += ms;
    if (ok) ++written_;
    else failures_.push_back({std::move(job.file), std::move(why)});
    changed_.notify_all();
  }
}

}  // namespace pq::app
