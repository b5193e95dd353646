// The pure rules of a press: the number advance and the character cuts.
#include "rename/renamerules.h"

#include <gtest/gtest.h>

#include <optional>

namespace melvora::rename {
namespace {

// advancedNumber gives the text of the next whole number, or nullopt when the text is not one
// number. For example, "12.9" gives "13", "-2.5" gives "-2", "0007" gives "8" (the zeros are
// dropped), and surrounding blanks are allowed.
TEST(RenameRules, AdvancesTheNumber) {
  // An empty optional: the caller keeps the text unchanged.
  const std::optional<QString> stays;  // not a number: the text stays as it is
  const struct Case {
    QString text;
    std::optional<QString> next;
  } cases[] = {
      {QStringLiteral("20000"), QStringLiteral("20001")},
      {QStringLiteral("0007"), QStringLiteral("8")},
      {QStringLiteral("12.9"), QStringLiteral("13")},
      {QStringLiteral("-2.5"), QStringLiteral("-2")},
      {QStringLiteral("-0.5"), QStringLiteral("0")},
      {QStringLiteral("-1"), QStringLiteral("0")},
      {QStringLiteral("  41  "), QStringLiteral("42")},
      {QStringLiteral("+9."), QStringLiteral("10")},
      {QStringLiteral("99999999999"), QStringLiteral("100000000000")},
      // Plain digits past the range of exact integers; the number stops growing there.
      {QStringLiteral("1e20"), QStringLiteral("100000000000000000000")},
      {QStringLiteral("9007199254740993"), QStringLiteral("9007199254740992")},
      {QStringLiteral("1.5e300"), QStringLiteral("15") + QString(299, u'0')},
      {QString(), stays},
      {QStringLiteral("   "), stays},
      {QStringLiteral("abc"), stays},
      {QStringLiteral("12abc"), stays},
      {QStringLiteral("1/2"), stays},
      {QStringLiteral("1e999"), stays},
  };
  for (const Case& c : cases)
    EXPECT_EQ(advancedNumber(c.text), c.next) << c.text.toStdString() << " -> "
                                              << advancedNumber(c.text).value_or(QStringLiteral("(none)")).toStdString();
}

// Both functions count code points, so a surrogate pair is never split. "Duet" followed by three
// microphones has those three as its extension, and "Duet" plus one microphone as its first five.
// A name under three code points has no extension.
TEST(RenameRules, CutsWholeCharactersNeverHalfAPair) {
  const QString mic = QStringLiteral("\U0001F3A4");
  struct Case {
    QString name;
    std::optional<QString> extension;
    QString firstFive;
  } cases[] = {
      {QStringLiteral("Night Train.mpeg"), QStringLiteral("peg"), QStringLiteral("Night")},
      {QStringLiteral("Blue Lantern.avi"), QStringLiteral("avi"), QStringLiteral("Blue ")},
      {QStringLiteral("abc"), QStringLiteral("abc"), QStringLiteral("abc")},
      {QStringLiteral("ab"), std::nullopt, QStringLiteral("ab")},
      {QString(), std::nullopt, QString()},
      {QStringLiteral("Duet") + mic + mic + mic, mic + mic + mic, QStringLiteral("Duet") + mic},
      {QStringLiteral("a") + mic, std::nullopt, QStringLiteral("a") + mic},
      {mic + mic + mic + mic + mic + mic, mic + mic + mic, mic + mic + mic + mic + mic},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extensionOf(c.name), c.extension) << c.name.toStdString();
    EXPECT_EQ(firstFiveOf(c.name), c.firstFive) << c.name.toStdString();
  }
}

// keptExtensionOf drops trailing spaces before taking the last three characters. Only spaces
// count: in " x\tyz\t" the tab stays, giving "yz\t".
TEST(RenameRules, TheKeptExtensionStandsBeforeTrailingSpaces) {
  const struct {
    QString name;
    std::optional<QString> extension;
  } cases[] = {
      {QStringLiteral("Trailing Space.avi  "), QStringLiteral("avi")},
      {QStringLiteral("Blue Lantern.avi"), QStringLiteral("avi")},
      {QStringLiteral("Night Train.mpeg "), QStringLiteral("peg")},
      {QStringLiteral("ab   "), std::nullopt},
      {QStringLiteral("     "), std::nullopt},
      {QStringLiteral(" x\tyz\t"), QStringLiteral("yz\t")},  // only spaces count
  };
  for (const auto& c : cases) EXPECT_EQ(keptExtensionOf(c.name), c.extension) << c.name.toStdString();
}

// The fields are the folder, the file name, Replace Name, the number and the three check boxes (0,
// 0, 1). Without Add this number, the plan returns the texts unchanged, and only the path drops
// the trailing blanks of "Duet  ".
TEST(RenameRules, PlanLeavesTheFieldsAsTheyWereWithoutAddThisNumber) {
  RenameFields fields{QStringLiteral("/songs/"), QStringLiteral("Blue Lantern.avi"), QStringLiteral("Duet  "),
                      QStringLiteral("20000"), 0, 0, 1};
  RenamePlan plan = planPress(fields, QStringLiteral("Blue Lantern.avi"));
  EXPECT_EQ(plan.oldPath, u"/songs/Blue Lantern.avi");
  EXPECT_EQ(plan.newPath, u"/songs/Duet.avi");
  EXPECT_EQ(plan.replaceName, u"Duet  ");
  EXPECT_EQ(plan.numberText, u"20000");

  fields.check1 = 1;
  fields.check2 = 1;
  plan = planPress(fields, QStringLiteral("Blue Lantern.avi"));
  // With Remain existing name on, the first five "Blue " come before " - " and the trimmed name,
  // and the number is neither used nor advanced.
  EXPECT_EQ(plan.newPath, u"/songs/Blue  - Duet.avi");
  EXPECT_EQ(plan.numberText, u"20000");
}

}  // namespace
}  // namespace melvora::rename
