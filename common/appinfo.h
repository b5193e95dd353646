// Program-wide values: the application title that untitled message boxes
// carry, and the version the About box shows.
#pragma once

#include <QString>

namespace melvora {

inline QString appTitle() { return QStringLiteral("Melvora"); }
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionRevision = 0;

}  // namespace melvora
