/*
 * Picks the next thing for the player to do and shows it on the HUD. Each late frame a chain of
 * Choose methods looks at the player's surroundings, load and balance, and the first that finds
 * something hands a step and a world position to Aim. Aim stores them in Step and Target and
 * starts the hint line when that step comes up for the first time. PlaceArrow and ShowHint then
 * draw from the stored state, so they have to run after the choice.
 */
#include "presentation/guide.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "buildings/building.h"
#include "buildings/glass.h"
#include "buildings/hospital_building.h"
#include "buildings/police_station.h"
#include "buildings/security_door.h"
#include "core/character.h"
#include "core/game_manager.h"
#include "economy/atm.h"
#include "economy/cash_man.h"
#include "economy/cash_obj.h"
#include "economy/spend_cash.h"
#include "economy/stacking.h"
#include "law/world.h"
#include "platform/float_math.h"
#include "platform/physics.h"
#include "platform/view/camera.h"
#include "platform/view/renderer.h"

namespace pq {

namespace {

constexpr float kNearBank = 15;    // metres: close enough that the next thing to do is shoot the door
constexpr float kHintFade = 1;     // seconds the hint line takes to fade out
constexpr float kHudTop = 70;      // pixels more kept free at the top: health, cash and the hint line
constexpr float kArrowLift = 34;   // pixels between the point aimed at and the arrow's middle
constexpr float kArrowDepth = 1;   // metres in front of the camera the arrow's canvas is put

// A door object without a SecurityDoor counts as still standing.
bool DoorOpen(const SceneObject& door) {
  const SecurityDoor* security = door.GetComponent<SecurityDoor>();
  return security && security->IsBlownOpen();
}

}  // namespace

// The sideways test runs in the roof's own space, so it holds for a building turned any way: with
// a size.x of 10, a local x of 4.9 is inside and 5.1 is not. Height is compared in world space and
// only against the roof, with no lower limit. A building without a roof or a roof renderer
// contains nobody.
bool InsideBuilding(const RefreshableBuilding& building, Vec3 point) {
  const SceneObject* roof = building.Roof.get();
  const Renderer* shape = roof ? roof->GetComponent<Renderer>() : nullptr;
  if (!shape) return false;
  const Vec3 local = roof->node().InverseTransformPoint(point) - shape->center;
  return std::abs(local.x) <= std::abs(shape->size.x) * 0.5f && std::abs(local.z) <= std::abs(shape->size.z) * 0.5f &&
         point.y < roof->node().position().y;
}

// Takes two passes: the mean position of the panes that still exist, then the pane closest to it
// on the ground. Panes at x = 0, 2 and 7 have their middle at 3, so the one at 2 is the door. On a
// tie the earlier entry wins. A broken pane still counts while its object exists, so callers check
// IsBroken themselves.
const Glass* DoorPane(const std::vector<Ref<Glass>>& glasses) {
  Vec3 middle(0);
  int count = 0;
  for (const Ref<Glass>& g : glasses)
    if (g) middle += g->node().position(), ++count;
  if (count == 0) return nullptr;
  middle /= float(count);
  const Glass* door = nullptr;
  float nearest = std::numeric_limits<float>::max();
  for (const Ref<Glass>& g : glasses) {
    if (!g) continue;
    const float d = HorizontalDistance(g->node().position(), middle);
    if (d < nearest) nearest = d, door = g.get();
  }
  return door;
}

std::string_view Guide::HintFor(GuideStep step) {
  switch (step) {
    case GuideStep::ToBank: return "Follow the arrow to a bank";
    case GuideStep::ShootGlass: return "Shoot the glass door";
    case GuideStep::ShootVault: return "Shoot the vault door";
    case GuideStep::TakeNotes: return "Walk over the notes to pick them up";
    case GuideStep::Deposit: return "Take the notes to a cash machine";
    case GuideStep::PayBridge: return "Stand in the yellow zone to open the bridge";
    case GuideStep::ShootCellDoor: return "Shoot the cell door to get out";
    case GuideStep::LeaveBuilding: return "Shoot the glass door to get out";
    case GuideStep::None: break;
  }
  return {};
}

void Guide::Reflect(TypeBuilder<Guide>& t) {
  t.Field("gameManager", &Guide::gameManager)
      .Field("Banks", &Guide::Banks)
      .Field("Atms", &Guide::Atms)
      .Field("Bridges", &Guide::Bridges)
      .Field("Arrow", &Guide::Arrow)
      .Field("HintText", &Guide::HintText)
      .Field("HintBack", &Guide::HintBack)
      .Field("HintSeconds", &Guide::HintSeconds)
      .Field("ArrowHeight", &Guide::ArrowHeight)
      .Field("EdgeMargin", &Guide::EdgeMargin)
      .Field("Step", &Guide::Step)
      .Field("Target", &Guide::Target)
      .Field("HintsShown", &Guide::HintsShown)
      .Field("HintTimestamp", &Guide::HintTimestamp);
}

const TypeRegistration<Guide> kGuideType;

bool Guide::HintsOn(const Preferences& store) {
  return !store.HasKey(kHintsKey) || store.GetInt(kHintsKey) != 0;
}

void Guide::OnLateFrame() {
  const Character* player = gameManager ? gameManager->TheP.get() : nullptr;
  if (!player || player->IsDead) {
    // Hides the arrow; a hint already showing still runs out its time.
    Step = GuideStep::None;
  } else {
    Choose(player->node().position());
  }
  PlaceArrow();
  ShowHint();
}

// Each choice ends up here, frame after frame, so the bit in HintsShown is what keeps a hint from
// restarting: Deposit is 5, hence bit 32. The bit is set even while hints are switched off.
// hintStep_ is kept apart from Step so that a hint can finish after the step has moved on, unless
// another step's first hint replaces it.
void Guide::Aim(GuideStep step, Vec3 target) {
  const int bit = 1 << int(step);
  if (step != GuideStep::None && !(HintsShown & bit)) {
    HintsShown |= bit;
    HintTimestamp = time().Now();
    hintStep_ = step;
  }
  Step = step;
  Target = target;
}

// Needs gameManager and its player to be set, which OnLateFrame has checked. Carried notes end the
// chain even when no cash machine can be reached: the step is then None, and bridges and banks are
// not considered.
void Guide::Choose(Vec3 player) {
  if (ChooseWayOut(player) || ChooseInBank(player)) return;
  const Stacking* stack = gameManager->TheP->object().GetComponentInChildren<Stacking>();
  if (stack && !stack->Stack.empty()) return ChooseAtm(player);
  if (ChooseBridge(player)) return;
  ChooseBank(player);
}

bool Guide::ChooseWayOut(Vec3 player) {
  const auto leave = [&](const std::vector<Ref<Glass>>& glasses) {
    const Glass* door = DoorPane(glasses);
    if (door) Aim(GuideStep::LeaveBuilding, door->node().position());
    return door != nullptr;
  };
  if (const PoliceStationMan* stations = gameManager->policeStationMan.get()) {
    for (const Ref<PoliceStation>& ref : stations->PoliceBuildings) {
      const PoliceStation* station = ref.get();
      if (!station || !InsideBuilding(*station, player)) continue;
      // The cage door nearest the player is the player's own cell's.
      const SceneObject* cage = nullptr;
      float nearest = std::numeric_limits<float>::max();
      for (const Ref<SceneObject>& door : station->CageDoor) {
        if (!door) continue;
        const float d = HorizontalDistance(door->node().position(), player);
        if (d < nearest) nearest = d, cage = door.get();
      }
      const Glass* front = DoorPane(station->TheGlasses);
      // In the cell: behind the line of the cell doors, seen along the way out through the front.
      if (cage && front && !DoorOpen(*cage)) {
        const Vec3 door = cage->node().position();
        const Vec3 out = front->node().position() - station->node().position();
        // Only the sign matters: the player is in the cell when the vector from the cage door to
        // the player points against the way out. With the way out along +z, a door at z = 2 and a
        // player at z = 1 give a negative product; at z = 3 it is positive and the front door is
        // next. Heights are zeroed so that they cannot tip the result.
        if (glm::dot(Vec3(player.x - door.x, 0, player.z - door.z), Vec3(out.x, 0, out.z)) < 0) {
          Aim(GuideStep::ShootCellDoor, door);
          return true;
        }
      }
      // Without a door pane there is nothing to aim at, and the search goes on.
      if (leave(station->TheGlasses)) return true;
    }
  }
  if (const HospitalMan* hospitals = gameManager->hospitalMan.get()) {
    for (const Ref<HospitalBuilding>& ref : hospitals->HospitalBuildings) {
      const HospitalBuilding* hospital = ref.get();
      if (hospital && InsideBuilding(*hospital, player) && leave(hospital->TheGlasses)) return true;
    }
  }
  return false;
}

namespace {

// The nearest note still lying in the bank's vault; false when none is left. `notes` is scratch.
bool NearestNote(const Bank_Building& bank, Vec3 from, Vec3& at, std::vector<CashObj*>& notes) {
  notes.clear();
  bank.object().GetComponentsInChildren<CashObj>(notes);
  float nearest = std::numeric_limits<float>::max();
  for (const CashObj* note : notes) {
    // Notes already on their way to the player, or no longer live, are not worth pointing at.
    if (note->IsCollecting || !note->IsLive()) continue;
    const float d = glm::length(note->node().position() - from);
    if (d < nearest) nearest = d, at = note->node().position();
  }
  // The start value doubles as "none found"; `at` is then left untouched.
  return nearest < std::numeric_limits<float>::max();
}

}  // namespace

bool Guide::ChooseInBank(Vec3 player) {
  const Stacking* stack = gameManager->TheP->object().GetComponentInChildren<Stacking>();
  // With no room for more notes the vault's remaining ones are passed over, so Choose can go on to
  // the cash machine. A standing vault door is still aimed at first.
  const bool full = stack && int(stack->Stack.size()) >= Stacking::kMaxNotes;
  for (const Ref<Bank_Building>& ref : Banks) {
    const Bank_Building* bank = ref.get();
    if (!bank || !InsideBuilding(*bank, player)) continue;
    if (bank->Vault && !DoorOpen(*bank->Vault)) {
      Aim(GuideStep::ShootVault, bank->Vault->node().position());
      return true;
    }
    Vec3 note;
    if (!full && NearestNote(*bank, player, note, notes_)) {
      Aim(GuideStep::TakeNotes, note);
      return true;
    }
  }
  return false;
}

void Guide::ChooseAtm(Vec3 player) {
  const Atm* best = nullptr;
  float nearest = std::numeric_limits<float>::max();
  for (const Ref<Atm>& ref : Atms) {
    const Atm* atm = ref.get();
    if (!atm || !atm->object().activeInHierarchy()) continue;
    // A machine in a bank's hall counts once its glass door is open, or from inside.
    if (const Bank_Building* bank = atm->GetComponentInParent<Bank_Building>()) {
      const Glass* door = DoorPane(bank->TheGlasses);
      // A bank with no door pane left does not rule its machine out.
      if (door && !door->IsBroken() && !InsideBuilding(*bank, player)) continue;
    }
    const float d = HorizontalDistance(atm->node().position(), player);
    if (d < nearest) nearest = d, best = atm;
  }
  if (best) return Aim(GuideStep::Deposit, best->node().position());
  // Clears the previous step; otherwise the arrow would stay on an old target.
  Aim(GuideStep::None, Vec3(0));
}

bool Guide::ChooseBridge(Vec3 player) {
  const int balance = Balance(engine().preferences());
  const SceneObject* best = nullptr;
  float nearest = std::numeric_limits<float>::max();
  for (const Ref<Bridge>& ref : Bridges) {
    const Bridge* bridge = ref.get();
    const SceneObject* zone = bridge ? bridge->SpendObj.get() : nullptr;
    if (!zone || !zone->activeInHierarchy()) continue;  // paid for: its zone is gone
    const SpendCash* price = zone->GetComponent<SpendCash>();
    // A price equal to the balance is affordable; a zero or negative one is not offered.
    if (!price || price->Amount <= 0 || price->Amount > float(balance)) continue;
    const float d = HorizontalDistance(zone->node().position(), player);
    if (d < nearest) nearest = d, best = zone;
  }
  if (best) Aim(GuideStep::PayBridge, best->node().position());
  return best != nullptr;
}

void Guide::ChooseBank(Vec3 player) {
  const float now = time().Now();
  const Bank_Building* best = nullptr;
  float nearest = std::numeric_limits<float>::max();
  for (const Ref<Bank_Building>& ref : Banks) {
    const Bank_Building* bank = ref.get();
    if (!bank || !bank->object().activeInHierarchy()) continue;
    Vec3 note;
    // Stock: notes in the vault, or a restock that the next visit brings.
    if (!(bank->RefreshTimestamp < now) && !NearestNote(*bank, player, note, notes_)) continue;
    const float d = HorizontalDistance(bank->node().position(), player);
    if (d < nearest) nearest = d, best = bank;
  }
  const Glass* door = best ? DoorPane(best->TheGlasses) : nullptr;
  if (!door) return Aim(GuideStep::None, Vec3(0));
  const Vec3 entrance = door->node().position();
  // The rest goes by how far the player has got: approach, glass, vault door, notes. Beyond 15
  // metres the state of the doors does not matter yet.
  if (HorizontalDistance(entrance, player) > kNearBank) return Aim(GuideStep::ToBank, entrance);
  if (!door->IsBroken()) return Aim(GuideStep::ShootGlass, entrance);
  if (best->Vault && !DoorOpen(*best->Vault)) return Aim(GuideStep::ShootVault, best->Vault->node().position());
  Vec3 note;
  if (NearestNote(*best, player, note, notes_)) return Aim(GuideStep::TakeNotes, note);
  // All is open but no note lies there, as when a restock is due and has not come: keep pointing
  // at the entrance.
  Aim(GuideStep::ToBank, entrance);
}

void Guide::PlaceArrow() {
  UiImage* arrow = Arrow.get();
  if (!arrow) return;
  const Camera* cam = Camera::Main(scene());
  const bool shown = Step != GuideStep::None && cam;
  if (arrow->object().activeSelf() != shown) arrow->object().SetActive(shown);
  if (!shown) return;
  const Screen screen = engine().screen();
  const float w = float(screen.width), h = float(screen.height);
  // On a 1920 by 1080 screen with a margin of 70 the arrow's middle stays within x 70 to 1850 and
  // y 70 to 940.
  const float left = EdgeMargin, right = w - EdgeMargin, bottom = EdgeMargin, top = h - EdgeMargin - kHudTop;
  const Vec3 p = cam->WorldToScreenPoint(Target + Vec3(0, ArrowHeight, 0));
  Vec2 at;
  float angle = 180;  // degrees, counter-clockwise from pointing up the screen: down, onto the target
  // The top limit is lowered by the lift, since the arrow is drawn that much above the point: a
  // point at y = 906 puts it exactly at 940.
  if (p.z > cam->nearClip && p.x >= left && p.x <= right && p.y >= bottom && p.y <= top - kArrowLift) {
    at = Vec2(p.x, p.y + kArrowLift);
  } else {
    // Behind the camera the point comes out mirrored through the centre: turn it back.
    const Vec2 centre(w * 0.5f, h * 0.5f);
    Vec2 d = Vec2(p.x, p.y) - centre;
    if (p.z < 0) d = -d;
    // A point at the very centre gives no direction, so up is taken.
    if (glm::length(d) < 1e-3f) d = Vec2(0, 1);
    const float reachX = d.x > 0 ? right - centre.x : centre.x - left;
    const float reachY = d.y > 0 ? top - centre.y : centre.y - bottom;
    // Stretches or shrinks d until it meets the nearer border. From the centre (960, 540), d =
    // (1000, 100) gives 890 / 1000 = 0.89 sideways and 400 / 100 = 4 upwards; the smaller one puts
    // the arrow at (1850, 629). A component near zero never limits the length, which also avoids
    // dividing by it.
    const float t = std::min(std::abs(d.x) > 1e-6f ? reachX / std::abs(d.x) : std::numeric_limits<float>::max(),
                             std::abs(d.y) > 1e-6f ? reachY / std::abs(d.y) : std::numeric_limits<float>::max());
    at = centre + d * t;
    // Straight up gives 0 and straight right gives -90, a clockwise quarter turn.
    angle = Atan2(-d.x, d.y) * 180 / std::numbers::pi_v<float>;
  }
  Node& n = arrow->node();
  n.SetPosition(cam->ScreenToWorldPoint(Vec3(at, kArrowDepth)));
  n.SetEulerAngles(Vec3(0, 0, angle));
}

void Guide::ShowHint() {
  UiText* text = HintText.get();
  if (!text) return;
  const float age = time().Now() - HintTimestamp;
  // With HintSeconds at 4, an age of 4.25 seconds gives a strength of 0.75. The preference is read
  // on each call, so switching hints off hides a running line at once.
  const float strength = !HintsOn(engine().preferences()) || hintStep_ == GuideStep::None ? 0
                         : age <= HintSeconds                      ? 1
                                                                   : std::max(0.0f, 1 - (age - HintSeconds) / kHintFade);
  const bool shown = strength > 0;
  if (text->object().activeSelf() != shown) text->object().SetActive(shown);
  if (UiImage* back = HintBack.get(); back && back->object().activeSelf() != shown) back->object().SetActive(shown);
  if (!shown) return;
  if (const std::string_view line = HintFor(hintStep_); text->text != line) text->text = std::string(line);
  text->color.a = strength;
  if (UiImage* back = HintBack.get()) back->color.a = 0.65f * strength;
}

}  // namespace pq
