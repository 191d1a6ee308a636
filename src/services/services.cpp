/*
 * Defines one namespace-scope registration object for each of two service types.
 */
#include "services/ads_manager.h"
#include "services/game_analytics_man.h"

namespace pq {

const TypeRegistration<Ads_Manager> kAdsManagerType;
const TypeRegistration<GameAnalytics_Man> kGameAnalyticsManType;

}  // namespace pq
