// File list: the files of one folder, sorted by name, no entry selected
// after a change of folder. Selecting an entry, by the user or by program
// code (setListIndex), raises fileClicked; a double-click raises
// fileDoubleClicked after the click.
#pragma once

#include <QListWidget>

namespace melvora {

class FileListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit FileListBox(QWidget* parent = nullptr);

  QString path() const;
  void setPath(const QString& path);
  // Re-reads the folder; the selection is cleared.
  void refresh();

  int listCount() const;
  // 0-based selected position, -1 when none.
  int listIndex() const;
  // Selects the entry at a 0-based position and raises fileClicked, as a
  // user's click does. False when there is no such entry.
  bool setListIndex(int index);
  // Name of the selected entry ("" when none).
  QString fileName() const;
  QString entry(int index) const;

 Q_SIGNALS:
  void fileClicked();
  void fileDoubleClicked();
};

}  // namespace melvora
