/*
 * Registers the analytics component's type by constructing one namespace-scope constant.
 */
#include "monetization/game_analytics_man.h"

namespace pq {

const TypeRegistration<GameAnalytics_Man> kGameAnalyticsManType;

}  // namespace pq
