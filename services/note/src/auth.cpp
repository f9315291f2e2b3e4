/*
 * Checks bearer access tokens from one OpenID authority and turns them into a Principal. verify
 * caches each accepted token string until its expiry. On a cache miss, check decodes the token,
 * requires ES256 and a key id, gets the key set through keys_for, and checks signature, issuer,
 * audience, expiry, not-before and subject before reading the scopes and email_verified. keys_for
 * shares one fetch among threads, allows at most one fetch per refetch interval, and briefly
 * remembers unknown key ids. On an I/O thread it throws http::WouldBlock instead of waiting or
 * fetching.
 */
#include "auth.h"

#include <iostream>
#include <optional>
#include <sstream>

#include "korvo/http_server.h"
#include "korvo/jwt.h"

namespace korvo::note {
namespace {

// How long a key id missing from a fresh key set is answered with the current keys, without a new
// fetch.
constexpr auto kUnknownKidTtl = std::chrono::seconds(5);
// When this many unknown ids are remembered, the whole list is cleared before the next one is
// added.
constexpr std::size_t kMaxUnknownKids = 1000;
constexpr std::size_t kMaxKidLength = 128;
// Applies to nbf only; exp is compared with the exact current time.
constexpr std::int64_t kClockSkewSeconds = 60;
// When the cache reaches this size, it is cleared in full before the next token is added.
constexpr std::size_t kMaxVerifiedTokens = 10000;

std::string string_member(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Every authentication failure becomes an HTTP 401 carrying a message for the user.
[[noreturn]] void unauthorized(const std::string& message) { throw http::Error(401, message); }

// Lets the issuer comparison in fetch_keys ignore trailing slashes on both sides.
std::string without_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

bool has_key(const nlohmann::json& jwks, const std::string& kid) {
  if (!jwks.is_object() || !jwks.contains("keys") || !jwks["keys"].is_array()) return false;
  for (const auto& key : jwks["keys"]) {
    if (key.is_object() && string_member(key, "kid") == kid) return true;
  }
  return false;
}

// aud may be one string or an array; either way it must contain exactly "note".
bool audience_matches(const nlohmann::json& aud) {
  if (aud.is_string()) return aud == "note";
  if (aud.is_array()) {
    for (const auto& item : aud) {
      if (item == "note") return true;
    }
  }
  return false;
}

}  // namespace

TokenVerifier::TokenVerifier(std::string authority, JsonFetch fetch,
                             std::chrono::milliseconds refetch_interval)
    : authority_(without_trailing_slash(std::move(authority))),
      fetch_(std::move(fetch)),
      refetch_interval_(refetch_interval) {}

// The discovery document must name the authority itself as issuer and give an https key-set
// address before that set is fetched. The issuer is kept as given and compared exactly with each
// token's iss.
TokenVerifier::Keys TokenVerifier::fetch_keys() const {
  const auto discovery = fetch_(authority_ + "/.well-known/openid-configuration");
  const auto issuer = string_member(discovery, "issuer");
  const auto jwks_uri = string_member(discovery, "jwks_uri");
  if (without_trailing_slash(issuer) != authority_ || jwks_uri.rfind("https://", 0) != 0) {
    throw std::runtime_error("unexpected discovery document");
  }
  return Keys{issuer, fetch_(jwks_uri)};
}

// Every path returns the current keys; whether they hold kid is left to signature verification.
TokenVerifier::Keys TokenVerifier::keys_for(const std::string& kid) {
  std::unique_lock lock(mutex_);
  while (true) {
    if (fetched_ && has_key(keys_.jwks, kid)) return keys_;
    const auto now = std::chrono::steady_clock::now();
    if (const auto it = unknown_kids_.find(kid); it != unknown_kids_.end()) {
      // A recently unknown id gets the current keys without a fetch until its entry expires.
      if (now < it->second) return keys_;
      unknown_kids_.erase(it);
    }
    if (fetching_) {
      // Someone is asking the authority already; its answer serves this token too.
      if (http::on_io_thread()) throw http::WouldBlock();
      // After waking, the loop starts over, since the finished fetch may have brought the key.
      fetch_done_.wait(lock);
      continue;
    }
    // fetched_at_ is set when a fetch starts, whether or not it succeeds, so a failing authority
    // is asked at most once per interval. The default time point means no fetch has started yet.
    if (fetched_at_ != std::chrono::steady_clock::time_point{} &&
        now - fetched_at_ < refetch_interval_) {
      return keys_;
    }
    if (http::on_io_thread()) throw http::WouldBlock();
    fetching_ = true;
    fetched_at_ = now;
    // The lock is released for the network fetch; fetching_ stops other threads from starting a
    // second one meanwhile.
    lock.unlock();
    std::optional<Keys> fetched;
    try {
      fetched = fetch_keys();
    } catch (const std::exception& e) {
      std::cerr << "cannot fetch the authority's signing keys: " << e.what() << "\n";
    }
    lock.lock();
    fetching_ = false;
    // A failed fetch keeps the previous keys and fetched_ unchanged.
    if (fetched) {
      keys_ = std::move(*fetched);
      fetched_ = true;
    }
    if (!has_key(keys_.jwks, kid)) {
      if (unknown_kids_.size() >= kMaxUnknownKids) unknown_kids_.clear();
      unknown_kids_[kid] = std::chrono::steady_clock::now() + kUnknownKidTtl;
    }
    // Wakes every thread that waited on this fetch.
    fetch_done_.notify_all();
    return keys_;
  }
}

Principal TokenVerifier::check(std::string_view token, std::int64_t now, std::int64_t& expires) {
  const auto decoded = jwt::decode(token);
  if (!decoded || string_member(decoded->header, "alg") != "ES256") {
    unauthorized("The access token is invalid.");
  }
  const auto kid = string_member(decoded->header, "kid");
  // The key id must be 1 to 128 characters before it is looked up or remembered.
  if (kid.empty() || kid.size() > kMaxKidLength) unauthorized("The access token is invalid.");
  const auto keys = keys_for(kid);
  const auto verified = jwt::verify_with_jwks(token, keys.jwks);
  if (!verified) unauthorized("The access token is invalid.");

  const auto& claims = verified->claims;
  if (!claims.contains("iss") || claims["iss"] != keys.issuer)
    unauthorized("The access token is invalid.");
  if (!claims.contains("aud") || !audience_matches(claims["aud"])) {
    unauthorized("The access token is not meant for the note service.");
  }
  // exp must be a number strictly after now; a fractional exp is truncated when stored as the
  // cache expiry.
  if (!claims.contains("exp") || !claims["exp"].is_number() ||
      claims["exp"].get<double>() <= static_cast<double>(now)) {
    unauthorized("The access token has expired.");
  }
  expires = static_cast<std::int64_t>(claims["exp"].get<double>());
  // A token may be used up to 60 seconds before its nbf, to allow for clock differences.
  if (claims.contains("nbf") &&
      (!claims["nbf"].is_number() ||
       claims["nbf"].get<double>() > static_cast<double>(now + kClockSkewSeconds))) {
    unauthorized("The access token is not valid yet.");
  }
  const auto sub = string_member(claims, "sub");
  if (sub.empty() || sub.size() > 255) unauthorized("The access token is invalid.");

  Principal principal;
  principal.account = sub;
  // scope is a space-separated list; scopes other than note.read and note.write are ignored.
  std::istringstream scopes(string_member(claims, "scope"));
  for (std::string scope; scopes >> scope;) {
    if (scope == "note.read") principal.can_read = true;
    if (scope == "note.write") principal.can_write = true;
  }
  const auto verified_claim = claims.find("email_verified");
  // Only a boolean true counts; the string "true" leaves the email unverified.
  principal.email_verified =
      verified_claim != claims.end() && verified_claim->is_boolean() && verified_claim->get<bool>();
  return principal;
}

Principal TokenVerifier::verify(std::string_view authorization) {
  constexpr std::string_view scheme = "Bearer ";
  // The scheme is matched case-sensitively with one space, and the token after it must be
  // non-empty.
  if (authorization.size() <= scheme.size() || authorization.substr(0, scheme.size()) != scheme) {
    unauthorized("Sign in to use the note service.");
  }
  const std::string token(authorization.substr(scheme.size()));
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  {
    const std::lock_guard lock(verified_mutex_);
    // The cache is keyed by the whole token string, and an entry serves only until its exp passes.
    if (const auto it = verified_.find(token); it != verified_.end()) {
      if (it->second.expires > now) return it->second.principal;
      verified_.erase(it);
    }
  }
  // check runs outside the lock, so two threads may verify the same token at once; emplace then
  // keeps the first entry.
  std::int64_t expires = 0;
  auto principal = check(token, now, expires);
  const std::lock_guard lock(verified_mutex_);
  if (verified_.size() >= kMaxVerifiedTokens) verified_.clear();
  verified_.emplace(token, Verified{principal, expires});
  return principal;
}

}  // namespace korvo::note
