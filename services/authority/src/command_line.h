// The authority's command line: `serve` and the administration commands, all on one data
// folder.
#pragma once

#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace korvo::authority {

struct Flags {
  std::map<std::string, std::string> values;  // "--port 7443" → {"port", "7443"}
  std::set<std::string> switches;             // "--unverified" → {"unverified"}
};

struct UsageError {
  std::string message;
};

// Reads "--name value" pairs and bare "--switch"es; every name must be one of `valued` or
// `switches`, and every name in `required` must be given.
std::variant<Flags, UsageError> parse_flags(const std::vector<std::string>& args,
                                            const std::set<std::string>& valued,
                                            const std::set<std::string>& switches,
                                            const std::set<std::string>& required);

// Runs the command; returns the process exit status.
int run_command_line(const std::vector<std::string>& args);

}  // namespace korvo::authority
