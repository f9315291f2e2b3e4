// The drag region's native half: the page decides in its own script whether a press is a drag
// (the marker attribute and the clickable elements), then asks the host to start a window move.
// The message is separate from the command table because it is not a command the page may call
// by name: it only ever follows a press the host saw.
#pragma once

#include <string_view>

namespace korvo {

// {"kind":"drag.start"}: start a native move of the calling window from the last primary press.
inline constexpr std::string_view kDragStartKind = "drag.start";

bool is_drag_start_message(std::string_view json);

}  // namespace korvo
