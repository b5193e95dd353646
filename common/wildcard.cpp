/*
 * Passes the header's template a comparison that case-folds both characters before comparing their
 * code units.
 */
#include "common/wildcard.h"

namespace melvora {

bool matchesPattern(QStringView name, QStringView pattern) {
  return matchesPattern(name, pattern,
                        [](QChar p, QChar n) { return p.toCaseFolded().unicode() == n.toCaseFolded().unicode(); });
}

}  // namespace melvora
