// What a guest's phone sends, decoded and checked before anything else of the
// program sees it. Everything here reads hostile bytes: any input gives an
// answer (a value or a refusal), never a crash, never unbounded work.
//
//  - Guest text (a name, a search): UTF-8 as sent (a broken sequence reads
//    as U+FFFD), line breaks and tabs as spaces, every other control and
//    format character dropped (C0/C1 controls, bidi overrides, zero-width
//    marks; the zero-width joiner stays, emoji sequences need it), runs of
//    spaces as one, spaces around it dropped, then cut to its limit in
//    characters without splitting a character. It is shown as text only.
//  - A table token: 32 hexadecimal digits (128 bits); upper case reads as
//    lower. Anything else is no token.
//  - A request's body: a JSON object {"song": "<song id>", "name": "..."}
//    with the name optional; a walk-in's: {"name": "..."} with the name
//    required (not empty once cleaned). Other members are ignored; a body
//    that is not such an object is refused with a short reason.
//  - Where a request goes (routeOf): the guest routes and nothing else,
//    matched exactly on the decoded path; anything with "..", a second
//    slash, an encoded character left over or a query in the wrong place is
//    no route.
//      GET  /                  the walk-in page
//      GET  /t/<token>         a table's page
//      GET  /page.css, /page.js   what the pages use
//      GET  /t/<token>/search  songs (?q=words)
//      GET  /t/<token>/requests   the table's requests and place in line
//      POST /t/<token>/request    a request {"song", "name"}
//      POST /walk-in           a walk-in's token {"name"}
//  - The Host header: must name the address and port the server listens on
//    (an IPv6 address in brackets; the port may be left out only for 80),
//    so a page of another site that a guest's browser resolved to this
//    address (DNS rebinding) is refused.
//
// Pure functions; any thread.
#pragma once

#include "library/songcatalog.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>
#include <variant>

namespace melvora::requests {

inline constexpr int kNameMaxChars = 40;
inline constexpr int kSearchMaxChars = 100;

// The cleaned form of a guest's text (see above).
QString cleanGuestText(QByteArrayView utf8, int maxChars);
QString cleanGuestText(QStringView text, int maxChars);

// A table's token in its text form (32 lower-case hexadecimal digits), or
// nullopt.
std::optional<QByteArray> parseToken(std::string_view text);

struct SongRequestBody {
  SongId song;
  QString name;  // cleaned; may be empty
};
struct WalkInBody {
  QString name;  // cleaned, never empty
};
// Why a body was refused, for the answer ("The body is not JSON").
struct BodyError {
  QString reason;
};

std::variant<SongRequestBody, BodyError> parseSongRequestBody(QByteArrayView body);
std::variant<WalkInBody, BodyError> parseWalkInBody(QByteArrayView body);

enum class RouteKind { NotFound, WalkInPage, TablePage, Style, Script, Search, Status, Request, WalkIn };
struct Route {
  RouteKind kind = RouteKind::NotFound;
  QByteArray token;  // for the table routes
};
Route routeOf(std::string_view method, std::string_view path);

// True when `host` (the Host header's value) names `address` and `port`.
bool hostMatches(std::string_view host, const QHostAddress& address, quint16 port);

}  // namespace melvora::requests
