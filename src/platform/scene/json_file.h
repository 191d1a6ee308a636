#pragma once
// Reading the game's JSON files (scenes, templates, materials): one reader and one way of telling
// what is wrong with a file, `FILE:LINE:COLUMN: problem`, followed by the JSON pointer of the value
// at fault when there is one.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace pq {

class LoadError : public std::runtime_error {
 public:
  LoadError(std::string file, int line, int column, std::string pointer, std::string problem);
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  int column() const { return column_; }
  const std::string& pointer() const { return pointer_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string file_;
  int line_, column_;
  std::string pointer_;
  std::string problem_;
};

// A file's text and what it parses to. The text is kept so that a problem found later, at a
// JSON pointer, can still be placed at its line and column.
struct JsonDocument {
  std::string file;
  std::string text;
  nlohmann::json value;

  // The error for a problem with the value at `pointer` (the nearest enclosing value that exists).
  LoadError ErrorAt(const std::string& pointer, const std::string& problem) const;
};

// Far above any scene the game ships; a device or a runaway file stops here instead of filling
// memory. Replays are held to it too.
inline constexpr std::uintmax_t kMaxSceneFileBytes = 64u << 20;

// Throws LoadError: a file that cannot be read (line 1, column 1), or text that is not JSON (at the
// parser's position).
JsonDocument ReadJsonFile(const std::filesystem::path& file);
// The text alone, with the same checks: a regular file of a bounded size, read whole, any UTF-8
// byte-order mark left out.
std::string ReadJsonFileText(const std::filesystem::path& file);
JsonDocument ParseJsonText(std::string text, std::string fileName);

// Line and column (1-based) of the value at a JSON pointer in `text`, or of the nearest enclosing
// value that exists.
std::pair<int, int> LocateJsonPointer(std::string_view text, std::string_view pointer);

}  // namespace pq
