// The history's filter as the operator types: which records hold a text in
// their table or their title, letter case ignored (Unicode case folding),
// as a substring. Over 100,000 records it answers in a few milliseconds per
// keystroke: the tables and titles are folded once, into one run of text
// ("table\ntitle\n" per record), and searched in one pass; a text that
// holds the text searched before is looked for only among the records found
// before, so every letter typed searches less, and the last few texts'
// results are kept, so a letter taken back costs nothing.
//
// Records are counted from 0 in the order appended. Not thread-safe; the
// model owns one on the GUI thread.
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace melvora::history {

class HistoryTextIndex {
 public:
  // How a text is compared: spaces around it dropped, case folded.
  static QString normalize(QStringView text);

  void clear();
  void reserve(int records, qsizetype characters);
  void append(QStringView table, QStringView title);
  int count() const { return int(starts_.size()); }

  // The records (ascending) whose table or title holds `needle`, which
  // normalize() has made; every record for an empty one.
  std::vector<int> find(QStringView needle) const;
  // The same among `candidates` (ascending): those found for a text that
  // `needle` holds.
  std::vector<int> findAmong(QStringView needle, const std::vector<int>& candidates) const;

 private:
  QString text_;
  std::vector<qsizetype> starts_;  // where each record's text starts in text_
};

// A filter that remembers what it found last, so a text typed on from it
// searches only those records. The caller says when the index changed.
class HistoryFilter {
 public:
  explicit HistoryFilter(const HistoryTextIndex& index) : index_(index) {}

  // Sets the text typed (raw); returns the matching records, ascending
  // (every record for an empty text).
  const std::vector<int>& setText(QStringView typed);
  const std::vector<int>& matches() const { return matches_; }
  const QString& needle() const { return needle_; }
  bool active() const { return !needle_.isEmpty(); }
  // Whether one record's table and title match the current text.
  bool matches(QStringView table, QStringView title) const;
  // The index was built or rebuilt: search it again for the current text.
  void refresh();
  // A record appended to the index: kept when it matches.
  void appended(int record, QStringView table, QStringView title);

 private:
  struct Found {
    QString needle;
    std::vector<int> matches;
  };
  static constexpr std::size_t kRecent = 8;

  const HistoryTextIndex& index_;
  QString needle_;
  std::vector<int> matches_;
  bool searched_ = false;
  std::vector<Found> recent_;  // the last texts searched, the latest used last
};

}  // namespace melvora::history
