/*
 * Parses, writes and compares OAuth scope lists against a fixed registry of seven names.
 */
#include "scopes.h"

#include <algorithm>
#include <array>

namespace korvo::authority {
namespace {

constexpr std::array<std::string_view, 7> kKnown = {
    "openid", "profile", "email", "offline_access", "note.read", "note.write", "account"};

}  // namespace

std::optional<Scopes> parse_scopes(std::string_view text) {
  Scopes scopes;
  // Splits on single spaces and skips empty pieces, so "openid  email " is accepted; repeated
  // scopes collapse in the set.
  while (!text.empty()) {
    const auto space = text.find(' ');
    const std::string_view scope = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    if (scope.empty()) continue;
    if (std::find(kKnown.begin(), kKnown.end(), scope) == kKnown.end()) return std::nullopt;
    scopes.emplace(scope);
  }
  // An empty or all-space list is refused.
  if (scopes.empty()) return std::nullopt;
  return scopes;
}

std::string join_scopes(const Scopes& scopes) {
  std::string out;
  // Written in the registry's order, so the same grant always reads the same.
  for (const auto known : kKnown) {
    // For example {"email","openid"} is written as "openid email".
    if (scopes.contains(known)) {
      if (!out.empty()) out += ' ';
      out += known;
    }
  }
  return out;
}

bool is_subset(const Scopes& part, const Scopes& whole) {
  // std::includes needs both ranges sorted by the same order, which std::set provides.
  return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

std::string audience_for(const Scopes& scopes) {
  return scopes.contains("account") ? "account" : "note";
}

}  // namespace korvo::authority
