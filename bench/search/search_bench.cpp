// The disk search and the result filter on a generated karaoke library:
// 200,000 files in about 20,000 folders (mixed extensions and letter case,
// hidden files, a link loop and a dangling link), made in a temporary
// folder and removed at the end.
//
//   search_tree_files / search_tree_folders: what was generated
//   search_rows: rows FindFilesAPI found for "*.avi"
//   search_ms / search_find_ms: median of 5 warm runs, ours filling a
//     fresh result list, and `find TREE -type f -iname '*.avi'`
//   search_ratio_vs_find: the two divided (goal <= 0.35); every path find
//     prints must be among our rows, or the program fails
//   search_cold_ms / search_cold_find_ms / search_cold_bfs_ms: median of 3
//     runs each with the page cache dropped before every run (needs root;
//     otherwise a line says so and the cold figures are skipped)
//   search_cold_ratio_vs_find (goal <= 0.5), search_cold_ratio_vs_bfs
//     (goal < 0.8; skipped with a line when bfs is not installed)
//   search_root_ms / search_root_find_ms: a search of "/" for "*.avi"
//     against `find / -iname '*.avi' -type f`, warm, median of 3
//   search_root_ratio_vs_find: the two divided
//   search_root_missing_rows: files find printed that none of our rows
//     names, by device and inode, whatever the path (must be 0)
//   search_root_rows_under_link_paths: files find printed under their real
//     path that our rows list only under another (a link's) path (goal 0)
//   filter_rows: result rows the filter runs over ("*.*" on the tree)
//   filter_ms_per_keystroke: median over typing l, lo, lov, love and
//     deleting back to "" five times, match list rebuilt each time
//     (goal <= 1.5)
//   filter_first_pass_ms_per_keystroke: the same over the first pass only,
//     before any text is typed a second time
//   filter_reference_ms_per_keystroke: the step-by-step filter, same keys
//   filter_speedup_vs_reference: the two divided (goal >= 150); the outputs
//     must be identical, or the program fails
#include "bench/support/measure.h"
#include "bench/support/pagecache.h"
#include "common/pathcodec.h"
#include "rows/reportlistmodel.h"
#include "search/disksearch.h"
#include "search/reference/literal_reference.h"
#include "search/resultfilter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_set>
#include <vector>

namespace {

using melvora::ReportListModel;

std::vector<ReportListModel::Column> resultColumns() {
  return {{QStringLiteral("NO"), 500}, {QStringLiteral("FileName"), 5000}, {QStringLiteral("FilePath"), 7000}};
}

struct Rng {
  std::uint64_t state;
  std::uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return std::uint32_t(state >> 33);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

const char* const kWords[] = {"Love",   "My",     "Heart",  "Night",   "Baby",  "Dance", "Forever", "Blue",
                              "Sky",    "Dream",  "Tonight", "Girl",   "Boy",   "Rain",  "Fire",    "Summer",
                              "Lonely", "Sweet",  "Crazy",  "Time",    "Moon",  "Angel", "Wild",    "Home",
                              "Kiss",   "Golden", "River",  "Shadow",  "Stars", "Road",  "Lover",   "Hello"};
const char* const kSyllables[] = {"ka", "ro", "mi", "lin", "den", "sa", "tor", "vel", "an", "be", "cho", "du",
                                  "el", "fa", "gu", "ha", "jo", "ke", "lu", "ma", "no", "pi", "qua", "ri"};

std::string word(Rng& rng) { return kWords[rng.below(std::size(kWords))]; }
std::string syllables(Rng& rng, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += kSyllables[rng.below(std::size(kSyllables))];
  return s;
}
std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 32);
  return s;
}

struct TreeStats {
  int files = 0;
  int folders = 0;
};

// root/<Letter>/<Artist>/<Artist - Title.ext>, 10 files per artist.
TreeStats makeLibrary(const QByteArray& root) {
  Rng rng{20240611};
  TreeStats stats;
  const char* const extensions[] = {".avi", ".avi", ".avi", ".avi", ".avi", ".avi", ".avi", ".AVI", ".AVI",
                                    ".Avi", ".mpg", ".mpg", ".mpg", ".mp4", ".mp4", ".mp4", ".dat", ".dat",
                                    ".mpeg", ""};
  for (int letter = 0; letter < 26; ++letter) {
    const std::string letterDir = std::string(root.constData()) + "/" + char('A' + letter);
    mkdir(letterDir.c_str(), 0755);
    ++stats.folders;
    for (int a = 0; a < 770; ++a) {
      std::string artist(1, char('A' + letter));
      artist.append(syllables(rng, 2)).append(" ").append(capitalised(syllables(rng, 1 + int(rng.below(2)))));
      const std::string artistDir = letterDir + "/" + artist + " " + std::to_string(a);
      mkdir(artistDir.c_str(), 0755);
      ++stats.folders;
      for (int f = 0; f < 10; ++f) {
        std::string title = word(rng);
        title.append(" ").append(word(rng));
        if (rng.below(3) == 0) title.append(" ").append(word(rng));
        std::string name = artist + " - " + title + extensions[rng.below(std::size(extensions))];
        if (rng.below(50) == 0) name.insert(0, 1, '.');
        if (rng.below(2) == 0)
          for (char& c : name)
            if (c >= 'A' && c <= 'Z' && rng.below(4) == 0) c = char(c + 32);
        const std::string path = artistDir + "/" + name;
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
          close(fd);
          ++stats.files;
        }
      }
    }
  }
  const std::string loop = std::string(root.constData()) + "/A/loop to top";
  const std::string dangling = std::string(root.constData()) + "/B/dangling.avi";
  if (symlink(root.constData(), loop.c_str()) != 0 || symlink("/nonexistent/target", dangling.c_str()) != 0)
    std::fprintf(stderr, "could not make the links\n");
  return stats;
}

double timeMs(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return double(timer.nsecsElapsed()) / 1e6;
}

// A program's standard output, or fails.
QByteArray runTool(const QString& program, const QStringList& arguments, bool mustSucceed = true) {
  QProcess tool;
  tool.setStandardErrorFile(QProcess::nullDevice());
  tool.start(program, arguments);
  QByteArray out;
  if (!tool.waitForStarted(10000)) return out;
  while (!tool.waitForFinished(100)) out += tool.readAllStandardOutput();
  out += tool.readAllStandardOutput();
  if (mustSucceed && (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)) {
    std::fprintf(stderr, "FAILED: %s did not run\n", qPrintable(program));
    std::exit(1);
  }
  return out;
}

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};
struct FileIdHash {
  std::size_t operator()(const FileId& id) const { return std::hash<std::uint64_t>()(std::uint64_t(id.inode) ^ (std::uint64_t(id.device) << 40)); }
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "FAILED: %s\n", what);
  std::exit(1);
}

QStringList texts(const ReportListModel& list) {
  QStringList out;
  out.reserve(list.count());
  for (int r = 1; r <= list.count(); ++r) out << list.text(r, 0) + u'|' + list.text(r, 1) + u'|' + list.text(r, 2);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) fail("no temporary folder");
  const QString root = dir.path() + QStringLiteral("/library");
  QDir().mkpath(root);
  const TreeStats stats = makeLibrary(QFile::encodeName(root));
  std::printf("search_tree_files: %d\nsearch_tree_folders: %d\n", stats.files, stats.folders);

  // Disk search against find, both warm.
  auto ours = [&](ReportListModel& list, const QString& pattern) {
    QString path = root;
    std::int64_t files = 0, dirs = 0;
    melvora::FindFilesAPI(list, path, pattern, files, dirs);
  };
  QByteArray findOutput;
  const QStringList findArguments = {root, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-iname"),
                                     QStringLiteral("*.avi")};
  auto runFind = [&] { findOutput = runTool(QStringLiteral("find"), findArguments); };
  runFind();
  {
    ReportListModel warm(resultColumns());
    ours(warm, QStringLiteral("*.avi"));
  }
  std::vector<double> oursMs, findMs;
  int rows = 0;
  for (int run = 0; run < 5; ++run) {
    findMs.push_back(timeMs(runFind));
    ReportListModel list(resultColumns());
    oursMs.push_back(timeMs([&] { ours(list, QStringLiteral("*.avi")); }));
    rows = list.count();
    if (run == 0) {
      QSet<QString> paths;
      for (int r = 1; r <= list.count(); ++r) paths.insert(list.text(r, 2));
      int missing = 0;
      for (const QByteArray& line : findOutput.split('\n'))
        if (!line.isEmpty() && !paths.contains(melvora::pathFromBytes(line))) {
          if (++missing <= 5) std::fprintf(stderr, "missing from our rows: %s\n", line.constData());
        }
      if (missing) fail("find printed paths the search did not list");
    }
  }
  std::printf("search_rows: %d\nsearch_ms: %.2f\nsearch_find_ms: %.2f\nsearch_ratio_vs_find: %.3f\n", rows,
              melvora::bench::median(oursMs), melvora::bench::median(findMs), melvora::bench::median(oursMs) / melvora::bench::median(findMs));

  // Cold: every run reads the disk.
  QByteArray why;
  if (!melvora::bench::dropPageCache(why)) {
    std::printf("# search_cold: could not drop the page cache (%s); the cold figures are skipped\n",
                why.constData());
  } else {
    const QString bfs = QStandardPaths::findExecutable(QStringLiteral("bfs"));
    std::vector<double> coldOurs, coldFind, coldBfs;
    for (int run = 0; run < 3; ++run) {
      melvora::bench::dropPageCache(why);
      ReportListModel list(resultColumns());
      coldOurs.push_back(timeMs([&] { ours(list, QStringLiteral("*.avi")); }));
      if (list.count() != rows) fail("a cold search found other rows than a warm one");
      melvora::bench::dropPageCache(why);
      coldFind.push_back(timeMs(runFind));
      if (!bfs.isEmpty()) {
        melvora::bench::dropPageCache(why);
        coldBfs.push_back(timeMs([&] { runTool(bfs, findArguments); }));
      }
    }
    std::printf("search_cold_ms: %.2f\nsearch_cold_find_ms: %.2f\nsearch_cold_ratio_vs_find: %.3f\n",
                melvora::bench::median(coldOurs), melvora::bench::median(coldFind), melvora::bench::median(coldOurs) / melvora::bench::median(coldFind));
    if (bfs.isEmpty())
      std::printf("# search_cold_ratio_vs_bfs: bfs is not installed (scripts/deps.sh installs it); skipped\n");
    else
      std::printf("search_cold_bfs_ms: %.2f\nsearch_cold_ratio_vs_bfs: %.3f\n", melvora::bench::median(coldBfs),
                  melvora::bench::median(coldOurs) / melvora::bench::median(coldBfs));
  }

  // The whole machine from "/", warm.
  {
    const QStringList rootArguments = {QStringLiteral("/"), QStringLiteral("-iname"), QStringLiteral("*.avi"),
                                       QStringLiteral("-type"), QStringLiteral("f")};
    QByteArray rootFound = runTool(QStringLiteral("find"), rootArguments, false);
    std::vector<double> rootOurs, rootFind;
    ReportListModel rootRows(resultColumns());
    for (int run = 0; run < 3; ++run) {
      rootFind.push_back(timeMs([&] { rootFound = runTool(QStringLiteral("find"), rootArguments, false); }));
      ReportListModel list(resultColumns());
      rootOurs.push_back(timeMs([&] {
        QString path = QStringLiteral("/");
        std::int64_t files = 0, dirs = 0;
        melvora::FindFilesAPI(list, path, QStringLiteral("*.avi"), files, dirs);
      }));
      if (run == 2)
        for (int r = 1; r <= list.count(); ++r) rootRows.addRow({list.text(r, 0), list.text(r, 1), list.text(r, 2)});
    }
    // Files are compared by what they are, not by the route to them. Find
    // ran just before our search; a file it printed that is gone now (other
    // programs' temporary files) may have gone during our search, so it is
    // left out.
    std::unordered_set<FileId, FileIdHash> listed;
    QSet<QByteArray> paths;
    struct stat info;
    for (int r = 1; r <= rootRows.count(); ++r) {
      const QByteArray path = melvora::pathToBytes(rootRows.text(r, 2));
      paths.insert(path);
      if (stat(path.constData(), &info) == 0) listed.insert({info.st_dev, info.st_ino});
    }
    int missing = 0;
    int underLinks = 0;
    for (const QByteArray& line : rootFound.split('\n')) {
      if (line.isEmpty() || lstat(line.constData(), &info) != 0) continue;
      if (!listed.count({info.st_dev, info.st_ino})) {
        if (++missing <= 5) std::fprintf(stderr, "# missing from the search of /: %s\n", line.constData());
      } else if (!paths.contains(line) && ++underLinks <= 5) {
        std::fprintf(stderr, "# listed by the search of / under another path: %s\n", line.constData());
      }
    }
    std::printf("search_root_rows: %d\nsearch_root_ms: %.1f\nsearch_root_find_ms: %.1f\nsearch_root_ratio_vs_find: %.3f\n"
                "search_root_missing_rows: %d\nsearch_root_rows_under_link_paths: %d\n",
                rootRows.count(), melvora::bench::median(rootOurs), melvora::bench::median(rootFind), melvora::bench::median(rootOurs) / melvora::bench::median(rootFind), missing, underLinks);
  }

  // The filter while typing, against the step-by-step filter.
  ReportListModel results(resultColumns());
  ours(results, QStringLiteral("*.*"));
  std::printf("filter_rows: %d\n", results.count());
  const QString keys[] = {QStringLiteral("l"),   QStringLiteral("lo"), QStringLiteral("lov"), QStringLiteral("love"),
                          QStringLiteral("lov"), QStringLiteral("lo"), QStringLiteral("l"),   QString()};
  melvora::ResultFilter filter;
  ReportListModel matches(resultColumns());
  ReportListModel expected(resultColumns());
  std::vector<double> fastMs, referenceMs;
  for (const QString& key : keys) {
    fastMs.push_back(timeMs([&] { filter.run(results, matches, key); }));
    referenceMs.push_back(timeMs([&] { melvora::literalFilter(results, expected, key); }));
    if (matches.count() != expected.count() || texts(matches) != texts(expected))
      fail("the filter differs from the step-by-step filter");
    std::fprintf(stderr, "# \"%s\": %d matches, %.2f ms (reference %.1f ms)\n", key.toUtf8().constData(),
                 matches.count(), fastMs.back(), referenceMs.back());
  }
  // The first pass alone: every keystroke met for the first time.
  const double firstPass = melvora::bench::median(std::vector<double>(fastMs.begin(), fastMs.end()));
  // More typing passes for the fast filter, for a steadier median.
  for (int pass = 0; pass < 4; ++pass)
    for (const QString& key : keys) fastMs.push_back(timeMs([&] { filter.run(results, matches, key); }));
  std::printf("filter_ms_per_keystroke: %.3f\nfilter_first_pass_ms_per_keystroke: %.3f\n"
              "filter_reference_ms_per_keystroke: %.1f\nfilter_speedup_vs_reference: %.0f\n",
              melvora::bench::median(fastMs), firstPass, melvora::bench::median(referenceMs), melvora::bench::median(referenceMs) / melvora::bench::median(fastMs));
  if (!QDir(root).removeRecursively()) std::fprintf(stderr, "could not remove %s\n", qPrintable(root));
  return 0;
}
