// Checks the authority's access tokens: ES256 against its published keys, issuer, audience
// "note", expiry and scope. The keys are fetched once and again when a token names a key id
// not yet known (the authority rotated its keys), at most every few seconds.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvo::note {

struct Principal {
  std::string account;  // the token's `sub`
  bool can_read = false;
  bool can_write = false;
  bool email_verified = false;
};

// Fetches a JSON document over HTTPS; throws when it cannot.
using JsonFetch = std::function<nlohmann::json(const std::string& url)>;

class TokenVerifier {
 public:
  TokenVerifier(std::string authority, JsonFetch fetch);

  // The principal of a valid "Bearer" authorization value; throws http::Error 401 otherwise.
  Principal verify(std::string_view authorization);

 private:
  nlohmann::json keys_for(const std::string& kid);
  void refresh();
  Principal check(std::string_view token, std::int64_t now, std::int64_t& expires);

  struct Verified {
    Principal principal;
    std::int64_t expires = 0;
  };

  std::string authority_;
  JsonFetch fetch_;
  std::mutex mutex_;
  std::string issuer_;
  nlohmann::json jwks_;
  std::chrono::steady_clock::time_point fetched_at_{};
  bool fetched_ = false;
  // Tokens already checked, until they expire: a client sends the same token with every
  // request, and the signature check is the costliest step of a small write.
  std::mutex verified_mutex_;
  std::unordered_map<std::string, Verified> verified_;
};

}  // namespace korvo::note
