#include "app/displaystart.h"

#include "platform/displayprobe.h"

#include <QByteArray>
#include <QList>

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace melvora::app {

namespace {

struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};

// Only one guard lives at a time, on one thread.
QtMessageHandler passOn = nullptr;
QList<HeldMessage> held;

void holdOrFail(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const QByteArray category(context.category ? context.category : "");
  if (type == QtFatalMsg) {
    // Qt's only fatal message while the application object is made: no
    // window system could be started.
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Asked for another window system than X: X's state says nothing.
    const QString why = !platform.isEmpty() && !platform.startsWith("xcb")
                            ? QStringLiteral("the window system \"%1\" could not be started (QT_QPA_PLATFORM)")
                                  .arg(QString::fromLocal8Bit(platform))
                            : whyDisplayUnusable(display);
    const QString line = cannotOpenDisplayText(QString::fromLocal8Bit(display), why);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    ::_exit(1);
  }
  if (category.startsWith("qt.qpa")) {
    held.append({type, category, text});
    return;
  }
  passOn(type, context, text);
}

}  // namespace

DisplayStartGuard::DisplayStartGuard() {
  // Qt hands back its own default handler when none was installed.
  previous_ = qInstallMessageHandler(&holdOrFail);
  passOn = previous_;
}

DisplayStartGuard::~DisplayStartGuard() {
  qInstallMessageHandler(previous_);
  const QList<HeldMessage> messages = std::exchange(held, {});
  for (const HeldMessage& message : messages) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
    passOn(message.type, context, message.text);
  }
}

QString cannotOpenDisplayText(const QString& display, const QString& why) {
  QString line = QStringLiteral("melvora: cannot open the display");
  if (!display.isEmpty()) line += u' ' + display;
  line += QStringLiteral(": ") +
          (why.isEmpty() ? QStringLiteral("the X server did not take the connection (it may be too busy); try again")
                         : why);
  return line + u'\n';
}

}  // namespace melvora::app
