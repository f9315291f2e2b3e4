// The access log of a NAS's plain HTTPS: one line per request answered outside the Direct
// channel, by the HTTPS door or as plain HTTPS on the Direct port, so the owner can see what
// reached the NAS without end-to-end encryption. A line holds the time, the door, the method,
// the path without its query and the status: never a header or a body, which may carry
// tokens or notes.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include "korvo/http_server.h"

namespace korvo::note::direct {

class AccessLog {
 public:
  // Appends to `file`, made 0600 when it is new. Throws when it cannot be opened.
  explicit AccessLog(const std::filesystem::path& file);

  // `door`: "https" (the HTTPS door) or "direct" (plain HTTPS on the Direct port).
  void record(std::string_view door, const http::Request& request, unsigned status);

 private:
  std::mutex mutex_;
  std::ofstream out_;
};

}  // namespace korvo::note::direct
