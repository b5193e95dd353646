// A phone as the tests play it: raw bytes over a TCP connection to the
// request server on the loopback, so a test can send exactly what a hostile
// guest would (broken heads, slow bytes, wrong hosts), and the answer read
// back whole. Plus the small catalog the server tests search.
#pragma once

#include "library/songcatalog.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace melvora::test {

struct HttpAnswer {
  int status = 0;          // 0: no answer (the connection closed or timed out)
  std::string head;        // status line and headers
  std::string body;
  std::string header(std::string_view name) const;  // "" when absent; the name's case ignored
};

// Parses an answer read from a connection.
HttpAnswer parseAnswer(const std::string& raw);

// A connection to 127.0.0.1:port, from the loopback address `from`
// ("127.0.0.2": another phone to the server); closes when destroyed.
class GuestConnection {
 public:
  explicit GuestConnection(quint16 port, const std::string& from = "127.0.0.1");
  ~GuestConnection();
  GuestConnection(const GuestConnection&) = delete;
  GuestConnection& operator=(const GuestConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(std::string_view bytes);
  // Whether the server has sent something or closed, within `wait`.
  bool readable(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) const;
  // Reads until the server closes or `timeout` passes.
  HttpAnswer answer(std::chrono::milliseconds timeout = std::chrono::seconds(15));

 private:
  int fd_ = -1;
};

// One request, sent whole; its answer.
HttpAnswer ask(quint16 port, std::string_view bytes,
                    std::chrono::milliseconds timeout = std::chrono::seconds(15));
// The same from the loopback address `from`.
HttpAnswer askFrom(const std::string& from, quint16 port, std::string_view bytes,
                   std::chrono::milliseconds timeout = std::chrono::seconds(15));

// "GET <target> HTTP/1.1" with Host 127.0.0.1:port, and a JSON body for POST.
std::string getRequest(quint16 port, std::string_view target);
std::string postRequest(quint16 port, std::string_view target, std::string_view json);

// Songs under /songs/ (no disk): Queen, Beyoncé, ABBA, and `extra` more
// named "Artist N - Song N".
std::shared_ptr<const SongCatalog> guestCatalog(int extra = 0);

// The request server's module as this build made it, for RequestHost::Parts.
QString httpServerModule();

}  // namespace melvora::test
