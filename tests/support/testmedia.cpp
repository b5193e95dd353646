#include "tests/support/testmedia.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace melvora::test {

namespace {

QStringList codecArgs(const QString& extension) {
  const QString ext = extension.toLower();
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
  args << codecArgs(spec.extension);
  return runFfmpeg(args, path) ? path : QString();
}

bool runFfmpeg(const QStringList& args, const QString& output) {
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  ffmpeg.start(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                           QStringLiteral("-y")} +
                   args + QStringList{output});
  if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0 ||
      !QFileInfo(output).isFile()) {
    std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(output));
    return false;
  }
  return true;
}

QString sharedMediaDir() {
  static std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
  return dir->path();
}

QString sharedClip(const ClipRecipe& spec) {
  const QString name = QStringLiteral("clip_%1s_%2_%3_%4x%5")
                           .arg(spec.seconds)
                           .arg(spec.leftHz)
                           .arg(spec.rightHz)
                           .arg(spec.width)
                           .arg(spec.height);
  const QString path = QDir(sharedMediaDir()).filePath(name + u'.' + spec.extension);
  if (QFileInfo(path).isFile()) return path;
  return makeClip(sharedMediaDir(), name, spec);
}

}  // namespace melvora::test
