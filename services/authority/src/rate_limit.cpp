/*
 * Keeps a token bucket per key in a map guarded by one mutex; bucket() refills each key from the
 * time elapsed whenever it is read, so no timer is needed.
 */
#include "rate_limit.h"

#include <algorithm>
#include <cmath>

namespace korvo::authority {
namespace {

// Beyond this many keys, full buckets (keys not seen for a while) are forgotten.
constexpr std::size_t kMaxKeys = 100'000;

}  // namespace

RateLimiter::Bucket& RateLimiter::bucket(const std::string& key, double now) {
  if (buckets_.size() >= kMaxKeys) {
    // Only buckets that would already be full again are dropped; if there are none, the map still
    // grows.
    std::erase_if(buckets_, [&](const auto& entry) {
      return entry.second.tokens + (now - entry.second.at) / refill_ >= burst_;
    });
  }
  auto [it, created] = buckets_.try_emplace(key, Bucket{burst_, now});
  auto& found = it->second;
  found.tokens = std::min(burst_, found.tokens + std::max(0.0, now - found.at) / refill_);
  found.at = now;
  return found;
}

std::optional<std::int64_t> RateLimiter::wait(const std::string& key, double now) {
  const std::lock_guard lock(mutex_);
  const auto& found = bucket(key, now);
  if (found.tokens >= 1) return std::nullopt;
  // For example, refill 60 with 0.25 tokens left gives ceil(0.75 × 60) = 45 seconds.
  return static_cast<std::int64_t>(std::ceil((1 - found.tokens) * refill_));
}

void RateLimiter::take(const std::string& key, double now) {
  const std::lock_guard lock(mutex_);
  auto& found = bucket(key, now);
  found.tokens = std::max(0.0, found.tokens - 1);
}

}  // namespace korvo::authority
