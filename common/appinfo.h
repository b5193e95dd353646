// Program-wide values: the application title that untitled message boxes
// carry, and the version the About box and `melvora --version` show. The
// build reads the version numbers from this file (CMakeLists.txt), so the
// package carries the same one.
#pragma once

#include <QString>

namespace melvora {

inline QString appTitle() { return QStringLiteral("Melvora"); }
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionRevision = 0;

// "2.1.0".
inline QString versionText() {
  return QString::number(kVersionMajor) + u'.' + QString::number(kVersionMinor) + u'.' +
         QString::number(kVersionRevision);
}

}  // namespace melvora
