/*
 * Runs an event's listeners in two passes, scene-bound ones before code callbacks, and sends
 * component calls through the engine's Guarded.
 */
#include "platform/scene/event.h"

#include "platform/engine.h"
#include "platform/scene/component.h"

namespace pq {

void Event::Invoke() const {
  // Listeners may add listeners; those run from the next Invoke.
  const size_t boundCount = bound_.size();
  for (size_t i = 0; i < boundCount; ++i) {
    const EventListener& l = bound_[i];
    Component* target = l.target.get();
    if (!target || !l.method) continue;
    // Copied out before the call, because a listener that adds another can reallocate bound_ and
    // leave `l` dangling.
    const MethodInfo* method = l.method;
    const EventArgument argument = l.argument;
    target->engine().Guarded(*target, "event listener", [&] { method->invoke(*target, argument); });
  }
  const size_t callbackCount = callbacks_.size();
  for (size_t i = 0; i < callbackCount; ++i) callbacks_[i]();
}

void GuardListener(const Component& target, const std::function<void()>& call) {
  target.engine().Guarded(target, "notification listener", call);
}

}  // namespace pq
