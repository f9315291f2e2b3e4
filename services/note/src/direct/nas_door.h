// The Direct door of a note service running on a NAS: `serve --direct-port N --instance-id
// ID` opens it beside the HTTPS door, over the same routes and storage. Its identity keys
// live in `<data>/direct/`, and `<data>/direct/identity.json` is what registering the
// instance to an account reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api.h"
#include "direct/access_log.h"
#include "korvo/direct/session_server.h"
#include "options.h"

namespace korvo::note::direct {

struct DoorOptions {
  std::uint16_t port = 0;   // 0: no Direct door
  std::string instance_id;  // a UUID
  std::string hostname;     // what clients connect to; "localhost:<port>" by default
  std::string base_url;     // "https://<hostname>/c" by default
  std::string control;      // the public note API, e.g. https://localhost:7444/c/api
  korvo::direct::Fault fault = korvo::direct::Fault::none;
  // Where the requests answered as plain HTTPS (by either door) are logged; none when empty.
  std::filesystem::path access_log;
};

inline constexpr const char* kDoorUsage =
    "       korvo-note serve … --direct-port PORT --instance-id UUID --direct-control URL\n"
    "                        [--direct-hostname HOST[:PORT]] [--direct-base-url URL]\n"
    "                        [--access-log FILE]\n";

// Takes the Direct door's flags out of `serve` arguments; the rest is left for the HTTPS
// door. Throws UsageError for a flag without a value or an incomplete set.
DoorOptions take_door_options(std::vector<std::string>& args);

// Takes `--direct-fault NAME` out of `serve` arguments. Only the test build of the service
// (korvo-note-faults) calls this: a released door has no way to misbehave on purpose.
korvo::direct::Fault take_fault_option(std::vector<std::string>& args);

// The door, listening and serving; nullptr when `door.port` is 0. Its plain HTTPS answers go
// to `access_log` when there is one.
std::unique_ptr<korvo::direct::SessionServer> open_door(const DoorOptions& door,
                                                        const Options& options, const NoteApi& api,
                                                        AccessLog* access_log);

}  // namespace korvo::note::direct
