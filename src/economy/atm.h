#pragma once
// A cash machine: carried notes are deposited here. It has no behaviour of its own; the player's
// vicinity sensor recognises it, and bullets treat it as metal.

#include "platform/scene/component.h"

namespace pq {

class Atm : public Component {
 public:
  static constexpr std::string_view kTypeName = "Atm";
  using Base = Component;

  Ref<Node> CollectPos;  // where deposited notes glide into

  static void Reflect(TypeBuilder<Atm>& t) { t.Field("CollectPos", &Atm::CollectPos); }
};

}  // namespace pq
