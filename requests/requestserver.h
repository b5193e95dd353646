// The request server: the guests' page and its few routes
// (requests/guestinput.h, routeOf) over HTTP on the bar's network. What a
// call is answered is the guests' API's (requests/guestapi.h); the sockets
// and the limits below are the transport's, cpp-httplib on threads of its
// own in the module melvora-httpserver.so (requests/httptransport.cpp),
// opened the first time a server starts (platform/modulefile.h: beside the
// program file, or in its library folder once installed), never before.
// Anyone on that network can reach it, so every byte it reads is hostile
// and every limit is ours:
//
//   request line and headers   at most 8 KiB, all in within 10 s of the
//                              connection's start (2 s while more than 32
//                              connections are served), else 413 / 408
//   body                       at most 4 KiB with a Content-Length, in
//                              within 10 s of the headers, else 413; no
//                              chunked (411) or compressed (415) bodies
//   connections                at most 64 served at once; the next ones
//                              get 429 at once; beyond those, new ones wait
//                              in the system's queue, no file is opened
//   from one address           at most 8 served at once (a phone's browser
//                              opens up to 6), the next 8 get 429, any more
//                              are closed at once: one phone or one attacker
//                              cannot take the others' room
//   Range header               ignored: every answer is the whole resource
//                              (a multipart answer to many ranges would be
//                              many times larger than what it answers)
//   Host header                the served address and port only (421)
//   per table                  the board's limits (429)
//   search answers             at most `searchCap` songs
// A refusal is a short text ({"error": ...} on the JSON routes); the server
// goes on serving. Every answer closes its connection (no idle connection
// holds a thread), says nosniff, no referrer (the link holds the table's
// token), no caching, and a Content Security Policy that allows the page's
// own style and script files and nothing else (no inline script, no outside
// resource, no framing). Answers name songs by id, artist and title only.
//
// Threads: start() and stop() from one thread (the GUI's); neither waits
// for a client: start() opens the module the first time (milliseconds),
// binds and returns, stop() cuts every connection and joins threads that
// then end at once. The server's threads read the board and the catalog
// (both safe from any thread), never a window, and post nothing to it.
// They run at the lowest normal priority (nice 19), so the window and
// playback come first.
#pragma once

#include "library/songcatalog.h"

#include <QHostAddress>
#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace melvora::requests {

class RequestBoard;

// The catalog to search and check ids against, the latest one (from any
// thread): LibraryBuilder::catalog() in the program.
using CatalogSource = std::function<std::shared_ptr<const SongCatalog>()>;

struct ServerLimits {
  std::size_t headBytes = 8 * 1024;
  std::size_t bodyBytes = 4 * 1024;
  int connections = 64;
  int perAddress = 8;
  int headMs = 10'000;
  int busyConnections = 32;
  int busyHeadMs = 2'000;
  int bodyMs = 10'000;
  std::size_t searchCap = 50;
};

// What the server has done, for the tests and the benchmarks.
struct ServerCounts {
  std::size_t connections = 0;
  std::size_t refusedBusy = 0;      // 429 over the connection limit
  std::size_t refusedAddress = 0;   // 429 over the limit of one address
  std::size_t headTooLarge = 0;     // 413
  std::size_t headTooSlow = 0;      // 408
  std::size_t wrongHost = 0;        // 421
};

class GuestApi;

namespace http {
class Transport;
}

class RequestServer {
 public:
  // `transportModule`: the transport's file; "" finds melvora-httpserver.so
  // where the program's modules are.
  RequestServer(RequestBoard& board, CatalogSource catalog, ServerLimits limits = {},
                std::string transportModule = {});
  ~RequestServer();
  RequestServer(const RequestServer&) = delete;
  RequestServer& operator=(const RequestServer&) = delete;

  struct Started {
    bool ok = false;
    QString error;  // why not ("Address already in use", the module that cannot be loaded)
  };
  // Serves on `address` and `port` (0: a free port, see port()).
  Started start(const QHostAddress& address, quint16 port);
  void stop();
  bool isRunning() const;

  QHostAddress address() const { return address_; }
  quint16 port() const { return port_; }
  // "http://192.168.1.20:8080" (an IPv6 address in brackets).
  QString baseUrl() const;

  ServerCounts counts() const;

 private:
  RequestBoard& board_;
  CatalogSource catalog_;
  ServerLimits limits_;
  std::string transportModule_;
  // The transport calls the API: made before it, gone after it.
  std::unique_ptr<GuestApi> api_;
  std::unique_ptr<http::Transport> transport_;
  QHostAddress address_;
  quint16 port_ = 0;
};

// The address a guest's phone opens, for `address` and `port`.
QString serverUrl(const QHostAddress& address, quint16 port);

}  // namespace melvora::requests
