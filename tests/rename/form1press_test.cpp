// The real main window's Rename button over a temporary folder: the fields
// it reads and writes, the next entry it selects, and the message it shows
// when a file cannot be renamed.
#include "app/form1.h"

#include "folderharness.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "support/fakedialogs.h"
#include "support/fakeplayer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace melvora::test {
namespace {

TEST(RenameForm1, NumbersTheFolderAndReportsAClash) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char16_t* name : {u"Alpha.avi", u"Bravo.avi", u"Charlie.avi", u"20001 - Bravo.avi"})
    FolderHarness::makeFile(dir.path(), QString::fromUtf16(name));

  FakePlayerHost host;
  FakeDialogs dialogs;
  Form1 form(host, dialogs);
  ASSERT_TRUE(form.Dir1->setPath(dir.path()));
  ASSERT_EQ(form.File1->path(), dir.path());
  ASSERT_TRUE(form.File1->setListIndex(1));
  ASSERT_EQ(form.Text3->text(), u"Alpha.avi");
  form.Check2->setChecked(true);
  form.Check3->setChecked(true);
  ASSERT_EQ(form.Text6->text(), u"20000");

  form.Command2->click();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(form.Text6->text(), u"20001");
  EXPECT_EQ(form.Text3->text(), u"Bravo.avi");  // one entry further down

  // Bravo's numbered name is taken: both files stay, the user is told, the
  // number is used up and the next file is selected all the same.
  form.Command2->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text,
            u"\"Bravo.avi\" was not renamed: a file named \"20001 - Bravo.avi\" exists already.");
  EXPECT_EQ(dialogs.messages[0].icon, IDialogs::Icon::Warning);
  EXPECT_EQ(form.Text4->text(), u"Charlie");
  EXPECT_EQ(form.Text6->text(), u"20002");
  EXPECT_EQ(form.Text3->text(), u"Charlie.avi");

  form.Command2->click();
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(form.Text6->text(), u"20003");
  // The last file: nothing further to select, the fields keep its old name.
  EXPECT_EQ(form.Text3->text(), u"Charlie.avi");

  EXPECT_EQ(FolderHarness::snapshot(dir.path()),
            QStringList({QStringLiteral("20000 - Alpha.avi:Alpha.avi"),
                         QStringLiteral("20001 - Bravo.avi:20001 - Bravo.avi"),
                         QStringLiteral("20002 - Charlie.avi:Charlie.avi"), QStringLiteral("Bravo.avi:Bravo.avi")}));
  EXPECT_EQ(host.fake.calls.count(QStringLiteral("close")), 3);
}

}  // namespace
}  // namespace melvora::test
