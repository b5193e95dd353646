// The main window's side of keeping the song list on disk: the questions at
// the start, "Restore Last List", and writing the list at every change.
#include "app/form1.h"

#include "app/songlist.h"
#include "app/songliststore.h"
#include "common/pathcodec.h"
#include "rows/reportlistmodel.h"

#include <QAction>
#include <QTimer>

namespace melvora {

void Form1::useSongListStore(app::SongListStore& store) {
  songStore_ = &store;
  const app::SongListStore::Opened opened = store.open();
  switch (opened.start) {
    case app::SongListStore::Start::SecondCopy:
      dialogs_.messageBox(QStringLiteral("Another copy of Melvora is running and keeps the song list. This copy "
                                         "does not save its song list: its songs are gone when it ends."),
                          IDialogs::Icon::Information);
      break;
    case app::SongListStore::Start::CannotSave: {
      QString text = QStringLiteral("The song list cannot be saved: %1. Its songs are kept only while Melvora runs.")
                         .arg(store.error());
      if (opened.problem != app::ReadProblem::None)
        text.prepend(QStringLiteral("The saved song list could not be read (%1). ").arg(app::readProblemText(opened.problem)));
      dialogs_.messageBox(text, IDialogs::Icon::Warning);
      break;
    }
    case app::SongListStore::Start::Saving:
      if (!opened.setAsideAs.isEmpty()) {
        dialogs_.messageBox(QStringLiteral("The saved song list could not be read (%1). It was set aside as \"%2\"; "
                                           "the song list starts empty.")
                                .arg(app::readProblemText(opened.problem), displayPath(opened.setAsideAs)),
                            IDialogs::Icon::Warning);
      }
      if (opened.saved && !opened.saved->endedCleanly && !opened.saved->songs.empty()) {
        // No throws the list away, so Enter keeps it.
        if (dialogs_.askYesNo(app::restoreQuestion(*opened.saved), app::restoreTitle(), true)) {
          replaceSongList(*opened.saved);
          store.adopt();
        } else {
          store.discard();
        }
      }
      break;
  }
  if (store.saving()) {
    // Every change reaches the disk before the next event is handled.
    connect(songModel_, &QAbstractItemModel::rowsInserted, this, &Form1::saveSongList);
    connect(songModel_, &QAbstractItemModel::dataChanged, this, &Form1::saveSongList);
    connect(songModel_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
      if (!replacingSongs_) songStore_->rememberCleared(app::songsOf(*songModel_));
    });
    connect(songModel_, &QAbstractItemModel::modelReset, this, &Form1::saveSongList);
  }
  updateRestoreItem();
}

void Form1::mRestore_Click() {
  if (!songStore_ || !songStore_->restorable()) return;
  const app::SavedSongList last = *songStore_->restorable();
  if (songModel_->count() > 0 &&
      !dialogs_.askYesNo(app::replaceQuestion(songModel_->count(), last), app::restoreTitle()))
    return;
  replaceSongList(last);
  saveSongList();
}

void Form1::replaceSongList(const app::SavedSongList& songs) {
  replacingSongs_ = true;
  emptySongList();
  app::appendSongs(*songModel_, songs.songs);
  replacingSongs_ = false;
}

void Form1::saveSongList() {
  if (replacingSongs_ || !songStore_) return;
  if (!songStore_->save(app::songsOf(*songModel_)) && !saveFailureShown_) {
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

void Form1::updateRestoreItem() {
  mRestore->setEnabled(songStore_ && songStore_->saving() && songStore_->restorable().has_value());
}

}  // namespace melvora
