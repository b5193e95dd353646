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

struct ShowState {
  NowPlaying player;    // url, position, paused, key, shown, fullScreen
  QString renameNumber; // "File Name Numbering"

  bool operator==(const ShowState& other) const;
};

QByteArray encodeShow(const ShowState& show);
// Nothing for bytes that are not a show this program wrote.
std::optional<ShowState> decodeShow(QByteArrayView bytes);

}  // namespace melvora::app
