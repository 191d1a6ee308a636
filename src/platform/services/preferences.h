#pragma once
// The player's saved settings: a flat set of named integers and floats that outlives the process.
// Keys are compared byte for byte; reads never fail (a missing key reads 0) so the game can ask
// for a setting before it was ever written.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pq {

enum class PreferenceType { Int, Float };

// A stored value as seen through both getters: `intValue` and `floatValue` each hold the stored
// number converted as GetInt / GetFloat would return it.
struct PreferenceEntry {
  std::string key;
  PreferenceType type = PreferenceType::Int;
  int intValue = 0;
  float floatValue = 0;
};

// A change another program made to a shared store, as the game took it in.
struct PreferenceChange {
  PreferenceEntry entry;  // the key and, unless removed, its type and new value
  bool removed = false;
  friend bool operator==(const PreferenceChange& a, const PreferenceChange& b) {
    return a.removed == b.removed && a.entry.key == b.entry.key && a.entry.type == b.entry.type &&
           a.entry.intValue == b.entry.intValue && a.entry.floatValue == b.entry.floatValue;
  }
};

// Float to int as GetInt reads a float key: truncated towards zero, clamped to the int range, and
// NaN reads 0 (a plain cast of these is undefined behaviour).
int PreferenceFloatToInt(float value);

class Preferences {
 public:
  virtual ~Preferences();

  // 0 for a missing key. A float key reads through PreferenceFloatToInt.
  virtual int GetInt(std::string_view key) const = 0;
  // 0 for a missing key. An int key reads as the nearest float (exact up to 2^24).
  virtual float GetFloat(std::string_view key) const = 0;
  // Both setters replace the key's value and its type. Once a setter returns, reads see the new
  // value; a persistent store saves it without holding up the caller (see the store's own notes).
  virtual void SetInt(std::string_view key, int value) = 0;
  virtual void SetFloat(std::string_view key, float value) = 0;
  virtual bool HasKey(std::string_view key) const = 0;
  // Deleting a missing key does nothing.
  virtual void DeleteKey(std::string_view key) = 0;
  // Every key, sorted by key (byte order).
  virtual std::vector<PreferenceEntry> List() const = 0;

  // Called by the engine at the end of every frame, after the last hook: a store that saves in the
  // background hands over the frame's changes here, all together, and a store shared with other
  // programs takes in their changes, so a value never changes under a hook mid-frame. Never waits.
  virtual void Poll() = 0;
  // The other programs' changes the last Poll took in (removals, then the rest, each by key): what
  // a recording of the run replays at the end of that frame. Empty for a store nobody else shares.
  virtual std::vector<PreferenceChange> TakenIn() const { return {}; }
  // Why changes are not reaching storage right now, in words for the player ("database is
  // locked"); empty while everything is saved. Clears by itself once saving works again.
  virtual std::string SaveProblem() const = 0;
};

// Makes the change in `store` as the program that made it did.
void ApplyChange(Preferences& store, const PreferenceChange& change);

// Kept in memory only: for tests, and the cache behind the persistent store.
class MemoryPreferences final : public Preferences {
 public:
  int GetInt(std::string_view key) const override;
  float GetFloat(std::string_view key) const override;
  void SetInt(std::string_view key, int value) override;
  void SetFloat(std::string_view key, float value) override;
  bool HasKey(std::string_view key) const override;
  void DeleteKey(std::string_view key) override;
  std::vector<PreferenceEntry> List() const override;
  // Nothing is shared and nothing is saved, so nothing can fail to be.
  void Poll() override {}
  std::string SaveProblem() const override { return {}; }

  // True when the key already holds exactly this value with this type; floats compare bit for
  // bit, so -0 differs from 0 and a NaN matches the same NaN.
  bool HoldsInt(std::string_view key, int value) const;
  bool HoldsFloat(std::string_view key, float value) const;

 private:
  struct Value {
    PreferenceType type = PreferenceType::Int;
    int intValue = 0;
    float floatValue = 0;
  };

  std::optional<Value> Find(std::string_view key) const;

  // std::less<> lets string_view keys look up without building a std::string.
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace pq
