// The disk search: walks a folder tree and appends one row per file whose
// name matches a wildcard pattern (grammar in platform/findfiles.h) to a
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
// Beyond the plain walk: a folder already on the current descent path (a
// link loop) is not walked again, and the counters are 64-bit, so a search
// never stops early on a large tree. Runs on the calling (GUI) thread; the
// rows are announced to views once, at the end.
#pragma once

#include <QString>

#include <cstdint>

namespace melvora {

class ReportListModel;

// `path` gets a closing "/" if it lacks one (an empty path becomes "/").
// FileCount grows by the rows appended, DirCount by the subfolders found.
void FindFilesAPI(ReportListModel& list, QString& path, const QString& SearchStr, std::int64_t& FileCount,
                  std::int64_t& DirCount);

}  // namespace melvora
