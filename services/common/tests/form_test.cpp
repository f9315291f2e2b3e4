/*
 * Tests form and cookie parsing: percent and plus decoding, refusal of malformed or repeated
 * fields, encoding that round-trips through parse, and lenient parsing of Cookie headers.
 */
#include "korvo/form.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using korvo::form::Fields;

TEST(Form, ParsesEncodedFields) {
  // '+' and %20 both decode to a space, 'empty=' gives an empty value, the empty pair between '&&'
  // is skipped, and a bare 'flag' gets an empty value.
  const auto fields = korvo::form::parse(
      "grant_type=authorization_code&scope=openid+note.read%20account&redirect_uri="
      "app.korvonote%3A%2F%2Fauth%2Fcallback&empty=&&flag");
  ASSERT_TRUE(fields);
  EXPECT_EQ(*fields, (Fields{{"grant_type", "authorization_code"},
                             {"scope", "openid note.read account"},
                             {"redirect_uri", "app.korvonote://auth/callback"},
                             {"empty", ""},
                             {"flag", ""}}));
}

TEST(Form, RefusesMalformedBodies) {
  const std::array cases = {
      "a=%",      // truncated escape
      "a=%4",     // truncated escape
      "a=%zz",    // not hex
      "a=1&a=2",  // repeated parameter
      "=value",   // no name
  };
  for (const char* body : cases) EXPECT_FALSE(korvo::form::parse(body)) << body;
}

TEST(Form, EncodesRoundTrip) {
  const Fields fields{{"state", "a b&c=d/é"}, {"code", "x_y-z.~"}};
  // Output is ordered by name, code before state. Spaces become %20 rather than '+', '-', '_', '.'
  // and '~' stay as they are, and é is escaped byte by byte.
  EXPECT_EQ(korvo::form::encode(fields), "code=x_y-z.~&state=a%20b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(korvo::form::parse(korvo::form::encode(fields)), fields);
}

TEST(Form, ParsesCookieHeaders) {
  // Blanks around names and values are trimmed and the first sid wins. 'junk' without '=' and '=x'
  // without a name are dropped.
  EXPECT_EQ(korvo::form::parse_cookies(" sid=abc; theme = dark ;junk; sid=other;=x"),
            (Fields{{"sid", "abc"}, {"theme", "dark"}}));
}

}  // namespace
