// The request server: how soon the host sees the phones' requests, and the
// memory it holds while many phones keep their pages open. A catalog of
// 20,000 songs made without the disk; the server on the loopback; the
// phones are cpp-httplib clients (in a process of their own for the memory
// figure, so only the server's side is counted).
//
//   request_to_host_ms: p95 over 30 rounds of 20 phones requesting at once
//     (each its own table): from a phone's request sent until the host's
//     window model (requests/requestsmodel.h) has its row; the model looks
//     for changes every 50 ms, so about half of that is waiting for its
//     next look. request_to_host_p50_ms the median,
//     request_answer_ms the p95 of the phone's own answer
//   server_rss_mb: the program's resident memory (server, board, catalog)
//     while 50 phones poll their table's page (the state every second and a
//     search every 5 s) for 15 s: the largest seen.
//     server_rss_idle_mb the same before the phones came,
//     server_polls_per_s the answers served per second meanwhile
//   range_request_bytes: the body of the answer to a request for the
//     page's script with 500 ranges ("bytes=0-,0-,..."), and
//     range_request_ratio that against the script's own size (1: the
//     ranges are ignored; a multipart answer would be about 500)
// Each phone comes from an address of its own on the loopback
// (127.0.0.2, ...), as phones do: the server serves few connections at
// once from one address.
#include "bench/support/measure.h"
#include "library/namingpattern.h"
#include "queue/songqueue.h"
#include "requests/requesthost.h"
#include "requests/requestsmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <netinet/in.h>
#include <sys/socket.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace melvora;
using namespace melvora::requests;
using Clock = std::chrono::steady_clock;

namespace {

std::shared_ptr<const SongCatalog> catalogOf(int songs) {
  std::vector<std::string> names;
  names.reserve(std::size_t(songs));
  for (int i = 0; i < songs; ++i)
    names.push_back("SC" + std::to_string(1000 + i / 20) + "-" + std::to_string(i % 20) + " - Artist " +
                    std::to_string(i % 997) + " - Song Title " + std::to_string(i) + ".mp4");
  std::vector<std::string_view> views(names.begin(), names.end());
  SongCollector collector;
  collector.addFolder("/songs/", views);
  return collector.finish(defaultNamingPatterns());
}

double p(std::vector<double> values, double at) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(at * double(values.size())))];
}

double residentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
  return 0;
}

// A phone's client from its own loopback address, 127.0.0.(2 + phone).
void fromPhone(httplib::Client& client, int phone) {
  client.set_socket_options([phone](socket_t sock) {
    const int late = 1;  // the port chosen at connect, as without the bind
    ::setsockopt(sock, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late, sizeof late);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + std::uint32_t(phone));
    ::bind(sock, reinterpret_cast<sockaddr*>(&source), sizeof source);
  });
}

// The phones of the memory figure, in this process started again:
// `--phones PORT SECONDS TOKEN...`.
int runPhones(int argc, char** argv) {
  const int port = std::atoi(argv[2]);
  const int seconds = std::atoi(argv[3]);
  std::atomic<long> answers{0};
  std::vector<std::thread> phones;
  for (int i = 4; i < argc; ++i)
    phones.emplace_back([&, token = std::string(argv[i]), i] {
      httplib::Client client("127.0.0.1", port);
      client.set_tcp_nodelay(true);
      fromPhone(client, i);
      const auto end = Clock::now() + std::chrono::seconds(seconds);
      std::this_thread::sleep_for(std::chrono::milliseconds(20 * i));  // not all in the same instant
      for (int tick = 0; Clock::now() < end; ++tick) {
        if (client.Get("/t/" + token + "/requests")) ++answers;
        if (tick % 5 == 0 && client.Get("/t/" + token + "/search?q=song%20title%20" + std::to_string(tick))) ++answers;
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
  for (auto& phone : phones) phone.join();
  std::printf("%ld\n", answers.load());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[1], "--phones") == 0) return runPhones(argc, argv);
  QCoreApplication app(argc, argv);
  const auto catalog = catalogOf(20000);
  queue::SongQueue songs;
  RequestHost host({[&] { return catalog; }, songs, nullptr, QString(), QString(), ServerLimits{},
                    QStringLiteral(MELVORA_HTTP_SERVER_MODULE)});
  HostSettings settings;
  settings.address = QStringLiteral("127.0.0.1");
  settings.port = 0;
  settings.tables = QStringLiteral("1-50");
  settings.perMinute = 100;
  settings.waiting = 20;
  host.setSettings(settings);
  if (!host.start().ok) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  const int port = host.server().port();
  std::vector<std::string> tokens;
  for (const GuestTable& t : host.board().tables()) tokens.push_back(t.token.toStdString());

  // --- range_request_bytes ---
  {
    httplib::Client client("127.0.0.1", port);
    const auto whole = client.Get("/page.js");
    std::string ranges = "bytes=0-";
    for (int i = 1; i < 500; ++i) ranges += ",0-";
    const auto ranged = client.Get("/page.js", {{"Range", ranges}});
    if (!whole || !ranged || whole->body.empty()) {
      std::fprintf(stderr, "the page's script was not served\n");
      return 1;
    }
    std::printf("range_request_bytes: %zu\n", ranged->body.size());
    std::printf("range_request_resource_bytes: %zu\n", whole->body.size());
    std::printf("range_request_ratio: %.2f\n", double(ranged->body.size()) / double(whole->body.size()));
    std::fflush(stdout);
  }

  // --- request_to_host_ms ---
  RequestsModel model(host.board());
  constexpr int kPhones = 20;
  constexpr int kRounds = 30;
  std::vector<double> toHost;
  std::vector<double> answers;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Clock::time_point> sent(kPhones);
    std::vector<double> answered(kPhones);
    std::atomic<int> done{0};
    std::vector<std::thread> phones;
    const int before = model.rowCount();
    for (int i = 0; i < kPhones; ++i)
      phones.emplace_back([&, i] {
        httplib::Client client("127.0.0.1", port);
        client.set_tcp_nodelay(true);  // as browsers send
        fromPhone(client, i);
        const std::string body = R"({"song":")" + catalog->id(std::size_t(round * kPhones + i) * 7).text().toStdString() + R"("})";
        sent[std::size_t(i)] = Clock::now();
        const auto result = client.Post("/t/" + tokens[std::size_t(i)] + "/request", body, "application/json");
        answered[std::size_t(i)] = std::chrono::duration<double, std::milli>(Clock::now() - sent[std::size_t(i)]).count();
        if (!result || result->status != 200) std::fprintf(stderr, "a request was refused\n");
        ++done;
      });
    std::vector<bool> seen(kPhones, false);
    int seenCount = 0;
    bench::waitFor([&] {
      for (int row = before; row < model.rowCount(); ++row) {
        const int table = model.at(row).table.toInt() - 1;
        if (table < 0 || table >= kPhones || seen[std::size_t(table)]) continue;
        seen[std::size_t(table)] = true;
        ++seenCount;
        toHost.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent[std::size_t(table)]).count());
      }
      return seenCount == kPhones;
    }, 20000);
    for (auto& phone : phones) phone.join();
    answers.insert(answers.end(), answered.begin(), answered.end());
    for (const GuestRequest& r : host.board().requests())
      if (r.state == RequestState::Waiting) host.reject(r.id);
  }
  std::printf("request_to_host_ms: %.1f\n", p(toHost, 0.95));
  std::printf("request_to_host_p50_ms: %.1f\n", p(toHost, 0.5));
  std::printf("request_answer_ms: %.1f\n", p(answers, 0.95));
  std::fflush(stdout);

  // --- server_rss_mb ---
  const double idle = residentMb();
  QStringList arguments{QStringLiteral("--phones"), QString::number(port), QStringLiteral("15")};
  for (const std::string& token : tokens) arguments.push_back(QString::fromStdString(token));
  QProcess phones;
  phones.start(QCoreApplication::applicationFilePath(), arguments);
  double most = idle;
  QElapsedTimer clock;
  clock.start();
  bench::waitFor([&] {
    most = std::max(most, residentMb());
    return phones.state() == QProcess::NotRunning;
  }, 60000);
  phones.waitForFinished(5000);
  const double served = phones.readAllStandardOutput().trimmed().toDouble();
  std::printf("server_rss_mb: %.1f\n", most);
  std::printf("server_rss_idle_mb: %.1f\n", idle);
  std::printf("server_polls_per_s: %.1f\n", served / (double(clock.elapsed()) / 1000.0));
  host.stop();
  return 0;
}
