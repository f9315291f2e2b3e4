// The command table: every name the page may call on the host. A call of any other name is
// refused before anything runs.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace korvo {

enum class Command {
  kAuthOpen,
  kWinMinimize,
  kWinToggleMaximize,
  kWinClose,
  kWinIsMaximized,
  kExportSave,
  kTrustLocalCertificate,
};

struct CommandEntry {
  std::string_view name;
  Command command;
  bool asynchronous;  // runs off the event loop and posts its window work back to it
};

inline constexpr std::array<CommandEntry, 7> kCommandTable{{
    {.name = "auth_open", .command = Command::kAuthOpen, .asynchronous = true},
    {.name = "win_minimize", .command = Command::kWinMinimize, .asynchronous = false},
    {.name = "win_toggle_maximize", .command = Command::kWinToggleMaximize, .asynchronous = false},
    {.name = "win_close", .command = Command::kWinClose, .asynchronous = false},
    {.name = "win_is_maximized", .command = Command::kWinIsMaximized, .asynchronous = false},
    {.name = "export_save", .command = Command::kExportSave, .asynchronous = true},
    {.name = "trust_local_certificate",
     .command = Command::kTrustLocalCertificate,
     .asynchronous = true},
}};

constexpr std::optional<CommandEntry> find_command(std::string_view name) {
  for (const auto& entry : kCommandTable) {
    if (entry.name == name) return entry;
  }
  return std::nullopt;
}

}  // namespace korvo
