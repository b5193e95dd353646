// The disk search: walks a folder tree and appends one row per file whose
// name matches a wildcard pattern (grammar in common/wildcard.h) to a
// result list with the columns "NO", "FileName", "FilePath":
//   "NO"       the list's row count before the row, plus one
//   "FileName" the entry name without trailing spaces
//   "FilePath" the folder path (ending "/") + the name, without trailing spaces
//
// Order: a folder's matching files in the file system's order, then the
// whole subtree of each of its subfolders in that order (depth first). A
// link to a folder is a folder and is walked; an entry that cannot be read
// (a dangling link) counts as a folder, so it is never listed and walking
// it finds nothing. Folders are never listed, whatever the pattern; a
// folder that cannot be read is skipped. The list is never cleared: a new
// search continues its numbering.
//
// Beyond the plain walk: each real folder (device and inode) is walked once
// per search, by the first route to it in the walk's order, so links to an
// ancestor or between branches neither loop nor repeat rows; folders on
// kernel pseudo file systems (proc, sysfs, devtmpfs, cgroup, ...) are not
// entered unless the search starts inside that one; no folder is held open
// while the walk goes deeper, so no limit on open handles cuts a deep tree;
// the counters are 64-bit, so a search never stops early on a large tree.
//
// Names are bytes: paths and names in the rows keep bytes that are not
// UTF-8 (common/pathcodec.h), and "FilePath" keeps trailing spaces, so the
// path reaches the file again; "FileName" drops them.
//
// The rows are assembled on the calling (GUI) thread in the walk's order;
// a few threads read folders ahead of it, which is what makes a cold disk
// fast. Views learn of the rows at the end, or at every progress call.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace melvora {

class ReportListModel;

struct DiskSearchResult {
  bool startReadable = false;  // the start folder could be read
  std::int64_t rowsAdded = 0;
  std::int64_t foldersNotOpened = 0;  // for want of file handles: the rows are incomplete
};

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
