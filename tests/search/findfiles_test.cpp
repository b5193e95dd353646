// The disk search on small real trees: its rows against the step-by-step
// reference over the enumeration stand-ins, and the rules both must follow.
#include "common/pathcodec.h"
#include "common/textrules.h"
#include "rows/reportlistmodel.h"
#include "platform/fileenumeration.h"
#include "search/disksearch.h"
#include "search/reference/literal_reference.h"
#include "search/reference/cutatnul.h"

#include <QDir>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

// QString lives in the global namespace, so GoogleTest finds this PrintTo by argument-dependent
// lookup and prints failing QStrings as quoted UTF-8.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace melvora {
namespace {

std::vector<ReportListModel::Column> resultColumns() {
  return {{QStringLiteral("NO"), 500}, {QStringLiteral("FileName"), 5000}, {QStringLiteral("FilePath"), 7000}};
}

// The defaulted == compares all three texts, so EXPECT_EQ on two row vectors checks every cell and
// the row order.
struct Row {
  QString no, name, path;
  bool operator==(const Row&) const = default;
};

// Reads rows through text(), which counts from 1, in list order.
std::vector<Row> rowsOf(const ReportListModel& list) {
  std::vector<Row> rows;
  for (int r = 1; r <= list.count(); ++r) rows.push_back({list.text(r, 0), list.text(r, 1), list.text(r, 2)});
  return rows;
}

// Declared in Row's namespace so argument-dependent lookup finds it for failure messages.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.no.toStdString() << " | " << row.name.toStdString() << " | " << row.path.toStdString();
}

// A temporary folder removed when the Tree goes out of scope; every helper takes paths relative to
// its root.
class Tree {
 public:
  Tree() { EXPECT_TRUE(dir_.isValid()); }
  QString root() const { return dir_.path(); }
  QString at(const QString& relative) const { return dir_.path() + u'/' + relative; }
  // mkpath makes the parent folders first; opening write-only then creates an empty file.
  void file(const QString& relative) {
    const QString path = at(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  void folder(const QString& relative) { ASSERT_TRUE(QDir().mkpath(at(relative))); }
  // symlink(target, link) stores target as given: a relative target resolves from the link's own
  // folder, and it may name nothing.
  void link(const QString& target, const QString& relative) {
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(at(relative)).constData()), 0);
  }

 private:
  QTemporaryDir dir_;
};

struct Outcome {
  std::vector<Row> rows;
  std::int64_t files = 0, dirs = 0;
};

// FindFilesAPI takes the folder by non-const reference and may append a separator, so it gets a
// copy; with into, rows go after whatever that list already holds.
Outcome fast(const QString& folder, const QString& pattern, ReportListModel* into = nullptr) {
  ReportListModel own(resultColumns());
  ReportListModel& list = into ? *into : own;
  QString path = folder;
  Outcome out;
  FindFilesAPI(list, path, pattern, out.files, out.dirs);
  out.rows = rowsOf(list);
  return out;
}

// Runs literalFindFiles on a fresh list; it must report success before its rows and counters are
// compared.
Outcome literal(const QString& folder, const QString& pattern) {
  ReportListModel list(resultColumns());
  QString path = folder;
  std::int16_t files = 0, dirs = 0;
  EXPECT_TRUE(literalFindFiles(list, path, pattern, files, dirs));
  return {rowsOf(list), files, dirs};
}

// Both searches start from fresh lists, so rows, order, numbering and both counters must agree.
void expectSameAsLiteral(const QString& folder, const QString& pattern) {
  SCOPED_TRACE(pattern.toStdString());
  const Outcome a = fast(folder, pattern);
  const Outcome b = literal(folder, pattern);
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.files, b.files);
  EXPECT_EQ(a.dirs, b.dirs);
}

// Collects the path column as a set, for checks that ignore order.
QSet<QString> namesOf(const std::vector<Row>& rows) {
  QSet<QString> names;
  for (const Row& row : rows) names.insert(row.path);
  return names;
}

// Mixes case in extensions, hidden files and a hidden folder, a name with trailing spaces,
// non-ASCII names, a folder named like a match, an empty folder and a file without extension.
void buildMixedTree(Tree& t) {
  t.file(QStringLiteral("a.avi"));
  t.file(QStringLiteral("Top.AVI"));
  t.file(QStringLiteral("notes.txt"));
  t.file(QStringLiteral("noext"));
  t.file(QStringLiteral(".hidden.avi"));
  t.file(QStringLiteral("trailing.avi  "));
  t.file(QStringLiteral("Café Déjà.avi"));
  t.file(QStringLiteral("月亮.avi"));
  t.folder(QStringLiteral("folder.avi"));
  t.file(QStringLiteral("folder.avi/inner.avi"));
  t.file(QStringLiteral("sub1/b.avi"));
  t.file(QStringLiteral("sub1/b.mp4"));
  t.file(QStringLiteral("sub1/deep/c.Avi"));
  t.file(QStringLiteral("sub2/d.avi"));
  t.folder(QStringLiteral("empty"));
  t.file(QStringLiteral(".hiddenfolder/e.avi"));
}

TEST(DiskSearch, MatchesTheReferenceOnMixedTrees) {
  Tree t;
  buildMixedTree(t);
  // A link to a folder, one to a file, a dangling absolute link and a dangling relative one.
  t.link(t.at(QStringLiteral("sub2")), QStringLiteral("sub1/linked folder"));
  t.link(t.at(QStringLiteral("a.avi")), QStringLiteral("link to a.avi"));
  t.link(t.at(QStringLiteral("missing")), QStringLiteral("dangling.avi"));
  t.link(QStringLiteral("nowhere"), QStringLiteral("sub2/dangling dir"));
  // Covers upper-case patterns, "*.*", "?", a pattern that matches nothing and the empty pattern.
  for (const QString& pattern : {QStringLiteral("*.avi"), QStringLiteral("*.AVI"), QStringLiteral("*.*"),
                                 QStringLiteral("*"), QStringLiteral("*.mp4"), QStringLiteral("?.avi"),
                                 QStringLiteral("*.mpeg"), QStringLiteral("caf*"), QStringLiteral("")})
    expectSameAsLiteral(t.root(), pattern);
}

// A folder too large for one read of its entries is read to its end.
TEST(DiskSearch, LargeFolderIsReadWhole) {
  Tree t;
  const QByteArray folder = QFile::encodeName(t.at(QStringLiteral("big")));
  ASSERT_EQ(mkdir(folder.constData(), 0755), 0);
  // 4000 long names make the folder's entries too many for one read, so enumeration must keep
  // reading to the end.
  constexpr int kFiles = 4000;
  for (int i = 0; i < kFiles; ++i) {
    const QByteArray name = folder + "/a rather long karaoke song title number " + QByteArray::number(i) + ".avi";
    const int fd = open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  // A subfolder after the big folder shows the walk goes on once it is read.
  t.file(QStringLiteral("big/sub/last.avi"));
  const Outcome out = fast(t.root(), QStringLiteral("*.avi"));
  EXPECT_EQ(out.rows.size(), std::size_t(kFiles) + 1);
  expectSameAsLiteral(t.root(), QStringLiteral("*.avi"));
}

// Random trees: folders, files with mixed-case names and extensions, hidden
// ones, links to files, to link-free folders and to nothing.
TEST(DiskSearch, MatchesTheReferenceOnRandomTrees) {
  const QStringList stems = {QStringLiteral("Love"), QStringLiteral("SONG"), QStringLiteral(".hid"),
                             QStringLiteral("a b"), QStringLiteral("Ünï"), QStringLiteral("x")};
  const QStringList endings = {QStringLiteral(".avi"), QStringLiteral(".AVI"), QStringLiteral(".mp4"), QString(),
                               QStringLiteral(".Avi.txt"), QStringLiteral(".mpg")};
  // A fixed seed builds the same six trees on every run.
  QRandomGenerator random(7);
  for (int round = 0; round < 6; ++round) {
    Tree t;
    QStringList folders = {QString()};
    QStringList leafFolders;
    QStringList files;
    for (int i = 0; i < 40; ++i) {
      const QString parent = folders[qsizetype(random.bounded(int(folders.size())))];
      const QString name = stems[qsizetype(random.bounded(int(stems.size())))] + QString::number(i) +
                           endings[qsizetype(random.bounded(int(endings.size())))];
      const QString rel = parent.isEmpty() ? name : parent + u'/' + name;
      // bounded(5) gives 0 to 4, so two in five entries become folders and the rest files.
      switch (random.bounded(5)) {
        case 0:
        case 1:
          t.folder(rel);
          folders << rel;
          break;
        default:
          t.file(rel);
          files << rel;
          break;
      }
    }
    // A leaf folder is one that no other listed folder lies inside.
    for (const QString& folder : folders)
      if (!folder.isEmpty() && std::none_of(folders.begin(), folders.end(), [&](const QString& other) {
            return other.startsWith(folder + u'/');
          }))
        leafFolders << folder;
    // Links to folders stay out of the folders they may point at: no loops.
    QStringList linkHomes;
    for (const QString& folder : folders)
      if (!leafFolders.contains(folder)) linkHomes << folder;
    for (int i = 0; i < 6; ++i) {
      // Every third link points at a leaf folder and is placed only in a non-leaf folder; a leaf
      // holds no folder links, so following one can never lead back.
      const QStringList& homes = i % 3 == 1 ? linkHomes : folders;
      const QString parent = homes[qsizetype(random.bounded(int(homes.size())))];
      // Link names end in ".avi", so the links are candidates for the "*.avi" pattern.
      const QString rel = (parent.isEmpty() ? QString() : parent + u'/') + QStringLiteral("link%1.avi").arg(i);
      // With no files or no leaf folders to point at, the link points at "gone", which does not
      // exist.
      if (i % 3 == 0 && !files.isEmpty())
        t.link(t.at(files[qsizetype(random.bounded(int(files.size())))]), rel);
      else if (i % 3 == 1 && !leafFolders.isEmpty())
        t.link(t.at(leafFolders[qsizetype(random.bounded(int(leafFolders.size())))]), rel);
      else
        t.link(t.at(QStringLiteral("gone")), rel);
    }
    for (const QString& pattern : {QStringLiteral("*.avi"), QStringLiteral("*.*"), QStringLiteral("*"),
                                   QStringLiteral("*.mp4"), QStringLiteral("love*"), QStringLiteral("?ONG*")})
      expectSameAsLiteral(t.root(), pattern);
  }
}

TEST(DiskSearch, FolderFilesComeFirstThenEachSubtreeInTurn) {
  Tree t;
  buildMixedTree(t);
  const Outcome out = fast(t.root(), QStringLiteral("*.avi"));
  const QString root = t.root() + u'/';
  const QSet<QString> expected = {
      root + QStringLiteral("a.avi"),          root + QStringLiteral("Top.AVI"),
      root + QStringLiteral(".hidden.avi"),
      root + QStringLiteral("Café Déjà.avi"),  root + QStringLiteral("月亮.avi"),
      root + QStringLiteral("folder.avi/inner.avi"), root + QStringLiteral("sub1/b.avi"),
      root + QStringLiteral("sub1/deep/c.Avi"), root + QStringLiteral("sub2/d.avi"),
      root + QStringLiteral(".hiddenfolder/e.avi")};
  // Ten matches: "trailing.avi  " does not end in ".avi", notes.txt and noext do not match, and
  // the folder.avi folder is not a file.
  EXPECT_EQ(namesOf(out.rows), expected);
  ASSERT_EQ(out.rows.size(), std::size_t(expected.size()));
  // Numbering, trimmed names, and the top folder's own files first.
  for (std::size_t i = 0; i < out.rows.size(); ++i) {
    EXPECT_EQ(out.rows[i].no, QString::number(i + 1));
    // The name is the path's last part with trailing spaces trimmed.
    EXPECT_TRUE(rtrimSpaces(out.rows[i].path).endsWith(out.rows[i].name));
    EXPECT_FALSE(out.rows[i].name.endsWith(u' '));
    const bool top = !out.rows[i].path.mid(root.size()).contains(u'/');
    // The top folder holds five matches, so they must fill rows 0 to 4 before any subfolder's
    // rows.
    if (i < 5) {
      EXPECT_TRUE(top) << out.rows[i].path.toStdString();
    }
  }
  // sub1's subtree is one block: b.avi right before deep/c.Avi.
  auto indexOf = [&](const QString& rel) {
    for (std::size_t i = 0; i < out.rows.size(); ++i)
      if (out.rows[i].path == root + rel) return int(i);
    return -1;
  };
  EXPECT_EQ(indexOf(QStringLiteral("sub1/deep/c.Avi")), indexOf(QStringLiteral("sub1/b.avi")) + 1);
  // files counts the 10 listed matches, not the 14 files created.
  EXPECT_EQ(out.files, 10);
  EXPECT_EQ(out.dirs, 6);  // folder.avi sub1 deep sub2 empty .hiddenfolder
  // The shown name drops its trailing spaces; the path keeps the real name.
  const Outcome trailing = fast(t.root(), QStringLiteral("trail*"));
  ASSERT_EQ(trailing.rows.size(), 1u);
  EXPECT_EQ(trailing.rows[0].name, QStringLiteral("trailing.avi"));
  EXPECT_EQ(trailing.rows[0].path, root + QStringLiteral("trailing.avi  "));
  // The path keeps the real name, so it still reaches the file.
  EXPECT_TRUE(QFileInfo::exists(trailing.rows[0].path));
}

TEST(DiskSearch, FoldersAndDotEntriesAreNeverListed) {
  Tree t;
  t.folder(QStringLiteral("only folders/inside"));
  t.folder(QStringLiteral("x.avi"));
  for (const QString& pattern : {QStringLiteral("*"), QStringLiteral("*.*"), QStringLiteral("*.avi"),
                                 QStringLiteral("."), QStringLiteral("..")}) {
    const Outcome out = fast(t.root(), pattern);
    // "." and ".." match those names, but dot entries and folders must never become rows.
    EXPECT_TRUE(out.rows.empty()) << pattern.toStdString();
    // "only folders", its "inside" and the x.avi folder make three folders for each pattern.
    EXPECT_EQ(out.dirs, 3);
  }
}

TEST(DiskSearch, SecondSearchContinuesNumberingAndPathGetsItsSeparator) {
  Tree t;
  t.file(QStringLiteral("one.avi"));
  t.file(QStringLiteral("two.avi"));
  ReportListModel list(resultColumns());
  // The first search fills rows 1 and 2.
  fast(t.root(), QStringLiteral("*.avi"), &list);
  QString withSlash = t.root() + u'/';
  std::int64_t files = 0, dirs = 0;
  FindFilesAPI(list, withSlash, QStringLiteral("one.avi"), files, dirs);
  // A path that already ends in '/' is left as it is.
  EXPECT_EQ(withSlash, t.root() + u'/');  // no second separator
  QString without = t.root();
  FindFilesAPI(list, without, QStringLiteral("two.avi"), files, dirs);
  // A path without the separator gets it appended in place.
  EXPECT_EQ(without, t.root() + u'/');
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list.text(3, 0), QStringLiteral("3"));
  EXPECT_EQ(list.text(3, 2), t.root() + QStringLiteral("/one.avi"));
  EXPECT_EQ(list.text(4, 0), QStringLiteral("4"));
  // Each search found one file and files grew from 0 to 2, so the counters are added to, not
  // reset.
  EXPECT_EQ(files, 2);
  list.clear();
  fast(t.root(), QStringLiteral("one.avi"), &list);
  // After clear() numbering starts again at 1.
  EXPECT_EQ(list.text(1, 0), QStringLiteral("1"));
}

TEST(DiskSearch, MissingFolderOrNoMatchAddsNothing) {
  Tree t;
  t.file(QStringLiteral("a/b/c/song.avi"));
  EXPECT_TRUE(fast(t.at(QStringLiteral("does not exist")), QStringLiteral("*.avi")).rows.empty());
  const Outcome none = fast(t.root(), QStringLiteral("*.mpeg"));
  EXPECT_TRUE(none.rows.empty());
  // a, a/b and a/b/c were still counted though nothing matched.
  EXPECT_EQ(none.dirs, 3);  // the whole tree was still walked
  // A file given as the start folder lists nothing.
  EXPECT_TRUE(fast(t.at(QStringLiteral("a/b/c/song.avi")), QStringLiteral("*")).rows.empty());  // a file
}

TEST(DiskSearch, LinkLoopIsWalkedOnce) {
  Tree t;
  t.file(QStringLiteral("song.avi"));
  t.file(QStringLiteral("sub/other.avi"));
  // An absolute link back to the root and a relative link "." to sub itself both lead to folders
  // already walked.
  t.link(t.root(), QStringLiteral("sub/back to top"));
  t.link(QStringLiteral("."), QStringLiteral("sub/self"));
  const Outcome out = fast(t.root(), QStringLiteral("*.avi"));
  ASSERT_EQ(out.rows.size(), 2u);
  EXPECT_EQ(out.rows[0].path, t.root() + QStringLiteral("/song.avi"));
  EXPECT_EQ(out.rows[1].path, t.root() + QStringLiteral("/sub/other.avi"));
}

// Every real folder is walked once per search, by the first route in the
// walk's order; both the fast walk and the reference follow the rule.
TEST(DiskSearch, EachRealFolderIsWalkedOnce) {
  struct Case {
    const char* name;
    std::function<void(Tree&)> build;
    std::size_t rows;
  };
  const std::vector<Case> cases = {
      // 12 levels, each holding two links to the next: 2^12 routes to the
      // last level without the rule.
      {"ladder", [](Tree& t) {
         // Twelve top-level folders with one song each; each earlier level holds left and right
         // links to the next.
         for (int level = 0; level < 12; ++level) {
           t.file(QStringLiteral("level%1/song%1.avi").arg(level));
           if (level == 0) continue;
           for (const char* side : {"left", "right"})
             t.link(t.at(QStringLiteral("level%1").arg(level)),
                    QStringLiteral("level%1/%2").arg(level - 1).arg(QLatin1StringView(side)));
         }
       }, 12},
      {"link to an ancestor", [](Tree& t) {
         t.file(QStringLiteral("a/a.avi"));
         t.file(QStringLiteral("a/b/b.avi"));
         t.file(QStringLiteral("a/b/c/c.avi"));
         t.link(t.at(QStringLiteral("a")), QStringLiteral("a/b/c/up"));
         // From a/b/c, "../.." resolves to a.
         t.link(QStringLiteral("../.."), QStringLiteral("a/b/c/relative up"));
       }, 3},
      {"link to the search root", [](Tree& t) {
         t.file(QStringLiteral("top.avi"));
         t.file(QStringLiteral("x/y/deep.avi"));
         t.link(t.root(), QStringLiteral("x/y/root"));
         t.link(t.root(), QStringLiteral("root again"));
       }, 2},
      {"two routes into one branch", [](Tree& t) {
         t.file(QStringLiteral("a/shared/one.avi"));
         t.file(QStringLiteral("a/shared/inner/two.avi"));
         // b leads to a/shared and c to its inner folder, both already reached through a.
         t.link(t.at(QStringLiteral("a/shared")), QStringLiteral("b"));
         t.link(t.at(QStringLiteral("a/shared/inner")), QStringLiteral("c"));
       }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    c.build(t);
    const Outcome out = fast(t.root(), QStringLiteral("*.avi"));
    EXPECT_EQ(out.rows.size(), c.rows);
    QSet<QString> real;
    // canonicalFilePath resolves links, so one file reached by two routes collapses to one entry.
    for (const Row& row : out.rows) real.insert(QFileInfo(row.path).canonicalFilePath());
    EXPECT_EQ(std::size_t(real.size()), c.rows);  // no file twice, by any route
    expectSameAsLiteral(t.root(), QStringLiteral("*.avi"));
  }
}

// Files reachable without links are listed under that path, whatever the
// order the folder lists its entries in; what is reached only through links
// comes after every real path, a linked subtree depth first over its real
// folders, its own links after it.
TEST(DiskSearch, RealFoldersComeBeforeLinkedOnes) {
  struct Case {
    const char* name;
    std::function<void(Tree&, const QString& outside)> build;
    QStringList real;    // rows under real paths, as a set (the file system's order)
    QStringList linked;  // then these, in this order
  };
  const std::vector<Case> cases = {
      // Eleven real rungs, each with a link up to the next, one back down
      // and one to the ladder itself: only the real path to the song.
      {"ladder", [](Tree& t, const QString&) {
         // Each rung links on to the next, relatively back to the previous and up to the ladder,
         // yet only the real path to the song may appear.
         for (int rung = 1; rung <= 11; ++rung) t.folder(QStringLiteral("ladder/d%1").arg(rung));
         for (int rung = 1; rung <= 11; ++rung) {
           const QString here = QStringLiteral("ladder/d%1/").arg(rung);
           if (rung < 11) t.link(t.at(QStringLiteral("ladder/d%1").arg(rung + 1)), here + QStringLiteral("b"));
           if (rung > 1) t.link(QStringLiteral("../d%1").arg(rung - 1), here + QStringLiteral("back"));
           t.link(QStringLiteral(".."), here + QStringLiteral("up"));
         }
         t.file(QStringLiteral("ladder/d11/song11.avi"));
       }, {QStringLiteral("ladder/d11/song11.avi")}, {}},
      {"link met before the real folder", [](Tree& t, const QString&) {
         t.file(QStringLiteral("z/real/song.avi"));
         // The link's name sorts before z, so the link may be met before the real folder; the real
         // path must still win.
         t.link(t.at(QStringLiteral("z/real")), QStringLiteral("a link"));
       }, {QStringLiteral("z/real/song.avi")}, {}},
      {"link to an ancestor", [](Tree& t, const QString&) {
         t.file(QStringLiteral("a/a.avi"));
         t.file(QStringLiteral("a/b/b.avi"));
         t.link(t.at(QStringLiteral("a")), QStringLiteral("a/b/up"));
         t.link(t.root(), QStringLiteral("a/b/root"));
       }, {QStringLiteral("a/a.avi"), QStringLiteral("a/b/b.avi")}, {}},
      {"dangling link", [](Tree& t, const QString&) {
         t.file(QStringLiteral("a/x.avi"));
         t.link(t.at(QStringLiteral("gone")), QStringLiteral("a/gone.avi"));
         t.link(t.at(QStringLiteral("gone")), QStringLiteral("gone folder"));
       }, {QStringLiteral("a/x.avi")}, {}},
      {"link to a file", [](Tree& t, const QString&) {
         t.file(QStringLiteral("a/real.avi"));
         // A link to a file is listed under its own name among the real rows.
         t.link(t.at(QStringLiteral("a/real.avi")), QStringLiteral("named.avi"));
       }, {QStringLiteral("a/real.avi"), QStringLiteral("named.avi")}, {}},
      // Reached only through links: after every real row, each linked
      // subtree whole before the next, a link inside one after them all.
      {"folders reached only through links", [](Tree& t, const QString& outside) {
         t.file(QStringLiteral("m/here.avi"));
         t.file(QStringLiteral("zz/last.avi"));
         t.link(outside + QStringLiteral("/one"), QStringLiteral("m/to one"));
         t.link(outside + QStringLiteral("/two"), QStringLiteral("to two"));
       }, {QStringLiteral("m/here.avi"), QStringLiteral("zz/last.avi")},
       // "to two" is met first: the top folder is entered before m.
       {QStringLiteral("to two/2.avi"), QStringLiteral("m/to one/1.avi"), QStringLiteral("m/to one/deep/1b.avi"),
        QStringLiteral("m/to one/to three/3.avi")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    Tree outside;
    outside.file(QStringLiteral("one/1.avi"));
    outside.file(QStringLiteral("one/deep/1b.avi"));
    outside.file(QStringLiteral("two/2.avi"));
    outside.file(QStringLiteral("three/3.avi"));
    // A fresh outside tree per case, holding a link inside one to three.
    outside.link(outside.at(QStringLiteral("three")), QStringLiteral("one/to three"));
    c.build(t, outside.root());
    const Outcome out = fast(t.root(), QStringLiteral("*.avi"));
    QStringList got;
    // Drops the root and its '/' so rows compare as relative paths.
    for (const Row& row : out.rows) got << row.path.mid(t.root().size() + 1);
    ASSERT_EQ(got.size(), c.real.size() + c.linked.size()) << got.join(u',').toStdString();
    // The real rows are compared as sorted lists because their order follows the file system's
    // listing.
    QStringList real = got.mid(0, c.real.size());
    QStringList wanted = c.real;
    real.sort();
    wanted.sort();
    EXPECT_EQ(real, wanted);
    // The rows reached through links must appear in exactly the listed order.
    EXPECT_EQ(got.mid(c.real.size()), c.linked);
    expectSameAsLiteral(t.root(), QStringLiteral("*.avi"));
  }
}

// A tree without links is walked exactly as the folders list themselves:
// a folder's files, then each subfolder's whole subtree in turn.
TEST(DiskSearch, TreeWithoutLinksKeepsItsOrder) {
  Tree t;
  buildMixedTree(t);
  // Twelve files spread over inner folders of sub0 to sub3 give several levels to order.
  for (int i = 0; i < 12; ++i) t.file(QStringLiteral("sub%1/inner %2/song %1.avi").arg(i % 4).arg(i));
  // Lists a folder's matches in readdir order, folders found by d_type being queued and walked
  // after the folder's own files, each subtree whole.
  std::function<void(const QByteArray&, QStringList&)> plain = [&](const QByteArray& folder, QStringList& rows) {
    std::vector<QByteArray> subfolders;
    DIR* dir = opendir(folder.constData());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = readdir(dir)) {
      const QByteArray name(entry->d_name);
      // Dot entries are skipped so the walk never returns to itself or its parent.
      if (name == "." || name == "..") continue;
      if (entry->d_type == DT_DIR)
        subfolders.push_back(folder + name + '/');
      else if (name.toLower().endsWith(".avi"))
        rows << pathFromBytes(folder + name);
    }
    closedir(dir);
    for (const QByteArray& sub : subfolders) plain(sub, rows);
  };
  QStringList expected;
  // The trailing '/' lets folder + name form a full path at every level.
  plain(QFile::encodeName(t.root()) + '/', expected);
  QStringList got;
  for (const Row& row : fast(t.root(), QStringLiteral("*.avi")).rows) got << row.path;
  EXPECT_EQ(got, expected);
}

// Kernel pseudo file systems are not entered from outside: a link into
// /proc (whose links lead back into "/") ends at once and lists nothing
// of it; a search that starts inside one walks it.
TEST(DiskSearch, PseudoFileSystemsAreNotEntered) {
  if (!QFileInfo::exists(QStringLiteral("/proc/self"))) GTEST_SKIP() << "no /proc here";
  Tree t;
  t.file(QStringLiteral("song.avi"));
  // Links into /proc, /sys and /dev are met but must not be entered.
  t.link(QStringLiteral("/proc"), QStringLiteral("proc link"));
  t.link(QStringLiteral("/sys"), QStringLiteral("sys link"));
  t.link(QStringLiteral("/dev"), QStringLiteral("dev link"));
  for (const QString& pattern : {QStringLiteral("*.avi"), QStringLiteral("*")}) {
    const Outcome out = fast(t.root(), pattern);
    ASSERT_EQ(out.rows.size(), 1u) << pattern.toStdString();
    EXPECT_EQ(out.rows[0].path, t.at(QStringLiteral("song.avi")));
    // The three links are counted as folders even though none is entered.
    EXPECT_EQ(out.dirs, 3);
  }
  expectSameAsLiteral(t.root(), QStringLiteral("*"));
  // Started inside /proc: its own entries are listed.
  const Outcome inside = fast(QStringLiteral("/proc/self/"), QStringLiteral("status"));
  EXPECT_FALSE(inside.rows.empty());
}

// No limit on open handles cuts a deep tree: the chain is deeper than the
// handles the process may hold.
TEST(DiskSearch, TreeDeeperThanTheHandleLimitIsWalkedWhole) {
  Tree t;
  constexpr int kDepth = 400;
  QString rel;
  // 400 nested "d" folders with a song every 20th level, at levels 19, 39 and so on up to 399: 20
  // songs.
  for (int level = 0; level < kDepth; ++level) {
    rel += QStringLiteral("d/");
    if (level % 20 == 19) t.file(rel + QStringLiteral("song%1.avi").arg(level));
  }
  t.file(rel + QStringLiteral("bottom.avi"));
  // 20 songs plus bottom.avi gives 21.
  const int children = kDepth / 20 + 1;
  // Lowering the handle limit in a child keeps it from affecting the rest of the tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Well below the depth, with room for what the process holds already.
    int open = 0;
    // F_GETFD succeeds only on open descriptors, so open ends as one past the highest open
    // descriptor under 1024.
    for (int fd = 0; fd < 1024; ++fd)
      if (fcntl(fd, F_GETFD) != -1) open = fd + 1;
    const rlimit limit{rlim_t(open + 24), rlim_t(open + 24)};
    // A limit of 400 or more would let one handle per level fit, proving nothing, so the child
    // exits with 3.
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= rlim_t(kDepth)) {
      std::fprintf(stderr, "%d handles open already\n", open);
      _exit(3);
    }
    const Outcome out = fast(t.root(), QStringLiteral("*.avi"));
    if (out.rows.size() != std::size_t(children)) _exit(1);
    // With every handle taken by others, the search says so instead of
    // quietly listing less.
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
    ReportListModel list(resultColumns());
    QString path = t.root();
    std::int64_t files = 0, dirs = 0;
    const DiskSearchResult starved = runDiskSearch(list, path, QStringLiteral("*.avi"), files, dirs);
    // _exit skips destructors and atexit handlers, so the child leaves the temporary tree to the
    // parent and does not run any further tests.
    _exit(starved.foldersNotOpened > 0 && list.count() == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: rows were lost; 3: the limit could not be set; 4: a starved search "
                                        "did not say so";
}

// Names that are not UTF-8 are walked and keep their bytes: the path in a
// row reaches the file again, byte for byte; the display is readable.
TEST(DiskSearch, NamesThatAreNotUtf8KeepTheirBytes) {
  Tree t;
  const QByteArray root = QFile::encodeName(t.root());
  // The temporary folder cannot remove names that are not UTF-8: they go by
  // their bytes.
  const auto removeByBytes = qScopeGuard([&] {
    unlink((root + "/Chansons \xe9t\xe9/d\xe9j\xe0 vu.avi").constData());
    rmdir((root + "/Chansons \xe9t\xe9").constData());
    unlink((root + "/caf\xe9 song.avi").constData());
  });
  ASSERT_EQ(mkdir((root + "/Chansons \xe9t\xe9").constData(), 0755), 0);
  for (const char* name : {"/caf\xe9 song.avi", "/Chansons \xe9t\xe9/d\xe9j\xe0 vu.avi"}) {
    const int fd = open((root + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  ReportListModel list(resultColumns());
  const Outcome out = fast(t.root(), QStringLiteral("*.avi"), &list);
  // The top folder's file comes first, then the subfolder's.
  ASSERT_EQ(out.rows.size(), 2u);
  // pathToBytes must give back the exact bytes created, byte for byte.
  EXPECT_EQ(pathToBytes(out.rows[0].path), root + "/caf\xe9 song.avi");
  EXPECT_EQ(pathToBytes(out.rows[1].path), root + "/Chansons \xe9t\xe9/d\xe9j\xe0 vu.avi");
  EXPECT_EQ(pathToBytes(out.rows[1].name), QByteArray("d\xe9j\xe0 vu.avi"));
  for (const Row& row : out.rows) {
    // stat on each row's path must reach the file it names.
    struct stat info;
    EXPECT_EQ(stat(pathToBytes(row.path).constData(), &info), 0) << row.path.toStdString();
  }
  // The list shows the readable form; its texts stay exact.
  EXPECT_EQ(list.data(list.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("café song.avi"));
  EXPECT_EQ(list.data(list.index(1, 2), Qt::DisplayRole).toString(),
            t.root() + QStringLiteral("/Chansons été/déjà vu.avi"));
  expectSameAsLiteral(t.root(), QStringLiteral("*.avi"));
  expectSameAsLiteral(t.root(), QStringLiteral("caf*"));
}

// Progress calls come with every row found so far announced to views, and
// the rows keep today's order and numbering.
TEST(DiskSearch, ProgressShowsTheRowsFoundSoFar) {
  Tree t;
  for (int i = 0; i < 30; ++i) t.file(QStringLiteral("artist %1/song.avi").arg(i));
  ReportListModel list(resultColumns());
  std::vector<int> shown;
  QString path = t.root();
  std::int64_t files = 0, dirs = 0;
  const DiskSearchResult result = runDiskSearch(
      list, path, QStringLiteral("*.avi"), files, dirs,
      [&] {
        // At each progress call views have been told every row found so far.
        EXPECT_EQ(list.rowCount(), list.count());
        shown.push_back(list.rowCount());
      },
      0);
  EXPECT_TRUE(result.startReadable);
  EXPECT_EQ(result.rowsAdded, 30);
  ASSERT_FALSE(shown.empty());
  // The counts shown never decrease, and at least one call comes partway through the 30 rows.
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int rows) { return rows > 0 && rows < 30; }));
  EXPECT_EQ(list.rowCount(), 30);
  EXPECT_EQ(rowsOf(list), literal(t.root(), QStringLiteral("*.avi")).rows);
}

// Permissions do not stop root, so as root the checks run in a child
// process that has given up its privileges.
TEST(DiskSearch, UnreadableFolderIsSkipped) {
  Tree t;
  t.file(QStringLiteral("a/locked/hidden.avi"));
  t.file(QStringLiteral("a/open/seen.avi"));
  t.file(QStringLiteral("b/listonly/unseen.avi"));
  t.file(QStringLiteral("z.avi"));
  // The root needs search rights so the unprivileged child can walk it.
  ASSERT_EQ(chmod(QFile::encodeName(t.root()).constData(), 0755), 0);
  // Mode 0 lets locked be neither listed nor entered; 0444 lets listonly's names be listed without
  // its entries being opened or stat'ed.
  ASSERT_EQ(chmod(QFile::encodeName(t.at(QStringLiteral("a/locked"))).constData(), 0), 0);
  ASSERT_EQ(chmod(QFile::encodeName(t.at(QStringLiteral("b/listonly"))).constData(), 0444), 0);
  auto check = [&] {
    expectSameAsLiteral(t.root(), QStringLiteral("*.avi"));
    const Outcome out = fast(t.root(), QStringLiteral("*.avi"));
    EXPECT_EQ(namesOf(out.rows),
              (QSet<QString>{t.at(QStringLiteral("z.avi")), t.at(QStringLiteral("a/open/seen.avi"))}));
    // a, b, locked, open, listonly, and unseen.avi: listed but unreadable, so a folder
    EXPECT_EQ(out.dirs, 6);
  };
  // Only a non-root process is held back by these modes, so it runs the checks directly.
  if (geteuid() != 0) {
    check();
  } else {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group is changed first: once the user id is given up, the process could no longer
      // change its group.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      check();
      // HasFailure covers failures recorded in this child; the exit code carries them to the
      // parent.
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged checks failed (see above)";
  }
  // Restoring the modes lets QTemporaryDir remove the tree.
  chmod(QFile::encodeName(t.at(QStringLiteral("a/locked"))).constData(), 0755);
  chmod(QFile::encodeName(t.at(QStringLiteral("b/listonly"))).constData(), 0755);
}

// A folder whose path is too long for the platform cannot be enumerated,
// for root as for anyone: the search skips it and goes on.
TEST(DiskSearch, PathTooLongIsSkipped) {
  Tree t;
  t.file(QStringLiteral("first.avi"));
  t.file(QStringLiteral("zz/last.avi"));
  const std::string segment(250, 'd');
  // Each mkdirat and openat names one 250-byte segment relative to the previous folder's
  // descriptor, so no call sees the full path that grows past PATH_MAX.
  int fd = open(QFile::encodeName(t.root()).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 18; ++level) {
    ASSERT_EQ(mkdirat(fd, segment.c_str(), 0755), 0);
    const int next = openat(fd, segment.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    const int file = openat(fd, "deep.avi", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    close(file);
  }
  close(fd);
  const Outcome out = fast(t.root(), QStringLiteral("*.avi"));
  expectSameAsLiteral(t.root(), QStringLiteral("*.avi"));
  std::size_t reachable = 0;
  for (int level = 1; level <= 18; ++level) {
    // Each level adds '/' plus 250 bytes, then a separator and "deep.avi"; e.g. with a 16-byte
    // root and PATH_MAX 4096, level 16 needs 4041 bytes and is reachable, level 17 needs 4292 and
    // is not.
    const auto folderLength = std::size_t(t.root().size()) + 251 * std::size_t(level) + 1;
    if (folderLength + std::strlen("deep.avi") < PATH_MAX) ++reachable;
  }
  // The chain must really pass the limit, or the test would prove nothing.
  ASSERT_LT(reachable, 18u);
  // first.avi and zz/last.avi must still be listed after the folders that cannot be opened.
  EXPECT_EQ(out.rows.size(), 2u + reachable);
  // Remove the deep chain from the bottom up (the paths are too long to name).
  std::vector<int> fds;
  // Opens one descriptor per level, then removes deep.avi and each folder from the bottom up, each
  // by its single segment.
  fds.push_back(open(QFile::encodeName(t.root()).constData(), O_RDONLY | O_DIRECTORY));
  for (int level = 0; level < 18; ++level) fds.push_back(openat(fds.back(), segment.c_str(), O_RDONLY | O_DIRECTORY));
  for (int level = 18; level > 0; --level) {
    unlinkat(fds[std::size_t(level)], "deep.avi", 0);
    close(fds[std::size_t(level)]);
    unlinkat(fds[std::size_t(level) - 1], segment.c_str(), AT_REMOVEDIR);
  }
  close(fds[0]);
}

TEST(DiskSearch, CutAtNul) {
  struct Case {
    QString in, out;
  };
  const Case cases[] = {
      {QStringLiteral("abc") + QChar(u'\0') + QStringLiteral("def"), QStringLiteral("abc")},
      {QChar(u'\0') + QStringLiteral("abc"), QString()},
      {QStringLiteral("abc"), QStringLiteral("abc")},
      {QString(), QString()},
      {QStringLiteral("a") + QChar(u'\0') + QChar(u'\0'), QStringLiteral("a")},
  };
  for (const Case& c : cases) {
    QString text = c.in;
    EXPECT_EQ(CutAtNul(text), c.out);
    // CutAtNul truncates its argument at the first NUL and returns the result; an empty or
    // NUL-first text becomes empty.
    EXPECT_EQ(text, c.out);  // changed in place
  }
}

TEST(DiskSearch, PatternRules) {
  struct Case {
    const char16_t* name;
    const char16_t* pattern;
    bool match;
  };
  // Matching ignores case, even for "Ä" against "ä"; "*.*" also takes names without a dot;
  // "song.*" takes "song" but not "songs"; the empty pattern matches nothing; a literal '*' in a
  // name matches.
  const Case cases[] = {
      {u"a.avi", u"*.avi", true},     {u"A.AVI", u"*.avi", true},      {u"a.avi.txt", u"*.avi", false},
      {u"noext", u"*.*", true},       {u"noext", u"*", true},          {u".hidden", u"*.*", true},
      {u"ab", u"?b", true},           {u"b", u"?b", false},            {u"abc", u"a*c", true},
      {u"ac", u"a*c", true},          {u"abd", u"a*c", false},         {u"Ärger.avi", u"ä*", true},
      {u"song", u"song.*", true},     {u"songs", u"song.*", false},    {u"", u"*", true},
      {u"a", u"", false},             {u"x.mpeg", u"*.mpg", false},    {u"x.MPG", u"*.mpg", true},
      {u"..", u"*", true},            {u"a*b", u"a*b", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesPattern(QStringView(c.name), QStringView(c.pattern)), c.match)
        << QString::fromUtf16(c.name).toStdString() << " ~ " << QString::fromUtf16(c.pattern).toStdString();
}

TEST(DiskSearch, EnumerationStandInYieldsDotEntriesAndFailsCleanly) {
  Tree t;
  t.file(QStringLiteral("x.avi"));
  FindData record;
  FindHandle handle = findFirstFile(QFile::encodeName(t.root() + QStringLiteral("/*")), record);
  ASSERT_TRUE(handle);
  QSet<QString> seen;
  // Reads entries until findNextFile reports none left; the dot entries are returned too.
  do seen.insert(QString::fromUtf8(record.name));
  while (findNextFile(*handle, record));
  // findClose also empties the handle, so it tests false afterwards.
  findClose(handle);
  EXPECT_FALSE(handle);
  EXPECT_EQ(seen, (QSet<QString>{QStringLiteral("."), QStringLiteral(".."), QStringLiteral("x.avi")}));
  // A pattern that matches nothing and a missing folder both return an empty handle.
  EXPECT_FALSE(findFirstFile(QFile::encodeName(t.root() + QStringLiteral("/*.mp4")), record));
  EXPECT_FALSE(findFirstFile(QFile::encodeName(t.at(QStringLiteral("missing/*"))), record));
  // A missing path gives kInvalidFileAttributes; the directory bit is set for the root and clear
  // for x.avi.
  EXPECT_EQ(getFileAttributes(QFile::encodeName(t.at(QStringLiteral("missing")))), kInvalidFileAttributes);
  EXPECT_EQ(getFileAttributes(QFile::encodeName(t.root())) & kFileAttributeDirectory, kFileAttributeDirectory);
  EXPECT_EQ(getFileAttributes(QFile::encodeName(t.at(QStringLiteral("x.avi")))) & kFileAttributeDirectory, 0u);
}

}  // namespace
}  // namespace melvora
