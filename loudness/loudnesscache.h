// The seam between the loudness scanner and wherever measures are kept
// between runs (the program's database), so no file is measured twice.
//
// A key names the file whose bytes were measured (the MP3 of a CD+G pair,
// the zip of a zipped song, the song's own file otherwise; bytes, as
// common/pathcodec.h holds paths) with its size and modification time when
// it was measured: a file changed since has another key, and so is measured
// again. A cache may keep any number of keys per path; the newest is the one
// asked for.
//
// Threads: both calls come on the scanner's worker thread, one at a time,
// never on the GUI thread; an implementation may block there (a database
// write) but must be safe against its own use elsewhere.
#pragma once

#include "loudness/loudnessmeasure.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace melvora {

struct LoudnessKey {
  QByteArray path;
  qint64 size = 0;
  qint64 mtimeNs = 0;

  friend bool operator==(const LoudnessKey&, const LoudnessKey&) = default;
};

class ILoudnessCache {
 public:
  virtual ~ILoudnessCache() = default;
  // The measure stored under exactly this key, nullopt when none.
  virtual std::optional<LoudnessMeasure> find(const LoudnessKey& key) = 0;
  // Keeps a measure just taken; a failure to keep it loses nothing but time.
  virtual void store(const LoudnessKey& key, const LoudnessMeasure& measure) = 0;
};

}  // namespace melvora
