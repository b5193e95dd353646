// The main window's side of keeping the song list on disk: the questions at
// the start, "Restore Last List", writing the list at every change (on the
// store's thread: the window hands over a copy and goes on), what is kept
// of the show at the end, and the "Tables Take Turns" setting.
#include "app/form1.h"

#include "app/playrecorder.h"
#include "app/showstate.h"
#include "common/pathcodec.h"
#include "common/textrules.h"
#include "queue/songlistmodel.h"
#include "queue/songliststore.h"
#include "widgets/reportlistview.h"

#include <QAction>
#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>

#include <algorithm>

namespace melvora {

namespace {

using queue::ReadProblem;
using queue::SavedSongList;

QString readProblemText(ReadProblem problem) {
  switch (problem) {
    case ReadProblem::Damaged: return QStringLiteral("it is damaged");
    case ReadProblem::Truncated: return QStringLiteral("it is cut short");
    case ReadProblem::NewerFormat: return QStringLiteral("it was saved by a newer version of the program");
    case ReadProblem::Unreadable: return QStringLiteral("it cannot be read");
    case ReadProblem::None: break;
  }
  return QString();
}

QString songsText(std::size_t count) {
  return countText(qint64(count), u"song", u"songs");
}

QString restoreTitle() { return QStringLiteral("Restore Song List"); }

QString whenText(const QDateTime& when) {
  return QLocale::system().toString(when.toLocalTime(), QLocale::ShortFormat);
}

QString restoreQuestion(const SavedSongList& saved) {
  return QStringLiteral("Restore the song list from %1 (%2)?").arg(whenText(saved.lastChange), songsText(saved.songs.size()));
}

QString replaceQuestion(int songsNow, const SavedSongList& saved) {
  return QStringLiteral("Replace the %1 in the song list with the list from %2 (%3)?")
      .arg(songsText(std::size_t(songsNow)), whenText(saved.lastChange), songsText(saved.songs.size()));
}

}  // namespace

void Form1::useSongListStore(queue::SongListStore& store) {
  songStore_ = &store;
  const queue::SongListStore::Opened opened = store.open();
  switch (opened.start) {
    case queue::SongListStore::Start::SecondCopy:
      dialogs_.messageBox(QStringLiteral("Another copy of Melvora is running and keeps the song list. This copy "
                                         "does not save its song list: its songs are gone when it ends."),
                          IDialogs::Icon::Information);
      break;
    case queue::SongListStore::Start::CannotSave: {
      QString text = QStringLiteral("The song list cannot be saved: %1. Its songs are kept only while Melvora runs.")
                         .arg(store.error());
      if (opened.problem != queue::ReadProblem::None)
        text.prepend(QStringLiteral("The saved song list could not be read (%1). ").arg(readProblemText(opened.problem)));
      dialogs_.messageBox(text, IDialogs::Icon::Warning);
      break;
    }
    case queue::SongListStore::Start::Saving:
      if (!opened.setAsideAs.isEmpty()) {
        dialogs_.messageBox(QStringLiteral("The saved song list could not be read (%1). It was set aside as \"%2\"; "
                                           "the song list starts empty.")
                                .arg(readProblemText(opened.problem), displayPath(opened.setAsideAs)),
                            IDialogs::Icon::Warning);
      }
      if (opened.saved && !opened.saved->endedCleanly && !opened.saved->songs.empty()) {
        // No throws the list away, so Enter keeps it.
        if (dialogs_.askYesNo(restoreQuestion(*opened.saved), restoreTitle(), true)) {
          replaceSongList(*opened.saved);
          store.adopt();
          // The show as it stood: the player on the TV with its song, and
          // the rename counter.
          if (const std::optional<app::ShowState> show = app::decodeShow(opened.show)) {
            if (!show->renameNumber.isEmpty()) Text6->setText(show->renameNumber);
            if (show->player.shown || !show->player.url.isEmpty()) {
              host_.restoreShow(show->player);
              showRestoredSong(pathToBytes(show->player.url));
            }
            // The song's end goes on the record made as it started.
            if (show->record && recorder_ && !show->player.url.isEmpty())
              recorder_->resumed({show->record->table, show->record->title, pathToBytes(show->player.url),
                                  QDateTime::fromMSecsSinceEpoch(show->record->startedMs, Qt::UTC),
                                  show->record->key});
          }
        } else {
          store.discard();
        }
      }
      break;
  }
  if (store.saving()) {
    // Every change is handed to the store's thread as it happens.
    connect(&store, &queue::SongListStore::writeFailed, this, [this](const QString& why) {
      if (std::exchange(saveFailureShown_, true)) return;
      dialogs_.messageBox(QStringLiteral("The song list could not be saved: %1. The songs stay in the list, but a "
                                         "crash would lose the changes from now on.")
                              .arg(why),
                          IDialogs::Icon::Warning);
    });
    connect(&songs_, &queue::SongQueue::appended, this, &Form1::saveSongList);
    connect(&songs_, &queue::SongQueue::changed, this, &Form1::saveSongList);
    connect(&songs_, &queue::SongQueue::removed, this, &Form1::saveSongList);
    connect(&songs_, &queue::SongQueue::moved, this, &Form1::saveSongList);
    connect(&rotation_, &queue::Rotation::changed, this, &Form1::saveSongList);
    connect(&host_.events(), &PlayerEvents::nowPlayingChanged, this, &Form1::saveShow);
    connect(Text6, &QLineEdit::textChanged, this, &Form1::saveShow);
    connect(&songs_, &queue::SongQueue::aboutToReset, this, [this] {
      if (!replacingSongs_) songStore_->rememberCleared(songs_.songs(), rotation_.state());
    });
    connect(&songs_, &queue::SongQueue::reset, this, &Form1::saveSongList);
  }
  updateRestoreItem();
}

void Form1::mRestore_Click() {
  if (!songStore_ || !songStore_->restorable()) return;
  const queue::SavedSongList last = *songStore_->restorable();
  if (!songs_.isEmpty() && !dialogs_.askYesNo(replaceQuestion(songs_.count(), last), restoreTitle()))
    return;
  replaceSongList(last);
  saveSongList();
}

void Form1::replaceSongList(const queue::SavedSongList& songs) {
  replacingSongs_ = true;
  emptySongList();
  songs_.replaceAll(songs.songs);
  rotation_.restore(songs.rotation);
  replacingSongs_ = false;
}

void Form1::saveSongList() {
  if (replacingSongs_ || !songStore_) return;
  // A failure comes back as writeFailed.
  songStore_->saveLater(songs_.songs(), rotation_.state());
  updateRestoreItem();
}

QByteArray Form1::showBytes() {
  app::ShowState show;
  show.player = host_.nowPlaying();
  show.renameNumber = Text6->text();
  if (const auto recording = recorder_ ? recorder_->recording() : std::nullopt;
      recording && pathFromBytes(recording->path) == show.player.url)
    show.record = app::ShowRecord{recording->table, recording->title, recording->startedUtc.toMSecsSinceEpoch(),
                                  recording->key};
  return app::encodeShow(show);
}

void Form1::saveShow() {
  if (!songStore_ || !songStore_->saving() || ending_) return;
  const QByteArray bytes = showBytes();
  if (bytes == savedShow_) return;
  if (songStore_->saveShow(bytes)) savedShow_ = bytes;
}

void Form1::endSongList() {
  if (!songStore_) return;
  // A show that goes on (a song loaded, or songs that wait) is offered back
  // at the next start as after a crash; a finished one ends cleanly and
  // stays behind "Restore Last List".
  const bool songLoaded = !host_.nowPlaying().url.isEmpty();
  const bool songsWait = std::any_of(songs_.songs().begin(), songs_.songs().end(),
                                     [](const queue::QueuedSong& song) { return !song.played; });
  if (!songs_.isEmpty() && (songLoaded || songsWait))
    songStore_->endKeepingShow(songs_.songs(), rotation_.state(), showBytes());
  else
    songStore_->endCleanly(songs_.songs(), rotation_.state());
}

void Form1::keepTakeTurnsSetting() {
  const QString file = services_.settingsFile;
  if (file.isEmpty()) return;
  mTakeTurns->setChecked(QSettings(file, QSettings::IniFormat).value(QStringLiteral("tablesTakeTurns"), false).toBool());
  connect(mTakeTurns, &QAction::toggled, this, [file](bool on) {
    QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("tablesTakeTurns"), on);
  });
}

void Form1::showRestoredSong(const QByteArray& path) {
  // The row it was played from, as the host left it: chosen, its table and
  // title in view, its banner on the TV.
  if (path.isEmpty()) return;
  for (int i = songs_.count() - 1; i >= 0; --i) {
    const queue::QueuedSong& song = songs_.at(i);
    if (!song.played || song.path != path) continue;
    ListView1->setCurrentIndex(songModel_->index(i, queue::kTableColumn));
    ListView1_ItemClick(i + 1);
    showBannerFor(song);
    return;
  }
}

void Form1::updateRestoreItem() {
  mRestore->setEnabled(songStore_ && songStore_->saving() && songStore_->restorable().has_value());
}

}  // namespace melvora
