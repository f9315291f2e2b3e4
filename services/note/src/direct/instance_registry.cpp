/*
 * Keeps Direct instances in SQLite, one row per instance id. register_instance checks an instance
 * description, then replaces any row with the same id in one transaction, raising its epoch.
 * for_owner and find read rows back through read_record, and instance_json turns a record into the
 * API's JSON shape. One mutex serializes every use of db_.
 */
#include "instance_registry.h"

#include <stdexcept>

#include "korvo/crypto.h"
#include "records.h"

namespace korvo::note::direct {
namespace {

// Migration version 1 creates the table; the owner_sub index serves for_owner's lookups.
const std::vector<sqlite::Migration> kMigrations = {{1, R"sql(
      CREATE TABLE instances (
        id TEXT PRIMARY KEY,
        owner_sub TEXT NOT NULL,
        display_name TEXT NOT NULL,
        hostname TEXT NOT NULL,
        base_url TEXT NOT NULL,
        epoch INTEGER NOT NULL,
        protocol_version INTEGER NOT NULL,
        key_version INTEGER NOT NULL,
        signing_key_id TEXT NOT NULL,
        agreement_key_id TEXT NOT NULL,
        signing_key TEXT NOT NULL,
        agreement_key TEXT NOT NULL,
        status TEXT NOT NULL,
        updated_at TEXT NOT NULL
      );
      CREATE INDEX instances_owner ON instances (owner_sub);
    )sql"}};

// The column order here must match read_record's indexes and the ?1 to ?14 placeholders of the
// insert.
constexpr const char* kColumns =
    "id, owner_sub, display_name, hostname, base_url, epoch, protocol_version, key_version, "
    "signing_key_id, agreement_key_id, signing_key, agreement_key, status, updated_at";

// The two keys are stored as dumped JSON text and parsed back here; a malformed stored key would
// throw.
InstanceRecord read_record(const sqlite::Row& row) {
  return {.id = row.text(0),
          .owner_sub = row.text(1),
          .display_name = row.text(2),
          .hostname = row.text(3),
          .base_url = row.text(4),
          .epoch = row.integer(5),
          .protocol_version = static_cast<int>(row.integer(6)),
          .key_version = static_cast<std::int32_t>(row.integer(7)),
          .signing_key_id = row.text(8),
          .agreement_key_id = row.text(9),
          .signing_key = nlohmann::json::parse(row.text(10)),
          .agreement_key = nlohmann::json::parse(row.text(11)),
          .status = row.text(12),
          .updated_at = row.text(13)};
}

// Accepts a member only when it parses as a P-256 public JWK and has no "d" member, so a private
// key is never stored.
const nlohmann::json& public_key(const nlohmann::json& identity, const char* name) {
  const auto& jwk = identity.at(name);
  if (!crypto::EcKey::from_public_jwk(jwk) || jwk.contains("d"))
    throw std::invalid_argument(std::string(name) + " is not a P-256 public key");
  return jwk;
}

}  // namespace

InstanceRegistry::InstanceRegistry(const std::filesystem::path& file) : db_(file, kMigrations) {}

InstanceRecord InstanceRegistry::register_instance(const nlohmann::json& description,
                                                   const std::string& owner,
                                                   const std::string& display_name) {
  InstanceRecord record;
  // JSON errors from missing fields or wrong types become invalid_argument. public_key's own
  // invalid_argument passes through unchanged.
  try {
    const auto& identity = description.at("identity");
    record = {.id = description.at("instanceId").get<std::string>(),
              .owner_sub = owner,
              .display_name = display_name,
              .hostname = description.at("hostname").get<std::string>(),
              .base_url = description.at("baseUrl").get<std::string>(),
              .epoch = 1,
              .protocol_version = description.at("protocolVersion").get<int>(),
              .key_version = identity.at("keyVersion").get<std::int32_t>(),
              .signing_key_id = identity.at("signingKeyId").get<std::string>(),
              .agreement_key_id = identity.at("agreementKeyId").get<std::string>(),
              .signing_key = public_key(identity, "signingKey"),
              .agreement_key = public_key(identity, "agreementKey"),
              .status = "ready",
              .updated_at = now_iso()};
  } catch (const nlohmann::json::exception& e) {
    throw std::invalid_argument(std::string("the instance description is invalid: ") + e.what());
  }
  if (!is_uuid(record.id)) throw std::invalid_argument("the instance id is not a UUID");
  if (owner.empty() || display_name.empty() || record.hostname.empty() ||
      !record.base_url.starts_with("https://"))
    throw std::invalid_argument("owner, name, hostname and an https base URL are required");

  const std::lock_guard lock(mutex_);
  // A first registration gets epoch 1; registering the same id again gives previous + 1, so a
  // second registration stores epoch 2. Reading the old epoch and replacing the row in one
  // transaction keeps two registrations from taking the same epoch.
  return db_.transaction([&] {
    const auto previous = db_.query_one("SELECT epoch FROM instances WHERE id = ?1", {record.id},
                                        [](const sqlite::Row& row) { return row.integer(0); });
    if (previous) record.epoch = *previous + 1;
    // Delete then insert replaces every column, owner included, so re-registering can move an
    // instance to another account.
    db_.execute("DELETE FROM instances WHERE id = ?1", {record.id});
    db_.execute(
        std::string("INSERT INTO instances (") + kColumns +
            ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
        {record.id, record.owner_sub, record.display_name, record.hostname, record.base_url,
         record.epoch, std::int64_t{record.protocol_version}, std::int64_t{record.key_version},
         record.signing_key_id, record.agreement_key_id, record.signing_key.dump(),
         record.agreement_key.dump(), record.status, record.updated_at});
    return record;
  });
}

std::vector<InstanceRecord> InstanceRegistry::for_owner(const std::string& owner) {
  const std::lock_guard lock(mutex_);
  auto statement = db_.prepare(std::string("SELECT ") + kColumns +
                               " FROM instances WHERE owner_sub = ?1 ORDER BY display_name, id");
  statement.bind({owner});
  std::vector<InstanceRecord> records;
  while (statement.step()) records.push_back(read_record(statement.row()));
  return records;
}

std::optional<InstanceRecord> InstanceRegistry::find(const std::string& id) {
  const std::lock_guard lock(mutex_);
  return db_.query_one(std::string("SELECT ") + kColumns + " FROM instances WHERE id = ?1", {id},
                       read_record);
}

nlohmann::json instance_json(const InstanceRecord& instance) {
  // The keys are nested under "identity", as in the description register_instance reads, but the
  // id is sent as "id" rather than "instanceId".
  return {{"id", instance.id},
          {"displayName", instance.display_name},
          {"hostname", instance.hostname},
          {"baseUrl", instance.base_url},
          {"status", instance.status},
          {"updatedAt", instance.updated_at},
          {"epoch", instance.epoch},
          {"protocolVersion", instance.protocol_version},
          {"identity",
           {{"keyVersion", instance.key_version},
            {"signingKeyId", instance.signing_key_id},
            {"agreementKeyId", instance.agreement_key_id},
            {"signingKey", instance.signing_key},
            {"agreementKey", instance.agreement_key}}}};
}

}  // namespace korvo::note::direct
