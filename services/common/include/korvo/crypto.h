// The cryptography both services need: random values, SHA-256 and ES256 (P-256) keys.
// Signatures are always raw r||s (64 bytes), the form JWS uses.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

using EVP_PKEY = struct evp_pkey_st;

namespace korvo::crypto {

struct CryptoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bytes from the operating system's generator.
std::string random_bytes(std::size_t count);
// A base64url string carrying `bytes` random bytes (ids, codes, tokens, CSRF values).
std::string random_token(std::size_t bytes = 32);

// Raw 32-byte digest.
std::string sha256(std::string_view data);

// Compares without leaking where the first difference is.
bool constant_time_equal(std::string_view a, std::string_view b);

class EcKey {
 public:
  static EcKey generate();
  // Loads a PEM private key; throws CryptoError when it is not a P-256 key.
  static EcKey load_private_pem(const std::filesystem::path& file);
  // Public key from a JWK {"kty":"EC","crv":"P-256","x","y"}; nullopt when malformed.
  static std::optional<EcKey> from_public_jwk(const nlohmann::json& jwk);

  // Writes the private key as PEM, readable by the owner only (0600).
  void save_private_pem(const std::filesystem::path& file) const;

  [[nodiscard]] bool has_private() const { return has_private_; }
  // Raw r||s signature of SHA-256(data). Requires the private key.
  [[nodiscard]] std::string sign(std::string_view data) const;
  [[nodiscard]] bool verify(std::string_view data, std::string_view raw_signature) const;

  // {"kty":"EC","crv":"P-256","x":…,"y":…}: the public members only.
  [[nodiscard]] nlohmann::json public_jwk() const;

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const;
  };
  EcKey(std::unique_ptr<EVP_PKEY, Free> key, bool has_private)
      : key_(std::move(key)), has_private_(has_private) {}
  std::unique_ptr<EVP_PKEY, Free> key_;
  bool has_private_ = false;
};

// RFC 7638 thumbprint (base64url SHA-256 of the canonical members) of an EC or RSA JWK;
// nullopt when a required member is missing or not a string.
std::optional<std::string> jwk_thumbprint(const nlohmann::json& jwk);

// PKCE S256: base64url(SHA-256(verifier)).
std::string pkce_challenge(std::string_view verifier);

// scrypt password hashing; the stored form carries its own parameters and salt.
std::string hash_password(std::string_view password);
bool verify_password(std::string_view password, std::string_view stored);

}  // namespace korvo::crypto
