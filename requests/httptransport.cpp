// The HTTP transport of the request server: cpp-httplib's server with the
// limits it keeps on every connection (see requests/requestserver.h), built
// as the module melvora-httpserver.so and calling the guests' API only
// through requests/httpseam.h. Links cpp-httplib and nothing of Qt.
#include "platform/threadpriority.h"
#include "requests/httpseam.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace melvora::requests::http {

namespace {

using Clock = std::chrono::steady_clock;

// The lowest of normal priorities: a burst from the phones waits a little,
// the window and playback never do (a guest's request still takes
// milliseconds when the machine is not saturated).
constexpr int kServerNiceness = 19;
// Threads beyond the connection limit, so a connection over it is told so
// at once instead of waiting for a served one to end.
constexpr int kRefusingThreads = 8;
// After an answer: how long, and how much, the rest of what a client sent
// is read and dropped, so closing does not reset the connection before the
// client has read the answer.
constexpr int kLingerMs = 500;
constexpr std::size_t kLingerBytes = 64 * 1024;
constexpr int kWriteMs = 5000;
// The system's queue of connections not yet taken (cpp-httplib asks for 5:
// twenty phones at once would see dropped handshakes, retried a second later).
constexpr int kBacklog = 128;
// How often a head being read looks again at its time-out, which is
// shorter while the server is busy.
constexpr int kHeadLookMs = 250;

int msUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : int(std::min<long long>(left, 60'000));
}

// Waits until `fd` is ready for `events` or `deadline` passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int ms = msUntil(deadline);
    const int ready = ::poll(&p, 1, ms);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

enum class Head { Complete, TooLarge, TooSlow, Closed };

// Where a head ends in `buffer` (after its blank line; a bare "\n\n" counts,
// so a broken client gets its 400 at once), or npos.
std::size_t headEnd(const std::string& buffer, std::size_t from) {
  const std::size_t crlf = buffer.find("\r\n\r\n", from);
  const std::size_t lf = buffer.find("\n\n", from);
  if (crlf == std::string::npos && lf == std::string::npos) return std::string::npos;
  return crlf < lf ? crlf + 4 : lf + 2;
}

// Reads a request's line and headers, up to the blank line, into `buffer`
// (which may then hold the start of the body too); `end` is where the head
// ends. `deadline()` is asked again while waiting: it comes nearer when the
// server gets busy.
template <typename Deadline>
Head readHead(int fd, std::string& buffer, std::size_t& end, std::size_t limit, const Deadline& deadline) {
  char chunk[4096];
  std::size_t scanned = 0;
  for (;;) {
    end = headEnd(buffer, scanned >= 3 ? scanned - 3 : 0);
    if (end != std::string::npos) return end <= limit ? Head::Complete : Head::TooLarge;
    if (buffer.size() >= limit) return Head::TooLarge;
    scanned = buffer.size();
    const Clock::time_point until = deadline();
    const Clock::time_point now = Clock::now();
    if (now >= until) return Head::TooSlow;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, msUntil(std::min(until, now + std::chrono::milliseconds(kHeadLookMs))) + 1);
    if (ready < 0 && errno != EINTR) return Head::Closed;
    if (ready <= 0) continue;
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got == 0) return Head::Closed;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Head::Closed;
    }
    buffer.append(chunk, std::size_t(got));
  }
}

bool sendAll(int fd, const char* data, std::size_t size) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWriteMs);
  while (size > 0) {
    if (!waitFor(fd, POLLOUT, deadline)) return false;
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data += sent;
    size -= std::size_t(sent);
  }
  return true;
}

// A refusal written before cpp-httplib has seen the request.
void refuseRaw(int fd, int status, const char* reason, const std::string& text) {
  std::string answer = "HTTP/1.1 " + std::to_string(status) + ' ' + reason +
                       "\r\nContent-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n"
                       "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
                       std::to_string(text.size()) + "\r\n\r\n" + text;
  sendAll(fd, answer.data(), answer.size());
}

// A Range header's line ("Range: bytes=0-,0-"), its name in any case.
bool isRangeLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  constexpr std::string_view kRange = "range";
  return name.size() == kRange.size() &&
         std::equal(name.begin(), name.end(), kRange.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Takes every Range header out of the head, buffer[0, end), before
// cpp-httplib reads it: it would answer one with a part of the resource and
// many with a multipart body many times the resource's size (500 ranges of
// the page's script: 2.5 MB). Every answer is then the whole resource.
void dropRanges(std::string& buffer, std::size_t& end) {
  std::string kept;
  kept.reserve(buffer.size());
  std::size_t at = 0;
  while (at < end) {
    const std::size_t newline = buffer.find('\n', at);
    const std::size_t next = newline == std::string::npos || newline >= end ? end : newline + 1;
    const std::string_view line(buffer.data() + at, next - at);
    if (at == 0 || !isRangeLine(line)) kept.append(line);  // the request line stays
    at = next;
  }
  const std::size_t keptEnd = kept.size();
  kept.append(buffer, end, std::string::npos);
  buffer = std::move(kept);
  end = keptEnd;
}

// Drops what the client has sent so far, without waiting for more, and
// closes: a client that sent its request whole still reads its answer (a
// close with unread bytes would reset the connection).
void drainAndClose(int fd) {
  ::shutdown(fd, SHUT_WR);
  char sink[4096];
  std::size_t dropped = 0;
  while (dropped < kLingerBytes) {
    const ssize_t got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (got <= 0) break;
    dropped += std::size_t(got);
  }
  ::close(fd);
}

// Reads and drops what the client still sends for a moment, then closes.
void lingerAndClose(int fd) {
  ::shutdown(fd, SHUT_WR);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kLingerMs);
  char sink[4096];
  std::size_t dropped = 0;
  while (dropped < kLingerBytes && waitFor(fd, POLLIN, deadline)) {
    const ssize_t got = ::recv(fd, sink, sizeof sink, 0);
    if (got <= 0) break;
    dropped += std::size_t(got);
  }
  ::close(fd);
}

void addressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0) return;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

// The stream cpp-httplib reads a request from: the head read already, then
// the body from the socket, within its size and time.
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(int fd, std::string buffered, std::size_t most, Clock::time_point deadline)
      : fd_(fd), buffered_(std::move(buffered)), left_(most), deadline_(deadline) {}

  bool is_readable() const override { return offset_ < buffered_.size() || waitFor(fd_, POLLIN, deadline_); }
  bool is_writable() const override {
    return waitFor(fd_, POLLOUT, Clock::now() + std::chrono::milliseconds(kWriteMs));
  }
  ssize_t read(char* ptr, size_t size) override {
    if (left_ == 0) return 0;
    size = std::min(size, left_);
    if (offset_ < buffered_.size()) {
      const std::size_t n = std::min(size, buffered_.size() - offset_);
      std::memcpy(ptr, buffered_.data() + offset_, n);
      offset_ += n;
      left_ -= n;
      return ssize_t(n);
    }
    for (;;) {
      if (!waitFor(fd_, POLLIN, deadline_)) return -1;
      const ssize_t got = ::recv(fd_, ptr, size, 0);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got > 0) left_ -= std::size_t(got);
      return got;
    }
  }
  ssize_t write(const char* ptr, size_t size) override { return sendAll(fd_, ptr, size) ? ssize_t(size) : -1; }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, false, ip, port); }
  ::socket_t socket() const override { return fd_; }

 private:
  int fd_;
  std::string buffered_;
  std::size_t offset_ = 0;
  std::size_t left_;  // bytes the request may still take
  Clock::time_point deadline_;
};

// cpp-httplib's pool, but the listening thread takes no new connection
// while every thread is busy: the rest wait in the system's queue, holding
// no file of ours.
class BoundedPool final : public httplib::TaskQueue {
 public:
  explicit BoundedPool(int threads) : pool_(std::size_t(threads)), slots_(threads) {}
  void enqueue(std::function<void()> work) override {
    slots_.acquire();
    pool_.enqueue([this, work = std::move(work)] {
      static thread_local const bool lowered = setThisThreadNice(kServerNiceness);
      (void)lowered;
      work();
      slots_.release();
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::counting_semaphore<> slots_;
};

const char kSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The call as the guests' API sees it; the body only once it has been read.
Call callOf(const httplib::Request& req, bool withBody) {
  Call call;
  call.method = req.method;
  call.target = req.target;
  call.search = req.get_param_value("q");
  call.host = req.get_header_value("Host");
  call.contentLength = req.get_header_value("Content-Length");
  call.chunked = req.has_header("Transfer-Encoding");
  call.compressed = req.has_header("Content-Encoding");
  call.peer = req.remote_addr;
  if (withBody) call.body = req.body;
  return call;
}

void put(const Reply& reply, httplib::Response& res) {
  res.status = reply.status;
  res.set_content(reply.body, reply.contentType.c_str());
}

class GuardedServer final : public httplib::Server {
 public:
  GuardedServer(Guests& guests, const Limits& limits) : guests_(guests), limits_(limits) {
    const int threads = limits.connections + kRefusingThreads;
    new_task_queue = [threads] { return new BoundedPool(threads); };
    set_payload_max_length(limits.bodyBytes);
    // SO_REUSEADDR alone: cpp-httplib's SO_REUSEPORT would let another
    // program of the user's bind the same port and take half the phones.
    set_socket_options([](::socket_t sock) {
      const int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Ranges are never answered (see dropRanges), so none are offered:
    // cpp-httplib offers them on HEAD.
    set_post_routing_handler([](const httplib::Request&, httplib::Response& res) { res.headers.erase("Accept-Ranges"); });
    set_default_headers({{"X-Content-Type-Options", "nosniff"},
                         {"Content-Security-Policy", kSecurityPolicy},
                         {"Referrer-Policy", "no-referrer"},
                         {"X-Frame-Options", "DENY"},
                         {"Cache-Control", "no-store"}});
    // The head decides every answer but those with a body, which is bounded
    // before a byte of it is read.
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      Reply reply;
      if (!guests_.answerHead(callOf(req, false), reply)) return HandlerResponse::Unhandled;
      put(reply, res);
      return HandlerResponse::Handled;
    });
    const auto withBody = [this](const httplib::Request& req, httplib::Response& res) {
      Reply reply;
      guests_.answerBody(callOf(req, true), reply);
      put(reply, res);
    };
    Post("/walk-in", withBody);
    Post(R"(/t/[0-9a-fA-F]{32}/request)", withBody);
    set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      res.set_content(res.status == 404 ? "Not found" : "The request was refused.",
                      "text/plain; charset=utf-8");
    });
  }

  void widenBacklog() { ::listen(svr_sock_, kBacklog); }

  // Cuts every connection; the threads serving them end at once.
  void cutAll() {
    std::lock_guard lock(socketsMutex_);
    stopping_ = true;
    for (const int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
  }

  Counts counts() const {
    std::lock_guard lock(socketsMutex_);
    return counts_;
  }

 private:
  // What a connection gets, by how many its address holds already.
  enum class Admission { Served, Refused, RefusedAtOnce };

  bool process_and_close_socket(::socket_t sock) override {
    std::string peer;
    int peerPort = 0;
    addressOf(sock, true, peer, peerPort);
    Admission admission = Admission::Served;
    {
      std::lock_guard lock(socketsMutex_);
      ++counts_.connections;
      if (stopping_) {
        ::close(sock);
        return false;
      }
      sockets_.insert(sock);
      // One phone, or one attacker, takes at most its share of the room;
      // its refusals past a few hold no thread while waiting for it.
      const int held = ++held_[peer];
      if (held > 2 * limits_.perAddress)
        admission = Admission::RefusedAtOnce;
      else if (held > limits_.perAddress)
        admission = Admission::Refused;
      if (admission != Admission::Served) ++counts_.refusedAddress;
    }
    // An answer goes out in a few writes (head, body): without this, each
    // after the first waits for the phone's delayed acknowledgement.
    const int noDelay = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (admission == Admission::Served) {
      const int active = active_.fetch_add(1) + 1;
      serve(sock, active);
      active_.fetch_sub(1);
    } else {
      refuseRaw(sock, 429, "Too Many Requests",
                "Too many connections from this device: close other pages of this site and try again.");
    }
    const auto release = [&] {
      std::lock_guard lock(socketsMutex_);
      const auto it = held_.find(peer);
      if (it != held_.end() && --it->second <= 0) held_.erase(it);
    };
    {
      std::lock_guard lock(socketsMutex_);
      sockets_.erase(sock);
    }
    // A phone's answered request no longer counts against it while the
    // connection lingers: on a busy machine the lingering ends late, and a
    // phone asking again at once was refused. A refusal counts until closed.
    if (admission == Admission::Served) release();
    if (admission == Admission::RefusedAtOnce)
      drainAndClose(sock);
    else
      lingerAndClose(sock);
    if (admission != Admission::Served) release();
    return true;
  }

  // When the head must be in: sooner while the server is busy, so idle and
  // slow connections make room for the phones waiting behind them.
  Clock::time_point headDeadline(Clock::time_point started) const {
    const bool busy = active_.load() > limits_.busyConnections;
    return started + std::chrono::milliseconds(busy ? std::min(limits_.busyHeadMs, limits_.headMs) : limits_.headMs);
  }

  void serve(int sock, int active) {
    if (active > limits_.connections) {
      count(&Counts::refusedBusy);
      refuseRaw(sock, 429, "Too Many Requests", "Too many phones at once: try again in a moment.");
      return;
    }
    std::string head;
    std::size_t headBytes = 0;
    const Clock::time_point started = Clock::now();
    switch (readHead(sock, head, headBytes, limits_.headBytes, [&] { return headDeadline(started); })) {
      case Head::Complete:
        dropRanges(head, headBytes);
        break;
      case Head::TooLarge:
        count(&Counts::headTooLarge);
        refuseRaw(sock, 413, "Payload Too Large", "The request's headers are too large.");
        return;
      case Head::TooSlow:
        count(&Counts::headTooSlow);
        refuseRaw(sock, 408, "Request Timeout", "The request took too long.");
        return;
      case Head::Closed:
        return;
    }
    GuardedStream stream(sock, std::move(head), headBytes + limits_.bodyBytes,
                         Clock::now() + std::chrono::milliseconds(limits_.bodyMs));
    bool closed = false;
    process_request(stream, true, closed, nullptr);
  }

  void count(std::size_t Counts::*which) {
    std::lock_guard lock(socketsMutex_);
    ++(counts_.*which);
  }

  Guests& guests_;
  const Limits limits_;
  std::atomic<int> active_{0};
  mutable std::mutex socketsMutex_;
  std::unordered_set<int> sockets_;
  std::unordered_map<std::string, int> held_;  // connections held, by the client's address
  bool stopping_ = false;
  Counts counts_;
};

class HttplibTransport final : public Transport {
 public:
  HttplibTransport(Guests& guests, const Limits& limits) : server_(guests, limits) {}
  ~HttplibTransport() override { HttplibTransport::stop(); }

  int bind(const std::string& host, int port, int& error) override {
    errno = 0;
    int bound = -1;
    if (port == 0)
      bound = server_.bind_to_any_port(host);
    else if (server_.bind_to_port(host, port))
      bound = port;
    if (bound <= 0) {
      error = errno;
      return 0;
    }
    server_.widenBacklog();
    error = 0;
    return bound;
  }

  void serve() override {
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() acts only on a server that runs: wait the moment until it does.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    while (!server_.is_running() && Clock::now() < deadline) std::this_thread::yield();
  }

  void stop() override {
    server_.stop();
    server_.cutAll();
    if (thread_.joinable()) thread_.join();
  }

  bool isRunning() const override { return server_.is_running(); }
  Counts counts() const override { return server_.counts(); }

 private:
  GuardedServer server_;
  std::thread thread_;
};

}  // namespace

}  // namespace melvora::requests::http

extern "C" [[gnu::visibility("default")]] melvora::requests::http::Transport* melvoraMakeHttpTransport(
    melvora::requests::http::Guests& guests, const melvora::requests::http::Limits& limits) {
  return new (std::nothrow) melvora::requests::http::HttplibTransport(guests, limits);
}
