/*
 * Implements the shared rules for trimming, rounding, reading numbers and writing counts and
 * times. Both number readers go through scanNumber, which copies the number's characters into an
 * ASCII string with blanks left out and hands it to strtod. The QStringView and std::string_view
 * overloads differ only in the lambda that turns an index into a character. readLeadingNumber cuts
 * the text at a NUL and takes 0 when no digit comes, while parseStrictNumber refuses anything the
 * scanner left unread.
 */
#include "common/textrules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace melvora {

QString rtrimSpaces(QStringView text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1] == u' ') --end;
  return text.left(end).toString();
}

// The indices close in from both ends; the second loop stops at begin, so a text of spaces alone
// gives an empty result.
QString trimSpaces(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin] == u' ') ++begin;
  while (end > begin && text[end - 1] == u' ') --end;
  return text.mid(begin, end - begin).toString();
}

QString tableKey(QStringView typed) { return trimSpaces(typed).toCaseFolded(); }

// Unlike tableKey, trimmed() drops every kind of whitespace, tabs included. " 12 " gives "Table
// 12", "12a" stays "12a", and an empty text stays empty because the digit test needs at least one
// character.
QString tableText(QStringView typed) {
  const QString table = typed.trimmed().toString();
  // A number is a table; a name (a room, a singer) stands as it was typed.
  const bool number = !table.isEmpty() && std::all_of(table.begin(), table.end(), [](QChar c) { return c.isDigit(); });
  return number ? QStringLiteral("Table ") + table : table;
}

// NaN and infinities come back unchanged for callers to reject. At an exact half, fmod picks the
// even neighbour: 2.5 has floor 2 and gives 2; -2.5 has floor -3, whose fmod is -1, so it gives
// -2.
double roundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  const double floorValue = std::floor(value);
  const double diff = value - floorValue;
  if (diff < 0.5) return floorValue;
  if (diff > 0.5) return floorValue + 1.0;
  return std::fmod(floorValue, 2.0) == 0.0 ? floorValue : floorValue + 1.0;
}

namespace {

// The range test runs on the rounded value: 32767.4 fits int16, while 32767.5 rounds to 32768 and
// gives nullopt.
template <typename Int>
std::optional<Int> toChecked(double value) {
  const double rounded = roundHalfEven(value);
  if (!std::isfinite(rounded)) return std::nullopt;
  if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<Int>::max()))
    return std::nullopt;
  return static_cast<Int>(rounded);
}

bool isBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n'; }
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Reads a number from a sequence of characters; `at(i)` gives the i-th
// character or 0 past the end. With `skipInnerBlanks` blanks are ignored
// wherever they stand, as the leading-number rule wants. Returns the value
// and sets `consumed` to the index after the last character of the number
// (trailing blanks included).
template <typename At>
std::optional<double> scanNumber(qsizetype size, At at, bool skipInnerBlanks, qsizetype& consumed) {
  // With inner blanks skipped, " - 1 2 . 5 d 3" builds "-12.5e3"; a plus sign is consumed but not
  // copied.
  std::string digits;
  qsizetype i = 0;
  auto skip = [&] {
    while (i < size && isBlank(at(i))) ++i;
  };
  auto skipInner = [&] {
    if (skipInnerBlanks) skip();
  };
  skip();
  if (i < size && (at(i) == U'+' || at(i) == U'-')) {
    if (at(i) == U'-') digits += '-';
    ++i;
    skipInner();
  }
  bool anyDigit = false;
  bool seenPoint = false;
  while (i < size) {
    const char32_t c = at(i);
    if (isDigit(c)) {
      digits += static_cast<char>(c);
      anyDigit = true;
    } else if (c == U'.' && !seenPoint) {
      digits += '.';
      seenPoint = true;
    } else {
      break;
    }
    ++i;
    skipInner();
  }
  // A sign or a point with no digit is no number.
  if (!anyDigit) {
    consumed = 0;
    return std::nullopt;
  }
  // A marker with no exponent digit after it is left unread: "12e" gives 12, and consumed stops
  // before the e.
  qsizetype afterMantissa = i;
  if (i < size && (at(i) == U'E' || at(i) == U'e' || at(i) == U'D' || at(i) == U'd')) {
    qsizetype j = i + 1;
    std::string exponent = "e";
    auto skipInnerJ = [&] {
      if (skipInnerBlanks)
        while (j < size && isBlank(at(j))) ++j;
    };
    skipInnerJ();
    if (j < size && (at(j) == U'+' || at(j) == U'-')) {
      exponent += static_cast<char>(at(j));
      ++j;
      skipInnerJ();
    }
    bool expDigit = false;
    while (j < size && isDigit(at(j))) {
      exponent += static_cast<char>(at(j));
      expDigit = true;
      ++j;
      skipInnerJ();
    }
    if (expDigit) {
      digits += exponent;
      afterMantissa = j;
    }
  }
  // Trailing blanks are skipped even for the strict read, so " 3 " passes there.
  i = afterMantissa;
  skip();
  consumed = i;
  return std::strtod(digits.c_str(), nullptr);
}

template <typename At>
double leading(qsizetype size, At at) {
  // A NUL always ends the text to read.
  qsizetype end = 0;
  while (end < size && at(end) != 0) ++end;
  qsizetype consumed = 0;
  return scanNumber(end, at, true, consumed).value_or(0.0);
}

template <typename At>
std::optional<double> strict(qsizetype size, At at) {
  qsizetype consumed = 0;
  auto value = scanNumber(size, at, false, consumed);
  // The number must reach the end: "3x" stops after 1 of 2 characters, so nullopt.
  if (!value || consumed != size) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int16_t> toInt16(double value) { return toChecked<std::int16_t>(value); }
std::optional<std::int32_t> toInt32(double value) { return toChecked<std::int32_t>(value); }

double readLeadingNumber(QStringView text) {
  return leading(text.size(), [&](qsizetype i) { return static_cast<char32_t>(text[i].unicode()); });
}

// Bytes are widened as unsigned, so a byte above 127 is never a digit or blank and ends the
// number.
double readLeadingNumber(std::string_view text) {
  return leading(static_cast<qsizetype>(text.size()),
                 [&](qsizetype i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); });
}

std::optional<double> parseStrictNumber(QStringView text) {
  return strict(text.size(), [&](qsizetype i) { return static_cast<char32_t>(text[i].unicode()); });
}

std::optional<double> parseStrictNumber(std::string_view text) {
  return strict(static_cast<qsizetype>(text.size()),
                [&](qsizetype i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); });
}

QString decimalText(long long value) { return QString::number(value); }

QString clockText(double seconds) {
  // Negatives, NaN, infinities and anything from 1e15 up show 0:00; 3725.9 keeps 3725, giving 1
  // hour, 2 minutes, 5 seconds, "1:02:05".
  const long long whole = seconds > 0 && std::isfinite(seconds) && seconds < 1e15 ? static_cast<long long>(seconds) : 0;
  const long long hours = whole / 3600;
  const long long minutes = (whole / 60) % 60;
  const long long secs = whole % 60;
  if (hours > 0)
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(minutes).arg(secs, 2, 10, QLatin1Char('0'));
}

QString semitonesText(int semitones) {
  if (semitones > 0) return u'+' + QString::number(semitones);
  // Negated in long long so the magnitude of INT_MIN fits.
  if (semitones < 0) return QChar(0x2212) + QString::number(-static_cast<long long>(semitones));
  return QStringLiteral("0");
}

QString countText(long long count, QStringView one, QStringView many, const QLocale& locale) {
  QString text = locale.toString(count);
  text += u' ';
  // Only exactly 1 takes the singular; 0 and negative counts take the plural.
  text += count == 1 ? one : many;
  return text;
}

}  // namespace melvora
