// Memory of the result list: peak resident size of a child process that
// fills a result list with 1,000,000 rows of the disk search's shape
// ("NO", "FileName", "FilePath" = folder + name, ten files per folder),
// minus that of the same child holding no rows, divided by the rows.
//
//   bytes_per_result_row: from the peak resident sizes (goal < 200)
//   bytes_per_result_row_stored: what the list itself counts as its storage
#include "rows/reportlistmodel.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int kRows = 1000000;

long peakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Child: fill, then report the peak and the stored bytes.
int child(int rows) {
  melvora::ReportListModel list(
      {{QStringLiteral("NO"), 500}, {QStringLiteral("FileName"), 5000}, {QStringLiteral("FilePath"), 7000}});
  const char* const words[] = {"Love", "Heart", "Night", "Baby", "Dance", "Forever", "Blue", "Dream"};
  QString name;
  QString path;
  list.beginBatch();
  for (int i = 1; i <= rows; ++i) {
    const int folder = i / 10;
    name = QStringLiteral("Artist %1 - %2 %3.avi")
               .arg(folder % 5000)
               .arg(QString::fromLatin1(words[i % 8]))
               .arg(QString::fromLatin1(words[(i / 8) % 8]));
    path = QStringLiteral("/media/karaoke/%1/Artist %2 Collection %3/").arg(QChar(u'A' + folder % 26)).arg(folder % 5000).arg(folder) + name;
    list.addRow({QString::number(i), name, path});
  }
  list.endBatch();
  std::printf("%ld %zu\n", peakKb(), list.rows().storageBytes());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child(std::atoi(argv[2]));
  QCoreApplication app(argc, argv);
  auto measure = [&](int rows, long& kb, double& stored) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::number(rows)});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
      std::fprintf(stderr, "FAILED: child did not run\n");
      std::exit(1);
    }
    std::sscanf(p.readAllStandardOutput().constData(), "%ld %lf", &kb, &stored);
  };
  long emptyKb = 0, fullKb = 0;
  double emptyStored = 0, fullStored = 0;
  measure(0, emptyKb, emptyStored);
  measure(kRows, fullKb, fullStored);
  std::printf("bytes_per_result_row: %.1f\nbytes_per_result_row_stored: %.1f\n",
              double(fullKb - emptyKb) * 1024.0 / kRows, fullStored / kRows);
  return 0;
}
