/*
 * Runs a private PulseAudio server with one null sink and records what that sink plays. The
 * constructor starts the server with its runtime directory and socket inside `dir` and sets
 * PULSE_SERVER for this process. It then waits until the socket file appears before setting ok_.
 * startRecording and stopRecording run parec on the sink's monitor, writing to room.raw in the
 * same folder. recording() decodes that file after the fact.
 */
#include "tests/support/nullsink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdint>

namespace melvora::test {

NullSink::NullSink(const QString& dir, int rate, int channels) : dir_(dir), rate_(rate), channels_(channels) {
  server_.setProcessChannelMode(QProcess::MergedChannels);
  server_.setStandardOutputFile(QDir(dir).filePath(QStringLiteral("pulse.log")));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With the runtime directory inside `dir`, the server's files stay in the test's folder instead
  // of the user's session.
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
  server_.setProcessEnvironment(env);
  server_.start(QStringLiteral("pulseaudio"),
                {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                 QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-exit"), QStringLiteral("-L"),
                 QStringLiteral("module-null-sink sink_name=room rate=%1").arg(rate), QStringLiteral("-L"),
                 QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket()});
  // This is set before the wait, so any sound opened later in this process goes to this server.
  qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket()).toUtf8());
  if (!server_.waitForStarted(5000)) return;
  const QDeadlineTimer deadline(10000);
  while (!QFile::exists(socket()) && !deadline.hasExpired()) QThread::msleep(10);
  ok_ = QFile::exists(socket());
}

NullSink::~NullSink() {
  // The recorder stops before the server so that parec does not outlive the server it reads from.
  stopRecording();
  server_.terminate();
  server_.waitForFinished(5000);
}

QString NullSink::socket() const { return QDir(dir_).filePath(QStringLiteral("native")); }

bool NullSink::startRecording() {
  // The file is truncated on each start, so a second recording replaces the first.
  recorder_.setStandardOutputFile(QDir(dir_).filePath(QStringLiteral("room.raw")));
  recorder_.start(QStringLiteral("parec"),
                  {QStringLiteral("--device=room.monitor"), QStringLiteral("--rate=%1").arg(rate_),
                   QStringLiteral("--channels=%1").arg(channels_), QStringLiteral("--format=s16le"),
                   QStringLiteral("--raw"), QStringLiteral("--latency-msec=10")});
  return recorder_.waitForStarted(5000);
}

void NullSink::stopRecording() {
  if (recorder_.state() == QProcess::NotRunning) return;
  recorder_.terminate();
  recorder_.waitForFinished(5000);
}

std::vector<double> NullSink::recording() const {
  QFile file(QDir(dir_).filePath(QStringLiteral("room.raw")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  // Samples are 16-bit little-endian, and a trailing odd byte is dropped. Bytes 0x00 0x80 give
  // -32768, which is -1.0; bytes 0xFF 0x7F give 32767/32768, just under 1.0.
  std::vector<double> samples(std::size_t(bytes.size() / 2));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<unsigned char>(bytes[qsizetype(2 * i)]);
    const auto high = static_cast<unsigned char>(bytes[qsizetype(2 * i + 1)]);
    samples[i] = static_cast<std::int16_t>(low | (high << 8)) / 32768.0;
  }
  return samples;
}

}  // namespace melvora::test
