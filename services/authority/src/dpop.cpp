/*
 * Checks a DPoP proof step by step and returns the first failure as a DpopError with a readable
 * description, or on success the thumbprint of the proof's key. The proof must be a JWT signed by
 * the public key in its own header, and its method, URL and issue time must match this request.
 * Its jti must not have been seen before. remember keeps the seen jtis under a mutex, so
 * concurrent token requests share one replay set.
 */
#include "dpop.h"

#include "korvo/crypto.h"
#include "korvo/jwt.h"

namespace korvo::authority {
namespace {

constexpr std::size_t kMaxProofLength = 4096;
constexpr std::size_t kMaxJtiLength = 256;

std::string_view without_query(std::string_view url) {
  return url.substr(0, url.find_first_of("?#"));
}

}  // namespace

std::variant<DpopProof, DpopError> DpopVerifier::verify(std::string_view proof,
                                                        std::string_view method,
                                                        std::string_view url, std::int64_t now) {
  if (proof.empty()) return DpopError{"A DPoP proof is required."};
  if (proof.size() > kMaxProofLength) return DpopError{"The DPoP proof is too large."};
  const auto decoded = jwt::decode(proof);
  if (!decoded) return DpopError{"The DPoP proof is not a JWT."};
  const auto& header = decoded->header;
  const auto& claims = decoded->claims;
  if (header.value("typ", nlohmann::json()) != "dpop+jwt") {
    return DpopError{"The DPoP proof must have typ dpop+jwt."};
  }
  if (header.value("alg", nlohmann::json()) != "ES256") {
    return DpopError{"The DPoP proof must be signed with ES256."};
  }
  const auto jwk = header.find("jwk");
  // A jwk holding d would carry a private key, so only public keys are accepted.
  if (jwk == header.end() || !jwk->is_object() || jwk->contains("d")) {
    return DpopError{"The DPoP proof must carry a public jwk."};
  }
  const auto key = crypto::EcKey::from_public_jwk(*jwk);
  if (!key) return DpopError{"The DPoP proof key is not a P-256 public key."};
  if (!key->verify(decoded->signing_input, decoded->signature)) {
    return DpopError{"The DPoP proof signature is invalid."};
  }
  const auto htm = claims.find("htm");
  if (htm == claims.end() || *htm != method) {
    return DpopError{"The DPoP proof was made for another method."};
  }
  const auto htu = claims.find("htu");
  if (htu == claims.end() || !htu->is_string() ||
      without_query(htu->get_ref<const std::string&>()) != without_query(url)) {
    return DpopError{"The DPoP proof was made for another URL."};
  }
  const auto iat = claims.find("iat");
  if (iat == claims.end() || !iat->is_number()) {
    return DpopError{"The DPoP proof has no issue time."};
  }
  const auto issued = iat->get<double>();
  // With now = 1000, iat must lie between 940 and 1010.
  if (issued < static_cast<double>(now - kMaxAge) ||
      issued > static_cast<double>(now + kMaxFuture)) {
    return DpopError{"The DPoP proof is too old or from the future."};
  }
  const auto jti = claims.find("jti");
  if (jti == claims.end() || !jti->is_string() || jti->get_ref<const std::string&>().empty() ||
      jti->get_ref<const std::string&>().size() > kMaxJtiLength) {
    return DpopError{"The DPoP proof has no valid jti."};
  }
  if (!remember(jti->get<std::string>(), now)) {
    return DpopError{"The DPoP proof was already used."};
  }
  return DpopProof{*crypto::jwk_thumbprint(*jwk)};
}

// emplace returns false for a jti already present, which verify reports as reuse; with now = 1000,
// a new jti is kept until 1070.
bool DpopVerifier::remember(const std::string& jti, std::int64_t now) {
  const std::lock_guard lock(mutex_);
  // Expired entries are swept at most once per kMaxAge seconds rather than on every call, so most
  // calls only insert.
  if (now >= next_sweep_) {
    std::erase_if(seen_, [now](const auto& entry) { return entry.second < now; });
    next_sweep_ = now + kMaxAge;
  }
  // A proof stays acceptable until kMaxAge after the latest iat we allow, so remember it
  // at least that long.
  return seen_.emplace(jti, now + kMaxAge + kMaxFuture).second;
}

}  // namespace korvo::authority
