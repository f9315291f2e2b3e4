// Known-answer tests of the NAS side's primitives against Project Wycheproof and RFC 5869.
#include "korvo/direct/session_crypto.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "korvo/base64url.h"
#include "korvo/crypto.h"

namespace korvo::direct {
namespace {

using nlohmann::json;

// Reads a named vector file from the directory fixed at build time by KORVO_WYCHEPROOF_DIR. A
// missing file gives an empty stream, which json::parse rejects by throwing, so the test fails
// instead of passing with no vectors.
json vectors(const std::string& name) {
  std::ifstream file(std::string(KORVO_WYCHEPROOF_DIR) + "/" + name);
  return json::parse(file);
}

// Turns hex text into bytes two digits at a time, so "0b0c" gives the bytes 0x0b and 0x0c. An odd
// trailing digit is dropped, empty text gives empty bytes, and a non-hex pair makes std::stoi
// throw.
std::string unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Writes each byte as two lowercase digits, high nibble first, so 0xAB becomes "ab". This matches
// the lowercase hex of the vectors, so results compare as plain strings.
std::string hex(std::string_view bytes) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4U];
    out += kDigits[byte & 0xfU];
  }
  return out;
}

TEST(DirectKat, HkdfSha256Rfc5869) {
  // The input key is 22 bytes of 0x0b, with a 13-byte salt, 10 bytes of info and 42 bytes of
  // output, which hex writes as 84 digits.
  EXPECT_EQ(hex(hkdf_sha256(std::string(22, '\x0b'), unhex("000102030405060708090a0b0c"),
                            unhex("f0f1f2f3f4f5f6f7f8f9"), 42)),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
  // The same key with empty salt and empty info, so both empty inputs are covered.
  EXPECT_EQ(hex(hkdf_sha256(std::string(22, '\x0b'), "", "", 42)),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

TEST(DirectKat, HkdfSha256Wycheproof) {
  int checked = 0;
  const auto all = vectors("hkdf_sha256_test.json");
  for (const auto& group : all["testGroups"]) {
    for (const auto& test : group["tests"]) {
      const auto id = test["tcId"].get<int>();
      const auto size = test["size"].get<std::size_t>();
      const auto ikm = unhex(test["ikm"].get<std::string>());
      const auto salt = unhex(test["salt"].get<std::string>());
      const auto info = unhex(test["info"].get<std::string>());
      // A valid case must give exactly the expected output; every other case must throw
      // CryptoError.
      if (test["result"] == "valid") {
        EXPECT_EQ(hex(hkdf_sha256(ikm, salt, info, size)), test["okm"].get<std::string>()) << id;
      } else {
        EXPECT_THROW(hkdf_sha256(ikm, salt, info, size), crypto::CryptoError) << id;
      }
      ++checked;
    }
  }
  // An exact count, so a changed vector file or a silently skipped case fails the test.
  EXPECT_EQ(checked, 86);
}

TEST(DirectKat, AesGcmWycheproof) {
  int checked = 0;
  const auto all = vectors("aes_gcm_test.json");
  for (const auto& group : all["testGroups"]) {
    const auto key_size = group["keySize"].get<int>();
    // Only 96-bit IVs, 128-bit tags and key sizes that are multiples of 64 bits are tested; other
    // groups are skipped and not counted.
    if (group["ivSize"] != 96 || group["tagSize"] != 128 || key_size % 64 != 0) continue;
    for (const auto& test : group["tests"]) {
      const auto id = test["tcId"].get<int>();
      const auto key = unhex(test["key"].get<std::string>());
      const auto iv = unhex(test["iv"].get<std::string>());
      const auto aad = unhex(test["aad"].get<std::string>());
      // The vectors keep ciphertext and tag apart, but aes_gcm_open takes them as one string,
      // ciphertext then tag.
      const auto sealed = unhex(test["ct"].get<std::string>() + test["tag"].get<std::string>());
      const auto opened = aes_gcm_open(key, iv, aad, sealed);
      if (test["result"] == "valid") {
        ASSERT_TRUE(opened.has_value()) << id;
        EXPECT_EQ(hex(*opened), test["msg"].get<std::string>()) << id;
        // Sealing the recovered plaintext must give back the same ciphertext and tag, so one
        // vector checks both directions.
        EXPECT_EQ(aes_gcm_seal(key, iv, aad, *opened), sealed) << id;
      } else {
        EXPECT_FALSE(opened.has_value()) << id;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 60);
}

TEST(DirectKat, EcdhP256Wycheproof) {
  int checked = 0;
  const auto all = vectors("ecdh_secp256r1_test.json");
  for (const auto& group : all["testGroups"]) {
    for (const auto& test : group["tests"]) {
      // An "acceptable" case may pass or fail, so it is neither checked nor counted.
      if (test["result"] == "acceptable") continue;
      const auto id = test["tcId"].get<int>();
      // Only the last 32 bytes are kept, so a 33-byte value that starts with 00 loses just that
      // first byte.
      auto scalar = unhex(test["private"].get<std::string>());
      // The vectors write the scalar as a signed integer: a leading zero byte may precede it.
      if (scalar.size() > 32) scalar = scalar.substr(scalar.size() - 32);
      std::optional<std::string> shared;
      // A thrown CryptoError counts as a refusal, the same as having no result.
      try {
        shared = ecdh_p256_der(scalar, unhex(test["public"].get<std::string>()));
      } catch (const crypto::CryptoError&) {
        shared.reset();
      }
      if (test["result"] == "valid") {
        ASSERT_TRUE(shared.has_value()) << id;
        EXPECT_EQ(hex(*shared), test["shared"].get<std::string>()) << id;
      } else {
        EXPECT_FALSE(shared.has_value()) << id << " " << test["comment"];
      }
      ++checked;
    }
  }
  // These are lower bounds rather than exact counts, so the vector files may grow.
  EXPECT_GT(checked, 350);
}

TEST(DirectKat, EcdhP256JwkWycheproof) {
  int checked = 0;
  const auto all = vectors("ecdh_secp256r1_webcrypto_test.json");
  for (const auto& group : all["testGroups"]) {
    for (const auto& test : group["tests"]) {
      if (test["result"] == "acceptable") continue;
      // The private scalar is the base64url "d" member of a JWK, and the public key is passed as
      // the JWK object itself.
      const auto scalar = base64url::decode(test["private"]["d"].get<std::string>());
      ASSERT_TRUE(scalar.has_value());
      std::optional<std::string> shared;
      try {
        shared = ecdh_p256_jwk(*scalar, test["public"]);
      } catch (const crypto::CryptoError&) {
        shared.reset();
      }
      if (test["result"] == "valid") {
        ASSERT_TRUE(shared.has_value()) << test["tcId"];
        EXPECT_EQ(hex(*shared), test["shared"].get<std::string>()) << test["tcId"];
      } else {
        EXPECT_FALSE(shared.has_value()) << test["tcId"] << " " << test["comment"];
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 300);
}

TEST(DirectKat, GeneratedAgreementKeysAgree) {
  const auto a = generate_agreement_key();
  const auto b = generate_agreement_key();
  // Each side combines its own scalar with the other side's public JWK, and both must reach the
  // same 32-byte secret.
  const auto ab = ecdh_p256_jwk(a.scalar, b.public_jwk);
  ASSERT_TRUE(ab.has_value());
  EXPECT_EQ(ab->size(), 32U);
  EXPECT_EQ(ab, ecdh_p256_jwk(b.scalar, a.public_jwk));
}

TEST(DirectKat, EcdsaP256DerWycheproof) {
  int checked = 0;
  const auto all = vectors("ecdsa_secp256r1_sha256_test.json");
  for (const auto& group : all["testGroups"]) {
    // Each group shares one DER-encoded public key across all of its tests.
    const auto key = unhex(group["publicKeyDer"].get<std::string>());
    for (const auto& test : group["tests"]) {
      if (test["result"] == "acceptable") continue;
      const bool verified = verify_es256_der(key, unhex(test["msg"].get<std::string>()),
                                             unhex(test["sig"].get<std::string>()));
      // A valid signature must verify and an invalid one must fail; verify_es256_der answers with
      // a bool.
      EXPECT_EQ(verified, test["result"] == "valid") << test["tcId"] << " " << test["comment"];
      ++checked;
    }
  }
  EXPECT_GT(checked, 400);
}

TEST(DirectKat, EcdsaP256RawWycheproof) {
  int checked = 0;
  const auto all = vectors("ecdsa_secp256r1_sha256_p1363_test.json");
  for (const auto& group : all["testGroups"]) {
    const auto& jwk = group["publicKeyJwk"];
    // This file gives each signature as r and s concatenated rather than as DER. Groups whose JWK
    // the key loader refuses are skipped and not counted.
    const auto key = crypto::EcKey::from_public_jwk(jwk);
    if (!key) continue;
    for (const auto& test : group["tests"]) {
      if (test["result"] == "acceptable") continue;
      const bool verified =
          key->verify(unhex(test["msg"].get<std::string>()), unhex(test["sig"].get<std::string>()));
      EXPECT_EQ(verified, test["result"] == "valid") << test["tcId"] << " " << test["comment"];
      ++checked;
    }
  }
  EXPECT_GT(checked, 200);
}

}  // namespace
}  // namespace korvo::direct
