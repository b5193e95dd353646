/*
 * Pins down the shared text rules: space-only trimming, table keys and titles, half-even rounding
 * with checked narrowing, lenient and strict number reading, and counts with their noun. Each
 * number reader is checked on std::string_view and on QString against the same cases.
 */
#include "common/textrules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace melvora;

TEST(TextRules, TrimOnlyDropsSpaces) {
  struct Case {
    const char16_t* in;
    const char16_t* right;
    const char16_t* both;
  } cases[] = {
      {u"", u"", u""},
      {u"   ", u"", u""},
      {u"  12  ", u"  12", u"12"},
      {u"a\t ", u"a\t", u"a\t"},  // a tab is not a space
      {u"\tx", u"\tx", u"\tx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rtrimSpaces(QStringView(c.in)), QString::fromUtf16(c.right));
    EXPECT_EQ(trimSpaces(QStringView(c.in)), QString::fromUtf16(c.both));
  }
}

TEST(TextRules, OneTableHowEverItIsTyped) {
  const QString key = tableKey(u"Booth A");
  // Outer spaces and letter case give the same key, but doubled inner spaces or leading zeros give
  // another.
  for (const char16_t* typed : {u" booth a  ", u"BOOTH A", u"Booth A"}) EXPECT_EQ(tableKey(QStringView(typed)), key);
  EXPECT_NE(tableKey(u"Booth  A"), key) << "inner spaces count";
  EXPECT_NE(tableKey(u"12"), tableKey(u"012"));
}

// Only a name made of digits gets "Table " in front, keeping its zeros; anything else, "12b" or
// "Table 9" alike, is just trimmed.
TEST(TextRules, ATableIsNamedToTheRoomAsANumberOrAName) {
  const struct {
    const char16_t* typed;
    const char16_t* title;
  } cases[] = {
      {u"12", u"Table 12"}, {u" 7 ", u"Table 7"},      {u"007", u"Table 007"}, {u"Booth A", u"Booth A"},
      {u"  Bar ", u"Bar"},  {u"Table 9", u"Table 9"}, {u"12b", u"12b"},       {u"", u""},
      {u"  ", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(tableTitle(QStringView(c.typed)), QString::fromUtf16(c.title)) << QString::fromUtf16(c.typed).toStdString();
}

TEST(TextRules, RoundHalfEvenAndRanges) {
  struct Case {
    double in;
    double out;
  } cases[] = {{74.5, 74}, {75.5, 76}, {75.4, 75}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {-0.4, 0}, {0.5, 0}};
  // Ties go to the even neighbour: 74.5 gives 74 and 75.5 gives 76, so 0.5 gives 0.
  for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;

  // Rounding comes before the range check: -32768.5 rounds to the even -32768 and fits, while NaN
  // is refused.
  EXPECT_EQ(toInt16(32767.4), std::optional<std::int16_t>(32767));
  EXPECT_EQ(toInt16(32767.5), std::nullopt);  // rounds to 32768
  EXPECT_EQ(toInt16(-32768.5), std::optional<std::int16_t>(-32768));
  EXPECT_EQ(toInt32(2147483647.0), std::optional<std::int32_t>(2147483647));
  EXPECT_EQ(toInt32(2147483648.0), std::nullopt);
  EXPECT_EQ(toInt32(std::nan("")), std::nullopt);
}

TEST(TextRules, LeadingNumber) {
  struct Case {
    std::string_view in;
    double out;
  } cases[] = {
      {"", 0},
      {"playing", 0},
      {"245", 245},
      {"  1 2 3abc", 123},  // blanks inside are skipped
      {"-12.5", -12.5},
      {"1.5E3", 1500},
      {"1.5D3", 1500},
      {"2e", 2},  // an exponent without digits is not read
      {std::string_view("42\0" "999", 6), 42},  // the NUL ends the reply
      {std::string_view("\0" "77", 3), 0},
      {"1.2.3", 1.2},
      {"+7", 7},
  };
  // The lenient reader takes the number at the start, skipping blanks inside it, taking E or D as
  // the exponent mark, and stopping at a NUL or a second point; with no digits it gives 0.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(readLeadingNumber(c.in), c.out) << c.in;
    EXPECT_DOUBLE_EQ(readLeadingNumber(QString::fromLatin1(c.in.data(), qsizetype(c.in.size()))), c.out);
  }
}

TEST(TextRules, StrictNumber) {
  struct Case {
    std::string_view in;
    std::optional<double> out;
  } cases[] = {
      {"20000", 20000}, {" 0007 ", 7},        {"12.9", 12.9},        {"-2.5", -2.5}, {"", std::nullopt},
      {"abc", std::nullopt}, {"12abc", std::nullopt}, {"1 2", std::nullopt}, {"1e3", 1000}, {".5", 0.5},
      {"-", std::nullopt}, {"   ", std::nullopt},
  };
  // The strict reader wants the whole text to be one number, spaces around it allowed; anything
  // else gives nullopt.
  for (const auto& c : cases) {
    EXPECT_EQ(parseStrictNumber(c.in), c.out) << c.in;
    EXPECT_EQ(parseStrictNumber(QString::fromLatin1(c.in.data(), qsizetype(c.in.size()))), c.out) << c.in;
  }
}

TEST(TextRules, CountWithItsNoun) {
  const struct {
    long long count;
    QLocale locale;
    const char* text;
  } cases[] = {
      {0, QLocale::c(), "0 songs"},
      {1, QLocale::c(), "1 song"},
      {2, QLocale::c(), "2 songs"},
      {-1, QLocale::c(), "-1 songs"},
      {1204, QLocale::c(), "1204 songs"},
      {1204, QLocale(QLocale::English, QLocale::UnitedStates), "1,204 songs"},
      {1204, QLocale(QLocale::German, QLocale::Germany), "1.204 songs"},
  };
  // The noun is singular only for exactly 1; the count is grouped as the locale does, 1204 in C,
  // 1,204 in US English, 1.204 in German.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(countText(c.count, u"song", u"songs", c.locale), QString::fromUtf8(c.text));
  }
}
