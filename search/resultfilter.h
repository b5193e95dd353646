// The result filter: copies every hit of a search text inside the result
// list's file names into the match list, rebuilt from empty at every run.
//
// For a search text s of length L, t = s lower-cased and without spaces at
// both ends. For each result row (in order) and each position p of its
// file name (in order), the piece of the name starting at p and L long
// (shorter near the end) is a hit when, lower-cased and without spaces at
// both ends, it equals t. Every hit appends a row: its own number, the
// file name without trailing spaces and the file path as it is (a path is
// never trimmed). Names are compared as shown (common/pathcodec.h
// displayPath, same length); the copies keep the exact texts. So:
//  - a name holding t twice is copied twice, in position order;
//  - the empty text hits every position of every name;
//  - a text of spaces only hits where the piece is spaces only;
//  - spaces around t count for the piece's length only, so "la " finds
//    "la" only where a space follows or precedes it or it ends the name.
// Lower case is the per-character mapping of the platform (QChar::toLower).
// Only "FileName" (column 1) is searched; "FilePath" (column 2) is copied.
// Every row is filtered, however many there are.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <vector>

namespace melvora {

class ReportListModel;
class RowAppender;

// The filter's lower case: QChar::toLower on every UTF-16 unit, so the
// length never changes.
QString lowerCase(QStringView text);

class ResultFilter {
 public:
  void run(const ReportListModel& results, ReportListModel& matches, QStringView searchText);

 private:
  // Lower-cased file names of the result rows, one after another; kept
  // while the result list only grows, so typing does not redo it. Held as
  // 8-bit units while every name is Latin-1 (half the bytes to scan).
  void refresh(const ReportListModel& results);
  template <typename Unit>
  void search(const std::vector<Unit>& text, const QString& wanted, qsizetype pieceLength,
              const std::vector<int>* within, std::vector<int>& hits) const;
  template <typename Unit>
  void rowHits(const Unit* text, int row, std::size_t occurrence, std::size_t needle, qsizetype pieceLength,
               std::vector<int>& hits) const;
  void copyHits(const std::vector<int>& hits, const ReportListModel& results, RowAppender& matches) const;

  // A text without spaces and its hits (result rows, once per hit).
  struct Remembered {
    QString wanted;
    std::vector<int> hits;
  };
  static constexpr std::size_t kRemembered = 8;
  static constexpr std::size_t kRememberedHits = 4'000'000;

  const ReportListModel* source_ = nullptr;
  quint64 sourceGeneration_ = 0;
  bool wide_ = false;
  std::vector<unsigned char> narrow_;
  std::vector<char16_t> wideText_;
  std::vector<std::size_t> starts_;  // row r's name begins at starts_[r - 1]; one extra end entry
  std::vector<bool> trim_;           // row r's name ends with a space
  std::vector<Remembered> recent_;   // oldest first
};

}  // namespace melvora
