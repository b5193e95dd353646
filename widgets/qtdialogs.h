// The real modal boxes: QInputDialog and QMessageBox over the active window.
// A message box keeps a sensible width: a word too long for its line (a long
// file name or path without blanks) is shown cut in the middle, and the
// whole text is one click away in the box's details.
#pragma once

#include "platform/dialogs.h"

#include <functional>
#include <utility>

class QFontMetrics;

namespace melvora {

// The widest a word may be, in pixels, before a message box cuts it.
inline constexpr int kMessageWordWidth = 440;

// `text` with every word wider than `maxWidth` cut in the middle ("…"),
// blanks and line breaks kept as they are.
QString elideLongWords(const QString& text, const QFontMetrics& metrics, int maxWidth);

class QtDialogs final : public IDialogs {
 public:
  // `beforeBox` runs before each box comes up (the program gives its
  // windows their icon there when a box comes before the main window).
  explicit QtDialogs(std::function<void()> beforeBox = {}) : beforeBox_(std::move(beforeBox)) {}

  QString inputBox(const QString& prompt, const QString& title) override;
  void messageBox(const QString& text, Icon icon, const QString& title) override;
  bool askYesNo(const QString& text, const QString& title, bool yesByDefault) override;
  QString saveFileName(const QString& title, const QString& suggested, const QString& filter) override;
  QString folderName(const QString& title, const QString& start) override;

 private:
  void prepare() const {
    if (beforeBox_) beforeBox_();
  }

  std::function<void()> beforeBox_;
};

}  // namespace melvora
