// How much processor a song's loudness measure costs: process CPU time per
// minute of song over three three-minute songs of very different loudness
// (two MP3s and an AAC), against ffmpeg's `ebur128=peak=true` measuring the
// same files in the same run (the children's CPU time). Also how far the
// two measures lie apart.
//
//   loudness_scan_s_per_song_minute   median over the songs of (median of
//                                     3 runs) CPU seconds / song minutes
//   loudness_scan_vs_ffmpeg           median over the songs of our CPU time
//                                     over ffmpeg's
//   loudness_scan_max_lu_off_ffmpeg   largest integrated-loudness difference
//   loudness_scan_max_db_off_ffmpeg   largest true-peak difference
#include "bench/support/measure.h"
#include "loudness/loudnessmeter.h"
#include "common/pathcodec.h"
#include "tests/support/loudsongs.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double childrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  using namespace melvora;
  constexpr int kRuns = 3;
  constexpr double kSongSeconds = 180.0;

  QTemporaryDir dir;
  struct Song {
    QString path;
    double lufs;
  };
  std::vector<Song> songs;
  const test::LoudSongRecipe recipes[] = {
      {-8.0, kSongSeconds, QStringLiteral("mp3")},
      {-14.0, kSongSeconds, QStringLiteral("mp3")},
      {-26.0, kSongSeconds, QStringLiteral("m4a")},
  };
  int n = 0;
  for (const test::LoudSongRecipe& recipe : recipes) {
    const QString path = test::makeLoudSong(dir.path(), QStringLiteral("song%1").arg(++n), recipe);
    if (path.isEmpty()) return 1;
    songs.push_back({path, recipe.lufs});
  }

  std::vector<double> perMinute, ratios;
  double maxLuOff = 0.0, maxDbOff = 0.0;
  const std::atomic_bool never{false};
  for (const Song& song : songs) {
    const QByteArray path = pathToBytes(song.path);
    LoudnessResult result = measureSongLoudness(path, never);  // the file in the page cache, as for ffmpeg
    std::vector<double> ours, theirs;
    for (int run = 0; run < kRuns; ++run) {
      const double start = processCpuSeconds();
      result = measureSongLoudness(path, never);
      ours.push_back(processCpuSeconds() - start);
      if (!result.ok()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(song.path), qPrintable(result.reason));
        return 1;
      }
    }
    std::optional<test::R128Figures> reference;
    for (int run = 0; run < kRuns; ++run) {
      const double start = childrenCpuSeconds();
      reference = test::ffmpegR128(song.path);
      theirs.push_back(childrenCpuSeconds() - start);
      if (!reference) return 1;
    }
    const double cpu = bench::median(ours);
    perMinute.push_back(cpu / (result.measure.seconds / 60.0));
    ratios.push_back(cpu / bench::median(theirs));
    maxLuOff = std::max(maxLuOff, std::abs(result.measure.integratedLufs - reference->integratedLufs));
    maxDbOff = std::max(maxDbOff, std::abs(result.measure.truePeakDbtp - reference->truePeakDbtp));
    std::fprintf(stderr, "# %s: %.2f LUFS %.2f dBTP (ffmpeg %.1f, %.1f), %.3f s CPU (ffmpeg %.3f s)\n",
                 qPrintable(song.path.section(u'/', -1)), result.measure.integratedLufs, result.measure.truePeakDbtp,
                 reference->integratedLufs, reference->truePeakDbtp, cpu, bench::median(theirs));
  }
  std::printf("loudness_scan_s_per_song_minute: %.3f\n", bench::median(perMinute));
  std::printf("loudness_scan_vs_ffmpeg: %.2f\n", bench::median(ratios));
  std::printf("loudness_scan_max_lu_off_ffmpeg: %.2f\n", maxLuOff);
  std::printf("loudness_scan_max_db_off_ffmpeg: %.2f\n", maxDbOff);
  return 0;
}
