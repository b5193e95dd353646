// A real window manager (openbox) on the test display, for tests where
// focus, activation or minimising matter: bare Xvfb has none, and without
// one nothing minimises and every window simply has the keyboard it asks for.
// Started on demand and stopped again when the object goes.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "tests/support/wait.h"

namespace melvora::test {

class WindowManager {
 public:
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() { stop(); }

  // True once a window manager runs on the display (ours or one already
  // there); false when openbox is missing or does not come up.
  bool start() {
    if (running()) return true;
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) return false;
    process_.setProgram(openbox);
    process_.setArguments({QStringLiteral("--sm-disable")});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start();
    if (!process_.waitForStarted(5000)) return false;
    if (!waitFor([this] { return running(); }, 10000)) return false;
    // It announces itself before it has finished starting; a window mapped
    // in between may be left unmanaged.
    settle(500);
    return true;
  }

  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(2000);
    }
  }

 private:
  static QByteArray xprop(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    if (!process.waitForFinished(3000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput();
  }

  // A window manager announces itself on the root window with a check
  // window that exists while it runs.
  static bool running() {
    const QByteArray root = xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    const qsizetype at = root.indexOf("window id # ");
    if (at < 0) return false;
    const QByteArray id = root.mid(at + 12).trimmed();
    return xprop({QStringLiteral("-id"), QString::fromLatin1(id), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains("window id");
  }

  QProcess process_;
};

}  // namespace melvora::test
