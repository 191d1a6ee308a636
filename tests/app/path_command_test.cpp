/*
 * Checks the command that adds a waypoint to a path in a scene file, mostly by calling it
 * in-process and once through the executable. Each test starts from a freshly written scene with a
 * two-point path, and the command edits that file in place. Results are judged from outside the
 * command: by loading the edited scene into a test world, or by comparing the file's text before
 * and after.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/path_command.h"
#include "population/path_builder.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

class PathAddTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side off each other's file. Tests
    // within one process share the name, which works because each one writes the file anew.
    file_ = std::filesystem::temp_directory_path() / ("pq_path_" + std::to_string(::getpid()) + ".json");
    // The unnamed stream is closed at the end of this statement, so the scene is complete on disk
    // before a test reads it.
    std::ofstream(file_) << R"({"objects": [
      {"id": "walk", "components": [{"type": "PathBuilder", "WhichType": "Npc", "WaypointObjs": ["walkp0", "walkp1"]}]},
      {"id": "walkp0", "name": "Point0", "parent": "walk", "layer": 6, "position": [0, 0.1, 0], "components": [{"type": "BoxShape"}]},
      {"id": "walkp1", "name": "Point1", "parent": "walk", "layer": 6, "position": [10, 0.1, 0], "components": [{"type": "BoxShape"}]}
    ]})";
  }
  void TearDown() override { std::filesystem::remove(file_); }
  std::string Text() const {
    std::ifstream in(file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Returns the command's exit code. When err is given it is overwritten with this call's
  // messages, so one string can serve several calls.
  int Add(const std::string& path, Vec3 at, std::string* err = nullptr) {
    std::ostringstream out, errors;
    const int code = app::RunPathAdd({file_, path, at}, out, errors);
    if (err) *err = errors.str();
    return code;
  }
  std::filesystem::path file_;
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
  // The command was given height 0, yet the point is expected at 0.1, the height of the two points
  // already there.
  EXPECT_NEAR(glm::distance(added.node().position(), Vec3(10, 0.1f, 10)), 0, 1e-4f);
  // The last waypoint faces the first.
  const Vec3 toFirst = glm::normalize(path.WaypointObjs[0]->node().position() - added.node().position());
  // Both vectors have length one, so a dot product above 0.99 means they are within about 8
  // degrees of each other.
  EXPECT_GT(glm::dot(added.node().forward(), toFirst), 0.99f);
}

TEST_F(PathAddTest, RefusalsLeaveTheFileAsItWas) {
  const std::string before = Text();
  std::string err;
  EXPECT_EQ(Add("nowhere", {0, 0, 0}, &err), app::kPathRefused);
  EXPECT_NE(err.find("no object with the id \"nowhere\""), std::string::npos) << err;
  EXPECT_EQ(Add("walkp0", {0, 0, 0}, &err), app::kPathRefused);
  EXPECT_NE(err.find("has no PathBuilder"), std::string::npos) << err;
  EXPECT_EQ(Text(), before);
  // Replaces the scene with JSON that breaks off inside its array. This comes after the text
  // comparison, which needs the original file.
  std::ofstream(file_) << "{\"objects\": [";
  EXPECT_EQ(Add("walk", {0, 0, 0}, &err), app::kPathRefused);
  EXPECT_NE(err.find("bad JSON"), std::string::npos) << err;
}

TEST_F(PathAddTest, TheCommandLineTakesTheThreeCoordinates) {
  const std::string command = std::string(PQ_EXECUTABLE) + " path add --scene " + file_.string() +
                              " --path walk --at 5,0,-5 > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // The new id carries on from walkp0 and walkp1.
  EXPECT_NE(Text().find("\"walkp2\""), std::string::npos);
}

}  // namespace
}  // namespace pq::test
