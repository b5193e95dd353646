// The file list on a folder of 50,000 files: reading and sorting it, showing
// it, selecting an entry near the end and re-reading it after a rename,
// against QDir's own sorted listing of the same folder in the same run.
//
//   filelist_files: number of files
//   filelist_read_ms: readEntries (read + sort)
//   filelist_qdir_reference_ms: QDir::entryList sorted by name
//   filelist_read_vs_qdir: ratio of the two
//   filelist_setpath_ms: FileListBox::setPath (read, sort, fill the view)
//   filelist_select_last_ms: setListIndex on the last entry
//   filelist_refresh_ms: FileListBox::refresh
#include "bench/support/measure.h"
#include "platform/folderreader.h"
#include "platform/folderwatcher.h"
#include "widgets/filelistbox.h"
#include "platform/folderreader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kFiles = 50000;
constexpr int kRuns = 5;

double medianMs(const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer t;
    t.start();
    work();
    times.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  return melvora::bench::median(std::move(times));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  for (int i = 0; i < kFiles; ++i) {
    // Mixed case and numbers, as a real song folder has.
    const QString name = QStringLiteral("%1 Song Title %2.avi").arg(i % 3 == 0 ? u'a' : u'B').arg(i * 7919 % kFiles);
    const int fd = ::open(QFile::encodeName(dir.filePath(name)).constData(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return 1;
    ::close(fd);
  }

  qsizetype seen = 0;
  const double readMs = medianMs([&] { seen = melvora::readEntries(dir.path(), melvora::EntryKind::Files)->size(); });
  const double qdirMs = medianMs([&] { seen = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name).size(); });

  melvora::DiskFolderReader folders;
  melvora::InotifyFolderWatching watching;
  melvora::FileListBox list(folders, watching);
  list.resize(225, 188);
  list.show();
  const double setPathMs = medianMs([&] {
    list.setPath(QStringLiteral("/"));
    list.setPath(dir.path());
  });
  int clicks = 0;
  QObject::connect(&list, &melvora::FileListBox::fileClicked, [&] { ++clicks; });
  const double selectMs = medianMs([&] {
    list.setListIndex(-1);
    list.setListIndex(list.listCount() - 1);
  });
  const double refreshMs = medianMs([&] { list.refresh(); });

  std::printf("filelist_files: %d\n", list.listCount());
  std::printf("filelist_read_ms: %.2f\n", readMs);
  std::printf("filelist_qdir_reference_ms: %.2f\n", qdirMs);
  std::printf("filelist_read_vs_qdir: %.2f\n", qdirMs > 0 ? readMs / qdirMs : 0.0);
  std::printf("filelist_setpath_ms: %.2f\n", setPathMs);
  std::printf("filelist_select_last_ms: %.2f\n", selectMs);
  std::printf("filelist_refresh_ms: %.2f\n", refreshMs);
  return (seen == kFiles && clicks == kRuns) ? 0 : 1;
}
