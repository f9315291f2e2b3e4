// `korvo-note direct register`: assigns a NAS instance to an account at this (public) note
// service, from the identity.json its Direct door wrote.
#pragma once

#include <span>
#include <string>

namespace korvo::note::direct {

inline constexpr const char* kCommandUsage =
    "       korvo-note direct register --data DIR --account ACCOUNT_ID --identity FILE\n"
    "                        [--name NAME]\n";

// `args` after "direct". Returns the exit status; throws UsageError.
int run_command(std::span<const std::string> args);

}  // namespace korvo::note::direct
