// The NAS's checks of a SessionAuth: tokens and proofs made as the public service and the
// web client make them, each spoiled in one way.
#include "korvo/direct/session_auth.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvo/base64url.h"
#include "korvo/jwt.h"

namespace korvo::direct {
namespace {

using nlohmann::json;

// One fixed clock is shared by token minting, proofs and the check, so every age is exact.
constexpr std::int64_t kNow = 1'800'000'000;
const std::string kInstance = "6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5";
const std::string kAccount = "account-1";
const std::string kHostname = "nas.example:7445";

// control signs tokens under kid k1. The two NAS keys give the thumbprints in the identity claims.
// installation is the key the access token is bound to and the one that signs proofs.
struct World {
  crypto::EcKey control = crypto::EcKey::generate();
  crypto::EcKey nas_signing = crypto::EcKey::generate();
  crypto::EcKey nas_agreement = crypto::EcKey::generate();
  crypto::EcKey installation = crypto::EcKey::generate();
  std::string thumbprint = *crypto::jwk_thumbprint(installation.public_jwk());

  // The record, claims, grant and hello() agree on instance, hostname, epoch 3 and key version 1,
  // so each spoil breaks exactly one agreement.
  [[nodiscard]] InstanceRecord record() const {
    return {.id = kInstance,
            .owner_sub = kAccount,
            .hostname = kHostname,
            .epoch = 3,
            .key_version = 1,
            .signing_key = nas_signing.public_jwk(),
            .agreement_key = nas_agreement.public_jwk()};
  }
  [[nodiscard]] NasIdentityClaims claims() const {
    return {.instance_id = kInstance,
            .hostname = kHostname,
            .key_version = 1,
            .signing_jkt = *crypto::jwk_thumbprint(nas_signing.public_jwk()),
            .agreement_jkt = *crypto::jwk_thumbprint(nas_agreement.public_jwk())};
  }
  // Only kid k1 resolves, to the control public key; every other kid finds nothing.
  [[nodiscard]] KeyLookup keys() const {
    return [jwk = control.public_jwk()](const std::string& kid) -> std::optional<json> {
      if (kid == "k1") return jwk;
      return std::nullopt;
    };
  }
  [[nodiscard]] AccessGrant grant() const {
    return {.account = kAccount,
            .instance_id = kInstance,
            .instance_epoch = 3,
            .scope = "note.read note.write",
            .email_verified = true,
            .thumbprint = thumbprint};
  }
  // Builds a proof with typ dpop+jwt and the signer's public JWK in the header. Its claims hold
  // ath, the base64url SHA-256 of the token, and a nonce equal to the server nonce in hello().
  [[nodiscard]] std::string proof(const std::string& token, const json& overrides = json::object(),
                                  const crypto::EcKey* key = nullptr) const {
    const auto& signer = key != nullptr ? *key : installation;
    json claims = {{"jti", "proof-1"},
                   {"htm", "GET"},
                   {"htu", "https://nas.example:7445/.well-known/korvo-direct/v2/session"},
                   {"iat", kNow},
                   {"nonce", "server-nonce"},
                   {"ath", base64url::encode(crypto::sha256(token))}};
    // update replaces top-level members, so an override swaps one claim and keeps the rest.
    claims.update(overrides);
    return jwt::encode({{"typ", "dpop+jwt"}, {"jwk", signer.public_jwk()}}, claims, signer);
  }
};

// A spoil edits copies of the grant, the record, the status time or the proof claims before the
// SessionAuth is built from them.
struct Spoil {
  std::string name;
  std::function<void(const World&, AccessGrant&, InstanceRecord&, std::int64_t& status_time,
                     json& proof_overrides)>
      change;
};

json session_auth(const World& world, const AccessGrant& grant, const InstanceRecord& record,
                  std::int64_t status_time, const json& proof_overrides,
                  const crypto::EcKey* proof_key = nullptr) {
  const SigningKey key{world.control, "k1"};
  // The access token is always minted at kNow under k1; only the status token takes the spoilable
  // time.
  const auto token = mint_access_token(grant, key, kNow);
  // tokenJti is read back from the minted token, so it always matches the token.
  return {{"accessToken", token},
          {"dpopProof", world.proof(token, proof_overrides, proof_key)},
          {"subject", kAccount},
          {"tokenJti", jwt::decode(token)->claims["jti"]},
          {"dpopThumbprint", world.thumbprint},
          {"statusJws", mint_status_token(record, key, status_time)},
          {"transcriptHash", "unused here"}};
}

// Supplies the server nonce text the proof must carry, and epoch 3, which the token and the status
// are held to.
ServerHelloResult hello() { return {.server_nonce_text = "server-nonce", .instance_epoch = 3}; }

TEST(DirectSessionAuth, AcceptsTheOwnersSessionWithItsScopes) {
  const World world;
  const auto caller =
      check_session_auth(session_auth(world, world.grant(), world.record(), kNow, json::object()),
                         hello(), world.claims(), world.keys(), kNow);
  EXPECT_EQ(caller.account, kAccount);
  // can_read and can_write both follow from the scope "note.read note.write".
  EXPECT_TRUE(caller.can_read);
  EXPECT_TRUE(caller.can_write);
  EXPECT_TRUE(caller.email_verified);
  EXPECT_EQ(caller.thumbprint, world.thumbprint);
}

TEST(DirectSessionAuth, RefusesEverySpoiledPart) {
  // The expired status is minted at kNow - kStatusLifetime, so its exp equals kNow exactly, and
  // that is already refused. The stale proof has iat kNow - 301, while a proof with iat kNow
  // passes.
  const std::vector<Spoil> spoils = {
      {"a token for another instance",
       [](const World&, AccessGrant& g, InstanceRecord&, std::int64_t&, json&) {
         // This id differs from kInstance only in its first hex digit.
         g.instance_id = "0f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5";
       }},
      {"a token of another epoch", [](const World&, AccessGrant& g, InstanceRecord&, std::int64_t&,
                                      json&) { g.instance_epoch = 2; }},
      {"a token bound to another key", [](const World&, AccessGrant& g, InstanceRecord&,
                                          std::int64_t&, json&) { g.thumbprint = "another"; }},
      {"a status of another owner", [](const World&, AccessGrant&, InstanceRecord& r, std::int64_t&,
                                       json&) { r.owner_sub = "account-2"; }},
      {"a status of another epoch",
       [](const World&, AccessGrant&, InstanceRecord& r, std::int64_t&, json&) { r.epoch = 4; }},
      {"a status naming other identity keys",
       [](const World&, AccessGrant&, InstanceRecord& r, std::int64_t&, json&) {
         // A freshly generated key's thumbprint no longer matches signing_jkt in the claims.
         r.signing_key = crypto::EcKey::generate().public_jwk();
       }},
      {"an inactive instance", [](const World&, AccessGrant&, InstanceRecord& r, std::int64_t&,
                                  json&) { r.status = "disabled"; }},
      {"an expired status", [](const World&, AccessGrant&, InstanceRecord&, std::int64_t& t,
                               json&) { t = kNow - kStatusLifetime; }},
      {"a proof for another nonce", [](const World&, AccessGrant&, InstanceRecord&, std::int64_t&,
                                       json& p) { p["nonce"] = "earlier-nonce"; }},
      {"a proof for another token",
       [](const World&, AccessGrant&, InstanceRecord&, std::int64_t&, json& p) { p["ath"] = "x"; }},
      {"a proof for another URL",
       [](const World&, AccessGrant&, InstanceRecord&, std::int64_t&, json& p) {
         // Only the host changes; the path stays the session path.
         p["htu"] = "https://elsewhere.example/.well-known/korvo-direct/v2/session";
       }},
      {"a proof 301 s old", [](const World&, AccessGrant&, InstanceRecord&, std::int64_t&,
                               json& p) { p["iat"] = kNow - 301; }},
  };
  const World world;
  // Each spoil starts from fresh, good inputs, so no change carries over into the next case.
  for (const auto& spoil : spoils) {
    auto grant = world.grant();
    auto record = world.record();
    std::int64_t status_time = kNow;
    json overrides = json::object();
    spoil.change(world, grant, record, status_time, overrides);
    EXPECT_THROW(check_session_auth(session_auth(world, grant, record, status_time, overrides),
                                    hello(), world.claims(), world.keys(), kNow),
                 ProtocolBreak)
        << spoil.name;
  }
}

TEST(DirectSessionAuth, RefusesAProofByAnotherKeyAndTokensUnderUnknownKeys) {
  const World world;
  // The token stays bound to installation's thumbprint while the proof is signed by an unrelated
  // key.
  const auto stranger = crypto::EcKey::generate();
  EXPECT_THROW(check_session_auth(session_auth(world, world.grant(), world.record(), kNow,
                                               json::object(), &stranger),
                                  hello(), world.claims(), world.keys(), kNow),
               ProtocolBreak);
  // No kid resolves, so no token signed under k1 can be checked.
  const KeyLookup nothing = [](const std::string&) { return std::optional<json>(); };
  EXPECT_THROW(
      check_session_auth(session_auth(world, world.grant(), world.record(), kNow, json::object()),
                         hello(), world.claims(), nothing, kNow),
      ProtocolBreak);
}

}  // namespace
}  // namespace korvo::direct
