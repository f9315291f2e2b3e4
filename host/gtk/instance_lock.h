// Single instance without a D-Bus session bus. GApplication then cannot see an earlier launch,
// and two hosts on one web data folder would mean two pages writing one IndexedDB. Instead the
// first launch holds a lock file in the user's runtime folder and listens on a socket beside
// it; a later launch finds the lock taken, asks that socket to show the window, and ends.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "gtk/gobject_ptr.h"

namespace korvo::gtk {

class InstanceLock {
 public:
  // The running instance took the activation; this launch has nothing more to do.
  struct HandedOver {};
  // Neither lock nor hand-over worked; `message` says why, for the user.
  struct Refused {
    std::string message;
  };
  using Outcome = std::variant<std::unique_ptr<InstanceLock>, HandedOver, Refused>;

  // `folder` is the runtime folder; `activate` runs on the main loop for each later launch.
  static Outcome acquire(const std::filesystem::path& folder, const std::string& identifier,
                         std::function<void()> activate);

  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  InstanceLock(int lock_fd, std::filesystem::path socket, std::function<void()> activate);
  static gboolean on_incoming(GSocketService* service, GSocketConnection* connection,
                              GObject* source, gpointer self);

  int lock_fd_;
  std::filesystem::path socket_;
  std::function<void()> activate_;
  GObjectPtr<GSocketService> service_;
};

}  // namespace korvo::gtk
