/*
 * Tests the crypto helpers and the JWT functions built on them. It covers JWK thumbprints and the
 * PKCE challenge against published example values, salted password hashing, saving and loading EC
 * keys, refusal of unusable public JWKs, and token signing, verification and decoding. The JWT
 * tests build tampered tokens by splicing base64url parts of a valid token, so each case changes
 * exactly one thing the verifier must notice.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvo/base64url.h"
#include "korvo/crypto.h"
#include "korvo/jwt.h"

namespace {

using nlohmann::json;
namespace crypto = korvo::crypto;

TEST(Crypto, ThumbprintOfTheRfc7638Example) {
  const json rsa = {
      {"kty", "RSA"},
      {"n",
       "0vx7agoebGcQSuuPiLJXZptN9nndrQmbXEps2aiAFbWhM78LhWx4cbbfAAtVT86zwu1RK7aPFFxuhDR1L6tSoc_"
       "BJECPebWKRXjBZCiFV4n3oknjhMstn64tZ_2W-5JsGY4Hc5n9yBXArwl93lqt7_RN5w6Cf0h4QyQ5v-"
       "65YGjQR0_FDW2QvzqY368QQMicAtaSqzs8KJZgnYb9c7d0zgdAZHzu6qMQvRL5hajrn1n91CbOpbISD08qNLyrdk"
       "t-bFTWhAI4vMQFh6WeZu0fM4lFd2NcRwr3XPksINHaQ-G_xBniIqbw0Ls1jF44-csFCur-kEgU8awapJzKnqDKgw"},
      {"e", "AQAB"},
      {"alg", "RS256"},
      {"kid", "2011-04-29"}};
  // Members beyond kty, n and e, such as alg and kid, must not change the thumbprint.
  EXPECT_EQ(crypto::jwk_thumbprint(rsa), "NzbLsXh8uDCcd-6MNwXF4W_7noWXFZAfHkxZsRGC9Xs");
}

TEST(Crypto, EcThumbprintUsesOnlyTheRequiredMembersInOrder) {
  const json jwk = {{"y", "y0"}, {"x", "x0"}, {"kty", "EC"}, {"crv", "P-256"}, {"kid", "k"}};
  EXPECT_EQ(
      crypto::jwk_thumbprint(jwk),
      korvo::base64url::encode(crypto::sha256(R"({"crv":"P-256","kty":"EC","x":"x0","y":"y0"})")));
  // A missing y, or an unsupported key type, gives no thumbprint.
  EXPECT_FALSE(crypto::jwk_thumbprint({{"kty", "EC"}, {"crv", "P-256"}, {"x", "x0"}}));
  EXPECT_FALSE(crypto::jwk_thumbprint({{"kty", "oct"}, {"k", "x"}}));
}

TEST(Crypto, PkceChallengeOfTheRfc7636Example) {
  EXPECT_EQ(crypto::pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Crypto, PasswordHashesVerifyOnlyTheirPassword) {
  const std::string stored = crypto::hash_password("correct horse");
  EXPECT_TRUE(crypto::verify_password("correct horse", stored));
  EXPECT_FALSE(crypto::verify_password("correct horsE", stored));
  // Stored strings that do not parse as this scheme's hash fail instead of throwing.
  EXPECT_FALSE(crypto::verify_password("correct horse", "scrypt$1$2$3$abc"));
  EXPECT_FALSE(crypto::verify_password("correct horse", "plain"));
  EXPECT_NE(crypto::hash_password("correct horse"), stored);  // salted
}

TEST(Crypto, KeySavedAndLoadedSignsTheSame) {
  const auto file = std::filesystem::temp_directory_path() / "korvo-crypto-test-key.pem";
  const auto key = crypto::EcKey::generate();
  key.save_private_pem(file);
  // The saved private key file must be readable and writable by its owner only, with no other
  // permission bits set.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const auto loaded = crypto::EcKey::load_private_pem(file);
  std::filesystem::remove(file);
  EXPECT_EQ(loaded.public_jwk(), key.public_jwk());
  const auto verifier = crypto::EcKey::from_public_jwk(key.public_jwk());
  ASSERT_TRUE(verifier);
  // A signature made by the reloaded key verifies under a key rebuilt from the original's public
  // JWK.
  EXPECT_TRUE(verifier->verify("message", loaded.sign("message")));
}

TEST(Crypto, RefusesBadPublicJwks) {
  json off_curve = crypto::EcKey::generate().public_jwk();
  // Copying x into y gives well-formed coordinates that are not a point on the curve.
  off_curve["y"] = off_curve["x"];
  // Also refused: a curve other than P-256, coordinates too short for it, numbers instead of
  // strings, and a JSON array instead of an object.
  const std::vector<json> cases = {
      off_curve,
      {{"kty", "EC"}, {"crv", "P-384"}, {"x", "AA"}, {"y", "AA"}},
      {{"kty", "EC"}, {"crv", "P-256"}, {"x", "AA"}, {"y", "AA"}},
      {{"kty", "EC"}, {"crv", "P-256"}, {"x", 1}, {"y", 2}},
      json::array(),
  };
  for (const auto& jwk : cases) EXPECT_FALSE(crypto::EcKey::from_public_jwk(jwk)) << jwk;
}

TEST(Jwt, SignedTokensVerifyAndTamperedOnesDoNot) {
  const auto key = crypto::EcKey::generate();
  json jwk = key.public_jwk();
  // The header given here has no alg; encode adds ES256, which is checked below.
  const std::string token =
      korvo::jwt::encode({{"typ", "JWT"}, {"kid", "k1"}}, {{"sub", "a1"}, {"n", 1}}, key);

  const auto verified = korvo::jwt::verify(token, jwk);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->header["alg"], "ES256");
  EXPECT_EQ(verified->claims["sub"], "a1");

  jwk["kid"] = "k1";
  const json jwks = {{"keys", json::array({jwk})}};
  // verify_with_jwks finds the key through the kid set on both the token and the JWK, while a
  // token naming k2 finds no key.
  EXPECT_TRUE(korvo::jwt::verify_with_jwks(token, jwks));
  EXPECT_FALSE(korvo::jwt::verify_with_jwks(
      korvo::jwt::encode({{"kid", "k2"}}, {{"sub", "a1"}}, key), jwks));

  const auto other = crypto::EcKey::generate().public_jwk();
  // Keeps the original header and signature but replaces the claims, so the signature no longer
  // covers the signing input.
  const std::string forged_claims = token.substr(0, token.find('.') + 1) +
                                    korvo::base64url::encode(R"({"sub":"a2","n":1})") +
                                    token.substr(token.rfind('.'));
  // A header claiming alg none, followed by the original claims and signature, which verify
  // refuses at the alg check.
  const std::string none_alg =
      korvo::base64url::encode(R"({"alg":"none"})") + token.substr(token.find('.'));
  // The untouched token fails under a different public key.
  EXPECT_FALSE(korvo::jwt::verify(token, other));
  EXPECT_FALSE(korvo::jwt::verify(forged_claims, jwk));
  EXPECT_FALSE(korvo::jwt::verify(none_alg, jwk));
}

TEST(Jwt, DecodeRefusesMalformedTokens) {
  // A base64url-encoded empty object, valid as both header and claims.
  const std::string object = korvo::base64url::encode("{}");
  // Refused in order: empty, no dots, two parts, four parts, an array as claims, invalid JSON, and
  // a claims part that is not base64url.
  const std::vector<std::string> cases = {
      "",
      "abc",
      object + "." + object,
      object + "." + object + ".sig.extra",
      object + "." + korvo::base64url::encode("[1]") + ".c2ln",
      object + "." + korvo::base64url::encode("{bad json") + ".c2ln",
      object + ".%%%." + "c2ln",
  };
  for (const auto& token : cases) EXPECT_FALSE(korvo::jwt::decode(token)) << token;
  // decode only needs the signature part to be valid base64url; nothing is checked against a key.
  EXPECT_TRUE(korvo::jwt::decode(object + "." + object + ".c2ln"));
}

}  // namespace
