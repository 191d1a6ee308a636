#pragma once
// Where the money of a scene is, stated once. Money comes from the balance the scene started with,
// from every cash note made (10 each: dropped by the dead and by wrecks, stocked in vaults) and from
// refunds; at any moment between frames all of it is in exactly one place:
//
//   startingBalance + notesCreated + refunded
//     = balance + carried + loose + inVaults + inFlight + paidIntoZones + billed + notesLost
//       + refusedAtLimit
//
// inFlight is money that has left one place and not yet reached the next: notes gliding into a
// machine or a zone, indicators whose credit has not landed, and what timed batches have still to
// move (a bill's count-up not yet debited is negative here, as it is already on the bill). The
// balance may be below 0 after a bill. notesLost is notes that went with nobody booking them: a
// loose note that lay out its 20 s (in the sea or anywhere), or notes on a body or in a vault when
// their object is destroyed. Money is in game units throughout. The stored balance saturates at the
// limits of an int; what it cannot hold is booked as refused at the limit, so the sum still holds.
//
// Changes made to the store from outside the game (the prefs command) are not seen.

#include <cstdint>
#include <string>

namespace pq {

class CashMan;
class Scene;

// What the economy itself records as money moves, on the scene's CashMan.
struct CashFlows {
  int64_t startingBalance = 0;  // the stored balance when the cash manager started
  int64_t notesCreated = 0;     // money in notes made
  int64_t notesLost = 0;        // money in notes destroyed without being booked
  int64_t refunded = 0;         // bills given back (a rewarded advert), once the refund is under way
  int64_t paidIntoZones = 0;    // what payers gave spend zones: balance steps and notes, less change
  int64_t billed = 0;           // bills opened (their whole amount, taken over the count-up)
  // What the balance could not take because it stood at the limit of its integer: a credit beyond
  // the top (positive) or a debit beyond the bottom (negative, as that money stayed).
  int64_t refusedAtLimit = 0;
};

struct MoneyLedger {
  CashFlows flows;
  int64_t balance = 0;
  int64_t carried = 0;    // notes on the player's back
  int64_t loose = 0;      // notes lying in the world
  int64_t inVaults = 0;   // notes stocked under a vault's spawner
  int64_t inFlight = 0;

  int64_t Sources() const { return flows.startingBalance + flows.notesCreated + flows.refunded; }
  int64_t Destinations() const {
    return balance + carried + loose + inVaults + inFlight + flows.paidIntoZones + flows.billed + flows.notesLost +
           flows.refusedAtLimit;
  }
  bool Balances() const { return Sources() == Destinations(); }
  // Every term by name, for a failure message or a log.
  std::string Describe() const;
};

// The ledger of the scene's money now; call it between frames. A scene without a hub and cash
// manager has no economy: every term is 0.
MoneyLedger TakeMoneyLedger(Scene& scene);

}  // namespace pq
