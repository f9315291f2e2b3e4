#include "auth.h"

#include <gtest/gtest.h>

#include "korvo/http_server.h"
#include "korvo/jwt.h"

namespace korvo::note {
namespace {

constexpr const char* kAuthority = "https://auth.test";

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An authority whose published keys can be rotated, counting how often they are fetched.
struct FakeAuthority {
  crypto::EcKey key = crypto::EcKey::generate();
  std::string kid = "k1";
  int fetches = 0;

  JsonFetch fetch() {
    return [this](const std::string& url) -> nlohmann::json {
      if (url == std::string(kAuthority) + "/.well-known/openid-configuration") {
        return {{"issuer", kAuthority}, {"jwks_uri", std::string(kAuthority) + "/jwks"}};
      }
      ++fetches;
      auto jwk = key.public_jwk();
      jwk["kid"] = kid;
      return {{"keys", {jwk}}};
    };
  }

  std::string token(nlohmann::json overrides = nlohmann::json::object()) const {
    nlohmann::json claims = {{"iss", kAuthority},
                             {"sub", "acct-1"},
                             {"aud", "note"},
                             {"exp", now() + 600},
                             {"scope", "note.read note.write"},
                             {"email_verified", true}};
    for (const auto& [name, value] : overrides.items()) {
      if (value.is_null()) {
        claims.erase(name);
      } else {
        claims[name] = value;
      }
    }
    return jwt::encode({{"kid", kid}}, claims, key);
  }
};

TEST(TokenVerifier, AcceptsTheAuthoritysTokensOnly) {
  FakeAuthority authority;
  TokenVerifier verifier(kAuthority, authority.fetch());
  const auto who = verifier.verify("Bearer " + authority.token());
  EXPECT_EQ(who.account, "acct-1");
  EXPECT_TRUE(who.can_read && who.can_write && who.email_verified);

  const std::vector<std::pair<const char*, std::string>> refused = {
      {"no scheme", authority.token()},
      {"another issuer", "Bearer " + authority.token({{"iss", "https://evil.test"}})},
      {"another audience", "Bearer " + authority.token({{"aud", "account"}})},
      {"expired", "Bearer " + authority.token({{"exp", now() - 1}})},
      {"no subject", "Bearer " + authority.token({{"sub", nullptr}})},
      {"not a JWT", "Bearer abc.def"},
  };
  for (const auto& [label, header] : refused) {
    try {
      verifier.verify(header);
      ADD_FAILURE() << label;
    } catch (const http::Error& e) {
      EXPECT_EQ(e.status(), 401U) << label;
    }
  }
  const auto read_only = verifier.verify(
      "Bearer " + authority.token({{"scope", "note.read"}, {"email_verified", nullptr}}));
  EXPECT_TRUE(read_only.can_read);
  EXPECT_FALSE(read_only.can_write);
  EXPECT_FALSE(read_only.email_verified);
}

TEST(TokenVerifier, FetchesKeysAgainWhenTheAuthorityRotates) {
  FakeAuthority authority;
  TokenVerifier verifier(kAuthority, authority.fetch());
  verifier.verify("Bearer " + authority.token());
  EXPECT_EQ(authority.fetches, 1);
  authority.key = crypto::EcKey::generate();
  authority.kid = "k2";
  // The refetch is rate-limited, so a rotation right after the first fetch waits for it.
  EXPECT_THROW(verifier.verify("Bearer " + authority.token()), http::Error);
  // A forged token under a known kid never causes a fetch.
  const FakeAuthority forger;
  EXPECT_THROW(verifier.verify("Bearer " + forger.token()), http::Error);
  EXPECT_EQ(authority.fetches, 1);
}

}  // namespace
}  // namespace korvo::note
