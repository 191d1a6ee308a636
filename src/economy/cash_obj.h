#pragma once
// A cash note lying in the world, carried on the player's back or on its way into a machine or a
// zone; and the mover that glides it there.

#include "platform/engine.h"

namespace pq {

class CashMan;

class CashObj : public Component {
 public:
  static constexpr std::string_view kTypeName = "CashObj";
  using Base = Component;
  static constexpr float kPickUpDelay = 0.5f;   // seconds a new note must lie before it can be taken
  static constexpr float kLooseLifetime = 20;   // seconds a note left lying stays
  static constexpr int kValue = 10;

  Vec3 collectPos{0};  // where it travels to, in its parent's space (world space with none)
  float SpawnedTimestamp = 0;
  bool IsCollecting = false;

  // A note made is money made, and one destroyed unbooked is money lost: both go on the scene's
  // cash manager's flows (money_ledger.h).
  void OnCreate() override;
  void OnDestroy() override;
  void OnStart() override;
  // A loose note that has sunk below the height at which people drown is out of everyone's reach
  // for good: it goes at once instead of falling on through the sea for the rest of its life.
  void OnFrame() override;
  bool CanCollect() const { return time().Now() >= SpawnedTimestamp + kPickUpDelay; }
  // Takes the note over: kinematic, box shape off, square to its parent, gliding to CollectPos.
  void Collect(Vec3 CollectPos);
  // Back into the world under physics, where it is.
  void Release();
  // Its value has gone where it was sent (a balance, a zone): destroying it loses nothing.
  void MarkBooked() { booked_ = true; }
  bool booked() const { return booked_; }

  static void Reflect(TypeBuilder<CashObj>& t);

 private:
  Routine Delete();
  // Lying in the world on its own, under physics: neither carried, nor in flight, nor in a vault.
  bool IsLoose() const;

  Ref<CashMan> cashMan_;
  bool booked_ = false;
};

// Glides its note towards the note's collectPos for one second, then removes itself. No final
// snap: the note stops less than 1 % of its offset short.
class CashMove : public Component {
 public:
  static constexpr std::string_view kTypeName = "CashMove";
  using Base = Component;

  float T = 0;  // seconds of frame time since it was added

  void OnFrame() override;

  static void Reflect(TypeBuilder<CashMove>& t) { t.Field("T", &CashMove::T); }
};

}  // namespace pq
