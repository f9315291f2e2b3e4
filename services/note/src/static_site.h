// The built web UI under the service root: files as they are, and index.html for every
// other page path so that the single-page app routes itself.
#pragma once

#include <filesystem>

#include "korvo/http_server.h"

namespace korvo::note {

class StaticSite {
 public:
  explicit StaticSite(const std::filesystem::path& root);
  [[nodiscard]] http::Response serve(const http::Request& request) const;

 private:
  std::filesystem::path root_;  // canonical
};

}  // namespace korvo::note
