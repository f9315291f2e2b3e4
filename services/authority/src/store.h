// Everything the authority keeps: accounts, browser sessions, consents, authorization codes
// and grants with their rotating refresh tokens. Secrets handed out (session ids, codes,
// refresh tokens) are stored only as SHA-256 hashes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "korvo/sqlite.h"
#include "scopes.h"

namespace korvo::authority {

struct Account {
  std::string id;
  std::string email;
  std::string name;
  bool email_verified = false;
  std::string locale;       // "en" or "zh"
  std::string font_family;  // "sans", "serif" or "mono"
};

struct BrowserSession {
  std::optional<std::string> account_id;  // none until the user signs in
  std::string csrf;
};

struct NewSession {
  std::string token;  // goes into the cookie
  std::string csrf;
};

struct CodeRecord {
  std::string client_id;
  std::string redirect_uri;
  std::string account_id;
  Scopes scopes;
  std::string code_challenge;
  std::string code_hash;
  std::string nonce;
};

enum class CodeProblem { kUnknown, kExpired, kUsed };

struct RefreshRecord {
  std::int64_t grant_id = 0;
  std::string client_id;
  std::string account_id;
  Scopes scopes;  // of the grant: what any refresh may ask for
  std::string jkt;
  bool used = false;
  bool revoked = false;
  std::int64_t expires_at = 0;
};

// Accepts "name@host" with no spaces or control characters; returns it lower-cased.
std::optional<std::string> normalize_email(std::string_view email);

class Store {
 public:
  static constexpr std::int64_t kCodeLifetime = 60;
  static constexpr std::int64_t kSessionLifetime = 14LL * 24 * 3600;
  // Sessions of browsers that never signed in only carry a CSRF token; they go sooner.
  static constexpr std::int64_t kAnonymousSessionLifetime = 3600;
  static constexpr std::int64_t kRefreshLifetime = 30LL * 24 * 3600;

  explicit Store(const std::filesystem::path& file);

  // Nullopt when the email is taken. The email must already be normalized.
  std::optional<Account> create_account(const std::string& email, const std::string& name,
                                        std::string_view password, bool verified, std::int64_t now);
  std::optional<Account> account_by_id(const std::string& id);
  std::optional<Account> account_by_email(const std::string& email);
  // The account when the password is right; takes as long for unknown emails.
  std::optional<Account> check_password(const std::string& email, std::string_view password);
  bool set_verified(const std::string& email, bool verified);
  bool set_preferences(const std::string& email, const std::optional<std::string>& locale,
                       const std::optional<std::string>& font_family);

  NewSession create_session(const std::optional<std::string>& account_id, std::int64_t now);
  std::optional<BrowserSession> find_session(std::string_view token, std::int64_t now);
  void delete_session(std::string_view token);

  bool has_consent(const std::string& account_id, const std::string& client_id,
                   const Scopes& scopes);
  void save_consent(const std::string& account_id, const std::string& client_id,
                    const Scopes& scopes);

  std::string create_code(const CodeRecord& record, std::int64_t now);
  // Marks the code used. A code presented a second time also revokes what it was
  // exchanged for, since one of the two presenters is not its owner.
  std::variant<CodeRecord, CodeProblem> redeem_code(std::string_view code, std::int64_t now);

  std::int64_t create_grant(const CodeRecord& code, const std::string& jkt, std::int64_t now);
  std::string issue_refresh_token(std::int64_t grant_id, std::int64_t now);
  std::optional<RefreshRecord> find_refresh_token(std::string_view token);
  // Consumes `token` and returns its successor; nullopt when it was used meanwhile, in
  // which case the whole grant is revoked.
  std::optional<std::string> rotate_refresh_token(std::string_view token, std::int64_t grant_id,
                                                  std::int64_t now);
  // Exchanges the spent `token` again when the successor it was exchanged for has never been
  // used, which then stops working; nullopt otherwise, in which case the grant is revoked.
  std::optional<std::string> reissue_refresh_token(std::string_view token, std::int64_t grant_id,
                                                   std::int64_t now);
  void revoke_grant(std::int64_t grant_id);

 private:
  // A new refresh token of the grant, exchanged for the token hashed as `parent_hash` (empty for
  // a sign-in's first); called with the lock held.
  std::string insert_refresh_token(std::int64_t grant_id, std::int64_t now,
                                   const std::string& parent_hash);

  std::mutex mutex_;
  sqlite::Database db_;
};

}  // namespace korvo::authority
