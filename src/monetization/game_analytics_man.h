#pragma once
// The analytics wrapper: progression events go to the engine's analytics service.

#include "platform/engine.h"
#include "platform/services/analytics.h"

namespace pq {

class GameAnalytics_Man : public Component {
 public:
  static constexpr std::string_view kTypeName = "GameAnalytics_Man";
  using Base = Component;

  void Progression(ProgressionStatus progressionStatus, std::string Progression) {
    engine().analytics().Progression(progressionStatus, Progression);
  }
};

}  // namespace pq
