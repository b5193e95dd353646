/*
 * Answers guests' HTTP calls from the parsed call alone. answerHead checks the Host header, routes
 * the path and answers every route that has no body at once. For the two POST routes it only
 * bounds the declared body and returns false; answerBody then parses the body and passes it to the
 * board. API routes answer JSON, with an error member when refused, and pages answer plain text or
 * HTML. The page, style and script are read from resources once, at construction.
 */
#include "requests/guestapi.h"

#include "common/textrules.h"
#include "requests/guestinput.h"
#include "requests/requestboard.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string_view>

namespace melvora::requests {

namespace {

// The most requests a table's page lists.
constexpr std::size_t kStatusShown = 20;

// Copies exactly size() bytes, so a zero byte inside the data does not end the string.
std::string toStd(const QByteArray& bytes) { return std::string(bytes.constData(), std::size_t(bytes.size())); }

std::string resourceText(const QString& name) {
  QFile file(name);
  // A resource that cannot be opened gives an empty string, which is then served as an empty page,
  // style or script.
  if (!file.open(QIODevice::ReadOnly)) return std::string();
  return toStd(file.readAll());
}

void content(http::Reply& reply, std::string body, const char* type) {
  reply.body = std::move(body);
  reply.contentType = type;
}

void answerJson(http::Reply& reply, int status, const QJsonObject& object) {
  reply.status = status;
  content(reply, toStd(QJsonDocument(object).toJson(QJsonDocument::Compact)), "application/json; charset=utf-8");
}

void refuse(http::Reply& reply, int status, const QString& reason, bool json) {
  if (json) {
    answerJson(reply, status, QJsonObject{{QStringLiteral("error"), reason}});
  } else {
    reply.status = status;
    content(reply, toStd(reason.toUtf8()), "text/plain; charset=utf-8");
  }
}

// The four routes whose answers, refusals included, are JSON.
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
Route routeOfCall(const http::Call& call) {
  // find gives npos when there is no query, and substr(0, npos) keeps the whole target:
  // "/t/<token>/search?q=abba" routes as "/t/<token>/search".
  const std::string_view target = call.target;
  return routeOf(call.method, target.substr(0, target.find('?')));
}

}  // namespace

GuestApi::GuestApi(RequestBoard& board, CatalogSource catalog, std::size_t bodyBytes, std::size_t searchCap,
                   const QHostAddress& address)
    : board_(board), catalog_(std::move(catalog)), bodyBytes_(bodyBytes), searchCap_(searchCap), address_(address) {
  // Read once here; each answer copies the stored text into its reply.
  page_ = resourceText(QStringLiteral(":/requests/page.html"));
  style_ = resourceText(QStringLiteral(":/requests/page.css"));
  script_ = resourceText(QStringLiteral(":/requests/page.js"));
}

// Returns true when the head alone completes the reply. It returns false only for the request and
// walk-in routes, and only after their declared length has passed every check below.
bool GuestApi::answerHead(const http::Call& call, http::Reply& reply) {
  // The Host check comes before routing, so a call naming another host gets 421 and is counted,
  // whatever its path.
  if (!hostMatches(call.host, address_, port_)) {
    wrongHost_.fetch_add(1);
    refuse(reply, 421, QStringLiteral("This address is not served here."), false);
    return true;
  }
  const Route route = routeOfCall(call);
  const bool json = isJsonRoute(route.kind);
  switch (route.kind) {
    case RouteKind::NotFound:
      refuse(reply, 404, QStringLiteral("Not found"), false);
      return true;
    case RouteKind::Style:
      content(reply, style_, "text/css; charset=utf-8");
      return true;
    case RouteKind::Script:
      content(reply, script_, "text/javascript; charset=utf-8");
      return true;
    case RouteKind::WalkInPage:
      // The walk-in page exists only while walk-ins are open.
      if (!board_.walkInsOpen())
        refuse(reply, 404, QStringLiteral("Ask the host for the link on your table's card."), false);
      else
        content(reply, page_, "text/html; charset=utf-8");
      return true;
    case RouteKind::TablePage:
      if (!board_.table(route.token))
        refuse(reply, 404, QStringLiteral("This table's link is not valid tonight: ask the host for a new card."),
               false);
      else
        content(reply, page_, "text/html; charset=utf-8");
      return true;
    case RouteKind::Search:
      search(route.token, call, reply);
      return true;
    case RouteKind::Status:
      status(route.token, reply);
      return true;
    case RouteKind::Request:
    case RouteKind::WalkIn:
      break;
  }
  // A body, then: bounded before a byte of it is read.
  if (call.chunked) {
    refuse(reply, 411, QStringLiteral("Send the body with a Content-Length."), json);
    return true;
  }
  if (call.compressed) {
    refuse(reply, 415, QStringLiteral("Compressed bodies are not taken."), json);
    return true;
  }
  const std::string& length = call.contentLength;
  // The length must be 1 to 9 decimal digits. Ten or more digits means at least a billion bytes
  // and gets 413 at once. An empty value or one with a non-digit ("12a", "-1") gets 411. Nine
  // digits stay below 10^9, so the stoul below cannot overflow.
  if (length.empty() || length.size() > 9 || length.find_first_not_of("0123456789") != std::string::npos) {
    refuse(reply, length.size() > 9 ? 413 : 411, QStringLiteral("Send the body with a Content-Length."), json);
    return true;
  }
  // With bodyBytes_ 4096, "4096" passes and "4097" is refused with 413.
  if (std::stoul(length) > bodyBytes_) {
    refuse(reply, 413, QStringLiteral("The request is too large."), json);
    return true;
  }
  return false;
}

void GuestApi::answerBody(const http::Call& call, http::Reply& reply) {
  const Route route = routeOfCall(call);
  // The route is worked out again from the same call; any other route gets a plain-text 404.
  if (route.kind == RouteKind::Request)
    songRequest(route.token, call, reply);
  else if (route.kind == RouteKind::WalkIn)
    walkIn(call, reply);
  else
    refuse(reply, 404, QStringLiteral("Not found"), false);
}

void GuestApi::search(const QByteArray& token, const http::Call& call, http::Reply& reply) const {
  if (!board_.table(token)) {
    refuse(reply, 404, QStringLiteral("This table's link is not valid tonight."), true);
    return;
  }
  const QString words = cleanGuestText(QByteArrayView(call.search), kSearchMaxChars);
  const std::shared_ptr<const SongCatalog> catalog = catalog_();
  QJsonArray songs;
  bool more = false;
  // With no catalog, or no words left after cleaning, the answer is an empty list with more set to
  // false.
  if (catalog && !words.isEmpty()) {
    // One more than the cap is asked for only to learn whether more exist. With searchCap_ 25,
    // finding 26 gives 25 songs and more true; finding 25 gives 25 songs and more false.
    const std::vector<std::size_t> found = catalog->search(words, searchCap_ + 1);
    more = found.size() > searchCap_;
    for (std::size_t i = 0; i < found.size() && i < searchCap_; ++i) songs.push_back(songJson(*catalog, found[i]));
  }
  answerJson(reply, 200, QJsonObject{{QStringLiteral("songs"), songs}, {QStringLiteral("more"), more}});
}

void GuestApi::status(const QByteArray& token, http::Reply& reply) const {
  const std::optional<TableStatus> status = board_.status(token);
  if (!status) {
    refuse(reply, 404, QStringLiteral("This table's link is not valid tonight."), true);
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
  // A walk-in table shows its guest's name; any other table shows its own name.
  QJsonObject answer{{QStringLiteral("table"), status->table.walkIn ? status->table.guest : status->table.name},
                     {QStringLiteral("walkIn"), status->table.walkIn},
                     {QStringLiteral("requests"), requests}};
  // place is JSON null when the board gives none.
  answer.insert(QStringLiteral("place"), status->place ? QJsonValue(*status->place) : QJsonValue());
  const BoardLimits limits = board_.limits();
  answer.insert(QStringLiteral("waitingLimit"), limits.waiting);
  answerJson(reply, 200, answer);
}

void GuestApi::songRequest(const QByteArray& token, const http::Call& call, http::Reply& reply) const {
  const auto body = parseSongRequestBody(QByteArrayView(call.body));
  if (const auto* error = std::get_if<BodyError>(&body)) {
    refuse(reply, 400, error->reason, true);
    return;
  }
  const auto& wanted = std::get<SongRequestBody>(body);
  const std::shared_ptr<const SongCatalog> catalog = catalog_();
  // Without a catalog, the board is given an empty one, so submit still runs and decides the
  // outcome.
  const SongCatalog empty;
  const RequestBoard::Submission done = board_.submit(token, wanted.song, wanted.name, catalog ? *catalog : empty);
  // The limits are read for the TooManyWaiting text, which names the board's waiting limit.
  const BoardLimits limits = board_.limits();
  switch (done.outcome) {
    case Submitted::Added:
      answerJson(reply, 200, QJsonObject{{QStringLiteral("state"), QStringLiteral("waiting")}});
      return;
    case Submitted::UnknownTable:
      refuse(reply, 404, QStringLiteral("This table's link is not valid tonight."), true);
      return;
    case Submitted::UnknownSong:
      refuse(reply, 404, QStringLiteral("That song is not in the library."), true);
      return;
    case Submitted::TooFast:
      refuse(reply, 429, QStringLiteral("Too many requests from this table: wait a minute."), true);
      return;
    case Submitted::TooManyWaiting:
      refuse(reply, 429,
             QStringLiteral("This table has %1 waiting for the host: wait until one is taken.")
                 .arg(countText(limits.waiting, u"song", u"songs")),
             true);
      return;
    case Submitted::HostListFull:
      refuse(reply, 503,
             QStringLiteral("The host has too many songs waiting to be looked at: try again in a few minutes."), true);
      return;
  }
}

void GuestApi::walkIn(const http::Call& call, http::Reply& reply) const {
  // Checked before parsing, so while walk-ins are closed no body is looked at.
  if (!board_.walkInsOpen()) {
    refuse(reply, 404, QStringLiteral("Not found"), true);
    return;
  }
  const auto body = parseWalkInBody(QByteArrayView(call.body));
  if (const auto* error = std::get_if<BodyError>(&body)) {
    refuse(reply, 400, error->reason, true);
    return;
  }
  const RequestBoard::Joined joined =
      board_.joinWalkIn(std::get<WalkInBody>(body).name, QHostAddress(QString::fromStdString(call.peer)));
  switch (joined.refused) {
    case WalkInRefused::None:
      answerJson(reply, 200,
                 QJsonObject{{QStringLiteral("link"), QStringLiteral("/t/") + QString::fromLatin1(*joined.token)}});
      return;
    // Walk-ins can close between the check above and the join; this case gets the same 404.
    case WalkInRefused::Closed:
      refuse(reply, 404, QStringLiteral("Not found"), true);
      return;
    case WalkInRefused::AddressLimit:
    // Both limits share one answer, so the guest is not told which one was reached.
    case WalkInRefused::NightLimit:
      refuse(reply, 429, QStringLiteral("No more walk-in guests can join from here tonight: ask the host."), true);
      return;
  }
}

}  // namespace melvora::requests
