// The break music a folder holds: every sound (or video) file under it,
// subfolders included, found with the program's disk search and kept in
// path order, so an unchanged folder always plays in the same order.
// Blocks on the disk: call it off the GUI thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace melvora {

// True for a name whose extension is one of the sound and video formats the
// player plays (letter case ignored); pictures, texts and playlists are not.
bool isBreakMusicName(QByteArrayView name);

// Paths as bytes (common/pathcodec.h); empty when the folder holds none or
// cannot be read.
QList<QByteArray> findBreakTracks(const QString& folder);

// The folder is there (a drive that holds it may be unplugged tonight).
// Looks at the disk: off the GUI thread.
bool breakFolderIsThere(const QString& folder);

}  // namespace melvora
