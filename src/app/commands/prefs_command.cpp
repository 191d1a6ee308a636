/*
 * Turns the words of a shell command into one operation on the preference store. The words are
 * checked first, and those of a set are parsed into a typed value; only then is the store opened.
 * A read goes through the store's list, while a change must first find the store persistent and
 * then closes it, and the result of that close decides the exit code. Warnings logged during
 * opening are printed last, whatever the outcome.
 */
#include "app/commands/prefs_command.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/services/log.h"
#include "platform/services/sqlite/sqlite_preferences.h"

namespace pq::app {

namespace {

constexpr std::string_view kUsage =
    "usage: prefs list | get KEY | set [--int|--float] KEY VALUE | delete KEY";

// Guess lets the text of the value decide; the other two come from the flags.
enum class ValueKind { Guess, Int, Float };

// Only the number that matches the type means anything; the other stays 0.
struct ParsedValue {
  PreferenceType type = PreferenceType::Int;
  int intValue = 0;
  float floatValue = 0;
};

struct SetRequest {
  std::string key;
  ParsedValue value;
};

// from_chars rejects a leading '+', which people type anyway.
std::string_view WithoutPlus(std::string_view text) {
  // "+5" becomes "5", but "+-5" keeps its plus so that from_chars refuses it rather than reading
  // -5. A lone "+" is kept and refused too.
  return text.size() > 1 && text.front() == '+' && text[1] != '-' ? text.substr(1) : text;
}

// Succeeds only when the number takes up the entire text: "12abc" stops at the 'a' and gives
// nothing, as do empty text and a number outside the type's range.
template <typename Number>
std::optional<Number> ParseWhole(std::string_view text) {
  text = WithoutPlus(text);
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// Only picks which parser to try, so "1e3" goes to the float parser and "10" to the int one. A
// word such as "hello" also counts as a float here, and is then refused by the parser.
bool LooksLikeFloat(std::string_view text) { return text.find_first_of(".eE") != std::string_view::npos; }

// A flag overrides the look of the text: with --float "5" is stored as a float, and with --int
// "1.5" is refused because parsing stops at the point.
std::optional<ParsedValue> ParseValue(ValueKind kind, std::string_view text) {
  const bool asFloat = kind == ValueKind::Float || (kind == ValueKind::Guess && LooksLikeFloat(text));
  if (asFloat) {
    // from_chars accepts the words inf and nan for a float, so with --float they parse and need
    // the check below.
    const auto value = ParseWhole<float>(text);
    // NaN and infinity are no balance or setting: every comparison the game makes with them fails.
    if (!value || !std::isfinite(*value)) {
      return std::nullopt;
    }
    return ParsedValue{PreferenceType::Float, 0, *value};
  }
  const auto value = ParseWhole<int>(text);
  if (!value) {
    return std::nullopt;
  }
  return ParsedValue{PreferenceType::Int, *value, 0};
}

// Shortest text that reads back as the same float.
std::string FormatFloat(float value) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  // to_chars writes no terminating null, so the end pointer it returns sets the length.
  return std::string(text.data(), result.ptr);
}

std::string_view TypeName(PreferenceType type) { return type == PreferenceType::Int ? "int" : "float"; }

// A whole float prints without a point, 5.0 as "5", so setting it back as a float takes --float.
std::string FormatValue(const PreferenceEntry& entry) {
  return entry.type == PreferenceType::Int ? std::to_string(entry.intValue) : FormatFloat(entry.floatValue);
}

// Options may come before or between the words; "--" ends them.
std::optional<SetRequest> ParseSet(const std::vector<std::string>& args, std::ostream& err) {
  ValueKind kind = ValueKind::Guess;
  // These views point into args, which outlives them; the key is copied into the request at the
  // end.
  std::vector<std::string_view> words;
  bool options = true;
  // Starts at 1 because the first word is the command itself.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view word = args[i];
    if (options && word == "--") {
      options = false;
    } else if (options && (word == "--int" || word == "--float")) {
      const ValueKind wanted = word == "--int" ? ValueKind::Int : ValueKind::Float;
      // Repeating the same flag is harmless; only two different ones are refused.
      if (kind != ValueKind::Guess && kind != wanted) {
        err << "prefs set: --int and --float cannot both be given\n";
        return std::nullopt;
      }
      kind = wanted;
    } else if (options && word.starts_with("--")) {
      err << "prefs set: unknown option '" << word << "'\n";
      return std::nullopt;
    } else {
      // A single dash is no option, so -5 arrives here as a value. A key that starts with two
      // dashes needs "--" before it.
      words.push_back(word);
    }
  }
  if (words.size() != 2) {
    err << "prefs set: expected KEY VALUE\n" << kUsage << '\n';
    return std::nullopt;
  }
  const auto value = ParseValue(kind, words[1]);
  if (!value) {
    // Makes the same choice as ParseValue, so the message names the type that was really tried.
    const bool wantedFloat = kind == ValueKind::Float || (kind == ValueKind::Guess && LooksLikeFloat(words[1]));
    err << "prefs set: '" << words[1] << "' is not " << (wantedFloat ? "a float" : "an int") << " in range\n";
    return std::nullopt;
  }
  return SetRequest{std::string(words[0]), *value};
}

// The count includes the command word: 1 for list, 2 for get and delete. args must not be empty,
// since the message uses its first word.
bool ExpectWords(const std::vector<std::string>& args, std::size_t count, std::ostream& err) {
  if (args.size() == count) {
    return true;
  }
  err << "prefs " << args.front() << ": wrong number of arguments\n" << kUsage << '\n';
  return false;
}

// Only the first `count` lines: the store's own words on a failed write are said better by the
// command.
void ForwardWarnings(const Log& log, std::size_t count, std::ostream& err) {
  for (std::size_t i = 0; i < count && i < log.Lines().size(); ++i) {
    if (log.Lines()[i].level == LogLevel::Warn) {
      err << log.Lines()[i].text << '\n';
    }
  }
}

int RequirePersistent(const SqlitePreferences& store, std::ostream& err) {
  if (store.Persistent()) {
    return kPrefsOk;
  }
  err << "prefs: the store " << store.File().string() << " is not writable; nothing was changed\n";
  return kPrefsStoreFailed;
}

// The command ends at once, so it closes the store and takes the outcome of that one attempt
// rather than leaving the change to retries nobody would see.
int RequireSaved(SqlitePreferences& store, std::string_view key, std::ostream& err) {
  if (store.Close()) {
    return kPrefsOk;
  }
  err << "prefs: " << key << " was not changed: the store " << store.File().string() << " could not be written ("
      << store.SaveProblem() << ")\n";
  return kPrefsStoreFailed;
}

int List(const Preferences& store, std::ostream& out) {
  for (const PreferenceEntry& entry : store.List()) {
    out << entry.key << '\t' << TypeName(entry.type) << '\t' << FormatValue(entry) << '\n';
  }
  return kPrefsOk;
}

int Get(const Preferences& store, std::string_view key, std::ostream& out) {
  // The list is searched because each entry carries its type, which decides how the value is
  // printed.
  const auto entries = store.List();
  for (const PreferenceEntry& entry : entries) {
    if (entry.key == key) {
      out << FormatValue(entry) << '\n';
      return kPrefsOk;
    }
  }
  // The exit code is the same as for a key that holds 0; only list tells the two apart.
  out << "0\n";
  return kPrefsOk;
}

int Set(SqlitePreferences& store, const SetRequest& request, std::ostream& err) {
  // Comes before the change, so a store that cannot keep it is refused without being touched.
  if (const int rc = RequirePersistent(store, err); rc != kPrefsOk) {
    return rc;
  }
  if (request.value.type == PreferenceType::Int) {
    store.SetInt(request.key, request.value.intValue);
  } else {
    store.SetFloat(request.key, request.value.floatValue);
  }
  return RequireSaved(store, request.key, err);
}

int Delete(SqlitePreferences& store, std::string_view key, std::ostream& err) {
  if (const int rc = RequirePersistent(store, err); rc != kPrefsOk) {
    return rc;
  }
  store.DeleteKey(key);
  return RequireSaved(store, key, err);
}

}  // namespace

int RunPrefsCommand(const std::filesystem::path& dataDir, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err) {
  if (args.empty()) {
    err << kUsage << '\n';
    return kPrefsUsage;
  }
  const std::string_view command = args.front();
  // Filled only for set, and a failed parse returns at once, so the dereference further down
  // always finds a value.
  std::optional<SetRequest> setRequest;
  if (command == "set") {
    setRequest = ParseSet(args, err);
    if (!setRequest) {
      return kPrefsUsage;
    }
  } else if (command == "list") {
    if (!ExpectWords(args, 1, err)) {
      return kPrefsUsage;
    }
  } else if (command == "get" || command == "delete") {
    if (!ExpectWords(args, 2, err)) {
      return kPrefsUsage;
    }
  } else {
    err << "prefs: unknown command '" << command << "'\n" << kUsage << '\n';
    return kPrefsUsage;
  }

  // Words are checked before the store is opened, so a typo never creates or repairs a store.
  Log log;
  const auto store = SqlitePreferences::Open(PreferencesFile(dataDir), log);
  // Taken before the command runs, so that lines logged by the change itself fall outside the
  // count.
  const std::size_t openingLines = log.Lines().size();
  int rc = kPrefsOk;
  if (command == "list") {
    rc = List(*store, out);
  } else if (command == "get") {
    rc = Get(*store, args[1], out);
  } else if (command == "set") {
    rc = Set(*store, *setRequest, err);
  } else {
    // Only delete can reach this branch, as unknown commands have already returned.
    rc = Delete(*store, args[1], err);
  }
  ForwardWarnings(log, openingLines, err);
  return rc;
}

}  // namespace pq::app
