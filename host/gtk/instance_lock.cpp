/*
 * Keeps one running instance per runtime folder and identifier, using an exclusive, non-blocking
 * flock on a lock file. The winner keeps the descriptor, replaces any leftover socket with a
 * listening Unix socket service, and runs `activate` for each incoming connection. A loser
 * connects to that socket and writes an activation line, retrying for a while before refusing with
 * a message for the user. The destructor stops listening, removes the socket and closes the
 * descriptor, which releases the lock.
 */
#include "gtk/instance_lock.h"

#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace korvo::gtk {
namespace {

// `on_incoming` never reads this text; any connection at all counts as an activation.
constexpr std::string_view kActivate = "activate\n";
// The first launch takes the lock a moment before its socket listens.
constexpr int kConnectAttempts = 30;
// 30 attempts, 100 ms apart, give the first launch about three seconds to start listening.
constexpr gulong kConnectPauseMicroseconds = 100'000;

std::string take_message(GError* error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return message;
}

// Blocks the calling thread; false while nobody listens yet.
bool hand_over(const std::filesystem::path& socket) {
  GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(socket.c_str()));
  GObjectPtr<GSocketClient> client(g_socket_client_new());
  GObjectPtr<GSocketConnection> connection(
      g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, nullptr));
  if (!connection) return false;
  GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
  gsize written = 0;
  return g_output_stream_write_all(output, kActivate.data(), kActivate.size(), &written, nullptr,
                                   nullptr) != FALSE;
}

}  // namespace

InstanceLock::Outcome InstanceLock::acquire(const std::filesystem::path& folder,
                                            const std::string& identifier,
                                            std::function<void()> activate) {
  std::error_code ignored;
  // A failure here surfaces as the open error just below.
  std::filesystem::create_directories(folder, ignored);
  const std::filesystem::path lock_path = folder / (identifier + ".lock");
  const std::filesystem::path socket_path = folder / (identifier + ".socket");

  // O_CLOEXEC keeps child processes from inheriting, and so holding, the lock.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return Refused{"cannot open the instance lock " + lock_path.string() + ": " +
                   std::strerror(errno)};
  }
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Owned from here on, so every later return, including the refusal below, closes the
    // descriptor through the destructor.
    std::unique_ptr<InstanceLock> lock(new InstanceLock(fd, socket_path, std::move(activate)));
    // Holding the lock, any socket left here belongs to an instance that has ended.
    ::unlink(socket_path.c_str());
    GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(socket_path.c_str()));
    lock->service_.reset(g_socket_service_new());
    GError* error = nullptr;
    if (g_socket_listener_add_address(G_SOCKET_LISTENER(lock->service_.get()), address.get(),
                                      G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                      nullptr, &error) == FALSE) {
      // Destroying the lock on this return unlinks the socket path and releases the lock.
      return Refused{"cannot listen on " + socket_path.string() + ": " + take_message(error)};
    }
    g_signal_connect(lock->service_.get(), "incoming", G_CALLBACK(on_incoming), lock.get());
    g_socket_service_start(lock->service_.get());
    return lock;
  }
  // Saved before `close`, which may change errno.
  const int failure = errno;
  ::close(fd);
  if (failure != EWOULDBLOCK) {
    return Refused{"cannot take the instance lock " + lock_path.string() + ": " +
                   std::strerror(failure)};
  }
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    if (hand_over(socket_path)) return HandedOver{};
    g_usleep(kConnectPauseMicroseconds);
  }
  return Refused{"KorvoNote is already running (it holds " + lock_path.string() +
                 ") but does not answer at " + socket_path.string() +
                 "; close that window or end that process first"};
}

InstanceLock::InstanceLock(int lock_fd, std::filesystem::path socket,
                           std::function<void()> activate)
    : lock_fd_(lock_fd), socket_(std::move(socket)), activate_(std::move(activate)) {}

InstanceLock::~InstanceLock() {
  if (service_) {
    // Disconnected first, so no activation reaches an object being destroyed.
    g_signal_handlers_disconnect_by_data(service_.get(), this);
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
    ::unlink(socket_.c_str());
  }
  // Closing the descriptor releases the lock.
  ::close(lock_fd_);
}

gboolean InstanceLock::on_incoming(GSocketService* /*service*/, GSocketConnection* /*connection*/,
                                   GObject* /*source*/, gpointer self) {
  static_cast<InstanceLock*>(self)->activate_();
  // TRUE tells the service that the connection was handled.
  return TRUE;
}

}  // namespace korvo::gtk
