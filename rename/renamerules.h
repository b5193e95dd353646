// The rules of one press of "&Rename", without any file-system access:
// which option wins, how the new name is put together, and how the number
// in "File Name Numbering" advances.
//
// Options (a check box is on only with the value 1):
//   Remain Existing Name  wins over everything:
//       folder + first five characters + " - " + trimmed Replace Name + "." + extension
//   Add This Number       Replace Name becomes  number as typed + " - " + selected entry,
//       the number advances when Running Number is on too, then
//       trimmed folder + trimmed Replace Name
//   neither               trimmed folder + trimmed Replace Name + "." + extension
// "Trimmed" drops trailing spaces only. The extension is the last three
// characters of the file name without its trailing spaces, whatever its real
// extension; a name shorter than three characters has none and cannot be
// renamed. A new name whose title (what stands between the number prefix and
// the extension) is empty or only spaces is refused: it would lose the song's
// title. Characters are counted as Unicode code points, so a pair of
// surrogates is never split.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace melvora::rename {

// The main window's fields the rename works from; replaceName and
// numberText are written back after a press.
struct RenameFields {
  QString folderText;   // Text5 "Dir Path", ends with "/"
  QString fileName;     // Text3 "Filename"
  QString replaceName;  // Text4 "Replace Name"
  QString numberText;   // Text6 "File Name Numbering"
  int check1 = 0;       // Remain Existing Name
  int check2 = 0;       // Add This Number
  int check3 = 0;       // Running Number
};

enum class NameForm { KeepFirstFive, AddNumber, ReplaceName };

bool isOptionOn(int checkValue);
NameForm chooseNameForm(int check1, int check2);

// The last three characters; empty when the name is shorter than three.
std::optional<QString> extensionOf(QStringView fileName);
// The extension a rename keeps: the last three characters of the name
// without its trailing spaces ("Song.avi  " keeps "avi").
std::optional<QString> keptExtensionOf(QStringView fileName);
// The first five characters, or the whole name when it is shorter.
QString firstFiveOf(QStringView fileName);
// Replace Name under "Add This Number": the number exactly as typed.
QString numberedReplaceName(const QString& numberText, const QString& entryName);

// The number after this one: the text read as a number (blanks around and a
// fraction allowed), rounded down, plus one, as plain decimal without
// exponent. Beyond double precision the digits are the shortest that read
// back as the same value (1e20 -> "100000000000000000000"), which also means
// the number stops growing there. Empty when the text is not a finite number.
std::optional<QString> advancedNumber(QStringView numberText);

// Everything one press decides before it touches the disk.
struct RenamePlan {
  QString replaceName;  // Text4 after the press
  QString numberText;   // Text6 after the press
  QString oldPath;      // folder text + file name, as they stand
  QString newPath;      // empty when no new name can be formed
  QString problem;      // why there is no new name (human text)
};

RenamePlan planPress(const RenameFields& fields, const QString& selectedEntryName);

}  // namespace melvora::rename
