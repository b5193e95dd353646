// A display of two monitors for full-screen tests: an X server with the
// dummy video driver, whose second output is switched on beside the first
// (the operator's 1024×768 screen, "DUMMY0", and a wider TV, "DUMMY1":
// 1280×720, or 1920×1080 when asked), with openbox managing the windows. Xvfb cannot be split into
// monitors that Qt sees as screens; this server can. Started before the
// QApplication, which then connects to it.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace melvora::test {

class DualScreen {
 public:
  static constexpr const char* kMainName = "DUMMY0";
  static constexpr const char* kTvName = "DUMMY1";

  enum class Tv { Hd720, Hd1080 };

  explicit DualScreen(Tv tv = Tv::Hd720) : tv_(tv) {}
  DualScreen(const DualScreen&) = delete;
  DualScreen& operator=(const DualScreen&) = delete;
  ~DualScreen() {
    stop(windowManager_);
    stop(server_);
  }

  // Starts the server and the window manager and points DISPLAY at them;
  // false (with the reason in why()) when this machine cannot.
  bool start() {
    const QString xorg = QStandardPaths::findExecutable(QStringLiteral("Xorg"));
    if (xorg.isEmpty() || !QDir(QStringLiteral("/usr/lib/xorg/modules/drivers")).exists(QStringLiteral("dummy_drv.so")))
      return fail(QStringLiteral("Xorg with the dummy driver is not installed"));
    if (!dir_.isValid()) return fail(QStringLiteral("no temporary folder"));
    const QString config = dir_.filePath(QStringLiteral("xorg.conf"));
    if (!writeFile(config, kConfig)) return fail(QStringLiteral("cannot write the server's configuration"));

    int fds[2];
    if (pipe(fds) != 0) return fail(QStringLiteral("no pipe"));
    server_.setProgram(xorg);
    server_.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-noreset"),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-config"), config,
                          QStringLiteral("-configdir"), dir_.filePath(QStringLiteral("none")),
                          QStringLiteral("-logfile"), dir_.filePath(QStringLiteral("xorg.log"))});
    server_.setStandardOutputFile(QProcess::nullDevice());
    server_.setStandardErrorFile(QProcess::nullDevice());
    // The server writes its display number to the inherited pipe end.
    server_.setChildProcessModifier([fd = fds[1]] { fcntl(fd, F_SETFD, 0); });
    server_.start();
    ::close(fds[1]);
    QByteArray number;
    char c = 0;
    pollfd waiting{fds[0], POLLIN, 0};
    while (poll(&waiting, 1, 15000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.isEmpty()) return fail(QStringLiteral("the X server did not start (see its log)"));
    display_ = QStringLiteral(":") + QString::fromLatin1(number);
    qputenv("DISPLAY", display_.toLatin1());
    // Qt must not fall back to another platform or display.
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("QT_QPA_PLATFORM", "xcb");

    // CEA timings of 720p and 1080p at 60 Hz.
    const QString mode = tv_ == Tv::Hd1080 ? QStringLiteral("148.50 1920 2008 2052 2200 1080 1084 1089 1125")
                                           : QStringLiteral("74.25 1280 1390 1430 1650 720 725 730 750");
    if (!run(QStringLiteral("xrandr"), QStringList{QStringLiteral("--newmode"), QStringLiteral("tv")} +
                                           mode.split(QLatin1Char(' ')) +
                                           QStringList{QStringLiteral("+hsync"), QStringLiteral("+vsync")}) ||
        !run(QStringLiteral("xrandr"), {QStringLiteral("--addmode"), QString::fromLatin1(kTvName), QStringLiteral("tv")}) ||
        !run(QStringLiteral("xrandr"), {QStringLiteral("--output"), QString::fromLatin1(kMainName), QStringLiteral("--mode"),
                                        QStringLiteral("1024x768"), QStringLiteral("--primary")}) ||
        !run(QStringLiteral("xrandr"), {QStringLiteral("--output"), QString::fromLatin1(kTvName), QStringLiteral("--mode"),
                                        QStringLiteral("tv"), QStringLiteral("--right-of"),
                                        QString::fromLatin1(kMainName)}))
      return fail(QStringLiteral("xrandr could not set up the two monitors"));

    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) return fail(QStringLiteral("openbox is not installed"));
    windowManager_.setProgram(openbox);
    windowManager_.setArguments({QStringLiteral("--sm-disable")});
    windowManager_.setStandardOutputFile(QProcess::nullDevice());
    windowManager_.setStandardErrorFile(QProcess::nullDevice());
    windowManager_.start();
    if (!windowManager_.waitForStarted(5000)) return fail(QStringLiteral("openbox did not start"));
    // It takes a moment to announce itself; a window mapped before that may
    // be left unmanaged.
    for (int i = 0; i < 100 && !run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'")}); ++i)
      usleep(50000);
    usleep(500000);
    return true;
  }

  QString why() const { return why_; }

 private:
  static constexpr const char* kConfig =
      "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 256000\nEndSection\n"
      "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  DefaultDepth 24\n"
      "  SubSection \"Display\"\n    Depth 24\n    Virtual 3072 1440\n  EndSubSection\nEndSection\n"
      "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n  Option \"AutoAddGPU\" \"false\"\n"
      "EndSection\n";

  static bool writeFile(const QString& path, const char* text) {
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
    if (!file) return false;
    const bool ok = std::fputs(text, file) >= 0;
    return std::fclose(file) == 0 && ok;
  }

  static bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }

  static void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished(2000);
    }
  }

  bool fail(const QString& why) {
    why_ = why;
    return false;
  }

  Tv tv_;
  QTemporaryDir dir_;
  QProcess server_;
  QProcess windowManager_;
  QString display_;
  QString why_;
};

}  // namespace melvora::test
