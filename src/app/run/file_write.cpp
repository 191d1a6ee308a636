#include "app/run/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pq::app {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// Every byte, retrying short writes; errno tells why when false.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, std::string& error) {
  // The process id keeps two programs writing the same file from sharing a neighbour.
  std::filesystem::path fresh = file;
  fresh += ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = file.string() + ": cannot be written (" + Reason(errno) + ")";
    return false;
  }
  // The data must be on the disk before the rename publishes it, or a crash could leave the new
  // name on an empty file.
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(fresh.c_str(), file.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    std::error_code ignored;
    std::filesystem::remove(fresh, ignored);
    error = file.string() + ": cannot be written (" + Reason(saved) + ")";
  }
  return ok;
}

}  // namespace pq::app
