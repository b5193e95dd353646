/*
 * Cuts the text in place at its first NUL and returns it.
 */
#include "search/reference/cutatnul.h"

namespace melvora {

QString CutAtNul(QString& text) {
  const qsizetype nul = text.indexOf(QChar(u'\0'));
  if (nul >= 0) text.truncate(nul);
  return text;
}

}  // namespace melvora
