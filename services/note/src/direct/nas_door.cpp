/*
 * Runs the note API over Direct sessions beside the HTTPS door. take_door_options and
 * take_fault_option pull the door's flags out of the `serve` arguments, and open_door builds a
 * SessionSetup whose callbacks the session server calls. `keys` goes to a ControlKeys cache fed
 * from the control service. `admit` judges a request head before any body arrives. `dispatch`
 * turns a DirectRequest into an http::Request and runs NoteApi under the caller's Principal.
 * `plain` answers only the health and capabilities probe. State shared across sessions is the
 * process-wide identity and the ControlKeys cache behind its mutex.
 */
#include "direct/nas_door.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>

#include "korvo/direct/identity.h"
#include "korvo/https_client.h"
#include "records.h"

namespace korvo::note::direct {
namespace {

namespace kd = korvo::direct;

constexpr std::string_view kApiBase = "/c/api";
constexpr auto kRefetchInterval = std::chrono::seconds(10);

// The public service's Direct key set, fetched again (at most every 10 s) when a token
// names a key id it does not hold.
class ControlKeys {
 public:
  ControlKeys(std::string url, std::string ca_file)
      : url_(std::move(url)), ca_file_(std::move(ca_file)) {}

  // A cached key is returned at once. On a miss the key set is fetched again unless the last
  // attempt was under 10 s ago. A failed attempt also counts, so an unreachable control service is
  // asked at most once per 10 s. The lock is held during the fetch, so concurrent callers wait for
  // its result.
  std::optional<nlohmann::json> find(const std::string& kid) {
    const std::lock_guard lock(mutex_);
    if (auto key = lookup(kid)) return key;
    const auto now = std::chrono::steady_clock::now();
    if (fetched_ && now - fetched_at_ < kRefetchInterval) return std::nullopt;
    fetched_ = true;
    fetched_at_ = now;
    try {
      const auto response = http::https_get(url_, ca_file_);
      if (response.status != 200)
        throw std::runtime_error("answered " + std::to_string(response.status));
      // A body that is not JSON or lacks "keys" throws before the assignment, so the key set held
      // before stays in use.
      keys_ = nlohmann::json::parse(response.body).at("keys");
    } catch (const std::exception& e) {
      std::cerr << "direct: cannot fetch " << url_ << ": " << e.what() << "\n";
    }
    return lookup(kid);
  }

 private:
  [[nodiscard]] std::optional<nlohmann::json> lookup(const std::string& kid) const {
    // Until a fetch succeeds, keys_ is null and every lookup misses.
    if (!keys_.is_array()) return std::nullopt;
    for (const auto& key : keys_)
      if (key.is_object() && key.value("kid", "") == kid) return key;
    return std::nullopt;
  }

  std::string url_;
  std::string ca_file_;
  std::mutex mutex_;
  nlohmann::json keys_;
  bool fetched_ = false;
  std::chrono::steady_clock::time_point fetched_at_{};
};

// The target is split at its first '?': "/c/api/notes?since=x" gives path "/c/api/notes" and the
// query parsed from "since=x". With no '?', substr(0, npos) keeps the whole target as the path.
http::Request request_of(kd::DirectRequest&& direct) {
  http::Request request;
  request.method = std::move(direct.method);
  request.target = std::move(direct.path_and_query);
  const auto question = request.target.find('?');
  request.path = request.target.substr(0, question);
  if (question != std::string::npos)
    request.query = http::parse_query(std::string_view(request.target).substr(question + 1));
  for (auto& [name, value] : direct.headers) request.headers.emplace_back(name, std::move(value));
  request.body = std::move(direct.body);
  request.remote = "direct";
  return request;
}

// "/c/api" gives "", "/c/api/notes" gives "/notes", and "/c/apix" or "/other" give nullopt.
std::optional<std::string_view> api_path(std::string_view path) {
  if (!path.starts_with(kApiBase)) return std::nullopt;
  const auto rest = path.substr(kApiBase.size());
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  return rest;
}

// A body the route keeps in a file (an import) goes to one beside the database, removed
// once the answer is made.
class BodyFile {
 public:
  // The random name keeps concurrent requests from sharing a file. If the flush fails the
  // constructor throws before the body is cleared or body_file is set, so the request is left as
  // it was.
  BodyFile(const std::filesystem::path& folder, http::Request& request) {
    path_ = folder / ("direct-body-" + crypto::random_token(12));
    std::ofstream out(path_, std::ios::binary);
    out.write(request.body.data(), static_cast<std::streamsize>(request.body.size()));
    if (!out.flush()) throw std::runtime_error("cannot keep a request body");
    request.body.clear();
    request.body_file = path_;
  }
  // Errors are swallowed because this also runs during stack unwinding, where a throw would
  // terminate.
  ~BodyFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;

 private:
  std::filesystem::path path_;
};

Principal principal_of(const kd::DirectCaller& caller) {
  return {.account = caller.account,
          .can_read = caller.can_read,
          .can_write = caller.can_write,
          .email_verified = caller.email_verified};
}

// The HTTPS door's judgement of a request head, body limits included, made before any of the
// body is kept; the answers are the ones that door gives.
std::optional<http::Response> admit_head(const NoteApi& api, const kd::DirectCaller& caller,
                                         const kd::DirectRequest& head,
                                         std::size_t content_length) {
  // A copy is made because request_of consumes its argument, and the session server still owns
  // `head`.
  const auto request = request_of(kd::DirectRequest(head));
  const auto path = api_path(request.path);
  if (!path) return std::nullopt;              // answered 404 once the body is in
  const Principal who = principal_of(caller);  // the scope keeps its address
  const NoteApi::CallerScope scope(who);
  try {
    const auto admission = api.admit(request, *path);
    if (admission.refusal) return admission.refusal;
    // The declared length is checked before any body is read. With a 1 MiB limit, a head
    // announcing 2 MiB is answered 413 at once.
    if (content_length > admission.body_limit) return http::error(413, "Request body too large");
  } catch (const http::Error& e) {
    return e.response();
  }
  return std::nullopt;
}

http::Response dispatch(const NoteApi& api, const std::filesystem::path& data,
                        const kd::DirectCaller& caller, kd::DirectRequest&& direct) {
  auto request = request_of(std::move(direct));
  const auto path = api_path(request.path);
  if (!path) return http::error(404, "Not found.");
  const Principal who = principal_of(caller);  // the scope keeps its address
  const NoteApi::CallerScope scope(who);
  try {
    const auto admission = api.admit(request, *path);
    // `file` lives inside the try, so the kept body is removed after handle returns and also when
    // handle throws.
    std::optional<BodyFile> file;
    if (admission.body_to_file) file.emplace(data, request);
    return api.handle(request, *path);
  } catch (const http::Error& e) {
    return e.response();
  } catch (const std::exception& e) {
    std::cerr << "direct " << request.method << " " << request.path << " failed: " << e.what()
              << "\n";
    return http::error(500, "Internal server error");
  }
}

// The service probe (health and capabilities) reaches the door as plain HTTPS from the web
// UI's origin; nothing else does.
http::Response probe(const NoteApi& api, const http::Request& request) {
  const auto path = api_path(request.path);
  auto response =
      request.method == "GET" && path && (*path == "/health" || *path == "/capabilities")
          ? api.handle(request, *path)
          : http::error(404, "Not found.");
  // The header is set on the 404 as well, so the web UI can read either answer.
  response.set_header("Access-Control-Allow-Origin", "*");
  return response;
}

std::uint16_t port_number(const std::string& text) {
  std::uint16_t value = 0;
  // from_chars rejects signs, spaces and values above 65535. "8443" gives 8443, while "70000",
  // "80x" and "0" all throw.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0)
    throw UsageError("--direct-port needs a port number");
  return value;
}

}  // namespace

// Flags it does not know are copied, in order, to `rest`, which replaces `args`. A flag that
// appears twice keeps its last value. A flag at the end with no value throws.
DoorOptions take_door_options(std::vector<std::string>& args) {
  DoorOptions door;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& flag = args[i];
    std::string* target = nullptr;
    std::string port;
    std::string access_log;
    if (flag == "--direct-port") target = &port;
    if (flag == "--access-log") target = &access_log;
    if (flag == "--instance-id") target = &door.instance_id;
    if (flag == "--direct-hostname") target = &door.hostname;
    if (flag == "--direct-base-url") target = &door.base_url;
    if (flag == "--direct-control") target = &door.control;
    if (target == nullptr) {
      rest.push_back(flag);
      continue;
    }
    if (i + 1 >= args.size()) throw UsageError(flag + " needs a value");
    *target = args[++i];
    if (target == &port) door.port = port_number(port);
    if (target == &access_log) door.access_log = access_log;
  }
  args = std::move(rest);
  // --access-log is left out of this test, so given alone it sets no door (port stays 0) but still
  // names the log main uses for HTTPS.
  const bool any = door.port != 0 || !door.instance_id.empty() || !door.control.empty() ||
                   !door.hostname.empty() || !door.base_url.empty();
  if (!any) return door;
  if (door.port == 0 || !is_uuid(door.instance_id) || !door.control.starts_with("https://"))
    throw UsageError(
        "the Direct door needs --direct-port, a UUID --instance-id and an https --direct-control");
  if (door.hostname.empty()) door.hostname = "localhost:" + std::to_string(door.port);
  if (door.base_url.empty()) door.base_url = "https://" + door.hostname + "/c";
  return door;
}

kd::Fault take_fault_option(std::vector<std::string>& args) {
  static const std::map<std::string, kd::Fault, std::less<>> kFaults = {
      {"bad-signature", kd::Fault::bad_signature},
      {"wrong-key-id", kd::Fault::wrong_key_id},
      {"wrong-version", kd::Fault::wrong_version},
      {"tampered-accept", kd::Fault::tampered_accept},
      {"out-of-order", kd::Fault::out_of_order},
      {"chunk-index", kd::Fault::chunk_index},
      {"bad-ciphertext", kd::Fault::bad_ciphertext},
      {"close-mid-response", kd::Fault::close_mid_response},
      {"slow-response", kd::Fault::slow_response},
      {"status-expired", kd::Fault::status_expired},
      {"status-wrong-audience", kd::Fault::status_wrong_audience},
      {"status-unknown-kid", kd::Fault::status_unknown_kid}};
  // Only the first --direct-fault is taken; the erase removes both the flag and its value.
  const auto flag = std::find(args.begin(), args.end(), "--direct-fault");
  if (flag == args.end()) return kd::Fault::none;
  if (flag + 1 == args.end()) throw UsageError("--direct-fault needs a value");
  const auto found = kFaults.find(*(flag + 1));
  if (found == kFaults.end()) throw UsageError("unknown fault " + *(flag + 1));
  args.erase(flag, flag + 2);
  return found->second;
}

std::unique_ptr<kd::SessionServer> open_door(const DoorOptions& door, const Options& options,
                                             const NoteApi& api, AccessLog* access_log) {
  // A door that was never configured has port 0, so none is opened and nullptr is returned.
  if (door.port == 0) return nullptr;
  const auto folder = options.data / "direct";
  // Kept for the life of the process: the door's sessions sign with it.
  static const auto identity = kd::load_or_create_identity(folder);
  {
    // identity.json is written again on every start, so it matches the current instance id,
    // hostname and base URL.
    std::ofstream out(folder / "identity.json");
    out << kd::public_description(identity, door.instance_id, door.hostname, door.base_url).dump(2)
        << "\n";
  }
  auto keys = std::make_shared<ControlKeys>(door.control + "/direct/status-jwks", options.ca_file);
  // `api` and `access_log` are captured by reference or raw pointer, so both must outlive the
  // returned server. `options.data` is copied into `dispatch`.
  kd::SessionSetup setup{
      .identity = identity,
      .instance = {.instance_id = door.instance_id,
                   .epoch = std::nullopt,
                   .hostname = door.hostname,
                   .key_version = identity.key_version,
                   .signing_key_id = identity.signing_key_id},
      .claims = {.instance_id = door.instance_id,
                 .hostname = door.hostname,
                 .key_version = identity.key_version,
                 .signing_jkt = identity.signing_key_id,
                 .agreement_jkt = identity.agreement_key_id},
      .keys = [keys](const std::string& kid) { return keys->find(kid); },
      .admit =
          [&api](const kd::DirectCaller& caller, const kd::DirectRequest& head,
                 std::size_t content_length) {
            return admit_head(api, caller, head, content_length);
          },
      .dispatch =
          [&api, data = options.data](const kd::DirectCaller& caller, kd::DirectRequest&& request) {
            return dispatch(api, data, caller, std::move(request));
          },
      .plain =
          [&api, access_log](const http::Request& request) {
            auto response = probe(api, request);
            if (access_log != nullptr) access_log->record("direct", request, response.status);
            return response;
          }};
  auto server =
      std::make_unique<kd::SessionServer>(kd::SessionServerOptions{.address = options.address,
                                                                   .port = door.port,
                                                                   .cert_file = options.cert_file,
                                                                   .key_file = options.key_file,
                                                                   .fault = door.fault},
                                          std::move(setup));
  // The server is started before it is returned, so the caller receives a door that is already
  // listening.
  server->start();
  std::cerr << "korvo-note Direct door for instance " << door.instance_id << " on wss://"
            << door.hostname << "\n";
  return server;
}

}  // namespace korvo::note::direct
