// Checks DPoP proofs (RFC 9449): the public key in the header signs the proof, and the proof
// names the request, the server's nonce and the access token it accompanies.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvo::direct {

struct DpopError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DpopExpectation {
  std::string_view method;        // "GET", "POST"
  std::string_view url;           // without query or fragment
  std::string_view nonce;         // the nonce the server handed out
  std::string_view access_token;  // hashed into `ath`
  std::int64_t now = 0;           // seconds
  std::int64_t max_skew = 300;    // `iat` may be this far off either way
};

struct DpopProof {
  std::string thumbprint;  // RFC 7638 thumbprint of the proof's key
  std::string jti;
  std::int64_t iat = 0;
};

// Throws DpopError naming the first check that fails.
DpopProof verify_dpop_proof(std::string_view proof, const DpopExpectation& expected);

}  // namespace korvo::direct
