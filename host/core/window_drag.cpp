/*
 * Recognises the page's drag-start request: JSON that parses to an object whose "kind" string
 * equals the drag-start kind.
 */
#include "core/window_drag.h"

#include <nlohmann/json.hpp>

namespace korvo {

bool is_drag_start_message(std::string_view json) {
  const auto message = nlohmann::json::parse(json, nullptr, false);
  if (!message.is_object()) return false;
  const auto kind = message.find("kind");
  return kind != message.end() && kind->is_string() && kind->get<std::string>() == kDragStartKind;
}

}  // namespace korvo
