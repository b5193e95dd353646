// Where the show stood, kept beside the saved song list so that a crash
// during a night brings back more than the rows: the player window (on
// view, full screen on the TV), the song that was loaded with where it
// stood, whether it was paused and its key, and the rename counter's next
// number. Written whenever one of these changes (the song's place at most
// every second), read back after an unclean end when the host takes the
// song list back.
//
// The file is a small JSON object; a path is kept as its bytes (base64),
// so a name that is not UTF-8 comes back exactly.
#pragma once

#include "playback/playerhost.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace melvora::app {

// The history's record of the loaded song, as it started (its file is the
// player's url): after a crash the song's end is written on it.
struct ShowRecord {
  QString table;
  QString title;
  qint64 startedMs = 0;  // since the epoch, UTC
  int key = 0;           // the key it started in

  bool operator==(const ShowRecord& other) const = default;
};

struct ShowState {
  NowPlaying player;    // url, position, paused, key, shown, fullScreen
  QString renameNumber; // "File Name Numbering"
  std::optional<ShowRecord> record;

  bool operator==(const ShowState& other) const;
};

QByteArray encodeShow(const ShowState& show);
// Nothing for bytes that are not a show this program wrote.
std::optional<ShowState> decodeShow(QByteArrayView bytes);

}  // namespace melvora::app
