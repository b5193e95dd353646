// The modal boxes the program asks and tells the user with. Windows call
// them through this seam so tests can answer without a person.
#pragma once

#include <QString>

namespace melvora {

class IDialogs {
 public:
  enum class Icon { None, Information, Warning, Critical, Question };

  virtual ~IDialogs() = default;

  // Modal input box; Cancel gives the empty text.
  virtual QString inputBox(const QString& prompt, const QString& title) = 0;
  // Modal message box with an OK button; an empty title means the
  // application title.
  virtual void messageBox(const QString& text, Icon icon, const QString& title = QString()) = 0;
  // Modal Yes/No question; true for Yes. No is the button Enter presses
  // unless the answer No would throw something away.
  virtual bool askYesNo(const QString& text, const QString& title = QString(), bool yesByDefault = false) = 0;
  // Modal "save as" box starting on `suggested` (a full path), offering
  // files that match `filter` ("CSV files (*.csv)"); "" on Cancel.
  virtual QString saveFileName(const QString& title, const QString& suggested, const QString& filter) = 0;
  // Modal folder chooser starting on `start`; "" on Cancel.
  virtual QString folderName(const QString& title, const QString& start) = 0;
};

}  // namespace melvora
