// Unpadded base64url (RFC 4648 §5), the alphabet of JWTs, JWKs and PKCE.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvo::base64url {

std::string encode(std::span<const unsigned char> bytes);
std::string encode(std::string_view bytes);

// Strict: rejects padding, whitespace, characters outside the alphabet and impossible
// lengths, so two spellings of the same bytes never both pass.
std::optional<std::string> decode(std::string_view text);

}  // namespace korvo::base64url
