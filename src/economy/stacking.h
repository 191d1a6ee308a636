#pragma once
// The carried stack on the player's back: up to 30 notes in columns of ten.

#include <vector>

#include "platform/scene/component.h"

namespace pq {

class GameManager;
class SpendCash;

class Stacking : public Component {
 public:
  static constexpr std::string_view kTypeName = "Stacking";
  using Base = Component;
  static constexpr int kMaxNotes = 30;
  static constexpr float kNoteHeight = 0.2f;
  static constexpr float kColumnHeight = 2.0f;
  static constexpr float kColumnSpacing = 0.5f;
  // Notes sent into one machine no further apart than this (game seconds) are one visit to it.
  static constexpr float kDepositVisitGap = 1;

  enum class SpendMoney : int32_t { Save = 0, Spend = 1 };
  friend constexpr auto EnumEntries(SpendMoney) { return std::array{EnumEntry{"Save", 0}, EnumEntry{"Spend", 1}}; }

  Ref<SceneObject> StackPos;            // the anchor on the player's back
  std::vector<Ref<SceneObject>> Stack;  // pick-up order; the last is the top
  Ref<GameManager> gameManager;

  void OnStart() override;
  // Takes a note onto the stack; false (and nothing changed) when it may not.
  bool AddStack(Ref<SceneObject> Which);
  // Sends the top note to Target and settles it one second later.
  void RemoveStack(Ref<SceneObject> Target, SpendMoney How, Ref<SpendCash> SpendTarget);
  // Drops every carried note where the player is.
  void ReleaseMoney();
  // Notes sent to this zone that have not arrived yet.
  int NotesInFlightTo(const SpendCash& zone) const;
  // A note that has left the stack is worth its 10 wherever it was going: notes still flying when
  // the scene goes, or when this holder is switched off and its routines stop, are settled at once.
  void OnSceneEnd() override { SettleAll(); }
  void OnDisable() override { SettleAll(); }

  static void Reflect(TypeBuilder<Stacking>& t);

 private:
  // A note between leaving the stack and being booked.
  struct SentNote {
    Ref<SceneObject> note;
    SpendMoney how = SpendMoney::Save;
    Ref<SpendCash> zone;
  };

  bool MayTake(const Ref<SceneObject>& note) const;
  Vec3 PlaceOfTop() const;
  Routine SpendStack(float _T, Ref<SceneObject> Target, SpendMoney How, Ref<SpendCash> SpendTarget);
  // Books one note: into its zone, else to the balance. With `flying` its value goes up to the
  // balance display as an indicator; without, it is credited at once.
  void Settle(const SentNote& sent, bool flying);
  void SettleAll();

  // Counts a visit to a cash machine when its first note leaves.
  void NoteDeposited(const Ref<SceneObject>& machine);

  std::vector<SentNote> sent_;
  Ref<SceneObject> lastDepositInto_;
  float lastDepositAt_ = 0;
};

}  // namespace pq
