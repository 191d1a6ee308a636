#include "app/frontend/pictures.h"

#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <utility>

#include "app/run/file_write.h"
#include "platform/view/render/gl/gl_api.h"

namespace pq::app {

Picture ReadFramebuffer(int width, int height) {
  Picture p;
  p.width = std::max(width, 0);
  p.height = std::max(height, 0);
  p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
  if (p.rgb.empty()) return p;
  const size_t row = size_t(p.width) * 3;
#ifdef __EMSCRIPTEN__
  // WebGL reads RGBA alone: the alpha is dropped here.
  std::vector<uint8_t> rgba(size_t(p.width) * size_t(p.height) * 4);
  glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  for (size_t i = 0, n = size_t(p.width) * size_t(p.height); i < n; ++i) std::memcpy(&p.rgb[i * 3], &rgba[i * 4], 3);
#else
  // Read as RGB rows packed tight: the driver converts its own pixels once, and nothing here makes
  // a second pass over every pixel.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, p.width, p.height, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
#endif
  // GL's first row is the bottom one; image files start at the top.
  for (size_t top = 0, bottom = size_t(p.height) - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(p.rgb.begin() + std::ptrdiff_t(top * row), p.rgb.begin() + std::ptrdiff_t((top + 1) * row),
                     p.rgb.begin() + std::ptrdiff_t(bottom * row));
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
