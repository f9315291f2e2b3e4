/*
 * Serves the Direct routes through one router: the instance listing and status for the verified
 * caller, the signing key set, and a two-step token exchange. A client first asks for a nonce
 * bound to its DPoP key thumbprint and account. It then posts the token request with a DPoP proof
 * carrying that nonce. ProofLedger holds the pending nonces and the proof ids already used, shared
 * by all requests under one mutex. Status and access tokens are signed with one EC key, loaded
 * from or created in key_file and named by its thumbprint.
 */
#include "direct/control_api.h"

#include <algorithm>
#include <cctype>

#include "korvo/direct/dpop.h"
#include "korvo/direct/tokens.h"
#include "korvo/jwt.h"
#include "request_body.h"

namespace korvo::note::direct {
namespace {

using http::Error;
using http::Request;
using http::Response;
using nlohmann::json;

// Cap on each of the nonce and jti maps; once a map is full, new requests get 503 instead of
// growing it.
constexpr std::size_t kLedgerLimit = 100'000;

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// On first start a key is generated and saved. It is then read back from the file either way, so
// every start signs with the key on disk.
crypto::EcKey load_or_create_key(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) crypto::EcKey::generate().save_private_pem(file);
  return crypto::EcKey::load_private_pem(file);
}

// handle applies this to routed responses and to its own 404; errors thrown by a handler leave
// through the exception instead.
Response no_store(Response response) {
  response.set_header("Cache-Control", "no-store");
  return response;
}

}  // namespace

std::string ProofLedger::issue_nonce(const std::string& thumbprint, const std::string& account,
                                     std::int64_t now) {
  // The random nonce is made before the lock is taken, keeping generation out of the shared
  // critical section.
  auto nonce = crypto::random_token(32);
  const std::lock_guard lock(mutex_);
  // Expired entries are swept before the limit check, so only live nonces count toward
  // kLedgerLimit.
  forget_expired(now);
  if (nonces_.size() >= kLedgerLimit) throw Error(503, "Too many Direct token requests at once.");
  nonces_[nonce] = {thumbprint, account, now + kNonceLifetime};
  return nonce;
}

bool ProofLedger::spend_nonce(const std::string& nonce, const std::string& thumbprint,
                              const std::string& account, std::int64_t now) {
  const std::lock_guard lock(mutex_);
  const auto it = nonces_.find(nonce);
  if (it == nonces_.end()) return false;
  // The entry is erased before it is compared, so a nonce is gone after one try even when the key,
  // account or time do not match. Example: issued at now=1000, it expires at 1120; spent at 1119
  // it passes, at 1120 it fails.
  const auto pending = std::move(it->second);
  nonces_.erase(it);
  return pending.expires > now && pending.thumbprint == thumbprint && pending.account == account;
}

bool ProofLedger::first_use_of_jti(const std::string& jti, std::int64_t now) {
  const std::lock_guard lock(mutex_);
  forget_expired(now);
  if (jtis_.size() >= kLedgerLimit) throw Error(503, "Too many Direct token requests at once.");
  // emplace reports false when the jti is already held. A jti is remembered for 600 s after its
  // first use and counted against the same limit as nonces.
  return jtis_.emplace(jti, now + kJtiMemory).second;
}

void ProofLedger::forget_expired(std::int64_t now) {
  // A nonce is dropped once its issue time plus 120 s is reached, and a jti once its first use
  // plus 600 s is reached.
  std::erase_if(nonces_, [now](const auto& entry) { return entry.second.expires <= now; });
  std::erase_if(jtis_, [now](const auto& entry) { return entry.second <= now; });
}

// kid_ is the key's JWK thumbprint, or empty if none can be computed; it names the key in status
// tokens, access tokens and the published key set.
ControlApi::ControlApi(TokenVerifier& verifier, InstanceRegistry& registry,
                       const std::filesystem::path& key_file, std::string api_base,
                       korvo::direct::Fault fault)
    : verifier_(verifier),
      registry_(registry),
      key_(load_or_create_key(key_file)),
      kid_(crypto::jwk_thumbprint(key_.public_jwk()).value_or("")),
      api_base_(std::move(api_base)),
      fault_(fault) {
  using http::Params;
  router_.add("GET", "/direct/instances",
              [this](const Request& request, const Params&) { return instances(request); });
  router_.add("GET", "/direct/instances/{id}/status",
              [this](const Request& request, const Params& params) {
                return status(request, params.at("id"));
              });
  router_.add("POST", "/direct/token/nonce",
              [this](const Request& request, const Params&) { return nonce(request); });
  router_.add("POST", "/direct/token",
              [this](const Request& request, const Params&) { return token(request); });
  router_.add("GET", "/direct/status-jwks",
              [this](const Request&, const Params&) { return key_set(); });
}

http::Admission ControlApi::admit() { return {std::nullopt, 64ULL * 1024, false}; }

Response ControlApi::handle(const Request& request, std::string_view path) {
  auto response = router_.dispatch(request, path);
  return no_store(response ? std::move(*response) : http::error(404, "Not found."));
}

std::string ControlApi::status_token(const InstanceRecord& instance) const {
  using korvo::direct::Fault;
  // In the fault build each fault spoils status tokens one way: issued an hour in the past, signed
  // under a kid that key_set never lists, or carrying a different audience. Without a fault the
  // token is minted normally.
  switch (fault_) {
    case Fault::status_expired:
      return korvo::direct::mint_status_token(instance, {key_, kid_}, now_seconds() - 3600);
    case Fault::status_unknown_kid:
      return korvo::direct::mint_status_token(instance, {key_, kid_ + "-unlisted"}, now_seconds());
    case Fault::status_wrong_audience: {
      // A correct token is minted and decoded, its aud replaced, and it is re-signed with the same
      // key and header, so only the audience is wrong.
      const auto minted =
          jwt::decode(korvo::direct::mint_status_token(instance, {key_, kid_}, now_seconds()));
      auto claims = minted->claims;
      claims["aud"] = "korvo-direct";
      return jwt::encode(minted->header, claims, key_);
    }
    default:
      return korvo::direct::mint_status_token(instance, {key_, kid_}, now_seconds());
  }
}

Response ControlApi::instances(const Request& request) {
  const auto who = verifier_.verify(request.header("Authorization"));
  auto list = json::array();
  // Only instances whose owner_sub equals the caller's account are listed, each with a freshly
  // signed status.
  for (const auto& instance : registry_.for_owner(who.account)) {
    auto entry = instance_json(instance);
    entry["instanceStatus"] = status_token(instance);
    list.push_back(std::move(entry));
  }
  return http::json(200, {{"instances", std::move(list)}});
}

Response ControlApi::status(const Request& request, const std::string& id) {
  const auto who = verifier_.verify(request.header("Authorization"));
  const auto instance = registry_.find(id);
  // An instance owned by another account gets the same 404 as a missing one, so the answer does
  // not tell whether the id exists.
  if (!instance || instance->owner_sub != who.account)
    throw Error(404, "Direct instance not found.");
  // active is true only when the stored status is exactly "ready".
  return http::json(200, {{"epoch", instance->epoch},
                          {"active", instance->status == "ready"},
                          {"instanceStatus", status_token(*instance)}});
}

Response ControlApi::nonce(const Request& request) {
  const auto who = verifier_.verify(request.header("Authorization"));
  const auto body = parse_body(request.body);
  const auto thumbprint = string_field(body, "dpopJkt");
  if (thumbprint.empty()) throw Error(400, "dpopJkt is required.");
  // The nonce is bound to the key thumbprint the client names and to the caller's account; the
  // proof must later match both.
  return http::json(200, {{"nonce", ledger_.issue_nonce(thumbprint, who.account, now_seconds())}});
}

Response ControlApi::token(const Request& request) {
  const auto authorization = request.header("Authorization");
  const auto who = verifier_.verify(authorization);
  const auto body = parse_body(request.body);
  const auto instance_id = string_field(body, "instanceId");
  const auto thumbprint = string_field(body, "dpopJkt");
  const auto scopes = body.find("scopes");
  if (scopes == body.end() || !scopes->is_array())
    throw Error(400, "scopes must be a list of scopes.");
  std::vector<std::string> granted;
  for (const auto& scope : *scopes) {
    if (!scope.is_string()) throw Error(400, "scopes must be a list of scopes.");
    const auto name = scope.get<std::string>();
    // Any scope the note token does not allow rejects the whole request with 403. Repeated scopes
    // collapse: ["note.read","note.read"] with read access grants just "note.read".
    const bool allowed =
        (name == "note.read" && who.can_read) || (name == "note.write" && who.can_write);
    if (!allowed) throw Error(403, "The access token does not allow the scope " + name + ".");
    if (std::find(granted.begin(), granted.end(), name) == granted.end()) granted.push_back(name);
  }
  if (granted.empty()) throw Error(400, "scopes must name at least one scope.");

  // Header names are compared case-insensitively against "dpop"; a request with none or with two
  // DPoP headers is refused.
  const auto proofs =
      std::count_if(request.headers.begin(), request.headers.end(), [](const auto& header) {
        return header.first.size() == 4 &&
               std::equal(header.first.begin(), header.first.end(), "dpop",
                          [](char a, char b) { return std::tolower(a) == b; });
      });
  if (proofs != 1) throw Error(400, "Exactly one DPoP proof is required.");
  const auto now = now_seconds();
  // Drops the 7 characters of "Bearer " that verify required, leaving the token that the proof
  // must be bound to.
  const auto bearer = std::string_view(authorization).substr(std::string_view("Bearer ").size());
  korvo::direct::DpopProof proof;
  const auto url = "https://" + request.header("Host") + api_base_ + "/direct/token";
  const auto proof_text = request.header("DPoP");
  // The nonce is read before the proof is checked, so that it is spent by this attempt.
  const auto proof_claims = jwt::decode(proof_text);
  // The claims come from an unverified decode, used only to find which nonce to spend; an absent
  // or non-string nonce becomes an empty string.
  const auto nonce = proof_claims && proof_claims->claims.contains("nonce") &&
                             proof_claims->claims["nonce"].is_string()
                         ? proof_claims->claims["nonce"].get<std::string>()
                         : std::string();
  // Spending before verification means a failed proof still uses up its nonce, so every attempt
  // needs a fresh nonce.
  if (!ledger_.spend_nonce(nonce, thumbprint, who.account, now))
    throw Error(400, "The DPoP nonce is missing, spent or expired.", {{"code", "use_dpop_nonce"}});
  try {
    proof = korvo::direct::verify_dpop_proof(
        proof_text,
        {.method = "POST", .url = url, .nonce = nonce, .access_token = bearer, .now = now});
  } catch (const korvo::direct::DpopError& e) {
    throw Error(400, e.what(), {{"code", "invalid_dpop_proof"}});
  }
  // The key that signed the proof must be the dpopJkt named in the body, which the nonce was bound
  // to.
  if (proof.thumbprint != thumbprint)
    throw Error(400, "The DPoP proof key is not the one named.", {{"code", "invalid_dpop_proof"}});
  // The jti is recorded only after the proof has verified, so a rejected proof does not occupy the
  // ledger.
  if (!ledger_.first_use_of_jti(proof.jti, now))
    throw Error(400, "The DPoP proof was used before.", {{"code", "invalid_dpop_proof"}});

  const auto instance = registry_.find(instance_id);
  if (!instance || instance->owner_sub != who.account)
    throw Error(404, "Direct instance not found.");
  // Ownership and readiness are checked only after the proof, giving 404 for a foreign or missing
  // instance and 409 for one not ready.
  if (instance->status != "ready") throw Error(409, "This Direct instance is not ready.");
  std::string scope;
  // Granted scopes are joined by spaces in request order: ["note.write","note.read"] gives
  // "note.write note.read".
  for (const auto& name : granted) scope += (scope.empty() ? "" : " ") + name;
  const auto access = korvo::direct::mint_access_token({.account = who.account,
                                                        .instance_id = instance->id,
                                                        .instance_epoch = instance->epoch,
                                                        .scope = scope,
                                                        .email_verified = who.email_verified,
                                                        .thumbprint = thumbprint},
                                                       {key_, kid_}, now);
  return http::json(200, {{"accessToken", access},
                          {"tokenType", "DPoP"},
                          {"expiresIn", korvo::direct::kAccessLifetime},
                          {"scope", scope},
                          {"instanceStatus", status_token(*instance)}});
}

// Publishes the one public key under kid_, so a status signed under any other kid cannot be
// matched to a key here.
Response ControlApi::key_set() const {
  auto jwk = key_.public_jwk();
  jwk["kid"] = kid_;
  jwk["alg"] = "ES256";
  jwk["use"] = "sig";
  return http::json(200, {{"keys", json::array({jwk})}});
}

}  // namespace korvo::note::direct
