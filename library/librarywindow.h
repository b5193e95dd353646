// The Song Library window: the host's folders of songs and the naming
// patterns that read artist and title from file names, the library built
// from them in the background (library/librarybuilder.h), and a search of
// it as the host types, whose hits go to the song list.
//
//   Folders        Add Folder..., Remove Folder: the folders that hold the
//                  songs (remembered; the library is built again)
//   Patterns       the patterns tried in order; a tick uses one. The box
//                  below checks a pattern as it is typed and says what is
//                  wrong and where (the cursor goes there); Add Pattern,
//                  Change (the selected one), Remove Pattern, Up, Down
//   Refresh        builds the library again; the window stays live, the
//                  bar and the line beside it tell the progress and then
//                  the songs found and the folders that could not be read
//   Search         words in any order, accents and case ignored; the hits
//                  as "Artist – Title"
//   Add To List    (or a double-click on a hit) asks "Song To Table?" as
//                  the main window's "&Add Song" does, then adds the song
//                  by the song list's one rule, then tells a full list
//
// Not modal, without an owner; one instance, its place and size kept. The
// builder is the program's one (app/main.cpp), shared with the request
// server; the window only reads its controls and calls it.
#pragma once

#include "library/librarysettings.h"
#include "library/songcatalog.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QStringListModel;

namespace melvora {

class IDialogs;
class LibraryBuilder;
struct LibraryBuildReport;
namespace queue {
class SongQueue;
}

class LibraryWindow final : public QWidget {
  Q_OBJECT

 public:
  struct Parts {
    LibraryBuilder& builder;
    queue::SongQueue& songs;
    IDialogs& dialogs;
    QString libraryFile;   // where folders and patterns are kept ("" for none)
    QString settingsFile;  // where the window's place is kept
  };
  explicit LibraryWindow(const Parts& parts, QWidget* parent = nullptr);
  ~LibraryWindow() override;

  void showWindow();
  const LibrarySettings& settings() const { return settings_; }

  // The hits shown now, as the list shows them.
  int hitCount() const { return int(hits_.size()); }
  QString hitText(int row) const;
  void selectHit(int row);

  // Handlers.
  void AddFolder_Click();
  void RemoveFolder_Click();
  void Pattern_Change();
  void AddPattern_Click();
  void ReplacePattern_Click();
  void RemovePattern_Click();
  void MovePattern_Click(int by);
  void Refresh_Click();
  void Search_Change();
  void AddSong_Click();

  // Controls.
  QListWidget* foldersView = nullptr;
  QPushButton* addFolderButton = nullptr;
  QPushButton* removeFolderButton = nullptr;
  QListWidget* patternsView = nullptr;
  QLineEdit* patternText = nullptr;
  QLabel* patternError = nullptr;
  QPushButton* addPatternButton = nullptr;
  QPushButton* replacePatternButton = nullptr;
  QPushButton* removePatternButton = nullptr;
  QPushButton* patternUpButton = nullptr;
  QPushButton* patternDownButton = nullptr;
  QPushButton* refreshButton = nullptr;
  QProgressBar* progressBar = nullptr;
  QLabel* statusLabel = nullptr;
  QLineEdit* searchText = nullptr;
  QListView* hitsView = nullptr;
  QPushButton* addSongButton = nullptr;

 private:
  void build();
  void showFolders();
  void showPatterns();
  // Keeps the choice and builds the library from it.
  void apply();
  void showProgress(qint64 files);
  void showBuilt(const LibraryBuildReport& report);
  void patternTicked(QListWidgetItem* item);
  bool patternIsValid();

  Parts parts_;
  LibrarySettings settings_;
  QStringListModel* hitsModel_ = nullptr;
  std::shared_ptr<const SongCatalog> hitsCatalog_;
  std::vector<std::size_t> hits_;
  bool showingPatterns_ = false;
};

}  // namespace melvora
