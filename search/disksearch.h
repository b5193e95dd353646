// The disk search: walks a folder tree and appends one row per file whose
// name matches a wildcard pattern (grammar in common/wildcard.h) to a
// result list with the columns "NO", "FileName", "FilePath":
//   "NO"       the list's row count before the row, plus one
//   "FileName" the entry name without trailing spaces
//   "FilePath" the folder path (ending "/") + the name, without trailing spaces
//
// Order: a folder's matching files in the file system's order, then the
// whole subtree of each of its real subfolders in that order (depth first).
// Links to folders wait: once every folder reachable without links is
// walked, the links met are followed in the order they were met, each
// subtree again depth first over its real folders, and a link met inside
// a linked subtree waits its turn the same way. So a file reachable
// without links is always listed under that path, and a tree without
// links is walked exactly as before. An entry that cannot be read (a
// dangling link) counts as a folder, so it is never listed and walking it
// finds nothing. Folders are never listed, whatever the pattern; a folder
// that cannot be read is skipped. The list is never cleared: a new search
// continues its numbering.
//
// Beyond the plain walk: each real folder (device and inode) is walked once
// per search, by the first route to it in the walk's order (a real route
// before any linked one), so links to an ancestor or between branches
// neither loop nor repeat rows; folders on kernel pseudo file systems
// (proc, sysfs, devtmpfs, cgroup, ...) are not entered unless the search
// starts inside that one; no folder is held open while the walk goes
// deeper, so no limit on open handles cuts a deep tree; the counters are
// 64-bit, so a search never stops early on a large tree.
//
// Names are bytes: paths and names in the rows keep bytes that are not
// UTF-8 (common/pathcodec.h), and "FilePath" keeps trailing spaces, so the
// path reaches the file again; "FileName" drops them.
//
// The walk itself (walkDisk) hands each folder with its matching files to a
// sink: the search window's rows are one sink, the song library another.
// It runs on the calling thread; a few threads read folders ahead of it,
// which is what makes a cold disk fast. runDiskSearch assembles the rows
// on the calling (GUI) thread in the walk's order; views learn of the rows
// at the end, or at every progress call.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string_view>

namespace melvora {

class ReportListModel;

struct DiskSearchResult {
  bool startReadable = false;  // the start folder could be read
  int startError = 0;          // else why: an errno (ENOENT, ENOTDIR, EACCES, ...)
  bool stopped = false;        // the sink asked to stop: the walk is incomplete
  std::int64_t rowsAdded = 0;  // files handed over (rows, for runDiskSearch)
  std::int64_t foldersNotOpened = 0;  // for want of file handles: the rows are incomplete
  std::int64_t foldersUnreadable = 0;  // folders there but not readable (see DiskWalkSink::unreadable)
};

// One folder as the walk enters it. Everything here lives only during the
// call it is handed to.
struct WalkedFolder {
  QByteArrayView path;   // the full path as bytes, ending "/"
  const QString& text;   // the same path as the program holds paths (common/pathcodec.h)
  dev_t device;          // what the folder is, whatever the route to it
  ino_t inode;
  timespec modified;     // when its entries last changed, as read with them
  std::span<const std::string_view> files;  // names (bytes) of its matching files, in the file system's order
};

// Where walkDisk hands what it finds. Called on the walking thread only.
class DiskWalkSink {
 public:
  virtual ~DiskWalkSink() = default;
  // Every folder the walk enters, once, in the walk's order; `files` may be
  // empty.
  virtual void folder(const WalkedFolder& folder) = 0;
  // A folder that is there but cannot be read (`error` an errno: no
  // permission, an I/O error), or whose entries cannot be looked at for
  // want of search permission (EACCES; its names were still walked).
  // Dangling links and vanished entries are not reported.
  virtual void unreadable(QByteArrayView path, int error) {
    (void)path;
    (void)error;
  }
  // At most every `progressEveryMs` of the walk, also while a slow folder is
  // being read. False stops the walk at once: what was handed over stays.
  virtual bool progress() { return true; }
};

// The walk: every folder under `folder` (a closing "/" is added when it
// lacks one; an empty text is "/") with the names matching `pattern` (grammar in
// common/wildcard.h), in the order above. `fileCount` grows by the files
// handed over, `dirCount` by the subfolders found.
DiskSearchResult walkDisk(const QString& folder, const QString& pattern, DiskWalkSink& sink,
                          std::int64_t& fileCount, std::int64_t& dirCount, int progressEveryMs = 100);

// FindFilesAPI with a progress call: `progress` runs on the calling thread
// at most every `progressEveryMs` (also while a slow folder is being read),
// after the rows so far have been announced to views.
DiskSearchResult runDiskSearch(ReportListModel& list, QString& path, const QString& SearchStr,
                               std::int64_t& FileCount, std::int64_t& DirCount,
                               const std::function<void()>& progress = {}, int progressEveryMs = 100);

// `path` gets a closing "/" if it lacks one (an empty path becomes "/").
// FileCount grows by the rows appended, DirCount by the subfolders found.
void FindFilesAPI(ReportListModel& list, QString& path, const QString& SearchStr, std::int64_t& FileCount,
                  std::int64_t& DirCount);

}  // namespace melvora
