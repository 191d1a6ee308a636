#include "core/character.h"

#include <cmath>

#include "combat/auto_target_man.h"
#include "combat/item.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "core/player_collision.h"
#include "economy/stacking.h"
#include "law/wanted_system.h"
#include "platform/physics.h"
#include "platform/scene/resources.h"
#include "platform/view/animator.h"
#include "population/npc.h"
#include "presentation/pool_man.h"

namespace pq {

void Character::Reflect(TypeBuilder<Character>& t) {
  t.Field("characterType", &Character::characterType)
      .Field("Anim", &Character::Anim)
      .Field("X", &Character::X)
      .Field("V", &Character::V)
      .Field("controller", &Character::controller)
      .Field("MoveVect", &Character::MoveVect)
      .Field("MoveSpeed", &Character::MoveSpeed)
      .Field("ModelHolder", &Character::ModelHolder)
      .Field("ActiveItem", &Character::ActiveItem)
      .Field("ItemPos", &Character::ItemPos)
      .Field("LookHelper", &Character::LookHelper)
      .Field("TheHealthUi", &Character::TheHealthUi)
      .Field("UseItemTimestamp", &Character::UseItemTimestamp)
      .Field("TheMan", &Character::TheMan)
      .Field("IsDead", &Character::IsDead)
      .Field("NpcMaleSkins", &Character::NpcMaleSkins)
      .Field("NpcFemaleSkins", &Character::NpcFemaleSkins)
      .Field("PlayerSkin", &Character::PlayerSkin)
      .Field("RespawnTimestamp", &Character::RespawnTimestamp)
      .Field("Attacker", &Character::Attacker)
      .Field("failReason", &Character::failReason);
}

const TypeRegistration<Character> kCharacterType;

// --- start ---------------------------------------------------------------------------------------

void Character::OnCreate() {
  controller = Ref<CapsuleController>(GetComponent<CapsuleController>());
  if (Health* health = GetComponent<Health>()) {
    health->damaged.Add(this, &Character::OnDamaged);
    health->died.Add(this, &Character::OnDied);
  }
}

void Character::OnDamaged(float Amount, Ref<SceneObject> attacker) {
  // Other people turn on their attacker through their Npc; the player remembers who it was for
  // the arrest-or-hospital decision, also when nobody was: a fall is nobody's doing.
  if (!IsPlayer()) return;
  if (Amount < 0) RunStep("hurt flash", [this] { ShowDamageUi(); });
  Attacker = attacker;
}

void Character::OnStart() {
  TheMan = Ref<GameManager>(&Required(GameManager::Find(scene())));
  if (IsPlayer()) {
    StartPlayer();
  } else {
    Dress();
  }
  if (!IsPlayer()) Required(GetComponent<Npc>()).TheMan = TheMan;
  controller = Ref<CapsuleController>(GetComponent<CapsuleController>());
  Anim = Ref<Animator>(GetComponentInChildren<Animator>());  // after the skin is in place
}

void Character::OnEnable() {
  // A person taken back from a pool comes back as whatever it is now, which its spawner may have
  // changed: the old look and gun go and the new ones are put on. The first time, start does it.
  if (!started() || IsPlayer()) return;
  Undress();
  Dress();
  // The subtree is still coming to life while this runs, so the new skin is looked for as it is.
  Anim = Ref<Animator>(object().GetComponentInChildren<Animator>(true));
}

void Character::OnReuse() {
  // The last life ended in a death, which took the capsule out of collisions; a new person's
  // collides.
  if (CapsuleController* capsule = GetComponent<CapsuleController>()) capsule->SetCollisionEnabled(true);
  StartAgain();
}

void Character::Dress() {
  switch (characterType) {
    case CharacterType::Prisoner:
      SetModel("Prisoner", ModelType::Special);
      break;
    case CharacterType::Cop:
      SetModel("Security", ModelType::Special);
      SpawnItem("Gun");
      break;
    default:
      StartPedestrian();
      break;
  }
}

void Character::Undress() {
  // Taken off the holder at once, so the new skin is the only animator below this character.
  std::vector<Node*> worn(ModelHolder->children().begin(), ModelHolder->children().end());
  for (Node* skin : worn) {
    skin->SetParent(nullptr, false);
    scene().Destroy(skin->object());
  }
  if (SceneObject* item = ActiveItem.get()) {
    item->node().SetParent(nullptr, false);
    scene().Destroy(*item);
  }
  ActiveItem.Reset();
}

void Character::StartPlayer() {
  // The player shows its health in the HUD, not over its head.
  Health& health = Required(GetComponent<Health>());
  if (health.healthUi) scene().Destroy(health.healthUi->object());
  object().AddComponent<Player_Collision>();
  if (PlayerSkin.empty()) SetModel("Male_01", ModelType::Male);
  else SetModel(PlayerSkin, ModelType::Special);
  SpawnItem("Gun");
  scene().Instantiate(engine().resources().Load("Items/Stacking"), &node());
}

void Character::StartPedestrian() {
  Random& random = engine().random();
  if (random.Range(0, 2) == 1) {
    if (!NpcMaleSkins.empty()) SetModel(NpcMaleSkins[size_t(random.Range(0, int(NpcMaleSkins.size())))], ModelType::Male);
  } else {
    if (!NpcFemaleSkins.empty())
      SetModel(NpcFemaleSkins[size_t(random.Range(0, int(NpcFemaleSkins.size())))], ModelType::Female);
  }
}

void Character::SetModel(std::string Which, ModelType WhichType) {
  const char* prefix = nullptr;
  switch (WhichType) {
    case ModelType::Male: prefix = "Characters/Skins/Male/"; break;
    case ModelType::Female: prefix = "Characters/Skins/Female/"; break;
    case ModelType::Special: prefix = "Characters/Skins/Special/"; break;
  }
  if (!prefix) return;
  // The copy keeps the template's own local pose under the holder; a skin taken off (or the skin
  // of a person parked) goes back to its pool for the next person wearing it.
  scene().InstantiatePooled(engine().resources().Load(prefix + Which), *ModelHolder);
}

void Character::SpawnItem(std::string Which) {
  if (ActiveItem) scene().Destroy(*ActiveItem);
  SceneObject& item = scene().InstantiatePooled(engine().resources().Load("Items/" + Which), *ItemPos);
  ActiveItem = Ref<SceneObject>(&item);
  Required(item.GetComponent<Item>()).Engage(*this);
}

// --- every frame ---------------------------------------------------------------------------------

void Character::OnFrame() {
  if (IsDead) return;
  AnimMan();
  Move();
  FallCheck();
}

void Character::AnimMan() {
  float v = V;
  if (IsPlayer()) v = (X * X + V * V == 0) ? 0.0f : 10.0f;  // any deflection at all plays the run
  // A person with no skin has nothing to animate, but still walks.
  if (Anim) Anim->SetFloat("V", v);
}

void Character::Move() {
  MoveVect = Vec3(X, 0, V);
  const float dt = time().deltaTime;
  if (IsPlayer()) {
    MovePlayer(dt);
  } else {
    MoveOther(dt);
  }
}

void Character::MoveOther(float dt) {
  const Vec3 d = node().TransformDirection(MoveVect);
  controller->Move(Vec3(d.x * MoveSpeed * dt, -kGravity * MoveSpeed * dt, d.z * MoveSpeed * dt));
}

void Character::MovePlayer(float dt) {
  // Inside the ±0.1 square the raw input creeps; beyond it on either axis it moves at full speed.
  if (std::abs(X) > 0.1f || std::abs(V) > 0.1f) {
    const float m = std::sqrt(X * X + V * V);
    MoveVect = m > 0.00001f ? Vec3(X / m, 0, V / m) : Vec3(0);
  }
  MoveVect.y = -kGravity;

  GameManager& hub = *TheMan;
  const Ref<SceneObject> target = UseItemTimestamp > time().Now() ? hub.autoTargetMan->ActiveTarget : Ref<SceneObject>();
  if (target) {
    LookHelper->LookAt(target->node().position());
    node().SetEulerAngles(Vec3(0, LookHelper->eulerAngles().y, 0));
  } else if (X * X + V * V > 0) {
    node().SetForward(Vec3(X, 0, V));
  }
  controller->Move(MoveVect * MoveSpeed * dt);
}

void Character::FallCheck() {
  const Vec3 at = node().position();
  if (!(at.y < kFallHeight)) return;
  Required(GetComponent<Health>()).ChangeHealth(-1000, {});
  RunStep("water splash", [&] {
    PoolMan& pool = *TheMan->poolMan;
    pool.GetParticle(Vec3(at.x, 0, at.z), pool.SpawnedWaterSplash);  // the water surface is at 0
  });
}

// --- actions -------------------------------------------------------------------------------------

void Character::UseItem() {
  UseItemTimestamp = time().Now() + 0.2f;
  Required(ActiveItem->GetComponent<Item>()).Shoot();
}

void Character::ShowDamageUi() {
  if (IsPlayer()) TheMan->healthMan->ShowDamageUi();
}

void Character::VehicleHit(Ref<SceneObject> Driver, Vec3 Dir) {
  RunStep("vehicle damage", [&] { Required(GetComponent<Health>()).ChangeHealth(-10, Driver); });
  // A knock of two metres, not scaled by the frame; the constant gravity brings it down.
  controller->Move(Vec3(2 * Dir.x, 2, 2 * Dir.z));
}

void Character::DieAction() {
  if (IsDead) return;
  // Every step stands on its own: a missing animator, sound or stack must not keep the death from
  // completing, or each later hit would start it over.
  RunStep("death animation", [&] { Anim->Play("DeadBackFly"); });
  if (IsPlayer()) {
    DieAsPlayer();
  } else {
    DieAsPerson();
  }
  RunStep("collision off", [&] { controller->SetCollisionEnabled(false); });
  IsDead = true;
}

void Character::DieAsPerson() {
  RunStep("heat for a cop's death", [&] {
    GameManager& hub = *TheMan;
    const Npc* npc = GetComponent<Npc>();
    if (characterType == CharacterType::Cop && npc && hub.IsThePlayer(npc->AttackTarget)) hub.wantedSystem->AddLevel(2);
  });
  scene().Destroy(object(), 5);
  RunStep("dropped notes", [&] { TheMan->SpawnCash(node().position() + Vec3(0, 2, 0), 5); });
}

void Character::DieAsPlayer() {
  RunStep("death sequence", [&] { TheMan->Respawn(); });
  RunStep("carried notes dropped", [&] { Required(GetComponentInChildren<Stacking>()).ReleaseMoney(); });
  const Character* by = Attacker ? Attacker->GetComponent<Character>() : nullptr;
  failReason = (by && by->characterType == CharacterType::Cop) ? FailReason::Arrested : FailReason::Died;
}

void Character::Respawn(Ref<Node> Pos) {
  // Without a node to go to, the character comes back where it lies.
  const Node& at = Pos ? *Pos : node();
  RespawnAt(at.position(), at.rotation());
}

void Character::RespawnAt(Vec3 position, Quat rotation) {
  RespawnTimestamp = time().Now() + 1;
  node().SetPositionAndRotation(position, rotation);
  // Before the character's own start (a repeated launch) the skin and its animator are not there
  // yet; the animator then begins in its default state anyway.
  if (Anim) Anim->Play("Move");
  RunStep("full health", [&] {
    Health& health = Required(GetComponent<Health>());
    health._Health = health.ConstHealth;
  });
  RunStep("collision on", [&] { controller->SetCollisionEnabled(true); });
  IsDead = false;
}

}  // namespace pq
