// What the host chose for the song library, remembered from one run to the
// next in `library.conf`: the folders that hold the songs (as bytes, so a
// name that is not UTF-8 comes back as it was) and the naming patterns the
// host picks from, each used or not, in the order they are tried.
//
// A new library starts with no folder and the default patterns used
// (library/namingpattern.h), "{title} - {artist}" offered unused after them.
// A pattern text that no longer parses is kept, unused, for the host to
// mend. Plain functions; the file is read and written whole and small.
#pragma once

#include "library/namingpattern.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace melvora {

struct PatternChoice {
  QString text;
  bool used = true;
  bool operator==(const PatternChoice&) const = default;
};

struct LibrarySettings {
  QStringList folders;  // as common/pathcodec.h holds paths
  std::vector<PatternChoice> patterns;

  // The patterns used, parsed, in order (texts that do not parse left out).
  std::vector<NamingPattern> usedPatterns() const;

  static LibrarySettings defaults();
  // From `file`; the defaults when it holds none. "" gives the defaults.
  static LibrarySettings load(const QString& file);
  void save(const QString& file) const;
};

}  // namespace melvora
