/*
 * Implements crypto.h on OpenSSL 3's EVP and parameter APIs. Every OpenSSL object is held in a
 * unique_ptr with its matching free function, so early returns and throws release it. Generating,
 * signing, hashing and random output throw CryptoError on failure, while parsing and checking
 * functions answer nullopt or false. EcKey wraps one EVP_PKEY and converts between the fixed
 * 64-byte r||s signature form and the DER form that OpenSSL's digest sign and verify use.
 * Passwords are stored as a '$'-separated record of scrypt parameters, salt and hash, which
 * verify_password splits and recomputes.
 */
#include "korvo/crypto.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "korvo/base64url.h"

namespace korvo::crypto {
namespace {

// Turns a C free function into a stateless deleter type, so each unique_ptr alias below costs no
// extra storage.
template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using EcdsaSig = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;

// The FILE is owned by the unique_ptr below; this is its deleter.
void file_close(FILE* f) { std::fclose(f); }  // NOLINT(cppcoreguidelines-owning-memory)
// OPENSSL_free is a macro, so this function gives it an address that can be a template argument.
void openssl_free(unsigned char* p) { OPENSSL_free(p); }
using File = std::unique_ptr<FILE, Deleter<FILE, file_close>>;

// Byte length of one P-256 coordinate, and of each of the signature values r and s.
constexpr std::size_t kCoordinate = 32;

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

[[noreturn]] void fail(const char* what) { throw CryptoError(what); }

// The key type "EC" alone would allow other curves, so the group name is compared too;
// "prime256v1" is OpenSSL's name for P-256.
bool is_p256(EVP_PKEY* key) {
  std::array<char, 64> group{};
  std::size_t len = 0;
  return EVP_PKEY_is_a(key, "EC") == 1 &&
         EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group.data(), group.size(),
                                        &len) == 1 &&
         std::string_view(group.data(), len) == "prime256v1";
}

// Public point as the uncompressed 65-byte encoding 04 || x || y.
std::string public_point(EVP_PKEY* key) {
  // Sized for exactly 65 bytes, so the length check also refuses any other encoding of the point.
  std::array<unsigned char, 1 + 2 * kCoordinate> point{};
  std::size_t len = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(),
                                      &len) != 1 ||
      len != point.size()) {
    fail("cannot read the public key");
  }
  return {reinterpret_cast<const char*>(point.data()), len};
}

}  // namespace

void EcKey::Free::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

// A count of 0 skips RAND_bytes and returns an empty string.
std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    fail("the random generator failed");
  }
  return out;
}

std::string random_token(std::size_t bytes) { return base64url::encode(random_bytes(bytes)); }

std::string sha256(std::string_view data) {
  std::array<unsigned char, 32> digest{};
  unsigned len = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &len, EVP_sha256(), nullptr) != 1) {
    fail("SHA-256 failed");
  }
  return {reinterpret_cast<const char*>(digest.data()), len};
}

// Different sizes return false at once, so only the contents are compared in constant time, not
// the length.
bool constant_time_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

EcKey EcKey::generate() {
  EVP_PKEY* raw = EVP_EC_gen("P-256");
  if (raw == nullptr) fail("cannot generate a P-256 key");
  return {std::unique_ptr<EVP_PKEY, Free>(raw), true};
}

EcKey EcKey::load_private_pem(const std::filesystem::path& file) {
  // The File owner closes the stream on every path, including the throw below.
  const File f(std::fopen(file.c_str(), "rb"));
  if (!f) fail("cannot open the key file");
  std::unique_ptr<EVP_PKEY, Free> key(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
  if (!key || !is_p256(key.get())) fail("the key file holds no P-256 private key");
  return {std::move(key), true};
}

std::optional<EcKey> EcKey::from_public_jwk(const nlohmann::json& jwk) {
  if (!jwk.is_object()) return std::nullopt;
  // Yields nullopt for an absent or non-string member; nullopt compares unequal to "EC", so a
  // missing kty or crv is refused.
  const auto member = [&](const char* name) -> std::optional<std::string> {
    const auto it = jwk.find(name);
    if (it == jwk.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (member("kty") != "EC" || member("crv") != "P-256") return std::nullopt;
  const auto x_text = member("x");
  const auto y_text = member("y");
  if (!x_text || !y_text) return std::nullopt;
  const auto x = base64url::decode(*x_text);
  const auto y = base64url::decode(*y_text);
  // Strict decoding plus the exact 32-byte size refuses short, padded or alternately spelled
  // coordinates.
  if (!x || !y || x->size() != kCoordinate || y->size() != kCoordinate) return std::nullopt;
  // The 0x04 prefix marks the uncompressed point form that the public-key parameter expects.
  const std::string point = std::string(1, '\x04') + *x + *y;

  const ParamBld bld(OSSL_PARAM_BLD_new());
  if (!bld ||
      OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) !=
          1 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                       point.size()) != 1) {
    return std::nullopt;
  }
  const Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  const PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return std::nullopt;
  }
  std::unique_ptr<EVP_PKEY, Free> key(raw);
  // fromdata does not reject points off the curve; the check does.
  const PkeyCtx check(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return std::nullopt;
  return EcKey(std::move(key), false);
}

void EcKey::save_private_pem(const std::filesystem::path& file) const {
  // The 0600 mode in open applies only when the file is created; the fchmod also narrows an
  // existing file that O_TRUNC overwrites.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot create the key file");
  ::fchmod(fd, 0600);
  const File f(::fdopen(fd, "wb"));
  // When fdopen fails, nothing owns fd yet, so it is closed by hand; once f owns it, fclose closes
  // it.
  if (!f) {
    ::close(fd);
    fail("cannot create the key file");
  }
  if (PEM_write_PrivateKey(f.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    fail("cannot write the key file");
  }
}

// The first EVP_DigestSign call with a null buffer gives the largest DER length; the second writes
// the signature and sets der_len to its real length.
std::string EcKey::sign(std::string_view data) const {
  if (!has_private_) fail("signing needs the private key");
  const MdCtx ctx(EVP_MD_CTX_new());
  std::size_t der_len = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &der_len, bytes_of(data), data.size()) != 1) {
    fail("signing failed");
  }
  std::string der(der_len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(der.data()), &der_len,
                     bytes_of(data), data.size()) != 1) {
    fail("signing failed");
  }
  const auto* p = bytes_of(der);
  const EcdsaSig sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der_len)));
  if (!sig) fail("signing failed");
  std::string raw(2 * kCoordinate, '\0');
  auto* out = reinterpret_cast<unsigned char*>(raw.data());
  // BN_bn2binpad left-pads with zeros, so an r or s with leading zero bytes still fills exactly 32
  // bytes.
  if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), out, kCoordinate) != kCoordinate ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), out + kCoordinate, kCoordinate) != kCoordinate) {
    fail("signing failed");
  }
  return raw;
}

bool EcKey::verify(std::string_view data, std::string_view raw_signature) const {
  if (raw_signature.size() != 2 * kCoordinate) return false;
  Bignum r(BN_bin2bn(bytes_of(raw_signature), kCoordinate, nullptr));
  Bignum s(BN_bin2bn(bytes_of(raw_signature) + kCoordinate, kCoordinate, nullptr));
  EcdsaSig sig(ECDSA_SIG_new());
  // ECDSA_SIG_set0 takes r and s only when it succeeds; releasing them only afterwards keeps each
  // freed exactly once on either path.
  if (!r || !s || !sig || ECDSA_SIG_set0(sig.get(), r.get(), s.get()) != 1) return false;
  (void)r.release();  // now owned by sig
  (void)s.release();
  unsigned char* der = nullptr;
  // With der null, i2d_ECDSA_SIG allocates the buffer, which `owned` then frees.
  const int der_len = i2d_ECDSA_SIG(sig.get(), &der);
  if (der_len <= 0) return false;
  const std::unique_ptr<unsigned char, Deleter<unsigned char, openssl_free>> owned(der);
  const MdCtx ctx(EVP_MD_CTX_new());
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), der, static_cast<std::size_t>(der_len), bytes_of(data),
                          data.size()) == 1;
}

nlohmann::json EcKey::public_jwk() const {
  const std::string point = public_point(key_.get());
  return {{"kty", "EC"},
          {"crv", "P-256"},
          {"x", base64url::encode(std::string_view(point).substr(1, kCoordinate))},
          {"y", base64url::encode(std::string_view(point).substr(1 + kCoordinate, kCoordinate))}};
}

std::optional<std::string> jwk_thumbprint(const nlohmann::json& jwk) {
  if (!jwk.is_object()) return std::nullopt;
  const auto kty = jwk.find("kty");
  if (kty == jwk.end() || !kty->is_string()) return std::nullopt;
  std::vector<const char*> members;
  // Only the required members of each key type, in lexicographic order; any other member of the
  // JWK is left out of the hash.
  if (*kty == "EC") {
    members = {"crv", "kty", "x", "y"};
  } else if (*kty == "RSA") {
    members = {"e", "kty", "n"};
  } else {
    return std::nullopt;
  }
  // nlohmann's default object is ordered by key, which is exactly the canonical order.
  nlohmann::json canonical = nlohmann::json::object();
  for (const char* name : members) {
    const auto it = jwk.find(name);
    if (it == jwk.end() || !it->is_string()) return std::nullopt;
    canonical[name] = *it;
  }
  // dump() writes no whitespace, so an EC key hashes as {"crv":…,"kty":…,"x":…,"y":…}.
  return base64url::encode(sha256(canonical.dump()));
}

std::string pkce_challenge(std::string_view verifier) {
  return base64url::encode(sha256(verifier));
}

namespace {

// scrypt N=2^15, r=8, p=1: about 32 MiB and a few tens of milliseconds per check.
constexpr std::uint64_t kScryptN = 1U << 15U;
constexpr std::uint64_t kScryptR = 8;
constexpr std::uint64_t kScryptP = 1;
constexpr std::size_t kHashLength = 32;
// Caps scrypt's memory; the default costs 128 * r * N = 128 * 8 * 32768 bytes = 32 MiB, below the
// cap, while stored parameters above it make scrypt fail.
constexpr std::uint64_t kMaxMemory = 64ULL * 1024 * 1024;

std::optional<std::string> scrypt(std::string_view password, std::string_view salt, std::uint64_t n,
                                  std::uint64_t r, std::uint64_t p) {
  std::string out(kHashLength, '\0');
  if (EVP_PBE_scrypt(password.data(), password.size(), bytes_of(salt), salt.size(), n, r, p,
                     kMaxMemory, reinterpret_cast<unsigned char*>(out.data()), out.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

// With the defaults the record reads "scrypt$32768$8$1$<salt>$<hash>", both last fields base64url.
std::string hash_password(std::string_view password) {
  const std::string salt = random_bytes(16);
  const auto hash = scrypt(password, salt, kScryptN, kScryptR, kScryptP);
  if (!hash) fail("password hashing failed");
  return "scrypt$" + std::to_string(kScryptN) + "$" + std::to_string(kScryptR) + "$" +
         std::to_string(kScryptP) + "$" + base64url::encode(salt) + "$" + base64url::encode(*hash);
}

// Splits on every '$' and keeps empty fields, so "a$$b" gives three parts and a record with extra
// separators fails the count check.
bool verify_password(std::string_view password, std::string_view stored) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto sep = stored.find('$');
    parts.push_back(stored.substr(0, sep));
    if (sep == std::string_view::npos) break;
    stored.remove_prefix(sep + 1);
  }
  if (parts.size() != 6 || parts[0] != "scrypt") return false;
  try {
    // stoull throws on text that is not a number or is out of range; the catch below turns that
    // into false.
    const auto n = std::stoull(std::string(parts[1]));
    const auto r = std::stoull(std::string(parts[2]));
    const auto p = std::stoull(std::string(parts[3]));
    const auto salt = base64url::decode(parts[4]);
    const auto expected = base64url::decode(parts[5]);
    if (!salt || !expected) return false;
    // Invalid stored parameters or a memory need over kMaxMemory make scrypt fail, which also
    // answers false.
    const auto actual = scrypt(password, *salt, n, r, p);
    return actual && constant_time_equal(*actual, *expected);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace korvo::crypto
