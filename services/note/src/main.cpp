// korvo-note: the note service. Serves the note API under /c/api and the web UI at /.
#include <filesystem>
#include <iostream>
#include <vector>

#include "api.h"
#include "direct/command.h"
#include "direct/control_api.h"
#include "direct/nas_door.h"
#include "korvo/http_server.h"
#include "korvo/https_client.h"
#include "note_service.h"
#include "open_store.h"
#include "options.h"
#include "seed.h"
#include "static_site.h"

namespace {

constexpr std::string_view kApiBase = "/c/api";
// Requests for the web UI's files carry no body worth more than this.
constexpr std::uint64_t kSiteBodyLimit = 64ULL * 1024;

// A path outside the API gives an empty view, the same as "/c/api" itself, so callers test is_api
// first.
std::string_view api_path(std::string_view path) {
  if (path.substr(0, kApiBase.size()) != kApiBase) return {};
  const auto rest = path.substr(kApiBase.size());
  return rest.empty() || rest.front() == '/' ? rest : std::string_view{};
}

bool is_api(std::string_view path) {
  // starts_with guarantees the path is at least as long as the base, and the equal-length case is
  // caught by the first test, so the index is always in range.
  return path == kApiBase || (path.starts_with(kApiBase) && path[kApiBase.size()] == '/');
}

int run(const korvo::note::Options& options, const korvo::note::direct::DoorOptions& door) {
  using namespace korvo;
  std::filesystem::create_directories(options.data);
  const auto store = note::open_store(options.database, options.data, options.threads);
  // Fetches JSON for the verifier over HTTPS with the configured CA file; any status other than
  // 200 throws with the URL.
  note::TokenVerifier verifier(options.authority, [ca = options.ca_file](const std::string& url) {
    const auto response = http::https_get(url, ca);
    if (response.status != 200) {
      throw std::runtime_error(url + " answered " + std::to_string(response.status));
    }
    return nlohmann::json::parse(response.body);
  });
  note::NoteService notes(*store);
  const note::NoteApi api(notes, verifier, options.upload_limit);
  const note::StaticSite site(options.web_root);
  note::direct::InstanceRegistry instances(options.data / "direct.db");
  note::direct::ControlApi direct(verifier, instances, options.data / "direct-status-key.pem",
                                  std::string(kApiBase), door.fault);
  const auto access_log = door.access_log.empty()
                              ? nullptr
                              : std::make_unique<note::direct::AccessLog>(door.access_log);
  // direct_door is declared after access_log and destroyed first, in reverse order. That matters
  // because the door keeps the raw pointer from access_log.get().
  const auto direct_door = note::direct::open_door(door, options, api, access_log.get());

  http::ServerOptions server;
  server.address = options.address;
  server.port = options.port;
  server.cert_file = options.cert_file;
  server.key_file = options.key_file;
  server.threads = options.threads;
  server.temp_dir = options.data;  // imports land beside the database, not in a small /tmp
  server.admit = [&api](const http::Request& head) {
    const auto path = std::string_view(head.path);
    // Control-API routes are tested before the note API, in both admit and answer, so a path both
    // could claim goes to ControlApi.
    if (is_api(path) && note::direct::ControlApi::handles(api_path(path)))
      return note::direct::ControlApi::admit();
    if (is_api(path)) return api.admit(head, api_path(path));
    // Web UI requests get no refusal and the 64 KiB body limit.
    return http::Admission{std::nullopt, kSiteBodyLimit, false};
  };
  std::cerr << "korvo-note listening on https://" << options.address << ":" << options.port << "\n";
  const auto answer = [&](const http::Request& request) {
    const auto path = std::string_view(request.path);
    if (is_api(path) && note::direct::ControlApi::handles(api_path(path)))
      return direct.handle(request, api_path(path));
    if (is_api(path)) return api.handle(request, api_path(path));
    return site.serve(request);
  };
  http::serve(server, [&](const http::Request& request) {
    auto response = answer(request);
    // Every HTTPS answer, whether API, control or site, is logged with its status when a log was
    // named.
    if (access_log) access_log->record("https", request, response.status);
    return response;
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // The "seed" and "direct" subcommands are handled before any serve flag is parsed.
    if (!args.empty() && args.front() == "seed") {
      return korvo::note::run_seed(korvo::note::parse_seed_options(std::span(args).subspan(1)));
    }
    if (!args.empty() && args.front() == "direct") {
      return korvo::note::direct::run_command(std::span(args).subspan(1));
    }
    auto serve_args = args;
    // The door's flags are removed first, so parse_options sees only the remaining serve
    // arguments.
    auto door = korvo::note::direct::take_door_options(serve_args);
#ifdef KORVO_DIRECT_FAULTS
    door.fault = korvo::note::direct::take_fault_option(serve_args);
#endif
    return run(korvo::note::parse_options(serve_args), door);
  } catch (const korvo::note::UsageError& e) {
    // A usage mistake prints every usage text and exits with 2; any other failure exits with 1.
    std::cerr << "korvo-note: " << e.what() << "\n"
              << korvo::note::kUsage << korvo::note::kSeedUsage << korvo::note::direct::kDoorUsage
              << korvo::note::direct::kCommandUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "korvo-note: " << e.what() << "\n";
    return 1;
  }
}
