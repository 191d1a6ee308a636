// The house's floors, read from the include lines of the source tree: the engine includes nothing
// of the game or the executable, the game nothing of the executable, and the run driver and the bot
// nothing of SDL, GL or the window (they run headless everywhere). Inside the engine the object
// model (Ref, reflection, events, routines, components) stands below everything else, and the
// headers of scene, view and services make do without the engine header that ties them together.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace pq::test {
namespace {

namespace fs = std::filesystem;

// Which floor a file (or an included header) is on, by its path below src/.
enum class Floor { Engine, Drawing, Game, Executable, Headless };

Floor FloorOf(const std::string& path) {
  if (path.starts_with("platform/sdl/") || path.starts_with("platform/view/render/")) return Floor::Drawing;
  if (path.starts_with("platform/")) return Floor::Engine;
  if (path.starts_with("app/run/") || path.starts_with("app/bot/")) return Floor::Headless;
  if (path.starts_with("app/")) return Floor::Executable;
  return Floor::Game;
}

// Ref, reflection, events, routines and components: what every other part of the engine is made of.
bool IsObjectModel(const std::string& path) {
  static const char* const kHeaders[] = {"ref.h",       "reflection.h",   "event.h",       "routine.h",
                                         "component.h", "type_builder.h", "template_ref.h"};
  for (const char* h : kHeaders)
    if (path == std::string("platform/scene/") + h) return true;
  return false;
}

bool IsPartHeader(const std::string& path) {
  return path.ends_with(".h") && (path.starts_with("platform/scene/") || path.starts_with("platform/view/") ||
                                  path.starts_with("platform/services/"));
}

bool IsWindowLibrary(const std::string& header) {
  return header.starts_with("SDL") || header.starts_with("GL/") || header.starts_with("imgui") ||
         header.starts_with("stb_");
}

// Why `file` may not include `header` (quoted when `quoted`), or empty when it may.
std::string Refusal(const std::string& file, const std::string& header, bool quoted) {
  const Floor from = FloorOf(file);
  if (!quoted) {
    if ((from == Floor::Headless || from == Floor::Engine || from == Floor::Game) && IsWindowLibrary(header))
      return "a headless file includes a window or drawing library";
    return {};
  }
  const Floor to = FloorOf(header);
  if (IsObjectModel(file) && header != "platform/math.h" && !IsObjectModel(header))
    return "the object model includes what is built on it";
  if (IsPartHeader(file) && header == "platform/engine.h") return "a part's header includes the engine header";
  switch (from) {
    case Floor::Engine:
      if (to == Floor::Game || to == Floor::Executable || to == Floor::Headless) return "the engine includes a game or executable header";
      if (to == Floor::Drawing) return "the engine includes a window or drawing backend";
      return {};
    case Floor::Drawing:
      if (to == Floor::Game || to == Floor::Executable || to == Floor::Headless) return "the engine includes a game or executable header";
      return {};
    case Floor::Game:
      if (to == Floor::Executable || to == Floor::Headless) return "the game includes an executable header";
      if (to == Floor::Drawing) return "the game includes a window or drawing backend";
      return {};
    case Floor::Headless:
      if (to == Floor::Executable) return "a headless file includes a front end header";
      if (to == Floor::Drawing) return "a headless file includes a window or drawing backend";
      return {};
    case Floor::Executable: return {};
  }
  return {};
}

struct IncludeLine {
  std::string header;
  bool quoted = false;
};

// The header an `#include` line names (spaces allowed around the `#`); false for any other line.
bool ReadInclude(const std::string& line, IncludeLine& out) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return false;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return false;
  const char close = line[at] == '"' ? '"' : '>';
  const size_t end = line.find(close, at + 1);
  if (end == std::string::npos) return false;
  out = {line.substr(at + 1, end - at - 1), close == '"'};
  return true;
}

// Every include line below `src` that crosses a floor the wrong way, as "file:line: header (why)".
std::vector<std::string> WrongIncludes(const fs::path& src) {
  std::vector<std::string> wrong;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string file = entry.path().lexically_relative(src).generic_string();
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      IncludeLine include;
      if (!ReadInclude(line, include)) continue;
      const std::string why = Refusal(file, include.header, include.quoted);
      if (!why.empty()) wrong.push_back(file + ":" + std::to_string(number) + ": " + include.header + " (" + why + ")");
    }
  }
  std::sort(wrong.begin(), wrong.end());
  return wrong;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += "\n  " + l;
  return all;
}

TEST(IncludeLines, EveryFileOfTheTreeIncludesOnlyWhatItsFloorMay) {
  const fs::path src = fs::path(PQ_ASSETS_DIR).parent_path() / "src";
  ASSERT_TRUE(fs::is_directory(src / "platform")) << src;
  const std::vector<std::string> wrong = WrongIncludes(src);
  EXPECT_TRUE(wrong.empty()) << "include lines that cross a floor the wrong way:" << Lines(wrong);
}

// The reader itself, on a small tree with one wrong line of each kind and lines that are allowed.
TEST(IncludeLines, APlantedIncludeOfEachKindIsFoundAndAllowedOnesAreNot) {
  const testing_support::ScratchDir scratch;
  const fs::path src = scratch.Path();
  const auto plant = [&](const std::string& file, const std::string& text) {
    fs::create_directories((src / file).parent_path());
    std::ofstream(src / file) << text;
  };
  plant("platform/scene/scene.cpp", "#include \"platform/scene/scene.h\"\n#include \"core/health.h\"\n");
  plant("platform/view/ui.h", "#pragma once\n  #  include \"app/frontend/front_end.h\"\n");
  plant("core/health.cpp", "#include \"platform/engine.h\"\n#include \"app/run/replay.h\"\n");
  plant("app/run/run_driver.cpp", "#include \"app/bot/play_bot.h\"\n#include <SDL.h>\n#include \"platform/sdl/sdl_window.h\"\n");
  plant("app/bot/play_bot.cpp", "#include \"app/frontend/frame_drawer.h\"\n");
  plant("app/frontend/front_end.cpp", "#include <SDL.h>\n#include \"app/run/run_driver.h\"\n#include \"core/health.h\"\n");
  plant("platform/sdl/sdl_window.cpp", "#include <SDL.h>\n#include \"platform/engine.h\"\n");
  plant("platform/scene/component.h", "#include \"platform/scene/reflection.h\"\n#include \"platform/scene/scene.h\"\n");
  plant("platform/view/camera.h", "#include \"platform/scene/component.h\"\n#include \"platform/engine.h\"\n");
  plant("platform/view/camera.cpp", "#include \"platform/view/camera.h\"\n#include \"platform/engine.h\"\n");
  EXPECT_EQ(WrongIncludes(src), (std::vector<std::string>{
                                    "app/bot/play_bot.cpp:1: app/frontend/frame_drawer.h (a headless file includes a front end header)",
                                    "app/run/run_driver.cpp:2: SDL.h (a headless file includes a window or drawing library)",
                                    "app/run/run_driver.cpp:3: platform/sdl/sdl_window.h (a headless file includes a window or drawing backend)",
                                    "core/health.cpp:2: app/run/replay.h (the game includes an executable header)",
                                    "platform/scene/component.h:2: platform/scene/scene.h (the object model includes what is built on it)",
                                    "platform/scene/scene.cpp:2: core/health.h (the engine includes a game or executable header)",
                                    "platform/view/camera.h:2: platform/engine.h (a part's header includes the engine header)",
                                    "platform/view/ui.h:2: app/frontend/front_end.h (the engine includes a game or executable header)",
                                }));
}

}  // namespace
}  // namespace pq::test
