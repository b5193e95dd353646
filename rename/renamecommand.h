// One press of the main window's "&Rename" button, up to the rename itself:
// close the player's media (so that the file is not held open), apply the
// rules, rename through the file-system seam. Re-reading the file list and
// selecting the next entry stay with the window, right after this returns.
//
// A selected file that could not be renamed gives a message naming the file
// and the reason; the window shows it and carries on with the next entry.
// Nothing selected yet (empty file name) is silent: that is how a user
// starts at the first file. Under "Add This Number" Replace Name is
// overwritten, and under "Running Number" the number used up, whether the
// rename works or not.
#pragma once

#include "platform/filerename.h"
#include "player/mediaplayer.h"
#include "rename/renamerules.h"

#include <QString>

namespace melvora::rename {

struct RenameOutcome {
  bool attempted = false;  // a file was selected and a rename was tried
  bool renamed = false;
  QString message;         // "" on success and when nothing was selected
};

RenameOutcome pressRename(RenameFields& fields, const QString& selectedEntryName, IMediaPlayer& player,
                          IFileRenamer& renamer);

}  // namespace melvora::rename
