#pragma once
// `pebblequay path add`: lays a waypoint onto a path in a scene file, the way the editing command
// does in the editor, so paths can be drawn without one.

#include <filesystem>
#include <ostream>

#include "platform/math.h"

namespace pq::app {

struct PathAddRequest {
  std::filesystem::path scene;
  std::string path;  // the id of the object carrying the PathBuilder
  Vec3 at{0};        // in the path object's own space, as the file stores positions
};

inline constexpr int kPathOk = 0;
inline constexpr int kPathRefused = 2;  // a broken file, an unknown path; the file is left as it was

// Appends a waypoint (named Point<N>, raised 0.1 m, on the waypoint layer, with a box) as the path's
// last, then checks that the scene still loads before writing it back. Facings and the path's
// centre are set by the pass that runs when the scene loads.
int RunPathAdd(const PathAddRequest& request, std::ostream& out, std::ostream& err);

}  // namespace pq::app
