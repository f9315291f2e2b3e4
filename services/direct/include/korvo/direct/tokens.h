// The two tokens the public note service signs for Direct sessions and the NAS checks: the
// instance status (what the client also verifies) and the DPoP-bound Direct access token.
// Both are ES256 JWTs under the service's Direct key set (/direct/status-jwks).
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "korvo/crypto.h"

namespace korvo::direct {

inline constexpr std::string_view kStatusType = "korvo-direct-status+jwt";
inline constexpr std::string_view kStatusAudience = "korvo-direct-status";
inline constexpr std::string_view kAccessType = "at+jwt";
inline constexpr std::string_view kAccessAudience = "korvo-direct";
inline constexpr std::int64_t kStatusLifetime = 300;
inline constexpr std::int64_t kAccessLifetime = 300;

// What the service knows of a registered instance.
struct InstanceRecord {
  std::string id;
  std::string owner_sub;
  std::string display_name;
  std::string hostname;
  std::string base_url;
  std::int64_t epoch = 1;
  int protocol_version = 2;
  std::int32_t key_version = 1;
  std::string signing_key_id;
  std::string agreement_key_id;
  nlohmann::json signing_key;    // public JWK
  nlohmann::json agreement_key;  // public JWK
  std::string status = "ready";
  std::string updated_at;
};

struct SigningKey {
  const crypto::EcKey& key;
  std::string kid;
};

std::string mint_status_token(const InstanceRecord& instance, const SigningKey& key,
                              std::int64_t now);

struct AccessGrant {
  std::string account;
  std::string instance_id;
  std::int64_t instance_epoch = 0;
  std::string scope;  // space-separated
  bool email_verified = false;
  std::string thumbprint;  // cnf.jkt
};
std::string mint_access_token(const AccessGrant& grant, const SigningKey& key, std::int64_t now);

// The service's public key for a key id; nullopt when it has none.
using KeyLookup = std::function<std::optional<nlohmann::json>(const std::string& kid)>;

// The claims of a token of `type` whose signature verifies under the key its `kid` names;
// nullopt otherwise.
std::optional<nlohmann::json> verified_claims(std::string_view token, std::string_view type,
                                              const KeyLookup& keys);

}  // namespace korvo::direct
