#include "buildings/security_door.h"

#include "buildings/building.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "law/wanted_system.h"
#include "platform/physics.h"

namespace pq {

void SecurityDoor::Reflect(TypeBuilder<SecurityDoor>& t) {
  t.Field("StartPos", &SecurityDoor::StartPos)
      .Field("StartRot", &SecurityDoor::StartRot)
      .Field("BlownMass", &SecurityDoor::BlownMass)
      .Field("BlownMove", &SecurityDoor::BlownMove)
      .Field("BlownTurn", &SecurityDoor::BlownTurn)
      .Field("BlownPush", &SecurityDoor::BlownPush)
      .Method("Destroy", &SecurityDoor::Destroy);
}

const TypeRegistration<SecurityDoor> kSecurityDoorType;

void SecurityDoor::OnStart() {
  StartPos = node().localPosition();
  StartRot = node().localEulerAngles();
}

bool SecurityDoor::IsBlownOpen() const { return GetComponent<PhysicsBody>() != nullptr; }

void SecurityDoor::Destroy() {
  // Health raises _Death on every further hit.
  if (IsBlownOpen()) return;
  SetLayerRecursively(Ref<SceneObject>(&object()), kBlownLayer);
  PhysicsBody& body = object().AddComponent<PhysicsBody>();
  body.mass = BlownMass;
  // In world axes, whatever way the door faces.
  node().Translate(BlownMove);
  node().SetLocalEulerAngles(node().localEulerAngles() + BlownTurn);
  body.AddForce(BlownPush * node().forward(), ForceMode::Force);
  RunStep("wanted level", [&] { Required(GameManager::Find(scene())).wantedSystem->AddLevel(1); });
  // A vault is the door its bank names as such; cage doors are security doors too.
  const Bank_Building* bank = GetComponentInParent<Bank_Building>();
  if (bank && bank->Vault.get() == &object()) GameManager::RaiseLoopStep(scene(), LoopStep::VaultOpened);
}

void SecurityDoor::ResetObj() {
  PhysicsBody* body = GetComponent<PhysicsBody>();
  if (!body) return;
  SetLayerRecursively(Ref<SceneObject>(&object()), kDefaultLayer);
  // The removal waits for the end of the frame; a physics step before it must not carry the door
  // away from the pose it is put back in.
  body->isKinematic = true;
  scene().Destroy(*body);
  node().SetLocalPosition(StartPos);
  node().SetLocalEulerAngles(StartRot);
  if (Health* health = GetComponent<Health>()) health->_Health = health->ConstHealth;
}

void SecurityDoor::SetLayerRecursively(Ref<SceneObject> obj, int newLayer) {
  SceneObject* target = obj.get();
  if (!target) return;
  ForEachInSubtree(target->node(), [newLayer](Node& n) {
    n.object().SetLayer(newLayer);
    return true;
  });
}

}  // namespace pq
