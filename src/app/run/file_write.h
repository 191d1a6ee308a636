#pragma once
// Writing a whole file so that a failure never costs the old one: the bytes go to a neighbour
// first, reach the disk, and only then take the file's name. A reader (or a crash) sees the old
// file or the new one, never half of either.

#include <filesystem>
#include <string>
#include <string_view>

namespace pq::app {

// False, with `error` naming the file and the reason, when anything on the way fails (a full
// disk, a folder that cannot be written); the neighbour is then removed and the old file is left
// as it was.
bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, std::string& error);

}  // namespace pq::app
