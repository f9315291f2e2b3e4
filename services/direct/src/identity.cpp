/*
 * Loads or creates the instance's long-term keys in one folder: a signing key stored as PEM and a
 * P-256 agreement key stored as a private JWK. It also builds the public description that peers
 * receive. load_or_create_identity restricts the folder to its owner and creates each key file
 * only when it is absent. It then reads both keys back and derives their ids as JWK thumbprints.
 * The agreement file goes through write_private, so a new key appears under its final name only
 * after it has been written in full and synced.
 */
#include "korvo/direct/identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "korvo/base64url.h"
#include "korvo/direct/session_crypto.h"

namespace korvo::direct {
namespace {

namespace fs = std::filesystem;

void write_private(const fs::path& file, const std::string& text) {
  const auto temp = fs::path(file.string() + ".new");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
  const auto written = ::write(fd, text.data(), text.size());
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (written != static_cast<ssize_t>(text.size()) || !synced)
    throw std::runtime_error("cannot write " + temp.string());
  fs::rename(temp, file);
}

// Returns the whole file as raw bytes, with no newline translation.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The agreement key is kept as a private JWK (the scalar in `d`), so its public half is read
// back as it was made.
struct StoredAgreement {
  std::string scalar;
  nlohmann::json jwk;
};

// If the file exists, its `d` must decode to exactly 32 bytes or the file is reported as damaged;
// the JWK returned is the stored one without `d`. Otherwise a fresh key is generated, saved with
// `d` added, and returned.
StoredAgreement load_or_create_agreement(const fs::path& file) {
  if (fs::exists(file)) {
    const auto stored = nlohmann::json::parse(read_file(file));
    const auto scalar = base64url::decode(stored.at("d").get<std::string>());
    if (!scalar || scalar->size() != 32) throw std::runtime_error(file.string() + " is damaged");
    // Works on a copy and erases `d`, so the public JWK handed out never carries the scalar.
    nlohmann::json jwk = stored;
    jwk.erase("d");
    return {*scalar, jwk};
  }
  auto fresh = generate_agreement_key();
  auto stored = fresh.public_jwk;
  stored["d"] = base64url::encode(fresh.scalar);
  write_private(file, stored.dump());
  return {std::move(fresh.scalar), std::move(fresh.public_jwk)};
}

}  // namespace

// The `replace` option forces owner-only access (0700) even on a folder that already existed. The
// signing key is read back from disk even right after it is generated, so both paths end in the
// same loaded key. A thumbprint that cannot be computed becomes an empty id through value_or.
NasIdentity load_or_create_identity(const fs::path& folder) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  const auto signing_file = folder / "signing-key.pem";
  if (!fs::exists(signing_file)) crypto::EcKey::generate().save_private_pem(signing_file);
  auto signing = crypto::EcKey::load_private_pem(signing_file);
  auto agreement = load_or_create_agreement(folder / "agreement-key.jwk");
  auto signing_id = crypto::jwk_thumbprint(signing.public_jwk()).value_or("");
  auto agreement_id = crypto::jwk_thumbprint(agreement.jwk).value_or("");
  // The key version is fixed at 1 here; answer_client_hello and the status check compare clients'
  // values against it.
  return {.signing_key = std::move(signing),
          .agreement_scalar = std::move(agreement.scalar),
          .agreement_jwk = std::move(agreement.jwk),
          .key_version = 1,
          .signing_key_id = std::move(signing_id),
          .agreement_key_id = std::move(agreement_id)};
}

// The field names and protocolVersion 2 make up what peers parse, so renaming any of them changes
// the published format.
nlohmann::json public_description(const NasIdentity& identity, const std::string& instance_id,
                                  const std::string& hostname, const std::string& base_url) {
  return {{"instanceId", instance_id},
          {"hostname", hostname},
          {"baseUrl", base_url},
          {"protocolVersion", 2},
          {"identity",
           {{"keyVersion", identity.key_version},
            {"signingKeyId", identity.signing_key_id},
            {"agreementKeyId", identity.agreement_key_id},
            {"signingKey", identity.signing_key.public_jwk()},
            {"agreementKey", identity.agreement_jwk}}}};
}

}  // namespace korvo::direct
