/*
 * Talks to a Unix domain socket through a nonblocking descriptor, bounding each wait with poll
 * against a deadline: connecting gets connectMs, and sending plus receiving share one answerMs
 * deadline. Any failure returns nullopt, and the Socket guard closes the descriptor on every
 * return.
 */
#include "platform/localrequest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace melvora {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `deadline`; false at the deadline.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // The time left is measured afresh each round, so a poll interrupted by a signal is retried
    // without going past the deadline; a deadline already reached returns false at once.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd waiting{fd, events, 0};
    const int ready = ::poll(&waiting, 1, int(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<QByteArray> askLocalSocket(const QByteArray& socketPath, const QByteArray& request, int answerBytes,
                                         int connectMs, int answerMs) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave one byte free in sun_path, so the zeroed address keeps a terminating NUL
  // after the copied bytes.
  if (socketPath.isEmpty() || std::size_t(socketPath.size()) >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
  Socket socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (socket.fd < 0) return std::nullopt;

  if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // A nonblocking connect that cannot finish at once reports EINPROGRESS, or EAGAIN when the
    // listener's queue is full; its outcome is then read from SO_ERROR once the socket turns
    // writable.
    if (errno != EINPROGRESS && errno != EAGAIN) return std::nullopt;
    if (!waitFor(socket.fd, POLLOUT, Clock::now() + std::chrono::milliseconds(connectMs))) return std::nullopt;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return std::nullopt;
  }

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerMs);
  qsizetype sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a peer that has closed into an error return instead of a SIGPIPE.
    const ssize_t n = ::send(socket.fd, request.constData() + sent, std::size_t(request.size() - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!waitFor(socket.fd, POLLOUT, deadline)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  QByteArray answer;
  char buffer[256];
  // Chunks of up to 256 bytes are appended whole, so the answer can run past answerBytes by less
  // than one chunk; a close by the peer (n == 0) ends it with what arrived, possibly nothing.
  while (answer.size() < answerBytes) {
    const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      answer.append(buffer, n);
    } else if (n == 0) {
      break;
    } else if (errno == EAGAIN || errno == EINTR) {
      if (!waitFor(socket.fd, POLLIN, deadline)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return answer;
}

}  // namespace melvora
