#pragma once
// Timed routines: C++20 coroutines that wait seconds of game time between their steps.
//
//   Routine Deactivate() { co_await Wait(3); object().SetActive(false); }
//   ...
//   StartRoutine(Deactivate());
//
// A routine belongs to the component that started it. It runs inside StartRoutine up to its first
// wait, then is resumed by the frame loop in the first frame whose game time has reached the end
// of the wait.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace pq {

class Component;
class Engine;

struct RoutineId {
  uint32_t index = 0;
  uint32_t generation = 0;
  friend bool operator==(const RoutineId&, const RoutineId&) = default;
};

class Routine {
 public:
  struct promise_type {
    float waitSeconds = 0;
    std::exception_ptr exception;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    // Frames are kept for reuse once their routine ends: objects start the same few routines over
    // and over, and a frame from the heap each time is an allocation in the middle of a frame.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Release();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Release(); }

  // Hands the coroutine over to the scheduler.
  Handle Take() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  void Release() {
    if (handle_) handle_.destroy();
  }
  Handle handle_;
};

// `co_await Wait(seconds)`: seconds of game time (scaled). A wait of 0 or less resumes next frame.
struct Wait {
  explicit Wait(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().waitSeconds = seconds; }
  void await_resume() const noexcept {}
};

// Owned by the engine. Keeps waiting routines in a heap ordered by wake time.
class RoutineScheduler {
 public:
  explicit RoutineScheduler(Engine& engine) : engine_(engine) {}
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  RoutineId Start(Component& owner, Routine routine);
  void Stop(RoutineId id);
  // Resumes, in wake order, every routine whose wait had ended when the call began.
  void ResumeDue(double gameTime);
  size_t WaitingCount() const { return slots_.size() - free_.size(); }

 private:
  struct Slot {
    Routine::Handle handle;
    Component* owner = nullptr;
    uint32_t generation = 1;
  };
  struct Wake {
    double time;
    uint64_t order;  // start order breaks ties, so equal waits resume first-come first-served
    RoutineId id;
  };
  // Resumes one step; returns false once the routine has ended (and frees it).
  bool Step(RoutineId id);
  void Schedule(RoutineId id, double wakeTime);
  void Free(RoutineId id);
  Slot* Find(RoutineId id);

  Engine& engine_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  std::vector<Wake> heap_;
  std::vector<Wake> due_;  // reused every frame so resuming allocates nothing
  uint64_t nextOrder_ = 0;
  RoutineId running_;         // the routine whose step is on the stack, if any
  bool stopRunning_ = false;  // it asked to be stopped
};

}  // namespace pq
