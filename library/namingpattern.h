// Naming patterns: how a song file's name tells its artist and title.
//
// A pattern is literal text and fields in braces:
//   {artist}  the artist
//   {title}   the title; every pattern has one
//   {disc}    a disc code: one word of letters, digits and "-", "_", "."
//             holding at least one letter and one digit ("SC8123-05",
//             "SF001-01", "ZZK-123-04"); a word without a digit, such as
//             an artist's name, is not one
//   {ignore}  any text, left out
// Each field at most once; two fields need literal text between them.
// Literal text cannot hold "{" or "}".
//
// How a pattern fits a name (the file name without its extension, as it
// reads on the screen: common/pathcodec.h's displayPath):
//  - literal text matches exactly, letter case ignored, except that a run
//    of spaces in the pattern matches a run of one or more spaces;
//  - every field takes at least one character other than a space, and the
//    spaces around its text are dropped;
//  - fields take the shortest text that lets the rest fit, left to right:
//    "{artist} - {title}" reads "A - B - C" as "A", "B - C" (titles carry
//    "- Live" and "- Radio Edit" far more often than artists carry " - ");
//  - the whole name must be used.
// Patterns are tried in order; the first that fits gives artist and title.
// A name that fits none is its own title (spaces around it dropped), with
// no artist.
//
// The display text is "Artist – Title" (an en dash) where a pattern gave
// an artist, and the title alone otherwise: what the banner, the TV and the
// rotation show.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <span>
#include <vector>

namespace melvora {

struct SongName {
  QString artist;  // empty when no pattern with {artist} fitted
  QString title;
  QString disc;  // empty when none
};

// Why a pattern text is not a pattern, for the host's edit box: a sentence,
// and the character position (0-based) the problem starts at.
struct PatternError {
  QString message;
  qsizetype position = 0;
};

class NamingPattern {
 public:
  enum class Field : unsigned char { Artist, Title, Disc, Ignore };

  // The pattern, or why the text is none.
  struct Parsed;
  static Parsed parse(QStringView text);

  // The text it was parsed from.
  const QString& text() const { return text_; }

  // The fields this pattern reads from `name` (no extension), or nullopt
  // when it does not fit.
  std::optional<SongName> match(QStringView name) const;

 private:
  struct Part {
    bool field = false;
    Field kind = Field::Title;
    QString literal;  // case-folded; a run of spaces kept as one space
  };
  bool matchFrom(std::size_t part, QStringView name, qsizetype at, SongName& out) const;

  QString text_;
  std::vector<Part> parts_;
};

struct NamingPattern::Parsed {
  std::optional<NamingPattern> pattern;
  PatternError error;  // when there is no pattern
};

// The patterns a new library starts with, in the order they are tried:
//   {disc} - {artist} - {title}   "SC8123-05 - Queen - Bohemian Rhapsody"
//   {disc} {artist} - {title}     "SF001-01 Queen - Bohemian Rhapsody"
//   {artist} - {title}            "Queen - Bohemian Rhapsody"
// ("{title} - {artist}" reads the same names the other way round: a host
// whose collection is named so puts it first.)
QStringList defaultNamingPatternTexts();
std::vector<NamingPattern> defaultNamingPatterns();

// A name's fields by the first pattern that fits, or the name as its title.
SongName parseSongName(QStringView name, std::span<const NamingPattern> patterns);

// "Artist – Title", or the title when there is no artist.
QString songDisplayText(const SongName& name);

// The display text for a song file: its name as read, without the folder
// and the extension, through the patterns. What the song list, the banner
// and the TV show for a path (as common/pathcodec.h holds it).
QString songDisplayTextForPath(QStringView path, std::span<const NamingPattern> patterns);

// A file name without its extension (the part from the last "." on; a name
// whose only dot is its first character keeps it: ".hidden").
QStringView withoutExtension(QStringView fileName);

}  // namespace melvora
