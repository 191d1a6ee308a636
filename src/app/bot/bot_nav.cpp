#include "app/bot/bot_nav.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>

#include "platform/engine.h"
#include "platform/physics.h"
#include "population/path_builder.h"

namespace pq::app {

namespace {

constexpr float kWaist = 0.8f;        // metres above the feet where the walls are looked for
constexpr float kShoulder = 0.35f;    // half a body's width: walls this close to the line block it
constexpr float kGroundStep = 1.2f;   // metres between ground checks along a walk
constexpr int kSightTries = 6;        // nearest nodes tried when joining a point to the graph
constexpr float kPenalty = 40;        // metres added to an edge the bot got stuck on
constexpr float kShoreLook = 18;      // how far from a node the water's edge may lie

// A hit that stops a walker: a fixed shape. Bodies (cars, notes, a blown door) move or get pushed,
// and characters step aside; both are the stuck detection's business, not the map's.
bool Solid(const RaycastHit& hit) {
  return hit.body == nullptr && dynamic_cast<const CapsuleController*>(hit.shape) == nullptr;
}

bool Blocked(Engine& engine, Vec3 from, Vec3 to) {
  const Vec3 d = to - from;
  const float length = glm::length(d);
  if (length < 1e-3f) return false;
  std::vector<RaycastHit> hits;
  engine.physics().RaycastAll(from, d / length, length, hits);
  return std::any_of(hits.begin(), hits.end(), Solid);
}

}  // namespace

bool BotNav::GroundAt(Engine& engine, Vec3 p) {
  std::vector<RaycastHit> hits;
  engine.physics().RaycastAll(Vec3(p.x, p.y + 1.0f, p.z), Vec3(0, -1, 0), 2.2f, hits);
  return std::any_of(hits.begin(), hits.end(), Solid);
}

bool BotNav::Clear(Engine& engine, Vec3 a, Vec3 b) {
  a.y = b.y = std::max(a.y, b.y);
  Vec3 side(b.z - a.z, 0, a.x - b.x);
  const float length = glm::length(side);
  if (length < 1e-3f) return GroundAt(engine, a);
  side *= kShoulder / length;
  const Vec3 up(0, kWaist, 0), low(0, 0.35f, 0);
  if (Blocked(engine, a + up, b + up) || Blocked(engine, a + low, b + low) ||
      Blocked(engine, a + up + side, b + up + side) || Blocked(engine, a + up - side, b + up - side))
    return false;
  const int steps = int(std::ceil(length / kGroundStep));
  for (int i = 0; i <= steps; ++i)
    if (!GroundAt(engine, a + (b - a) * (float(i) / float(steps)))) return false;
  return true;
}

void BotNav::Build(Engine& engine, const std::vector<Vec3>& extra) {
  nodes_.clear();
  edges_.clear();
  shores_.clear();
  engine.scene().ForEach<PathBuilder>([&](PathBuilder& path) {
    if (path.WhichType != PathBuilder::Type::Npc) return;
    for (const Ref<SceneObject>& point : path.WaypointObjs)
      if (point) nodes_.push_back(point->node().position());
  });
  nodes_.insert(nodes_.end(), extra.begin(), extra.end());
  edges_.resize(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) {
    for (size_t j = i + 1; j < nodes_.size(); ++j) {
      const float d = HorizontalDistance(nodes_[i], nodes_[j]);
      if (d > kReach || !Clear(engine, nodes_[i], nodes_[j])) continue;
      edges_[i].push_back({int(j), d});
      edges_[j].push_back({int(i), d});
    }
  }
  // The water's edge, looked for on the four sides of every node that is not hemmed in.
  constexpr Vec2 kSides[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const Vec3& p : nodes_) {
    for (const Vec2 side : kSides) {
      const Vec3 dir(side.x, 0, side.y);
      float off = -1;
      for (float s = 2; s <= kShoreLook; s += 1.0f) {
        if (!GroundAt(engine, p + dir * s)) {
          off = s;
          break;
        }
      }
      if (off < 0 || Blocked(engine, p + Vec3(0, kWaist, 0), p + dir * off + Vec3(0, kWaist, 0))) continue;
      shores_.push_back({p, side});
    }
  }
}

size_t BotNav::edgeCount() const {
  size_t n = 0;
  for (const auto& e : edges_) n += e.size();
  return n / 2;
}

std::vector<int> BotNav::InSight(Engine& engine, Vec3 p) const {
  std::vector<int> order(nodes_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  const size_t tried = std::min(order.size(), size_t(kSightTries) * 2);
  // Ties go to the lower index: which of two equal ones comes first is otherwise the standard
  // library's choice.
  std::partial_sort(order.begin(), order.begin() + long(tried), order.end(), [&](int a, int b) {
    const float da = HorizontalDistance(nodes_[size_t(a)], p);
    const float db = HorizontalDistance(nodes_[size_t(b)], p);
    return da != db ? da < db : a < b;
  });
  std::vector<int> out;
  for (size_t k = 0; k < tried && int(out.size()) < kSightTries; ++k) {
    const int i = order[k];
    if (HorizontalDistance(nodes_[size_t(i)], p) > kReach * 1.5f) break;
    if (Clear(engine, p, nodes_[size_t(i)])) out.push_back(i);
  }
  return out;
}

std::vector<int> BotNav::Nearest(Vec3 p) const {
  int best = -1;
  float bestDistance = kReach;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const float d = HorizontalDistance(nodes_[i], p);
    if (d < bestDistance) bestDistance = d, best = int(i);
  }
  if (best < 0) return {};
  return {best};
}

std::vector<Vec3> BotNav::Route(Engine& engine, Vec3 from, Vec3 to) const {
  if (HorizontalDistance(from, to) < kReach && Clear(engine, from, to)) return {to};
  std::vector<int> starts = InSight(engine, from);
  const std::vector<int> ends = InSight(engine, to);
  // Nowhere in sight (hemmed in by people, or a corner the map does not see into): start from the
  // nearest point all the same, and let the stuck detection find the way to it.
  if (starts.empty()) starts = Nearest(from);
  if (starts.empty() || ends.empty()) return {};
  // Dijkstra from every start at once, each beginning with its walk from `from`.
  const float inf = std::numeric_limits<float>::max();
  std::vector<float> cost(nodes_.size(), inf);
  std::vector<int> back(nodes_.size(), -1);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  for (int s : starts) {
    cost[size_t(s)] = HorizontalDistance(from, nodes_[size_t(s)]);
    open.push({cost[size_t(s)], s});
  }
  while (!open.empty()) {
    const auto [c, n] = open.top();
    open.pop();
    if (c > cost[size_t(n)]) continue;
    for (const Edge& e : edges_[size_t(n)]) {
      const float next = c + e.cost;
      if (next >= cost[size_t(e.to)]) continue;
      cost[size_t(e.to)] = next;
      back[size_t(e.to)] = n;
      open.push({next, e.to});
    }
  }
  int best = -1;
  float bestCost = inf;
  for (int e : ends) {
    if (cost[size_t(e)] == inf) continue;
    const float total = cost[size_t(e)] + HorizontalDistance(nodes_[size_t(e)], to);
    if (total < bestCost) bestCost = total, best = e;
  }
  if (best < 0) return {};
  std::vector<Vec3> out{to};
  for (int n = best; n >= 0; n = back[size_t(n)]) out.push_back(nodes_[size_t(n)]);
  std::reverse(out.begin(), out.end());
  return out;
}

float BotNav::Length(Vec3 from, const std::vector<Vec3>& route) {
  if (route.empty()) return -1;
  float total = 0;
  for (const Vec3& p : route) total += HorizontalDistance(from, p), from = p;
  return total;
}

void BotNav::Penalise(Vec3 a, Vec3 b) {
  int bestA = -1, bestB = -1;
  float best = 3;  // metres: farther than this from both ends, the walk was on no edge
  for (size_t i = 0; i < nodes_.size(); ++i) {
    for (Edge& e : edges_[i]) {
      const float d = HorizontalDistance(nodes_[i], a) + HorizontalDistance(nodes_[size_t(e.to)], b);
      if (d < best) best = d, bestA = int(i), bestB = e.to;
    }
  }
  if (bestA < 0) return;
  for (Edge& e : edges_[size_t(bestA)])
    if (e.to == bestB) e.cost += kPenalty;
  for (Edge& e : edges_[size_t(bestB)])
    if (e.to == bestA) e.cost += kPenalty;
}

}  // namespace pq::app
