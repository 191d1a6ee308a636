// One game per data folder: the claim a running game holds, and how it ends.

#include "platform/services/folder_claim.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/scratch_dir.h"

namespace pq {
namespace {

using testing_support::ScratchDir;
using Outcome = FolderClaim::Outcome;

// A claim covers one folder only, and a refused attempt carries no claim but names the folder in
// its reason.
TEST(FolderClaim, ASecondClaimIsRefusedUntilTheFirstEnds) {
  const ScratchDir scratch;
  const auto folder = scratch.Path() / "data";
  ClaimAttempt first = FolderClaim::Take(folder);
  ASSERT_EQ(first.outcome, Outcome::Claimed) << first.reason;
  ASSERT_TRUE(first.claim);

  const ClaimAttempt second = FolderClaim::Take(folder);
  EXPECT_EQ(second.outcome, Outcome::HeldElsewhere);
  EXPECT_FALSE(second.claim);
  EXPECT_NE(second.reason.find(folder.string()), std::string::npos) << second.reason;

  const ClaimAttempt elsewhere = FolderClaim::Take(scratch.Path() / "other");
  EXPECT_EQ(elsewhere.outcome, Outcome::Claimed) << "another folder is another game's";

  // Destroying the claim object frees the folder. The attempt below is a temporary, so its own
  // claim ends with that statement.
  first.claim.reset();
  EXPECT_EQ(FolderClaim::Take(folder).outcome, Outcome::Claimed);
}

// The claim is held by a real second process, because SIGKILL gives it no chance to run a
// destructor.
TEST(FolderClaim, AKilledGameLeavesTheFolderFree) {
  const ScratchDir scratch;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No gtest in here: the child claims, says so, and waits to be killed.
    const ClaimAttempt held = FolderClaim::Take(scratch.Path());
    const char answer = held.claim ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    ::pause();
    ::_exit(3);
  }
  ::close(ready[1]);
  // Blocks until the child has tried to claim. With the parent's write end closed, a child that
  // dies early gives end of file, so this fails instead of hanging.
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(answer, 'y');
  EXPECT_EQ(FolderClaim::Take(scratch.Path()).outcome, Outcome::HeldElsewhere);

  ::kill(child, SIGKILL);
  // kill only sends the signal; waiting for the child makes sure it has ended before the folder is
  // tried again.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(FolderClaim::Take(scratch.Path()).outcome, Outcome::Claimed);
}

// The parent of the wanted folder is a regular file, so no directory can be made there.
TEST(FolderClaim, AFolderThatCannotExistIsUnavailableNotHeld) {
  const ScratchDir scratch;
  const auto blocker = scratch.Path() / "file";
  std::ofstream(blocker) << "x";
  const ClaimAttempt attempt = FolderClaim::Take(blocker / "data");
  EXPECT_EQ(attempt.outcome, Outcome::Unavailable);
  EXPECT_FALSE(attempt.claim);
  EXPECT_FALSE(attempt.reason.empty());
}

}  // namespace
}  // namespace pq
