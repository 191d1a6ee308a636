#pragma once
// The steps of the game's loop as the game itself sees them happen: each is raised as a typed
// notification on the hub where it happens, and one tally on the hub listens. What counts as one:
//
//   Deposit        one visit to a cash machine that sends at least one note into it: a run of
//                  notes into the same machine, each less than a second after the one before;
//                  the notes are owed to the balance from the moment they leave the stack
//   BridgePaid     a bridge that its zone's payment unlocks (once per bridge; a bridge that was
//                  unlocked already does not count again)
//   RefillBought   a health refill whose zone's payment completed
//   VaultOpened    a bank's vault door blown open (a police cage door is no vault)
//   BillPaid       PAY on an open arrest or hospital bill
//   AdvertWatched  a rewarded advert watched to its end, i.e. its reward earned; one closed early
//                  earns nothing and does not count, and interstitials are never counted (they
//                  are shown to the player, not watched for anything)

#include <array>
#include <cstdint>
#include <string_view>

namespace pq {

enum class LoopStep : int32_t { Deposit, BridgePaid, RefillBought, VaultOpened, BillPaid, AdvertWatched };
inline constexpr int kLoopSteps = 6;

// The summary's name of each step's count.
constexpr std::string_view LoopStepKey(LoopStep step) {
  constexpr std::array<std::string_view, kLoopSteps> keys{"deposits",     "bridges_paid", "refills_bought",
                                                          "vaults_opened", "bills_paid",   "adverts_watched"};
  return keys[size_t(step)];
}

// How often each step has happened since the scene was loaded.
struct LoopCounts {
  std::array<int, kLoopSteps> counts{};

  void Heard(LoopStep step) { ++counts[size_t(step)]; }
  int operator[](LoopStep step) const { return counts[size_t(step)]; }
};

}  // namespace pq
