// Text helper of the disk search: the enumeration record's name field is a
// fixed, NUL-terminated field, and only the part before the NUL is the name.
#pragma once

#include <QString>

namespace melvora {

// Shortens `text` to the characters before its first NUL (code 0); a text
// without one stays as it is. Returns the result.
QString CutAtNul(QString& text);

}  // namespace melvora
