// A karaoke night compressed: the shown player goes through a loop of named
// steps (songs of every format back to back: HD and SD video clips, CD+G
// pairs, zipped songs, sound only; full-screen toggles; disk searches into
// a result list; the song list filled, reordered, played, saved at every
// change and cleared, with the rotation over it), for at least
// MELVORA_NIGHT_MINUTES minutes (5 by default), while the process's resident
// memory is sampled every second. It prints the peak, and the growth of the
// second half of the night against the first half (whole rounds of the
// steps each), both after a warm-up:
// memory that is flat over a night grows by nothing.
//
// Further kinds of use join the night as more steps in `steps` below: a
// name and a function that does one round of it and says whether it worked.
#include "bench/support/measure.h"
#include "media/mpvplayer.h"
#include "platform/freememory.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/playerhost.h"
#include "queue/rotation.h"
#include "queue/songlistmodel.h"
#include "queue/songliststore.h"
#include "queue/songqueue.h"
#include "rows/reportlistmodel.h"
#include "search/disksearch.h"
#include "tests/support/dualscreen.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/quietplayer.h"
#include "tests/support/testmedia.h"
#include "tests/support/windowmanager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using melvora::bench::idle;
using melvora::bench::waitFor;

// How long each song plays before the next one: long enough to get past
// its start, short enough for many songs in a night.
constexpr int kSongMs = 6000;
// The share of the night left out before halves are compared: start-up
// caches, first shaders, the first file of each kind.
constexpr double kWarmUpShare = 0.2;

double residentMb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  if (fields.size() < 2) return 0;
  return fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double mean(const std::vector<double>& values) {
  return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

struct Step {
  std::string name;
  std::function<bool()> run;
};

}  // namespace

int main(int argc, char** argv) {
  // As the program sets itself up before its first thread.
  melvora::returnLargeBlocksWhenFreed();
  melvora::test::DualScreen display;
  const bool twoScreens = display.start();
  if (!twoScreens) std::fprintf(stderr, "# one screen only: %s\n", qPrintable(display.why()));
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // as the program does, for libmpv
  // Full screen needs a window manager; the two-monitor display has one.
  melvora::test::WindowManager windowManager;
  if (!twoScreens && !windowManager.start()) std::fprintf(stderr, "# no window manager: full screen not shown\n");
  const double minutes = qEnvironmentVariableIsSet("MELVORA_NIGHT_MINUTES")
                             ? qEnvironmentVariable("MELVORA_NIGHT_MINUTES").toDouble()
                             : 5.0;

  // The night's songs, one of each kind.
  QTemporaryDir dir;
  const QDir d(dir.path());
  melvora::test::ClipRecipe hd;
  hd.extension = QStringLiteral("mp4");
  hd.videoCodec = QStringLiteral("h264");
  hd.width = 1280;
  hd.height = 720;
  hd.seconds = 60;
  melvora::test::ClipRecipe sd;
  sd.extension = QStringLiteral("avi");
  sd.width = 640;
  sd.height = 480;
  sd.seconds = 60;
  melvora::test::ClipRecipe vcd;
  vcd.extension = QStringLiteral("mpg");
  vcd.seconds = 60;
  const QString hdClip = melvora::test::makeClip(dir.path(), QStringLiteral("HD Song"), hd);
  const QString sdClip = melvora::test::makeClip(dir.path(), QStringLiteral("SD Song"), sd);
  const QString vcdClip = melvora::test::makeClip(dir.path(), QStringLiteral("VCD Song"), vcd);
  const QString cdg = d.filePath(QStringLiteral("Pair Song.cdg"));
  const QString zip = d.filePath(QStringLiteral("Zipped Song.zip"));
  const QString zipSource = d.filePath(QStringLiteral("Zipped.cdg"));
  const QString audioOnly = melvora::test::makeTone(dir.path(), QStringLiteral("Audio Song"), 440, 60.0);
  if (hdClip.isEmpty() || sdClip.isEmpty() || vcdClip.isEmpty() || audioOnly.isEmpty() ||
      !melvora::test::writeCdg(cdg, {60.0}) ||
      melvora::test::makeTone(dir.path(), QStringLiteral("Pair Song"), 660, 60.0).isEmpty() ||
      !melvora::test::writeCdg(zipSource, {60.0}) ||
      melvora::test::makeTone(dir.path(), QStringLiteral("Zipped"), 550, 60.0).isEmpty() ||
      !melvora::test::writeZip(zip, {{"Zipped Song.cdg", zipSource},
                                     {"Zipped Song.mp3", d.filePath(QStringLiteral("Zipped.mp3"))}})) {
    std::fprintf(stderr, "could not make the night's songs\n");
    return 1;
  }

  const double startMb = residentMb();
  melvora::PlayerHost host(melvora::test::quietPlayer());
  host.show(nullptr);
  melvora::DisplayK& window = *host.window();
  if (!waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000)) return 1;
  melvora::MpvPlayer& player = host.mpvPlayer();

  const auto playSong = [&](const QString& path) {
    return [&, path] {
      player.setURL(path);
      if (!waitFor([&] { return player.hasMedia() && player.currentPosition() > 0.5; }, 20000)) return false;
      // The operator works meanwhile: a seek and a pause, as in a show.
      idle(kSongMs / 2);
      player.seek(player.currentPosition() + 10.0);
      idle(kSongMs / 2);
      return true;
    };
  };
  const auto fullScreen = [&](bool on) {
    return [&, on] {
      window.setFullScreen(on);
      idle(1500);
      return window.isFullScreenShown() == on;
    };
  };
  // A search of a song collection, as the search window does: 4,000 files
  // in 200 folders, the matches into a result list that the next search
  // replaces.
  QTemporaryDir collection;
  for (int folder = 0; folder < 200; ++folder) {
    const QString path = collection.filePath(QStringLiteral("Disc %1").arg(folder));
    QDir().mkpath(path);
    for (int song = 0; song < 20; ++song) {
      QFile file(path + QStringLiteral("/SC%1-%2 - Artist %2 - Title %1.%3")
                            .arg(folder).arg(song).arg(song % 2 ? QStringLiteral("mp4") : QStringLiteral("cdg")));
      if (!file.open(QIODevice::WriteOnly)) return 1;
    }
  }
  melvora::ReportListModel results({{QStringLiteral("NO"), 500}, {QStringLiteral("FileName"), 5000},
                                    {QStringLiteral("FilePath"), 7000}});
  const auto search = [&](const QString& pattern, std::int64_t expected) {
    return [&, pattern, expected] {
      results.clear();
      QString root = collection.path();
      std::int64_t files = 0;
      std::int64_t folders = 0;
      melvora::runDiskSearch(results, root, pattern, files, folders, [] { QCoreApplication::processEvents(); });
      return results.rowCount() == expected;
    };
  };
  // The song list, saved at every change as the main window keeps it.
  QTemporaryDir data;
  melvora::queue::SongQueue songs;
  melvora::queue::Rotation rotation(songs);
  melvora::queue::SongListModel songModel(songs);
  melvora::queue::SongListStore store(data.path());
  store.open();
  const auto saveList = [&] { store.save(songs.songs(), rotation.state()); };
  QObject::connect(&songs, &melvora::queue::SongQueue::appended, saveList);
  QObject::connect(&songs, &melvora::queue::SongQueue::changed, saveList);
  QObject::connect(&songs, &melvora::queue::SongQueue::removed, saveList);
  QObject::connect(&songs, &melvora::queue::SongQueue::moved, saveList);
  const auto songListNight = [&] {
    for (int i = 0; i < 60; ++i) {
      const QString name = QStringLiteral("SC%1-01 - Artist - Title %1.mp4").arg(i);
      if (songs.add({QString::number(1 + i % 12), name, (collection.path() + u'/' + name).toUtf8()}) !=
          melvora::queue::AddResult::Added)
        return false;
    }
    for (int i = 0; i < 20; ++i) songs.move(i, 59 - i);
    for (int i = 0; i < 30; ++i) {
      const std::optional<melvora::queue::Turn> next = rotation.next();
      if (!next) return false;
      songs.markPlayed(next->nextSong);
      rotation.tableSang(songs.at(next->nextSong).table);
    }
    while (songs.count() > 30) songs.remove(songs.count() - 1);
    songs.clear();
    saveList();
    return songs.isEmpty();
  };

  std::vector<Step> steps = {
      {"hd_video", playSong(hdClip)},      {"fullscreen_on", fullScreen(true)},
      {"search_all_songs", search(QStringLiteral("*.*"), 4000)},
      {"song_list", songListNight},
      {"cdg_pair", playSong(cdg)},         {"zipped_song", playSong(zip)},
      {"sd_video", playSong(sdClip)},      {"fullscreen_off", fullScreen(false)},
      {"audio_only", playSong(audioOnly)}, {"search_cdg", search(QStringLiteral("*.cdg"), 2000)},
      {"vcd_video", playSong(vcdClip)},
      {"fullscreen_on_again", fullScreen(true)}, {"hd_video_full", playSong(hdClip)},
      {"fullscreen_off_again", fullScreen(false)},
  };

  // MELVORA_NIGHT_STEPS=name,name runs only those steps: to find which
  // kind of use a growth comes from.
  if (qEnvironmentVariableIsSet("MELVORA_NIGHT_STEPS")) {
    const QStringList only = qEnvironmentVariable("MELVORA_NIGHT_STEPS").split(u',');
    std::erase_if(steps, [&](const Step& step) { return !only.contains(QString::fromStdString(step.name)); });
  }

  std::vector<double> samples;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] { samples.push_back(residentMb()); });
  sampler.start(1000);
  std::map<std::string, int> failures;
  QElapsedTimer night;
  night.start();
  int rounds = 0;
  std::vector<std::size_t> roundEnds;  // samples taken by the end of each round
  while (night.elapsed() < static_cast<qint64>(minutes * 60000)) {
    for (const Step& step : steps) {
      if (!step.run()) ++failures[step.name];
      QCoreApplication::processEvents();  // the sampler's turn, after steps that never wait
    }
    ++rounds;
    roundEnds.push_back(samples.size());
  }
  sampler.stop();
  for (const auto& [name, count] : failures) std::fprintf(stderr, "# step %s failed %d times\n", name.c_str(), count);

  // Halves of whole rounds: memory rises and falls within a round (an HD
  // clip, then sound only), so halves cut mid-round compare different uses.
  const auto warmUpRounds = std::max<std::size_t>(1, static_cast<std::size_t>(rounds * kWarmUpShare + 0.5));
  const std::size_t steadyRounds = (roundEnds.size() - std::min(roundEnds.size(), warmUpRounds)) / 2 * 2;
  const auto meanOfRounds = [&](std::size_t from, std::size_t count) {
    const std::size_t begin = from == 0 ? 0 : roundEnds[from - 1];
    const std::size_t end = roundEnds[from + count - 1];
    return mean({samples.begin() + static_cast<std::ptrdiff_t>(begin), samples.begin() + static_cast<std::ptrdiff_t>(end)});
  };
  const std::size_t firstRound = roundEnds.size() - steadyRounds;
  const double first = steadyRounds ? meanOfRounds(firstRound, steadyRounds / 2) : 0.0;
  const double second = steadyRounds ? meanOfRounds(firstRound + steadyRounds / 2, steadyRounds / 2) : 0.0;
  const double peak = samples.empty() ? 0.0 : *std::max_element(samples.begin(), samples.end());
  std::printf("night_minutes: %.1f\n", static_cast<double>(night.elapsed()) / 60000.0);
  std::printf("night_rounds: %d\n", rounds);
  std::printf("night_start_rss_mb: %.1f\n", startMb);
  std::printf("night_first_half_rss_mb: %.1f\n", first);
  std::printf("night_second_half_rss_mb: %.1f\n", second);
  std::printf("night_peak_rss_mb: %.1f\n", peak);
  if (qEnvironmentVariableIsSet("MELVORA_NIGHT_TRACE"))
    for (std::size_t i = 0; i < samples.size(); i += 10) std::fprintf(stderr, "# %zus %.1f MB\n", i, samples[i]);
  std::printf("night_rss_growth_percent: %.1f\n", first > 0 ? 100.0 * (second - first) / first : 0.0);
  return failures.empty() ? 0 : 1;
}
