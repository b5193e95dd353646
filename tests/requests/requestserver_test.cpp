// The request server over real sockets on the loopback: the guest routes,
// and a table of hostile requests each refused as it should be with nothing
// reaching the song list; the limits on size, time, connections (in all and
// from one address) and rate; Range headers answered with the whole
// resource; the server serving on after each.
#include "platform/modulefile.h"
#include "queue/songqueue.h"
#include "requests/requesthost.h"
#include "requests/requestserver.h"
#include "tests/requests/guestclient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace melvora::requests {
namespace {

using test::ask;
using test::askFrom;
using test::getRequest;
using test::HttpAnswer;
using test::postRequest;

QJsonObject json(const HttpAnswer& answer) { return QJsonDocument::fromJson(QByteArray::fromStdString(answer.body)).object(); }

class RequestServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostSettings settings;
    settings.address = QStringLiteral("127.0.0.1");
    settings.port = 0;
    settings.tables = QStringLiteral("1-3");
    host.setSettings(settings);
    const auto started = host.start();
    ASSERT_TRUE(started.ok) << started.error.toStdString();
    port = host.server().port();
    token = host.board().tables()[0].token.toStdString();
  }

  std::string table() const { return "/t/" + token; }
  std::string songId(const QString& words) const {
    return catalog->id(catalog->search(words, 1).front()).text().toStdString();
  }
  std::string requestBody(const QString& words, const std::string& name = "") const {
    return R"({"song":")" + songId(words) + R"(","name":")" + name + R"("})";
  }
  // The server still answers a plain search.
  void expectServing() {
    const HttpAnswer answer = ask(port, getRequest(port, table() + "/search?q=queen"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(json(answer).value(QStringLiteral("songs")).toArray().size(), 3);
  }
  // A host of the same songs and tables with other limits, started (the
  // fixture's stopped): port and token follow it.
  std::unique_ptr<RequestHost> startWith(const ServerLimits& limits) {
    host.stop();
    auto other = std::make_unique<RequestHost>(
        RequestHost::Parts{[this] { return catalog; }, songs, nullptr, QString(), QString(), limits, test::httpServerModule()});
    other->setSettings(host.settings());
    if (!other->start().ok) return nullptr;
    port = other->server().port();
    token = other->board().tables()[0].token.toStdString();
    return other;
  }

  queue::SongQueue songs;
  std::shared_ptr<const SongCatalog> catalog = test::guestCatalog();
  RequestHost host{{[this] { return catalog; }, songs, nullptr, QString(), QString(), ServerLimits{},
                     test::httpServerModule()}};
  quint16 port = 0;
  std::string token;
};

TEST_F(RequestServerTest, GuestRoutes) {
  const HttpAnswer page = ask(port, getRequest(port, table()));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<script src=\"/page.js\""), std::string::npos);
  EXPECT_EQ(page.header("X-Content-Type-Options"), "nosniff");
  EXPECT_NE(page.header("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  EXPECT_EQ(page.header("Content-Security-Policy").find("unsafe-inline"), std::string::npos);
  EXPECT_EQ(page.header("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(ask(port, getRequest(port, "/page.js")).header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(ask(port, getRequest(port, "/page.css")).status, 200);

  // Words in any order, accents and case ignored; ids, artists and titles only.
  const HttpAnswer found = ask(port, getRequest(port, table() + "/search?q=BEYONCE"));
  ASSERT_EQ(found.status, 200);
  const QJsonArray hits = json(found).value(QStringLiteral("songs")).toArray();
  ASSERT_EQ(hits.size(), 1);
  EXPECT_EQ(hits[0].toObject().keys(), (QStringList{QStringLiteral("artist"), QStringLiteral("id"), QStringLiteral("title")}));
  EXPECT_EQ(hits[0].toObject().value(QStringLiteral("artist")).toString(), QString::fromUtf8("Beyoncé"));
  EXPECT_EQ(json(ask(port, getRequest(port, table() + "/search?q=bohem%20queen"))).value(QStringLiteral("songs")).toArray().size(), 1);

  const HttpAnswer asked = ask(port, postRequest(port, table() + "/request", requestBody(QStringLiteral("halo"), "Ann")));
  EXPECT_EQ(asked.status, 200) << asked.body;
  const QJsonObject status = json(ask(port, getRequest(port, table() + "/requests")));
  EXPECT_EQ(status.value(QStringLiteral("table")).toString(), QStringLiteral("1"));
  const QJsonArray mine = status.value(QStringLiteral("requests")).toArray();
  ASSERT_EQ(mine.size(), 1);
  EXPECT_EQ(mine[0].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("waiting"));
  EXPECT_EQ(mine[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Ann"));
  ASSERT_EQ(host.board().requests().size(), 1u);
  // The host accepts: the song list gets it with the card's table.
  EXPECT_EQ(host.accept(host.board().requests()[0].id), AcceptOutcome::Added);
  ASSERT_EQ(songs.count(), 1);
  EXPECT_EQ(songs.at(0).table, QStringLiteral("1"));
  EXPECT_EQ(songs.at(0).path, QByteArray("/songs/Beyoncé - Halo.mp3"));
  EXPECT_EQ(json(ask(port, getRequest(port, table() + "/requests")))
                .value(QStringLiteral("requests")).toArray()[0].toObject().value(QStringLiteral("state")).toString(),
            QStringLiteral("accepted"));
}

TEST_F(RequestServerTest, SearchAnswersAreCapped) {
  catalog = test::guestCatalog(300);
  const QJsonObject found = json(ask(port, getRequest(port, table() + "/search?q=artist")));
  EXPECT_EQ(found.value(QStringLiteral("songs")).toArray().size(), 50);
  EXPECT_TRUE(found.value(QStringLiteral("more")).toBool());
  // A search longer than its limit is cut, not refused.
  EXPECT_EQ(ask(port, getRequest(port, table() + "/search?q=" + std::string(3000, 'q'))).status, 200);
}

TEST_F(RequestServerTest, HostileRequestsReachNothing) {
  const std::string p = std::to_string(port);
  const std::string okSong = requestBody(QStringLiteral("halo"));
  RequestBoard& board = host.board();
  const std::string lastNight = token;
  board.newNight();
  token = board.tables()[0].token.toStdString();
  const std::string wrong(32, 'a');
  const auto raw = [&](std::string method, std::string target, std::string extra = "", std::string body = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n" + extra +
           (body.empty() && method != "POST" ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
           "Connection: close\r\n\r\n" + body;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  std::vector<Case> cases{
      {"no token", getRequest(port, "/t//search?q=queen"), 404},
      {"no token, post", postRequest(port, "/t/request", okSong), 404},
      {"wrong token, page", getRequest(port, "/t/" + wrong), 404},
      {"wrong token, search", getRequest(port, "/t/" + wrong + "/search?q=queen"), 404},
      {"wrong token, status", getRequest(port, "/t/" + wrong + "/requests"), 404},
      {"wrong token, request", postRequest(port, "/t/" + wrong + "/request", okSong), 404},
      {"last night's token, page", getRequest(port, "/t/" + lastNight), 404},
      {"last night's token, request", postRequest(port, "/t/" + lastNight + "/request", okSong), 404},
      {"short token", getRequest(port, "/t/" + token.substr(1) + "/requests"), 404},
      {"oversized headers", raw("GET", table(), "X-Filler: " + std::string(9000, 'x') + "\r\n"), 413},
      {"oversized request line", getRequest(port, table() + "/search?q=" + std::string(9000, 'a')), 413},
      {"many small headers", raw("GET", table(), [] { std::string h; for (int i = 0; i < 1000; ++i) h += "X-" + std::to_string(i) + ": y\r\n"; return h; }()), 413},
      {"oversized body", raw("POST", table() + "/request", "", R"({"song":")" + std::string(5000, 'a') + "\"}"), 413},
      {"oversized body declared", "POST " + table() + "/request HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nContent-Length: 1000000000\r\n\r\n{", 413},
      {"absurd length", "POST " + table() + "/request HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nContent-Length: 99999999999999999999\r\n\r\n{", 413},
      {"chunked body", "POST " + table() + "/request HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 411},
      {"compressed body", raw("POST", table() + "/request", "Content-Encoding: gzip\r\n", "\x1f\x8b"), 415},
      {"no length", "POST " + table() + "/request HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nConnection: close\r\n\r\n", 411},
      {"malformed JSON", raw("POST", table() + "/request", "", "{\"song\":"), 400},
      {"JSON array", raw("POST", table() + "/request", "", "[1,2]"), 400},
      {"JSON without song", raw("POST", table() + "/request", "", R"({"name":"x"})"), 400},
      {"song not an id", raw("POST", table() + "/request", "", R"({"song":"../../etc/passwd"})"), 400},
      {"unknown song", raw("POST", table() + "/request", "", R"({"song":"00000000000000000000000000000000"})"), 404},
      {"deep JSON", raw("POST", table() + "/request", "", std::string(2000, '[') + std::string(2000, ']')), 400},
      {"dot-dot", getRequest(port, table() + "/../../../etc/passwd"), 404},
      {"dot-dot at root", getRequest(port, "/../etc/passwd"), 404},
      {"encoded dot-dot", getRequest(port, "/t/%2e%2e/%2e%2e/etc/passwd"), 404},
      {"encoded slash", getRequest(port, table() + "%2Fsearch?q=queen"), 404},
      {"encoded letters", getRequest(port, table() + "/%73earch?q=queen"), 404},
      {"encoded token", getRequest(port, "/t/%30" + token.substr(1)), 404},
      {"encoded dot-dot in route", getRequest(port, table() + "/search/%2e%2e/requests"), 404},
      {"absolute path", getRequest(port, "/etc/passwd"), 404},
      {"absolute path in token", getRequest(port, "/t//etc/passwd/search"), 404},
      {"absolute-form target", getRequest(port, "http://127.0.0.1:" + p + table()), 404},
      {"double slash", getRequest(port, "//page.js"), 404},
      {"NUL in path", getRequest(port, table() + "%00/search"), 404},
      {"page from a file path", getRequest(port, "/page.html"), 404},
      {"unknown route", getRequest(port, "/admin"), 404},
      {"host action", postRequest(port, table() + "/play", "{}"), 404},
      {"host action, volume", postRequest(port, "/volume", "{}"), 404},
      {"list action", postRequest(port, table() + "/clear", "{}"), 404},
      {"GET on a POST route", getRequest(port, table() + "/request"), 404},
      {"POST on a GET route", postRequest(port, table() + "/search", "{}"), 404},
      {"PUT", raw("PUT", table() + "/request", "", okSong), 404},
      {"DELETE", raw("DELETE", table() + "/request"), 404},
      {"PATCH", raw("PATCH", table() + "/request", "", okSong), 404},
      {"OPTIONS", raw("OPTIONS", "*"), 404},
      {"HEAD", raw("HEAD", table()), 404},
      {"TRACE", raw("TRACE", table()), 404},
      {"unknown method", raw("BREW", table()), 400},
      {"walk-ins closed", postRequest(port, "/walk-in", R"({"name":"Ann"})"), 404},
      {"walk-in page closed", getRequest(port, "/"), 404},
      {"foreign host", "GET " + table() + " HTTP/1.1\r\nHost: evil.example\r\n\r\n", 421},
      {"foreign host with our port", "GET " + table() + " HTTP/1.1\r\nHost: evil.example:" + p + "\r\n\r\n", 421},
      {"wrong port", "GET " + table() + " HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", 421},
      {"no host", "GET " + table() + " HTTP/1.0\r\n\r\n", 421},
      {"two hosts", "GET " + table() + " HTTP/1.1\r\nHost: evil.example\r\nHost: 127.0.0.1:" + p + "\r\n\r\n", 421},
      {"foreign host, request", "POST " + table() + "/request HTTP/1.1\r\nHost: rebind.example:" + p + "\r\nContent-Length: " + std::to_string(okSong.size()) + "\r\n\r\n" + okSong, 421},
      {"not HTTP", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},
      {"bare newlines", "GET " + table() + "\n\n", 400},
  };
  for (const Case& c : cases) {
    const HttpAnswer answer = ask(port, c.bytes);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.head;
    EXPECT_EQ(answer.body.find("/songs"), std::string::npos) << c.what;
    if (answer.status != 0) {
      EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff") << c.what;
    }
  }
  EXPECT_TRUE(board.requests().empty());
  EXPECT_TRUE(songs.isEmpty());
  expectServing();
}

TEST_F(RequestServerTest, MarkupInNamesStaysText) {
  const std::string markup = R"(<img src=x onerror=alert(1)><script>alert(2)<\/script>)";
  const HttpAnswer asked = ask(port, postRequest(port, table() + "/request", requestBody(QStringLiteral("halo"), markup)));
  ASSERT_EQ(asked.status, 200);
  const HttpAnswer status = ask(port, getRequest(port, table() + "/requests"));
  EXPECT_EQ(status.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(status.header("X-Content-Type-Options"), "nosniff");
  // JSON text, cut to forty characters; the page writes it with textContent.
  const QString name = json(status).value(QStringLiteral("requests")).toArray()[0].toObject().value(QStringLiteral("name")).toString();
  EXPECT_EQ(name, QStringLiteral("<img src=x onerror=alert(1)><script>aler"));
  // The page itself is the program's, whatever guests typed.
  EXPECT_EQ(ask(port, getRequest(port, table())).body.find("onerror"), std::string::npos);
}

TEST_F(RequestServerTest, RateLimitsPerTable) {
  HostSettings settings = host.settings();
  settings.waiting = 3;
  settings.perMinute = 10;
  host.setSettings(settings);
  const std::string body = requestBody(QStringLiteral("queen bohem"));
  int ok = 0;
  HttpAnswer refused;
  for (int i = 0; i < 5; ++i) {
    const HttpAnswer answer = ask(port, postRequest(port, table() + "/request", body));
    if (answer.status == 200)
      ++ok;
    else
      refused = answer;
  }
  EXPECT_EQ(ok, 3);
  EXPECT_EQ(refused.status, 429);
  EXPECT_NE(json(refused).value(QStringLiteral("error")).toString().indexOf(QStringLiteral("3 songs waiting")), -1);
  // Decided requests make room, until ten in a minute.
  for (int round = 0; round < 4; ++round) {
    for (const GuestRequest& r : host.board().requests())
      if (r.state == RequestState::Waiting) host.reject(r.id);
    for (int i = 0; i < 3; ++i)
      if (ask(port, postRequest(port, table() + "/request", body)).status == 200) ++ok;
  }
  EXPECT_EQ(ok, 10);
  const HttpAnswer tooFast = ask(port, postRequest(port, table() + "/request", body));
  EXPECT_EQ(tooFast.status, 429);
  EXPECT_NE(json(tooFast).value(QStringLiteral("error")).toString().indexOf(QStringLiteral("wait a minute")), -1);
  // Another table is not held up by this one.
  const std::string other = "/t/" + host.board().tables()[1].token.toStdString();
  EXPECT_EQ(ask(port, postRequest(port, other + "/request", body)).status, 200);
  EXPECT_TRUE(songs.isEmpty());  // nothing reaches the list without the host
}

TEST_F(RequestServerTest, ConnectionLimit) {
  // No busy server's shorter wait for heads: the phones stay while the next
  // one knocks.
  ServerLimits limits;
  limits.busyHeadMs = limits.headMs = 60'000;
  const std::unique_ptr<RequestHost> patient = startWith(limits);
  ASSERT_TRUE(patient);
  // 64 phones (eight addresses, as many as each may use) connect and say
  // nothing; the next one is told at once.
  std::vector<std::unique_ptr<test::GuestConnection>> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<test::GuestConnection>(port, "127.0.0." + std::to_string(10 + i / 8)));
    ASSERT_TRUE(idle.back()->connected());
  }
  // Until the server has taken them all, a new one may still be served.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (patient->server().counts().connections < 64 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto before = std::chrono::steady_clock::now();
  const HttpAnswer busy = ask(port, getRequest(port, table()));
  EXPECT_EQ(busy.status, 429);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_NE(busy.body.find("Too many phones"), std::string::npos);
  EXPECT_EQ(patient->server().counts().refusedAddress, 0u);
  idle.clear();
  // Served again as soon as they are gone.
  const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  HttpAnswer answer;
  while (std::chrono::steady_clock::now() < again) {
    answer = ask(port, getRequest(port, table() + "/search?q=queen"));
    if (answer.status == 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(answer.status, 200);
}

TEST_F(RequestServerTest, SlowClientIsCutWhileOthersAreServed) {
  test::GuestConnection slow(port);
  ASSERT_TRUE(slow.connected());
  const std::string head = getRequest(port, table());
  const auto started = std::chrono::steady_clock::now();
  std::size_t sent = 0;
  // A byte every half second: the head would take far longer than 10 s.
  while (std::chrono::steady_clock::now() - started < std::chrono::seconds(11) && sent < head.size() - 2) {
    if (!slow.send(std::string_view(head).substr(sent, 1))) break;
    ++sent;
    if (sent % 4 == 0) expectServing();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const HttpAnswer answer = slow.answer(std::chrono::seconds(3));
  EXPECT_EQ(answer.status, 408);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(9900));
  EXPECT_EQ(host.server().counts().headTooSlow, 1u);
  expectServing();
}

// One phone, or one attacker, holds at most its share of the connections:
// 100 sockets from one address dribbling a byte at a time, reconnecting as
// soon as they are cut or refused, while 30 phones from other addresses
// are all served. The extra ones are told why.
TEST_F(RequestServerTest, OneAddressCannotTakeTheOthersRoom) {
  constexpr int kSlow = 100;
  const std::string head = getRequest(port, table());
  std::atomic<bool> stop{false};
  std::atomic<int> refusedWithReason{0};
  std::atomic<int> opened{0};
  std::thread attacker([&] {
    std::vector<std::unique_ptr<test::GuestConnection>> slow(kSlow);
    std::vector<std::size_t> sent(kSlow, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!stop && std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < kSlow; ++i) {
        auto& connection = slow[std::size_t(i)];
        if (connection && connection->readable()) {
          const HttpAnswer answer = connection->answer(std::chrono::seconds(2));
          if (answer.status == 429 && answer.body.find("Too many connections from this device") != std::string::npos)
            ++refusedWithReason;
          connection.reset();
        }
        if (!connection) {
          connection = std::make_unique<test::GuestConnection>(port, "127.0.0.2");
          sent[std::size_t(i)] = 0;
          ++opened;
        }
        // Never the whole head: its blank line stays unsent.
        std::size_t& at = sent[std::size_t(i)];
        if (at < head.size() - 2 && connection->send(std::string_view(head).substr(at, 1))) ++at;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  // The attacker's sockets all in, and refused over and over.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((opened < 2 * kSlow || refusedWithReason < kSlow) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(refusedWithReason.load(), kSlow);
  int served = 0;
  for (int i = 0; i < 30; ++i) {
    const HttpAnswer answer = askFrom(i % 2 == 0 ? "127.0.0.1" : "127.0.0.3", port, getRequest(port, table() + "/search?q=queen"));
    EXPECT_EQ(answer.status, 200) << answer.body;
    served += answer.status == 200;
  }
  EXPECT_EQ(served, 30);
  stop = true;
  attacker.join();
  // The room in all was never used up.
  EXPECT_EQ(host.server().counts().refusedBusy, 0u);
  expectServing();
}

// Slow heads are cut at the busy time-out while more than half the
// connections are in use, and not otherwise: here the time-out is a minute,
// and two seconds when busy.
TEST_F(RequestServerTest, SlowHeadsAreCutSoonerWhenBusy) {
  ServerLimits limits;
  limits.headMs = 60'000;
  limits.busyHeadMs = 2'000;
  const std::unique_ptr<RequestHost> busyHost = startWith(limits);
  ASSERT_TRUE(busyHost);
  const std::string head = getRequest(port, table());
  const std::string_view partial = std::string_view(head).substr(0, 20);
  test::GuestConnection first(port);
  ASSERT_TRUE(first.send(partial));
  // Past the busy time-out while the server is not busy: not cut.
  EXPECT_FALSE(first.readable(std::chrono::milliseconds(3000)));
  // Five more addresses, eight slow sockets each: 41 connections, over 32.
  std::vector<std::unique_ptr<test::GuestConnection>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<test::GuestConnection>(port, "127.0.0." + std::to_string(20 + i / 8)));
    ASSERT_TRUE(slow.back()->send(partial));
  }
  EXPECT_EQ(first.answer(std::chrono::seconds(40)).status, 408);
  // The others cut until the server is no longer busy: 41 - 32.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (busyHost->server().counts().headTooSlow < 9 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(busyHost->server().counts().headTooSlow, 9u);
  EXPECT_EQ(busyHost->server().counts().refusedAddress, 0u);
  slow.clear();
  expectServing();
}

// A Range header is ignored: the whole resource with 200, whatever ranges
// are asked (500 of them would make a multipart answer 500 times its size),
// and no answer offers ranges.
TEST_F(RequestServerTest, RangesAreIgnored) {
  const HttpAnswer whole = ask(port, getRequest(port, "/page.js"));
  ASSERT_EQ(whole.status, 200);
  ASSERT_GT(whole.body.size(), 100u);
  EXPECT_EQ(whole.header("Accept-Ranges"), "");
  std::string many = "bytes=0-";
  for (int i = 1; i < 500; ++i) many += ",0-";
  const std::string p = std::to_string(port);
  const auto withHeaders = [&](const std::string& target, const std::string& headers) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n" + headers + "Connection: close\r\n\r\n";
  };
  const struct {
    const char* what;
    std::string headers;
  } cases[] = {
      {"500 ranges", "Range: " + many + "\r\n"},
      {"one range", "Range: bytes=0-9\r\n"},
      {"a suffix", "Range: bytes=-10\r\n"},
      {"past the end", "Range: bytes=100000000-\r\n"},
      {"not a range", "Range: bytes=z-y\r\n"},
      {"the name in lower case", "range: bytes=0-0\r\n"},
      {"space before the colon", "Range : bytes=0-0\r\n"},
      {"two headers", "Range: bytes=0-0\r\nRange: " + many + "\r\n"},
      {"with If-Range", "If-Range: \"x\"\r\nRange: bytes=0-9\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpAnswer answer = ask(port, withHeaders("/page.js", c.headers));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.size(), whole.body.size());
    EXPECT_TRUE(answer.body == whole.body);  // not printed: a failure would be megabytes
    EXPECT_EQ(answer.header("Content-Range"), "");
    EXPECT_EQ(answer.header("Accept-Ranges"), "");
    // The guests' routes as well.
    const HttpAnswer found = ask(port, withHeaders(table() + "/search?q=queen", c.headers));
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(json(found).value(QStringLiteral("songs")).toArray().size(), 3);
  }
  // HEAD, where cpp-httplib offers ranges by itself.
  const HttpAnswer head = ask(port, "HEAD /page.js HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nConnection: close\r\n\r\n");
  EXPECT_NE(head.status, 0);
  EXPECT_EQ(head.header("Accept-Ranges"), "");
}

TEST_F(RequestServerTest, WalkIns) {
  HostSettings settings = host.settings();
  settings.walkIns = true;
  host.setSettings(settings);
  EXPECT_EQ(ask(port, getRequest(port, "/")).status, 200);
  EXPECT_EQ(ask(port, postRequest(port, "/walk-in", R"({"name":"  "})")).status, 400);
  const HttpAnswer joined = ask(port, postRequest(port, "/walk-in", R"({"name":"Ann"})"));
  ASSERT_EQ(joined.status, 200);
  const std::string link = json(joined).value(QStringLiteral("link")).toString().toStdString();
  ASSERT_EQ(link.size(), 35u);
  EXPECT_EQ(ask(port, postRequest(port, link + "/request", requestBody(QStringLiteral("abba")))).status, 200);
  const QJsonObject status = json(ask(port, getRequest(port, link + "/requests")));
  EXPECT_EQ(status.value(QStringLiteral("table")).toString(), QStringLiteral("Ann"));
  EXPECT_TRUE(status.value(QStringLiteral("walkIn")).toBool());
  EXPECT_EQ(host.accept(host.board().requests()[0].id), AcceptOutcome::Added);
  EXPECT_EQ(songs.at(0).table, QStringLiteral("Ann (walk-in)"));
  EXPECT_FALSE(host.walkInLine().isEmpty());
  EXPECT_TRUE(host.walkInLine().contains(host.url()));
  host.stop();
  EXPECT_TRUE(host.walkInLine().isEmpty());
}

TEST_F(RequestServerTest, StopsAtOnceWithClientsConnected) {
  std::vector<std::unique_ptr<test::GuestConnection>> idle;
  for (int i = 0; i < 10; ++i) idle.push_back(std::make_unique<test::GuestConnection>(port, "127.0.0." + std::to_string(10 + i)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto before = std::chrono::steady_clock::now();
  host.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));
  EXPECT_FALSE(host.isRunning());
  EXPECT_EQ(ask(port, getRequest(port, table())).status, 0);
  // And starts again.
  ASSERT_TRUE(host.start().ok);
  port = host.server().port();
  expectServing();
}

TEST_F(RequestServerTest, StartRefusalsAreTold) {
  HostSettings settings = host.settings();
  settings.address = QStringLiteral("not an address");
  host.setSettings(settings);
  EXPECT_FALSE(host.start().ok);
  settings.address = QStringLiteral("127.0.0.1");
  host.setSettings(settings);
  ASSERT_TRUE(host.start().ok);
  RequestBoard board;
  RequestServer second(board, [this] { return catalog; });
  const auto refused = second.start(QHostAddress(QStringLiteral("127.0.0.1")), host.server().port());
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.error.isEmpty());
}

// Without its transport module the server does not start: the host is told
// which file and the loader's reason, nothing runs, and a host with the
// module serves on the same port afterwards.
TEST(RequestServerModule, AModuleThatCannotBeLoadedIsTold) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString notALibrary = folder.filePath(QStringLiteral("melvora-httpserver.so"));
  QFile file(notALibrary);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(512, 'x'));  // longer than a library's header
  file.close();
  Dl_info libc{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::dlopen), &libc), 0);
  const struct {
    QString module;
    QString told;  // in the reason besides the file
  } cases[] = {
      {folder.filePath(QStringLiteral("gone/melvora-httpserver.so")), QStringLiteral("No such file")},
      {notALibrary, QStringLiteral("ELF")},
      {QString::fromLocal8Bit(libc.dli_fname), QStringLiteral("holds no request server")},
      // The program's own search, from the test's folder, where no module lies.
      {QString(), QStringLiteral("/melvora-httpserver.so exists.")},
  };
  queue::SongQueue songs;
  const auto catalog = test::guestCatalog();
  HostSettings settings;
  settings.address = QStringLiteral("127.0.0.1");
  settings.port = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module.toStdString());
    RequestHost host{{[&] { return catalog; }, songs, nullptr, QString(), QString(), ServerLimits{}, c.module}};
    host.setSettings(settings);
    QSignalSpy running(&host, &RequestHost::runningChanged);
    const RequestServer::Started started = host.start();
    EXPECT_FALSE(started.ok);
    EXPECT_TRUE(started.error.startsWith(QStringLiteral("The request server cannot be loaded: "))) << started.error.toStdString();
    const QString file = c.module.isEmpty()
                             ? QString::fromStdString(programFolder()) + QStringLiteral("/melvora-httpserver.so")
                             : c.module;
    EXPECT_TRUE(started.error.contains(file)) << started.error.toStdString();
    EXPECT_TRUE(started.error.contains(c.told)) << started.error.toStdString();
    EXPECT_FALSE(host.isRunning());
    EXPECT_TRUE(host.url().isEmpty());
    ASSERT_EQ(running.size(), 1);
    EXPECT_FALSE(running[0][0].toBool());
  }
  RequestHost working{{[&] { return catalog; }, songs, nullptr, QString(), QString(), ServerLimits{},
                       test::httpServerModule()}};
  working.setSettings(settings);
  ASSERT_TRUE(working.start().ok);
  const quint16 port = working.server().port();
  EXPECT_EQ(ask(port, getRequest(port, "/t/" + working.board().tables()[0].token.toStdString())).status, 200);
}

}  // namespace
}  // namespace melvora::requests
