#pragma once
// One store for every scene, each scene's progress apart: while a scene is loaded, its keys are
// read and written under the scene's name ("city/Bridge0"), so paying a bridge in one scene
// opens nothing in another. The keys that belong to the player rather than to a place stay
// shared: the balance (one wallet wherever the player plays), the advert and hint switches
// (choices the player made once) and the screenshot counter (the pictures share one folder).

#include <string>
#include <string_view>

#include "platform/services/preferences.h"

namespace pq {

class ScenePreferences final : public Preferences {
 public:
  explicit ScenePreferences(Preferences& store) : store_(&store) {}

  void SetStore(Preferences& store) { store_ = &store; }
  // The scene whose keys are meant from now on; empty reads and writes keys as they stand.
  void SetScene(std::string name) { scene_ = std::move(name); }
  const std::string& scene() const { return scene_; }
  static bool IsShared(std::string_view key);
  // The key as the store holds it for the current scene. The view is good until the next call.
  std::string_view Stored(std::string_view key) const;

  int GetInt(std::string_view key) const override { return store_->GetInt(Stored(key)); }
  float GetFloat(std::string_view key) const override { return store_->GetFloat(Stored(key)); }
  void SetInt(std::string_view key, int value) override { store_->SetInt(Stored(key), value); }
  void SetFloat(std::string_view key, float value) override { store_->SetFloat(Stored(key), value); }
  bool HasKey(std::string_view key) const override { return store_->HasKey(Stored(key)); }
  void DeleteKey(std::string_view key) override { store_->DeleteKey(Stored(key)); }
  // The whole store as saved, every scene's keys under their stored names: what a replay must
  // carry to start where the recording did.
  std::vector<PreferenceEntry> List() const override { return store_->List(); }
  void Poll() override { store_->Poll(); }
  // Under the stored names, as other programs wrote them.
  std::vector<PreferenceChange> TakenIn() const override { return store_->TakenIn(); }
  std::string SaveProblem() const override { return store_->SaveProblem(); }

 private:
  Preferences* store_;
  std::string scene_;
  mutable std::string stored_;  // reused, so that reading a key every frame allocates nothing
};

}  // namespace pq
