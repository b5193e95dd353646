// The real modal boxes: QInputDialog and QMessageBox over the active window.
#pragma once

#include "platform/dialogs.h"

namespace melvora {

class QtDialogs final : public IDialogs {
 public:
  QString inputBox(const QString& prompt, const QString& title) override;
  void messageBox(const QString& text, Icon icon, const QString& title) override;
  bool askYesNo(const QString& text, const QString& title, bool yesByDefault) override;
};

}  // namespace melvora
