// Decoding what a guest sends: text cleaning, tokens, bodies, routes and the
// Host check, each as a table of cases.
#include "requests/guestinput.h"

#include <gtest/gtest.h>

namespace melvora::requests {
namespace {

// Each case gives raw bytes, a limit and the expected text. Whitespace runs (tab, CRLF, NEL)
// become one space; control characters, bidi overrides and zero-width spaces are dropped; a
// zero-width joiner inside an emoji sequence is kept; markup stays as text; invalid UTF-8 bytes
// each become U+FFFD. The limit counts characters, not UTF-16 units: three microphone emoji with
// limit 2 keep two emoji, which is four QString units. Text is cut at the limit and then trimmed,
// so "ab cd" with 3 gives "ab ", then "ab".
TEST(GuestText, CleanedToPlainBoundedText) {
  struct Case {
    const char* in;
    int max;
    QString out;
  } cases[] = {
      {"  Ann  ", 40, QStringLiteral("Ann")},
      {"Ann\tand\r\nBob", 40, QStringLiteral("Ann and Bob")},
      {"A\x01\x02\x1b[31mB\x7f", 40, QStringLiteral("A[31mB")},
      {"Ann\xc2\x85" "Bob", 40, QStringLiteral("Ann Bob")},                       // NEL is a line break
      {"evil\xe2\x80\xae" "txt.exe", 40, QStringLiteral("eviltxt.exe")},          // bidi override dropped
      {"zero\xe2\x80\x8bwidth", 40, QStringLiteral("zerowidth")},
      {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", 40, QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9")},
      {"<script>alert(1)</script>", 40, QStringLiteral("<script>alert(1)</script>")},  // text, shown as text
      {"abcdefghij", 4, QStringLiteral("abcd")},
      {"ab cd", 3, QStringLiteral("ab")},                                          // no trailing space
      {"\xf0\x9f\x8e\xa4\xf0\x9f\x8e\xa4\xf0\x9f\x8e\xa4", 2, QString::fromUtf8("\xf0\x9f\x8e\xa4\xf0\x9f\x8e\xa4")},
      {"bad\xff\xfe utf8", 40, QString::fromUtf8("bad\xef\xbf\xbd\xef\xbf\xbd utf8")},
      {"\x01\x02\x03", 40, QString()},
  };
  // Streaming c.in names the failing input in the test output.
  for (const Case& c : cases)
    EXPECT_EQ(cleanGuestText(QByteArrayView(c.in), c.max), c.out) << c.in;
  // A huge text costs no more than its limit.
  const QByteArray huge(1 << 20, 'x');
  // One mebibyte of 'x' comes back as exactly kSearchMaxChars characters.
  EXPECT_EQ(cleanGuestText(QByteArrayView(huge), kSearchMaxChars).size(), kSearchMaxChars);
}

// Exactly 32 hex digits of either case are accepted and returned in lower case. One digit fewer or
// more, a non-hex letter, a path or an inner space each gives no token.
TEST(GuestTokens, ExactlyThirtyTwoHexDigits) {
  EXPECT_EQ(parseToken("0123456789abcdef0123456789ABCDEF"), QByteArray("0123456789abcdef0123456789abcdef"));
  for (const char* bad : {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                          "0123456789abcdef0123456789abcdeg", "../../../../../../etc/passwd00000",
                          "0123456789abcdef 123456789abcdef"})
    EXPECT_FALSE(parseToken(bad)) << bad;
}

TEST(GuestBodies, SongRequests) {
  const QByteArray id = "00112233445566778899aabbccddeeff";
  auto ok = parseSongRequestBody(QByteArrayView(R"({"song":")" + id + R"(","name":"  Ann\u0007 "})"));
  ASSERT_TRUE(std::holds_alternative<SongRequestBody>(ok));
  // text() gives back the id exactly as it was sent.
  EXPECT_EQ(std::get<SongRequestBody>(ok).song.text(), id);
  EXPECT_EQ(std::get<SongRequestBody>(ok).name, QStringLiteral("Ann"));
  EXPECT_TRUE(std::holds_alternative<SongRequestBody>(parseSongRequestBody(QByteArrayView(R"({"song":")" + id + R"("})"))));

  // Refused: empty or unterminated input, non-objects, a wrong type for song or name, a non-hex or
  // 31-digit id, invalid UTF-8, and junk after the value.
  for (const char* bad : {"", "{", "[]", "\"song\"", "null", R"({"song":1})", R"({"song":"zz"})",
                          R"({"name":"Ann"})", R"({"song":"00112233445566778899aabbccddeeff","name":5})",
                          R"({"song":"00112233445566778899aabbccddeef"})", "{\"song\":\"\xff\"}",
                          R"({"song":"00112233445566778899aabbccddeeff" trailing)"})
    EXPECT_TRUE(std::holds_alternative<BodyError>(parseSongRequestBody(QByteArrayView(bad)))) << bad;
}

// A walk-in body must carry a string name that is still non-empty after cleaning. Empty, blank,
// control-only, missing, non-string and non-JSON bodies are all BodyError.
TEST(GuestBodies, WalkInsNeedAName) {
  auto ok = parseWalkInBody(QByteArrayView(R"({"name":"Ann"})"));
  ASSERT_TRUE(std::holds_alternative<WalkInBody>(ok));
  EXPECT_EQ(std::get<WalkInBody>(ok).name, QStringLiteral("Ann"));
  for (const char* bad : {R"({"name":""})", R"({"name":"   "})", R"({"name":"\u0001"})", R"({})", R"({"name":[]})", "x"})
    EXPECT_TRUE(std::holds_alternative<BodyError>(parseWalkInBody(QByteArrayView(bad)))) << bad;
}

// Paths are matched exactly, with the method as part of the route. A trailing slash, dot segments,
// a double slash, a percent-encoded slash, an absolute URL, a short token or an embedded NUL all
// give NotFound. HEAD and OPTIONS have no route.
TEST(GuestRoutes, OnlyTheGuestRoutes) {
  const std::string t = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string method;
    std::string path;
    RouteKind kind;
  } cases[] = {
      {"GET", "/", RouteKind::WalkInPage},
      {"GET", "/page.css", RouteKind::Style},
      {"GET", "/page.js", RouteKind::Script},
      {"POST", "/walk-in", RouteKind::WalkIn},
      {"GET", "/t/" + t, RouteKind::TablePage},
      {"GET", "/t/" + t + "/search", RouteKind::Search},
      {"GET", "/t/" + t + "/requests", RouteKind::Status},
      {"POST", "/t/" + t + "/request", RouteKind::Request},
      // Wrong methods.
      {"POST", "/t/" + t + "/search", RouteKind::NotFound},
      {"GET", "/t/" + t + "/request", RouteKind::NotFound},
      {"PUT", "/t/" + t + "/request", RouteKind::NotFound},
      {"DELETE", "/t/" + t, RouteKind::NotFound},
      {"HEAD", "/", RouteKind::NotFound},
      {"OPTIONS", "/", RouteKind::NotFound},
      {"GET", "/walk-in", RouteKind::NotFound},
      // Paths that are no route.
      {"GET", "/t/" + t + "/", RouteKind::NotFound},
      {"GET", "/t/" + t + "/../search", RouteKind::NotFound},
      {"GET", "/t/" + t + "/search/..", RouteKind::NotFound},
      {"GET", "/t/../" + t, RouteKind::NotFound},
      {"GET", "/../page.js", RouteKind::NotFound},
      {"GET", "//page.js", RouteKind::NotFound},
      {"GET", "/page.js/", RouteKind::NotFound},
      {"GET", "/t/" + t + "%2fsearch", RouteKind::NotFound},
      {"GET", "http://127.0.0.1/t/" + t, RouteKind::NotFound},
      {"GET", "/etc/passwd", RouteKind::NotFound},
      {"GET", "/t/" + t.substr(1), RouteKind::NotFound},
      {"GET", "/t/", RouteKind::NotFound},
      {"GET", "", RouteKind::NotFound},
      {"GET", "/admin", RouteKind::NotFound},
      {"POST", "/t/" + t + "/play", RouteKind::NotFound},
      {"GET", std::string("/t/") + t + std::string("\0/search", 8), RouteKind::NotFound},
  };
  for (const Case& c : cases) {
    const Route route = routeOf(c.method, c.path);
    EXPECT_EQ(route.kind, c.kind) << c.method << ' ' << c.path;
    // For these three kinds the route carries the token taken from the path; t is already lower
    // case, so it is compared as sent.
    if (route.kind == RouteKind::TablePage || route.kind == RouteKind::Search || route.kind == RouteKind::Request) {
      EXPECT_EQ(route.token, QByteArray::fromStdString(t));
    }
  }
}

// The Host header must name the served address literally. Its port may be omitted only when the
// served port is 80; leading zeros in the port are accepted, while an empty, overlong or
// trailing-junk port is refused. Names, userinfo and a trailing dot are refused. IPv6 must be
// bracketed; case and zero compression may differ; a v6 host never matches a v4 address.
TEST(GuestHost, OnlyTheServedAddress) {
  const QHostAddress v4(QStringLiteral("192.168.1.20"));
  const QHostAddress v6(QStringLiteral("fd00::20"));
  struct Case {
    const char* host;
    const QHostAddress* address;
    quint16 port;
    bool ok;
  } cases[] = {
      {"192.168.1.20:8080", &v4, 8080, true},
      {"192.168.1.20", &v4, 80, true},
      {"192.168.1.20:80", &v4, 80, true},
      {"192.168.1.20", &v4, 8080, false},
      {"192.168.1.20:8081", &v4, 8080, false},
      {"192.168.1.21:8080", &v4, 8080, false},
      {"evil.example:8080", &v4, 8080, false},
      {"bad.cafe:8080", &v4, 8080, false},
      {"localhost:8080", &v4, 8080, false},
      {"", &v4, 8080, false},
      {":8080", &v4, 8080, false},
      {"192.168.1.20:", &v4, 8080, false},
      {"192.168.1.20:08080", &v4, 8080, true},
      {"192.168.1.20:8080x", &v4, 8080, false},
      {"192.168.1.20:99999999999", &v4, 8080, false},
      {"user@192.168.1.20:8080", &v4, 8080, false},
      {"192.168.1.20.:8080", &v4, 8080, false},
      {"[fd00::20]:8080", &v6, 8080, true},
      {"[FD00:0::20]:8080", &v6, 8080, true},
      {"[fd00::20]", &v6, 80, true},
      {"fd00::20:8080", &v6, 8080, false},
      {"[fd00::20]:8080", &v4, 8080, false},
      {"[fd00::20:8080", &v6, 8080, false},
  };
  // The host string goes in as a const char*.
  for (const Case& c : cases) EXPECT_EQ(hostMatches(c.host, *c.address, c.port), c.ok) << c.host;
}

}  // namespace
}  // namespace melvora::requests
