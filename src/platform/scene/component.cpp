/*
 * Connects a component to its surroundings: the engine, scene and time are all reached through the
 * owning object, so object_ must be set before any of these calls. Enabling is passed on to the
 * scene and routines to the engine's scheduler.
 */
#include "platform/scene/component.h"

#include "platform/engine.h"
#include "platform/scene/scene_object.h"

namespace pq {

Component::~Component() = default;

Engine& Component::engine() const { return object_->engine(); }

void Component::ReportStepEnded(const char* what, const std::exception& e, bool missing) {
  if (missing) engine().ReportMissingReference(this, what, e);
  else engine().ReportFailedCall(this, what, e);
}
Scene& Component::scene() const { return engine().scene(); }
Time& Component::time() const { return engine().time(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Outside the scene only the flag changes, and no enable or disable hook can follow from here.
  if (object_->inScene()) scene().UpdateLiveness(*this);
}

bool Component::IsLive() const {
  return enabled_ && created_ && !destroying_ && object_->inScene() && object_->activeInHierarchy();
}

RoutineId Component::StartRoutine(Routine routine) { return engine().routines().Start(*this, std::move(routine)); }

void Component::StopRoutine(RoutineId id) { engine().routines().Stop(id); }

void Component::StopAllRoutines() {
  if (routines_.empty()) return;
  // Stop edits routines_, so work on a copy.
  const std::vector<RoutineId> ids = std::move(routines_);
  routines_.clear();
  for (RoutineId id : ids) engine().routines().Stop(id);
}

}  // namespace pq
