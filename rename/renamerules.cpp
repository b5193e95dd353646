#include "rename/renamerules.h"

#include "common/textrules.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>

namespace melvora::rename {

namespace {

// Length in UTF-16 units of the first `count` code points of `text`, or of
// the last ones when `fromEnd`; empty when the text has fewer.
std::optional<qsizetype> codePointSpan(QStringView text, qsizetype count, bool fromEnd) {
  qsizetype units = 0;
  for (qsizetype n = 0; n < count; ++n) {
    if (units >= text.size()) return std::nullopt;
    const qsizetype at = fromEnd ? text.size() - 1 - units : units;
    const bool pair = fromEnd ? (at > 0 && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
                              : (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate());
    units += pair ? 2 : 1;
  }
  return units;
}

// A whole number as plain decimal digits: the shortest digits that read back
// as the same double, then zeros up to the units ("15" and 299 zeros for
// 1.5e300, not the binary value's exact tail).
QString wholeNumberText(double whole) {
  char buffer[32];
  const auto written = std::to_chars(std::begin(buffer), std::end(buffer), whole, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = text.find('e');
  QString result;
  std::size_t mantissaDigits = 0;
  for (const char c : text.substr(0, e)) {
    if (c == '-' || (c >= '0' && c <= '9')) result += QLatin1Char(c);
    if (c >= '0' && c <= '9') ++mantissaDigits;
  }
  int exponent = 0;
  const std::string_view exponentText = text.substr(e + 1);
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), exponent);
  // A whole number has exponent + 1 digits before the point and needs no more.
  const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
  if (integerDigits > mantissaDigits) result += QString(static_cast<qsizetype>(integerDigits - mantissaDigits), u'0');
  return result;
}

bool isBlank(QStringView text) { return trimSpaces(text).isEmpty(); }

// What stands between the number prefix and the extension of the new name:
// Replace Name itself, or under "Add This Number" (which keeps the entry's
// whole name) the entry's name up to its last dot.
QString titleOf(NameForm form, const QString& replaceName, const QString& entryName) {
  if (form != NameForm::AddNumber) return replaceName;
  const QString name = rtrimSpaces(entryName);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? name : name.left(dot);
}

}  // namespace

bool isOptionOn(int checkValue) { return checkValue == 1; }

NameForm chooseNameForm(int check1, int check2) {
  if (isOptionOn(check1)) return NameForm::KeepFirstFive;
  if (isOptionOn(check2)) return NameForm::AddNumber;
  return NameForm::ReplaceName;
}

std::optional<QString> extensionOf(QStringView fileName) {
  const auto span = codePointSpan(fileName, 3, true);
  if (!span) return std::nullopt;
  return fileName.right(*span).toString();
}

std::optional<QString> keptExtensionOf(QStringView fileName) { return extensionOf(rtrimSpaces(fileName)); }

QString firstFiveOf(QStringView fileName) {
  const auto span = codePointSpan(fileName, 5, false);
  return span ? fileName.left(*span).toString() : fileName.toString();
}

QString numberedReplaceName(const QString& numberText, const QString& entryName) {
  return numberText + QStringLiteral(" - ") + entryName;
}

std::optional<QString> advancedNumber(QStringView numberText) {
  const std::optional<double> value = parseStrictNumber(numberText);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  double next = std::floor(*value) + 1.0;
  if (!std::isfinite(next)) return std::nullopt;
  if (next == 0.0) next = 0.0;  // -0.5 gives 0, never "-0"
  return wholeNumberText(next);
}

RenamePlan planPress(const RenameFields& fields, const QString& selectedEntryName) {
  RenamePlan plan;
  plan.replaceName = fields.replaceName;
  plan.numberText = fields.numberText;
  plan.oldPath = fields.folderText + fields.fileName;

  const NameForm form = chooseNameForm(fields.check1, fields.check2);
  if (form == NameForm::AddNumber) {
    plan.replaceName = numberedReplaceName(fields.numberText, selectedEntryName);
    if (isOptionOn(fields.check3)) {
      // Used up even when the rename fails afterwards.
      if (const auto next = advancedNumber(fields.numberText)) plan.numberText = *next;
    }
  }

  // The extension is taken whichever form is chosen, so a name shorter than
  // three characters is never renamed.
  const std::optional<QString> extension = keptExtensionOf(fields.fileName);
  if (!extension) {
    plan.problem = QStringLiteral("its name is shorter than three characters");
    return plan;
  }
  if (const auto title = titleOf(form, plan.replaceName, selectedEntryName); isBlank(title)) {
    plan.problem = form == NameForm::AddNumber
                       ? QStringLiteral("the new name would have no title")
                       : QStringLiteral("the new name would have no title (\"Replace Name\" is empty)");
    return plan;
  }

  switch (form) {
    case NameForm::KeepFirstFive:
      plan.newPath = fields.folderText + firstFiveOf(fields.fileName) + QStringLiteral(" - ") +
                     rtrimSpaces(plan.replaceName) + u'.' + *extension;
      break;
    case NameForm::AddNumber:
      plan.newPath = rtrimSpaces(fields.folderText) + rtrimSpaces(plan.replaceName);
      break;
    case NameForm::ReplaceName:
      plan.newPath = rtrimSpaces(fields.folderText) + rtrimSpaces(plan.replaceName) + u'.' + *extension;
      break;
  }
  return plan;
}

}  // namespace melvora::rename
