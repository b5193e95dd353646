// Songs of a chosen loudness made at test time with ffmpeg, and ffmpeg's
// own EBU R128 measure of a file: the reference the loudness meter is
// checked against. Never committed.
#pragma once

#include <QString>

#include <optional>

namespace melvora::test {

// A music-like mix (pink noise beating twice a second over a two-note
// chord) brought to about `lufs` integrated by a plain gain, so a loud song
// keeps its peaks above full scale as loud masters do. About: the encoder
// moves it a little; compare with ffmpegR128 of the file, not with `lufs`.
struct LoudSongRecipe {
  double lufs = -14.0;
  double seconds = 4.0;
  QString extension = QStringLiteral("mp3");  // mp3, m4a (AAC), wav (float), mkv (FLAC, 24 bits)
  int rate = 44100;
  int channels = 2;  // 1, 2 or 6 (5.1)
};
QString makeLoudSong(const QString& dir, const QString& baseName, const LoudSongRecipe& spec = {});

struct R128Figures {
  double integratedLufs = 0.0;
  double truePeakDbtp = 0.0;
};
// ffmpeg's `ebur128=peak=true` summary of the file's default sound track
// (a mono one counted on both speakers with `dualMono`); nullopt when
// ffmpeg failed.
std::optional<R128Figures> ffmpegR128(const QString& path, bool dualMono = false);

}  // namespace melvora::test
