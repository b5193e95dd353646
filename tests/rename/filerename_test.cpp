// The no-overwrite rename within one folder, both ways it can be done.
#include "platform/filerename.h"

#include "folderharness.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace melvora::test {
namespace {

struct RenamerCase {
  const char* label;
  QString oldName;  // relative to the folder
  QString newName;  // relative to the folder; starting with "/" means as it stands
  RenameError error;
  QStringList after;  // snapshot of the folder afterwards
};

// The folder holds the files a and b (each holding its own name) and an
// empty folder sub.
const QStringList kUntouched = {QStringLiteral("a:a"), QStringLiteral("b:b"), QStringLiteral("sub/")};

std::vector<RenamerCase> renamerCases() {
  return {
      {"renames", QStringLiteral("a"), QStringLiteral("c"), RenameError::None,
       {QStringLiteral("b:b"), QStringLiteral("c:a"), QStringLiteral("sub/")}},
      {"same name is no change", QStringLiteral("a"), QStringLiteral("a"), RenameError::None, kUntouched},
      {"longest name", QStringLiteral("a"), QString(255, u'x'), RenameError::None,
       {QStringLiteral("b:b"), QStringLiteral("sub/"), QString(255, u'x') + QStringLiteral(":a")}},
      {"existing name", QStringLiteral("a"), QStringLiteral("b"), RenameError::TargetExists, kUntouched},
      {"existing folder name", QStringLiteral("a"), QStringLiteral("sub"), RenameError::TargetExists, kUntouched},
      {"old file missing", QStringLiteral("gone"), QStringLiteral("c"), RenameError::SourceMissing, kUntouched},
      {"old name empty", QString(), QStringLiteral("c"), RenameError::SourceMissing, kUntouched},
      {"old is a folder", QStringLiteral("sub"), QStringLiteral("c"), RenameError::SourceMissing, kUntouched},
      {"slash in new name", QStringLiteral("a"), QStringLiteral("sub/a"), RenameError::InvalidName, kUntouched},
      {"up and out", QStringLiteral("a"), QStringLiteral("../a"), RenameError::InvalidName, kUntouched},
      {"empty new name", QStringLiteral("a"), QString(), RenameError::InvalidName, kUntouched},
      {"dot", QStringLiteral("a"), QStringLiteral("."), RenameError::InvalidName, kUntouched},
      {"dot dot", QStringLiteral("a"), QStringLiteral(".."), RenameError::InvalidName, kUntouched},
      {"NUL", QStringLiteral("a"), QString::fromUtf16(u"c\0d", 3), RenameError::InvalidName, kUntouched},
      {"too long", QStringLiteral("a"), QString(256, u'x'), RenameError::InvalidName, kUntouched},
      {"too long in UTF-8 bytes", QStringLiteral("a"), QString(128, QChar(0xe9)), RenameError::InvalidName,
       kUntouched},
      {"another folder", QStringLiteral("a"), QStringLiteral("/tmp/a"), RenameError::OutsideFolder, kUntouched},
  };
}

class RenamerTable : public ::testing::TestWithParam<PosixFileRenamer::Method> {};

TEST_P(RenamerTable, NeverOverwritesNeverLeavesTheFolder) {
  for (const RenamerCase& c : renamerCases()) {
    SCOPED_TRACE(c.label);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FolderHarness::makeFile(dir.path(), QStringLiteral("a"));
    FolderHarness::makeFile(dir.path(), QStringLiteral("b"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString folder = dir.path() + u'/';

    PosixFileRenamer renamer(GetParam());
    const QString newPath = c.newName.startsWith(u'/') ? c.newName : folder + c.newName;
    const RenameResult result = renamer.rename(folder + c.oldName, newPath);

    EXPECT_EQ(result.error, c.error) << result.reason.toStdString();
    EXPECT_EQ(result.ok(), result.reason.isEmpty()) << result.reason.toStdString();
    EXPECT_EQ(FolderHarness::snapshot(dir.path()), c.after);
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/sub")).isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Rename, RenamerTable,
                         ::testing::Values(PosixFileRenamer::Method::Auto, PosixFileRenamer::Method::LinkOnly),
                         [](const auto& info) {
                           return info.param == PosixFileRenamer::Method::Auto ? "Auto" : "LinkOnly";
                         });

}  // namespace
}  // namespace melvora::test
