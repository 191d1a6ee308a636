// Two rules of the game's source that keep a run the same on every compiler, checked over src/:
// - one random draw per statement: the order in which a call's arguments or an operator's operands
//   are evaluated is the compiler's choice (GCC and clang differ), so `Vec3(r.Range(..),
//   r.Range(..), ..)` gives another vector, and another game, depending on who built it;
// - game code computes trigonometry, exponentials and powers with platform/float_math.h, never
//   <cmath>'s or glm's, whose results are the C library's (and, for constant arguments, the
//   compiler's) own.
// Compilers warn only about a variable changed twice in one expression (-Wsequence-point,
// -Wunsequenced), not about two calls that change the same thing; hence this check.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace pq {
namespace {

const std::filesystem::path kSources = std::filesystem::path(PQ_ASSETS_DIR).parent_path() / "src";
// Tests replay seeded streets and crowds too, so their draws need one order on every build as well.
const std::filesystem::path kTests = std::filesystem::path(PQ_ASSETS_DIR).parent_path() / "tests";

// The text with comments, string and character literals blanked (newlines kept for line numbers).
std::string CodeOnly(const std::string& text) {
  std::string out = text;
  enum { Code, Line, Block, String, Char } state = Code;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (state) {
      case Code:
        if (c == '/' && next == '/') state = Line;
        else if (c == '/' && next == '*') state = Block;
        else if (c == '"') state = String;
        else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])))) state = Char;
        else continue;
        break;
      case Line:
        if (c == '\n') state = Code;
        break;
      case Block:
        if (c == '*' && next == '/') out[i + 1] = ' ', ++i, state = Code;
        break;
      case String:
      case Char:
        if (c == '\\') out[i] = ' ', out[i + 1] = out[i + 1] == '\n' ? '\n' : ' ', ++i;
        else if (c == (state == String ? '"' : '\'')) state = Code;
        break;
    }
    if (out[i] != '\n') out[i] = ' ';
  }
  return out;
}

struct Statement {
  std::string text;
  int line;  // where it starts
};

// Split at ; { and }: a statement, a condition or a braced initializer ends at each. A braced
// list's elements are evaluated in order, but the rule is one draw per statement all the same, so
// that nobody has to tell `Vec3{…}` from `Vec3(…)` at a glance.
std::vector<Statement> Statements(const std::string& code) {
  std::vector<Statement> out;
  std::string current;
  int line = 1, start = 1;
  for (const char c : code) {
    if (c == ';' || c == '{' || c == '}') {
      out.push_back({current, start});
      current.clear();
      start = line;
    } else {
      if (current.find_first_not_of(" \t\n") == std::string::npos) start = line;
      current += c;
    }
    if (c == '\n') ++line;
  }
  return out;
}

struct Finding {
  std::string where;
  std::string what;
};

std::vector<Finding> Scan(const std::string& text, const std::string& file, const std::regex& pattern, int atLeast) {
  std::vector<Finding> out;
  for (const Statement& s : Statements(CodeOnly(text))) {
    const auto begin = std::sregex_iterator(s.text.begin(), s.text.end(), pattern);
    const long count = std::distance(begin, std::sregex_iterator());
    if (count >= atLeast) {
      std::string squeezed = std::regex_replace(s.text, std::regex("\\s+"), " ");
      out.push_back({file + ":" + std::to_string(s.line), squeezed});
    }
  }
  return out;
}

std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::filesystem::path> SourceFiles(const std::filesystem::path& root = kSources) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = e.path().extension();
    if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) out.push_back(e.path());
  }
  return out;
}

// A draw from the game's generator or the bot's.
const std::regex kDraw(R"((^|[^:\w])(Range\s*\(|(Value|Next|Uniform)\s*\(\s*\)))");

// Calls whose results are the C library's or the compiler's. The drawing, the window's HUD and
// the run's report never reach the game's state and may use them.
const std::regex kLibraryMath(
    R"((std::|glm::|[^.>\w:]|^)(sin|cos|tan|asin|acos|atan|atan2|exp|log|pow|hypot|sinh|cosh|tanh|exp2|log2|log10|expm1|log1p|cbrt)f?\s*\((?!\s*\))|\bglm::(angleAxis|slerp|angle|rotate|eulerAngles|pitch|yaw|roll|quatLookAt|axis)\s*\()");

bool MayUseLibraryMath(const std::filesystem::path& file) {
  const std::string p = std::filesystem::relative(file, kSources).generic_string();
  return p.starts_with("platform/view/render/") || p.starts_with("platform/sdl/") || p.starts_with("app/frontend/") ||
         p == "app/run/run_report.cpp" || p.starts_with("platform/float_math");
}

std::string Describe(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& f : findings) out += "\n  " + f.where + ": " + f.what;
  return out;
}

TEST(SourceRules, TheScanSeesWhatItLooksFor) {
  // The draws are spliced in, so that this file itself holds no line with two of them.
  const std::string range = "Range(";
  const std::string next = "Next(";
  const std::string value = "Value(";
  const std::string uniform = "Uniform()";
  const std::string sample =
      "Log& log() {\n"
      "  r = Vec3(random." + range + "-1.0f, 1.0f),\n"
      "           random." + range + "-1.0f, 1.0f), 0);  // " + range + " " + range + " in a comment\n"
      "  a = random." + range + "0, 2);\n"
      "  b = \"" + next + " " + next + "\" + s;\n"
      "  v = Vec2{" + uniform + ", " + uniform + "};\n"
      "  if (rng." + next + ") == rng." + value + ")) {}\n"
      "  h." + value + "a.x), bot." + next + "e), random." + range + "0, 1);\n"
      "  const float s = std::sin(x) + glm::angleAxis(a, b).w + sinf(y) + Sin(z) + e.log().n;\n"
      "}\n";
  const std::vector<Finding> draws = Scan(sample, "sample", kDraw, 2);
  ASSERT_EQ(draws.size(), 3u) << Describe(draws);
  EXPECT_EQ(draws[0].where, "sample:2");
  EXPECT_EQ(draws[1].where, "sample:6");
  EXPECT_EQ(draws[2].where, "sample:7");
  const std::vector<Finding> math = Scan(sample, "sample", kLibraryMath, 1);
  ASSERT_EQ(math.size(), 1u) << Describe(math);
  EXPECT_EQ(math[0].where, "sample:9");
  EXPECT_EQ(std::distance(std::sregex_iterator(math[0].what.begin(), math[0].what.end(), kLibraryMath),
                          std::sregex_iterator()),
            3);
}

TEST(SourceRules, NoStatementMakesTwoRandomDraws) {
  std::vector<Finding> all;
  for (const auto& root : {kSources, kTests}) {
    for (const auto& file : SourceFiles(root)) {
      for (Finding& f : Scan(Read(file), std::filesystem::relative(file, root.parent_path()).string(), kDraw, 2)) all.push_back(f);
    }
  }
  EXPECT_TRUE(all.empty()) << "draws whose order the compiler picks; make one draw per statement:" << Describe(all);
}

TEST(SourceRules, GameMathGoesThroughTheGamesOwnFunctions) {
  std::vector<Finding> all;
  size_t scanned = 0;
  for (const auto& file : SourceFiles()) {
    if (MayUseLibraryMath(file)) continue;
    ++scanned;
    for (Finding& f : Scan(Read(file), std::filesystem::relative(file, kSources).string(), kLibraryMath, 1)) all.push_back(f);
  }
  EXPECT_GT(scanned, 50u);
  EXPECT_TRUE(all.empty()) << "use Sin, Atan2, Pow… of platform/float_math.h (AngleAxis, Slerp of platform/math.h):" << Describe(all);
}

}  // namespace
}  // namespace pq
