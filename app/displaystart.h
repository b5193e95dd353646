// The application object's start on the window system. Qt ends the process
// with an abort (and a core file) when it cannot open the display; the user
// gets "melvora: cannot open the display :0: <why>" and exit code 1 instead.
//
// While a DisplayStartGuard lives (only around the making of the
// application object) Qt's messages about its window system are held back:
// passed on as usual once the start succeeded, replaced by ours when it
// failed. Lives on the thread that makes the application object.
#pragma once

#include <QString>
#include <QtMessageHandler>

namespace melvora::app {

class DisplayStartGuard {
 public:
  DisplayStartGuard();
  ~DisplayStartGuard();
  DisplayStartGuard(const DisplayStartGuard&) = delete;
  DisplayStartGuard& operator=(const DisplayStartGuard&) = delete;

 private:
  QtMessageHandler previous_;
};

// The word for a display that cannot be opened: `display` as DISPLAY holds
// it, `why` from platform/displayprobe.h ("" when it answers now).
QString cannotOpenDisplayText(const QString& display, const QString& why);

}  // namespace melvora::app
