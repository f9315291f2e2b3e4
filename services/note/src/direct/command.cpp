/*
 * Parses the "register" arguments as option/value pairs, reads the NAS's identity description as
 * JSON, and hands it to an InstanceRegistry kept in direct.db under the data directory. It then
 * prints the stored id and epoch. Checking the description's fields is left to the registry, which
 * throws on bad ones.
 */
#include "direct/command.h"

#include <fstream>
#include <iostream>

#include "direct/instance_registry.h"
#include "options.h"

namespace korvo::note::direct {

int run_command(std::span<const std::string> args) {
  if (args.empty() || args[0] != "register") throw UsageError("the direct command is \"register\"");
  std::string data;
  std::string account;
  std::string identity_file;
  std::string name = "My NAS";
  // Options come in pairs from index 1 on; a repeated option keeps its last value.
  for (std::size_t i = 1; i < args.size(); i += 2) {
    // An option left without a value at the end of the list is refused rather than read past the
    // end.
    if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
    const auto& value = args[i + 1];
    if (args[i] == "--data") {
      data = value;
    } else if (args[i] == "--account") {
      account = value;
    } else if (args[i] == "--identity") {
      identity_file = value;
    } else if (args[i] == "--name") {
      name = value;
    } else {
      throw UsageError("unknown option " + args[i]);
    }
  }
  if (data.empty() || account.empty() || identity_file.empty())
    throw UsageError("--data, --account and --identity are required");
  std::ifstream in(identity_file);
  if (!in) throw std::runtime_error("cannot read " + identity_file);
  // With exceptions off, malformed JSON yields a discarded value instead of throwing, so the check
  // below can give its own message.
  const auto description = nlohmann::json::parse(in, nullptr, false);
  if (description.is_discarded()) throw std::runtime_error(identity_file + " is not JSON");
  std::filesystem::create_directories(data);
  InstanceRegistry registry(std::filesystem::path(data) / "direct.db");
  const auto record = registry.register_instance(description, account, name);
  std::cout << record.id << " epoch " << record.epoch << "\n";
  return 0;
}

}  // namespace korvo::note::direct
