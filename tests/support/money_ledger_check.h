#pragma once
// The money check any test can call between frames: every unit of the scene's money is somewhere
// (economy/money_ledger.h), and when it is not, the failure names every term of the ledger.

#include <gtest/gtest.h>

#include <string>

#include "economy/money_ledger.h"
#include "platform/scene/scene.h"

namespace pq::test {

inline testing::AssertionResult MoneyAccountedFor(Scene& scene) {
  const MoneyLedger ledger = TakeMoneyLedger(scene);
  if (ledger.Balances()) return testing::AssertionSuccess() << ledger.Describe();
  return testing::AssertionFailure() << ledger.Describe();
}

// `when` says where in the run the check was made, e.g. "after 120 s".
inline void ExpectMoneyAccountedFor(Scene& scene, const std::string& when) {
  EXPECT_TRUE(MoneyAccountedFor(scene)) << when;
}

}  // namespace pq::test
