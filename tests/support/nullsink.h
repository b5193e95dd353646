// A PulseAudio server of the test's own with one null sink at `rate`, and a
// recording of that sink's monitor: what a room would hear, paced in real
// time by the sound server. PULSE_SERVER points this process's sound at it.
#pragma once

#include <QString>
#include <QProcess>

#include <vector>

namespace melvora::test {

class NullSink {
 public:
  // `dir` holds the server's socket, its log and the recording.
  NullSink(const QString& dir, int rate, int channels = 1);
  ~NullSink();
  NullSink(const NullSink&) = delete;
  NullSink& operator=(const NullSink&) = delete;

  bool ok() const { return ok_; }
  bool startRecording();
  void stopRecording();
  // The recording as samples (-1..1), channels interleaved.
  std::vector<double> recording() const;

 private:
  QString socket() const;

  QString dir_;
  int rate_;
  int channels_;
  QProcess server_;
  QProcess recorder_;
  bool ok_ = false;
};

}  // namespace melvora::test
