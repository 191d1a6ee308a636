#pragma once
// The advert policy.

#include "platform/engine.h"

namespace pq {

class Ads_Manager : public Component {
 public:
  static constexpr std::string_view kTypeName = "Ads_Manager";
  using Base = Component;
};

}  // namespace pq
