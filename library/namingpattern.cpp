/*
 * Turns a pattern's text into a list of parts, with literal text and fields alternating, and fits
 * song names to those parts. parse walks the text once and stops at the first problem, returning a
 * sentence and the position where it starts. match backtracks through the parts, giving each field
 * the shortest text that lets the rest fit, and writes the fields only once the whole name fits.
 * parseSongName tries the patterns in the given order and falls back to the trimmed name as the
 * title; the display helpers turn the result into the text the screens show.
 */
#include "library/namingpattern.h"

#include "common/pathcodec.h"

#include <algorithm>
#include <array>
#include <utility>

namespace melvora {

namespace {

struct FieldName {
  QStringView name;
  NamingPattern::Field field;
};
// The names used inside braces. parse compares them without regard to case, so "{Artist}" is the
// same field, and its seen flags are indexed by position in this table.
constexpr std::array kFields = {
    FieldName{u"artist", NamingPattern::Field::Artist},
    FieldName{u"title", NamingPattern::Field::Title},
    FieldName{u"disc", NamingPattern::Field::Disc},
    FieldName{u"ignore", NamingPattern::Field::Ignore},
};

// Reverse lookup used by the error messages; gives an empty view for a value not in the table.
QStringView fieldName(NamingPattern::Field field) {
  for (const FieldName& known : kFields)
    if (known.field == field) return known.name;
  return {};
}

// Only the space character is dropped; tabs and other blanks stay part of the value.
QStringView trimmedSpaces(QStringView text) {
  while (!text.isEmpty() && text.front() == u' ') text = text.mid(1);
  while (!text.isEmpty() && text.back() == u' ') text.chop(1);
  return text;
}

// One word of letters, digits and - _ . with at least one letter and one
// digit.
bool looksLikeDiscCode(QStringView text) {
  bool letter = false;
  bool digit = false;
  for (const QChar c : text) {
    if (c.isDigit())
      digit = true;
    else if (c.isLetter())
      letter = true;
    else if (c != u'-' && c != u'_' && c != u'.')
      return false;
  }
  // "SC8123-05" gives true. "Queen" has no digit and "05" has no letter, so both give false, and
  // an empty text gives false as well.
  return letter && digit;
}

// Where `literal` (case-folded, a space standing for a run of spaces) ends
// when it starts at `at` in `name`; -1 when it does not match there.
qsizetype matchLiteral(const QString& literal, QStringView name, qsizetype at) {
  // Example: literal " - " against "A  -  B" from position 1. The space eats both spaces (to 3),
  // "-" matches at 3 (to 4), the last space eats two more, and the result is 6, where "B" starts.
  for (const QChar want : literal) {
    if (at >= name.size()) return -1;
    if (want == u' ') {
      if (name[at] != u' ') return -1;
      while (at < name.size() && name[at] == u' ') ++at;
      continue;
    }
    // The pattern's letters were folded when it was parsed, so only the name's character needs
    // folding here.
    if (name[at].toCaseFolded() != want) return -1;
    ++at;
  }
  return at;
}

PatternError error(QString message, qsizetype position) { return PatternError{std::move(message), position}; }

}  // namespace

NamingPattern::Parsed NamingPattern::parse(QStringView text) {
  NamingPattern pattern;
  // The untrimmed text is kept, so text() gives back exactly what the host typed.
  pattern.text_ = text.toString();
  // Spaces at the ends of a pattern would ask for spaces at the ends of a
  // name, which nobody means.
  qsizetype at = 0;
  qsizetype end = text.size();
  while (at < end && text[at] == u' ') ++at;
  while (end > at && text[end - 1] == u' ') --end;
  // A text of nothing but spaces is reported as empty at position 0.
  if (at == end) return {std::nullopt, error(QStringLiteral("The pattern is empty."), 0)};

  bool seen[kFields.size()] = {};
  bool lastWasField = false;
  qsizetype lastFieldAt = 0;
  while (at < end) {
    const QChar c = text[at];
    if (c == u'}') return {std::nullopt, error(QStringLiteral("This \"}\" closes no \"{\"."), at)};
    if (c != u'{') {
      // A new literal part starts at the beginning or after a field; otherwise each character
      // extends the current part, so parts_ never holds two literal parts in a row.
      if (pattern.parts_.empty() || pattern.parts_.back().field) pattern.parts_.push_back(Part{});
      QString& literal = pattern.parts_.back().literal;
      // A space is added only when the literal does not already end in one, so each run of spaces
      // becomes the single space that matchLiteral treats as "one or more".
      if (c != u' ' || !literal.endsWith(u' ')) literal.append(c == u' ' ? c : c.toCaseFolded());
      lastWasField = false;
      ++at;
      continue;
    }
    const qsizetype close = text.indexOf(u'}', at);
    const qsizetype nextOpen = text.indexOf(u'{', at + 1);
    // Reported at the opening brace when no "}" follows it, or when another "{" comes first, as in
    // "{artist {title}".
    if (close < 0 || close >= end || (nextOpen >= 0 && nextOpen < close))
      return {std::nullopt, error(QStringLiteral("This \"{\" is not closed by a \"}\"."), at)};
    const QStringView name = text.mid(at + 1, close - at - 1);
    std::size_t known = 0;
    while (known < kFields.size() && name.compare(kFields[known].name, Qt::CaseInsensitive) != 0) ++known;
    if (known == kFields.size())
      return {std::nullopt, error(QStringLiteral("\"{%1}\" is not a field: use {artist}, {title}, {disc} or {ignore}.")
                                      .arg(name.toString()),
                                  at)};
    const Field field = kFields[known].field;
    if (seen[known]) return {std::nullopt, error(QStringLiteral("{%1} is used twice.").arg(fieldName(field)), at)};
    // Fields separated only by spaces are accepted, because the spaces form a literal part. Only
    // directly touching fields such as "{disc}{artist}" fail, reported at the first of the two.
    if (lastWasField)
      return {std::nullopt, error(QStringLiteral("{%1} and {%2} need some text between them.")
                                      .arg(fieldName(pattern.parts_.back().kind), fieldName(field)),
                                  lastFieldAt)};
    seen[known] = true;
    pattern.parts_.push_back(Part{true, field, QString()});
    lastWasField = true;
    lastFieldAt = at;
    at = close + 1;
  }
  const bool hasTitle = std::any_of(pattern.parts_.begin(), pattern.parts_.end(),
                                    [](const Part& p) { return p.field && p.kind == Field::Title; });
  // Checked after the whole text is read, so the error points at the start.
  if (!hasTitle) return {std::nullopt, error(QStringLiteral("A pattern needs {title}."), 0)};
  return {std::move(pattern), PatternError{}};
}

std::optional<SongName> NamingPattern::match(QStringView name) const {
  SongName out;
  if (!matchFrom(0, name, 0, out)) return std::nullopt;
  return out;
}

bool NamingPattern::matchFrom(std::size_t part, QStringView name, qsizetype at, SongName& out) const {
  // The whole name must be used: running out of parts before the end of the name is a failure.
  if (part == parts_.size()) return at == name.size();
  const Part& here = parts_[part];
  if (!here.field) {
    const qsizetype next = matchLiteral(here.literal, name, at);
    return next >= 0 && matchFrom(part + 1, name, next, out);
  }
  // A field's text must be non-empty after trimming, and a disc field must also look like a disc
  // code. So "Queen - Song" does not fit "{disc} {artist} - {title}".
  const auto fits = [&](QStringView value) {
    return !value.isEmpty() && (here.kind != Field::Disc || looksLikeDiscCode(value));
  };
  const auto keep = [&](QStringView value) {
    switch (here.kind) {
      case Field::Artist:
        out.artist = value.toString();
        break;
      case Field::Title:
        out.title = value.toString();
        break;
      case Field::Disc:
        out.disc = value.toString();
        break;
      case Field::Ignore:
        break;
    }
    return true;
  };
  // A field that is the last part takes the rest of the name, trimmed: "{artist} - {title}" on "A
  // - B - C" gives the title "B - C".
  if (part + 1 == parts_.size()) {
    const QStringView value = trimmedSpaces(name.mid(at));
    return fits(value) && keep(value);
  }
  // A field is always followed by literal text: the shortest field text
  // after which that text and the rest fit.
  const QString& following = parts_[part + 1].literal;
  // Trace of "{artist}-{title}" on "A - B": end 1 fails the "-", end 2 matches it, the artist "A "
  // trims to "A", and the title " B" trims to "B". end stops before the name's last character
  // because the following literal needs at least one.
  for (qsizetype end = at + 1; end < name.size(); ++end) {
    const qsizetype next = matchLiteral(following, name, end);
    if (next < 0) continue;
    const QStringView value = trimmedSpaces(name.mid(at, end - at));
    // keep runs only after the rest has matched, so values from abandoned tries never reach out.
    if (fits(value) && matchFrom(part + 2, name, next, out)) return keep(value);
  }
  return false;
}

QStringList defaultNamingPatternTexts() {
  return {QStringLiteral("{disc} - {artist} - {title}"), QStringLiteral("{disc} {artist} - {title}"),
          QStringLiteral("{artist} - {title}")};
}

std::vector<NamingPattern> defaultNamingPatterns() {
  std::vector<NamingPattern> patterns;
  for (const QString& text : defaultNamingPatternTexts())
    if (NamingPattern::Parsed parsed = NamingPattern::parse(text); parsed.pattern)
      patterns.push_back(std::move(*parsed.pattern));
  return patterns;
}

SongName parseSongName(QStringView name, std::span<const NamingPattern> patterns) {
  for (const NamingPattern& pattern : patterns)
    if (std::optional<SongName> fitted = pattern.match(name)) return std::move(*fitted);
  // A name made only of spaces keeps those spaces as its title instead of becoming empty.
  const QStringView title = trimmedSpaces(name);
  return SongName{QString(), (title.isEmpty() ? name : title).toString(), QString()};
}

QString songDisplayText(const SongName& name) {
  if (name.artist.isEmpty()) return name.title;
  return name.artist + QStringLiteral(" \u2013 ") + name.title;
}

QString songDisplayTextForPath(QStringView path, std::span<const NamingPattern> patterns) {
  // With no "/", lastIndexOf gives -1, so the whole path is taken as the name.
  const QString shown = displayPath(path.mid(path.lastIndexOf(u'/') + 1));
  return songDisplayText(parseSongName(withoutExtension(shown), patterns));
}

QStringView withoutExtension(QStringView fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // "a.b.mp4" gives "a.b"; ".hidden" and "name" are returned whole.
  return dot > 0 ? fileName.left(dot) : fileName;
}

}  // namespace melvora
