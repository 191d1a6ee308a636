// The shipped city as a player finds it: whole districts, streets people and cars can follow,
// bridges that are paid for one by one, and a file that its generator writes again byte for byte.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "buildings/building.h"
#include "buildings/hospital_building.h"
#include "buildings/npc_spawn.h"
#include "buildings/police_station.h"
#include "buildings/security_door.h"
#include "economy/atm.h"
#include "economy/spend_cash.h"
#include "law/world.h"
#include "platform/view/renderer.h"
#include "population/path_builder.h"
#include "presentation/ambient_motion.h"
#include "support/game_world.h"
#include "support/run_executable.h"
#include "support/scratch_dir.h"

namespace pq::test {
namespace {

namespace fs = std::filesystem;

// The horizontal rectangle a world's ground covers.
struct Area {
  float x0, z0, x1, z1;
  // Height is ignored and the edges count as inside. A positive margin widens every side, so with
  // x1 = 10 and a margin of 0.2 a point at x = 10.1 still passes.
  bool Holds(Vec3 p, float margin = 0) const {
    return p.x >= x0 - margin && p.x <= x1 + margin && p.z >= z0 - margin && p.z <= z1 + margin;
  }
};

// A world's ground: the largest box among its own children.
const SceneObject* GroundObject(const World& world) {
  const SceneObject* best = nullptr;
  float bestSize = 0;
  // Only direct children are looked at. A box must be strictly larger in x times z than the best
  // so far, so the first of two equal boxes stays, and without a box of positive area the result
  // is null.
  for (const Node* child : world.node().children()) {
    const BoxShape* shape = child->object().GetComponent<BoxShape>();
    if (!shape || shape->size.x * shape->size.z <= bestSize) continue;
    bestSize = shape->size.x * shape->size.z;
    best = &child->object();
  }
  return best;
}

// Reads just the box size and position, so it holds for a ground that is neither turned nor
// scaled: a 40 wide box centred at x = 10 covers -10 to 30.
Area GroundOf(const World& world) {
  const SceneObject* ground = GroundObject(world);
  // A fatal assertion cannot be used in a function that returns a value, so a missing ground is
  // recorded as a failure and an empty area at the origin is returned.
  EXPECT_NE(ground, nullptr) << world.object().name() << " has no ground";
  if (!ground) return {0, 0, 0, 0};
  const Vec3 size = ground->GetComponent<BoxShape>()->size, c = ground->node().position();
  return {c.x - size.x / 2, c.z - size.z / 2, c.x + size.x / 2, c.z + size.z / 2};
}

// Each component belongs to the world GetComponentInParent finds above it; one under no world is
// left out.
template <class T>
std::vector<T*> InWorld(GameWorld& w, const World& world) {
  std::vector<T*> out;
  for (T* c : w.scene().template FindAll<T>())
    if (c->template GetComponentInParent<World>() == &world) out.push_back(c);
  return out;
}

int SpawnsOfType(const RefreshableBuilding& b, Character::CharacterType type) {
  int n = 0;
  for (const Ref<NpcSpawn>& point : b.Npc_Spawns) n += point && point->Type == type;
  return n;
}

class City : public testing::Test {
 protected:
  // Nobody roams: these tests read what the scene is, not what its people do.
  // The population the scene asks for is kept before it is switched off.
  City()
      : w(GameWorld::kCityScene, [this](GameWorld& g) {
          const PathMan& paths = *g.hub().pathMan;
          walkersWanted = size_t(paths.MaxNpc + paths.MaxCops);
          driversWanted = size_t(paths.MaxVehs + paths.MaxCopVehs);
          GameWorld::Unpopulated(g);
        }) {}
  WorldMan& worlds() { return *w.hub().worldMan; }
  // Must stay above `w`: members are initialised in the order of declaration, and the callback
  // that fills these runs while `w` is being built. Placed after it, they would be set back to
  // zero.
  size_t walkersWanted = 0, driversWanted = 0;
  GameWorld w;
};

TEST_F(City, EveryDistrictIsACompleteWorldWithItsOwnBuildings) {
  ASSERT_GE(worlds().world.size(), 2u);
  std::set<const World*> seen;
  for (const Ref<World>& ref : worlds().world) {
    ASSERT_TRUE(ref);
    const World& world = *ref;
    SCOPED_TRACE(world.object().name());
    EXPECT_TRUE(seen.insert(&world).second) << "listed twice";
    const Area ground = GroundOf(world);

    ASSERT_TRUE(world.StartPos);
    EXPECT_TRUE(ground.Holds(world.StartPos->position()));
    ASSERT_TRUE(world.hospitalBuilding);
    EXPECT_EQ(world.hospitalBuilding->GetComponentInParent<World>(), &world);
    EXPECT_TRUE(world.hospitalBuilding->RespawnPos);
    EXPECT_TRUE(world.hospitalBuilding->Roof);

    ASSERT_TRUE(world.policeStation);
    const PoliceStation& station = *world.policeStation;
    EXPECT_EQ(station.GetComponentInParent<World>(), &world);
    EXPECT_TRUE(station.PrisonPos && station.ReleasedPos && station.Roof);
    ASSERT_FALSE(station.CageDoor.empty());
    for (const Ref<SceneObject>& door : station.CageDoor) EXPECT_TRUE(door && door->GetComponent<SecurityDoor>());
    EXPECT_GE(SpawnsOfType(station, Character::CharacterType::Prisoner), 1);

    const auto banks = InWorld<Bank_Building>(w, world);
    EXPECT_GE(banks.size(), 1u);
    EXPECT_LE(banks.size(), 2u);
    for (const Bank_Building* bank : banks) {
      EXPECT_TRUE(bank->Vault && bank->Vault->GetComponent<SecurityDoor>());
      EXPECT_FALSE(bank->TheGlasses.empty());
      EXPECT_FALSE(bank->TheCashes.empty());
      EXPECT_TRUE(bank->Roof);
    }

    const auto plain = InWorld<Building>(w, world);
    EXPECT_GE(plain.size(), 8u);
    EXPECT_LE(plain.size(), 15u);
    // Roof heights rounded to whole units, so that 4.1 and 4.4 count as one height.
    std::set<int> heights;
    for (const Building* b : plain) {
      ASSERT_TRUE(b->Roof) << b->object().name();
      EXPECT_FALSE(b->Npc_Spawns.empty()) << b->object().name();
      EXPECT_TRUE(ground.Holds(b->node().position())) << b->object().name();
      heights.insert(int(std::lround(b->Roof->node().position().y)));
    }
    EXPECT_GE(heights.size(), 3u) << "a skyline of one height";

    EXPECT_GE(InWorld<Atm>(w, world).size(), 1u);
    EXPECT_GE(InWorld<HealthCollect>(w, world).size(), 1u);
  }
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

TEST_F(City, EveryPathIsAClosedLoopFacingAlongItselfWithRoomForTheWholePopulation) {
  // With a wanted population of zero the comparisons at the end would hold for any set of paths.
  ASSERT_GT(walkersWanted, 0u);
  ASSERT_GT(driversWanted, 0u);
  // Waypoints of each kind in each district.
  std::map<std::pair<const World*, PathBuilder::Type>, size_t> room;
  for (PathBuilder* path : w.scene().FindAll<PathBuilder>()) {
    SCOPED_TRACE(path->object().name());
    const auto& points = path->WaypointObjs;
    ASSERT_GE(points.size(), 4u);
    // The first waypoint decides the district; the loop below then requires all the others to lie
    // on the same ground.
    const World* home = nullptr;
    for (const Ref<World>& world : worlds().world)
      if (GroundOf(*world).Holds(points[0]->node().position())) home = world.get();
    ASSERT_NE(home, nullptr) << "starts off every district";
    const Area ground = GroundOf(*home);
    for (size_t i = 0; i < points.size(); ++i) {
      ASSERT_TRUE(points[i]);
      const Vec3 at = points[i]->node().position();
      // The index wraps, so in a loop of eight points number 7 is measured against number 0.
      const Vec3 next = points[(i + 1) % points.size()]->node().position();
      EXPECT_TRUE(ground.Holds(at)) << "point " << i << " leaves its district";
      const Vec3 step = next - at;
      const float length = glm::length(Vec2(step.x, step.z));
      // Closed: the last point leads back to the first as closely as any two neighbours do.
      EXPECT_GT(length, 0.5f) << "point " << i;
      EXPECT_LT(length, 10.0f) << "point " << i;
      const Vec3 facing = points[i]->node().forward();
      // Both vectors have unit length in the ground plane, so the product is the cosine of the
      // angle between them; 0.99 allows about 8 degrees.
      EXPECT_GT(glm::dot(glm::normalize(Vec2(facing.x, facing.z)), Vec2(step.x, step.z) / length), 0.99f)
          << "point " << i << " does not face the next";
    }
    room[{home, path->WhichType}] += points.size();
  }
  for (const Ref<World>& world : worlds().world) {
    SCOPED_TRACE(world->object().name());
    // Indexing the map makes a missing entry zero, so a district with no path of this kind fails
    // the comparison below. Each district must hold the whole population by itself.
    const size_t walkers = room[std::pair{world.get(), PathBuilder::Type::Npc}];
    const size_t drivers = room[std::pair{world.get(), PathBuilder::Type::vehicles}];
    EXPECT_GE(walkers, walkersWanted);
    EXPECT_GE(drivers, driversWanted);
  }
}

// Luminance, enough to tell dark from pale.
float Brightness(const Renderer& r) {
  const MaterialRef m = r.sharedMaterial();
  EXPECT_TRUE(m) << r.object().name() << " has no material";
  if (!m) return 0;
  const Color c = m->color;
  return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

TEST_F(City, CarsDriveOnTheRoadsAndPeopleWalkBesideThemOnPalerPavements) {
  std::vector<const Renderer*> roads;
  size_t markings = 0;
  for (const Renderer* r : w.scene().FindAll<Renderer>()) {
    // Roads and markings are recognised by their object names alone, so the scene must keep using
    // these two.
    if (r->object().name() == "Road") roads.push_back(r);
    markings += r->object().name() == "Marking";
  }
  ASSERT_FALSE(roads.empty());
  EXPECT_GT(markings, 0u) << "roads without markings";
  auto onRoad = [&](Vec3 p) {
    for (const Renderer* road : roads) {
      const Bounds b = road->bounds();
      // The comparison is strict, so a point exactly on a road's edge counts as beside it: with a
      // half width of 4, 3.9 is on the road and 4 is not. Height plays no part.
      if (std::abs(p.x - b.center.x) < b.extents.x && std::abs(p.z - b.center.z) < b.extents.z) return true;
    }
    return false;
  };
  for (const Ref<World>& world : worlds().world) {
    const SceneObject* ground = GroundObject(*world);
    ASSERT_TRUE(ground && ground->GetComponent<Renderer>());
    // Each road is compared with each district's ground, not just its own: a road at 0.3 needs
    // every ground above 0.5.
    for (const Renderer* road : roads)
      EXPECT_LT(Brightness(*road) + 0.2f, Brightness(*ground->GetComponent<Renderer>())) << "roads not darker";
  }
  for (PathBuilder* path : w.scene().FindAll<PathBuilder>()) {
    SCOPED_TRACE(path->object().name());
    const bool drives = path->WhichType == PathBuilder::Type::vehicles;
    for (size_t i = 0; i < path->WaypointObjs.size(); ++i)
      EXPECT_EQ(onRoad(path->WaypointObjs[i]->node().position()), drives) << "point " << i;
  }
}

TEST_F(City, EachBridgeHasItsOwnKeyAndZoneAndLeadsFromOneDistrictToAnother) {
  const auto bridges = w.scene().FindAll<Bridge>();
  ASSERT_GE(bridges.size(), 1u);
  std::set<std::string> keys, zoneKeys;
  for (const Bridge* bridge : bridges) {
    SCOPED_TRACE(bridge->object().name());
    // The key is rebuilt here from the bridge's place among its siblings, index 2 giving
    // "Bridge2". Two bridges under different parents could thus collide, and the set catches that.
    EXPECT_TRUE(keys.insert("Bridge" + std::to_string(bridge->node().siblingIndex())).second) << "key shared";
    ASSERT_TRUE(bridge->SpendObj && bridge->BridgeObj);
    const SpendCash& zone = Required(bridge->SpendObj->GetComponent<SpendCash>());
    EXPECT_FALSE(zone.TheName.empty());
    EXPECT_TRUE(zoneKeys.insert(zone.TheName).second) << "zone key shared";
    // Locked on a first start: the zone is there to pay into, the deck is not there to walk on.
    EXPECT_TRUE(bridge->SpendObj->activeInHierarchy());
    EXPECT_FALSE(bridge->BridgeObj->activeSelf());
    const BoxShape& deck = Required(bridge->BridgeObj->GetComponent<BoxShape>());
    const Vec3 c = bridge->BridgeObj->node().position();
    std::set<const World*> ends;
    // The ends are taken along z, half the deck's length either side of its centre: z = 50 with a
    // length of 20 gives 40 and 60. This holds for an unturned deck; the margin of 0.2 admits an
    // end just short of the ground's edge.
    for (float side : {-1.0f, 1.0f})
      for (const Ref<World>& world : worlds().world)
        if (GroundOf(*world).Holds(c + Vec3(0, 0, side * deck.size.z / 2), 0.2f)) ends.insert(world.get());
    EXPECT_EQ(ends.size(), 2u) << "a bridge joins two districts";
  }
}

TEST_F(City, EveryBankHasATurningSignOnItsRoofAndEachDistrictAFanThatTurnsOnARoof) {
  // A prop on a roof goes with the roof when the player walks in, so none hangs over a room.
  const auto onRoofOf = [](const Rotate& prop, const RefreshableBuilding& b) {
    // Climbs from the prop's parent to the root, so a prop counts at any depth below the roof, but
    // not if it is the roof itself.
    for (const Node* n = prop.node().parent(); n; n = n->parent())
      if (b.Roof && n == &b.Roof->node()) return true;
    return false;
  };
  const auto props = w.scene().FindAll<Rotate>();
  for (const Bank_Building* bank : w.scene().FindAll<Bank_Building>()) {
    SCOPED_TRACE(bank->object().name());
    EXPECT_EQ(std::count_if(props.begin(), props.end(), [&](const Rotate* r) { return onRoofOf(*r, *bank); }), 1);
  }
  for (const Ref<World>& world : worlds().world) {
    SCOPED_TRACE(world->object().name());
    // Summed over the district's buildings, so one building has a fan and the others none.
    int fans = 0;
    for (const Building* b : InWorld<Building>(w, *world))
      fans += int(std::count_if(props.begin(), props.end(), [&](const Rotate* r) { return onRoofOf(*r, *b); }));
    EXPECT_EQ(fans, 1);
  }
  // They turn about the up axis as the game runs, each at its own pace, and stand still in place.
  std::vector<Quat> before;
  std::vector<Vec3> at;
  // Stored in the order of `props`, since the loop below matches them by index.
  for (const Rotate* r : props) before.push_back(r->node().rotation()), at.push_back(r->node().position());
  w.Advance(0.5);
  for (size_t i = 0; i < props.size(); ++i) {
    SCOPED_TRACE(props[i]->object().name());
    ASSERT_NE(props[i]->GetComponent<Renderer>(), nullptr);
    // An unchanged up axis rules out any tilt, so the angle measured next is a turn about the
    // vertical.
    const Vec3 up = props[i]->node().up();
    EXPECT_NEAR(glm::dot(up, Vec3(0, 1, 0)), 1, 1e-4f);
    // The rotation since the snapshot, reduced to its angle. Speed is in degrees per second: at
    // 90, half a second has to give 45, within one degree.
    const float turned = glm::degrees(glm::angle(glm::inverse(before[i]) * props[i]->node().rotation()));
    EXPECT_NEAR(turned, props[i]->Speed * 0.5f, 1.0f);
    EXPECT_NEAR(glm::distance(props[i]->node().position(), at[i]), 0, 1e-4f);
  }
}

// Binary mode keeps line endings as they are, which a byte for byte comparison needs. A file that
// cannot be opened reads as empty text.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first line where two texts part, with its number; empty when they are the same. Whole files
// are too large for a readable report of every difference.
std::string FirstDifference(const std::string& fresh, const std::string& checkedIn) {
  if (fresh == checkedIn) return "";
  std::istringstream a(fresh), b(checkedIn);
  std::string lineA, lineB;
  for (int n = 1;; ++n) {
    const bool moreA = bool(std::getline(a, lineA)), moreB = bool(std::getline(b, lineB));
    if (!moreA || !moreB || lineA != lineB)
      return "line " + std::to_string(n) + ": fresh \"" + (moreA ? lineA : "<end>") + "\", checked in \"" +
             (moreB ? lineB : "<end>") + "\"";
  }
}

class ScratchFolder : public testing::Test {
 protected:
  // A tool's command line; what it prints goes to out.txt in the folder.
  int Run(const std::string& command) {
    // The status from system() is decoded first: a normal exit gives its code, and a shell ended
    // by a signal gives -1. Both output streams go to the file, which each run overwrites.
    const int status = std::system((command + " >" + (folder_ / "out.txt").string() + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const testing_support::ScratchDir scratch_;
  // Must stay below scratch_, which is initialised first and supplies this path.
  const fs::path& folder_ = scratch_.Path();
};

class CityRun : public ScratchFolder {
 protected:
  // The executable's bot in the city for `seconds` of game time; its summary.
  nlohmann::json PlayTheCity(int seconds, const std::string& flags = "") {
    const fs::path summaryFile = folder_ / "summary.json";
    // The flags are joined on without a separator, so they must begin with a space: 600 and "
    // --seed 1" become "--seconds 600 --seed 1". The data directory lies in the scratch folder,
    // which keeps the run's data apart from that of other runs.
    const testing_support::ExecutableRun run = testing_support::RunExecutable(
        "--headless --bot --quiet --seconds " + std::to_string(seconds) + flags + " --scene " + GameWorld::kCityScene +
            " --data-dir " + (folder_ / "data").string() + " --summary " + summaryFile.string(),
        folder_);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // A failed run yields an empty object rather than a parse error, and callers test for that
    // before reading any count.
    return run.exitCode == 0 ? nlohmann::json::parse(ReadFile(summaryFile)) : nlohmann::json::object();
  }
};

TEST_F(CityRun, TheBotPlaysTheCityForAMinuteWithoutAMissingReferenceOrAWarning) {
  const nlohmann::json summary = PlayTheCity(60);
  ASSERT_FALSE(summary.empty());
  EXPECT_EQ(summary["missing_references"], 0);
  EXPECT_EQ(summary["warnings"], 0);
  // The roaming population was found room for and kept up round the walking bot.
  EXPECT_GE(summary["characters"]["pedestrian"].get<int>() + summary["characters"]["cop"].get<int>(), 13);
  EXPECT_EQ(summary["vehicles"]["traffic"].get<int>() + summary["vehicles"]["police"].get<int>(), 7);
}

// Ten minutes of the bot's play reach every step of the loop: the game's own counts say so.
TEST_F(CityRun, InTenMinutesTheBotRobsDepositsPaysCrossesIsCaughtAndDrowns) {
  const nlohmann::json summary = PlayTheCity(600, " --seed 1");
  ASSERT_FALSE(summary.empty());
  EXPECT_EQ(summary["missing_references"], 0);
  EXPECT_EQ(summary["warnings"], 0);
  EXPECT_EQ(summary["failed_calls"], 0);
  for (const char* step : {"vaults_opened", "deposits", "bridges_paid", "bills_paid", "adverts_watched"})
    EXPECT_GE(summary["loop"][step].get<int>(), 1) << step << " in " << summary["loop"].dump();
  for (const char* death : {"busted", "wasted"})
    EXPECT_GE(summary["deaths"][death].get<int>(), 1) << death << " in " << summary["deaths"].dump();
}

using CityGenerator = ScratchFolder;

TEST_F(CityGenerator, WritesTheCheckedInSceneAndTemplatesAgain) {
  const fs::path tool = fs::path(PQ_ASSETS_DIR) / ".." / "tools" / "make_city.py";
  // The script is given a target folder and writes under assets in it, so the checked-in files are
  // only read by this test.
  ASSERT_EQ(Run("python3 " + tool.string() + " " + folder_.string()), 0) << ReadFile(folder_ / "out.txt");
  const fs::path fresh = folder_ / "assets";
  int compared = 0;
  // Walks the fresh tree, so each file the script writes is compared, while a checked-in file it
  // does not write plays no part.
  for (const auto& entry : fs::recursive_directory_iterator(fresh)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), fresh);
    SCOPED_TRACE(relative.string());
    EXPECT_EQ(FirstDifference(ReadFile(entry.path()), ReadFile(fs::path(PQ_ASSETS_DIR) / relative)), "")
        << "differs from the checked-in file";
    ++compared;
  }
  EXPECT_TRUE(fs::exists(fresh / "scenes" / "city.json"));
  // Guards against an almost empty tree: the scene alone would give 1, and templates must come
  // with it.
  EXPECT_GT(compared, 1);
}

}  // namespace
}  // namespace pq::test
