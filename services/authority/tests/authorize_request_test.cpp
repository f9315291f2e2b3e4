/*
 * Checks parse_authorize_request on one valid native-client query and on variations of it.
 * Problems that leave the redirect target untrustworthy must become page errors, with no redirect.
 * Other problems must become redirect errors that carry the error code and the request's state. It
 * also checks that redirect_with and error_redirect percent-encode their values.
 */
#include "authorize_request.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace korvo::authority;

// A request that parses: a registered client, its redirect URI percent-encoded, seven scopes, a
// state and an S256 challenge.
const std::string kGood =
    "response_type=code&client_id=note-linux&redirect_uri=app.korvonote%3A%2F%2Fauth%2Fcallback"
    "&scope=openid%20profile%20email%20offline_access%20note.read%20note.write%20account"
    "&state=abc&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
    "&code_challenge_method=S256";

// Replaces only the first occurrence. from must be present, or replace gets npos and throws
// std::out_of_range.
std::string with(std::string query, const std::string& from, const std::string& to) {
  query.replace(query.find(from), from.size(), to);
  return query;
}

TEST(AuthorizeRequest, AcceptsTheClientsRequest) {
  const ClientRegistry clients("https://localhost:7444");
  const auto result = parse_authorize_request(kGood, clients);
  ASSERT_TRUE(std::holds_alternative<AuthorizeRequest>(result));
  const auto& request = std::get<AuthorizeRequest>(result);
  EXPECT_EQ(request.client->id, "note-linux");
  EXPECT_EQ(request.state, "abc");
  EXPECT_EQ(request.scopes.size(), 7U);
}

TEST(AuthorizeRequest, NeverRedirectsToAnAddressItCannotTrust) {
  const ClientRegistry clients("https://localhost:7444");
  // In order: an unknown client, an unregistered redirect URI, the same redirect URI under another
  // client id, a repeated redirect_uri, and an undecodable percent escape.
  const std::vector<std::string> cases = {
      with(kGood, "client_id=note-linux", "client_id=other"),
      with(kGood, "app.korvonote%3A%2F%2Fauth%2Fcallback", "https%3A%2F%2Fevil.example%2F"),
      with(kGood, "client_id=note-linux", "client_id=note-web"),
      kGood + "&redirect_uri=x",
      "%zz",
  };
  for (const auto& query : cases) {
    EXPECT_TRUE(std::holds_alternative<AuthorizePageError>(parse_authorize_request(query, clients)))
        << query;
  }
}

TEST(AuthorizeRequest, ReportsOtherProblemsToTheClient) {
  const ClientRegistry clients("https://localhost:7444");
  // Client and redirect URI stay valid, so each error can go back to the client with state abc.
  // Dropping openid also counts as invalid_scope.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {with(kGood, "response_type=code", "response_type=token"), "unsupported_response_type"},
      {with(kGood, "code_challenge_method=S256", "code_challenge_method=plain"), "invalid_request"},
      {with(kGood, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", "short"), "invalid_request"},
      {with(kGood, "openid%20profile", "openid%20admin"), "invalid_scope"},
      {with(kGood, "openid%20profile", "profile"), "invalid_scope"},
  };
  for (const auto& [query, error] : cases) {
    const auto result = parse_authorize_request(query, clients);
    ASSERT_TRUE(std::holds_alternative<AuthorizeRedirectError>(result)) << query;
    EXPECT_EQ(std::get<AuthorizeRedirectError>(result).error, error);
    EXPECT_EQ(std::get<AuthorizeRedirectError>(result).state, "abc");
  }
}

TEST(AuthorizeRequest, RedirectsCarryEncodedParameters) {
  // Spaces become %20 and & becomes %26, so a value cannot split into extra parameters.
  EXPECT_EQ(
      redirect_with("https://localhost:7444/auth/callback", {{"code", "a b"}, {"state", "x&y"}}),
      "https://localhost:7444/auth/callback?code=a%20b&state=x%26y");
  // The empty second field adds no parameter to the query.
  EXPECT_EQ(error_redirect({"app.korvonote://auth/callback", "", "access_denied", "No."}),
            "app.korvonote://auth/callback?error=access_denied&error_description=No.");
}

}  // namespace
