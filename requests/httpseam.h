// The seam between the guests' API (requests/guestapi.h, in the windows)
// and the HTTP transport (requests/httptransport.cpp, the module
// melvora-httpserver.so, the only code that uses cpp-httplib). The module
// and what it links (OpenSSL, brotli) cost the loader milliseconds, so it is
// opened only when the host first starts the server (requests/requestserver.h).
//
// The two sides are separate modules whose names are hidden from each
// other: only plain data (standard strings and numbers) and calls of the
// virtual functions below cross it. No Qt here.
#pragma once

#include <cstddef>
#include <string>

namespace melvora::requests::http {

// One request as the transport read it, with the few headers the API
// looks at.
struct Call {
  std::string method;
  std::string target;         // as sent: the path and the query, nothing decoded
  std::string search;         // the query's "q", decoded ("" when absent)
  std::string host;           // the Host header
  std::string contentLength;  // the Content-Length header as sent ("" when absent)
  bool chunked = false;       // a Transfer-Encoding header came
  bool compressed = false;    // a Content-Encoding header came
  std::string peer;           // the client's address ("192.168.1.31")
  std::string body;           // in answerBody() only
};

struct Reply {
  int status = 200;
  std::string contentType;
  std::string body;
};

// What the guests get: answered on the transport's threads, any number at
// once.
class Guests {
 public:
  // Before any of the body is read: true with `reply` filled when the head
  // decides the answer (every call without a body, and every refusal);
  // false when the body, at most Limits::bodyBytes, is to be read and the
  // call answered by answerBody().
  virtual bool answerHead(const Call& call, Reply& reply) = 0;
  virtual void answerBody(const Call& call, Reply& reply) = 0;

 protected:
  ~Guests() = default;
};

struct Limits {
  std::size_t headBytes = 0;  // the request line and headers
  std::size_t bodyBytes = 0;
  int connections = 0;        // served at once
  int perAddress = 0;         // served at once from one client address
  int headMs = 0;             // for the head, from the connection's start
  int busyConnections = 0;    // served at once beyond which the server is busy
  int busyHeadMs = 0;         // for the head while the server is busy
  int bodyMs = 0;             // for the body, from the head's end
};

// What the transport has done, for the tests and the benchmarks.
struct Counts {
  std::size_t connections = 0;
  std::size_t refusedBusy = 0;   // 429 over the connection limit
  std::size_t refusedAddress = 0;  // 429 over the limit of one address
  std::size_t headTooLarge = 0;  // 413
  std::size_t headTooSlow = 0;   // 408
};

// The server over sockets. Threads: every call from one thread (the GUI's);
// none waits for a client.
class Transport {
 public:
  virtual ~Transport() = default;
  // Binds `host` (a numeric address) and `port` (0: a free one): the port
  // bound, or 0 with the system's error number in `error` (0 when it gave
  // none).
  virtual int bind(const std::string& host, int port, int& error) = 0;
  // Serves on threads of its own from the bound port; returns once serving.
  virtual void serve() = 0;
  // Cuts every connection and joins the threads, which then end at once.
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
  virtual Counts counts() const = 0;
};

// The module's one entry: a transport calling `guests`, which must outlive
// it. Null when it cannot be made.
using MakeTransport = Transport* (*)(Guests& guests, const Limits& limits);
inline constexpr char kMakeTransportSymbol[] = "melvoraMakeHttpTransport";
inline constexpr char kTransportModule[] = "melvora-httpserver.so";

}  // namespace melvora::requests::http
