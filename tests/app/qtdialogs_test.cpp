// The real message boxes: a long file name never runs off its box; it is
// cut in the middle on screen and given whole in the details; names are
// shown as written, never read as markup.
#include "widgets/qtdialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace melvora {
namespace {

const QString kLongName = QStringLiteral(
    "/media/usb/Karaoke_Collection_2019/Duets_and_Group_Songs/"
    "20417_-_Somewhere_Over_The_Rainbow_Extended_Live_Version_With_Backing_Vocals_Remastered.avi");

TEST(ElideLongWords, CutsOnlyWordsTooWideAndKeepsBlanksAndLines) {
  const QFontMetrics metrics(QApplication::font());
  const int max = 200;
  struct Case {
    QString text;
    bool changed;
  };
  const Case cases[] = {
      {QStringLiteral("The file is gone."), false},
      {QStringLiteral("A name with many short words can wrap at its blanks like any sentence does"), false},
      {QStringLiteral("Cannot open \"") + kLongName + QStringLiteral("\" now."), true},
      {kLongName + QStringLiteral("\n\n  ") + kLongName, true},
      {QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const QString shown = elideLongWords(c.text, metrics, max);
    EXPECT_EQ(shown != c.text, c.changed);
    // Blanks and line breaks stay where they were.
    EXPECT_EQ(shown.count(u'\n'), c.text.count(u'\n'));
    EXPECT_EQ(shown.split(QRegularExpression(QStringLiteral("\\s+"))).size(),
              c.text.split(QRegularExpression(QStringLiteral("\\s+"))).size());
    for (const QString& word : shown.split(QRegularExpression(QStringLiteral("\\s+"))))
      EXPECT_LE(metrics.horizontalAdvance(word), max) << word.toStdString();
  }
  // Cut in the middle: the start of the path and the file's extension stay.
  const QString shown = elideLongWords(kLongName, metrics, max);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/media"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral(".avi"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

// Runs `look` on the message box `open` brings up, once it is on screen,
// then closes it.
void withOpenBox(const std::function<void()>& open, const std::function<void(QMessageBox&)>& look) {
  bool looked = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
    poll.stop();
    look(*box);
    looked = true;
    box->done(0);
  });
  poll.start();
  open();
  EXPECT_TRUE(looked);
}

TEST(QtDialogs, ItsHookRunsBeforeEachBoxComesUp) {
  int calls = 0;
  QtDialogs real([&] { ++calls; });
  IDialogs& dialogs = real;
  withOpenBox([&] { dialogs.messageBox(QStringLiteral("One."), IDialogs::Icon::Information); },
              [&](QMessageBox&) { EXPECT_EQ(calls, 1); });
  withOpenBox([&] { dialogs.askYesNo(QStringLiteral("Two?")); }, [&](QMessageBox&) { EXPECT_EQ(calls, 2); });
}

TEST(QtDialogs, AMessageNamingALongFileStaysInsideItsBoxWithTheNameInTheDetails) {
  QtDialogs real;
  IDialogs& dialogs = real;
  const QString text = QStringLiteral("The file \"") + kLongName + QStringLiteral("\" cannot be renamed.");
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  for (bool question : {false, true}) {
    SCOPED_TRACE(question ? "question" : "message");
    withOpenBox(
        [&] {
          if (question)
            dialogs.askYesNo(text);
          else
            dialogs.messageBox(text, IDialogs::Icon::Warning);
        },
        [&](QMessageBox& box) {
          EXPECT_NE(box.text(), text);
          EXPECT_TRUE(box.text().startsWith(QStringLiteral("The file \"/media")));
          EXPECT_TRUE(box.text().endsWith(QStringLiteral(".avi\" cannot be renamed.")));
          EXPECT_EQ(box.detailedText(), text) << "the whole name one click away";
          EXPECT_LE(box.frameGeometry().width(), 700);
          EXPECT_TRUE(screen.contains(box.frameGeometry())) << "the box fits the screen";
        });
  }
  // A short message is shown whole, without details; markup stays text.
  withOpenBox([&] { dialogs.messageBox(QStringLiteral("<b>Song</b>.avi is gone."), IDialogs::Icon::Warning); },
              [&](QMessageBox& box) {
                EXPECT_EQ(box.text(), QStringLiteral("<b>Song</b>.avi is gone."));
                EXPECT_EQ(box.textFormat(), Qt::PlainText);
                EXPECT_TRUE(box.detailedText().isEmpty());
              });
}

}  // namespace
}  // namespace melvora
