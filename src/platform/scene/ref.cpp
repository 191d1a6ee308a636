/*
 * Gives each registered object a slot and a generation, the pair by which a Ref finds it, and
 * throws the error for a Ref that finds nothing.
 */
#include "platform/scene/ref.h"

#include <cassert>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace pq {

EngineObject::~EngineObject() = default;

void ObjectRegistry::Register(EngineObject& object) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
  }
  slots_[index].object = &object;
  object.handle_ = {this, index, slots_[index].generation};
}

void ObjectRegistry::Unregister(EngineObject& object) {
  const Handle h = object.handle_;
  // An object without a live slot here is ignored; freeing one index twice would later hand the
  // same slot to two objects.
  if (h.registry != this || Resolve(h.index, h.generation) != &object) return;
  Slot& slot = slots_[h.index];
  slot.object = nullptr;
  // Zero is skipped on overflow, as a default Handle carries it.
  if (++slot.generation == 0) slot.generation = 1;
  free_.push_back(h.index);
}

namespace detail {
void ThrowMissingReference(const char* typeName) {
  // The compiler's type names are mangled; the message is for people.
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(typeName, nullptr, nullptr, &status), std::free);
  throw MissingReference(std::string("reference to a destroyed or unset ") + (status == 0 ? readable.get() : typeName));
}
}  // namespace detail

}  // namespace pq
