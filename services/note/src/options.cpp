#include "options.h"

#include <charconv>

namespace korvo::note {
namespace {

template <typename T>
T number(const std::string& flag, const std::string& text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0) {
    throw UsageError(flag + " needs a positive number");
  }
  return value;
}

}  // namespace

Options parse_options(std::span<const std::string> args) {
  if (args.empty() || args[0] != "serve")
    throw UsageError(R"(the commands are "serve", "seed" and "direct")");
  Options options;
  for (std::size_t i = 1; i < args.size(); i += 2) {
    const auto& flag = args[i];
    if (i + 1 >= args.size()) throw UsageError(flag + " needs a value");
    const auto& value = args[i + 1];
    if (flag == "--port") {
      options.port = number<std::uint16_t>(flag, value);
    } else if (flag == "--data") {
      options.data = value;
    } else if (flag == "--cert") {
      options.cert_file = value;
    } else if (flag == "--key") {
      options.key_file = value;
    } else if (flag == "--ca") {
      options.ca_file = value;
    } else if (flag == "--authority") {
      options.authority = value;
    } else if (flag == "--web-root") {
      options.web_root = value;
    } else if (flag == "--upload-limit") {
      options.upload_limit = number<std::uint64_t>(flag, value);
    } else if (flag == "--address") {
      options.address = value;
    } else if (flag == "--threads") {
      options.threads = number<unsigned>(flag, value);
    } else if (flag == "--database") {
      if (!value.starts_with("postgres://") && !value.starts_with("postgresql://")) {
        throw UsageError("--database needs a postgres:// or postgresql:// URL");
      }
      options.database = value;
    } else {
      throw UsageError("unknown option " + flag);
    }
  }
  if (options.data.empty() || options.cert_file.empty() || options.key_file.empty() ||
      options.ca_file.empty() || options.authority.empty() || options.web_root.empty()) {
    throw UsageError("--data, --cert, --key, --ca, --authority and --web-root are required");
  }
  if (options.authority.rfind("https://", 0) != 0) throw UsageError("--authority must be https");
  return options;
}

}  // namespace korvo::note
