/*
 * Reads JSON text from disk, parses it, and turns a place in it into a line and column for error
 * messages. ReadJsonFile takes the bytes from ReadJsonFileText and hands them to ParseJsonText,
 * which keeps the text beside the parsed value. When a problem is found later, ErrorAt scans that
 * kept text again with JsonScanner, following the pointer one token at a time. The scan is done
 * when an error is built, not while parsing.
 */
#include "platform/scene/json_file.h"

#include <fstream>
#include <cstdint>
#include <system_error>

namespace pq {

using nlohmann::json;

LoadError::LoadError(std::string file, int line, int column, std::string pointer, std::string problem)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + problem +
                         (pointer.empty() ? "" : " (at " + pointer + ")")),
      file_(std::move(file)),
      line_(line),
      column_(column),
      pointer_(std::move(pointer)),
      problem_(std::move(problem)) {}

// --- locating a JSON pointer in the text ---------------------------------------------------------

namespace {

class JsonScanner {
 public:
  explicit JsonScanner(std::string_view t) : text_(t) {}

  size_t SkipSpace(size_t i) const {
    while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\n' || text_[i] == '\r' || text_[i] == '\t')) ++i;
    return i;
  }
  // Returns the position just past the string starting at i (a quote), and its raw contents.
  size_t SkipString(size_t i, std::string* contents) const {
    ++i;
    while (i < text_.size() && text_[i] != '"') {
      // An escaped character is stepped over, so the quote in \" does not end the string.
      if (text_[i] == '\\') ++i;
      if (contents && i < text_.size()) contents->push_back(text_[i]);
      ++i;
    }
    // For an unclosed string this lies past the end of the text, so callers check the position
    // before reading there.
    return i + 1;
  }
  // Iterative, so that a file of deeply nested brackets cannot exhaust the stack.
  size_t SkipValue(size_t i) const {
    i = SkipSpace(i);
    if (i >= text_.size()) return i;
    const char c = text_[i];
    if (c == '"') return SkipString(i, nullptr);
    if (c == '{' || c == '[') {
      size_t depth = 0;
      while (i < text_.size()) {
        const char here = text_[i];
        // Brackets inside strings must not count: in [{"a":"]"}] the depth goes 1, 2, 1, 0 and the
        // quoted bracket is skipped.
        if (here == '"') {
          i = SkipString(i, nullptr);
          continue;
        }
        if (here == '{' || here == '[') ++depth;
        if ((here == '}' || here == ']') && --depth == 0) return i + 1;
        ++i;
      }
      return i;
    }
    while (i < text_.size() && text_[i] != ',' && text_[i] != '}' && text_[i] != ']' && text_[i] != ' ' &&
           text_[i] != '\n' && text_[i] != '\r' && text_[i] != '\t')
      ++i;
    return i;
  }
  // The start of the member or element `token` of the container at i, or npos.
  size_t Child(size_t i, const std::string& token) const {
    i = SkipSpace(i);
    if (i >= text_.size()) return std::string_view::npos;
    if (text_[i] == '{') {
      i = SkipSpace(i + 1);
      while (i < text_.size() && text_[i] == '"') {
        std::string key;
        i = SkipSpace(SkipString(i, &key));
        i = SkipSpace(i + 1);  // ':'
        if (key == token) return i;
        i = SkipSpace(SkipValue(i));
        if (i < text_.size() && text_[i] == ',') i = SkipSpace(i + 1);
      }
    } else if (text_[i] == '[') {
      const long wanted = std::strtol(token.c_str(), nullptr, 10);
      i = SkipSpace(i + 1);
      for (long n = 0; i < text_.size() && text_[i] != ']'; ++n) {
        if (n == wanted) return i;
        i = SkipSpace(SkipValue(i));
        if (i < text_.size() && text_[i] == ',') i = SkipSpace(i + 1);
      }
    }
    return std::string_view::npos;
  }

 private:
  std::string_view text_;
};

std::pair<int, int> LineColumnOf(std::string_view text, size_t offset) {
  int line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

}  // namespace

std::pair<int, int> LocateJsonPointer(std::string_view text, std::string_view pointer) {
  const JsonScanner scanner(text);
  size_t at = scanner.SkipSpace(0);
  while (!pointer.empty()) {
    pointer.remove_prefix(1);  // '/'
    const size_t slash = pointer.find('/');
    std::string token(pointer.substr(0, slash));
    pointer = slash == std::string_view::npos ? std::string_view{} : pointer.substr(slash);
    const size_t next = scanner.Child(at, token);
    if (next == std::string_view::npos) break;
    at = next;
  }
  return LineColumnOf(text, at);
}

// --- reading ------------------------------------------------------------------------------------

LoadError JsonDocument::ErrorAt(const std::string& pointer, const std::string& problem) const {
  auto [line, column] = LocateJsonPointer(text, pointer);
  return LoadError(file, line, column, pointer, problem);
}

JsonDocument ParseJsonText(std::string text, std::string fileName) {
  JsonDocument document{std::move(fileName), std::move(text), {}};
  try {
    document.value = json::parse(document.text);
  } catch (const json::parse_error& e) {
    // e.byte counts from 1, with 0 for no position, while LineColumnOf takes an offset from 0.
    auto [line, column] = LineColumnOf(document.text, e.byte == 0 ? 0 : e.byte - 1);
    std::string what = e.what();
    // Keep the parser's own explanation, without its prefix and position.
    if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
    throw LoadError(document.file, line, column, "", "bad JSON: " + what);
  } catch (const json::exception& e) {
    // A number beyond a double and the like: the parser gives no position for these.
    throw LoadError(document.file, 1, 1, "", std::string("bad JSON: ") + e.what());
  }
  return document;
}

namespace {

// Editors on some systems open UTF-8 files with a byte-order mark; positions count from after it.
void SkipByteOrderMark(std::string& text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
}

// A missing path passes here and is reported when the open fails. Checking before opening matters,
// since opening a named pipe can block until something writes to it.
void RefuseIfNotARegularFile(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (std::filesystem::is_directory(status)) throw LoadError(file.string(), 1, 1, "", "is a folder, not a file");
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw LoadError(file.string(), 1, 1, "", "is not a regular file");
}

}  // namespace

std::string ReadJsonFileText(const std::filesystem::path& file) {
  RefuseIfNotARegularFile(file);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // Checked before the buffer is allocated; a file of exactly the limit passes.
  if (!error && size > kMaxSceneFileBytes)
    throw LoadError(file.string(), 1, 1, "", "larger than " + std::to_string(kMaxSceneFileBytes >> 20) + " MiB");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw LoadError(file.string(), 1, 1, "", "cannot read the file");
  std::string text(error ? 0 : size_t(size), '\0');
  in.read(text.data(), std::streamsize(text.size()));
  // A file that shrank after its size was taken gives fewer bytes, and is refused rather than
  // parsed with trailing zero bytes.
  if (size_t(in.gcount()) != text.size()) throw LoadError(file.string(), 1, 1, "", "cannot read the file");
  SkipByteOrderMark(text);
  return text;
}

JsonDocument ReadJsonFile(const std::filesystem::path& file) { return ParseJsonText(ReadJsonFileText(file), file.string()); }

}  // namespace pq
