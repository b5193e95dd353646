#include "requests/requestserver.h"

#include "platform/threadpriority.h"
#include "requests/guestinput.h"
#include "requests/requestboard.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <unordered_set>

namespace melvora::requests {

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

const char kSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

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
// ends.
Head readHead(int fd, std::string& buffer, std::size_t& end, std::size_t limit, Clock::time_point deadline) {
  char chunk[4096];
  std::size_t scanned = 0;
  for (;;) {
    end = headEnd(buffer, scanned >= 3 ? scanned - 3 : 0);
    if (end != std::string::npos) return end <= limit ? Head::Complete : Head::TooLarge;
    if (buffer.size() >= limit) return Head::TooLarge;
    scanned = buffer.size();
    if (!waitFor(fd, POLLIN, deadline)) return msUntil(deadline) == 0 ? Head::TooSlow : Head::Closed;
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

std::string toStd(const QByteArray& bytes) { return std::string(bytes.constData(), std::size_t(bytes.size())); }

std::string resourceText(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return std::string();
  return toStd(file.readAll());
}

void answerJson(httplib::Response& res, int status, const QJsonObject& object) {
  res.status = status;
  res.set_content(toStd(QJsonDocument(object).toJson(QJsonDocument::Compact)), "application/json; charset=utf-8");
}

void refuse(httplib::Response& res, int status, const QString& reason, bool json) {
  if (json) {
    answerJson(res, status, QJsonObject{{QStringLiteral("error"), reason}});
  } else {
    res.status = status;
    res.set_content(toStd(reason.toUtf8()), "text/plain; charset=utf-8");
  }
}

bool isJsonRoute(RouteKind kind) {
  return kind == RouteKind::Search || kind == RouteKind::Status || kind == RouteKind::Request ||
         kind == RouteKind::WalkIn;
}

QJsonObject songJson(const SongCatalog& catalog, std::size_t index) {
  const Song song = catalog.song(index);
  return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(song.id.text())},
                     {QStringLiteral("artist"), song.artist},
                     {QStringLiteral("title"), song.title}};
}


// The path as sent, before the query: routes are matched on it, never on a
// decoded form ("%2F" or "%2e%2e" is no route).
std::string_view rawPath(const httplib::Request& req) {
  const std::string_view target = req.target;
  return target.substr(0, target.find('?'));
}

// The most requests a table's page lists.
constexpr std::size_t kStatusShown = 20;

}  // namespace

QString serverUrl(const QHostAddress& address, quint16 port) {
  QString host = address.toString();
  if (address.protocol() == QAbstractSocket::IPv6Protocol) host = u'[' + host + u']';
  return QStringLiteral("http://%1:%2").arg(host).arg(port);
}

class RequestServer::Http final : public httplib::Server {
 public:
  Http(RequestServer& owner, const QHostAddress& address) : owner_(owner), address_(address) {
    page_ = resourceText(QStringLiteral(":/requests/page.html"));
    style_ = resourceText(QStringLiteral(":/requests/page.css"));
    script_ = resourceText(QStringLiteral(":/requests/page.js"));
    const int threads = owner.limits_.connections + kRefusingThreads;
    new_task_queue = [threads] { return new BoundedPool(threads); };
    set_payload_max_length(owner.limits_.bodyBytes);
    // SO_REUSEADDR alone: cpp-httplib's SO_REUSEPORT would let another
    // program of the user's bind the same port and take half the phones.
    set_socket_options([](::socket_t sock) {
      const int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    set_default_headers({{"X-Content-Type-Options", "nosniff"},
                         {"Content-Security-Policy", kSecurityPolicy},
                         {"Referrer-Policy", "no-referrer"},
                         {"X-Frame-Options", "DENY"},
                         {"Cache-Control", "no-store"}});
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return preRoute(req, res); });
    Post("/walk-in", [this](const httplib::Request& req, httplib::Response& res) { walkIn(req, res); });
    Post(R"(/t/[0-9a-fA-F]{32}/request)",
         [this](const httplib::Request& req, httplib::Response& res) { songRequest(req, res); });
    set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      res.set_content(res.status == 404 ? "Not found" : "The request was refused.",
                      "text/plain; charset=utf-8");
    });
  }

  void widenBacklog() { ::listen(svr_sock_, kBacklog); }
  // The port bound, before the server starts listening.
  void setPort(quint16 port) { port_ = port; }

  // Cuts every connection; the threads serving them end at once.
  void cutAll() {
    std::lock_guard lock(socketsMutex_);
    stopping_ = true;
    for (const int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
  }

  ServerCounts counts() const {
    std::lock_guard lock(socketsMutex_);
    return counts_;
  }

  std::thread thread;

 private:
  bool process_and_close_socket(::socket_t sock) override {
    {
      std::lock_guard lock(socketsMutex_);
      ++counts_.connections;
      if (stopping_) {
        ::close(sock);
        return false;
      }
      sockets_.insert(sock);
    }
    // An answer goes out in a few writes (head, body): without this, each
    // after the first waits for the phone's delayed acknowledgement.
    const int noDelay = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    const int active = active_.fetch_add(1) + 1;
    serve(sock, active);
    active_.fetch_sub(1);
    {
      std::lock_guard lock(socketsMutex_);
      sockets_.erase(sock);
    }
    lingerAndClose(sock);
    return true;
  }

  void serve(int sock, int active) {
    const ServerLimits& limits = owner_.limits_;
    if (active > limits.connections) {
      count(&ServerCounts::refusedBusy);
      refuseRaw(sock, 429, "Too Many Requests", "Too many phones at once: try again in a moment.");
      return;
    }
    std::string head;
    std::size_t headBytes = 0;
    const Clock::time_point started = Clock::now();
    switch (readHead(sock, head, headBytes, limits.headBytes, started + std::chrono::milliseconds(limits.headMs))) {
      case Head::Complete:
        break;
      case Head::TooLarge:
        count(&ServerCounts::headTooLarge);
        refuseRaw(sock, 413, "Payload Too Large", "The request's headers are too large.");
        return;
      case Head::TooSlow:
        count(&ServerCounts::headTooSlow);
        refuseRaw(sock, 408, "Request Timeout", "The request took too long.");
        return;
      case Head::Closed:
        return;
    }
    GuardedStream stream(sock, std::move(head), headBytes + limits.bodyBytes,
                         Clock::now() + std::chrono::milliseconds(limits.bodyMs));
    bool closed = false;
    process_request(stream, true, closed, nullptr);
  }

  void count(std::size_t ServerCounts::*which) {
    std::lock_guard lock(socketsMutex_);
    ++(counts_.*which);
  }

  HandlerResponse preRoute(const httplib::Request& req, httplib::Response& res) {
    if (!hostMatches(req.get_header_value("Host"), address_, port_)) {
      count(&ServerCounts::wrongHost);
      refuse(res, 421, QStringLiteral("This address is not served here."), false);
      return HandlerResponse::Handled;
    }
    const Route route = routeOf(req.method, rawPath(req));
    const bool json = isJsonRoute(route.kind);
    switch (route.kind) {
      case RouteKind::NotFound:
        refuse(res, 404, QStringLiteral("Not found"), false);
        return HandlerResponse::Handled;
      case RouteKind::Style:
        res.set_content(style_, "text/css; charset=utf-8");
        return HandlerResponse::Handled;
      case RouteKind::Script:
        res.set_content(script_, "text/javascript; charset=utf-8");
        return HandlerResponse::Handled;
      case RouteKind::WalkInPage:
        if (!owner_.board_.walkInsOpen())
          refuse(res, 404, QStringLiteral("Ask the host for the link on your table's card."), false);
        else
          res.set_content(page_, "text/html; charset=utf-8");
        return HandlerResponse::Handled;
      case RouteKind::TablePage:
        if (!owner_.board_.table(route.token))
          refuse(res, 404, QStringLiteral("This table's link is not valid tonight: ask the host for a new card."),
                 false);
        else
          res.set_content(page_, "text/html; charset=utf-8");
        return HandlerResponse::Handled;
      case RouteKind::Search:
        search(route.token, req, res);
        return HandlerResponse::Handled;
      case RouteKind::Status:
        status(route.token, res);
        return HandlerResponse::Handled;
      case RouteKind::Request:
      case RouteKind::WalkIn:
        break;
    }
    // A body, then: bounded before a byte of it is read.
    if (req.has_header("Transfer-Encoding")) {
      refuse(res, 411, QStringLiteral("Send the body with a Content-Length."), json);
      return HandlerResponse::Handled;
    }
    if (req.has_header("Content-Encoding")) {
      refuse(res, 415, QStringLiteral("Compressed bodies are not taken."), json);
      return HandlerResponse::Handled;
    }
    const std::string length = req.get_header_value("Content-Length");
    if (length.empty() || length.size() > 9 || length.find_first_not_of("0123456789") != std::string::npos) {
      refuse(res, length.size() > 9 ? 413 : 411, QStringLiteral("Send the body with a Content-Length."), json);
      return HandlerResponse::Handled;
    }
    if (std::stoul(length) > owner_.limits_.bodyBytes) {
      refuse(res, 413, QStringLiteral("The request is too large."), json);
      return HandlerResponse::Handled;
    }
    return HandlerResponse::Unhandled;
  }

  void search(const QByteArray& token, const httplib::Request& req, httplib::Response& res) {
    if (!owner_.board_.table(token)) {
      refuse(res, 404, QStringLiteral("This table's link is not valid tonight."), true);
      return;
    }
    const QString words = cleanGuestText(QByteArrayView(req.get_param_value("q")), kSearchMaxChars);
    const std::shared_ptr<const SongCatalog> catalog = owner_.catalog_();
    QJsonArray songs;
    bool more = false;
    if (catalog && !words.isEmpty()) {
      const std::size_t cap = owner_.limits_.searchCap;
      const std::vector<std::size_t> found = catalog->search(words, cap + 1);
      more = found.size() > cap;
      for (std::size_t i = 0; i < found.size() && i < cap; ++i) songs.push_back(songJson(*catalog, found[i]));
    }
    answerJson(res, 200, QJsonObject{{QStringLiteral("songs"), songs}, {QStringLiteral("more"), more}});
  }

  void status(const QByteArray& token, httplib::Response& res) {
    const std::optional<TableStatus> status = owner_.board_.status(token);
    if (!status) {
      refuse(res, 404, QStringLiteral("This table's link is not valid tonight."), true);
      return;
    }
    QJsonArray requests;
    for (std::size_t i = 0; i < status->requests.size() && i < kStatusShown; ++i) {
      const GuestRequest& r = status->requests[i];
      requests.push_back(QJsonObject{{QStringLiteral("song"), QString::fromLatin1(r.song.text())},
                                     {QStringLiteral("artist"), r.artist},
                                     {QStringLiteral("title"), r.title},
                                     {QStringLiteral("name"), r.guest},
                                     {QStringLiteral("state"), requestStateText(r.state)}});
    }
    QJsonObject answer{{QStringLiteral("table"), status->table.walkIn ? status->table.guest : status->table.name},
                       {QStringLiteral("walkIn"), status->table.walkIn},
                       {QStringLiteral("requests"), requests}};
    answer.insert(QStringLiteral("place"), status->place ? QJsonValue(*status->place) : QJsonValue());
    const BoardLimits limits = owner_.board_.limits();
    answer.insert(QStringLiteral("waitingLimit"), limits.waiting);
    answerJson(res, 200, answer);
  }

  void songRequest(const httplib::Request& req, httplib::Response& res) {
    const Route route = routeOf(req.method, rawPath(req));
    const auto body = parseSongRequestBody(QByteArrayView(req.body));
    if (const auto* error = std::get_if<BodyError>(&body)) {
      refuse(res, 400, error->reason, true);
      return;
    }
    const auto& wanted = std::get<SongRequestBody>(body);
    const std::shared_ptr<const SongCatalog> catalog = owner_.catalog_();
    const SongCatalog empty;
    const RequestBoard::Submission done =
        owner_.board_.submit(route.token, wanted.song, wanted.name, catalog ? *catalog : empty);
    const BoardLimits limits = owner_.board_.limits();
    switch (done.outcome) {
      case Submitted::Added:
        answerJson(res, 200, QJsonObject{{QStringLiteral("state"), QStringLiteral("waiting")}});
        return;
      case Submitted::UnknownTable:
        refuse(res, 404, QStringLiteral("This table's link is not valid tonight."), true);
        return;
      case Submitted::UnknownSong:
        refuse(res, 404, QStringLiteral("That song is not in the library."), true);
        return;
      case Submitted::TooFast:
        refuse(res, 429, QStringLiteral("Too many requests from this table: wait a minute."), true);
        return;
      case Submitted::TooManyWaiting:
        refuse(res, 429,
               QStringLiteral("This table has %1 songs waiting for the host: wait until one is taken.")
                   .arg(limits.waiting),
               true);
        return;
    }
  }

  void walkIn(const httplib::Request& req, httplib::Response& res) {
    if (!owner_.board_.walkInsOpen()) {
      refuse(res, 404, QStringLiteral("Not found"), true);
      return;
    }
    const auto body = parseWalkInBody(QByteArrayView(req.body));
    if (const auto* error = std::get_if<BodyError>(&body)) {
      refuse(res, 400, error->reason, true);
      return;
    }
    const RequestBoard::Joined joined =
        owner_.board_.joinWalkIn(std::get<WalkInBody>(body).name, QHostAddress(QString::fromStdString(req.remote_addr)));
    switch (joined.refused) {
      case WalkInRefused::None:
        answerJson(res, 200, QJsonObject{{QStringLiteral("link"), QStringLiteral("/t/") + QString::fromLatin1(*joined.token)}});
        return;
      case WalkInRefused::Closed:
        refuse(res, 404, QStringLiteral("Not found"), true);
        return;
      case WalkInRefused::AddressLimit:
      case WalkInRefused::NightLimit:
        refuse(res, 429, QStringLiteral("No more walk-in guests can join from here tonight: ask the host."), true);
        return;
    }
  }

  RequestServer& owner_;
  const QHostAddress address_;
  quint16 port_ = 0;
  std::string page_;
  std::string style_;
  std::string script_;
  std::atomic<int> active_{0};
  mutable std::mutex socketsMutex_;
  std::unordered_set<int> sockets_;
  bool stopping_ = false;
  ServerCounts counts_;
};

RequestServer::RequestServer(RequestBoard& board, CatalogSource catalog, ServerLimits limits)
    : board_(board), catalog_(std::move(catalog)), limits_(limits) {}

RequestServer::~RequestServer() { stop(); }

RequestServer::Started RequestServer::start(const QHostAddress& address, quint16 port) {
  stop();
  auto http = std::make_unique<Http>(*this, address);
  const std::string host = address.toString().toStdString();
  errno = 0;
  int bound = -1;
  if (port == 0)
    bound = http->bind_to_any_port(host);
  else if (http->bind_to_port(host, port))
    bound = port;
  if (bound <= 0) {
    const int error = errno;
    return {false, error != 0 ? qt_error_string(error) : QStringLiteral("The address cannot be used")};
  }
  http->widenBacklog();
  http->setPort(quint16(bound));
  Http* const serving = http.get();
  http->thread = std::thread([serving] { serving->listen_after_bind(); });
  // stop() acts only on a server that runs: wait the moment until it does.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
  while (!http->is_running() && Clock::now() < deadline) std::this_thread::yield();
  http_ = std::move(http);
  address_ = address;
  port_ = quint16(bound);
  return {true, QString()};
}

void RequestServer::stop() {
  if (!http_) return;
  http_->stop();
  http_->cutAll();
  if (http_->thread.joinable()) http_->thread.join();
  http_.reset();
}

bool RequestServer::isRunning() const { return http_ && http_->is_running(); }

QString RequestServer::baseUrl() const { return serverUrl(address_, port_); }

ServerCounts RequestServer::counts() const { return http_ ? http_->counts() : ServerCounts{}; }

}  // namespace melvora::requests
