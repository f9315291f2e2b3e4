#include "rate_limit.h"

#include <gtest/gtest.h>

namespace korvo::authority {
namespace {

TEST(RateLimiter, AllowsABurstThenOneAttemptPerRefill) {
  RateLimiter limiter(3, 10);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(limiter.wait("a", 100)) << i;
    limiter.take("a", 100);
  }
  EXPECT_EQ(limiter.wait("a", 100), 10);
  EXPECT_EQ(limiter.wait("a", 104), 6);
  EXPECT_FALSE(limiter.wait("b", 104));  // keys are apart
  EXPECT_FALSE(limiter.wait("a", 110));
  limiter.take("a", 110);
  EXPECT_EQ(limiter.wait("a", 110), 10);
  // A long pause fills the bucket up to the burst, not beyond.
  for (int i = 0; i < 3; ++i) limiter.take("a", 10'000);
  EXPECT_TRUE(limiter.wait("a", 10'000));
}

}  // namespace
}  // namespace korvo::authority
