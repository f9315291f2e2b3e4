/*
 * Decides whether a decrypted SessionAuth message admits a caller to this session, and with which
 * rights. check_session_auth verifies three things in order: the access token, a DPoP proof tied
 * to this handshake's server nonce, and a status statement about this instance. Each is checked
 * against the local identity claims and the current time, and the first mismatch throws
 * ProtocolBreak. On success it returns the caller's account, token id and key thumbprint. It also
 * returns read and write permissions taken from the token's scope.
 */
#include "korvo/direct/session_auth.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "korvo/direct/dpop.h"

namespace korvo::direct {
namespace {

// An absent member and a non-string member are both reported as missing.
std::string text(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) throw ProtocolBreak(std::string("missing ") + name);
  return it->get<std::string>();
}

std::string lower(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value;
}

// Returns false rather than throwing when the claim is absent or has another type, so each check
// folds into one condition; the comparison is exact once converted.
template <typename T>
bool claim_is(const nlohmann::json& claims, const char* name, const T& expected) {
  const auto it = claims.find(name);
  if (it == claims.end()) return false;
  try {
    return it->get<T>() == expected;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

// exp must be numeric and strictly later than now, so an exp equal to now already counts as
// expired. The double comparison accepts both integer and fractional values.
bool unexpired(const nlohmann::json& claims, std::int64_t now) {
  const auto exp = claims.find("exp");
  return exp != claims.end() && exp->is_number() && exp->get<double>() > static_cast<double>(now);
}

// Matches whole whitespace-separated words: "note.read note.write" grants both rights, while
// "note.readonly" grants neither.
bool has_scope(const std::string& scope, std::string_view wanted) {
  std::istringstream words(scope);
  std::string word;
  while (words >> word)
    if (word == wanted) return true;
  return false;
}

}  // namespace

DirectCaller check_session_auth(const nlohmann::json& auth, const ServerHelloResult& hello,
                                const NasIdentityClaims& nas, const KeyLookup& keys,
                                std::int64_t now) {
  // All four fields must be present as strings before any signature work starts.
  const auto access_token = text(auth, "accessToken");
  const auto subject = text(auth, "subject");
  const auto jti = text(auth, "tokenJti");
  const auto thumbprint = text(auth, "dpopThumbprint");

  // A token that fails verification yields no claims and is rejected by the first test below.
  const auto access = verified_claims(access_token, kAccessType, keys);
  // The jti must be non-empty and equal both to the SessionAuth field and to the token's claim.
  // The contains check keeps the const operator[] from looking up an absent "cnf", whose "jkt"
  // must equal the stated thumbprint.
  if (!access || !claim_is<std::string>(*access, "aud", std::string(kAccessAudience)) ||
      !claim_is(*access, "instance_id", nas.instance_id) ||
      !claim_is(*access, "instance_epoch", hello.instance_epoch) ||
      !claim_is(*access, "sub", subject) || jti.empty() || !claim_is(*access, "jti", jti) ||
      !access->contains("cnf") || !claim_is((*access)["cnf"], "jkt", thumbprint) ||
      !unexpired(*access, now))
    throw ProtocolBreak("the Direct access token is not valid for this session");

  DpopProof proof;
  try {
    // The proof is checked for a GET of the session path on the lowercased hostname, with this
    // handshake's server nonce and this access token.
    proof = verify_dpop_proof(text(auth, "dpopProof"),
                              {.method = "GET",
                               .url = "https://" + lower(nas.hostname) + std::string(kSessionPath),
                               .nonce = hello.server_nonce_text,
                               .access_token = access_token,
                               .now = now});
  } catch (const DpopError& e) {
    // Converted so that callers deal with one exception type for a refused session.
    throw ProtocolBreak(e.what());
  }
  // The key that signed the proof must be the key the token is bound to.
  if (proof.thumbprint != thumbprint) throw ProtocolBreak("the DPoP key is not the token's");

  const auto status = verified_claims(text(auth, "statusJws"), kStatusType, keys);
  // The status must name the same subject as its owner, match the hostname exactly (case
  // included), the epoch, the key version and both key thumbprints, be active, and be unexpired.
  if (!status || !claim_is<std::string>(*status, "aud", std::string(kStatusAudience)) ||
      !claim_is(*status, "instance_id", nas.instance_id) ||
      !claim_is(*status, "owner_sub", subject) || !claim_is(*status, "hostname", nas.hostname) ||
      !claim_is(*status, "instance_epoch", hello.instance_epoch) ||
      !claim_is(*status, "key_version", nas.key_version) ||
      !claim_is(*status, "signing_jkt", nas.signing_jkt) ||
      !claim_is(*status, "agreement_jkt", nas.agreement_jkt) ||
      !claim_is(*status, "active", true) || !unexpired(*status, now))
    throw ProtocolBreak("the instance status does not match this NAS");

  // A missing scope becomes an empty string and grants no rights; email_verified defaults to false
  // when it is absent.
  const auto scope = access->value("scope", std::string());
  return {.account = subject,
          .token_jti = jti,
          .thumbprint = thumbprint,
          .can_read = has_scope(scope, "note.read"),
          .can_write = has_scope(scope, "note.write"),
          .email_verified = access->value("email_verified", false)};
}

}  // namespace korvo::direct
