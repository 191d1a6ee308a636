#pragma once
// The cash balance and its display.

#include "platform/engine.h"

namespace pq {

class CashMan : public Component {
 public:
  static constexpr std::string_view kTypeName = "CashMan";
  using Base = Component;

  Ref<SceneObject> Holder;  // the HUD group holding the balance display

  static void Reflect(TypeBuilder<CashMan>& t) { t.Field("Holder", &CashMan::Holder); }
};

}  // namespace pq
