// Work handed to the user-interface thread's event loop, from that thread or any other.
#pragma once

#include <functional>

namespace korvo::gtk {

// Runs `task` once on the event loop of the user-interface thread, after `delay_ms`.
void post_to_ui(std::function<void()> task, unsigned delay_ms = 0);

}  // namespace korvo::gtk
