// What selecting a file in the browser panel puts into the main window's
// fields: the full path, the name, the proposed new name (the name less
// its trailing spaces and then its last four characters, whatever the
// extension) and the folder, each joined as it stands ("/" + "/" + name in
// the root folder), and the position after the selected entry, which the
// rename button steps to. The texts are exact (common/pathcodec.h); the
// window shows displayPath of them.
#pragma once

#include <QString>

namespace melvora::app {

struct FileSelection {
  QString pathName;     // Text1 "Path Name"
  QString fileName;     // Text3 "Filename"
  QString replaceName;  // Text4 "Replace Name"; "" for names under four characters (trailing spaces aside)
  QString dirPath;      // Text5 "Dir Path"
  int nextFileIndex = 0;
};

// fileListPath / dirListPath: the lists' paths ("/" at the root, otherwise
// no closing "/"); position: the entry's 0-based place in the file list.
FileSelection selectFile(const QString& fileListPath, const QString& dirListPath, const QString& entryName,
                         int position);

// The name less its last four characters, counted as whole characters (a
// pair of surrogates is one); "" when it has fewer than four.
QString withoutLastFour(const QString& name);

}  // namespace melvora::app
