/*
 * Turns a song's path into its display text using the held patterns; byte paths are converted to
 * the string form first.
 */
#include "library/songtitles.h"

#include "common/pathcodec.h"

namespace melvora {

QString SongTitles::ofPath(QStringView path) const { return songDisplayTextForPath(path, patterns_); }

QString SongTitles::ofFile(const QByteArray& path) const { return ofPath(pathFromBytes(path)); }

QString songTitleOfFile(const QByteArray& path, const SongTitles* titles) {
  // A null titles pointer gets an empty pattern list, not a default SongTitles.
  return titles ? titles->ofFile(path) : songDisplayTextForPath(pathFromBytes(path), {});
}

}  // namespace melvora
