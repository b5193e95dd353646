// The services the windows work through, and the song list they share.
// app/main.cpp builds the one value of real ones and hands it to the
// windows; tests build theirs from fakes or from real ones over temp
// folders. Nothing else picks an implementation.
#pragma once

#include "platform/dialogs.h"
#include "platform/filerename.h"
#include "platform/folderreader.h"
#include "platform/folderwatcher.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/volumes.h"
#include "playback/playerhost.h"
#include "queue/rotation.h"
#include "queue/songqueue.h"

#include <QString>

namespace melvora {

namespace queue {
class SongListStore;
}  // namespace queue
namespace history {
class HistoryStore;
}  // namespace history
class SongTitles;

struct Services {
  IDialogs& dialogs;
  IFileRenamer& renamer;
  IFolderReader& folders;
  IFolderWatching& watching;
  IVolumes& volumes;
  IRegistry& registry;
  IProcessServices& processes;
  IPlayerHost& playerHost;
  // The song list: every window that queues or plays a song works on it.
  queue::SongQueue& songs;
  // The order in which its tables take turns.
  queue::Rotation& rotation;
  // Where the song list survives a crash; none keeps it in memory only.
  queue::SongListStore* songStore = nullptr;
  // Where the songs played are recorded, and the keys they were sung in;
  // none keeps no history.
  history::HistoryStore* history = nullptr;
  // What the banner and the TV call a song; none: its file's name.
  const SongTitles* titles = nullptr;
  // Where the main window keeps its choices ("Tables Take Turns"); "" keeps
  // them for this run only.
  QString settingsFile = {};
};

}  // namespace melvora
