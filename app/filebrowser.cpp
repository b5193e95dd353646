/*
 * Turns a file chosen in the browser into the main window's fields, and trims a name by its last
 * four characters.
 */
#include "app/filebrowser.h"

#include "common/textrules.h"

namespace melvora::app {

QString withoutLastFour(const QString& name) {
  qsizetype end = name.size();
  for (int removed = 0; removed < 4; ++removed) {
    if (end == 0) return QString();
    --end;
    // Steps back over a surrogate pair as one character, so a pair is never split; an unpaired
    // surrogate counts alone.
    if (end > 0 && name[end].isLowSurrogate() && name[end - 1].isHighSurrogate()) --end;
  }
  return name.left(end);
}

FileSelection selectFile(const QString& fileListPath, const QString& dirListPath, const QString& entryName,
                         int position) {
  FileSelection s;
  s.pathName = fileListPath + u'/' + entryName;
  s.fileName = entryName;
  // A name that ends in spaces has its extension before them.
  s.replaceName = withoutLastFour(rtrimSpaces(entryName));
  s.dirPath = dirListPath + u'/';
  s.nextFileIndex = position + 1;
  return s;
}

}  // namespace melvora::app
