#include "auth.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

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
// Key fetches can be held until released, to look at what happens while one is on its way.
struct FakeAuthority {
  crypto::EcKey key = crypto::EcKey::generate();
  std::string kid = "k1";
  std::atomic<int> fetches = 0;
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool held = false;  // a fetch is waiting for release

  JsonFetch fetch() {
    return [this](const std::string& url) -> nlohmann::json {
      if (url == std::string(kAuthority) + "/.well-known/openid-configuration") {
        return {{"issuer", kAuthority}, {"jwks_uri", std::string(kAuthority) + "/jwks"}};
      }
      {
        std::unique_lock lock(mutex);
        held = holding;
        changed.notify_all();
        changed.wait(lock, [this] { return !holding; });
        held = false;
      }
      ++fetches;
      auto jwk = key.public_jwk();
      jwk["kid"] = kid;
      return {{"keys", {jwk}}};
    };
  }

  void hold() {
    const std::lock_guard lock(mutex);
    holding = true;
  }
  void wait_until_held() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return held; });
  }
  void release() {
    const std::lock_guard lock(mutex);
    holding = false;
    changed.notify_all();
  }

  [[nodiscard]] std::string token(nlohmann::json overrides = nlohmann::json::object()) const {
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

TEST(TokenVerifier, ChecksKnownKeysWhileAFetchIsOnItsWayAndRemembersUnknownKids) {
  FakeAuthority authority;
  TokenVerifier verifier(kAuthority, authority.fetch(), std::chrono::milliseconds(0));
  verifier.verify("Bearer " + authority.token());
  ASSERT_EQ(authority.fetches, 1);

  FakeAuthority stranger;
  stranger.kid = "unknown";
  authority.hold();
  auto unknown = std::async(std::launch::async, [&] {
    EXPECT_THROW(verifier.verify("Bearer " + stranger.token()), http::Error);
  });
  authority.wait_until_held();
  // The fetch for the unknown kid is held at the authority; a new token under a known key
  // is checked all the same.
  EXPECT_EQ(verifier.verify("Bearer " + authority.token({{"sub", "acct-2"}})).account, "acct-2");
  authority.release();
  unknown.get();
  EXPECT_EQ(authority.fetches, 2);

  // Asked again at once, the unknown kid is refused without another fetch.
  EXPECT_THROW(verifier.verify("Bearer " + stranger.token({{"sub", "other"}})), http::Error);
  EXPECT_EQ(authority.fetches, 2);
}

TEST(TokenVerifier, ManyTokensNeedingKeysShareOneFetch) {
  FakeAuthority authority;
  TokenVerifier verifier(kAuthority, authority.fetch(), std::chrono::milliseconds(0));
  authority.hold();
  std::vector<std::future<std::string>> checks;
  checks.push_back(std::async(
      std::launch::async, [&] { return verifier.verify("Bearer " + authority.token()).account; }));
  authority.wait_until_held();
  for (int i = 0; i < 4; ++i) {
    checks.push_back(std::async(std::launch::async, [&, i] {
      return verifier.verify("Bearer " + authority.token({{"sub", "acct-" + std::to_string(i)}}))
          .account;
    }));
  }
  authority.release();
  for (auto& check : checks) EXPECT_FALSE(check.get().empty());
  EXPECT_EQ(authority.fetches, 1);
}

}  // namespace
}  // namespace korvo::note
