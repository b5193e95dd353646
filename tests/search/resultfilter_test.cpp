// The result filter: a table of the cases its position-by-position rule
// decides, and the fast filter against the step-by-step reference.
#include "common/textrules.h"
#include "rows/reportlistmodel.h"
#include "search/reference/literal_reference.h"
#include "search/resultfilter.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace melvora {
namespace {

std::vector<ReportListModel::Column> resultColumns() {
  return {{QStringLiteral("NO"), 500}, {QStringLiteral("FileName"), 5000}, {QStringLiteral("FilePath"), 7000}};
}
std::vector<ReportListModel::Column> matchColumns() { return {{QString(), 500}, {QString(), 5000}, {QString(), 7000}}; }

void fill(ReportListModel& results, const QStringList& names) {
  for (const QString& name : names)
    results.addRow({QString::number(results.count() + 1), name, QStringLiteral("/Love Songs/") + name});
}

QStringList texts(const ReportListModel& list) {
  QStringList out;
  for (int r = 1; r <= list.count(); ++r)
    out << list.text(r, 0) + u'|' + list.text(r, 1) + u'|' + list.text(r, 2);
  return out;
}

TEST(ResultFilter, Table) {
  struct Case {
    QString name;
    QStringList names;
    QString search;
    QStringList hits;  // file names of the match rows, in order
  };
  const QString la = QStringLiteral("la");
  const std::vector<Case> cases = {
      {QStringLiteral("capitals find small letters"), {QStringLiteral("my love.avi"), QStringLiteral("other.avi")},
       QStringLiteral("LOVE"), {QStringLiteral("my love.avi")}},
      {QStringLiteral("two hits, two rows"), {QStringLiteral("lalala.avi"), QStringLiteral("x.avi")}, la,
       {QStringLiteral("lalala.avi"), QStringLiteral("lalala.avi"), QStringLiteral("lalala.avi")}},
      {QStringLiteral("overlapping hits"), {QStringLiteral("aaa")}, QStringLiteral("aa"),
       {QStringLiteral("aaa"), QStringLiteral("aaa")}},
      {QStringLiteral("trailing space: followed by a space, preceded by one, or at the end"),
       {QStringLiteral("la x"), QStringLiteral("x la"), QStringLiteral("xla"), QStringLiteral("xlax"),
        QStringLiteral("x lax")},
       QStringLiteral("la "), {QStringLiteral("la x"), QStringLiteral("x la"), QStringLiteral("x la"),
                               QStringLiteral("xla"), QStringLiteral("x lax")}},
      {QStringLiteral("empty text hits every position"), {QStringLiteral("ab"), QStringLiteral(""), QStringLiteral("c")},
       QString(), {QStringLiteral("ab"), QStringLiteral("ab"), QStringLiteral("c")}},
      {QStringLiteral("one space hits every space"), {QStringLiteral("a b c"), QStringLiteral("abc")},
       QStringLiteral(" "), {QStringLiteral("a b c"), QStringLiteral("a b c")}},
      {QStringLiteral("two spaces: pieces of spaces only"), {QStringLiteral("a  b "), QStringLiteral("a b")},
       QStringLiteral("  "), {QStringLiteral("a  b"), QStringLiteral("a  b")}},
      {QStringLiteral("path only gives nothing"), {QStringLiteral("ballad.avi")}, QStringLiteral("songs"), {}},
      {QStringLiteral("no rows, no matches"), {}, QStringLiteral("x"), {}},
      {QStringLiteral("accented capitals"), {QStringLiteral("déjà vu.avi")}, QStringLiteral("DÉJÀ"),
       {QStringLiteral("déjà vu.avi")}},
      {QStringLiteral("text longer than the name"), {QStringLiteral("ab")}, QStringLiteral("abc"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    ReportListModel results(resultColumns());
    fill(results, c.names);
    ReportListModel matches(matchColumns());
    ReportListModel expected(matchColumns());
    matches.addRow({u"1", u"stale", u"/stale"});  // rebuilt from empty
    ResultFilter().run(results, matches, c.search);
    literalFilter(results, expected, c.search);
    EXPECT_EQ(texts(matches), texts(expected));
    QStringList hitNames;
    for (int r = 1; r <= matches.count(); ++r) {
      hitNames << matches.text(r, 1);
      EXPECT_EQ(matches.text(r, 0), QString::number(r));
      // The path keeps the real name, trailing spaces included.
      EXPECT_EQ(rtrimSpaces(matches.text(r, 2)), QStringLiteral("/Love Songs/") + matches.text(r, 1));
    }
    EXPECT_EQ(hitNames, c.hits);
  }
}

// A name shown drops its trailing spaces; a path never does (a Linux name
// may end in spaces, and the song must stay playable).
TEST(ResultFilter, NamesDropTrailingSpacesPathsKeepThem) {
  ReportListModel results(resultColumns());
  results.addRow({u"1", u"love  ", u"/x/love  "});
  results.addRow({u"2", u"love", u"/odd path  "});
  ReportListModel matches(matchColumns());
  ResultFilter().run(results, matches, u"love");
  ASSERT_EQ(matches.count(), 2);
  EXPECT_EQ(matches.text(1, 1), QStringLiteral("love"));
  EXPECT_EQ(matches.text(1, 2), QStringLiteral("/x/love  "));
  EXPECT_EQ(matches.text(2, 2), QStringLiteral("/odd path  "));
  ReportListModel expected(matchColumns());
  literalFilter(results, expected, u"love");
  EXPECT_EQ(texts(matches), texts(expected));
}

// One filter object kept across keystrokes and list changes, as the window
// keeps it: appended, cleared and changed rows must all be seen.
TEST(ResultFilter, KeepsUpWithTheResultList) {
  ReportListModel results(resultColumns());
  ReportListModel matches(matchColumns());
  ResultFilter filter;
  fill(results, {QStringLiteral("love one")});
  filter.run(results, matches, u"love");
  EXPECT_EQ(matches.count(), 1);
  fill(results, {QStringLiteral("love two")});
  filter.run(results, matches, u"love");
  EXPECT_EQ(matches.count(), 2);
  results.clear();
  fill(results, {QStringLiteral("none")});
  filter.run(results, matches, u"love");
  EXPECT_EQ(matches.count(), 0);
  results.setText(1, 1, u"LOVE");
  filter.run(results, matches, u"love");
  EXPECT_EQ(matches.count(), 1);
  ReportListModel other(resultColumns());
  filter.run(other, matches, u"love");
  EXPECT_EQ(matches.count(), 0);
}

// Names of Latin-1 letters only, then with wider ones added to the same
// list; search texts may hold letters no name has (and the Kelvin sign,
// whose small letter is a plain k).
TEST(ResultFilter, SameAsReferenceOnRandomNames) {
  const QString narrow = QStringLiteral("aAlLoOvVkK  .-éÉx");
  const QString wide = narrow + QStringLiteral("歌") + QChar(char16_t(0x212A));
  QRandomGenerator random(20240611);
  auto randomText = [&](const QString& alphabet, int maxLength) {
    QString text;
    const int length = int(random.bounded(maxLength + 1));
    for (int i = 0; i < length; ++i) text += alphabet[qsizetype(random.bounded(int(alphabet.size())))];
    return text;
  };
  ReportListModel results(resultColumns());
  ResultFilter filter;
  for (const QString& names : {narrow, wide}) {
    for (int i = 0; i < 200; ++i) {
      const QString name = randomText(names, 14);
      results.addRow({QString::number(results.count() + 1), name,
                      QStringLiteral("/dir ") + randomText(names, 3) + u'/' + name});
    }
    for (int round = 0; round < 200; ++round) {
      const QString search = randomText(wide, 4);
      SCOPED_TRACE("[" + search.toStdString() + "]");
      ReportListModel fast(matchColumns()), reference(matchColumns());
      filter.run(results, fast, search);
      literalFilter(results, reference, search);
      ASSERT_EQ(texts(fast), texts(reference));
    }
  }
}

// Typing on and deleting back, as "Auto Search" runs it: earlier runs'
// hits are narrowed and found again, and must still equal the reference at
// every keystroke, also after the result list grew or changed in between.
TEST(ResultFilter, TypingAndDeletingBackMatchTheReference) {
  const QString letters = QStringLiteral("laLA o-é");
  QRandomGenerator random(99);
  auto randomText = [&](int maxLength) {
    QString text;
    const int length = int(random.bounded(maxLength + 1));
    for (int i = 0; i < length; ++i) text += letters[qsizetype(random.bounded(int(letters.size())))];
    return text;
  };
  ReportListModel results(resultColumns());
  for (int i = 0; i < 300; ++i) fill(results, {randomText(12)});
  ResultFilter filter;
  for (int session = 0; session < 40; ++session) {
    QString typed;
    std::vector<QString> keystrokes;
    const int length = 1 + int(random.bounded(6));
    for (int i = 0; i < length; ++i) keystrokes.push_back(typed += letters[qsizetype(random.bounded(int(letters.size())))]);
    for (int i = length - 2; i >= 0; --i) keystrokes.push_back(keystrokes[std::size_t(i)]);
    keystrokes.push_back(QString());
    for (std::size_t k = 0; k < keystrokes.size(); ++k) {
      if (session % 5 == 1 && k == 2) fill(results, {QStringLiteral("lala"), randomText(10)});
      if (session % 5 == 3 && k == 3) results.setText(1 + int(random.bounded(results.count())), 1, randomText(8));
      SCOPED_TRACE("[" + keystrokes[k].toStdString() + "]");
      ReportListModel fast(matchColumns()), reference(matchColumns());
      filter.run(results, fast, keystrokes[k]);
      literalFilter(results, reference, keystrokes[k]);
      ASSERT_EQ(texts(fast), texts(reference));
    }
  }
}

}  // namespace
}  // namespace melvora
