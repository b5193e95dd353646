// A walk-in flood against the host's Requests window: 200 walk-ins joined
// from 40 phones (loopback addresses 127.0.4.1-40, five each, the night's
// limit), then every one asks for three songs at once, 600 requests over
// real sockets, and the host presses "Reject Walk-ins" as soon as the last
// answer is in. The board keeps its saved copy in a temporary data folder,
// as the program does.
//
//   walkin_flood_stall_ms: the window's longest event-loop stall (a 2 ms
//     timer's longest gap) from the first request until the rejection is
//     painted, the median of 3 rounds (a new night between rounds); the
//     phones' threads run at a lower priority, as other machines would
//   walkin_idle_stall_ms: the same timer's longest gap over 3 s with no
//     phone at all: what the machine's own load costs the window
//   walkin_flood_reject_ms: the "Reject Walk-ins" handler alone, median
//   walkin_flood_waiting: requests left waiting for the host by the flood
//     (the rest refused with 503), and walkin_flood_ms the flood's length
#include "bench/support/measure.h"
#include "library/namingpattern.h"
#include "platform/dialogs.h"
#include "platform/threadpriority.h"
#include "queue/songqueue.h"
#include "requests/requesthost.h"
#include "requests/requestsmodel.h"
#include "requests/requestswindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace melvora;
using namespace melvora::requests;

namespace {

constexpr int kPhones = 40;
constexpr int kWalkInsPerPhone = 5;
constexpr int kSongsEach = 3;
constexpr int kRounds = 3;

// The host answers Yes.
class YesDialogs final : public IDialogs {
 public:
  QString inputBox(const QString&, const QString&) override { return QString(); }
  void messageBox(const QString&, Icon, const QString&) override {}
  bool askYesNo(const QString&, const QString&, bool) override { return true; }
  QString saveFileName(const QString&, const QString&, const QString&) override { return QString(); }
  QString folderName(const QString&, const QString&) override { return QString(); }
};

std::shared_ptr<const SongCatalog> catalogOf(int songs) {
  std::vector<std::string> names;
  for (int i = 0; i < songs; ++i)
    names.push_back("Artist " + std::to_string(i % 97) + " - Song Title " + std::to_string(i) + ".mp4");
  std::vector<std::string_view> views(names.begin(), names.end());
  SongCollector collector;
  collector.addFolder("/songs/", views);
  return collector.finish(defaultNamingPatterns());
}

struct Answer {
  int status = 0;
  std::string body;
};

// One POST from `source` (a loopback address of its own: a phone), read
// until the server closes.
Answer post(const std::string& source, quint16 port, const std::string& target, const std::string& json) {
  const std::string bytes = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
                            "\r\nConnection: close\r\n\r\n" + json;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string raw;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size())) {
    char chunk[4096];
    for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 20000) > 0;) {
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      raw.append(chunk, std::size_t(got));
    }
  }
  ::close(fd);
  Answer answer;
  const std::size_t end = raw.find("\r\n\r\n");
  if (raw.starts_with("HTTP/1.") && raw.size() > 12 && end != std::string::npos) {
    answer.status = std::atoi(raw.c_str() + 9);
    answer.body = raw.substr(end + 4);
  }
  return answer;
}

std::string phone(int round, int p) { return "127.0.4." + std::to_string(round * kPhones + p + 1); }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir data;
  if (!data.isValid()) return 1;
  queue::SongQueue songs;
  const auto catalog = catalogOf(2000);
  YesDialogs dialogs;
  RequestHost host{{[&] { return catalog; }, songs, nullptr, QString(), data.path(), ServerLimits{},
                    QStringLiteral(MELVORA_HTTP_SERVER_MODULE)}};
  if (!bench::waitFor([&] { return !host.board().tables().empty(); }, 10000)) return 1;
  HostSettings settings = host.settings();
  settings.address = QStringLiteral("127.0.0.1");
  settings.port = 0;
  settings.walkIns = true;
  host.setSettings(settings);
  if (!host.start().ok) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  const quint16 port = host.server().port();
  RequestsWindow window{host, dialogs, QString()};
  window.showWindow();
  bench::idle(300);

  // The window's event loop, ticking every 2 ms: the longest gap between
  // ticks is its longest stall.
  bench::StallWatch watch(2);
  watch.start();
  bench::idle(3000);
  watch.stop();
  const double idleStall = watch.longestGapMs();

  std::vector<std::string> bodies;
  for (int i = 0; i < kSongsEach; ++i)
    bodies.push_back(R"({"song":")" + catalog->id(std::size_t(i * 7)).text().toStdString() + R"("})");

  std::vector<double> stalls;
  std::vector<double> rejects;
  std::vector<double> floods;
  int waiting = 0;
  for (int round = 0; round < kRounds; ++round) {
    // The walk-ins join first (not measured).
    std::vector<std::vector<std::string>> links(kPhones);
    {
      std::vector<std::thread> phones;
      for (int p = 0; p < kPhones; ++p)
        phones.emplace_back([&, p] {
          lowerThisThreadPriority();
          for (int i = 0; i < kWalkInsPerPhone; ++i) {
            const Answer joined = post(phone(round, p), port, "/walk-in", R"({"name":"Flood"})");
            const std::size_t at = joined.body.find("/t/");
            if (joined.status == 200 && at != std::string::npos)
              links[std::size_t(p)].push_back(joined.body.substr(at, 35));
          }
        });
      std::atomic<bool> joined{false};
      std::thread joiner([&] {
        for (auto& t : phones) t.join();
        joined = true;
      });
      bench::waitFor([&] { return joined.load(); }, 120000);
      joiner.join();
    }
    bench::idle(200);

    watch.start();
    std::atomic<bool> done{false};
    QElapsedTimer flood;
    flood.start();
    // The phones are other machines: their threads yield to the program's.
    std::thread joiner([&] {
      lowerThisThreadPriority();
      std::vector<std::thread> phones;
      for (int p = 0; p < kPhones; ++p)
        phones.emplace_back([&, p] {
          lowerThisThreadPriority();
          for (const std::string& link : links[std::size_t(p)])
            for (const std::string& body : bodies) post(phone(round, p), port, link + "/request", body);
        });
      for (auto& t : phones) t.join();
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    floods.push_back(double(flood.elapsed()));
    joiner.join();
    // The host sees the last of them, and turns the walk-ins down at once.
    const int board = host.board().waitingCount();
    bench::waitFor([&] { return window.model().waitingCount() == board; }, 5000);
    waiting = board;
    QElapsedTimer reject;
    reject.start();
    window.RejectWalkIns_Click();
    rejects.push_back(double(reject.nsecsElapsed()) / 1e6);
    bench::idle(200);  // painted
    watch.stop();
    stalls.push_back(watch.longestGapMs());
    if (host.board().waitingCount() != 0) std::fprintf(stderr, "walk-ins still waiting after the rejection\n");
    host.board().newNight();
    window.model().refresh();
  }
  std::printf("walkin_flood_stall_ms: %.0f\n", bench::median(stalls));
  std::printf("walkin_idle_stall_ms: %lld\n", static_cast<long long>(idleStall));
  std::printf("walkin_flood_reject_ms: %.1f\n", bench::median(rejects));
  std::printf("walkin_flood_waiting: %d\n", waiting);
  std::printf("walkin_flood_ms: %.0f\n", bench::median(floods));
  host.stop();
  return 0;
}
