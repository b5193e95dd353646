// Folder list: the current folder with its parents above it and its
// subfolders below; opening an entry (double-click or Enter) makes it the
// current folder and raises pathChanged. Hidden folders are left out.
// Open and closed folder icons come from the desktop's icon theme, looked
// up once the list has first been painted (reading a theme takes longer than
// the rest of the main window); until then their place is kept blank.
#pragma once

#include "platform/folderreader.h"

#include <QIcon>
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
  void paintEvent(QPaintEvent* event) override;

 private:
  void fill(const QStringList& subfolders);
  void openRow(int row);
  void useThemeIcons();

  IFolderReader& folders_;
  QString path_;
  QIcon openIcon_;
  QIcon closedIcon_;
  bool themeIconsAsked_ = false;
};

}  // namespace melvora
