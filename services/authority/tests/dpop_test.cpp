/*
 * Tests DpopVerifier by minting signed proofs with freshly generated P-256 keys and checking each
 * with `verify` against a fixed request method, URL and clock `kNow`. The three cases cover the
 * edges of the accepted issue-time window, binding the result to the key's thumbprint while
 * ignoring a query and fragment in htu, and refusing a replayed jti for as long as its proof could
 * still pass. Each test builds its own verifier, so remembered jtis never carry over between
 * tests.
 */
#include "dpop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "korvo/crypto.h"
#include "korvo/jwt.h"

namespace {

using korvo::authority::DpopProof;
using korvo::authority::DpopVerifier;

constexpr const char* kUrl = "https://localhost:7443/connect/token";
constexpr std::int64_t kNow = 1'800'000'000;

// Puts the signer's public JWK in the header, so the proof carries the key it is checked with; htu
// defaults to the request URL, so only the htu test has to pass one.
std::string proof(const korvo::crypto::EcKey& key, std::int64_t iat, const std::string& jti,
                  const std::string& htu = kUrl) {
  return korvo::jwt::encode({{"typ", "dpop+jwt"}, {"jwk", key.public_jwk()}},
                            {{"jti", jti}, {"htm", "POST"}, {"htu", htu}, {"iat", iat}}, key);
}

TEST(Dpop, AcceptsIssueTimesInsideTheWindowOnly) {
  const auto key = korvo::crypto::EcKey::generate();
  // Each edge of the window is paired with one second past it: with kMaxAge A, an iat of kNow - A
  // passes and kNow - A - 1 fails.
  const std::vector<std::pair<std::int64_t, bool>> cases = {
      {kNow, true},
      {kNow - DpopVerifier::kMaxAge, true},
      {kNow - DpopVerifier::kMaxAge - 1, false},
      {kNow + DpopVerifier::kMaxFuture, true},
      {kNow + DpopVerifier::kMaxFuture + 1, false},
  };
  DpopVerifier verifier;
  int n = 0;
  for (const auto& [iat, accepted] : cases) {
    // The ++n counter gives every proof its own jti, so a refusal here can only come from iat and
    // never from a replayed jti in this shared verifier.
    const auto result =
        verifier.verify(proof(key, iat, "jti-" + std::to_string(++n)), "POST", kUrl, kNow);
    EXPECT_EQ(std::holds_alternative<DpopProof>(result), accepted) << iat;
  }
}

TEST(Dpop, BindsToTheKeyThumbprintAndIgnoresTheQueryOfHtu) {
  const auto key = korvo::crypto::EcKey::generate();
  DpopVerifier verifier;
  // The proof's htu has a query and fragment while the request URL has neither, so acceptance
  // shows that they are compared without them.
  const auto result =
      verifier.verify(proof(key, kNow, "a", std::string(kUrl) + "?x=1#f"), "POST", kUrl, kNow);
  ASSERT_TRUE(std::holds_alternative<DpopProof>(result));
  EXPECT_EQ(std::get<DpopProof>(result).jkt, korvo::crypto::jwk_thumbprint(key.public_jwk()));
}

TEST(Dpop, RemembersJtisForAsLongAsTheProofCouldBeAccepted) {
  const auto key = korvo::crypto::EcKey::generate();
  DpopVerifier verifier;
  // With iat at the furthest allowed future, the proof stays acceptable until kNow + kMaxFuture +
  // kMaxAge, the longest time any jti has to be remembered.
  const std::string first = proof(key, kNow + DpopVerifier::kMaxFuture, "same");
  ASSERT_TRUE(std::holds_alternative<DpopProof>(verifier.verify(first, "POST", kUrl, kNow)));
  // Sweeps happen along the way; the jti must survive them while its proof is still fresh.
  for (std::int64_t t = kNow; t <= kNow + DpopVerifier::kMaxAge + DpopVerifier::kMaxFuture;
       t += 5) {
    // Every replay in that span, checked every 5 seconds, must be refused.
    EXPECT_FALSE(std::holds_alternative<DpopProof>(verifier.verify(first, "POST", kUrl, t))) << t;
  }
}

}  // namespace
