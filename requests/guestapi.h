// The guests' API: what the request server answers to one call, decided
// from the call alone (requests/httpseam.h) with no socket in sight. The
// routes of requests/guestinput.h, the Host check, the bounds on a body
// before it is read, the board's and the catalog's answers as JSON, and the
// guests' page with its style and script. The transport
// (requests/httptransport.cpp) calls it for every request it reads.
//
// Threads: made and given its port on the GUI thread before the transport
// serves; then answers on the transport's threads, any number at once. It
// reads the board and the catalog (both safe from any thread), never a
// window, and posts nothing to one.
#pragma once

#include "requests/httpseam.h"
#include "requests/requestserver.h"

#include <QHostAddress>

#include <atomic>
#include <cstddef>
#include <string>

namespace melvora::requests {

class GuestApi final : public http::Guests {
 public:
  GuestApi(RequestBoard& board, CatalogSource catalog, std::size_t bodyBytes, std::size_t searchCap,
           const QHostAddress& address);
  GuestApi(const GuestApi&) = delete;
  GuestApi& operator=(const GuestApi&) = delete;

  // The port bound, before the transport serves: the Host header must name it.
  void setPort(quint16 port) { port_ = port; }

  bool answerHead(const http::Call& call, http::Reply& reply) override;
  void answerBody(const http::Call& call, http::Reply& reply) override;

  // Calls refused for naming another host (421).
  std::size_t wrongHost() const { return wrongHost_.load(); }

 private:
  void search(const QByteArray& token, const http::Call& call, http::Reply& reply) const;
  void status(const QByteArray& token, http::Reply& reply) const;
  void songRequest(const QByteArray& token, const http::Call& call, http::Reply& reply) const;
  void walkIn(const http::Call& call, http::Reply& reply) const;

  RequestBoard& board_;
  const CatalogSource catalog_;
  const std::size_t bodyBytes_;
  const std::size_t searchCap_;
  const QHostAddress address_;
  quint16 port_ = 0;
  std::string page_;
  std::string style_;
  std::string script_;
  std::atomic<std::size_t> wrongHost_{0};
};

}  // namespace melvora::requests
