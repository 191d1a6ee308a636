#pragma once
// `pebblequay prefs ...`: reads and edits the player's preference store from a shell, through the
// same store and file the game uses.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace pq::app {

// Exit codes of RunPrefsCommand.
inline constexpr int kPrefsOk = 0;
// The store could not be written (it is damaged beyond moving aside, its folder is unwritable, or
// another program kept it locked past the busy timeout).
inline constexpr int kPrefsStoreFailed = 1;
// The words did not make a valid command, or a value was not a number.
inline constexpr int kPrefsUsage = 2;

// `args` are the words after `prefs` (the caller has already taken --data-dir):
//   list                       one "key<TAB>type<TAB>value" line per key, sorted by key
//   get KEY                    the value; a missing key prints 0 and still succeeds
//   set [--int|--float] KEY VALUE
//                              without a flag, a VALUE with '.' or an exponent is a float, else an int
//   delete KEY                 deleting a missing key succeeds
// Results go to `out`, messages (and the store's warnings) to `err`. The store is
// PreferencesFile(dataDir); the folder is created when missing. A game running on the folder does
// not stand in the way: `set` and `delete` wait for their commit, and the game takes it in at its
// next look at the file (a frame or two).
int RunPrefsCommand(const std::filesystem::path& dataDir, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err);

}  // namespace pq::app
