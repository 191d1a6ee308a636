#include "presentation/see_through_obstacles.h"

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/view/camera.h"

namespace pq {

void SeeThroughObstacles::Reflect(TypeBuilder<SeeThroughObstacles>& t) {
  t.Field("TheCam", &SeeThroughObstacles::TheCam)
      .Field("SeeThroughMat", &SeeThroughObstacles::SeeThroughMat)
      .Field("SavedMat", &SeeThroughObstacles::SavedMat)
      .Field("ActiveObj", &SeeThroughObstacles::ActiveObj);
}

const TypeRegistration<SeeThroughObstacles> kSeeThroughObstaclesType;

void SeeThroughObstacles::OnFrame() {
  node().LookAt(TheCam->node().position());
  RaycastHit hit;
  if (!engine().physics().Raycast(node().position(), node().forward(), kSightDistance, hit)) {
    if (ActiveObj) {
      Restore();
      ActiveObj.Reset();
    }
    return;
  }
  // The node of what was hit: its body's when it has one, else the shape's own.
  SceneObject& hitObject = hit.body ? hit.body->object() : Required(hit.object);
  Renderer* renderer = hitObject.GetComponent<Renderer>();
  if (!renderer || ActiveObj.get() == &hitObject) return;
  if (ActiveObj) Restore();
  ActiveObj = Ref<SceneObject>(&hitObject);
  SavedMat = renderer->materials();
  renderer->SetMaterials(std::vector<MaterialRef>(SavedMat.size(), SeeThroughMat));
}

void SeeThroughObstacles::Restore() {
  // The object may be gone; then there is nothing to give back.
  if (Renderer* renderer = ActiveObj ? ActiveObj->GetComponent<Renderer>() : nullptr) renderer->SetMaterials(SavedMat);
}

}  // namespace pq
