// Break music and even loudness as the room hears them.
//
//   break_gap_ms               from a song's last sample to the break music
//                              reaching -30 dBFS (fade in 2 s; goal: fade in
//                              + 300 ms), median of 5 songs
//   break_duck_ms              from a song's first sample to the break music
//                              below -60 dBFS (fade out 1 s; goal: fade out
//                              + 100 ms), median of 5 songs
//   loudness_spread_lu         the spread of the integrated loudness of the
//                              player's output for songs mastered at -8, -14
//                              and -26 LUFS, levelled (goal <= 1 LU)
//   loudness_spread_unlevelled_lu  the same with Even Loudness off
//
// The gap and the duck are measured in one recording of what both engines
// play into a private PulseAudio null sink (the songs a 1000 Hz tone, the
// break music 440 Hz, told apart by frequency), through the program's own
// player host and break music; the spread on the decoded sound (ao=pcm)
// measured with the program's R128 meter.
#include "bench/support/measure.h"
#include "breakmusic/breakmusicdirector.h"
#include "breakmusic/breakmusictracks.h"
#include "loudness/levelling.h"
#include "loudness/loudnessmeter.h"
#include "media/breakmusicplayer.h"
#include "media/mpvplayer.h"
#include "player/playerhost.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/loudsongs.h"
#include "tests/support/nullsink.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <vector>

namespace melvora {
namespace {

constexpr int kRate = 48000;

// The level of one frequency in dBFS (a full-scale sine is 0), over
// Hann-windowed stretches `window` long every `hop` samples.
std::vector<double> toneLevels(const std::vector<double>& samples, double hz, std::size_t window, std::size_t hop) {
  std::vector<double> levels;
  std::vector<double> hann(window);
  double sum = 0;
  for (std::size_t i = 0; i < window; ++i) {
    hann[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(window - 1));
    sum += hann[i];
  }
  const double coeff = 2 * std::cos(2 * M_PI * hz / kRate);
  for (std::size_t at = 0; at + window <= samples.size(); at += hop) {
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < window; ++i) {
      const double s0 = samples[at + i] * hann[i] + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    const double amplitude = 2 * std::sqrt(std::max(power, 0.0)) / sum;
    levels.push_back(20 * std::log10(std::max(amplitude, 1e-9)));
  }
  return levels;
}

struct RoomFigures {
  std::vector<double> gapsMs;
  std::vector<double> ducksMs;
};

RoomFigures measureRoom(const QString& dir) {
  RoomFigures figures;
  test::NullSink sink(dir, kRate);
  if (!sink.ok()) {
    std::fprintf(stderr, "# no PulseAudio null sink: the gap and duck are not measured\n");
    return figures;
  }
  const QString music = QDir(dir).filePath(QStringLiteral("music"));
  QDir().mkpath(music);
  const QString song = test::makeTone(dir, QStringLiteral("song"), 1000, 3.0, QStringLiteral("wav"));
  if (song.isEmpty() || test::makeTone(music, QStringLiteral("break"), 440, 120.0).isEmpty()) return figures;

  MpvPlayer::Options options;
  options.audioOutput = QStringLiteral("pulse");
  options.videoOutput = QStringLiteral("null");
  PlayerHost host(options);
  host.mpvPlayer().setVolume(100);
  BreakMusicPlayer::Options breakOptions;
  breakOptions.audioOutput = QStringLiteral("pulse");
  BreakMusicPlayer breakPlayer(breakOptions);
  BreakMusicDirector director(breakPlayer, &findBreakTracks);
  QObject::connect(&host.events(), &PlayerEvents::betweenSongsChanged, &director,
                   &BreakMusicDirector::setBetweenSongs);
  if (!sink.startRecording()) return figures;
  BreakMusicSettings settings;
  settings.folder = music;
  settings.volume = 100;
  settings.fadeInSeconds = 2.0;
  settings.fadeOutSeconds = 1.0;
  director.setSettings(settings);
  bench::idle(4000);
  constexpr int kSongs = 5;
  for (int i = 0; i < kSongs; ++i) {
    host.player().setURL(song);
    bench::waitFor([&] { return !host.isBetweenSongs(); }, 5000);
    bench::waitFor([&] { return host.isBetweenSongs(); }, 15000);
    bench::idle(3500);
  }
  sink.stopRecording();

  const std::vector<double> samples = sink.recording();
  constexpr std::size_t kWindow = kRate / 50;  // 20 ms
  constexpr std::size_t kHop = kRate / 1000;   // 1 ms
  const std::vector<double> songLevel = toneLevels(samples, 1000, kWindow, kHop);
  const std::vector<double> breakLevel = toneLevels(samples, 440, kWindow, kHop);
  const auto ms = [&](std::size_t index) { return double(index * kHop + kWindow / 2) * 1000.0 / kRate; };
  constexpr double kSongHeard = -40.0;
  std::size_t i = 0;
  while (i < songLevel.size()) {
    if (songLevel[i] <= kSongHeard) {
      ++i;
      continue;
    }
    // A song: its first and last windows heard, by their edges.
    const std::size_t first = i;
    while (i < songLevel.size() && songLevel[i] > kSongHeard) ++i;
    const std::size_t last = i - 1;
    const double startMs = ms(first) - 10.0;
    const double endMs = ms(last) + 10.0;
    std::size_t j = first;
    while (j < breakLevel.size() && breakLevel[j] >= -60.0) ++j;
    if (j < breakLevel.size()) figures.ducksMs.push_back(ms(j) - startMs);
    j = last;
    while (j < breakLevel.size() && breakLevel[j] < -30.0) ++j;
    if (j < breakLevel.size()) figures.gapsMs.push_back(ms(j) - endMs);
  }
  return figures;
}

double playedLufs(const QString& song, const QString& wav, const std::function<double(const QString&)>& gainFor,
                  bool levelling) {
  {
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("pcm");
    options.audioFile = wav;
    options.videoOutput = QStringLiteral("null");
    options.extra = {{QStringLiteral("audio-format"), QStringLiteral("floatp")}};
    MpvPlayer player(options);
    player.setLevelling(gainFor);
    player.setLevellingOn(levelling);
    player.setVolume(100);
    player.setURL(song);
    bench::waitFor([&] { return player.duration().has_value(); }, 10000);
    const double length = player.duration().value_or(0.0);
    bench::waitFor([&] { return player.currentPosition() >= length - 0.2; }, 60000);
  }
  waitForMpvEngines(10000);
  const std::atomic_bool never{false};
  const LoudnessResult result = measureSongLoudness(wav.toUtf8(), never);
  return result.ok() ? result.measure.integratedLufs : 0.0;
}

std::pair<double, double> loudnessSpread(const QString& dir) {
  QHash<QString, LoudnessMeasure> measures;
  QStringList songs;
  for (double lufs : {-8.0, -14.0, -26.0}) {
    test::LoudSongRecipe recipe;
    recipe.lufs = lufs;
    recipe.seconds = 30.0;
    const QString song = test::makeLoudSong(dir, QStringLiteral("loud%1").arg(-lufs), recipe);
    const std::atomic_bool never{false};
    const LoudnessResult measured = measureSongLoudness(song.toUtf8(), never);
    if (song.isEmpty() || !measured.ok()) return {0, 0};
    measures.insert(song, measured.measure);
    songs.append(song);
  }
  const auto gainFor = [&](const QString& url) { return levellingGainDb(measures.value(url)); };
  const auto spread = [&](bool levelling) {
    std::vector<double> lufs;
    for (const QString& song : songs)
      lufs.push_back(playedLufs(song, QDir(dir).filePath(QStringLiteral("out.wav")), gainFor, levelling));
    return *std::max_element(lufs.begin(), lufs.end()) - *std::min_element(lufs.begin(), lufs.end());
  };
  return {spread(true), spread(false)};
}

}  // namespace
}  // namespace melvora

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  using namespace melvora;
  QTemporaryDir dir;
  const RoomFigures room = measureRoom(dir.path());
  if (!room.gapsMs.empty()) {
    std::printf("break_gap_ms: %.0f\n", bench::median(room.gapsMs));
    std::printf("break_duck_ms: %.0f\n", bench::median(room.ducksMs));
  }
  const auto [levelled, unlevelled] = loudnessSpread(dir.path());
  std::printf("loudness_spread_lu: %.2f\n", levelled);
  std::printf("loudness_spread_unlevelled_lu: %.2f\n", unlevelled);
  return 0;
}
