#pragma once
// Events whose listeners the scene binds (a button's press, a zone's completion), and ordered
// multicast notifications that code subscribes to.

#include <algorithm>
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
    const Entry probe = MakeEntry(target, method);
    RemoveLast([&](const Entry& e) { return e.target == probe.target && e.key == probe.key; });
  }
  // A free listener identified by `key` (any stable address the caller owns).
  void Add(const void* key, std::function<void(Args...)> callback) {
    Edit([&](std::vector<Entry>& entries) { entries.push_back({key, {}, std::move(callback)}); });
  }
  void Remove(const void* key) {
    RemoveLast([&](const Entry& e) { return e.target == key && e.key.empty(); });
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
        e.call(args...);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
  }
  size_t size() const { return entries_ ? entries_->size() : 0; }

 private:
  struct Entry {
    const void* target;
    std::string key;  // the member pointer's bytes; empty for free listeners
    std::function<void(Args...)> call;
  };
  template <class T>
  static Entry MakeEntry(T* target, void (T::*method)(Args...)) {
    std::string key(reinterpret_cast<const char*>(&method), sizeof(method));
    if constexpr (std::is_base_of_v<Component, T>) {
      // A destroyed component is not called; its entry stays until removed.
      Ref<T> ref(target);
      return {target, key, [ref, method](Args... a) {
                if (T* t = ref.get()) {
                  const auto call = [&] { (t->*method)(a...); };
                  GuardListener(*t, std::cref(call));  // held by reference: nothing to allocate
                }
              }};
    } else {
      return {target, key, [target, method](Args... a) { (target->*method)(a...); }};
    }
  }
  // A change makes a new list and leaves the old one to the calls still running through it.
  template <class Change>
  void Edit(Change&& change) {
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

  // Never changed in place, so that a call under way runs through the list as it began without
  // copying it: calls far outnumber changes.
  std::shared_ptr<const std::vector<Entry>> entries_;
};

}  // namespace pq
