// `korvo-note seed`: fills an account with sample folders and notes, for trying the app and for
// benchmarks. The sample is made from a fixed word list and a seed, so a run can be repeated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "store.h"

namespace korvo::note {

struct SeedOptions {
  std::filesystem::path data;
  std::string account;
  std::size_t notes = 1000;
  std::uint32_t seed = 1;
};

inline constexpr const char* kSeedUsage =
    "usage: korvo-note seed --data DIR --account ID [--notes N] [--seed S]\n";

// `args` without the program name and the word "seed". Throws UsageError.
SeedOptions parse_seed_options(std::span<const std::string> args);

// `notes` notes in a tree of folders up to three levels deep, about one folder per 40 notes
// (at least one); titles and bodies of realistic length, Markdown and text, English and Chinese.
Collection sample_collection(std::size_t notes, std::uint32_t seed);

// Adds the sample to the account's notes in the service's database, in one transaction.
int run_seed(const SeedOptions& options);

}  // namespace korvo::note
