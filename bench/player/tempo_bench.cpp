// The picture against the sound at another tempo: a clip (H.264) and a
// CD+G pair played in the shown player window for three minutes each at
// 80 % and at 120 %, the engine's own picture-to-sound difference read over
// the last ten seconds (MELVORA_TEMPO_BENCH_SECONDS shortens the three
// minutes, for a quick look).
//
//   tempo_av_drift_ms            the largest of them (goal <= 40)
//   tempo_av_drift_80_ms, ..._120_ms           the clip
//   tempo_cdg_av_drift_80_ms, ..._120_ms       the CD+G pair
#include "bench/support/measure.h"
#include "media/mpvplayer.h"
#include "player/playerhost.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/testmedia.h"

#include <QDir>
#include <QTemporaryDir>

#include <QApplication>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  using namespace melvora;
  const int seconds = qEnvironmentVariableIntValue("MELVORA_TEMPO_BENCH_SECONDS") > 0
                          ? qEnvironmentVariableIntValue("MELVORA_TEMPO_BENCH_SECONDS")
                          : 180;
  test::ClipRecipe recipe;
  recipe.seconds = seconds * 1.3 + 20;
  recipe.extension = QStringLiteral("mp4");
  recipe.videoCodec = QStringLiteral("h264");
  const QString clip = test::sharedClip(recipe);
  if (clip.isEmpty()) return 1;
  QTemporaryDir dir;
  const QString cdg = QDir(dir.path()).filePath(QStringLiteral("Song.cdg"));
  if (!test::writeCdg(cdg, {seconds * 1.3 + 20}) ||
      test::makeTone(dir.path(), QStringLiteral("Song"), 440, seconds * 1.3 + 20).isEmpty())
    return 1;
  MpvPlayer::Options options;
  options.audioOutput = QStringLiteral("null");
  double worst = 0;
  const std::pair<const char*, QString> songs[] = {{"tempo_av_drift", clip}, {"tempo_cdg_av_drift", cdg}};
  for (const auto& [name, song] : songs) {
    for (int tempo : {80, 120}) {
      PlayerHost host(options);
      host.show(nullptr);
      MpvPlayer& player = host.mpvPlayer();
      player.watchAvSync(true);
      player.setURL(song);
      bench::waitFor([&] { return player.hasMedia(); }, 10000);
      player.setTempo(tempo);
      bench::idle((seconds - 10) * 1000);
      double drift = 0;
      for (int i = 0; i < 20; ++i) {
        bench::idle(500);
        if (const std::optional<double> sync = player.avSync()) drift = std::max(drift, std::abs(*sync) * 1000.0);
      }
      std::printf("%s_%d_ms: %.1f\n", name, tempo, drift);
      worst = std::max(worst, drift);
    }
  }
  std::printf("tempo_av_drift_ms: %.1f\n", worst);
  return 0;
}
