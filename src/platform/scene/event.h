#pragma once
// Events whose listeners the scene binds (a button's press, a zone's completion), and ordered
// multicast notifications that code subscribes to.

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/reflection.h"

namespace pq {

// A scene-bound listener: a method of a component by name, with its fixed argument.
struct EventListener {
  Ref<Component> target;
  const MethodInfo* method = nullptr;
  EventArgument argument;
};

class Event {
 public:
  // Calls every listener in order. A listener whose target is gone is skipped; one that hits a
  // missing reference ends alone and the rest still run.
  void Invoke() const;

  void AddListener(EventListener listener) { bound_.push_back(std::move(listener)); }
  // A code listener (tests, front ends). Not copied with templates.
  void AddListener(std::function<void()> callback) { callbacks_.push_back(std::move(callback)); }

  const std::vector<EventListener>& bound() const { return bound_; }
  std::vector<EventListener>& bound() { return bound_; }

 private:
  std::vector<EventListener> bound_;
  std::vector<std::function<void()>> callbacks_;
};

// Runs a component's listener inside its engine's net for missing references (defined where the
// engine is known, so this header needs no engine).
void GuardListener(const Component& target, const std::function<void()>& call);

// An ordered multicast list. Listeners are added and removed by value: a member function of a
// target compares equal to the same member function of the same target, and removing takes out
// the last matching entry only, so a listener added twice is called twice until removed twice.
template <class... Args>
class Notification {
 public:
  template <class T>
  void Add(T* target, void (T::*method)(Args...)) {
    Edit([&](std::vector<Entry>& entries) { entries.push_back(MakeEntry(target, method)); });
  }
  template <class T>
  void Remove(T* target, void (T::*method)(Args...)) {
    const MethodKey key = KeyOf(method);
    RemoveLast([&](const Entry& e) { return e.target == target && e.member && e.key == key; });
  }
  // A free listener identified by `key` (any stable address the caller owns).
  void Add(const void* key, std::function<void(Args...)> callback) {
    Edit([&](std::vector<Entry>& entries) {
      Entry e;
      e.target = key;
      e.free = std::move(callback);
      entries.push_back(std::move(e));
    });
  }
  void Remove(const void* key) {
    RemoveLast([&](const Entry& e) { return e.target == key && !e.member; });
  }

  // Listeners added or removed while the notification runs take effect from the next call. Each
  // listener runs exactly once, whatever the others do: a component's listener that hits a missing
  // reference ends alone inside its engine's net, like an event listener. Any other listener that
  // throws is let through only after the rest have run, so the caller still sees it.
  void Invoke(Args... args) const {
    if (!entries_) return;
    const std::shared_ptr<const std::vector<Entry>> running = entries_;
    std::exception_ptr first;
    for (const Entry& e : *running) {
      try {
        if (e.member)
          e.member(e, args...);
        else
          e.free(args...);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
  }
  size_t size() const { return entries_ ? entries_->size() : 0; }

 private:
  // A member function pointer's bytes: what tells two listeners of one target apart.
  using MethodKey = std::array<unsigned char, 2 * sizeof(void*)>;
  struct Entry {
    const void* target = nullptr;
    MethodKey key{};
    // A member listener is called through `member`, which knows the target's type; it keeps the
    // component as a Ref, so a destroyed one is not called (its entry stays until removed). Held
    // without std::function, so adding one allocates nothing beyond the list's own room.
    void (*member)(const Entry&, Args...) = nullptr;
    Ref<Component> component;
    std::function<void(Args...)> free;  // free listeners
  };
  template <class T>
  static MethodKey KeyOf(void (T::*method)(Args...)) {
    static_assert(sizeof(method) <= sizeof(MethodKey));
    MethodKey key{};
    std::memcpy(key.data(), &method, sizeof(method));
    return key;
  }
  template <class T>
  static auto MethodOf(const Entry& e) {
    void (T::*method)(Args...) = nullptr;
    std::memcpy(&method, e.key.data(), sizeof(method));
    return method;
  }
  template <class T>
  static Entry MakeEntry(T* target, void (T::*method)(Args...)) {
    Entry e;
    e.target = target;
    e.key = KeyOf(method);
    if constexpr (std::is_base_of_v<Component, T>) {
      e.component = Ref<Component>(target);
      e.member = [](const Entry& self, Args... a) {
        if (T* t = static_cast<T*>(self.component.get())) {
          const auto method = MethodOf<T>(self);
          const auto call = [&] { (t->*method)(a...); };
          GuardListener(*t, std::cref(call));  // held by reference: nothing to allocate
        }
      };
    } else {
      e.member = [](const Entry& self, Args... a) {
        T* t = static_cast<T*>(const_cast<void*>(self.target));
        (t->*MethodOf<T>(self))(a...);
      };
    }
    return e;
  }
  // A change while no call runs through the list edits it where it is (no allocation once it has
  // room); during a call it makes a new list and leaves the old one to the calls still running.
  template <class Change>
  void Edit(Change&& change) {
    if (entries_ && entries_.use_count() == 1) {
      change(*entries_);
      return;
    }
    auto next = entries_ ? std::make_shared<std::vector<Entry>>(*entries_) : std::make_shared<std::vector<Entry>>();
    change(*next);
    entries_ = std::move(next);
  }
  template <class Match>
  void RemoveLast(Match&& match) {
    if (!entries_) return;
    const auto it = std::find_if(entries_->rbegin(), entries_->rend(), match);
    if (it == entries_->rend()) return;
    const auto index = std::distance(entries_->begin(), std::next(it).base());
    Edit([&](std::vector<Entry>& entries) { entries.erase(entries.begin() + index); });
  }

  // Shared with the calls running through it, which see it as it was when they began: a change
  // during a call copies it first. Calls far outnumber changes.
  std::shared_ptr<std::vector<Entry>> entries_;
};

}  // namespace pq
