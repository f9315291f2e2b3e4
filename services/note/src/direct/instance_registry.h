// The Direct instances registered to accounts, kept by the public note service in
// `direct.db` in its data folder. Registering an instance again (new keys, another owner)
// starts a new epoch, which ends every session made under the old one.
#pragma once

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "korvo/direct/tokens.h"
#include "korvo/sqlite.h"

namespace korvo::note::direct {

using korvo::direct::InstanceRecord;

class InstanceRegistry {
 public:
  explicit InstanceRegistry(const std::filesystem::path& file);

  // Adds or replaces the instance described by a NAS's identity.json for `owner`; returns
  // the stored record. Throws std::invalid_argument for a description that is not valid.
  InstanceRecord register_instance(const nlohmann::json& description, const std::string& owner,
                                   const std::string& display_name);

  [[nodiscard]] std::vector<InstanceRecord> for_owner(const std::string& owner);
  [[nodiscard]] std::optional<InstanceRecord> find(const std::string& id);

 private:
  std::mutex mutex_;
  sqlite::Database db_;
};

// The discovery form of an instance (without its status token).
nlohmann::json instance_json(const InstanceRecord& instance);

}  // namespace korvo::note::direct
