/*
 * Checks that raw file-name bytes survive pathFromBytes then pathToBytes unchanged, invalid UTF-8
 * included; that valid UTF-8 decodes as plain text; and that bytes that are not UTF-8 are flagged
 * by hasKeptBytes and shown by displayPath as Windows-1252 letters.
 */
#include "common/pathcodec.h"

#include <gtest/gtest.h>

#include <random>

using namespace melvora;

TEST(PathCodec, NamesComeBackByteForByte) {
  const QByteArray cases[] = {
      "", "plain.avi", "caf\xe9 song.avi", "\xff\xfe", "Love \xc3\xa9t\xc3\xa9.mpg",
      "\xed\xa0\x80 encoded surrogate", "\xc0\xaf overlong", "\xf4\x90\x80\x80 past max",
      "\xf0\x90\x82\x80 U+10080 then \x80", "cut at the end \xe2\x82",
      "\xe2\x82\xac euro \x80 cp1252 euro"};
  for (const QByteArray& bytes : cases) EXPECT_EQ(pathToBytes(pathFromBytes(bytes)), bytes) << bytes.toHex().data();

  // The fixed seed makes a failing name repeat on every run; bytes start at 1, so no name holds a
  // NUL, and lengths run from 0 to 24.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(1, 255), length(0, 24);
  for (int round = 0; round < 20000; ++round) {
    QByteArray bytes;
    for (int i = length(rng); i > 0; --i) bytes += char(byte(rng));
    ASSERT_EQ(pathToBytes(pathFromBytes(bytes)), bytes) << bytes.toHex().data();
  }
}

TEST(PathCodec, ValidUtf8IsPlainTextAndShowsAsItself) {
  const QString name = pathFromBytes("Love \xc3\xa9t\xc3\xa9 \xf0\x90\x82\x80.mpg");
  EXPECT_EQ(name, QString::fromUtf8("Love \xc3\xa9t\xc3\xa9 \xf0\x90\x82\x80.mpg"));
  EXPECT_FALSE(hasKeptBytes(name));  // U+10080's low half is not a kept byte
  EXPECT_EQ(displayPath(name), name);
}

TEST(PathCodec, KeptBytesShowAsWindowsLetters) {
  const QString name = pathFromBytes("caf\xe9 \x80 \x81.avi");
  EXPECT_TRUE(hasKeptBytes(name));
  EXPECT_EQ(displayPath(name), QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xef\xbf\xbd.avi"));
  // The kept bytes come back only through pathToBytes, so a name's plain UTF-8 differs from the
  // bytes on disk.
  EXPECT_NE(name.toUtf8(), pathToBytes(name));  // the reason every disk call goes through pathToBytes
}
