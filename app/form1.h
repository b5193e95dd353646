// The main window: the file browser panel and rename fields on the left,
// the song list and playback buttons on the right, and the one-second time
// display. Each handler reads its controls, calls the plain code in
// filebrowser.h, songlist.h, timetext.h or the rename engine, and writes
// the results back.
//
// Enter runs "&Rename" (the window's default button) while the focus is in
// the file browser or the rename fields; a focused button presses itself,
// and the folder list uses Enter to open a folder.
//
// The controls by their names, and what the operator sees:
//   Drive1, Dir1, File1   the drive, folder and file lists (upper left)
//   Check4 "Auto Popup Video"    Command8 "&Add Song"   Command12 "Manage And Search"
//   Text1 "Path Name"   Text3 "Filename"   Text5 "Dir Path"   (filled by a file's selection)
//   Text4 "Replace Name"   Text6 "File Name Numbering" (20000)   Command2 "&Rename"
//   Check1 "Remain Existing Name"   Check2 "Add This Number"   Check3 "Running Number"
//   Text7 "Table" (00)   Text8 "Current Song Play"   Text9 the song's path
//   ListView1 "Song List"   Command3 "Clear &List"
//   Command4 "&Pause"   Command5 "&Play Song"   Command7 "&Stop"   Command6 "Show Player"
//   Command10 "Mono L"   Command11 "L-R"   Command9 "Mono R"   Command1 "&Exit"
//   Label5 the time under "Current Song Time"   Timer1 its one-second tick
//   songMessage   the line under the playback buttons that tells a song that did not play
//   Label1..Label11 the captions; Label6 lies below the window, never seen
//   nFiles "&Files": mSearch "Search Files", mExuit "&Exit", mRestore "Restore Last List",
//     mPlayNext "Play Next", mTakeTurns "Tables Take Turns", mHistory "History", mRotation "Rotation",
//     mBreakMusic "Break Music…", mLibrary "Song Library…", mRequests "Requests…"
//   mAbout "About": mAbouts "&About"
//
// Beyond its design, the song list takes edits: Delete (after a question)
// or the row's context menu removes a song, Ctrl+Up and Ctrl+Down or the
// menu move it; the numbers, the saved list, the rotation and the banner
// follow.
#pragma once

#include "app/filebrowser.h"
#include "app/services.h"
#include "queue/songqueue.h"

#include <memory>

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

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
class SongTitles;
class DriveListBox;
class FileListBox;
class ReportListView;
namespace app {
class PlayRecorder;
struct OpenTarget;
}  // namespace app
namespace queue {
class SongListModel;
class SongListStore;
struct SavedSongList;
}  // namespace queue

class Form1 : public QWidget {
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
  std::function<void()> showRotationWindow;
  std::function<void()> showBreakMusicWindow;
  std::function<void()> showHistoryWindow;
  std::function<void()> showLibraryWindow;
  std::function<void()> showRequestsWindow;
  // How the program ends once every window is closed (quits the event loop
  // by default).
  std::function<void()> quitApplication;

  // The song list this window shows and adds to.
  queue::SongQueue& songs() { return songs_; }
  // Adds a song to `ListViewTT` by its one rule (queue::SongQueue::add).
  queue::AddResult EnterTTRecord(queue::SongQueue& ListViewTT, const queue::SongRequest& IndexDBS);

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

  // Keeps the song list on disk from now on (queue/songliststore.h). Reads
  // what the last run left and, after an unclean end, asks whether to
  // restore it; call before the window takes input. Without a store the
  // list lives in memory only.
  void useSongListStore(queue::SongListStore& store);
  void mRestore_Click();

  // Plays the next table's next song as a double-click on its row does, and
  // that table goes to the end of the round; says so when nobody waits.
  void mPlayNext_Click();
  // Plays the song-list row `row` (1-based) as a double-click on it does.
  void playRow(int row);
  // The song list's edits: each false (and nothing changes) when there is
  // no such row or place. Removing asks first.
  bool removeSongAsked(int row);
  bool moveSong(int row, int by);

  // Opens what the command line named (app/commandline.h): a folder in the
  // file browser, or a file selected there and played as a double-click
  // plays it.
  void openFromCommandLine(const app::OpenTarget& target);
  // What a later start of the program named: the window comes to the
  // front and opens it as above, but plays a file only while no song plays
  // (none loaded, or paused or stopped).
  void openFromLaterStart(const app::OpenTarget& target);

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
  QLabel* songMessage = nullptr;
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
  QAction* mPlayNext = nullptr;
  QAction* mTakeTurns = nullptr;
  QAction* mHistory = nullptr;
  QAction* mRotation = nullptr;
  QAction* mBreakMusic = nullptr;
  QAction* mLibrary = nullptr;
  QAction* mRequests = nullptr;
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
  void replaceSongList(const queue::SavedSongList& songs);
  void saveSongList();
  void saveShow();
  QByteArray showBytes();
  // Writes the list as the program ends (app/form1_songstore.cpp).
  void endSongList();
  void keepTakeTurnsSetting();
  void updateRestoreItem();
  void buildSongListEdits();
  void showSongListMenu(const QPoint& at);
  // Opens a command line's target; a file is played only when `play`.
  void openTarget(const app::OpenTarget& target, bool play);
  // Keeps SelectedSongIndex on the song last clicked as the list changes.
  void followSelectedSong();
  // The banner's next singer: the rotation's once the host uses it; with no
  // song played from the list (`playing` none), its first row not played.
  std::optional<BannerSong> nextForBanner(std::optional<quint64> playing) const;
  void showBannerFor(const queue::QueuedSong& song);
  void showRestoredSong(const QByteArray& path);
  // A song did not start: the host is told here, and a song of the list
  // stays queued as failed with its table's turn kept.
  void songDidNotPlay(const QString& url, const QString& reason);
  // The song-list song last handed to the player, until another is.
  struct StartedSong {
    quint64 id = 0;
    QString url;
    queue::RotationState rotationBefore;  // before its table's turn was taken
    queue::RotationState rotationAfter;
  };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const Services services_;
  IPlayerHost& host_;
  IDialogs& dialogs_;
  queue::SongQueue& songs_;
  queue::Rotation& rotation_;
  history::HistoryStore* history_ = nullptr;
  const SongTitles* titles_ = nullptr;
  std::unique_ptr<app::PlayRecorder> recorder_;
  queue::SongListModel* songModel_ = nullptr;
  // The song of SelectedSongIndex, followed as rows move (0: none).
  quint64 selectedSongId_ = 0;
  QWidget* client_ = nullptr;
  // The exact names behind "Path Name", "Filename", "Replace Name" and "Dir
  // Path", which show their readable form (common/pathcodec.h).
  app::FileSelection shownFile_;
  // The folder each drive last showed, to come back to it.
  QHash<QString, QString> folderOnDrive_;
  bool ending_ = false;
  // The last rename press went past the last file of the folder.
  bool renamedPastEnd_ = false;
  queue::SongListStore* songStore_ = nullptr;
  bool replacingSongs_ = false;
  bool saveFailureShown_ = false;
  QByteArray savedShow_;
  std::optional<StartedSong> started_;
  // While a song of the list is handed to the player: a failure told at
  // once is handled once the song is marked played.
  bool startingSong_ = false;
  std::optional<std::pair<QString, QString>> failedWhileStarting_;
};

}  // namespace melvora
