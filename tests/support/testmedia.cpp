/*
 * Makes test videos with ffmpeg and shares them between tests. makeClip and makeColourBars each
 * build an ffmpeg argument list from a recipe and hand it to runFfmpeg, which runs ffmpeg, checks
 * the result and returns whether the output file exists. Each returns the file's path, or an empty
 * string on failure. sharedClip places clips in one temporary folder that lasts as long as the
 * process. It reuses a clip already made under the same derived name instead of encoding it again.
 */
#include "tests/support/testmedia.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace melvora::test {

namespace {

// The extension is compared in lower case. H.264 is chosen only for mp4 or mkv when the recipe
// asks for it. avi and mp4 otherwise use MPEG-4 video, and every other extension gets an MPEG-1
// program stream.
QStringList codecArgs(const QString& extension, const QString& videoCodec) {
  const QString ext = extension.toLower();
  if ((ext == u"mp4" || ext == u"mkv") && videoCodec == u"h264")
    return {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
            QStringLiteral("-crf"), QStringLiteral("23"), QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("-f"),
            ext == u"mp4" ? QStringLiteral("mp4") : QStringLiteral("matroska")};
  if (ext == u"avi")
    return {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("5"),
            QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), QStringLiteral("-f"), QStringLiteral("avi")};
  if (ext == u"mp4")
    return {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("5"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
            QStringLiteral("-f"), QStringLiteral("mp4")};
  // mpg, mpeg, dat: MPEG-1 program stream, as video CDs carry.
  return {QStringLiteral("-c:v"), QStringLiteral("mpeg1video"), QStringLiteral("-b:v"), QStringLiteral("800k"),
          QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-b:a"), QStringLiteral("192k"),
          QStringLiteral("-f"), QStringLiteral("mpeg")};
}

}  // namespace

QString makeClip(const QString& dir, const QString& baseName, const ClipRecipe& spec) {
  const QString path = QDir(dir).filePath(baseName + u'.' + spec.extension);
  const QString duration = QString::number(spec.seconds, 'f', 3);
  // The two sine inputs are joined as the left and right channels, so each side carries its own
  // tone and a test can tell them apart.
  QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                       .arg(spec.width)
                       .arg(spec.height)
                       .arg(spec.fps)
                       .arg(duration),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(spec.leftHz).arg(duration),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(spec.rightHz).arg(duration),
                   QStringLiteral("-filter_complex"),
                   QStringLiteral("[1:a][2:a]join=inputs=2:channel_layout=stereo[a]"),
                   QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("[a]"),
                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
  args << codecArgs(spec.extension, spec.videoCodec);
  return runFfmpeg(args, path) ? path : QString();
}

bool runFfmpeg(const QStringList& args, const QString& output) {
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // -y overwrites an existing output, and -v error keeps ffmpeg's stderr, forwarded to the test's
  // own, down to errors only.
  ffmpeg.start(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                           QStringLiteral("-y")} +
                   args + QStringList{output});
  // Success needs all four: finished within two minutes, a normal exit, exit code 0 and an output
  // file on disk.
  if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0 ||
      !QFileInfo(output).isFile()) {
    std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(output));
    return false;
  }
  return true;
}

QString makeColourBars(const QString& dir, const QString& baseName, const ColourBarsRecipe& spec) {
  const QString path = QDir(dir).filePath(baseName + QStringLiteral(".mkv"));
  // Each of the four bars is a quarter of the width, rounded down: 640 gives 160 bars; 642 also
  // gives 160, so the frame is 640 wide.
  const int bar = spec.width / 4;
  QString graph;
  for (int i = 0; i < 4; ++i)
    graph += QStringLiteral("color=c=0x%1:s=%2x%3:r=25:d=%4[b%5];")
                 .arg(kColourBars[i], 6, 16, QLatin1Char('0'))
                 .arg(bar)
                 .arg(spec.height)
                 .arg(spec.seconds, 0, 'f', 3)
                 .arg(i);
  graph += QStringLiteral("[b0][b1][b2][b3]hstack=inputs=4,format=rgb24");
  QStringList tags;
  switch (spec.tag) {
    // With no tag, the RGB frames go straight to yuv420p with ffmpeg's default conversion and
    // carry no colour tags.
    case ColourTag::None:
      break;
    case ColourTag::Bt601:
      // The scale filter converts with the named matrix and range, and the -color* flags tag the
      // stream to match, so the file's tags describe how it was actually encoded.
      graph += QStringLiteral(",scale=out_color_matrix=bt601:out_range=tv");
      tags = {QStringLiteral("-colorspace"), QStringLiteral("smpte170m"), QStringLiteral("-color_primaries"),
              QStringLiteral("smpte170m"), QStringLiteral("-color_trc"), QStringLiteral("smpte170m"),
              QStringLiteral("-color_range"), QStringLiteral("tv")};
      break;
    case ColourTag::Bt709:
    case ColourTag::Bt709Full: {
      const bool full = spec.tag == ColourTag::Bt709Full;
      graph += QStringLiteral(",scale=out_color_matrix=bt709:out_range=") + (full ? QStringLiteral("pc") : QStringLiteral("tv"));
      tags = {QStringLiteral("-colorspace"), QStringLiteral("bt709"), QStringLiteral("-color_primaries"),
              QStringLiteral("bt709"), QStringLiteral("-color_trc"), QStringLiteral("bt709"),
              QStringLiteral("-color_range"), full ? QStringLiteral("pc") : QStringLiteral("tv")};
      break;
    }
  }
  graph += QStringLiteral(",format=yuv420p[v]");
  QStringList args{QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"), QStringLiteral("[v]")};
  // CRF 12 keeps compression losses small, so bar colours stay close to their values.
  args << tags
       << QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                      QStringLiteral("veryfast"), QStringLiteral("-crf"), QStringLiteral("12"), QStringLiteral("-f"),
                      QStringLiteral("matroska")};
  return runFfmpeg(args, path) ? path : QString();
}

QString sharedMediaDir() {
  // Created once, on the first call; the QTemporaryDir removes the folder when it is destroyed at
  // program exit.
  static std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
  return dir->path();
}

QString sharedClip(const ClipRecipe& spec) {
  // The file name is built from the recipe: 2 s, 440 and 880 Hz, 320x240 and "h264" give
  // "clip_2s_440_880_320x240h264", with the extension added below.
  const QString name = QStringLiteral("clip_%1s_%2_%3_%4x%5%6")
                           .arg(spec.seconds)
                           .arg(spec.leftHz)
                           .arg(spec.rightHz)
                           .arg(spec.width)
                           .arg(spec.height)
                           .arg(spec.videoCodec);
  const QString path = QDir(sharedMediaDir()).filePath(name + u'.' + spec.extension);
  // A clip made earlier in this run is returned as it is, without running ffmpeg again.
  if (QFileInfo(path).isFile()) return path;
  return makeClip(sharedMediaDir(), name, spec);
}

}  // namespace melvora::test
