// What tells one version of a file from the next without reading it: its
// size and its modification time. Caches of work done on a file's contents
// (its loudness, ...) keep it and do the work again when it changed.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace melvora {

struct FileStamp {
  qint64 size = 0;
  qint64 mtimeNs = 0;  // nanoseconds since the epoch

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the regular file at `path` (bytes, links followed); nullopt
// when it is missing, unreadable or not a regular file. One stat call: it
// may wait on a slow disk, so callers keep it off the GUI thread.
std::optional<FileStamp> readFileStamp(const QByteArray& path);

}  // namespace melvora
