// Attempts allowed per key (an address, an account) as a bucket that holds `burst` attempts
// and gains one back every `refill` seconds. Password checks cost a few hundred
// milliseconds of CPU each, so they are what these limits keep in proportion.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace korvo::authority {

class RateLimiter {
 public:
  RateLimiter(double burst, double refill_seconds) : burst_(burst), refill_(refill_seconds) {}

  // Seconds until `key` has an attempt left; nullopt when it has one now. Takes nothing.
  [[nodiscard]] std::optional<std::int64_t> wait(const std::string& key, double now);
  // Uses one attempt of `key`.
  void take(const std::string& key, double now);

 private:
  struct Bucket {
    double tokens;
    double at;
  };
  Bucket& bucket(const std::string& key, double now);

  double burst_;
  double refill_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace korvo::authority
