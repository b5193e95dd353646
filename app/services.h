// The services the windows work through. app/main.cpp builds the one value
// of real ones and hands it to the main window, which passes each window
// what it needs; tests build theirs from fakes or from real ones over temp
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

#include <QString>

namespace melvora {

namespace app {
class SongListStore;
}  // namespace app

struct Services {
  IDialogs& dialogs;
  IFileRenamer& renamer;
  IFolderReader& folders;
  IFolderWatching& watching;
  IVolumes& volumes;
  IRegistry& registry;
  IProcessServices& processes;
  IPlayerHost& playerHost;
  // The folder that holds the program file, where a search starts.
  QString programFolder;
  // Where the song list survives a crash; none keeps it in memory only.
  app::SongListStore* songStore = nullptr;
};

}  // namespace melvora
