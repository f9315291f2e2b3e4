#include "core/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

namespace korvo {
namespace {

// Our own removals from the published data's inputs, mirroring the parser's first step.
std::string scheme_of(const std::string& input) {
  std::string cleaned;
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  const auto start = cleaned.find_first_not_of(std::string("\0 \x01\x1f", 4));
  static const std::regex kScheme("^([A-Za-z][A-Za-z0-9+.-]*):");
  std::smatch match;
  const std::string rest = start == std::string::npos ? "" : cleaned.substr(start);
  if (!std::regex_search(rest, match, kScheme)) return "";
  std::string scheme = match[1];
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

// A host the parser refuses on purpose: it would need internationalised mapping.
bool needs_idna(const nlohmann::json& expected) {
  const std::string host = expected.value("hostname", "");
  if (host.find("xn--") != std::string::npos) return true;
  return std::any_of(host.begin(), host.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The published WHATWG URL test data: every absolute input that a parser without a base URL
// can judge must come out exactly as the data says, or be refused when its host needs
// internationalised mapping. Accepting anything else, or writing it out differently, fails.
TEST(Url, AgreesWithThePublishedTestData) {
  std::ifstream file(KORVO_URL_TEST_DATA);
  ASSERT_TRUE(file) << KORVO_URL_TEST_DATA;
  const auto cases = nlohmann::json::parse(file);
  int checked = 0;
  for (const auto& entry : cases) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"];
    const std::string scheme = scheme_of(input);
    const std::string base = entry["base"].is_string() ? entry["base"] : "about:blank";
    // Without a scheme the input is relative; with the base's own special scheme it may be too.
    if (scheme.empty() || scheme == "file" || base.starts_with(scheme + ":")) continue;
    const auto parsed = parse_url(input);
    SCOPED_TRACE(input);
    ++checked;
    if (entry.value("failure", false)) {
      EXPECT_FALSE(parsed) << "accepted as " << parsed->href();
      continue;
    }
    if (!parsed) {
      EXPECT_TRUE(needs_idna(entry) || input.find("xn--") != std::string::npos)
          << "refused; expected " << entry["href"];
      continue;
    }
    EXPECT_EQ(parsed->href(), entry["href"]);
    EXPECT_EQ(parsed->scheme + ":", entry["protocol"]);
    EXPECT_EQ(parsed->username, entry["username"]);
    EXPECT_EQ(parsed->password, entry["password"]);
    EXPECT_EQ(parsed->host.value_or(""), entry["hostname"]);
    EXPECT_EQ(parsed->port ? std::to_string(*parsed->port) : "", entry["port"]);
    EXPECT_EQ(parsed->pathname(), entry["pathname"]);
    if (entry.contains("origin")) {
      EXPECT_EQ(parsed->origin(), entry["origin"]);
    }
  }
  EXPECT_GT(checked, 300);  // the data file really was read and used
}

// The inputs a navigation guard must not be fooled by, written out as the host sees them.
TEST(Url, ReadsTrickyAddressesTheWayBrowsersDo) {
  struct Case {
    const char* input;
    const char* href;  // empty: refused
  };
  const std::vector<Case> cases{
      {"https://evil.example@accounts.korvo.app/", "https://evil.example@accounts.korvo.app/"},
      {"https://accounts.korvo.app@evil.example/", "https://accounts.korvo.app@evil.example/"},
      {R"(https://accounts.korvo.app\@evil.example/)", "https://accounts.korvo.app/@evil.example/"},
      {R"(https:\\accounts.korvo.app\x)", "https://accounts.korvo.app/x"},
      {" https://acc\tounts.korvo\n.app/ ", "https://accounts.korvo.app/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://127.0.0.1.:8080/", "http://127.0.0.1:8080/"},
      {"http://%6c%6fcalhost/", "http://localhost/"},
      {"http://LOCALHOST:80/a/../b", "http://localhost/b"},
      {"http://[::1]:7443/", "http://[::1]:7443/"},
      {"https://xn--lcalhost-ooa.example/", ""},
      {"https://ｌocalhost/", ""},
      {"https://local%C4%B1host/", ""},
      {"http://1.2.3.4.5/", ""},
      {"http://256.0.0.1/", ""},
      {"https:///", ""},
      {"https://host:65536/", ""},
      {"file:///etc/passwd", ""},
      {"app.korvonote://auth/callback?code=a&state=b",
       "app.korvonote://auth/callback?code=a&state=b"},
      {"APP.KorvoNote://AUTH/callback", "app.korvonote://AUTH/callback"},
      {"app.korvonote:auth/callback", "app.korvonote:auth/callback"},
      {"javascript:alert(1)", "javascript:alert(1)"},
  };
  for (const auto& [input, href] : cases) {
    const auto parsed = parse_url(input);
    EXPECT_EQ(parsed ? parsed->href() : "", href) << input;
  }
}

TEST(Url, SplitsTheQueryIntoDecodedPairs) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(query_pairs("account_id=a%20b&x&&y=1+2&account_id="),
            (Pairs{{"account_id", "a b"}, {"x", ""}, {"y", "1 2"}, {"account_id", ""}}));
  EXPECT_EQ(query_pairs(""), Pairs{});
}

}  // namespace
}  // namespace korvo
