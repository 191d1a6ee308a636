#include "buildings/glass.h"

#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "platform/physics.h"

namespace pq {

void Glass::Reflect(TypeBuilder<Glass>& t) {
  t.Field("IsDestroyed", &Glass::IsDestroyed)
      .Field("ShowObj", &Glass::ShowObj)
      .Field("BreakObj", &Glass::BreakObj)
      .Field("ExplosionPos", &Glass::ExplosionPos)
      .Field("Glasses", &Glass::Glasses)
      .Field("GlassesPos", &Glass::GlassesPos)
      .Field("GlassesRot", &Glass::GlassesRot)
      .Method("Hit", &Glass::Hit);
}

const TypeRegistration<Glass> kGlassType;

bool Glass::IsBroken() const {
  return !object().activeInHierarchy() || IsDestroyed || !ShowObj || !ShowObj->activeSelf();
}

void Glass::OnStart() {
  GlassesPos.assign(Glasses.size(), Vec3(0));
  GlassesRot.assign(Glasses.size(), Vec3(0));
  for (size_t i = 0; i < Glasses.size(); ++i) {
    if (const Node* piece = Glasses[i].get()) {
      GlassesPos[i] = piece->localPosition();
      GlassesRot[i] = piece->localEulerAngles();
    }
  }
}

void Glass::Hit() {
  ShowObj->SetActive(false);
  BreakObj->SetActive(true);
  // Every hit starts its own; the first one still hides the set 3 s after the first break.
  StartRoutine(Deactivate());
  if (!IsDestroyed) Push();
  IsDestroyed = true;
}

void Glass::Push() {
  const Vec3 centre = ExplosionPos->position();
  engine().physics().OverlapSphere(centre, kPushRadius, found_);
  // Every loose body near the centre goes, the pieces and whatever lies about (notes) alike.
  for (CollisionShape* shape : found_) {
    if (PhysicsBody* body = shape->object().GetComponent<PhysicsBody>())
      body->AddExplosionForce(kPushStrength, centre, kPushRadius, 0, ForceMode::Force);
  }
}

Routine Glass::Deactivate() {
  co_await Wait(kHideAfter);
  object().SetActive(false);
}

void Glass::ResetThis() {
  const GameManager& hub = Required(GameManager::Find(scene()));
  if (glm::distance(hub.TheP->node().position(), node().position()) < kResetMinDistance) return;
  if (Health* health = GetComponent<Health>()) health->_Health = health->ConstHealth;
  ShowObj->SetActive(true);
  BreakObj->SetActive(false);
  IsDestroyed = false;
  for (size_t i = 0; i < Glasses.size() && i < GlassesPos.size(); ++i) {
    if (Node* piece = Glasses[i].get()) {
      piece->SetLocalPosition(GlassesPos[i]);
      piece->SetLocalEulerAngles(GlassesRot[i]);
      // A body keeps its speed while out of the world; a pane put back must not resume the last flight.
      if (PhysicsBody* body = piece->object().GetComponent<PhysicsBody>()) {
        body->SetVelocity(Vec3(0));
        body->SetAngularVelocity(Vec3(0));
      }
    }
  }
  object().SetActive(true);
}

}  // namespace pq
