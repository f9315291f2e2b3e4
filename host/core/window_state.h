// Window geometry kept across runs in one JSON file, keyed by window label. Only size,
// position, maximized, visible and full screen are kept: whether a window is decorated is fixed
// by its configuration, so a file claiming otherwise changes nothing.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_config.h"

namespace korvo {

struct Position {
  int x = 0;
  int y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct WindowState {
  Size size;                         // the inner size when neither maximized nor full screen
  std::optional<Position> position;  // empty: the system places the window
  bool maximized = false;
  bool visible = true;
  bool fullscreen = false;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

using WindowStates = std::map<std::string, WindowState, std::less<>>;

// A window's state before anything was saved: its configured size, placed by the system.
WindowState initial_window_state(const WindowConfig& config);

// Reads the file's text. Anything that is not an object of label → state reads as no saved
// states; within a state, a missing or malformed field keeps the value from `fallback`, and a
// size below the configured minimum is raised to it.
WindowStates parse_window_states(std::string_view json, const WindowConfig& config);
std::string serialize_window_states(const WindowStates& states);

class WindowStateStore {
 public:
  // Loads `file` at once; a missing or unreadable file means no saved states.
  WindowStateStore(std::filesystem::path file, const WindowConfig& config);

  [[nodiscard]] WindowState restore(std::string_view label) const;
  void remember(std::string_view label, const WindowState& state);

  // Writes every known window's state, replacing the file atomically; false when that failed.
  [[nodiscard]] bool save() const;

  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  WindowConfig config_;
  WindowStates states_;
};

}  // namespace korvo
