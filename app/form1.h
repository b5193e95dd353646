// The main window: the file browser panel and rename fields on the left,
// the song list and playback buttons on the right, and the one-second time
// display. Each handler reads its controls, calls the plain code in
// filebrowser.h, songlist.h, timetext.h or the rename engine, and writes
// the results back.
//
// Enter runs "&Rename" (the window's default button) while the focus is in
// the file browser or the rename fields; a focused button presses itself,
// and the folder list uses Enter to open a folder.
#pragma once

#include "app/filebrowser.h"
#include "app/services.h"
#include "common/songrecord.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QAction;

namespace melvora {

class DirListBox;
class DriveListBox;
class FileListBox;
class ReportListView;
namespace app {
class SongListStore;
struct SavedSongList;
}  // namespace app

class Form1 : public QWidget, public ISongQueue {
  Q_OBJECT

 public:
  // Works through `services` (app/services.h); with a song store among them,
  // uses it at once (see useSongListStore).
  explicit Form1(const Services& services, QWidget* parent = nullptr);
  ~Form1() override;

  // Set by whoever owns the other windows; the buttons and menu items that
  // open them do nothing until then.
  std::function<void()> showSearchWindow;
  std::function<void()> showAboutBox;
  // How the program ends once every window is closed (quits the event loop
  // by default).
  std::function<void()> quitApplication;

  // ISongQueue
  ReportListModel& songList() override;
  void EnterTTRecord(ReportListModel& ListViewTT, SongRecord& IndexDBS) override;

  // Form-level values.
  int NextFileIndex = 0;
  int SelectedSongIndex = 0;
  long long PositionSeconds = 0;

  // Handlers.
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();
  void Command5_Click();
  void Command6_Click();
  void Command7_Click();
  void Command8_Click();
  void Command9_Click();
  void Command10_Click();
  void Command11_Click();
  void Command12_Click();
  void mSearch_Click();
  void mExuit_Click();
  void mAbouts_Click();
  void Drive1_Change();
  void Dir1_Change();
  void File1_Click();
  void File1_DblClick();
  void ListView1_ItemClick(int row);
  void ListView1_DblClick();
  void Timer1_Timer();

  // Keeps the song list on disk from now on (app/songliststore.h). Reads
  // what the last run left and, after an unclean end, asks whether to
  // restore it; call before the window takes input. Without a store the
  // list lives in memory only.
  void useSongListStore(app::SongListStore& store);
  void mRestore_Click();

  // Controls (children, owned by the window).
  DriveListBox* Drive1 = nullptr;
  DirListBox* Dir1 = nullptr;
  FileListBox* File1 = nullptr;
  QCheckBox* Check1 = nullptr;
  QCheckBox* Check2 = nullptr;
  QCheckBox* Check3 = nullptr;
  QCheckBox* Check4 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command4 = nullptr;
  QPushButton* Command5 = nullptr;
  QPushButton* Command6 = nullptr;
  QPushButton* Command7 = nullptr;
  QPushButton* Command8 = nullptr;
  QPushButton* Command9 = nullptr;
  QPushButton* Command10 = nullptr;
  QPushButton* Command11 = nullptr;
  QPushButton* Command12 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label11 = nullptr;
  QLineEdit* Text1 = nullptr;
  QLineEdit* Text3 = nullptr;
  QLineEdit* Text4 = nullptr;
  QLineEdit* Text5 = nullptr;
  QLineEdit* Text6 = nullptr;
  QLineEdit* Text7 = nullptr;
  QLineEdit* Text8 = nullptr;
  QLineEdit* Text9 = nullptr;
  ReportListView* ListView1 = nullptr;
  QTimer* Timer1 = nullptr;
  QMenuBar* menuBar = nullptr;
  QMenu* nFiles = nullptr;
  QAction* mSearch = nullptr;
  QAction* mExuit = nullptr;
  QAction* mRestore = nullptr;
  QMenu* mAbout = nullptr;
  QAction* mAbouts = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildControls();
  void buildMenus();
  void setTabOrderByIndex();
  void connectHandlers();
  void endProgram();
  void emptySongList();
  void replaceSongList(const app::SavedSongList& songs);
  void saveSongList();
  void updateRestoreItem();

  const Services services_;
  IPlayerHost& host_;
  IDialogs& dialogs_;
  ReportListModel* songModel_ = nullptr;
  // Counts the times the song list was emptied, so the song banner never
  // reads a next singer from a list that replaced the one playing.
  int songListEpoch_ = 0;
  QWidget* client_ = nullptr;
  // The exact names behind "Path Name", "Filename", "Replace Name" and "Dir
  // Path", which show their readable form (common/pathcodec.h).
  app::FileSelection shownFile_;
  // The folder each drive last showed, to come back to it.
  QHash<QString, QString> folderOnDrive_;
  bool ending_ = false;
  app::SongListStore* songStore_ = nullptr;
  bool replacingSongs_ = false;
  bool saveFailureShown_ = false;
};

}  // namespace melvora
