/*
 * Keeps settings in an ordered map where each entry holds both the int and the float reading of
 * its number, converted once by the setter. A getter therefore only picks a field, whichever type
 * was written. ApplyChange goes through the Preferences interface, so it works on any store.
 */
#include "platform/services/preferences.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pq {

int PreferenceFloatToInt(float value) {
  if (std::isnan(value)) {
    return 0;
  }
  // Compared in double: INT_MAX is not a float, and rounding it up to 2^31 would let 2^31 through.
  const double truncated = std::trunc(static_cast<double>(value));
  if (truncated >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (truncated <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  // In range by now, so the cast is defined: -2.7 has become -2, while 3e9 has already returned
  // 2147483647.
  return static_cast<int>(truncated);
}

void ApplyChange(Preferences& store, const PreferenceChange& change) {
  // Tested first because a removal's entry need carry only the key; its default type and value
  // would otherwise be stored as an int 0.
  if (change.removed) store.DeleteKey(change.entry.key);
  else if (change.entry.type == PreferenceType::Float) store.SetFloat(change.entry.key, change.entry.floatValue);
  else store.SetInt(change.entry.key, change.entry.intValue);
}

Preferences::~Preferences() = default;

std::optional<MemoryPreferences::Value> MemoryPreferences::Find(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) {
    return std::nullopt;
  }
  return it->second;
}

int MemoryPreferences::GetInt(std::string_view key) const {
  const auto value = Find(key);
  return value ? value->intValue : 0;
}

float MemoryPreferences::GetFloat(std::string_view key) const {
  const auto value = Find(key);
  return value ? value->floatValue : 0.0f;
}

void MemoryPreferences::SetInt(std::string_view key, int value) {
  // The int stays exact beside its rounded float: 16777217 reads back as 16777216 through GetFloat
  // only.
  const Value stored{PreferenceType::Int, value, static_cast<float>(value)};
  values_.insert_or_assign(std::string(key), stored);
}

void MemoryPreferences::SetFloat(std::string_view key, float value) {
  const Value stored{PreferenceType::Float, PreferenceFloatToInt(value), value};
  values_.insert_or_assign(std::string(key), stored);
}

bool MemoryPreferences::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void MemoryPreferences::DeleteKey(std::string_view key) {
  const auto it = values_.find(key);
  if (it != values_.end()) {
    values_.erase(it);
  }
}

std::vector<PreferenceEntry> MemoryPreferences::List() const {
  std::vector<PreferenceEntry> entries;
  entries.reserve(values_.size());
  // The map iterates in key order, which gives the sorted result List promises.
  for (const auto& [key, value] : values_) {
    entries.push_back(PreferenceEntry{key, value.type, value.intValue, value.floatValue});
  }
  return entries;
}

bool MemoryPreferences::HoldsInt(std::string_view key, int value) const {
  const auto stored = Find(key);
  // The type counts too: a stored float 5.0 also has intValue 5, yet setting int 5 must still
  // replace it.
  return stored && stored->type == PreferenceType::Int && stored->intValue == value;
}

bool MemoryPreferences::HoldsFloat(std::string_view key, float value) const {
  const auto stored = Find(key);
  // With == a NaN would never match itself, and SqlitePreferences::SetFloat would stage the same
  // value again on each call.
  return stored && stored->type == PreferenceType::Float &&
         std::bit_cast<uint32_t>(stored->floatValue) == std::bit_cast<uint32_t>(value);
}

}  // namespace pq
