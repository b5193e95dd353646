// Text and number rules that several parts of the program share: how the
// windows and the movie class trim, round and read numbers in texts.
//
//  - rtrimSpaces / trimSpaces: only the space character counts (tabs stay).
//  - roundHalfEven: "banker's" rounding, 2.5 -> 2, 3.5 -> 4.
//  - readLeadingNumber: the number at the start of a text, blanks skipped
//    anywhere inside it, E or D exponent, anything else stops it; no number
//    reads as 0 (never fails).
//  - parseStrictNumber: the whole text must be one number with optional
//    blanks around it; anything else is "not a number" (nullopt).
//  - toInt16 / toInt32: half-to-even rounding into a checked range.
//  - tableKey: how a table (or singer) typed into "Song To Table?" is
//    recognised again: spaces around it dropped, letter case ignored.
//  - countText: a count with its noun, "1 song", "3 songs".
#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string_view>

namespace melvora {

QString rtrimSpaces(QStringView text);
QString trimSpaces(QStringView text);

// "Booth A", " booth a " and "BOOTH A" are one table.
QString tableKey(QStringView typed);
// A table as the host reads it: "Table 12" for a number, a name as typed
// ("Booth A"), without outer spaces either way.
QString tableText(QStringView typed);

double roundHalfEven(double value);

// Rounds half to even and checks the range; nullopt when it does not fit.
std::optional<std::int16_t> toInt16(double value);
std::optional<std::int32_t> toInt32(double value);

double readLeadingNumber(QStringView text);
double readLeadingNumber(std::string_view text);

std::optional<double> parseStrictNumber(QStringView text);
std::optional<double> parseStrictNumber(std::string_view text);

// Plain decimal text of a whole number: no blank, no zeros in front.
QString decimalText(long long value);

// A length of time as a clock shows it: "3:05", "1:02:03" (whole seconds,
// the fraction dropped; "0:00" for anything not a positive number).
QString clockText(double seconds);
// A key in semitones from a song's own: "+2", "0", "−3" (a real minus).
QString semitonesText(int semitones);

// A count and the noun in the number it takes: "1 song", "0 songs",
// "1,204 songs" (the count as `locale` writes numbers; the C locale's
// plain digits unless given).
QString countText(long long count, QStringView one, QStringView many, const QLocale& locale = QLocale::c());

}  // namespace melvora
