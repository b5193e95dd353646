// Folder list: the current folder with its parents above it and its
// subfolders below; opening an entry (double-click or Enter) makes it the
// current folder and raises pathChanged. Hidden folders are left out.
#pragma once

#include "platform/folderreader.h"

#include <QListWidget>

namespace melvora {

class DirListBox : public QListWidget {
  Q_OBJECT

 public:
  // Empty until the first setPath; folders are read through `folders`.
  explicit DirListBox(IFolderReader& folders, QWidget* parent = nullptr);

  // Current folder, without a closing "/" except at the root.
  QString path() const;
  // Moves to a folder; raises pathChanged when it changed. False (and no
  // change) when the folder cannot be read.
  bool setPath(const QString& path);
  // Re-reads the subfolders of the current folder.
  void refresh();

  // Folder an entry stands for (0-based row).
  QString entryPath(int row) const;

 Q_SIGNALS:
  void pathChanged(const QString& path);
  // The user opened a folder that cannot be read; the list stays where it was.
  void openFailed(const QString& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void fill(const QStringList& subfolders);
  void openRow(int row);

  IFolderReader& folders_;
  QString path_;
};

}  // namespace melvora
