#pragma once
// The preference store of a replay: in memory, starting from the store as the recording found it,
// and taking in the other programs' changes the recording holds at the end of the frame where the
// recorded run took them in (Poll, which the engine calls once at the end of every frame). The
// player's own store is never touched.

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/services/preferences.h"

namespace pq::app {

class ReplayedStore final : public Preferences {
 public:
  // `changes[i]` is what frame i took in.
  ReplayedStore(const std::vector<PreferenceEntry>& start, std::vector<std::vector<PreferenceChange>> changes);

  int GetInt(std::string_view key) const override { return memory_.GetInt(key); }
  float GetFloat(std::string_view key) const override { return memory_.GetFloat(key); }
  void SetInt(std::string_view key, int value) override { memory_.SetInt(key, value); }
  void SetFloat(std::string_view key, float value) override { memory_.SetFloat(key, value); }
  bool HasKey(std::string_view key) const override { return memory_.HasKey(key); }
  void DeleteKey(std::string_view key) override { memory_.DeleteKey(key); }
  std::vector<PreferenceEntry> List() const override { return memory_.List(); }
  void Poll() override;
  // So that a recording made while replaying holds the same changes again.
  std::vector<PreferenceChange> TakenIn() const override;
  std::string SaveProblem() const override { return {}; }

 private:
  MemoryPreferences memory_;
  std::vector<std::vector<PreferenceChange>> changes_;
  size_t polls_ = 0;
};

}  // namespace pq::app
