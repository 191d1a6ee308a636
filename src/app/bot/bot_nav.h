#pragma once
// Where the play bot can walk: a graph over the scene's walkable points (the pedestrians' waypoints
// on the pavements, and the points the bot adds: building entrances, cash machines, bridge ends),
// joined wherever a straight walk between two of them meets no wall and never leaves the ground.
// It is built from physics queries once per scene, and again when the walkable ground changes
// (a bridge deck appears). Routes are the shortest walks through it.

#include <cstdint>
#include <vector>

#include "platform/math.h"

namespace pq {
class Engine;
}

namespace pq::app {

class BotNav {
 public:
  // Longest straight walk between two points that is tried as an edge, in metres.
  static constexpr float kReach = 16;

  // Replaces the graph by one over the scene's pedestrian waypoints and `extra`.
  void Build(Engine& engine, const std::vector<Vec3>& extra);
  bool empty() const { return nodes_.empty(); }
  size_t nodeCount() const { return nodes_.size(); }
  size_t edgeCount() const;

  // True when a person walking straight from `a` to `b` meets no wall and has ground underfoot
  // all the way. People, cars and loose bodies do not count: they move.
  static bool Clear(Engine& engine, Vec3 a, Vec3 b);
  // Ground under `p` (within a step up or down)?
  static bool GroundAt(Engine& engine, Vec3 p);

  // The points to walk through, in order, from `from` to `to` (which ends the list). Empty when
  // the graph joins no point in sight of `from` to one in sight of `to`.
  std::vector<Vec3> Route(Engine& engine, Vec3 from, Vec3 to) const;
  // No point of the graph in sight: shut in (behind a building's glass door, say).
  bool Lost(Engine& engine, Vec3 p) const { return !empty() && InSight(engine, p).empty(); }
  // Route's length in metres, or a negative number when there is none.
  static float Length(Vec3 from, const std::vector<Vec3>& route);

  // Makes the edge nearest the walk from `a` to `b` dearer, after the bot got stuck on it.
  void Penalise(Vec3 a, Vec3 b);

  // Points at the water's edge: walking from `at` along `out` leaves the ground within a few
  // metres, with nothing in the way.
  struct Shore {
    Vec3 at{0};
    Vec2 out{0};
  };
  const std::vector<Shore>& shores() const { return shores_; }

 private:
  struct Edge {
    int to = 0;
    float cost = 0;
  };
  // Nodes in sight of `p`, nearest first, at most a few.
  std::vector<int> InSight(Engine& engine, Vec3 p) const;
  // The nearest node closer than kReach, in sight or not.
  std::vector<int> Nearest(Vec3 p) const;

  std::vector<Vec3> nodes_;
  std::vector<std::vector<Edge>> edges_;
  std::vector<Shore> shores_;
};

}  // namespace pq::app
