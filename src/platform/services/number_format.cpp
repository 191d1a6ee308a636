#include "platform/services/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pq {

namespace {
std::string_view Language(std::string_view locale) { return locale.substr(0, locale.find_first_of("_.@")); }
}  // namespace

NumberCulture NumberCulture::FromLocaleName(std::string_view locale) {
  const std::string_view lang = Language(locale);
  NumberCulture c;
  // Full stops: most of continental Europe and South America.
  for (std::string_view dot : {"de", "nl", "it", "es", "pt", "da", "id", "tr", "el", "ro", "hr", "sl", "sr"})
    if (lang == dot) c.groupSeparator = ".";
  // Narrow no-break spaces: French, Polish, Czech, Swedish, Finnish, Norwegian, Russian, Ukrainian.
  for (std::string_view space : {"fr", "pl", "cs", "sk", "sv", "fi", "nb", "nn", "no", "ru", "uk", "bg", "hu"})
    if (lang == space) c.groupSeparator = "\u202f";
  if (lang == "de" && locale.substr(0, 5) == "de_CH") c.groupSeparator = "\u2019";
  if (lang == "hi" || locale.substr(0, 5) == "en_IN") c.groupSizes = {3, 2};
  return c;
}

NumberCulture NumberCulture::FromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return FromLocaleName(value);
  }
  return English();
}

std::string FormatN0(long long value, const NumberCulture& culture) {
  // Work on the magnitude as unsigned so the most negative value does not overflow.
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  const std::string digits = std::to_string(magnitude);
  std::string grouped;
  size_t groupIndex = 0;
  int inGroup = 0;
  for (size_t i = digits.size(); i-- > 0;) {
    const int size = culture.groupSizes.empty() ? 0 : culture.groupSizes[std::min(groupIndex, culture.groupSizes.size() - 1)];
    if (size > 0 && inGroup == size) {
      grouped.insert(0, culture.groupSeparator);
      ++groupIndex;
      inGroup = 0;
    }
    grouped.insert(grouped.begin(), digits[i]);
    ++inGroup;
  }
  return value < 0 ? culture.negativeSign + grouped : grouped;
}

std::string FormatPlain(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return "0";  // no "-0" for a health that reached exactly zero from above
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

}  // namespace pq
