// Whole presses of the Rename button over a real temporary folder, through
// the harness that stands in for the file list.
#include "folderharness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <iostream>
#include <random>

namespace melvora::test {
namespace {

// Builds a QStringList from UTF-16 literals, so the tables can spell accented and other non-ASCII
// names exactly as they are meant.
QStringList names(std::initializer_list<const char16_t*> list) {
  QStringList result;
  for (const char16_t* name : list) result << QString::fromUtf16(name);
  return result;
}

// One scenario for runPressCase: the files (and folders) to create, the fields to set, how many
// presses to make, and what the folder and the fields must show after the last press.
struct PressCase {
  const char* label;
  QStringList files;
  // With -1, runPressCase never calls select, so the press starts with no entry chosen.
  int select;                  // entry to select before the first press, -1 none
  // nullptr keeps whatever the harness put into Replace Name when the entry was selected.
  const char16_t* typed;       // Replace Name typed by the user, nullptr: as filled
  // Copied into the harness's check boxes. The cases use check1 as Remain existing name, check2 as
  // Add this number and check3 as the running number; a value of 2 (greyed) acts as off.
  int check1, check2, check3;
  const char16_t* number;      // File Name Numbering before
  // Only the outcome of the last press is checked. Earlier presses only change the folder and the
  // fields.
  int presses;
  // after the last press:
  QStringList expected;        // "name:original name" of every file
  // Compared with fields.replaceName after the last press.
  const char16_t* text4;       // nullptr: not checked
  // Compared with fields.numberText after the last press. It is always checked, so it shows
  // whether a press used up a number.
  const char16_t* text6;
  // Anything other than empty is matched as a substring of the outcome's message, and that press
  // must also report renamed as false.
  const char16_t* message;     // part of the message; "" none
  // Compared with fields.fileName. After the last file is renamed this can still be the old name,
  // as in "the last file" case, where it stays "b.avi".
  const char16_t* text3;       // Filename field after (the entry selected next)
  // Created before the harness reads the folder. The snapshot lists such a folder with a trailing
  // slash ("sub/"), so anything moved into it would show up there.
  QStringList folders = {};    // made before the presses; must stay empty
};

// Each option on the everyday names first, then the edge cases.
const PressCase kPressCases[] = {
    {"typed name", names({u"Blue Lantern.avi", u"Zebra.avi"}), 0, u"Blue Lantern Duet", 0, 0, 0, u"20000", 1,
     names({u"Blue Lantern Duet.avi:Blue Lantern.avi", u"Zebra.avi:Zebra.avi"}), u"Zebra", u"20000", u"",
     u"Zebra.avi"},
    {"name as filled is no change", names({u"Blue Lantern.avi", u"Zebra.avi"}), 0, nullptr, 0, 0, 0, u"20000", 1,
     names({u"Blue Lantern.avi:Blue Lantern.avi", u"Zebra.avi:Zebra.avi"}), u"Zebra", u"20000", u"", u"Zebra.avi"},
    {"remain existing name", names({u"20015 - Seven Rivers.dat", u"Zebra.avi"}), 0, u"Seven Rivers Live", 1, 0, 0,
     u"20000", 1, names({u"20015 - Seven Rivers Live.dat:20015 - Seven Rivers.dat", u"Zebra.avi:Zebra.avi"}),
     nullptr, u"20000", u"", u"Zebra.avi"},
    {"remain existing name as filled", names({u"20015 - Seven Rivers.dat"}), 0, nullptr, 1, 0, 0, u"20000", 1,
     names({u"20015 - 20015 - Seven Rivers.dat:20015 - Seven Rivers.dat"}), nullptr, u"20000", u"",
     u"20015 - Seven Rivers.dat"},
    {"add this number", names({u"Paper Harbour.mpg", u"Zebra.avi"}), 0, u"anything", 0, 1, 0, u"20000", 1,
     names({u"20000 - Paper Harbour.mpg:Paper Harbour.mpg", u"Zebra.avi:Zebra.avi"}), u"Zebra", u"20000", u"",
     u"Zebra.avi"},
    {"add this number, running number", names({u"Paper Harbour.mpg", u"Zebra.avi"}), 0, u"anything", 0, 1, 1,
     u"20000", 1, names({u"20000 - Paper Harbour.mpg:Paper Harbour.mpg", u"Zebra.avi:Zebra.avi"}), u"Zebra",
     u"20001", u"", u"Zebra.avi"},
    {"running number alone is no option", names({u"Blue Lantern.avi"}), 0, u"Blue Lantern Duet", 0, 0, 1, u"20000",
     1, names({u"Blue Lantern Duet.avi:Blue Lantern.avi"}), nullptr, u"20000", u"", u"Blue Lantern.avi"},
    {"all three: remain existing name wins", names({u"20015 - Seven Rivers.dat"}), 0, u"Seven Rivers Live", 1, 1, 1,
     u"20000", 1, names({u"20015 - Seven Rivers Live.dat:20015 - Seven Rivers.dat"}), nullptr, u"20000", u"",
     u"20015 - Seven Rivers.dat"},
    {"greyed check boxes are off", names({u"Blue Lantern.avi"}), 0, u"Grey", 2, 2, 2, u"20000", 1,
     names({u"Grey.avi:Blue Lantern.avi"}), nullptr, u"20000", u"", u"Blue Lantern.avi"},
    {"four-letter extension", names({u"Night Train.mpeg"}), 0, nullptr, 0, 0, 0, u"20000", 1,
     names({u"Night Train..peg:Night Train.mpeg"}), nullptr, u"20000", u"", u"Night Train.mpeg"},
    {"four-letter extension, number", names({u"Night Train.mpeg"}), 0, nullptr, 0, 1, 0, u"20000", 1,
     names({u"20000 - Night Train.mpeg:Night Train.mpeg"}), u"20000 - Night Train.mpeg", u"20000", u"",
     u"Night Train.mpeg"},
    {"trailing blanks go, leading stay", names({u"Blue Lantern.avi"}), 0, u"  Lead  ", 0, 0, 0, u"20000", 1,
     names({u"  Lead.avi:Blue Lantern.avi"}), nullptr, u"20000", u"", u"Blue Lantern.avi"},
    {"first five keeps the blank, trims the name", names({u"Blue Lantern.avi"}), 0, u"Live   ", 1, 0, 0, u"20000", 1,
     names({u"Blue  - Live.avi:Blue Lantern.avi"}), nullptr, u"20000", u"", u"Blue Lantern.avi"},
    {"shorter than five keeps it all", names({u"abcd"}), 0, u"X", 1, 0, 0, u"20000", 1,
     names({u"abcd - X.bcd:abcd"}), nullptr, u"20000", u"", u"abcd"},
    {"three characters is enough", names({u"abc"}), 0, u"X", 0, 0, 0, u"20000", 1, names({u"X.abc:abc"}), nullptr,
     u"20000", u"", u"abc"},
    {"shorter than three is not renamed", names({u"ab", u"b.avi"}), 0, u"X", 0, 0, 0, u"20000", 1,
     names({u"ab:ab", u"b.avi:b.avi"}), nullptr, u"20000", u"\"ab\" was not renamed: its name is shorter than three",
     u"b.avi"},
    {"shorter than three still uses the number up", names({u"ab", u"b.avi"}), 0, nullptr, 0, 1, 1, u"20000", 1,
     names({u"ab:ab", u"b.avi:b.avi"}), u"b", u"20001", u"shorter than three", u"b.avi"},
    {"nothing selected renames nothing, selects the first", names({u"Paper Harbour.mpg", u"Zebra.avi"}), -1, nullptr,
     0, 1, 1, u"20000", 1, names({u"Paper Harbour.mpg:Paper Harbour.mpg", u"Zebra.avi:Zebra.avi"}),
     u"Paper Harbour", u"20001", u"", u"Paper Harbour.mpg"},
    {"number typed 0007", names({u"Paper Harbour.mpg"}), 0, nullptr, 0, 1, 1, u"0007", 1,
     names({u"0007 - Paper Harbour.mpg:Paper Harbour.mpg"}), nullptr, u"8", u"", u"Paper Harbour.mpg"},
    {"number 12.9", names({u"Paper Harbour.mpg"}), 0, nullptr, 0, 1, 1, u"12.9", 1,
     names({u"12.9 - Paper Harbour.mpg:Paper Harbour.mpg"}), nullptr, u"13", u"", u"Paper Harbour.mpg"},
    {"a number that is no number is used as typed", names({u"Paper Harbour.mpg"}), 0, nullptr, 0, 1, 1, u"Disc A", 1,
     names({u"Disc A - Paper Harbour.mpg:Paper Harbour.mpg"}), nullptr, u"Disc A", u"", u"Paper Harbour.mpg"},
    {"existing name: both unchanged, next selected",
     names({u"Blue Lantern Duet.avi", u"Blue Lantern.avi", u"Zebra.avi"}), 1, u"Blue Lantern Duet", 0, 0, 0, u"20000",
     1, names({u"Blue Lantern Duet.avi:Blue Lantern Duet.avi", u"Blue Lantern.avi:Blue Lantern.avi",
               u"Zebra.avi:Zebra.avi"}),
     u"Zebra", u"20000", u"\"Blue Lantern.avi\" was not renamed: a file named \"Blue Lantern Duet.avi\" exists already",
     u"Zebra.avi"},
    {"a slash does not move the file into a folder", names({u"Blue Lantern.avi", u"Zebra.avi"}), 0, u"sub/Blue", 0,
     0, 0, u"20000", 1, names({u"Blue Lantern.avi:Blue Lantern.avi", u"Zebra.avi:Zebra.avi", u"sub/"}), nullptr,
     u"20000", u"holds \"/\"", u"Zebra.avi", names({u"sub"})},
    {"a slash in the number does not either", names({u"Paper Harbour.mpg"}), 0, nullptr, 0, 1, 0, u"../up", 1,
     names({u"Paper Harbour.mpg:Paper Harbour.mpg"}), nullptr, u"../up", u"holds \"/\"", u"Paper Harbour.mpg"},
    {"the last file: renamed, then nothing more to select", names({u"a.avi", u"b.avi"}), 1, u"c", 0, 0, 0, u"20000",
     1, names({u"a.avi:a.avi", u"c.avi:b.avi"}), u"c", u"20000", u"", u"b.avi"},
    // Past the last entry nothing is left: the next press renames nothing,
    // uses no number, says so and never starts over at the first file.
    {"pressing again after the last file says so", names({u"a.avi", u"b.avi"}), 1, nullptr, 0, 1, 1, u"20000",
     3, names({u"20000 - b.avi:b.avi", u"a.avi:a.avi"}), u"20000 - b.avi", u"20001",
     u"The end of the folder was reached", u"b.avi"},
    // A name that ends in spaces keeps the extension before them.
    {"trailing spaces, as filled", names({u"Trailing Space.avi  "}), 0, nullptr, 0, 0, 0, u"20000", 1,
     names({u"Trailing Space.avi:Trailing Space.avi  "}), nullptr, u"20000", u"", u"Trailing Space.avi  "},
    {"trailing spaces, typed", names({u"Trailing Space.avi  "}), 0, u"Open Road", 0, 0, 0, u"20000", 1,
     names({u"Open Road.avi:Trailing Space.avi  "}), nullptr, u"20000", u"", u"Trailing Space.avi  "},
    {"trailing spaces, remain existing name", names({u"Trailing Space.avi  "}), 0, u"Live", 1, 0, 0, u"20000", 1,
     names({u"Trail - Live.avi:Trailing Space.avi  "}), nullptr, u"20000", u"", u"Trailing Space.avi  "},
    {"trailing spaces, number", names({u"Trailing Space.avi  "}), 0, nullptr, 0, 1, 1, u"20000", 1,
     names({u"20000 - Trailing Space.avi:Trailing Space.avi  "}), nullptr, u"20001", u"",
     u"Trailing Space.avi  "},
    // A new name without a title is refused; the file keeps its name.
    {"empty replace name is refused", names({u"20003 - Paper Harbour.mpg", u"Zebra.avi"}), 0, u"", 0, 0, 0, u"20000",
     1, names({u"20003 - Paper Harbour.mpg:20003 - Paper Harbour.mpg", u"Zebra.avi:Zebra.avi"}), u"Zebra", u"20000",
     u"\"20003 - Paper Harbour.mpg\" was not renamed: the new name would have no title (\"Replace Name\" is empty).",
     u"Zebra.avi"},
    {"replace name of spaces is refused", names({u"Paper Harbour.mpg"}), 0, u"   ", 0, 0, 0, u"20000", 1,
     names({u"Paper Harbour.mpg:Paper Harbour.mpg"}), nullptr, u"20000", u"no title", u"Paper Harbour.mpg"},
    {"empty replace name is refused, remain existing name", names({u"20003 - Paper Harbour.mpg"}), 0, u"", 1, 0, 0,
     u"20000", 1, names({u"20003 - Paper Harbour.mpg:20003 - Paper Harbour.mpg"}), nullptr, u"20000", u"no title",
     u"20003 - Paper Harbour.mpg"},
    {"a name that is only an extension gets no number", names({u".mpg"}), 0, nullptr, 0, 1, 1, u"20000", 1,
     names({u".mpg:.mpg"}), nullptr, u"20001", u"no title", u".mpg"},
    {"a name without a dot is all title under a number", names({u"abc"}), 0, nullptr, 0, 1, 0, u"20000", 1,
     names({u"20000 - abc:abc"}), nullptr, u"20000", u"", u"abc"},
};

// The order of steps matters: files and folders exist before the harness lists the folder, and the
// number and check boxes are set before select. The typed name comes after select, because
// selecting fills the fields as the list would.
void runPressCase(const PressCase& c) {
  QTemporaryDir dir;
  // A fatal assertion here leaves only runPressCase, so the calling loop goes on with the next
  // case.
  ASSERT_TRUE(dir.isValid());
  // makeFile writes each file's own name as its content, and the random test below relies on that.
  // This is how each snapshot entry "name:original name" can tell which file now carries which
  // name.
  for (const QString& name : c.files) FolderHarness::makeFile(dir.path(), name);
  // mkdir fails if the name already exists, which stops the case before any press is made.
  for (const QString& name : c.folders) ASSERT_TRUE(QDir(dir.path()).mkdir(name));

  FolderHarness form(dir.path());
  form.fields.numberText = QString::fromUtf16(c.number);
  form.fields.check1 = c.check1;
  form.fields.check2 = c.check2;
  form.fields.check3 = c.check3;
  if (c.select >= 0) {
    ASSERT_TRUE(form.select(c.select));
  }
  // Set after select so the filling done by select does not overwrite it.
  if (c.typed) form.fields.replaceName = QString::fromUtf16(c.typed);

  rename::RenameOutcome outcome;
  // For example, "pressing again after the last file" presses 3 times: the first press renames
  // b.avi with 20000, and the other two reach the end and use no number, so numberText ends at
  // 20001.
  for (int i = 0; i < c.presses; ++i) outcome = form.press();

  // The tables give the entries in code-point order of the current name ("20000 - b.avi" before
  // "a.avi", "Zebra.avi" before "sub/"), so this comparison also checks which entries exist and in
  // what order.
  EXPECT_EQ(FolderHarness::snapshot(dir.path()), c.expected);
  // A nullptr in text4 skips this check, for cases where the refill after the press is not of
  // interest.
  if (c.text4) {
    EXPECT_EQ(form.fields.replaceName, QString::fromUtf16(c.text4));
  }
  EXPECT_EQ(form.fields.numberText, QString::fromUtf16(c.text6));
  const QString message = QString::fromUtf16(c.message);
  // An empty expectation requires the press to say nothing at all, not merely to say nothing
  // specific.
  if (message.isEmpty()) {
    EXPECT_TRUE(outcome.message.isEmpty()) << outcome.message.toStdString();
  } else {
    EXPECT_TRUE(outcome.message.contains(message)) << outcome.message.toStdString();
    // A press that explains itself never counts as a rename, including the end-of-folder press.
    EXPECT_FALSE(outcome.renamed);
  }
  EXPECT_EQ(form.fields.fileName, QString::fromUtf16(c.text3));
  // Nothing is loaded in the player, so it is left alone.
  EXPECT_TRUE(form.player.calls.isEmpty()) << form.player.calls.join(u' ').toStdString();
}

// All the cases run in one test. SCOPED_TRACE adds the case label to every failure, so a failing
// entry can be found in the table.
TEST(RenamePress, EachOptionAndTheEdgeCases) {
  for (const PressCase& c : kPressCases) {
    SCOPED_TRACE(c.label);
    runPressCase(c);
  }
}

// A CD+G song is two files: renaming either half renames both, or neither.
const PressCase kPairCases[] = {
    {"the picture renamed takes its sound", names({u"Song.CDG", u"song.mp3", u"Zebra.avi"}), 0, u"New", 0, 0, 0,
     u"20000", 1, names({u"New.CDG:Song.CDG", u"New.mp3:song.mp3", u"Zebra.avi:Zebra.avi"}), nullptr, u"20000", u"",
     u"Zebra.avi"},
    {"the sound renamed takes its picture, numbered", names({u"Song.CDG", u"song.mp3"}), 1, nullptr, 0, 1, 1,
     u"20000", 1, names({u"20000 - song.CDG:Song.CDG", u"20000 - song.mp3:song.mp3"}), nullptr, u"20001", u"",
     u"song.mp3"},
    {"remain existing name", names({u"20015 - Duet.cdg", u"20015 - Duet.mp3"}), 0, u"Duet Live", 1, 0, 0, u"20000", 1,
     names({u"20015 - Duet Live.cdg:20015 - Duet.cdg", u"20015 - Duet Live.mp3:20015 - Duet.mp3"}), nullptr, u"20000",
     u"", u"20015 - Duet.cdg"},
    {"a picture alone is renamed alone", names({u"Solo.cdg", u"Other.mp3"}), 1, u"Lone", 0, 0, 0, u"20000", 1,
     names({u"Lone.cdg:Solo.cdg", u"Other.mp3:Other.mp3"}), nullptr, u"20000", u"", u"Solo.cdg"},
    // The sound's new name is taken: the picture's rename is undone.
    {"the other half's name is taken: neither", names({u"Song.cdg", u"Song.mp3", u"New.mp3"}), 1, u"New", 0, 0, 0,
     u"20000", 1, names({u"New.mp3:New.mp3", u"Song.cdg:Song.cdg", u"Song.mp3:Song.mp3"}), nullptr, u"20000",
     u"\"Song.cdg\" was not renamed: its other half \"Song.mp3\" could not be renamed (a file named \"New.mp3\" "
     u"exists already)", u"Song.mp3"},
};

// The same runner is used, so each snapshot shows both halves. In the second case the entries sort
// "Song.CDG", "song.mp3", so select 1 picks the sound: its title "song" with 20000 goes to both
// files, and each half keeps its own extension ("20000 - song.CDG").
TEST(RenamePress, AHalfOfAPairTakesTheOtherWithIt) {
  for (const PressCase& c : kPairCases) {
    SCOPED_TRACE(c.label);
    runPressCase(c);
  }
}

// The real renamer, refusing the calls numbered `refused` (from 1).
class RefusingRenamer final : public IFileRenamer {
 public:
  // refused holds 1-based call numbers; for example {2, 3} refuses the second and third renames
  // the press asks for.
  explicit RefusingRenamer(std::vector<int> refused) : refused_(std::move(refused)) {}
  // Every call is recorded first, so the size of calls is this call's number. The call then fails
  // as "refused" or goes on to the real POSIX rename.
  RenameResult rename(const QString& oldPath, const QString& newPath) override {
    // Only the last path components are kept. When there is no slash, lastIndexOf gives -1 and
    // mid(0) keeps the whole string.
    calls << oldPath.mid(oldPath.lastIndexOf(u'/') + 1) + QStringLiteral(" -> ") + newPath.mid(newPath.lastIndexOf(u'/') + 1);
    if (std::find(refused_.begin(), refused_.end(), calls.size()) != refused_.end())
      return RenameResult::failure(RenameError::Failed, QStringLiteral("refused"));
    return real_.rename(oldPath, newPath);
  }
  // Public so the test can assert the exact order of renames, including the undo.
  QStringList calls;

 private:
  std::vector<int> refused_;
  PosixFileRenamer real_;
};

// Two runs. Refusing call 2 makes the rename of the sound fail, and the undo (call 3) puts the
// picture back. Refusing calls 2 and 3 also makes the undo fail, leaving New.cdg next to Song.mp3.
TEST(RenamePress, AFailedSecondRenameIsUndoneAndSaidExactlyWhenItCannotBe) {
  for (const int refuseFrom : {2, 3}) {
    SCOPED_TRACE(refuseFrom);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char16_t* name : {u"Song.cdg", u"Song.mp3"}) FolderHarness::makeFile(dir.path(), QString::fromUtf16(name));
    FolderHarness form(dir.path());
    // refuseFrom 2 refuses only the second call; refuseFrom 3 refuses the second and the undo.
    RefusingRenamer renamer(refuseFrom == 2 ? std::vector<int>{2} : std::vector<int>{2, 3});
    // Replaces the harness's renamer for this press, so the refusals reach the pair logic.
    form.renamerInUse = &renamer;
    ASSERT_TRUE(form.select(0));
    form.fields.replaceName = QStringLiteral("New");
    // The player holds the other half (its sound): it lets go first.
    form.player.setURL(dir.path() + QStringLiteral("/Song.mp3"));
    // Cleared so that only the calls made by the press are compared, not those made by setURL.
    form.player.calls.clear();
    const rename::RenameOutcome outcome = form.press();
    // Exactly one close call, even when the press fails and is undone.
    EXPECT_EQ(form.player.calls, QStringList{QStringLiteral("close")});
    if (refuseFrom == 2) {
      // The picture is renamed first, then the sound; the undo renames the picture back.
      EXPECT_EQ(renamer.calls, (QStringList{QStringLiteral("Song.cdg -> New.cdg"), QStringLiteral("Song.mp3 -> New.mp3"),
                                            QStringLiteral("New.cdg -> Song.cdg")}));
      EXPECT_FALSE(outcome.renamed);
      EXPECT_EQ(FolderHarness::snapshot(dir.path()),
                QStringList({QStringLiteral("Song.cdg:Song.cdg"), QStringLiteral("Song.mp3:Song.mp3")}));
      EXPECT_EQ(outcome.message,
                QStringLiteral("\"Song.cdg\" was not renamed: its other half \"Song.mp3\" could not be renamed (refused)."));
    } else {
      // Not even the undoing: the message says where each half stands.
      EXPECT_EQ(FolderHarness::snapshot(dir.path()),
                QStringList({QStringLiteral("New.cdg:Song.cdg"), QStringLiteral("Song.mp3:Song.mp3")}));
      // Only the start is fixed. It states the picture's new name, and the rest describes where
      // the other half stands.
      EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("\"Song.cdg\" was renamed \"New.cdg\", but its other half")))
          << outcome.message.toStdString();
    }
  }
}

// The number is left as the harness set it, and the expectations count it from 20000. With Add
// this number and the running number both on, each press numbers one file and moves on to the
// next.
TEST(RenamePress, NumbersAWholeFolderOnePressPerFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The titles are already in code-point order, so the press order matches the list order.
  const QStringList titles = names({u"Alpha.avi", u"Bravo.mpg", u"Charlie.avi", u"Delta.dat", u"Echo.avi",
                                    u"Foxtrot.mpeg", u"Golf.avi", u"Hotel.avi", u"India.mpg", u"Juliet.avi"});
  for (const QString& name : titles) FolderHarness::makeFile(dir.path(), name);

  FolderHarness form(dir.path());
  form.fields.check2 = 1;
  form.fields.check3 = 1;
  ASSERT_TRUE(form.select(0));

  QStringList expected;
  for (int i = 0; i < titles.size(); ++i) {
    const rename::RenameOutcome outcome = form.press();
    EXPECT_TRUE(outcome.renamed) << outcome.message.toStdString();
    // For example, i = 0 gives "20000 - Alpha.avi" and i = 9 gives "20009 - Juliet.avi".
    const QString numbered = QString::number(20000 + i) + QStringLiteral(" - ") + titles.at(i);
    expected << numbered + u':' + titles.at(i);
    // After press i the next unused number is shown: 20001 after the first press and 20010 after
    // the last.
    EXPECT_EQ(form.fields.numberText, QString::number(20001 + i));
    // The numbered files stand on top, the next one to number is selected.
    if (i + 1 < titles.size()) {
      // Digits sort before letters, so every numbered file moves above the rest, and the entry
      // after the renamed one is the next unnumbered title.
      EXPECT_EQ(form.fields.fileName, titles.at(i + 1));
    }
  }
  // The expected list is built in press order, which is also the snapshot's order, since "20000"
  // through "20009" sort in sequence.
  EXPECT_EQ(FolderHarness::snapshot(dir.path()), expected);

  // One press too many: no file is left, so nothing is renamed, no number
  // used up, and the press says so; it never starts over at the top, which
  // would number the first file twice. Neither does the press after it.
  for (int extraPress = 0; extraPress < 2; ++extraPress) {
    const rename::RenameOutcome extra = form.press();
    EXPECT_FALSE(extra.renamed);
    EXPECT_FALSE(extra.startOver);
    EXPECT_TRUE(extra.endOfFolder);
    EXPECT_EQ(extra.message, u"The end of the folder was reached: there is no file left to rename.");
    // 20010 is 20000 plus the ten files. A press that renames nothing must not advance the number.
    EXPECT_EQ(form.fields.numberText, u"20010");
    EXPECT_EQ(FolderHarness::snapshot(dir.path()), expected);
  }
}

// Thousands of presses with random options and texts must never lose,
// merge or move a file: the same contents stay, each in its own file, all
// in the one folder.
TEST(RenamePress, RandomPressesKeepEveryFileInItsFolder) {
  // A fresh seed for each run. MELVORA_RENAME_SEED replays a given run, and text that is not a
  // number in that variable reads as 0.
  std::uint64_t seed = std::random_device{}();
  if (const char* replay = std::getenv("MELVORA_RENAME_SEED")) seed = std::strtoull(replay, nullptr, 10);
  // The seed is printed and recorded as a test property, so any failing run can be repeated
  // exactly.
  std::cout << "random presses: MELVORA_RENAME_SEED=" << seed << std::endl;
  RecordProperty("seed", std::to_string(seed));
  std::mt19937_64 random(seed);
  // pick(n) gives 0 to n-1 from the seeded generator.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };

  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // The files live in a subfolder so that a file moved up (for example by "../out") would show in
  // the root's listing.
  const QString folder = root.path() + QStringLiteral("/songs");
  ASSERT_TRUE(QDir().mkpath(folder));
  QStringList contents;
  // Twelve files, "Song 00.avi" through "Song 11.avi": the width is 2, padded with '0'.
  for (int i = 0; i < 12; ++i) {
    const QString name = QStringLiteral("Song %1.avi").arg(i, 2, 10, QChar(u'0'));
    FolderHarness::makeFile(folder, name);
    contents << name;
  }
  // Sorted so it can be compared with the sorted contents found at the end.
  contents.sort();

  // Replace Name texts: empty and blank names, names of existing files, path parts with dots and
  // slashes, long names (130 é take 260 bytes in UTF-8), an embedded NUL, leading and trailing
  // blanks, and characters outside ASCII, including a surrogate pair.
  const QString texts[] = {
      QString(), QStringLiteral("   "), QStringLiteral("Song 03"), QStringLiteral("Song 04.avi"), QStringLiteral(".."),
      QStringLiteral("."), QStringLiteral("../out"), QStringLiteral("a/b"), QStringLiteral("/"),
      QStringLiteral("sub/"), QString(250, u'L'), QString(300, u'L'), QString(130, QChar(0xe9)),
      QString::fromUtf16(u"nul\0inside", 10), QStringLiteral("  lead"), QStringLiteral("trail   "), QStringLiteral("Dup"),
      QStringLiteral("\u00c4rger \u266b"), QStringLiteral("x\U0001F3A4")};
  // Number texts: plain, leading zeros, decimals, negatives, not a number, empty, with slashes,
  // dots, and one beyond the double range.
  const QString numbers[] = {QStringLiteral("20000"), QStringLiteral("0007"), QStringLiteral("12.9"),
                             QStringLiteral("-2.5"),  QStringLiteral("abc"),  QString(),
                             QStringLiteral("1/2"),   QStringLiteral(".."),   QStringLiteral("1e999")};

  FolderHarness form(folder);
  QElapsedTimer clock;
  clock.start();
  int presses = 0;
  int renamed = 0;
  int refused = 0;
  // The loop stops at 10000 presses or 20 s, whichever comes first, so a slow machine still ends
  // the run in bounded time.
  for (; presses < 10000 && clock.elapsed() < 20000; ++presses) {
    // pick(3) gives 0, 1 or 2, so greyed boxes are exercised too.
    form.fields.check1 = pick(3);
    form.fields.check2 = pick(3);
    form.fields.check3 = pick(3);
    // Past the last entry the user starts again somewhere; sometimes not.
    if (pick(4) == 0 || (form.selectedEntry().isEmpty() && pick(8) != 0))
      form.select(pick(static_cast<int>(form.entries().size()) + 2) - 1);
    if (pick(2) == 0) form.fields.replaceName = texts[pick(static_cast<int>(std::size(texts)))];
    if (pick(3) == 0) form.fields.numberText = numbers[pick(static_cast<int>(std::size(numbers)))];
    // From time to time the folder text gains a trailing blank, so the press also runs against a
    // folder text that no longer matches the list exactly.
    if (pick(20) == 0) form.fields.folderText += QStringLiteral(" ");
    const rename::RenameOutcome outcome = form.press();
    renamed += outcome.renamed ? 1 : 0;
    // This counts every press that gives a message, including end-of-folder and refusals.
    refused += outcome.message.isEmpty() ? 0 : 1;
  }
  std::cout << "random presses: " << presses << " in " << clock.elapsed() << " ms, " << renamed << " renamed, "
            << refused << " refused" << std::endl;
  // At least a tenth of the presses must rename, so the invariants below are not met merely by
  // refusing everything.
  EXPECT_GT(renamed, presses / 10) << "seed " << seed;

  // Hidden and system entries are included. Only "songs" may remain, so nothing was moved out of
  // the folder.
  EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("songs")})
      << "seed " << seed;
  QStringList found;
  const QDir songs(folder);
  for (const QFileInfo& info :
       songs.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    // isFile follows symlinks, so the extra symlink check makes sure that no entry became a link.
    EXPECT_TRUE(info.isFile() && !info.isSymLink()) << info.fileName().toStdString() << " seed " << seed;
    QFile file(info.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reading every content back catches lost files, overwritten files (a content missing) and
    // duplicates alike.
    found << QString::fromUtf8(file.readAll());
  }
  found.sort();
  EXPECT_EQ(found, contents) << "seed " << seed;
}

}  // namespace
}  // namespace melvora::test

namespace melvora::test {
namespace {

// The player lets go of a file only when it has that very file loaded; a
// song playing from another file plays on while the folder is numbered.
TEST(RenamePress, ClosesThePlayerOnlyForTheFileItHolds) {
  // Alpha.avi is renamed in each case, under its own name, so the folder is the same for each
  // case.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char16_t* name : {u"Alpha.avi", u"Bravo.avi", u"Charlie.avi"})
    FolderHarness::makeFile(dir.path(), QString::fromUtf16(name));
  // A symlink to the folder, created beside the temporary folder. Through it, "-link//./Alpha.avi"
  // names the same file by another path.
  ASSERT_TRUE(QFile::link(dir.path(), dir.path() + QStringLiteral("-link")));

  // Each case gives the file the player has loaded, and says whether the press must close it.
  const struct {
    const char* label;
    QString loaded;
    bool closes;
  } cases[] = {
      {"another song plays", dir.path() + QStringLiteral("/Charlie.avi"), false},
      {"nothing loaded", QString(), false},
      {"the song being renamed", dir.path() + QStringLiteral("/Alpha.avi"), true},
      {"the same file by another way", dir.path() + QStringLiteral("-link//./Alpha.avi"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh harness per case, so each press starts from Alpha.avi selected and a player with no
    // calls.
    FolderHarness form(dir.path());
    ASSERT_TRUE(form.select(0));
    ASSERT_EQ(form.fields.fileName, u"Alpha.avi");
    if (!c.loaded.isEmpty()) form.player.setURL(c.loaded);
    form.player.calls.clear();
    form.fields.replaceName = QStringLiteral("Alpha");  // no change of name, the press runs all the same
    const rename::RenameOutcome outcome = form.press();
    EXPECT_TRUE(outcome.renamed) << outcome.message.toStdString();
    EXPECT_EQ(form.player.calls, c.closes ? QStringList{QStringLiteral("close")} : QStringList{});
    // The URL is empty afterwards only when the player was closed or nothing was loaded.
    EXPECT_EQ(form.player.url.isEmpty(), c.closes || c.loaded.isEmpty());
  }
  // Removed by hand because the link lies outside the temporary folder, which QTemporaryDir would
  // not clean up.
  QFile::remove(dir.path() + QStringLiteral("-link"));
}

// Fields that no longer name the selected file rename nothing: the press
// starts over at the first entry, as a first press does.
TEST(RenamePress, FieldsOfAFileNoLongerSelectedRenameNothing) {
  // This test calls pressRename directly with a ListSelection that disagrees with the fields,
  // without the harness.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char16_t* name : {u"Alpha.avi", u"Bravo.avi"}) FolderHarness::makeFile(dir.path(), QString::fromUtf16(name));
  rename::RenameFields fields;
  // The trailing slash matches the form that the first and third selections give for the same
  // folder.
  fields.folderText = dir.path() + u'/';
  fields.fileName = QStringLiteral("Alpha.avi");
  fields.replaceName = QStringLiteral("Gone");
  fields.numberText = QStringLiteral("20000");
  fields.check2 = 1;
  fields.check3 = 1;
  FakePlayer player;
  // The player holds the very file the fields name; a press that attempts nothing must still leave
  // it alone.
  player.setURL(dir.path() + QStringLiteral("/Alpha.avi"));
  player.calls.clear();
  PosixFileRenamer renamer;
  // Each selection disagrees with the fields in one way: nothing is chosen, the folder differs, or
  // the entry differs.
  const rename::ListSelection selections[] = {
      {dir.path() + u'/', QString()},                           // nothing selected
      {QStringLiteral("/elsewhere/"), QStringLiteral("Alpha.avi")},  // the list shows another folder
      {dir.path() + u'/', QStringLiteral("Bravo.avi")},              // another entry
  };
  // The fields carry over between presses, so each start-over uses the next number. The first
  // press leaves 20001 and "20000 - ", the second 20002 and "20001 - ".
  int used = 0;
  for (const rename::ListSelection& selection : selections) {
    const rename::RenameOutcome outcome = rename::pressRename(fields, selection, player, renamer);
    EXPECT_TRUE(outcome.startOver);
    EXPECT_FALSE(outcome.attempted);
    EXPECT_TRUE(outcome.message.isEmpty()) << outcome.message.toStdString();
    // used is incremented here, so the next line reads back the number used by this press as 20000
    // + used - 1.
    EXPECT_EQ(fields.numberText, QString::number(20001 + used++));
    EXPECT_EQ(fields.replaceName, QString::number(20000 + used - 1) + QStringLiteral(" - "));
  }
  EXPECT_TRUE(player.calls.isEmpty());
  // Neither file was renamed, even though the fields asked for "Gone".
  EXPECT_EQ(FolderHarness::snapshot(dir.path()),
            QStringList({QStringLiteral("Alpha.avi:Alpha.avi"), QStringLiteral("Bravo.avi:Bravo.avi")}));
}

}  // namespace
}  // namespace melvora::test
