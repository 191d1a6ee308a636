#include "platform/scene/routine.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/services/block_pool.h"

namespace pq {

namespace {
// Sums of frame steps land a hair below round targets (360 × 1/120 < 3); a wait that ends within
// this much of a frame's time counts as ended in that frame instead of costing one more.
constexpr double kWaitTolerance = 1e-6;

struct Later {
  template <class W>
  bool operator()(const W& a, const W& b) const {
    return a.time != b.time ? a.time > b.time : a.order > b.order;
  }
};
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) { return BlockPool::Take(size); }

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept { BlockPool::Give(frame, size); }

RoutineScheduler::~RoutineScheduler() {
  for (Slot& s : slots_)
    if (s.handle) s.handle.destroy();
}

RoutineScheduler::Slot* RoutineScheduler::Find(RoutineId id) {
  if (id.index >= slots_.size()) return nullptr;
  Slot& s = slots_[id.index];
  return (s.generation == id.generation && s.handle) ? &s : nullptr;
}

RoutineId RoutineScheduler::Start(Component& owner, Routine routine) {
  Routine::Handle h = routine.Take();
  if (!h) return {};
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = uint32_t(slots_.size());
    slots_.push_back({});
  }
  Slot& slot = slots_[index];
  slot.handle = h;
  slot.owner = &owner;
  const RoutineId id{index, slot.generation};
  owner.routines_.push_back(id);
  if (Step(id)) Schedule(id, engine_.time().gameTime + h.promise().waitSeconds);
  return id;
}

void RoutineScheduler::Stop(RoutineId id) {
  Slot* s = Find(id);
  if (!s) return;
  if (id == running_) {
    // A routine that stops itself (or deactivates or destroys its own object) is still on the
    // stack; it is freed when it next suspends, without touching its owner, which may be gone by
    // then. A stale id left in the owner's list matches nothing.
    stopRunning_ = true;
    s->owner = nullptr;
    return;
  }
  Free(id);
}

void RoutineScheduler::Free(RoutineId id) {
  Slot& s = slots_[id.index];
  if (s.owner) std::erase(s.owner->routines_, id);
  s.handle.destroy();
  s.handle = {};
  s.owner = nullptr;
  if (++s.generation == 0) s.generation = 1;
  free_.push_back(id.index);
}

bool RoutineScheduler::Step(RoutineId id) {
  Slot& s = slots_[id.index];
  Routine::Handle h = s.handle;
  const RoutineId outer = running_;
  const bool outerStop = stopRunning_;
  running_ = id;
  stopRunning_ = false;
  h.resume();
  const bool stopped = stopRunning_;
  running_ = outer;
  stopRunning_ = outerStop;

  if (h.promise().exception) {
    const std::exception_ptr e = std::exchange(h.promise().exception, {});
    const Component* owner = slots_[id.index].owner;  // null once the routine stopped itself
    Free(id);
    try {
      std::rethrow_exception(e);
    } catch (const MissingReference& missing) {
      engine_.ReportMissingReference(owner, "routine step", missing);
    } catch (const std::exception& failure) {
      engine_.ReportFailedCall(owner, "routine step", failure);
    }
    return false;
  }
  if (h.done() || stopped) {
    Free(id);
    return false;
  }
  return true;
}

void RoutineScheduler::Schedule(RoutineId id, double wakeTime) {
  heap_.push_back({wakeTime, nextOrder_++, id});
  std::push_heap(heap_.begin(), heap_.end(), Later{});
}

void RoutineScheduler::ResumeDue(double gameTime) {
  due_.clear();
  while (!heap_.empty() && heap_.front().time <= gameTime + kWaitTolerance) {
    std::pop_heap(heap_.begin(), heap_.end(), Later{});
    due_.push_back(heap_.back());
    heap_.pop_back();
  }
  for (const Wake& w : due_) {
    if (!Find(w.id)) continue;  // stopped while waiting
    if (Step(w.id)) Schedule(w.id, gameTime + slots_[w.id.index].handle.promise().waitSeconds);
  }
}

}  // namespace pq
