/*
 * Turns a guest's raw input into checked values: cleaned text, a table token, the two JSON bodies,
 * a route and a Host verdict. cleanGuestText walks the text once by code point. It folds
 * space-like characters into single inner spaces and drops format and control characters. The byte
 * overload caps how much UTF-8 is decoded. Both body parsers go through jsonObject and end in
 * cleanGuestText, and routeOf relies on parseToken for the table routes.
 */
#include "requests/guestinput.h"

#include <QChar>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <charconv>

namespace melvora::requests {

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;

bool isSpaceLike(char32_t c) {
  // This is tested before isDropped, so line breaks, tabs, U+0085 and the line and paragraph
  // separators become spaces instead of being dropped as controls.
  return c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
         c == 0x2029 || QChar::isSpace(c);
}

bool isDropped(char32_t c) {
  if (c == kZeroWidthJoiner) return false;
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    // A lone surrogate arrives here as itself, because cleanGuestText pairs a high surrogate only
    // when a low one follows.
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
      return true;
    default:
      return false;
  }
}

// The body as a JSON object, or why it is none.
std::variant<QJsonObject, BodyError> jsonObject(QByteArrayView body) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError) return BodyError{QStringLiteral("The body is not JSON")};
  if (!document.isObject()) return BodyError{QStringLiteral("The body is not a JSON object")};
  return document.object();
}

}  // namespace

QString cleanGuestText(QStringView text, int maxChars) {
  QString out;
  // A code point takes at most two UTF-16 units, so maxChars * 2 units can hold the longest
  // possible result.
  out.reserve(std::min<qsizetype>(text.size(), qsizetype(maxChars) * 2));
  int chars = 0;
  bool pendingSpace = false;
  for (qsizetype i = 0; i < text.size();) {
    char32_t c = text[i].unicode();
    qsizetype width = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      width = 2;
    }
    i += width;
    if (isSpaceLike(c)) {
      // Spaces are only remembered, and only after kept text. Leading and trailing spaces are
      // never written, and a run of spaces becomes the one space written before the next kept
      // character.
      pendingSpace = !out.isEmpty();
      continue;
    }
    if (isDropped(c)) continue;
    if (pendingSpace) {
      // A space is written only when a character can follow it. With maxChars 5, "abcd ef" stops
      // at "abcd": chars 4 + 1 reaches 5.
      if (chars + 1 >= maxChars) break;  // a space with nothing after it
      out += u' ';
      ++chars;
      pendingSpace = false;
    }
    // chars counts code points, so a surrogate pair is written whole or not at all.
    if (chars >= maxChars) break;
    if (width == 2) {
      out += QChar(QChar::highSurrogate(c));
      out += QChar(QChar::lowSurrogate(c));
    } else {
      out += QChar(char16_t(c));
    }
    ++chars;
  }
  return out;
}

QString cleanGuestText(QByteArrayView utf8, int maxChars) {
  // Never decode more than the limit could use: four bytes a character.
  const qsizetype most = qsizetype(maxChars) * 4 + 64;
  return cleanGuestText(QString::fromUtf8(utf8.first(std::min(utf8.size(), most))), maxChars);
}

std::optional<QByteArray> parseToken(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  QByteArray token(32, Qt::Uninitialized);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Upper case is folded, so the result is always lower case: "ABCD..." and "abcd..." give the
    // same token.
    if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    token[qsizetype(i)] = c;
  }
  return token;
}

std::variant<SongRequestBody, BodyError> parseSongRequestBody(QByteArrayView body) {
  auto parsed = jsonObject(body);
  if (auto* error = std::get_if<BodyError>(&parsed)) return *error;
  const QJsonObject& object = std::get<QJsonObject>(parsed);
  const QJsonValue song = object.value(QStringLiteral("song"));
  if (!song.isString()) return BodyError{QStringLiteral("No song was named")};
  const QByteArray songText = song.toString().toLatin1();
  // The length is checked on the decoded text before SongId::fromText sees the Latin-1 bytes.
  const std::optional<SongId> id = song.toString().size() == 32 ? SongId::fromText(songText) : std::nullopt;
  if (!id) return BodyError{QStringLiteral("Not a song id")};
  const QJsonValue name = object.value(QStringLiteral("name"));
  // An absent or null name is allowed; toString then gives an empty string, so the cleaned name is
  // empty.
  if (!name.isUndefined() && !name.isNull() && !name.isString())
    return BodyError{QStringLiteral("The name is not text")};
  return SongRequestBody{*id, cleanGuestText(name.toString(), kNameMaxChars)};
}

std::variant<WalkInBody, BodyError> parseWalkInBody(QByteArrayView body) {
  auto parsed = jsonObject(body);
  if (auto* error = std::get_if<BodyError>(&parsed)) return *error;
  const QJsonValue name = std::get<QJsonObject>(parsed).value(QStringLiteral("name"));
  if (!name.isString()) return BodyError{QStringLiteral("A name is needed")};
  QString cleaned = cleanGuestText(name.toString(), kNameMaxChars);
  // A name made only of spaces or dropped characters cleans to empty and is refused like a missing
  // one.
  if (cleaned.isEmpty()) return BodyError{QStringLiteral("A name is needed")};
  return WalkInBody{std::move(cleaned)};
}

Route routeOf(std::string_view method, std::string_view path) {
  const bool get = method == "GET";
  const bool post = method == "POST";
  if (!get && !post) return {};
  if (get && path == "/") return {RouteKind::WalkInPage, {}};
  if (get && path == "/page.css") return {RouteKind::Style, {}};
  if (get && path == "/page.js") return {RouteKind::Script, {}};
  if (post && path == "/walk-in") return {RouteKind::WalkIn, {}};
  constexpr std::string_view kTable = "/t/";
  if (!path.starts_with(kTable)) return {};
  path.remove_prefix(kTable.size());
  // If fewer than 32 characters follow "/t/", the token is short and parseToken refuses it, so the
  // substr(32) below always stays inside the path.
  const std::optional<QByteArray> token = parseToken(path.substr(0, 32));
  if (!token) return {};
  const std::string_view rest = path.substr(32);
  // The rest must match exactly: "/t/<token>/" and "/t/<token>/search/" are no route.
  if (get && rest.empty()) return {RouteKind::TablePage, *token};
  if (get && rest == "/search") return {RouteKind::Search, *token};
  if (get && rest == "/requests") return {RouteKind::Status, *token};
  if (post && rest == "/request") return {RouteKind::Request, *token};
  return {};
}

bool hostMatches(std::string_view host, const QHostAddress& address, quint16 port) {
  std::string_view name = host;
  std::string_view portText;
  // Bracketed form: "[::1]:8080" gives the name "::1" and the port "8080". Anything after "]"
  // other than a colon and digits is refused, and the served address must be IPv6.
  if (!name.empty() && name.front() == '[') {
    const std::size_t close = name.find(']');
    if (close == std::string_view::npos) return false;
    portText = name.substr(close + 1);
    name = name.substr(1, close - 1);
    if (!portText.empty()) {
      if (portText.front() != ':') return false;
      portText.remove_prefix(1);
      if (portText.empty()) return false;
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;
  } else {
    const std::size_t colon = name.rfind(':');
    if (colon != std::string_view::npos) {
      portText = name.substr(colon + 1);
      name = name.substr(0, colon);
      if (portText.empty()) return false;
    }
    if (address.protocol() != QAbstractSocket::IPv4Protocol) return false;
  }
  if (portText.empty()) {
    // A header with no port matches only a server on port 80.
    if (port != 80) return false;
  } else {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // The whole port text must be digits, at most five, and equal the port: "08080" reads as 8080,
    // but "080800" is refused.
    if (error != std::errc() || end != portText.data() + portText.size() || portText.size() > 5 || value != port)
      return false;
  }
  // The address as written by the served address's own text form: a name
  // (even one that resolves here) never matches.
  if (name.empty() || name.size() > 64) return false;
  // Only hexadecimal digits, dots and colons pass, so every host name is refused before any
  // parsing.
  for (const char c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':'))
      return false;
  const QHostAddress named(QString::fromLatin1(name.data(), qsizetype(name.size())));
  // StrictConversion keeps an IPv4 address from matching its IPv4-mapped IPv6 form.
  return !named.isNull() && named.isEqual(address, QHostAddress::StrictConversion);
}

}  // namespace melvora::requests
