// The media command-string service over libmpv. Understands the texts of
// mcicommand.h; every open device of type "mpegvideo" is one libmpv
// player under its alias, with its own movie window (or a child window in
// the parent given at open). "all" addresses every open device; "cdaudio"
// answers NoCdDrive, as this machine has no CD audio drive to drive.
//
// Device states: not ready (file not loaded) -> stopped -> playing <->
// paused; "stop" and "seek" leave it stopped at the position, playing to
// the end stops it there. Times are in the device's time format,
// milliseconds (default) or frames.
//
// Runs on the GUI thread; without a QApplication devices play without a
// window and the window commands answer UnsupportedFunction. libmpv's wakeup and render callbacks only queue
// work to that thread; commands also read pending events first, so a reply
// never lags behind a command sent before it.
#pragma once

#include "movie/mcicommand.h"
#include "movie/mciservice.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <map>
#include <memory>
#include <string>

class QWidget;

namespace melvora {

struct MpvMciOptions {
  // libmpv's audio output; tests choose "null".
  QString audioOutput = QStringLiteral("auto");
  // With audioOutput "pcm": the wav file written.
  QString audioFile;
  // Further libmpv options, applied last (name, value).
  QList<QPair<QString, QString>> extra;
  // How long an open waits for the file to load before giving up.
  int openTimeoutMs = 15000;
};

class MovieDevice;

class MpvMci final : public QObject, public IMciService {
 public:
  explicit MpvMci(MpvMciOptions options = {}, QObject* parent = nullptr);
  ~MpvMci() override;

  std::uint32_t mciSendStringA(const char* command, char* returnBuffer, std::uint32_t returnLength,
                               std::intptr_t callbackWindow) override;
  bool mciGetErrorStringA(std::uint32_t code, char* buffer, std::uint32_t length) override;

  // The window of an open device, or nullptr (for tests and callers that
  // embed it).
  QWidget* movieWindow(const QString& alias) const;

 private:
  using Handler = std::uint32_t (MpvMci::*)(const mci::Command&, std::string& reply);
  static Handler handlerFor(mci::Verb verb);

  std::uint32_t doOpen(const mci::Command& command, std::string& reply);
  std::uint32_t doClose(const mci::Command& command, std::string& reply);
  std::uint32_t doPlay(const mci::Command& command, std::string& reply);
  std::uint32_t doStop(const mci::Command& command, std::string& reply);
  std::uint32_t doPause(const mci::Command& command, std::string& reply);
  std::uint32_t doResume(const mci::Command& command, std::string& reply);
  std::uint32_t doSeek(const mci::Command& command, std::string& reply);
  std::uint32_t doStep(const mci::Command& command, std::string& reply);
  std::uint32_t doSet(const mci::Command& command, std::string& reply);
  std::uint32_t doSetAudio(const mci::Command& command, std::string& reply);
  std::uint32_t doStatus(const mci::Command& command, std::string& reply);
  std::uint32_t doInfo(const mci::Command& command, std::string& reply);
  std::uint32_t doWhere(const mci::Command& command, std::string& reply);
  std::uint32_t doPut(const mci::Command& command, std::string& reply);
  std::uint32_t doWindow(const mci::Command& command, std::string& reply);

  // The device a command names, or the error to answer with.
  MovieDevice* device(const mci::Command& command, std::uint32_t& error) const;

  MpvMciOptions options_;
  std::map<std::string, std::unique_ptr<MovieDevice>> devices_;  // by lower-case alias
};

}  // namespace melvora
