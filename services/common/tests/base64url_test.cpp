#include "korvo/base64url.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

// RFC 4648 §10 vectors, without padding.
TEST(Base64Url, EncodesAndDecodesTheStandardVectors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(korvo::base64url::encode(plain), encoded) << plain;
    EXPECT_EQ(korvo::base64url::decode(encoded), plain) << encoded;
  }
}

TEST(Base64Url, RefusesWhatIsNotCanonicalBase64Url) {
  const std::array cases = {
      "Zg==",   // padding
      "Zm9v+",  // standard alphabet
      "Zm9/",   // standard alphabet
      "Zm 9v",  // whitespace
      "Z",      // impossible length
      "Zh",     // non-zero leftover bits: a second spelling of "f"
  };
  for (const char* text : cases) EXPECT_FALSE(korvo::base64url::decode(text)) << text;
}

}  // namespace
