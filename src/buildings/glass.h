#pragma once
// A breakable glass pane.

#include "platform/engine.h"

namespace pq {

class Glass : public Component {
 public:
  static constexpr std::string_view kTypeName = "Glass";
  using Base = Component;
};

}  // namespace pq
