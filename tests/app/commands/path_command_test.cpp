/*
 * Checks the command that adds a waypoint to a path in a scene file. Each test starts from a small
 * scene written by the fixture, runs the command on it, and then judges the result either by
 * loading the scene into a world or by comparing the file's text. A successful add must give a
 * waypoint the loaded path really uses, while a refused or failed one must leave the file byte for
 * byte as it was, with no temporary file beside it. One test goes through the built executable to
 * cover the parsing of the command line as well.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/commands/path_command.h"
#include "population/path_builder.h"
#include "support/run_executable.h"
#include "support/scratch_dir.h"
#include "support/small_disk.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

class PathAddTest : public testing::Test {
 protected:
  void SetUp() override {
    // A path with two waypoints, which are its children and share layer 6 and a height of 0.1. The
    // tests expect an added waypoint to match them in name pattern, layer and height.
    std::ofstream(file_) << R"({"objects": [
      {"id": "walk", "components": [{"type": "PathBuilder", "WhichType": "Npc", "WaypointObjs": ["walkp0", "walkp1"]}]},
      {"id": "walkp0", "name": "Point0", "parent": "walk", "layer": 6, "position": [0, 0.1, 0], "components": [{"type": "BoxShape"}]},
      {"id": "walkp1", "name": "Point1", "parent": "walk", "layer": 6, "position": [10, 0.1, 0], "components": [{"type": "BoxShape"}]}
    ]})";
  }
  std::string Text() const {
    std::ifstream in(file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Adds a waypoint to the fixture's scene and returns the exit code. When err is given, its old
  // text is replaced, so one string can serve several calls.
  int Add(const std::string& path, Vec3 at, std::string* err = nullptr) {
    std::ostringstream out, errors;
    const int code = app::RunPathAdd({file_, path, at}, out, errors);
    if (err) *err = errors.str();
    return code;
  }
  const testing_support::ScratchDir scratch_;
  // Built from scratch_, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  const std::filesystem::path file_ = scratch_.Path() / "path.json";
};

TEST_F(PathAddTest, AppendsAWaypointThatThePathUsesWhenTheSceneLoads) {
  ASSERT_EQ(Add("walk", {10, 0, 10}), app::kPathOk);
  TestWorld w;
  w.engine().LoadScene(file_);
  w.Step();
  PathBuilder& path = *w.scene().FindAll<PathBuilder>().at(0);
  ASSERT_EQ(path.WaypointObjs.size(), 3u);
  SceneObject& added = *path.WaypointObjs[2];
  EXPECT_EQ(added.name(), "Point2");
  EXPECT_EQ(added.layer(), 6);
  // The add asked for height 0 and the waypoint stands at 0.1, as its two neighbours do.
  EXPECT_NEAR(glm::distance(added.node().position(), Vec3(10, 0.1f, 10)), 0, 1e-4f);
  // The last waypoint faces the first.
  const Vec3 toFirst = glm::normalize(path.WaypointObjs[0]->node().position() - added.node().position());
  // From (10, 0.1, 10) to (0, 0.1, 0) the direction is about (-0.71, 0, -0.71). A dot product
  // above 0.99 allows roughly 8 degrees of error.
  EXPECT_GT(glm::dot(added.node().forward(), toFirst), 0.99f);
}

TEST_F(PathAddTest, RefusalsLeaveTheFileAsItWas) {
  const std::string before = Text();
  std::string err;
  EXPECT_EQ(Add("nowhere", {0, 0, 0}, &err), app::kPathRefused);
  EXPECT_NE(err.find("no object with the id \"nowhere\""), std::string::npos) << err;
  // This object exists but is a waypoint, not a path, so the refusal differs from the one for an
  // unknown id.
  EXPECT_EQ(Add("walkp0", {0, 0, 0}, &err), app::kPathRefused);
  EXPECT_NE(err.find("has no PathBuilder"), std::string::npos) << err;
  // Compared here because the next line overwrites the scene with JSON that breaks off.
  EXPECT_EQ(Text(), before);
  std::ofstream(file_) << "{\"objects\": [";
  EXPECT_EQ(Add("walk", {0, 0, 0}, &err), app::kPathRefused);
  EXPECT_NE(err.find("bad JSON"), std::string::npos) << err;
}

TEST_F(PathAddTest, FilesOfTheWrongShapeAreRefusedAndNothingIsLeftBeside) {
  struct Case {
    const char* name;
    const char* text;
    const char* problem;
  };
  // A number as an id refuses the file even though a proper "walk" follows it. A wrong type or
  // components value merely means that no PathBuilder is found. 1e400 is beyond the largest
  // double, about 1.8e308, and fails in the parser.
  const Case cases[] = {
      {"a top-level array", R"([{"id": "walk"}])", "not a JSON object"},
      {"a number as an id", R"({"objects": [{"id": 7}, {"id": "walk", "components": [{"type": "PathBuilder"}]}]})", "expected a string"},
      {"a number as a type", R"({"objects": [{"id": "walk", "components": [{"type": 3}]}]})", "has no PathBuilder"},
      {"components that are no list", R"({"objects": [{"id": "walk", "components": 3}]})", "has no PathBuilder"},
      {"a number beyond a double", R"({"objects": [{"id": "walk", "position": [1e400, 0, 0]}]})", "bad JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file_, std::ios::trunc) << c.text;
    std::string err;
    EXPECT_EQ(Add("walk", {0, 0, 0}, &err), app::kPathRefused);
    EXPECT_NE(err.find(c.problem), std::string::npos) << err;
    EXPECT_EQ(Text(), c.text);
  }
  // A leftover would be named after the scene file with a dot and more behind it; the scene's own
  // name has no such dot, so it does not match.
  for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path()))
    EXPECT_EQ(entry.path().string().find(file_.string() + "."), std::string::npos) << entry.path();
}

TEST_F(PathAddTest, AFailedWriteLeavesTheOldFileWholeAndNoNeighbour) {
  SmallDisk disk("pq_path_disk");
  if (!disk.ok()) GTEST_SKIP() << "no right to mount a small disk here";
  const auto scene = disk.folder() / "scene.json";
  // Copied while the disk still has room; only the command's own write may meet the full disk.
  std::filesystem::copy_file(file_, scene);
  const std::string before = Text();
  disk.Fill();
  std::ostringstream out, errors;
  EXPECT_EQ(app::RunPathAdd({scene, "walk", {1, 0, 1}}, out, errors), app::kPathRefused);
  EXPECT_NE(errors.str().find("cannot be written"), std::string::npos) << errors.str();
  std::ifstream in(scene);
  std::stringstream now;
  now << in.rdbuf();
  EXPECT_EQ(now.str(), before);
  // Only the scene and the filler: no half-written neighbour.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.folder()), std::filesystem::directory_iterator()), 2);
}

TEST_F(PathAddTest, TheCommandLineTakesTheThreeCoordinates) {
  EXPECT_EQ(testing_support::RunExecutable("path add --scene " + file_.string() + " --path walk --at 5,0,-5", scratch_.Path()).exitCode, 0);
  // The new id continues the row walkp0, walkp1.
  EXPECT_NE(Text().find("\"walkp2\""), std::string::npos);
  // Coordinates that are no numbers are refused before anything is read.
  for (const char* at : {"nan,0,0", "inf,0,0", "1e400,0,0"}) {
    // Number parsers such as strtod accept all three texts, giving a NaN or an infinity, so a
    // successful parse alone does not make a coordinate usable.
    SCOPED_TRACE(at);
    const testing_support::ExecutableRun run =
        testing_support::RunExecutable("path add --scene " + file_.string() + " --path walk --at " + at, scratch_.Path());
    EXPECT_GT(run.exitCode, 0) << run.err;
  }
}

}  // namespace
}  // namespace pq::test
