// Checks DPoP proofs (RFC 9449) sent to the token endpoint and remembers their `jti`s for
// as long as a proof is acceptable, so a captured proof cannot be sent twice.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace korvo::authority {

struct DpopProof {
  std::string jkt;  // thumbprint of the proof key: what the tokens get bound to
};

struct DpopError {
  std::string description;
};

class DpopVerifier {
 public:
  // How far `iat` may lie in the past or the future, in seconds.
  static constexpr std::int64_t kMaxAge = 60;
  static constexpr std::int64_t kMaxFuture = 10;

  std::variant<DpopProof, DpopError> verify(std::string_view proof, std::string_view method,
                                            std::string_view url, std::int64_t now);

 private:
  bool remember(const std::string& jti, std::int64_t now);

  std::mutex mutex_;
  std::unordered_map<std::string, std::int64_t> seen_;  // jti → when it may be forgotten
  std::int64_t next_sweep_ = 0;
};

}  // namespace korvo::authority
