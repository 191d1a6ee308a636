/*
 * Prefixes a key with the scene's name unless the key is shared or no scene is set.
 */
#include "platform/services/scene_preferences.h"

#include <array>

namespace pq {

bool ScenePreferences::IsShared(std::string_view key) {
  static constexpr std::array<std::string_view, 4> kShared{"TotalCash", "NoAds", "Screenshot", "Hints"};
  for (std::string_view shared : kShared)
    if (key == shared) return true;
  return false;
}

std::string_view ScenePreferences::Stored(std::string_view key) const {
  // Returned as passed, so this view lives only as long as the caller's key.
  if (scene_.empty() || IsShared(key)) return key;
  stored_.assign(scene_).append("/").append(key);
  return stored_;
}

}  // namespace pq
