#include "direct/access_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>

namespace korvo::note::direct {

namespace {

// A path is written as sent up to its query; anything outside printable ASCII is escaped so a
// request cannot forge a line of its own.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7f) {
      out += c;
    } else {
      std::array<char, 4> escaped{};
      std::snprintf(escaped.data(), escaped.size(), "%%%02X", byte);
      out += escaped.data();
    }
  }
  return out;
}

}  // namespace

AccessLog::AccessLog(const std::filesystem::path& file) {
  // Made with owner-only access before the stream opens it for appending.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open the access log " + file.string());
  ::close(fd);
  out_.open(file, std::ios::app);
  if (!out_) throw std::runtime_error("cannot open the access log " + file.string());
}

void AccessLog::record(std::string_view door, const http::Request& request, unsigned status) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::array<char, 32> time{};
  std::strftime(time.data(), time.size(), "%FT%TZ", &utc);
  const std::string line = std::string(time.data()) + " " + std::string(door) + " " +
                           printable(request.method) + " " + printable(request.path) + " " +
                           std::to_string(status) + "\n";
  const std::scoped_lock lock(mutex_);
  out_ << line << std::flush;
}

}  // namespace korvo::note::direct
