/*
 * Keeps window geometry, keyed by window label, in one JSON document. Each parsed state starts
 * from the configured initial state and takes only fields that are present and well formed, so a
 * damaged file loses those fields rather than the whole state. WindowStateStore reads the file
 * once on construction, serves restore and remember from memory, and writes the whole map only
 * when save is called.
 */
#include "core/window_state.h"

#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace korvo {

namespace {

using nlohmann::json;

// Reads an integer that fits in int; a missing key, a non-integer such as 12.5 or "12", or a value
// such as 3000000000 outside int's range all give nothing.
std::optional<int> int_field(const json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  const auto value = it->get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

bool bool_field(const json& object, std::string_view key, bool fallback) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Width and height are taken only together and only when both are positive; with a minimum width
// of 320, a saved width of 200 becomes 320.
WindowState parse_state(const json& object, const WindowConfig& config) {
  WindowState state = initial_window_state(config);
  const auto width = int_field(object, "width");
  const auto height = int_field(object, "height");
  if (width && height && *width > 0 && *height > 0) {
    state.size = {.width = std::max(*width, config.minimum_size.width),
                  .height = std::max(*height, config.minimum_size.height)};
  }
  const auto x = int_field(object, "x");
  const auto y = int_field(object, "y");
  // A lone x or y is ignored, which leaves the position empty.
  if (x && y) state.position = Position{.x = *x, .y = *y};
  state.maximized = bool_field(object, "maximized", state.maximized);
  state.visible = bool_field(object, "visible", state.visible);
  state.fullscreen = bool_field(object, "fullscreen", state.fullscreen);
  return state;
}

}  // namespace

WindowState initial_window_state(const WindowConfig& config) {
  return WindowState{.size = config.initial_size};
}

WindowStates parse_window_states(std::string_view text, const WindowConfig& config) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  WindowStates states;
  if (!document.is_object()) return states;
  for (const auto& [label, value] : document.items()) {
    // Entries whose value is not an object are dropped, so their label restores to the initial
    // state.
    if (value.is_object()) states.emplace(label, parse_state(value, config));
  }
  return states;
}

std::string serialize_window_states(const WindowStates& states) {
  json document = json::object();
  for (const auto& [label, state] : states) {
    json entry = {{"width", state.size.width},
                  {"height", state.size.height},
                  {"maximized", state.maximized},
                  {"visible", state.visible},
                  {"fullscreen", state.fullscreen}};
    // The position is written only when set, and parse_state reads its absence back as an empty
    // position.
    if (state.position) {
      entry["x"] = state.position->x;
      entry["y"] = state.position->y;
    }
    document[label] = std::move(entry);
  }
  return document.dump(2) + "\n";
}

WindowStateStore::WindowStateStore(std::filesystem::path file, const WindowConfig& config)
    : file_(std::move(file)), config_(config) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  states_ = parse_window_states(text.str(), config_);
}

WindowState WindowStateStore::restore(std::string_view label) const {
  const auto it = states_.find(label);
  return it == states_.end() ? initial_window_state(config_) : it->second;
}

void WindowStateStore::remember(std::string_view label, const WindowState& state) {
  states_.insert_or_assign(std::string(label), state);
}

bool WindowStateStore::save() const {
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) return false;
  // Write beside the file and rename over it, so a crash mid-write never leaves half a file.
  auto temporary = file_;
  // The process id in the name keeps two running hosts from writing the same temporary file.
  temporary += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << serialize_window_states(states_);
    out.close();
    // Checked after close so that a failed flush also counts as a failed write.
    if (!out) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, file_, error);
  if (!error) return true;
  std::filesystem::remove(temporary, error);
  return false;
}

}  // namespace korvo
