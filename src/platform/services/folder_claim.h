#pragma once
// One running game per data folder. Each game keeps the balance and progress in memory and writes
// every change through, so two games on one folder would overwrite each other's balance on every
// change; the game therefore claims its folder for as long as it runs and a second one is refused
// before it starts.
//
// The claim is an advisory lock (flock) on `game.lock` in the folder. The operating system drops it
// when the process ends in any way, a kill included, so a crash never leaves the folder claimed; the
// lock file itself stays (removing it would let a third game lock a file that is no longer the one
// the second is waiting on). Locks belong to an open file, not a process: a second claim in the same
// process is refused just like one from another process. Only the game claims; tools that read or
// edit the store (`prefs`) work beside a running game.

#include <filesystem>
#include <optional>
#include <string>

namespace pq {

struct ClaimAttempt;

class FolderClaim {
 public:
  enum class Outcome {
    Claimed,
    HeldElsewhere,  // another game holds the folder
    Unavailable,    // no lock file can be made there (the folder is unwritable or not a folder)
  };

  // Creates the folder when missing. Never waits for another holder.
  static ClaimAttempt Take(const std::filesystem::path& folder);
  static std::filesystem::path LockFile(const std::filesystem::path& folder);

  FolderClaim(FolderClaim&& other) noexcept;
  FolderClaim& operator=(FolderClaim&& other) noexcept;
  FolderClaim(const FolderClaim&) = delete;
  FolderClaim& operator=(const FolderClaim&) = delete;
  ~FolderClaim();

 private:
  explicit FolderClaim(int fd) : fd_(fd) {}

  int fd_ = -1;
};

struct ClaimAttempt {
  FolderClaim::Outcome outcome = FolderClaim::Outcome::Unavailable;
  std::optional<FolderClaim> claim;  // set when Claimed
  std::string reason;                // why not, when not Claimed
};

}  // namespace pq
