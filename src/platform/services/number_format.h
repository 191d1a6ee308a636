#pragma once
// Numbers as the player reads them: whole numbers with the digit groups of the player's number
// culture ("n0"), and plain decimals for health values.

#include <string>
#include <string_view>
#include <vector>

namespace pq {

struct NumberCulture {
  std::string groupSeparator = ",";
  // Group sizes from the right; the last one repeats (Indian grouping is {3, 2}).
  std::vector<int> groupSizes{3};
  std::string negativeSign = "-";

  static NumberCulture English() { return {}; }
  // From a POSIX locale name such as "de_DE.UTF-8", "fr_FR" or "C"; unknown languages read as English.
  static NumberCulture FromLocaleName(std::string_view locale);
  // From LC_ALL, LC_NUMERIC or LANG, the first that is set.
  static NumberCulture FromEnvironment();
};

// "n0": digit groups, no decimals, a leading minus when negative. 1250 → "1,250" in English.
std::string FormatN0(long long value, const NumberCulture& culture);

// Plain decimal notation with no exponent: integral values without a decimal point (100, -900),
// others with the fewest digits that read back as the same float (30.5, 0.1).
std::string FormatPlain(float value);

}  // namespace pq
