// The game's own store: one game per data folder, and `prefs` beside a running game.

#include "app/run/game_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/commands/prefs_command.h"
#include "support/scratch_dir.h"
#include "platform/services/sqlite/sqlite_preferences.h"
#include "platform/view/ui.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

using testing_support::ScratchDir;

// Each test points an engine's device at a scratch folder and then opens the store, in that order
// because OpenGameStore is handed the engine and no folder. The plain tests look at what the store
// leaves on disk and at two engines competing for one folder. The fixture keeps a world and the
// prefs command on the same folder within one process, so a value passes between them through the
// database: Flush pushes the game's changes out, and CatchUp brings the command's changes in.
bool OpenOn(Engine& engine, const std::filesystem::path& folder, std::ostream& err) {
  engine.device().SetPersistentDataPath(folder);
  return app::OpenGameStore(engine, err);
}

TEST(GameStore, TheGamesAnalyticsEventsGoToTheLogInItsFolder) {
  const ScratchDir folder;
  TestWorld w;
  std::ostringstream err;
  ASSERT_TRUE(OpenOn(w.engine(), folder.Path(), err)) << err.str();
  w.engine().analytics().Progression(ProgressionStatus::Fail, "Wasted");
  // The world is still alive here, so the event must reach the file without the engine being
  // closed first.
  std::ifstream log(app::AnalyticsLogFile(folder.Path()));
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_NE(line.find("\"Wasted\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"fail\""), std::string::npos) << line;
}

TEST(GameStore, ASecondGameOnTheFolderIsRefusedUntilTheFirstHasGone) {
  const ScratchDir folder;
  // Held by pointer so that reset() can end this game halfway through while the second one lives
  // on.
  auto first = std::make_unique<TestWorld>();
  std::ostringstream firstErr;
  ASSERT_TRUE(OpenOn(first->engine(), folder.Path(), firstErr)) << firstErr.str();
  first->engine().preferences().SetInt("TotalCash", 120);

  TestWorld second;
  std::ostringstream refusal;
  EXPECT_FALSE(OpenOn(second.engine(), folder.Path(), refusal));
  const std::string line = refusal.str();
  EXPECT_NE(line.find(folder.Path().string()), std::string::npos) << line;
  EXPECT_NE(line.find("already running"), std::string::npos) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_EQ(second.engine().preferences().GetInt("TotalCash"), 0) << "the refused game never opened the store";

  // No flush was asked for, so the 120 read below shows that the first game saved it by the time
  // it was gone.
  first.reset();
  std::ostringstream err;
  ASSERT_TRUE(OpenOn(second.engine(), folder.Path(), err)) << err.str();
  EXPECT_EQ(second.engine().preferences().GetInt("TotalCash"), 120);
}

class PrefsBesideAGame : public testing::Test {
 protected:
  std::string Prefs(const std::vector<std::string>& words) {
    std::ostringstream out, err;
    EXPECT_EQ(app::RunPrefsCommand(folder_.Path(), words, out, err), app::kPrefsOk) << err.str();
    EXPECT_EQ(err.str(), "");
    return out.str();
  }
  // A cast to a reference throws when the engine runs on some other kind of store, which fails the
  // test at once.
  SqlitePreferences& store() { return dynamic_cast<SqlitePreferences&>(world_.engine().store()); }
  std::string ShownBalance() { return Required(world_.Find("CashText").GetComponent<UiText>()).text; }

  // Must stay above world_, whose initialiser opens the store in this folder; in reverse order,
  // the world is destroyed before the folder.
  ScratchDir folder_;
  GameWorld world_{[this](GameWorld& g) {
    std::ostringstream err;
    ASSERT_TRUE(OpenOn(g.engine(), folder_.Path(), err)) << err.str();
  }};
};

TEST_F(PrefsBesideAGame, TheGameShowsWhatACommandChanged) {
  world_.Step();
  EXPECT_EQ(ShownBalance(), "0");
  Prefs({"set", "TotalCash", "500"});
  store().CatchUp();
  world_.Step();
  EXPECT_EQ(ShownBalance(), "500");

  Prefs({"delete", "TotalCash"});
  store().CatchUp();
  world_.Step();
  EXPECT_EQ(ShownBalance(), "0");
}

TEST_F(PrefsBesideAGame, ACommandReadsWhatTheGameWrote) {
  world_.engine().preferences().SetInt("TotalCash", 70);
  // The command reads the database, not the game's memory, so the 70 has to be written out first.
  store().Flush();
  EXPECT_EQ(Prefs({"get", "TotalCash"}), "70\n");
  // Written by the game's own start, under the scene's name: each scene has its first start.
  EXPECT_EQ(Prefs({"get", "block/TheStart"}), "1\n");
}

}  // namespace
}  // namespace pq::test
