// Folder list: the current folder with its parents above it and its
// subfolders below; opening an entry (double-click or Enter) makes it the
// current folder and raises pathChanged.
#pragma once

#include <QListWidget>

namespace melvora {

class DirListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit DirListBox(QWidget* parent = nullptr);

  // Current folder, without a closing "/" except at the root.
  QString path() const;
  // Moves to a folder; raises pathChanged when it changed. False (and no
  // change) when the folder cannot be read.
  bool setPath(const QString& path);

 Q_SIGNALS:
  void pathChanged(const QString& path);
};

}  // namespace melvora
