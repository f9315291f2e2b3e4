// The NAS instance's long-term identity: a signing key and an agreement key, kept in its
// data folder (private files 0600), made on first start. `identity.json` beside them holds
// the public half, which registering the instance to an account reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "korvo/crypto.h"

namespace korvo::direct {

struct NasIdentity {
  crypto::EcKey signing_key;
  std::string agreement_scalar;  // 32 bytes
  nlohmann::json agreement_jwk;
  std::int32_t key_version = 1;
  std::string signing_key_id;    // the signing key's thumbprint
  std::string agreement_key_id;  // the agreement key's thumbprint
};

// Loads the keys under `folder`, making them (and the folder, 0700) when absent.
NasIdentity load_or_create_identity(const std::filesystem::path& folder);

// The public description a registration reads: instance id, hostname, base URL, protocol
// version and the identity's public keys and ids.
nlohmann::json public_description(const NasIdentity& identity, const std::string& instance_id,
                                  const std::string& hostname, const std::string& base_url);

}  // namespace korvo::direct
