/*
 * Checks the two number formats: whole numbers grouped by the culture's rules, and plain decimals
 * that take no culture.
 */
#include <gtest/gtest.h>

#include "platform/services/number_format.h"

namespace pq::test {
namespace {

TEST(NumberFormat, N0GroupsDigitsByCulture) {
  const NumberCulture english = NumberCulture::English();
  const NumberCulture german = NumberCulture::FromLocaleName("de_DE.UTF-8");
  const NumberCulture french = NumberCulture::FromLocaleName("fr_FR");
  const NumberCulture indian = NumberCulture::FromLocaleName("en_IN.UTF-8");
  struct Case {
    long long value;
    const NumberCulture* culture;
    std::string expected;
  };
  // -100 must not get a separator after its sign. Indian grouping takes three digits, then pairs.
  // The smallest long long has no positive counterpart, so negating it before formatting would
  // overflow.
  const Case cases[] = {
      {0, &english, "0"},
      {999, &english, "999"},
      {1250, &english, "1,250"},
      {-1250, &english, "-1,250"},
      {-100, &english, "-100"},
      {1234567, &english, "1,234,567"},
      {1250, &german, "1.250"},
      {-1234567, &german, "-1.234.567"},
      {1250, &french, "1\u202f250"},
      {12345678, &indian, "1,23,45,678"},
      {-9223372036854775807LL - 1, &english, "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatN0(c.value, *c.culture), c.expected) << c.value;
  // The C locale groups as English does.
  EXPECT_EQ(FormatN0(1250, NumberCulture::FromLocaleName("C")), "1,250");
}

TEST(NumberFormat, PlainDecimalsHaveNoPointWhenIntegralAndNoExponent) {
  struct Case {
    float value;
    const char* expected;
  };
  // Negative zero loses its sign, ten million is written out in full, and 0.1f shows no float
  // rounding digits.
  for (auto [value, expected] : {Case{100, "100"}, Case{-5, "-5"}, Case{-900, "-900"}, Case{30.5f, "30.5"},
                                 Case{0.1f, "0.1"}, Case{0, "0"}, Case{-0.0f, "0"}, Case{1e7f, "10000000"},
                                 Case{130, "130"}}) {
    EXPECT_EQ(FormatPlain(value), expected) << value;
  }
}

}  // namespace
}  // namespace pq::test
