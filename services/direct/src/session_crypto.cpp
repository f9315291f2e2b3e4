/*
 * OpenSSL-based primitives of the Direct protocol: HKDF-SHA256, AES-GCM sealing and opening, P-256
 * ECDH from a raw scalar and a DER or JWK peer key, P-256 key generation and ES256 verification.
 * It also derives all handshake and application keys and nonces. OpenSSL objects are held in
 * unique_ptrs whose Deleter calls each type's free function, so every early return or throw
 * releases them. Setup failures throw CryptoError, while rejected peer data (a bad public key, a
 * failed tag or signature) yields nullopt or false. message_iv and frame_associated_data give each
 * frame its IV and associated data.
 */
#include "korvo/direct/session_crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <array>
#include <memory>
#include <span>

#include "korvo/base64url.h"

namespace korvo::direct {
namespace {

using crypto::CryptoError;

// Takes the free function as a template argument, so the deleter carries no state and each alias
// below needs only its type.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* pointer) const {
    Free(pointer);
  }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;
using Kdf = std::unique_ptr<EVP_KDF, Deleter<EVP_KDF_free>>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BN_free>>;

// The GCM tag is 16 bytes and is appended after the ciphertext.
constexpr std::size_t kTagSize = 16;
// Put in front of every HKDF label in derive_session_secrets.
constexpr std::string_view kKeyLabelPrefix = "korvonote-direct/v2/";

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The key length picks the AES variant: 16, 24 or 32 bytes; any other size throws.
const EVP_CIPHER* gcm_cipher(std::size_t key_size) {
  switch (key_size) {
    case 16:
      return EVP_aes_128_gcm();
    case 24:
      return EVP_aes_192_gcm();
    case 32:
      return EVP_aes_256_gcm();
    default:
      throw CryptoError("AES-GCM key size is invalid.");
  }
}

// Order matters: the cipher first, then the IV length (so IVs other than 12 bytes work), then key
// and IV. `enc` is 1 to encrypt and 0 to decrypt.
CipherCtx gcm_context(std::string_view key, std::string_view iv, bool encrypt) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  const int enc = encrypt ? 1 : 0;
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), gcm_cipher(key.size()), nullptr, nullptr, nullptr, enc) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()),
                          nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(iv), enc) != 1)
    throw CryptoError("AES-GCM setup failed.");
  return ctx;
}

// An update with a null output buffer feeds associated data; empty associated data is skipped.
void add_aad(EVP_CIPHER_CTX* ctx, std::string_view aad) {
  int length = 0;
  if (!aad.empty() &&
      EVP_CipherUpdate(ctx, nullptr, &length, bytes(aad), static_cast<int>(aad.size())) != 1)
    throw CryptoError("AES-GCM failed.");
}

// Returns null if parsing fails or if bytes remain after the key, so the DER must be exactly one
// key.
Pkey public_from_der(std::string_view der) {
  const unsigned char* cursor = bytes(der);
  Pkey key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())));
  if (key && cursor != bytes(der) + der.size()) key.reset();
  return key;
}

}  // namespace

std::string hkdf_sha256(std::string_view ikm, std::string_view salt, std::string_view info,
                        std::size_t length) {
  // 255 × 32 = 8160 bytes, the most HKDF can produce with SHA-256.
  if (length > std::size_t{255} * 32) throw CryptoError("HKDF output is too long.");
  Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  KdfCtx ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
  if (!ctx) throw CryptoError("HKDF is unavailable.");
  // Seven characters: "SHA256" plus its terminating NUL.
  std::array<char, 7> digest{"SHA256"};
  // Copies the inputs because the OSSL_PARAM constructors take non-const pointers.
  std::string ikm_copy(ikm), salt_copy(salt), info_copy(info);
  std::array<OSSL_PARAM, 5> params{
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest.data(), 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm_copy.data(), ikm_copy.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt_copy.data(), salt_copy.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info_copy.data(), info_copy.size()),
      OSSL_PARAM_construct_end()};
  std::string out(length, '\0');
  auto* target = reinterpret_cast<unsigned char*>(out.data());
  const int ok = EVP_KDF_derive(ctx.get(), target, out.size(), params.data());
  // The IKM copy is wiped whether or not the derivation succeeded.
  OPENSSL_cleanse(ikm_copy.data(), ikm_copy.size());
  if (ok != 1) throw CryptoError("HKDF failed.");
  return out;
}

std::string aes_gcm_seal(std::string_view key, std::string_view iv, std::string_view aad,
                         std::string_view plaintext) {
  auto ctx = gcm_context(key, iv, true);
  add_aad(ctx.get(), aad);
  // The ciphertext has the plaintext's length and is followed by the tag: a 5-byte plaintext gives
  // 21 bytes, with the tag at offsets 5 to 20.
  std::string out(plaintext.size() + kTagSize, '\0');
  auto* target = reinterpret_cast<unsigned char*>(out.data());
  int length = 0;
  if (!plaintext.empty() && EVP_EncryptUpdate(ctx.get(), target, &length, bytes(plaintext),
                                              static_cast<int>(plaintext.size())) != 1)
    throw CryptoError("AES-GCM failed.");
  int final_length = 0;
  // GCM produces no further output at final; the tag can only be read after final.
  if (EVP_EncryptFinal_ex(ctx.get(), target + length, &final_length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, target + plaintext.size()) !=
          1)
    throw CryptoError("AES-GCM failed.");
  return out;
}

std::optional<std::string> aes_gcm_open(std::string_view key, std::string_view iv,
                                        std::string_view aad, std::string_view sealed) {
  // Input shorter than a tag cannot be valid; a sealed empty plaintext is exactly 16 bytes.
  if (sealed.size() < kTagSize) return std::nullopt;
  const auto body = sealed.substr(0, sealed.size() - kTagSize);
  std::string tag(sealed.substr(body.size()));
  auto ctx = gcm_context(key, iv, false);
  add_aad(ctx.get(), aad);
  std::string out(body.size(), '\0');
  auto* target = reinterpret_cast<unsigned char*>(out.data());
  int length = 0;
  if (!body.empty() && EVP_DecryptUpdate(ctx.get(), target, &length, bytes(body),
                                         static_cast<int>(body.size())) != 1)
    return std::nullopt;
  int final_length = 0;
  // The expected tag must be set before final, and final is where it is checked; a mismatch
  // returns nullopt and the decrypted bytes are dropped.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), target + length, &final_length) != 1)
    return std::nullopt;
  return out;
}

// Rejects with nullopt any peer key that is not EC, not prime256v1, or not given as a named group.
// It throws only when its own key cannot be built from the scalar.
std::optional<std::string> ecdh_p256_der(std::string_view private_scalar,
                                         std::string_view peer_public_der) {
  auto peer = public_from_der(peer_public_der);
  if (!peer || EVP_PKEY_get_base_id(peer.get()) != EVP_PKEY_EC) return std::nullopt;
  std::array<char, 256> group{};
  std::size_t group_length = 0;
  if (EVP_PKEY_get_utf8_string_param(peer.get(), OSSL_PKEY_PARAM_GROUP_NAME, group.data(),
                                     group.size(), &group_length) != 1 ||
      std::string_view(group.data(), group_length) != "prime256v1")
    return std::nullopt;
  // Explicit curve parameters can pass for P-256 while carrying another cofactor.
  std::array<char, 32> encoding{};
  std::size_t encoding_length = 0;
  if (EVP_PKEY_get_utf8_string_param(peer.get(), OSSL_PKEY_PARAM_EC_ENCODING, encoding.data(),
                                     encoding.size(), &encoding_length) != 1 ||
      std::string_view(encoding.data(), encoding_length) != OSSL_PKEY_EC_ENCODING_GROUP)
    return std::nullopt;

  // The scalar is read as big-endian bytes and is the only key material provided to build the key.
  Bignum scalar(BN_bin2bn(bytes(private_scalar), static_cast<int>(private_scalar.size()), nullptr));
  ParamBld build(OSSL_PARAM_BLD_new());
  if (!scalar || !build ||
      OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) !=
          1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar.get()) != 1)
    throw CryptoError("ECDH key setup failed.");
  Params params(OSSL_PARAM_BLD_to_param(build.get()));
  PkeyCtx from(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !from || EVP_PKEY_fromdata_init(from.get()) != 1 ||
      EVP_PKEY_fromdata(from.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) != 1)
    throw CryptoError("ECDH key setup failed.");
  Pkey own(raw);

  PkeyCtx derive(EVP_PKEY_CTX_new(own.get(), nullptr));
  std::size_t length = 0;
  // Validates the peer key while setting it, asks first for the secret's length with a null
  // buffer, then derives into a buffer of that size.
  if (!derive || EVP_PKEY_derive_init(derive.get()) != 1 ||
      EVP_PKEY_derive_set_peer_ex(derive.get(), peer.get(), 1) != 1 ||
      EVP_PKEY_derive(derive.get(), nullptr, &length) != 1)
    return std::nullopt;
  std::string out(length, '\0');
  if (EVP_PKEY_derive(derive.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1)
    return std::nullopt;
  out.resize(length);
  return out;
}

std::optional<std::string> ecdh_p256_jwk(std::string_view private_scalar,
                                         const nlohmann::json& peer_jwk) {
  if (!peer_jwk.is_object() || peer_jwk.value("kty", "") != "EC" ||
      peer_jwk.value("crv", "") != "P-256" || !peer_jwk.contains("x") || !peer_jwk.contains("y") ||
      !peer_jwk["x"].is_string() || !peer_jwk["y"].is_string())
    return std::nullopt;
  // Both coordinates must decode to exactly 32 bytes.
  const auto x = base64url::decode(peer_jwk["x"].get<std::string>());
  const auto y = base64url::decode(peer_jwk["y"].get<std::string>());
  if (!x || !y || x->size() != 32 || y->size() != 32) return std::nullopt;
  // SubjectPublicKeyInfo of an uncompressed P-256 point: a fixed prefix, then 04 || x || y.
  static constexpr std::array<unsigned char, 26> kPrefix{
      0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
      0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
  // 26 prefix bytes + 1 + 32 + 32 = 91 bytes, which ecdh_p256_der parses and checks again.
  std::string der(kPrefix.begin(), kPrefix.end());
  der += '\x04';
  der += *x;
  der += *y;
  return ecdh_p256_der(private_scalar, der);
}

// The public point must come back as exactly 65 bytes, 0x04 then x then y, so subspan 1 and 33
// pick the coordinates. The scalar is padded to 32 bytes so a short value keeps its leading zeros.
AgreementKey generate_agreement_key() {
  Pkey key(EVP_EC_gen("P-256"));
  BIGNUM* raw_scalar = nullptr;
  std::array<unsigned char, 65> point{};
  std::size_t point_length = 0;
  if (!key || EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw_scalar) != 1 ||
      EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                      point.size(), &point_length) != 1 ||
      point_length != point.size())
    throw CryptoError("P-256 key generation failed.");
  Bignum scalar(raw_scalar);
  std::string scalar_bytes(32, '\0');
  if (BN_bn2binpad(scalar.get(), reinterpret_cast<unsigned char*>(scalar_bytes.data()), 32) != 32)
    throw CryptoError("P-256 key generation failed.");
  const std::span<const unsigned char> coordinates(point);
  return {std::move(scalar_bytes),
          {{"kty", "EC"},
           {"crv", "P-256"},
           {"x", base64url::encode(coordinates.subspan(1, 32))},
           {"y", base64url::encode(coordinates.subspan(33, 32))}}};
}

// Verifies a DER-encoded ECDSA signature over SHA-256 of data; any error, including a bad key,
// gives false rather than an exception.
bool verify_es256_der(std::string_view public_der, std::string_view data,
                      std::string_view der_signature) {
  auto key = public_from_der(public_der);
  MdCtx ctx(EVP_MD_CTX_new());
  if (!key || !ctx ||
      EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    return false;
  return EVP_DigestVerify(ctx.get(), bytes(der_signature), der_signature.size(), bytes(data),
                          data.size()) == 1;
}

// IKM is the instance secret followed by the ephemeral secret, the salt is the transcript hash,
// and each label is prefixed. The inputs are non-const references because they are wiped: the
// caller's strings are left zeroed.
SessionSecrets derive_session_secrets(std::string& instance_agreement,
                                      std::string& ephemeral_agreement,
                                      std::string_view transcript_hash) {
  std::string ikm = instance_agreement + ephemeral_agreement;
  auto derive = [&](std::string_view label, std::size_t length) {
    return hkdf_sha256(ikm, transcript_hash, std::string(kKeyLabelPrefix) + std::string(label),
                       length);
  };
  SessionSecrets secrets;
  secrets.hs_c2s = derive("handshake/c2s", 32);
  secrets.hs_s2c = derive("handshake/s2c", 32);
  // The handshake nonces are the first 12 bytes of SHA-256 of each handshake key, not HKDF
  // outputs.
  secrets.handshake_nonce_c2s = crypto::sha256(secrets.hs_c2s).substr(0, 12);
  secrets.handshake_nonce_s2c = crypto::sha256(secrets.hs_s2c).substr(0, 12);
  secrets.app_c2s = derive("application/c2s/key", 32);
  secrets.app_s2c = derive("application/s2c/key", 32);
  secrets.nonce_c2s = derive("application/c2s/nonce", 12);
  secrets.nonce_s2c = derive("application/s2c/nonce", 12);
  OPENSSL_cleanse(ikm.data(), ikm.size());
  OPENSSL_cleanse(instance_agreement.data(), instance_agreement.size());
  OPENSSL_cleanse(ephemeral_agreement.data(), ephemeral_agreement.size());
  return secrets;
}

// XORs the counter, big-endian, into the last 8 bytes of the base nonce. Counter 1 flips the
// lowest bit of the last byte, and counter 256 flips the lowest bit of the one before it. The base
// nonce must be at least 8 bytes long.
std::string message_iv(std::string_view base_nonce, std::uint64_t counter) {
  std::string iv(base_nonce);
  for (std::size_t i = 0; i < 8; ++i) {
    const auto shift = 8U * (7U - i);
    iv[iv.size() - 8 + i] = static_cast<char>(static_cast<unsigned char>(iv[iv.size() - 8 + i]) ^
                                              ((counter >> shift) & 0xffU));
  }
  return iv;
}

// Layout: the byte 0x02, the session id, the sequence as 8 big-endian bytes, the type byte, then
// the request id.
std::string frame_associated_data(std::string_view session_id, std::int64_t sequence,
                                  std::uint8_t type, std::string_view request_id) {
  std::string out(1, '\x02');
  out += session_id;
  auto bits = static_cast<std::uint64_t>(sequence);
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((bits >> shift) & 0xffU);
  out += static_cast<char>(type);
  out += request_id;
  return out;
}

}  // namespace korvo::direct
