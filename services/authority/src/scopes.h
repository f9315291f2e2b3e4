// Scope lists as OAuth writes them (space-separated) and the audience a token gets.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace korvo::authority {

using Scopes = std::set<std::string, std::less<>>;

// Nullopt when a scope is unknown, repeated spacing aside; the list may not be empty.
std::optional<Scopes> parse_scopes(std::string_view text);
std::string join_scopes(const Scopes& scopes);
bool is_subset(const Scopes& part, const Scopes& whole);

// "account" for tokens carrying the account scope, otherwise "note": the resource that
// accepts it. Mixed lists go to the account API so a note token never reaches it unasked.
std::string audience_for(const Scopes& scopes);

}  // namespace korvo::authority
