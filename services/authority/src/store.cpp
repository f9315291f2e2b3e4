/*
 * Keeps the authority's lasting state in one SQLite database behind a single mutex: accounts,
 * browser sessions, consents, one-use authorization codes, grants and their chains of refresh
 * tokens. Each public method holds the mutex for all of its database work. Slow password hashing
 * runs before the lock is taken. insert_refresh_token expects its caller to already hold the lock.
 * Secrets handed to clients are stored only as hashes, so every lookup hashes the presented value
 * first. A code becomes a grant through redeem_code and then create_grant, and every refresh
 * consumes one token and inserts a successor that records its parent's hash, which lets a retried
 * request be told from a replay.
 */
#include "store.h"

#include "korvo/base64url.h"
#include "korvo/crypto.h"

namespace korvo::authority {
namespace {

using sqlite::Row;
using sqlite::Value;

// Numbered schema steps handed to the database when it is opened. Steps 2 and 3 only add columns
// with defaults, so rows written under step 1 read as having an empty nonce and an empty
// parent_hash. The schema declares cascades from accounts to sessions, consents, codes and grants,
// and from grants to refresh tokens.
const std::vector<sqlite::Migration> kMigrations = {
    {1, R"sql(
CREATE TABLE accounts (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  email_verified INTEGER NOT NULL,
  locale TEXT NOT NULL DEFAULT 'en',
  font_family TEXT NOT NULL DEFAULT 'sans',
  created_at INTEGER NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  account_id TEXT REFERENCES accounts(id) ON DELETE CASCADE,
  csrf TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE consents (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  client_id TEXT NOT NULL,
  scopes TEXT NOT NULL,
  PRIMARY KEY (account_id, client_id)
);
CREATE TABLE codes (
  code_hash TEXT PRIMARY KEY,
  client_id TEXT NOT NULL,
  redirect_uri TEXT NOT NULL,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  scopes TEXT NOT NULL,
  code_challenge TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE grants (
  id INTEGER PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  client_id TEXT NOT NULL,
  scopes TEXT NOT NULL,
  jkt TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX grants_by_code ON grants(code_hash);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  grant_id INTEGER NOT NULL REFERENCES grants(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX refresh_by_grant ON refresh_tokens(grant_id);
)sql"},
    // The authorization request's nonce, for the ID token of the code exchange.
    {2, "ALTER TABLE codes ADD COLUMN nonce TEXT NOT NULL DEFAULT '';"},
    // Which token a refresh token was exchanged for, to tell a lost answer from a replay.
    {3, "ALTER TABLE refresh_tokens ADD COLUMN parent_hash TEXT NOT NULL DEFAULT '';"},
};

// Hash under which session tokens, codes and refresh tokens are stored and looked up. It is
// deterministic, so hashing a presented secret finds its row.
std::string hash_secret(std::string_view secret) {
  return base64url::encode(crypto::sha256(secret));
}

// Random version-4 UUID text. The high nibble of byte 6 becomes 4, and the top two bits of byte 8
// become 10. The 16 bytes then print as 32 lower-case hex digits, with dashes before bytes 4, 6, 8
// and 10, which gives the 8-4-4-4-12 layout.
std::string new_uuid() {
  std::string bytes = crypto::random_bytes(16);
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += kHex[b >> 4U];
    out += kHex[b & 15U];
  }
  return out;
}

// A stored scope string that no longer parses is read as an empty set, so it grants nothing rather
// than failing the read.
Scopes scopes_of(const std::string& text) { return parse_scopes(text).value_or(Scopes{}); }

// Column order here must match the indexes that read_account reads, from 0 for id to 5 for
// font_family.
constexpr const char* kAccountColumns =
    "id, email, name, email_verified, locale, font_family FROM accounts";

Account read_account(const Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.integer(3) != 0, r.text(4), r.text(5)};
}

// Stands in for a stored hash when the email is unknown, so both paths cost one scrypt.
const std::string& dummy_hash() {
  // Built once from a random password nobody knows. Because value_or evaluates its argument, the
  // first check_password call builds it whether or not the email exists.
  static const std::string hash = crypto::hash_password(crypto::random_token());
  return hash;
}

}  // namespace

std::optional<std::string> normalize_email(std::string_view email) {
  while (!email.empty() && email.front() == ' ') email.remove_prefix(1);
  while (!email.empty() && email.back() == ' ') email.remove_suffix(1);
  const auto at = email.find('@');
  if (email.size() > 254 || at == 0 || at == std::string_view::npos || at + 1 >= email.size() ||
      email.find('@', at + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string out;
  for (const char c : email) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return std::nullopt;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

Store::Store(const std::filesystem::path& file) : db_(file, kMigrations) {}

std::optional<Account> Store::create_account(const std::string& email, const std::string& name,
                                             std::string_view password, bool verified,
                                             std::int64_t now) {
  const std::string hash = crypto::hash_password(password);  // slow: outside the lock
  const std::lock_guard lock(mutex_);
  // The check and the insert run under one lock, so two sign-ups in this Store with the same email
  // cannot both pass. The UNIQUE column backs this in the schema.
  if (db_.query_one("SELECT 1 FROM accounts WHERE email = ?1", {email},
                    [](const Row&) { return true; })) {
    return std::nullopt;
  }
  // Locale and font match the table defaults, which the insert leaves to the schema.
  Account account{new_uuid(), email, name, verified, "en", "sans"};
  db_.execute(
      "INSERT INTO accounts (id, email, name, password_hash, email_verified, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      {account.id, email, name, hash, std::int64_t{verified ? 1 : 0}, now});
  return account;
}

std::optional<Account> Store::account_by_id(const std::string& id) {
  const std::lock_guard lock(mutex_);
  return db_.query_one(std::string("SELECT ") + kAccountColumns + " WHERE id = ?1", {id},
                       read_account);
}

std::optional<Account> Store::account_by_email(const std::string& email) {
  const std::lock_guard lock(mutex_);
  return db_.query_one(std::string("SELECT ") + kAccountColumns + " WHERE email = ?1", {email},
                       read_account);
}

std::optional<Account> Store::check_password(const std::string& email, std::string_view password) {
  std::optional<std::string> stored;
  {
    // The lock covers only the read, so the slow verification below runs without blocking other
    // callers.
    const std::lock_guard lock(mutex_);
    stored = db_.query_one("SELECT password_hash FROM accounts WHERE email = ?1", {email},
                           [](const Row& r) { return r.text(0); });
  }
  // Verification runs whether or not the email is known, against the dummy hash when it is not.
  // The account is then read again under a fresh lock, and it comes back nullopt if it was deleted
  // in between.
  const bool matches = crypto::verify_password(password, stored.value_or(dummy_hash()));
  if (!stored || !matches) return std::nullopt;
  return account_by_email(email);
}

bool Store::set_verified(const std::string& email, bool verified) {
  const std::lock_guard lock(mutex_);
  // True only when a row with that email exists; an unknown email gives false.
  return db_.execute("UPDATE accounts SET email_verified = ?1 WHERE email = ?2",
                     {std::int64_t{verified ? 1 : 0}, email}) > 0;
}

bool Store::set_preferences(const std::string& email, const std::optional<std::string>& locale,
                            const std::optional<std::string>& font_family) {
  const std::lock_guard lock(mutex_);
  const auto optional = [](const std::optional<std::string>& v) -> Value {
    return v ? Value(*v) : Value(sqlite::Null{});
  };
  // coalesce keeps the current value when its argument is bound to SQL NULL, so passing nullopt
  // for one preference leaves it unchanged while the other is set.
  return db_.execute(
             "UPDATE accounts SET locale = coalesce(?1, locale), "
             "font_family = coalesce(?2, font_family) WHERE email = ?3",
             {optional(locale), optional(font_family), email}) > 0;
}

NewSession Store::create_session(const std::optional<std::string>& account_id, std::int64_t now) {
  NewSession session{crypto::random_token(), crypto::random_token()};
  const std::lock_guard lock(mutex_);
  // Every creation also deletes all sessions already expired at now.
  db_.execute("DELETE FROM sessions WHERE expires_at < ?1", {now});
  // A signed-in session lasts 14 days and an anonymous one an hour. Only the token's hash is
  // stored; the plain token and the csrf value go back to the caller.
  db_.execute(
      "INSERT INTO sessions (token_hash, account_id, csrf, expires_at) VALUES (?1, ?2, ?3, ?4)",
      {hash_secret(session.token), account_id ? Value(*account_id) : Value(sqlite::Null{}),
       session.csrf, now + (account_id ? kSessionLifetime : kAnonymousSessionLifetime)});
  return session;
}

std::optional<BrowserSession> Store::find_session(std::string_view token, std::int64_t now) {
  const std::lock_guard lock(mutex_);
  // A session expiring exactly at now still counts, matching the sweep, which deletes only
  // expires_at < now.
  return db_.query_one(
      "SELECT account_id, csrf FROM sessions WHERE token_hash = ?1 AND expires_at >= ?2",
      {hash_secret(token), now}, [](const Row& r) {
        return BrowserSession{r.optional_text(0), r.text(1)};
      });
}

void Store::delete_session(std::string_view token) {
  const std::lock_guard lock(mutex_);
  db_.execute("DELETE FROM sessions WHERE token_hash = ?1", {hash_secret(token)});
}

bool Store::has_consent(const std::string& account_id, const std::string& client_id,
                        const Scopes& scopes) {
  const std::lock_guard lock(mutex_);
  const auto granted =
      db_.query_one("SELECT scopes FROM consents WHERE account_id = ?1 AND client_id = ?2",
                    {account_id, client_id}, [](const Row& r) { return scopes_of(r.text(0)); });
  // Consent covers the request only when every requested scope was saved earlier for this account
  // and client. With no row, the answer is false.
  return granted && is_subset(scopes, *granted);
}

void Store::save_consent(const std::string& account_id, const std::string& client_id,
                         const Scopes& scopes) {
  const std::lock_guard lock(mutex_);
  // Upsert: a new consent replaces the earlier scope set for the pair rather than adding to it.
  // Saving a narrower set therefore narrows what has_consent accepts later.
  db_.execute(
      "INSERT INTO consents (account_id, client_id, scopes) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (account_id, client_id) DO UPDATE SET scopes = excluded.scopes",
      {account_id, client_id, join_scopes(scopes)});
}

std::string Store::create_code(const CodeRecord& record, std::int64_t now) {
  std::string code = crypto::random_token();
  const std::lock_guard lock(mutex_);
  // Deletes codes that expired more than kCodeLifetime ago. A code created at 1000 expires at 1060
  // and is swept by a create_code at 1121 or later. Until then, redeem_code can still report
  // kExpired or kUsed for it, and create_grant can still read its use count.
  db_.execute("DELETE FROM codes WHERE expires_at < ?1", {now - kCodeLifetime});
  db_.execute(
      "INSERT INTO codes (code_hash, client_id, redirect_uri, account_id, scopes, "
      "code_challenge, expires_at, nonce) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {hash_secret(code), record.client_id, record.redirect_uri, record.account_id,
       join_scopes(record.scopes), record.code_challenge, now + kCodeLifetime, record.nonce});
  return code;
}

std::variant<CodeRecord, CodeProblem> Store::redeem_code(std::string_view code, std::int64_t now) {
  const std::string code_hash = hash_secret(code);
  const std::lock_guard lock(mutex_);
  // The lookup, the use count and any revocation commit together or not at all.
  return db_.transaction([&]() -> std::variant<CodeRecord, CodeProblem> {
    struct Found {
      CodeRecord record;
      std::int64_t expires_at;
      bool used;
    };
    const auto found = db_.query_one(
        "SELECT client_id, redirect_uri, account_id, scopes, code_challenge, expires_at, used, "
        "nonce FROM codes WHERE code_hash = ?1",
        {code_hash}, [&](const Row& r) {
          // code_hash comes from the argument rather than from the row, so create_grant can later
          // link the grant to this code.
          return Found{{r.text(0), r.text(1), r.text(2), scopes_of(r.text(3)), r.text(4), code_hash,
                        r.text(7)},
                       r.integer(5),
                       r.integer(6) != 0};
        });
    // An unknown code changes nothing.
    if (!found) return CodeProblem::kUnknown;
    // `used` counts redemptions: a grant made after a second one starts out revoked.
    db_.execute("UPDATE codes SET used = used + 1 WHERE code_hash = ?1", {code_hash});
    // On a second or later presentation, every grant already made from the code is revoked. A
    // grant the first presenter has yet to create is caught by create_grant's use check.
    if (found->used) {
      db_.execute("UPDATE grants SET revoked = 1 WHERE code_hash = ?1", {code_hash});
      return CodeProblem::kUsed;
    }
    // Expiry is checked only after the use is counted, so an expired code is still spent, and a
    // later try with it reports kUsed.
    if (found->expires_at < now) return CodeProblem::kExpired;
    return found->record;
  });
}

// revoked is computed inside the INSERT from the code's counter: used > 1 starts the grant
// revoked. A code row already swept gives 0.
std::int64_t Store::create_grant(const CodeRecord& code, const std::string& jkt, std::int64_t now) {
  const std::lock_guard lock(mutex_);
  // A second use of the code may have come between its redemption and this grant.
  db_.execute(
      "INSERT INTO grants (account_id, client_id, scopes, jkt, code_hash, created_at, revoked) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
      "COALESCE((SELECT used > 1 FROM codes WHERE code_hash = ?5), 0))",
      {code.account_id, code.client_id, join_scopes(code.scopes), jkt, code.code_hash, now});
  // Read under the same lock as the insert, so no other insert through this Store can come in
  // between.
  return db_.last_insert_rowid();
}

// The first token of a grant has an empty parent hash, which no hashed token equals, so reissue
// never treats it as a successor.
std::string Store::issue_refresh_token(std::int64_t grant_id, std::int64_t now) {
  const std::lock_guard lock(mutex_);
  return insert_refresh_token(grant_id, now, "");
}

std::string Store::insert_refresh_token(std::int64_t grant_id, std::int64_t now,
                                        const std::string& parent_hash) {
  // Every token gets the full lifetime from now, so rotation slides expiry forward. A token issued
  // on day 0 and rotated on day 29 yields one valid until day 59.
  std::string token = crypto::random_token();
  db_.execute(
      "INSERT INTO refresh_tokens (token_hash, grant_id, expires_at, parent_hash) "
      "VALUES (?1, ?2, ?3, ?4)",
      {hash_secret(token), grant_id, now + kRefreshLifetime, parent_hash});
  return token;
}

std::optional<RefreshRecord> Store::find_refresh_token(std::string_view token) {
  const std::lock_guard lock(mutex_);
  // used and expires_at come from the token row, while revoked, scopes, jkt and the ids come from
  // the grant. Revoking a grant therefore disables every token of its chain at once.
  return db_.query_one(
      "SELECT g.id, g.client_id, g.account_id, g.scopes, g.jkt, r.used, g.revoked, r.expires_at "
      "FROM refresh_tokens r JOIN grants g ON g.id = r.grant_id WHERE r.token_hash = ?1",
      {hash_secret(token)}, [](const Row& r) {
        return RefreshRecord{r.integer(0),         r.text(1),   r.text(2),
                             scopes_of(r.text(3)), r.text(4),   r.integer(5) != 0,
                             r.integer(6) != 0,    r.integer(7)};
      });
}

std::optional<std::string> Store::rotate_refresh_token(std::string_view token,
                                                       std::int64_t grant_id, std::int64_t now) {
  const std::lock_guard lock(mutex_);
  return db_.transaction([&]() -> std::optional<std::string> {
    // The used = 0 condition makes the check and the marking one step. Of two rotations of the
    // same token, only one changes a row; the other revokes the grant.
    if (db_.execute("UPDATE refresh_tokens SET used = 1 WHERE token_hash = ?1 AND used = 0",
                    {hash_secret(token)}) == 0) {
      db_.execute("UPDATE grants SET revoked = 1 WHERE id = ?1", {grant_id});
      return std::nullopt;
    }
    // Spent tokens are kept until they expire so that a replay is recognised as one.
    db_.execute("DELETE FROM refresh_tokens WHERE grant_id = ?1 AND used = 1 AND expires_at < ?2",
                {grant_id, now});
    // The successor records the consumed token's hash as its parent, which reissue_refresh_token
    // searches for when that token returns.
    return insert_refresh_token(grant_id, now, hash_secret(token));
  });
}

std::optional<std::string> Store::reissue_refresh_token(std::string_view token,
                                                        std::int64_t grant_id, std::int64_t now) {
  const std::string parent = hash_secret(token);
  const std::lock_guard lock(mutex_);
  return db_.transaction([&]() -> std::optional<std::string> {
    // The successor handed out before must never have been used: then its answer was lost.
    if (db_.execute("UPDATE refresh_tokens SET used = 1 "
                    "WHERE grant_id = ?1 AND parent_hash = ?2 AND used = 0",
                    {grant_id, parent}) == 0) {
      db_.execute("UPDATE grants SET revoked = 1 WHERE id = ?1", {grant_id});
      return std::nullopt;
    }
    // The new token keeps the same parent, so a spent token can come back again after another lost
    // answer. For example: T1 rotates to T2, and T2's reply is lost. T1 again marks T2 used and
    // returns T3 with parent T1. Once T3 itself is rotated, a further T1 finds no unused successor
    // and the grant is revoked.
    return insert_refresh_token(grant_id, now, parent);
  });
}

void Store::revoke_grant(std::int64_t grant_id) {
  const std::lock_guard lock(mutex_);
  // Rows stay in place; find_refresh_token then reports revoked for every token of the grant.
  db_.execute("UPDATE grants SET revoked = 1 WHERE id = ?1", {grant_id});
}

}  // namespace korvo::authority
