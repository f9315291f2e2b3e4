// Checks the authority's access tokens: ES256 against its published keys, issuer, audience
// "note", expiry and scope. The keys are fetched once and again when a token names a key id
// not yet known (the authority rotated its keys), at most every few seconds. A fetch runs
// outside the lock, one at a time: tokens under known keys are checked meanwhile, and a key
// id the authority did not list is refused for a few seconds without asking again.
#pragma once

#include <chrono>
#include <condition_variable>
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
  // `refetch_interval`: the least time between two fetches of the keys.
  TokenVerifier(std::string authority, JsonFetch fetch,
                std::chrono::milliseconds refetch_interval = std::chrono::seconds(10));

  // The principal of a valid "Bearer" authorization value; throws http::Error 401 otherwise.
  Principal verify(std::string_view authorization);

 private:
  struct Keys {
    std::string issuer;
    nlohmann::json jwks;
  };
  Keys keys_for(const std::string& kid);
  // Discovery and key set from the authority; throws when it cannot.
  [[nodiscard]] Keys fetch_keys() const;
  Principal check(std::string_view token, std::int64_t now, std::int64_t& expires);

  struct Verified {
    Principal principal;
    std::int64_t expires = 0;
  };

  std::string authority_;
  JsonFetch fetch_;
  std::chrono::milliseconds refetch_interval_;
  std::mutex mutex_;
  std::condition_variable fetch_done_;
  // Braced, so that no implicit noexcept constructor is made for clang-tidy to suspect: the
  // null JSON value it would make cannot throw.
  Keys keys_{};
  std::chrono::steady_clock::time_point fetched_at_{};
  bool fetched_ = false;
  bool fetching_ = false;
  // Key ids the last fetch did not list, until when they are refused without a fetch.
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> unknown_kids_;
  // Tokens already checked, until they expire: a client sends the same token with every
  // request, and the signature check is the costliest step of a small write.
  std::mutex verified_mutex_;
  std::unordered_map<std::string, Verified> verified_;
};

}  // namespace korvo::note
