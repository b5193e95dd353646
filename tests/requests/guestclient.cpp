#include "tests/requests/guestclient.h"

#include "library/namingpattern.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace melvora::test {

// Starts after the status line, at the first CRLF, and takes one header line per round; the last
// line needs no trailing CRLF because substr then runs to the end.
std::string HttpAnswer::header(std::string_view name) const {
  std::size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    const std::size_t next = head.find("\r\n", at + 2);
    const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    const std::size_t colon = line.find(':');
    // The colon must sit exactly at name's length and every character before it must match,
    // ignoring case. So "content-type" matches "Content-Type: x" but not "Content-Type-X: x", and
    // a line with no colon (npos) never matches.
    if (colon == name.size() &&
        std::equal(name.begin(), name.end(), line.begin(),
                   [](char a, char b) { return std::tolower(unsigned(a)) == std::tolower(unsigned(b)); })) {
      // Only spaces after the colon are skipped, so "Content-Length:  12" gives "12".
      std::size_t from = colon + 1;
      while (from < line.size() && line[from] == ' ') ++from;
      return line.substr(from);
    }
    // When next is npos the loop ends; if no line matched, the result is the empty string.
    at = next;
  }
  return std::string();
}

HttpAnswer parseAnswer(const std::string& raw) {
  HttpAnswer answer;
  const std::size_t end = raw.find("\r\n\r\n");
  // Anything not starting "HTTP/1." or lacking the blank line keeps status 0. The size check
  // ensures the status digits at offset 9 exist, since "HTTP/1.1 " is nine characters.
  if (!raw.starts_with("HTTP/1.") || end == std::string::npos || raw.size() < 12) return answer;
  // atoi stops at the space after the code, so "HTTP/1.1 404 Not Found" gives 404.
  answer.status = std::atoi(raw.c_str() + 9);
  answer.head = raw.substr(0, end);
  answer.body = raw.substr(end + 4);
  return answer;
}

GuestConnection::GuestConnection(quint16 port, const std::string& from) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  // The port is chosen at connect, as without the bind: a test's thousand
  // connections do not use up the ports.
  const int late = 1;
  ::setsockopt(fd_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late, sizeof late);
  // A bad source address or a failed bind leaves fd_ at -1, so connected() is false and askFrom
  // returns an empty answer.
  if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

GuestConnection::~GuestConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool GuestConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a connection the server already closed return an error instead
    // of raising SIGPIPE in the test process. The loop resends whatever a partial send left over.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(std::size_t(sent));
  }
  return true;
}

bool GuestConnection::readable(std::chrono::milliseconds wait) const {
  pollfd p{fd_, POLLIN, 0};
  // A closed connection also counts, since end-of-stream makes the socket readable.
  return ::poll(&p, 1, int(wait.count())) > 0;
}

HttpAnswer GuestConnection::answer(std::chrono::milliseconds timeout) {
  std::string raw;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char chunk[8192];
  for (;;) {
    // The time left is recomputed each round, so a server sending a few bytes at a time cannot
    // stretch the read past `timeout`.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) break;
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    // A return of 0 is the server's close, which ends the answer.
    if (got <= 0) break;
    raw.append(chunk, std::size_t(got));
  }
  // Bytes read before a timeout are still parsed; without a complete head they give status 0.
  return parseAnswer(raw);
}

HttpAnswer ask(quint16 port, std::string_view bytes, std::chrono::milliseconds timeout) {
  return askFrom("127.0.0.1", port, bytes, timeout);
}

HttpAnswer askFrom(const std::string& from, quint16 port, std::string_view bytes, std::chrono::milliseconds timeout) {
  GuestConnection connection(port, from);
  // A failed connect or send yields a default answer with status 0.
  if (!connection.connected() || !connection.send(bytes)) return {};
  return connection.answer(timeout);
}

std::string getRequest(quint16 port, std::string_view target) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: close\r\n\r\n";
}

std::string postRequest(quint16 port, std::string_view target, std::string_view json) {
  // Content-Length is json's size in bytes, so a body with UTF-8 text is announced correctly.
  return "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(json);
}

std::shared_ptr<const SongCatalog> guestCatalog(int extra) {
  std::vector<std::string> names{"SC8123-05 - Queen - Bohemian Rhapsody.mp4", "Beyoncé - Halo.mp3",
                                 "ABBA - Dancing Queen.mkv", "Queen - Don't Stop Me Now.avi"};
  for (int i = 0; i < extra; ++i)
    names.push_back("Artist " + std::to_string(i) + " - Song " + std::to_string(i) + ".mp4");
  // The views point into names, which stays alive until after finish returns.
  std::vector<std::string_view> views(names.begin(), names.end());
  SongCollector collector;
  collector.addFolder("/songs/", views);
  return collector.finish(defaultNamingPatterns());
}

QString httpServerModule() { return QStringLiteral(MELVORA_HTTP_SERVER_MODULE); }

}  // namespace melvora::test
