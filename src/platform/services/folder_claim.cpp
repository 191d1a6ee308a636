#include "platform/services/folder_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#ifdef __EMSCRIPTEN__
// The page's answer, set before the game started.
EM_JS(int, PageHoldsStorage, (), { return Module.pqStorageLock === 'held' ? 1 : 0; });
#endif

namespace pq {

namespace fs = std::filesystem;

namespace {

ClaimAttempt Refused(FolderClaim::Outcome outcome, std::string reason) {
  ClaimAttempt result;
  result.outcome = outcome;
  result.reason = std::move(reason);
  return result;
}

std::string SystemReason(const fs::path& file, int error) {
  std::string reason = file.string();
  reason.append(": ").append(std::strerror(error));
  return reason;
}

}  // namespace

fs::path FolderClaim::LockFile(const fs::path& folder) { return folder / "game.lock"; }

ClaimAttempt FolderClaim::Take(const fs::path& folder) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const fs::path file = LockFile(folder);
  // Close-on-exec: a program the game starts must not inherit the claim and keep it past the game.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    return Refused(Outcome::Unavailable, SystemReason(file, errno));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      return Refused(Outcome::HeldElsewhere, SystemReason(file, error));
    }
    return Refused(Outcome::Unavailable, SystemReason(file, error));
  }
#ifdef __EMSCRIPTEN__
  // In a browser the folder is this page's own copy and the lock above is only this page's; the
  // claim that counts between tabs is the page's lock on the game's storage, taken before the game
  // starts (tools/web/index.html).
  if (!PageHoldsStorage()) {
    ::close(fd);
    return Refused(Outcome::HeldElsewhere, "another tab of the game holds its saved progress");
  }
#endif
  ClaimAttempt result;
  result.outcome = Outcome::Claimed;
  result.claim.emplace(FolderClaim(fd));
  return result;
}

FolderClaim::FolderClaim(FolderClaim&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderClaim& FolderClaim::operator=(FolderClaim&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderClaim::~FolderClaim() {
  // Closing the only descriptor of the open file releases the lock.
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

}  // namespace pq
