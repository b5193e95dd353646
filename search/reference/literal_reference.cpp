/*
 * Walks a folder tree and lists the files whose names match a pattern, then filters such a list by
 * name. `literalFindFiles` shares one `WalkRules` between the first walk and each queued link
 * walk. Each walk records the device it started on and the folders it has entered, so a folder
 * reached twice is listed once. `walk` appends a numbered row per matching file and raises
 * caller-owned 16-bit counters. `literalFilter` rebuilds the match list from the rows of a
 * finished result list.
 */
#include "search/reference/literal_reference.h"

#include "common/textrules.h"
#include "rows/reportlistmodel.h"
#include "platform/fileenumeration.h"
#include "search/reference/cutatnul.h"
#include "search/resultfilter.h"

#include "common/pathcodec.h"

#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <set>
#include <utility>

namespace melvora {

namespace {

QString entryName(const FindData& record) {
  // The field is read at its full fixed size, bytes after the NUL included, and CutAtNul keeps
  // only the part before it.
  QString raw = pathFromBytes(QByteArrayView(record.name, qsizetype(sizeof record.name)));
  return CutAtNul(raw);
}

struct WalkRules {
  bool started = false;
  dev_t start = 0;
  std::set<std::pair<dev_t, ino_t>> entered;
  std::deque<QString> links;  // links to folders, walked once the real folders are
};

// Whether the walk may enter `path`: a real folder is entered once, and a
// kernel pseudo file system only when the walk started on it.
bool mayEnter(const QString& path, WalkRules& rules) {
  const int fd = open(pathToBytes(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // the enumeration fails there by itself
  struct stat info;
  bool enter = fstat(fd, &info) == 0;
  // The first folder opened fixes the start device, so a walk begun inside a pseudo file system is
  // never stopped by the check below.
  if (enter && !rules.started) {
    rules.started = true;
    rules.start = info.st_dev;
  }
  if (enter && info.st_dev != rules.start) enter = !FolderReadContext::isPseudoFileSystem(fd, info.st_dev);
  // `insert` reports false for a (device, inode) pair already present, so a folder reached again
  // through a link is skipped.
  if (enter) enter = rules.entered.insert({info.st_dev, info.st_ino}).second;
  close(fd);
  return enter;
}

bool walk(ReportListModel& list, QString& path, const QString& searchStr, std::int16_t& fileCount,
          std::int16_t& dirCount, WalkRules& rules);

bool increment(std::int16_t& counter) {
  // The counter stays at 32767, and every caller turns this false into the end of the whole walk.
  if (counter == INT16_MAX) return false;
  ++counter;
  return true;
}

bool walk(ReportListModel& list, QString& path, const QString& searchStr, std::int16_t& fileCount,
          std::int16_t& dirCount, WalkRules& rules) {
  // `path` belongs to the caller and keeps the added slash after the call.
  if (!path.endsWith(u'/')) path.append(u'/');
  if (!mayEnter(path, rules)) return true;
  QStringList subfolders;
  std::int16_t subfolderCount = 0;
  FindData record;

  // This pass lists every entry to find subfolders; the pass below uses `searchStr` to pick the
  // files.
  FindHandle handle = findFirstFile(pathToBytes(path + u'*'), record);
  if (handle) {
    do {
      const QString name = entryName(record);
      if (name == u"." || name == u"..") continue;
      const std::uint32_t attributes = getFileAttributes(pathToBytes(path + name));
      if (attributes & kFileAttributeDirectory) {
        // Links are counted as folders before being queued, so `dirCount` includes them.
        if (!increment(dirCount)) return false;
        // A failed attribute read is never taken as a link; such an entry goes to the subfolder
        // list.
        if (attributes != kInvalidFileAttributes && (attributes & kFileAttributeReparsePoint)) {
          rules.links.push_back(path + name + u'/');
          continue;
        }
        if (!increment(subfolderCount)) return false;
        subfolders.append(name);
      }
    } while (findNextFile(*handle, record));
    findClose(handle);
  }

  handle = findFirstFile(pathToBytes(path + searchStr), record);
  if (handle) {
    do {
      const QString name = entryName(record);
      const std::uint32_t attributes = getFileAttributes(pathToBytes(path + name));
      // Folders that match the pattern are neither counted nor listed.
      if (name != u".." && name != u"." && (attributes & kFileAttributeDirectory) == 0) {
        if (!increment(fileCount)) return false;
        // Numbers follow the list's length, so they run on across folders and link walks alike.
        list.addRow({QString::number(list.count() + 1), rtrimSpaces(name), path + name});
      }
    } while (findNextFile(*handle, record));
    findClose(handle);
  }

  // Subfolders are walked after this folder's files, depth first, in enumeration order.
  for (const QString& name : subfolders) {
    QString subPath = path + name + u'/';
    if (!walk(list, subPath, searchStr, fileCount, dirCount, rules)) return false;
  }
  return true;
}

}  // namespace

bool literalFindFiles(ReportListModel& list, QString& path, const QString& searchStr, std::int16_t& fileCount,
                      std::int16_t& dirCount) {
  WalkRules rules;
  if (!walk(list, path, searchStr, fileCount, dirCount, rules)) return false;
  // Each link is walked in the order it was queued; links found during these walks join the back
  // of the queue.
  while (!rules.links.empty()) {
    QString link = rules.links.front();
    rules.links.pop_front();
    if (!walk(list, link, searchStr, fileCount, dirCount, rules)) return false;
  }
  return true;
}

void literalFilter(const ReportListModel& results, ReportListModel& matches, QStringView searchText) {
  matches.clear();
  const QString wanted = lowerCase(trimSpaces(searchText));
  for (int row = 1; row <= results.count(); ++row) {
    // Names are compared as shown (a kept byte as its character); the copies
    // keep the exact texts, and the path all of its own.
    const QString name = results.text(row, 1);
    const QString shown = displayPath(name);
    for (qsizetype p = 0; p < shown.size(); ++p) {
      // Each piece is as long as the untrimmed search text. Example: name "lala" with search "la "
      // gives the pieces "lal", "ala", "la" and "a". Only "la", at position 2, matches.
      const QStringView piece = QStringView(shown).mid(p, std::min(searchText.size(), shown.size() - p));
      // Every matching position adds its own row, so a name can be copied more than once.
      if (lowerCase(trimSpaces(piece)) == wanted)
        matches.addRow({QString::number(matches.count() + 1), rtrimSpaces(name), results.text(row, 2)});
    }
  }
}

}  // namespace melvora
