// Real services for windows under test: the renamer, the disk and its
// folder watches, the mounted volumes, the registry and program start of
// this machine, and a song list of their own, around the dialogs and player
// host a test gives. The file
// browsers start on `startFolder` (a temp folder, say), or on the current
// folder.
#pragma once

#include "app/services.h"

#include <QCoreApplication>
#include <QString>

#include <utility>

namespace melvora::test {

class RealServices {
 public:
  explicit RealServices(QString startFolder = QString()) : folders(std::move(startFolder)) {}

  Services with(IDialogs& dialogs, IPlayerHost& playerHost) {
    return {dialogs, renamer, folders, watching, volumes, registry, processes, playerHost, songs, rotation};
  }

  PosixFileRenamer renamer;
  DiskFolderReader folders;
  InotifyFolderWatching watching;
  MountedVolumes volumes;
  SystemRegistry registry;
  SystemProcessServices processes;
  queue::SongQueue songs;
  queue::Rotation rotation{songs};
};

}  // namespace melvora::test
