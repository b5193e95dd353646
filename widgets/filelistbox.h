// File list: the regular files of one folder (hidden ones too), sorted by
// name (platform/folderreader.h), no entry selected after a change of folder.
// Selecting an entry, by the user (click or keyboard) or by program code
// (setListIndex), raises fileClicked; a double-click on an entry raises
// fileDoubleClicked after the click.
//
// The list follows its folder: files made, removed or renamed there show up
// within a moment, and the selected entry stays selected by name, quietly
// (no fileClicked); selectionMoved tells where it now stands. Names are held
// exactly as the disk has them (common/pathcodec.h) and shown readably.
//
// The names sit in one list of strings behind a plain model, so a folder of
// tens of thousands of files is read and shown in a blink.
#pragma once

#include <QListView>
#include <QStringList>

namespace melvora {

class FolderWatcher;
class IFolderReader;
class IFolderWatching;

class FileListBox : public QListView {
  Q_OBJECT

 public:
  // Empty until the first setPath; files are read through `folders`, and
  // the folder shown is followed through a watch made by `watching`.
  FileListBox(IFolderReader& folders, IFolderWatching& watching, QWidget* parent = nullptr);
  ~FileListBox() override;

  QString path() const;
  // Shows the files of a folder. False when it cannot be read; the list is
  // then empty.
  bool setPath(const QString& path);
  // Re-reads the folder; the selection is cleared.
  void refresh();
  // Re-reads the folder after a change on the disk, keeping the selected
  // entry selected and the list where it was scrolled to. Nothing happens
  // when the names are the same.
  void followFolder();

  int listCount() const;
  // 0-based selected position, -1 when none.
  int listIndex() const;
  // Selects the entry at a 0-based position and raises fileClicked, as a
  // user's click does (also when it was selected already). -1 clears the
  // selection without an event. False when there is no such entry.
  bool setListIndex(int index);
  // Name of the selected entry ("" when none).
  QString fileName() const;
  QString entry(int index) const;
  // Where an entry is drawn, in viewport coordinates (empty when hidden).
  QRect entryRect(int index) const;

 Q_SIGNALS:
  void fileClicked();
  void fileDoubleClicked();
  // followFolder moved the selected entry to this position; -1 when it is
  // gone (and nothing is selected any more).
  void selectionMoved(int index);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  class Names;
  void showNames(QStringList names);
  void onSelectionChanged();

  IFolderReader& folders_;
  Names* names_;
  FolderWatcher* watcher_;
  QString path_;
  bool quiet_ = false;
};

}  // namespace melvora
