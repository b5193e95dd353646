// The Rotation window, the host's console: who sings next in a fair order
// (queue/rotation.h) and the song now playing, changed from here rather
// than from the player's bar on the TV the room is watching.
//
//   Now Playing   the table and title of the song playing, its time; its
//                 key (−, +), its tempo (−, +), its volume, its sound track (when it has two
//                 or more), each acting on the player as its own bar does
//   the list      the tables waiting: place, table, next song, the key it
//                 starts in, songs sung tonight, the estimated wait
//   a red line    a waiting song that will not play (it did not start, its
//                 file is gone or unreadable) and why
//   Play Next     plays the next table's next song as a double-click on its
//                 song-list row does; a double-click on a table does the
//                 same for that table
//   Up, Down, To Next, To Last, Hold   move or hold the selected table
//   Key −, Key +  the key the selected table's next song will start in
//
// Not modal, without an owner; one instance, its place and size kept
// (widgets/placement.h). Every change of the rotation, the list or the
// player shows at once. The window only reads its controls and calls the
// rotation, the song list and the player host.
#pragma once

#include "playback/playerhost.h"
#include "queue/rotation.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QTreeView;

namespace melvora {
class SongLengths;
class SongTitles;
namespace history {
class HistoryStore;
}
}  // namespace melvora

namespace melvora::console {

class RotationModel;

class RotationWindow final : public QWidget {
  Q_OBJECT

 public:
  struct Parts {
    queue::SongQueue& songs;
    queue::Rotation& rotation;
    IPlayerHost& host;
    SongLengths* lengths = nullptr;             // none: waits show "?"
    history::HistoryStore* history = nullptr;   // none: no remembered keys
    QString settingsFile;                       // where the place is kept
    const SongTitles* titles = nullptr;         // none: songs by their file names
  };
  explicit RotationWindow(const Parts& parts, QWidget* parent = nullptr);
  ~RotationWindow() override;

  // How a song-list row (1-based) is played, and the next table's turn: the
  // main window's own, so the rotation plays exactly as its list does.
  std::function<void(int row)> playRow;
  std::function<void()> playNext;

  // Shows the window and brings it to the front.
  void showWindow();

  RotationModel& model() { return *model_; }
  // The table of the selected row ("" when none).
  QString selectedTable() const;
  void selectTable(const QString& key);

  // Handlers.
  void PlayNext_Click();
  void Move_Click(queue::rotation::Move how);
  void Hold_Click();
  void NextKey_Click(int by);
  void Turns_DblClick(int row);

  // Controls.
  QGroupBox* nowBox = nullptr;
  QLabel* nowSong = nullptr;
  QLabel* nowTime = nullptr;
  QToolButton* nowKeyDown = nullptr;
  QLabel* nowKey = nullptr;
  QToolButton* nowKeyUp = nullptr;
  QToolButton* nowTempoDown = nullptr;
  QLabel* nowTempo = nullptr;
  QToolButton* nowTempoUp = nullptr;
  QSlider* nowVolume = nullptr;
  QLabel* nowTrackLabel = nullptr;
  QComboBox* nowTrack = nullptr;
  QTreeView* turnsView = nullptr;
  // The waiting songs that will not play, told before their tables' turn.
  QLabel* problemLine = nullptr;
  QPushButton* playNextButton = nullptr;
  QPushButton* upButton = nullptr;
  QPushButton* downButton = nullptr;
  QPushButton* toNextButton = nullptr;
  QPushButton* toLastButton = nullptr;
  QPushButton* holdButton = nullptr;
  QPushButton* keyDownButton = nullptr;
  QLabel* nextKeyLabel = nullptr;
  QPushButton* keyUpButton = nullptr;

 private:
  void build();
  void refreshTurns();
  void showNowPlaying();
  void showSelection();
  // The key the song starts in, and whether it is the one its table sang it
  // in last time.
  std::pair<int, bool> startKey(const queue::QueuedSong& song) const;

  Parts parts_;
  RotationModel* model_ = nullptr;
  bool showingNow_ = false;
};

}  // namespace melvora::console
