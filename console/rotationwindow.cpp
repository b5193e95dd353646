/*
 * Keeps a window in step with the player host's song now playing and with the rotation's turns,
 * which a RotationModel shows. The model is fed by callbacks for length, start key, title and time
 * left. Signals from the rotation, the player events, the lengths and the history call
 * refreshTurns, and player events also call showNowPlaying. Clicks only call the rotation, the
 * song list, the host or the playRow and playNext callbacks. The window redraws when their signals
 * come back. showingNow_ stops the volume and track controls from sending values back to the host
 * while showNowPlaying fills them.
 */
#include "console/rotationwindow.h"

#include "common/pathcodec.h"
#include "common/textrules.h"
#include "console/rotationmodel.h"
#include "history/historystore.h"
#include "library/songtitles.h"
#include "loudness/songlength.h"
#include "playback/playerhost.h"
#include "widgets/placement.h"

#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace melvora::console {

namespace {

// With no table only the title shows; table "T4" and title "Song" give "T4 · Song".
QString songLine(const QString& table, const QString& title) {
  return table.isEmpty() ? title : table + QStringLiteral(" \u00b7 ") + title;
}

}  // namespace

RotationWindow::RotationWindow(const Parts& parts, QWidget* parent)
    : QWidget(parent, Qt::Window), parts_(parts) {
  setObjectName(QStringLiteral("RotationWindow"));
  setWindowTitle(QStringLiteral("Rotation"));
  RotationModel::Sources sources;
  // Without a SongLengths every length is unknown, so the model gets no number to add into a wait.
  sources.length = [this](const queue::QueuedSong& song) -> std::optional<double> {
    if (!parts_.lengths) return std::nullopt;
    return parts_.lengths->length(song.path);
  };
  sources.startKey = [this](const queue::QueuedSong& song) { return startKey(song); };
  sources.title = [this](const queue::QueuedSong& song) { return songTitleOfFile(song.path, parts_.titles); };
  // Time left in the current song, for example length 200 and position 185.5 give 14.5; a position
  // past the length gives 0, not a negative wait.
  sources.remainingNow = [this]() -> std::optional<double> {
    const NowPlaying now = parts_.host.nowPlaying();
    // A finished song keeps its file loaded but leaves no wait behind it.
    if (now.url.isEmpty() || !now.length || parts_.host.isBetweenSongs()) return std::nullopt;
    return std::max(0.0, *now.length - now.position);
  };
  // Made before build(), which hands model_ to the view.
  model_ = new RotationModel(parts_.rotation, parts_.songs, sources, this);
  build();
  resize(640, 420);
  new WindowPlace(*this, parts_.settingsFile, QStringLiteral("rotation"));

  // A reorder, a hold or a new song in the rotation rebuilds the list.
  connect(&parts_.rotation, &queue::Rotation::changed, this, &RotationWindow::refreshTurns);
  connect(&parts_.host.events(), &PlayerEvents::nowPlayingChanged, this, [this] {
    showNowPlaying();
    // The waits count down with the song now playing.
    refreshTurns();
  });
  connect(&parts_.host.events(), &PlayerEvents::betweenSongsChanged, this, [this] {
    showNowPlaying();
    refreshTurns();
  });
  // Both sources are optional and connected only when given: a length found later fills in waits,
  // and keys loaded from history change the start keys shown.
  if (parts_.lengths) connect(parts_.lengths, &SongLengths::lengthKnown, this, &RotationWindow::refreshTurns);
  if (parts_.history) connect(parts_.history, &history::HistoryStore::keysLoaded, this, &RotationWindow::refreshTurns);
  // Fills both parts once, since no signal may come until something changes.
  showNowPlaying();
  refreshTurns();
}

RotationWindow::~RotationWindow() = default;

void RotationWindow::build() {
  auto* layout = new QVBoxLayout(this);

  nowBox = new QGroupBox(QStringLiteral("Now Playing"), this);
  auto* nowLayout = new QVBoxLayout(nowBox);
  auto* first = new QHBoxLayout;
  nowSong = new QLabel(nowBox);
  QFont bold = nowSong->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  nowSong->setFont(bold);
  nowTime = new QLabel(nowBox);
  first->addWidget(nowSong, 1);
  first->addWidget(nowTime);
  nowLayout->addLayout(first);
  auto* second = new QHBoxLayout;
  nowKeyDown = new QToolButton(nowBox);
  nowKeyDown->setText(QStringLiteral("\u2212"));
  nowKeyDown->setToolTip(QStringLiteral("Key Down"));
  nowKey = new QLabel(nowBox);
  // Sized for the widest key text expected so the row does not shift as the key changes.
  nowKey->setMinimumWidth(nowKey->fontMetrics().horizontalAdvance(QStringLiteral("Key \u22126")) + 6);
  nowKey->setAlignment(Qt::AlignCenter);
  nowKeyUp = new QToolButton(nowBox);
  nowKeyUp->setText(QStringLiteral("+"));
  nowKeyUp->setToolTip(QStringLiteral("Key Up"));
  nowTempoDown = new QToolButton(nowBox);
  nowTempoDown->setText(QStringLiteral("\u2212"));
  nowTempoDown->setToolTip(QStringLiteral("Tempo Down"));
  nowTempo = new QLabel(nowBox);
  // Sized the same way for the widest tempo text expected.
  nowTempo->setMinimumWidth(nowTempo->fontMetrics().horizontalAdvance(QStringLiteral("Tempo 120%")) + 6);
  nowTempo->setAlignment(Qt::AlignCenter);
  nowTempoUp = new QToolButton(nowBox);
  nowTempoUp->setText(QStringLiteral("+"));
  nowTempoUp->setToolTip(QStringLiteral("Tempo Up"));
  auto* volumeLabel = new QLabel(QStringLiteral("Volume"), nowBox);
  nowVolume = new QSlider(Qt::Horizontal, nowBox);
  nowVolume->setRange(0, 100);
  nowVolume->setMinimumWidth(120);
  nowTrackLabel = new QLabel(QStringLiteral("Sound Track"), nowBox);
  nowTrack = new QComboBox(nowBox);
  second->addWidget(nowKeyDown);
  second->addWidget(nowKey);
  second->addWidget(nowKeyUp);
  second->addSpacing(12);
  second->addWidget(nowTempoDown);
  second->addWidget(nowTempo);
  second->addWidget(nowTempoUp);
  second->addSpacing(12);
  second->addWidget(volumeLabel);
  second->addWidget(nowVolume);
  second->addSpacing(12);
  second->addWidget(nowTrackLabel);
  second->addWidget(nowTrack, 1);
  second->addStretch();
  nowLayout->addLayout(second);
  layout->addWidget(nowBox);

  turnsView = new QTreeView(this);
  turnsView->setObjectName(QStringLiteral("turnsView"));
  turnsView->setModel(model_);
  turnsView->setRootIsDecorated(false);
  turnsView->setUniformRowHeights(true);
  turnsView->setAllColumnsShowFocus(true);
  turnsView->setSelectionBehavior(QAbstractItemView::SelectRows);
  turnsView->setSelectionMode(QAbstractItemView::SingleSelection);
  turnsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  turnsView->header()->setStretchLastSection(false);
  // The song column takes the spare width; the other columns keep the widths set below.
  turnsView->header()->setSectionResizeMode(RotationModel::SongColumn, QHeaderView::Stretch);
  turnsView->setColumnWidth(RotationModel::PlaceColumn, 36);
  turnsView->setColumnWidth(RotationModel::TableColumn, 130);
  turnsView->setColumnWidth(RotationModel::KeyColumn, 100);
  turnsView->setColumnWidth(RotationModel::SungColumn, 50);
  turnsView->setColumnWidth(RotationModel::WaitColumn, 70);
  layout->addWidget(turnsView, 1);

  problemLine = new QLabel(this);
  problemLine->setObjectName(QStringLiteral("problemLine"));
  problemLine->setWordWrap(true);
  {
    QPalette palette = problemLine->palette();
    palette.setColor(QPalette::WindowText, QColor(176, 0, 0));
    problemLine->setPalette(palette);
  }
  // Hidden until refreshTurns finds a problem to show.
  problemLine->hide();
  layout->addWidget(problemLine);

  auto* buttons = new QHBoxLayout;
  // Each call appends to the row, so the order of calls is the order on screen.
  const auto button = [&](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  playNextButton = button(QStringLiteral("Play Next"), "playNextButton");
  QFont boldButton = playNextButton->font();
  boldButton.setBold(true);
  playNextButton->setFont(boldButton);
  buttons->addSpacing(12);
  upButton = button(QStringLiteral("Up"), "upButton");
  downButton = button(QStringLiteral("Down"), "downButton");
  toNextButton = button(QStringLiteral("To Next"), "toNextButton");
  toLastButton = button(QStringLiteral("To Last"), "toLastButton");
  holdButton = button(QStringLiteral("Hold"), "holdButton");
  // Its checked state is set again from the selected turn in showSelection.
  holdButton->setCheckable(true);
  buttons->addStretch();
  keyDownButton = button(QStringLiteral("Key \u2212"), "keyDownButton");
  nextKeyLabel = new QLabel(this);
  nextKeyLabel->setMinimumWidth(nextKeyLabel->fontMetrics().horizontalAdvance(QStringLiteral("\u22126")) + 12);
  nextKeyLabel->setAlignment(Qt::AlignCenter);
  buttons->addWidget(nextKeyLabel);
  keyUpButton = button(QStringLiteral("Key +"), "keyUpButton");
  layout->addLayout(buttons);

  connect(playNextButton, &QPushButton::clicked, this, &RotationWindow::PlayNext_Click);
  connect(upButton, &QPushButton::clicked, this, [this] { Move_Click(queue::rotation::Move::Up); });
  connect(downButton, &QPushButton::clicked, this, [this] { Move_Click(queue::rotation::Move::Down); });
  connect(toNextButton, &QPushButton::clicked, this, [this] { Move_Click(queue::rotation::Move::ToNext); });
  connect(toLastButton, &QPushButton::clicked, this, [this] { Move_Click(queue::rotation::Move::ToLast); });
  connect(holdButton, &QPushButton::clicked, this, &RotationWindow::Hold_Click);
  connect(keyDownButton, &QPushButton::clicked, this, [this] { NextKey_Click(-1); });
  connect(keyUpButton, &QPushButton::clicked, this, [this] { NextKey_Click(1); });
  connect(turnsView, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) { Turns_DblClick(index.row()); });
  // Moving the selection updates which buttons are enabled and the next key.
  connect(turnsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &RotationWindow::showSelection);

  // Steps from the key the host reports at the moment of the click, not from the label's text.
  connect(nowKeyDown, &QToolButton::clicked, this, [this] { parts_.host.setKey(parts_.host.nowPlaying().key - 1); });
  connect(nowKeyUp, &QToolButton::clicked, this, [this] { parts_.host.setKey(parts_.host.nowPlaying().key + 1); });
  connect(nowTempoDown, &QToolButton::clicked, this,
          [this] { parts_.host.setTempo(parts_.host.nowPlaying().tempo - kTempoStep); });
  connect(nowTempoUp, &QToolButton::clicked, this,
          [this] { parts_.host.setTempo(parts_.host.nowPlaying().tempo + kTempoStep); });
  // setValue in showNowPlaying also emits valueChanged; without the flag the host's own volume
  // would be sent back to it.
  connect(nowVolume, &QSlider::valueChanged, this, [this](int volume) {
    if (!showingNow_) parts_.host.setVolume(volume);
  });
  // The flag is checked here too, while showNowPlaying is filling the list.
  connect(nowTrack, &QComboBox::activated, this, [this](int index) {
    if (!showingNow_) parts_.host.setSoundTrack(nowTrack->itemData(index).toInt());
  });
}

void RotationWindow::showWindow() {
  bringToFront(*this);
}

// A key set on the song wins (false); else the key its table last used for that file (true); else
// 0. A song with key -2 gives {-2, false}.
std::pair<int, bool> RotationWindow::startKey(const queue::QueuedSong& song) const {
  if (song.key) return {*song.key, false};
  if (parts_.history)
    if (const std::optional<int> last = parts_.history->lastKey(song.table, song.path)) return {*last, true};
  return {0, false};
}

QString RotationWindow::selectedTable() const {
  const QModelIndex current = turnsView->currentIndex();
  // The model's key for the selected row, or "" when no row is current.
  return current.isValid() ? model_->tableKeyAt(current.row()) : QString();
}

void RotationWindow::selectTable(const QString& key) {
  const int row = model_->rowOfTable(key);
  // A table no longer listed leaves the current index as it is.
  if (row < 0) return;
  turnsView->setCurrentIndex(model_->index(row, RotationModel::TableColumn));
}

void RotationWindow::refreshTurns() {
  // The table's key is kept, not its row, because refresh may reorder the rows.
  const QString selected = selectedTable();
  model_->refresh();
  // The table stays selected wherever it went.
  if (!selected.isEmpty()) selectTable(selected);
  // Without a selection the first row is selected, so the buttons have a table to act on.
  if (!turnsView->currentIndex().isValid() && model_->rowCount() > 0)
    turnsView->setCurrentIndex(model_->index(0, RotationModel::TableColumn));
  showSelection();
  // An empty text hides the red line; any other text shows it.
  const QString problems = songsProblemLine(
      parts_.songs, [this](const queue::QueuedSong& song) { return songTitleOfFile(song.path, parts_.titles); });
  problemLine->setText(problems);
  problemLine->setVisible(!problems.isEmpty());
}

void RotationWindow::showSelection() {
  const QModelIndex current = turnsView->currentIndex();
  const bool any = current.isValid();
  const int row = any ? current.row() : -1;
  const int rows = model_->rowCount();
  // Up and To Next need a row above, Down and To Last a row below; with 3 rows and row 2 selected,
  // Down and To Last are off.
  upButton->setEnabled(any && row > 0);
  toNextButton->setEnabled(any && row > 0);
  downButton->setEnabled(any && row + 1 < rows);
  toLastButton->setEnabled(any && row + 1 < rows);
  holdButton->setEnabled(any);
  keyDownButton->setEnabled(any);
  keyUpButton->setEnabled(any);
  // Depends only on the rotation having a next turn, not on the selection.
  playNextButton->setEnabled(parts_.rotation.next().has_value());
  if (!any) {
    holdButton->setChecked(false);
    nextKeyLabel->clear();
    return;
  }
  // Rows are read as indexes into turns(), so the view's row order must match it.
  const queue::Turn& turn = model_->turns().at(std::size_t(row));
  holdButton->setChecked(turn.held);
  holdButton->setText(turn.held ? QStringLiteral("Release") : QStringLiteral("Hold"));
  // The key the table's next song starts in; a button is disabled at its end of the range so a
  // click never asks for a key past kMinKey or kMaxKey.
  const int key = startKey(parts_.songs.at(turn.nextSong)).first;
  nextKeyLabel->setText(semitonesText(key));
  keyDownButton->setEnabled(key > kMinKey);
  keyUpButton->setEnabled(key < kMaxKey);
}

void RotationWindow::showNowPlaying() {
  const NowPlaying now = parts_.host.nowPlaying();
  // Held for the whole fill so the value changes made here are not sent to the host.
  showingNow_ = true;
  // Between songs the last one stays loaded; it is no longer the one playing.
  const bool playing = !now.url.isEmpty() && !parts_.host.isBetweenSongs();
  if (!playing) {
    nowSong->setText(QStringLiteral("Nothing is playing"));
    nowTime->clear();
  } else {
    // The song list's entry for it, the last one played from that file.
    QString table;
    const QByteArray path = pathToBytes(now.url);
    const QString title = songTitleOfFile(path, parts_.titles);
    // Searched from the end so the latest played entry for that file gives the table.
    for (int i = parts_.songs.count() - 1; i >= 0; --i) {
      const queue::QueuedSong& song = parts_.songs.at(i);
      if (song.played && song.path == path) {
        table = song.table;
        break;
      }
    }
    nowSong->setText(songLine(table, title));
    // "?" stands for an unknown length.
    nowTime->setText(clockText(now.position) + QStringLiteral(" / ") + (now.length ? clockText(*now.length) : QStringLiteral("?")));
  }
  nowKey->setText(QStringLiteral("Key ") + semitonesText(now.key));
  nowKeyDown->setEnabled(playing && now.key > kMinKey);
  nowKeyUp->setEnabled(playing && now.key < kMaxKey);
  nowTempo->setText(QStringLiteral("Tempo %1%").arg(now.tempo));
  nowTempoDown->setEnabled(playing && now.tempo > kMinTempo);
  nowTempoUp->setEnabled(playing && now.tempo < kMaxTempo);
  nowVolume->setEnabled(playing);
  nowTrack->setEnabled(playing);
  // Not moved while the user drags it.
  if (!nowVolume->isSliderDown()) nowVolume->setValue(now.volume);
  // The list is rebuilt on each call; the host's selected track becomes the current item.
  nowTrack->clear();
  for (const SoundTrack& track : now.tracks) {
    QString text = track.title.isEmpty() ? QStringLiteral("Track %1").arg(track.id) : track.title;
    if (!track.language.isEmpty()) text += QStringLiteral(" (%1)").arg(track.language);
    nowTrack->addItem(text, track.id);
    if (track.selected) nowTrack->setCurrentIndex(nowTrack->count() - 1);
  }
  // One track leaves nothing to choose.
  nowTrack->setVisible(now.tracks.size() >= 2);
  nowTrackLabel->setVisible(now.tracks.size() >= 2);
  showingNow_ = false;
}

void RotationWindow::PlayNext_Click() {
  // Does nothing until the owner sets playNext.
  if (playNext) playNext();
}

void RotationWindow::Move_Click(queue::rotation::Move how) {
  const QString key = selectedTable();
  if (key.isEmpty()) return;
  // The list redraws only through the rotation's changed signal, connected in the constructor.
  parts_.rotation.move(key, how);
}

void RotationWindow::Hold_Click() {
  const QModelIndex current = turnsView->currentIndex();
  if (!current.isValid()) return;
  const queue::Turn& turn = model_->turns().at(std::size_t(current.row()));
  // Toggles the hold: a held table is released, any other is held.
  parts_.rotation.hold(model_->tableKeyAt(current.row()), !turn.held);
}

void RotationWindow::NextKey_Click(int by) {
  const QModelIndex current = turnsView->currentIndex();
  if (!current.isValid()) return;
  const queue::Turn& turn = model_->turns().at(std::size_t(current.row()));
  // Starts from the key shown, for example a remembered 3 with by = 1 gives 4, clamped into
  // kMinKey..kMaxKey and then set on the song, so startKey later reports it as a set key.
  const int key = std::clamp(startKey(parts_.songs.at(turn.nextSong)).first + by, kMinKey, kMaxKey);
  parts_.songs.setKey(turn.nextSong, key);
  parts_.rotation.markUsed();
}

void RotationWindow::Turns_DblClick(int row) {
  // Ignores rows outside the model and does nothing when playRow is not set.
  if (row < 0 || row >= model_->rowCount() || !playRow) return;
  // Copied, and its nextSong read, before markUsed is called.
  const queue::Turn turn = model_->turns().at(std::size_t(row));
  parts_.rotation.markUsed();
  // playRow takes a 1-based song-list row, so song index 4 is played as row 5.
  playRow(turn.nextSong + 1);
}

}  // namespace melvora::console
