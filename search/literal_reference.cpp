/*
 * Recursively lists every file under path that matches searchStr. Each folder is read in two
 * passes: one collects subfolders and one adds matching files, and then the subfolders are
 * searched in turn. The counters are 16-bit, and any overflow returns false, which ends the whole
 * search. literalFilter puts into the match list each result whose name contains the typed text,
 * ignoring case and surrounding spaces.
 */
#include "search/literal_reference.h"

#include "common/textrules.h"
#include "platform/controls/reportlistmodel.h"
#include "platform/findfiles.h"
#include "search/module4.h"
#include "search/resultfilter.h"

#include <QFile>
#include <QStringList>

namespace melvora {

namespace {

QString entryName(const FindData& record) {
  // The whole fixed-size name buffer is decoded, and the text is then cut at its first NUL.
  QString raw = QFile::decodeName(QByteArray(record.name, qsizetype(sizeof record.name)));
  return CutAtNul(raw);
}

// At INT16_MAX the counter is left unchanged and false is returned, so the caller stops.
bool increment(std::int16_t& counter) {
  if (counter == INT16_MAX) return false;
  ++counter;
  return true;
}

}  // namespace

bool literalFindFiles(ReportListModel& list, QString& path, const QString& searchStr, std::int16_t& fileCount,
                      std::int16_t& dirCount) {
  if (!path.endsWith(u'/')) path.append(u'/');
  QStringList subfolders;
  std::int16_t subfolderCount = 0;
  FindData record;

  FindHandle handle = findFirstFile(QFile::encodeName(path + u'*'), record);
  if (handle) {
    do {
      const QString name = entryName(record);
      // Within a do-while, continue still reaches findNextFile, so reading moves on past "." and
      // "..".
      if (name == u"." || name == u"..") continue;
      if (getFileAttributes(QFile::encodeName(path + name)) & kFileAttributeDirectory) {
        if (!increment(subfolderCount)) return false;
        subfolders.append(name);
        if (!increment(dirCount)) return false;
      }
    } while (findNextFile(*handle, record));
    findClose(handle);
  }

  // The second pass hands the pattern to the platform's find and skips folders by their
  // attributes.
  handle = findFirstFile(QFile::encodeName(path + searchStr), record);
  if (handle) {
    do {
      const QString name = entryName(record);
      const std::uint32_t attributes = getFileAttributes(QFile::encodeName(path + name));
      if (name != u".." && name != u"." && (attributes & kFileAttributeDirectory) == 0) {
        if (!increment(fileCount)) return false;
        list.addRow({QString::number(list.count() + 1), rtrimSpaces(name), rtrimSpaces(path + name)});
      }
    } while (findNextFile(*handle, record));
    findClose(handle);
  }

  for (const QString& name : subfolders) {
    QString subPath = path + name + u'/';
    if (!literalFindFiles(list, subPath, searchStr, fileCount, dirCount)) return false;
  }
  return true;
}

void literalFilter(const ReportListModel& results, ReportListModel& matches, QStringView searchText) {
  matches.clear();
  const QString wanted = lowerCase(trimSpaces(searchText));
  for (int row = 1; row <= results.count(); ++row) {
    const QString name = results.text(row, 1);
    for (qsizetype p = 0; p < name.size(); ++p) {
      // Each window is as wide as the untrimmed search text and is compared after trimming and
      // lowering. For example, "ab" finds "Ab" at p=1 in "xAby".
      const QStringView piece = QStringView(name).mid(p, std::min(searchText.size(), name.size() - p));
      if (lowerCase(trimSpaces(piece)) == wanted)
        matches.addRow({QString::number(matches.count() + 1), rtrimSpaces(name), rtrimSpaces(results.text(row, 2))});
    }
  }
}

}  // namespace melvora
