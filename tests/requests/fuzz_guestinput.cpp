// libFuzzer target: everything of the request server's own that reads what a
// guest sends (requests/guestinput.h): text cleaning, tokens, routes, both
// JSON bodies and the Host check. Any input must give an answer: no crash,
// no sanitizer report, and the answers keep their promises.
#include "requests/guestinput.h"

#include <QByteArrayView>
#include <QHostAddress>

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace melvora::requests;

namespace {

void check(bool promise) {
  if (!promise) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const QByteArrayView bytes(text.data(), qsizetype(text.size()));

  const QString name = cleanGuestText(bytes, kNameMaxChars);
  check(name.size() <= 2 * kNameMaxChars);
  check(name == name.trimmed());
  for (const QChar c : name) check(c.unicode() >= 0x20 && c.unicode() != 0x7f);
  check(cleanGuestText(bytes, kSearchMaxChars).size() <= 2 * kSearchMaxChars);

  if (const auto token = parseToken(text)) check(token->size() == 32);

  // The first byte picks the method, the rest is the path.
  if (!text.empty()) {
    const std::string_view method = (data[0] & 1) ? "POST" : "GET";
    const Route route = routeOf(method, text.substr(1));
    if (route.kind != RouteKind::NotFound) check(text.substr(1).find("..") == std::string_view::npos);
  }

  const auto song = parseSongRequestBody(bytes);
  if (const auto* body = std::get_if<SongRequestBody>(&song)) check(body->name.size() <= 2 * kNameMaxChars);
  const auto walkIn = parseWalkInBody(bytes);
  if (const auto* body = std::get_if<WalkInBody>(&walkIn)) check(!body->name.isEmpty());

  static const QHostAddress v4(QStringLiteral("192.168.1.20"));
  static const QHostAddress v6(QStringLiteral("fd00::20"));
  hostMatches(text, v4, 8080);
  hostMatches(text, v6, 80);
  return 0;
}
