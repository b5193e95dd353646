// The main window's side of keeping the song list on disk: the questions at
// the start, "Restore Last List", and writing the list at every change.
#include "app/form1.h"

#include "app/showstate.h"
#include "common/pathcodec.h"
#include "common/textrules.h"
#include "queue/songlistmodel.h"
#include "queue/songliststore.h"
#include "widgets/reportlistview.h"

#include <QAction>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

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
          }
        } else {
          store.discard();
        }
      }
      break;
  }
  if (store.saving()) {
    // Every change reaches the disk before the next event is handled.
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
  if (!songStore_->save(songs_.songs(), rotation_.state()) && !saveFailureShown_) {
    saveFailureShown_ = true;
    // Told once the change that could not be written has run its course.
    QTimer::singleShot(0, this, [this, why = songStore_->error()] {
      dialogs_.messageBox(QStringLiteral("The song list could not be saved: %1. The songs stay in the list, but a "
                                         "crash would lose the changes from now on.")
                              .arg(why),
                          IDialogs::Icon::Warning);
    });
  }
  updateRestoreItem();
}

void Form1::saveShow() {
  if (!songStore_ || !songStore_->saving() || ending_) return;
  app::ShowState show;
  show.player = host_.nowPlaying();
  show.renameNumber = Text6->text();
  const QByteArray bytes = app::encodeShow(show);
  if (bytes == savedShow_) return;
  if (songStore_->saveShow(bytes)) savedShow_ = bytes;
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
