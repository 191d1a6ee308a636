// pebblequay: the game. With --headless it runs a scene without a window; `prefs` edits the
// player's preference store.

#include <iostream>

#include <CLI/CLI.hpp>

#include "app/headless_runner.h"
#include "app/prefs_command.h"
#include "platform/device.h"

int main(int argc, char** argv) {
  CLI::App app{"Pebblequay: walk the city, rob banks, outrun the cops."};
  app.require_subcommand(0, 1);

  pq::app::HeadlessOptions run;
  bool headless = false;
  app.add_flag("--headless", headless, "Run without a window at a fixed frame step");
  app.add_option("--scene", run.scene, "Scene file to run")->default_val("assets/scenes/block.json");
  app.add_option("--seconds", run.seconds, "How long to run, in seconds at the fixed step")->default_val(10);
  app.add_option("--fps", run.fps, "Frames per second of the fixed step")->default_val(60);
  app.add_option("--seed", run.seed, "Seed of the run's random numbers")->default_val(1);
  app.add_option("--data-dir", run.dataDir, "Folder of the preference store");
  app.add_option("--assets", run.assets, "Assets folder (templates are under its resources/)");
  bool quiet = false;
  app.add_flag("--quiet", quiet, "No live status line");

  auto* prefs = app.add_subcommand("prefs", "Read and edit the preference store (list | get KEY | set KEY VALUE | delete KEY)");
  std::filesystem::path prefsDir;
  std::vector<std::string> prefsArgs;
  prefs->add_option("--data-dir", prefsDir, "Folder of the preference store");
  prefs->add_option("words", prefsArgs, "list | get KEY | set [--int|--float] KEY VALUE | delete KEY");
  prefs->allow_extras();
  prefs->prefix_command();

  CLI11_PARSE(app, argc, argv);

  if (prefs->parsed()) {
    std::vector<std::string> words = prefsArgs;
    for (const auto& extra : prefs->remaining()) words.push_back(extra);
    return pq::app::RunPrefsCommand(prefsDir.empty() ? pq::Device::DefaultDataPath() : prefsDir, words, std::cout,
                                    std::cerr);
  }
  if (!headless) {
    std::cerr << "no display front end in this build yet; run with --headless\n";
    return 2;
  }
  run.statusLine = !quiet;
  return pq::app::RunHeadless(run, std::cout, std::cerr);
}
