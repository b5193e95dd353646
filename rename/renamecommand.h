// One press of the main window's "&Rename" button, up to the rename itself:
// check that the name fields still name the file selected in the file list,
// apply the rules, let the player release the file when it has that very
// file loaded (an open file can be renamed here, so a song playing from
// another file plays on), and rename through the file-system seam.
// Re-reading the file list and selecting the next entry stay with the
// window, right after this returns.
//
// A selected file that could not be renamed gives a message naming the file
// and the reason; the window shows it and carries on with the next entry.
// When the fields name no selected file (nothing selected yet, another
// folder opened since, the selection cleared) nothing is renamed and nothing
// said: the press starts over at the first entry, as a user's first press
// does. Under "Add This Number" Replace Name is overwritten, and under
// "Running Number" the number used up, whether the rename works or not.
// Once a press has gone past the last entry of the folder, the next one
// renames nothing, uses up no number and says that the end was reached: it
// never starts over, which would number the first file twice.
//
// One half of a CD+G pair (songfile/songsource.h) takes the other with it:
// "Song.cdg" renamed "New.cdg" makes "Song.mp3" "New.mp3", each keeping its
// own extension. Both are renamed or neither: when the second rename fails
// the first is undone, and the message says why.
#pragma once

#include "platform/filerename.h"
#include "playback/mediaplayer.h"
#include "rename/renamerules.h"

#include <QString>

namespace melvora::rename {

// The file list as the press finds it.
struct ListSelection {
  QString folderText;  // its folder as "Dir Path" writes it (closing "/")
  QString entryName;   // the selected entry; "" when none is selected
  // The last press went past the last entry: no file is left.
  bool pastLastEntry = false;
};

struct RenameOutcome {
  bool attempted = false;  // the selected file was named and a rename was tried
  bool renamed = false;
  bool startOver = false;  // no selected file was named: select the first entry next
  bool endOfFolder = false;  // nothing is left to rename (the message says so)
  QString message;         // "" on success and when nothing was named
  // The other half of a pair renamed with the file: its new name. The file
  // list passes over it when it selects the next entry, so the next press
  // does not rename that pair again.
  QString partnerNewName;
};

RenameOutcome pressRename(RenameFields& fields, const ListSelection& selection, IMediaPlayer& player,
                          IFileRenamer& renamer);

}  // namespace melvora::rename
