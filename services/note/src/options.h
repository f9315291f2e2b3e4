// The command line of korvo-note.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace korvo::note {

struct Options {
  std::string address = "localhost";
  std::uint16_t port = 7444;
  std::filesystem::path data;
  std::string cert_file;
  std::string key_file;
  std::string ca_file;    // trusted for the authority's HTTPS
  std::string authority;  // the token issuer, e.g. https://localhost:7443
  std::filesystem::path web_root;
  std::uint64_t upload_limit = 20ULL * 1024 * 1024;
  unsigned threads = 8;
  std::string database;  // a postgres:// URL; empty keeps notes.db in the data folder
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kUsage =
    "usage: korvo-note serve --port PORT --data DIR --cert FILE --key FILE --ca FILE\n"
    "                        --authority URL --web-root DIR [--upload-limit BYTES]\n"
    "                        [--address ADDR] [--threads N] [--database postgres://...]\n";

// `args` without the program name. Throws UsageError.
Options parse_options(std::span<const std::string> args);

}  // namespace korvo::note
