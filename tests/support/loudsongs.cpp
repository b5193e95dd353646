/*
 * Makes loud, music-like test songs and measures files with ffmpeg's own R128 meter. makeLoudSong
 * mixes pink noise and two sines with lavfi, then spreads the result over 1, 2 or 6 channels with
 * channelMix. It applies a gain worked out from the calibration constant, encodes with codecArgs
 * and writes the file through runFfmpeg. ffmpegR128 runs ffmpeg with a null output and reads the
 * integrated loudness and true peak from the summary ffmpeg prints on stderr.
 */
#include "tests/support/loudsongs.h"

#include "tests/support/testmedia.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

namespace melvora::test {

namespace {

// What the mix below measures at 0 dB gain in stereo at 44.1 kHz.
constexpr double kMixLufs = -17.2;

// Every channel is a scaled copy of the single mixed channel: stereo puts the right side at 0.7 of
// the left. Channel counts other than 1 and 6 get stereo.
QString channelMix(int channels) {
  if (channels == 1) return QStringLiteral("pan=mono|c0=c0");
  if (channels == 6)
    return QStringLiteral("pan=5.1|c0=c0|c1=0.7*c0|c2=0.5*c0|c3=0.3*c0|c4=0.4*c0|c5=0.4*c0");
  return QStringLiteral("pan=stereo|c0=c0|c1=0.7*c0");
}

// Extensions are matched exactly, in lower case; anything unmatched is encoded as 192k MP3.
QStringList codecArgs(const QString& extension) {
  if (extension == u"m4a") return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k")};
  if (extension == u"wav") return {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")};
  if (extension == u"mkv") return {QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-sample_fmt"), QStringLiteral("s32")};
  return {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k")};
}

}  // namespace

QString makeLoudSong(const QString& dir, const QString& baseName, const LoudSongRecipe& spec) {
  const QString path = QDir(dir).filePath(baseName + u'.' + spec.extension);
  const QString seconds = QString::number(spec.seconds, 'f', 3);
  const QString rate = QString::number(spec.rate);
  // The gain moves the calibrated mix to the target: -14 LUFS gives -14 - (-17.2) = 3.20 dB.
  const QString gain = QString::number(spec.lufs - kMixLufs, 'f', 2);
  // The noise has a fixed seed, so every run makes the same samples. The volume expression is 1.0
  // for the first 0.15 s of each half second and 0.25 otherwise, which gives two beats a second.
  // With normalize=0, amix sums its inputs without scaling them down, so the kMixLufs calibration
  // holds.
  const QStringList args{
      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
      QStringLiteral("anoisesrc=color=pink:sample_rate=%1:amplitude=0.25:seed=7:duration=%2").arg(rate, seconds),
      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
      QStringLiteral("sine=frequency=220:sample_rate=%1:duration=%2").arg(rate, seconds),
      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
      QStringLiteral("sine=frequency=277:sample_rate=%1:duration=%2").arg(rate, seconds),
      QStringLiteral("-filter_complex"),
      QStringLiteral("[0]volume='0.25+0.75*lt(mod(t,0.5),0.15)':eval=frame[beat];"
                     "[beat][1][2]amix=inputs=3:normalize=0,%1,volume=%2dB")
          .arg(channelMix(spec.channels), gain)};
  return runFfmpeg(args + codecArgs(spec.extension), path) ? path : QString();
}

std::optional<R128Figures> ffmpegR128(const QString& path, bool dualMono) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-nostdin"), QStringLiteral("-nostats"), QStringLiteral("-hide_banner"),
                QStringLiteral("-i"), path, QStringLiteral("-vn"), QStringLiteral("-af"),
                QStringLiteral("ebur128=peak=true:framelog=verbose") +
                    (dualMono ? QStringLiteral(":dualmono=true") : QString()),
                QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
  // Waits up to five minutes; a timeout or a non-zero exit both give nullopt.
  if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
    std::fprintf(stderr, "ffmpeg could not measure %s\n", qPrintable(path));
    return std::nullopt;
  }
  const QString summary = QString::fromUtf8(ffmpeg.readAllStandardError());
  // The newline and the indent pick out the indented summary lines, so the per-frame log lines
  // printed with framelog=verbose are not matched.
  static const QRegularExpression integrated(QStringLiteral("\\n\\s+I:\\s+(-?[0-9.]+|-inf) LUFS"));
  static const QRegularExpression peak(QStringLiteral("\\n\\s+Peak:\\s+(-?[0-9.]+|-inf) dBFS"));
  const QRegularExpressionMatch i = integrated.match(summary);
  const QRegularExpressionMatch p = peak.match(summary);
  if (!i.hasMatch() || !p.hasMatch()) {
    std::fprintf(stderr, "no R128 summary from ffmpeg for %s\n", qPrintable(path));
    return std::nullopt;
  }
  return R128Figures{i.captured(1).toDouble(), p.captured(1).toDouble()};
}

}  // namespace melvora::test
