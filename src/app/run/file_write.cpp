#include "app/run/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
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

// A fresh neighbour beside `file`, made by this call alone: O_EXCL refuses a name that exists and
// O_NOFOLLOW a link planted under it, so nobody else can steer the bytes to a file of their
// choosing. The name carries random digits, tried afresh while taken. -1 with errno when none.
int CreateNeighbour(const std::filesystem::path& file, std::filesystem::path& fresh) {
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[32];
    std::snprintf(tail, sizeof tail, ".tmp-%d-%08x", int(::getpid()), unsigned(entropy()));
    fresh = file;
    fresh += tail;
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, std::string& error) {
  std::filesystem::path fresh;
  const int fd = CreateNeighbour(file, fresh);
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
