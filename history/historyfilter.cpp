#include "history/historyfilter.h"

#include "common/textrules.h"

#include <QStringMatcher>

#include <algorithm>

namespace melvora::history {

namespace {

// Folded text never holds the separator: the filter text loses it too.
constexpr char16_t kSeparator = u'\n';

// The folded form of one table or title as the index holds it.
QString folded(QStringView text) {
  QString out = text.toString().toCaseFolded();
  out.replace(QChar(kSeparator), QChar(u' '));
  return out;
}

}  // namespace

QString HistoryTextIndex::normalize(QStringView text) { return folded(trimSpaces(text)); }

void HistoryTextIndex::clear() {
  text_.clear();
  starts_.clear();
}

void HistoryTextIndex::reserve(int records, qsizetype characters) {
  starts_.reserve(std::size_t(records));
  text_.reserve(characters);
}

void HistoryTextIndex::append(QStringView table, QStringView title) {
  starts_.push_back(text_.size());
  text_.append(folded(table));
  text_.append(QChar(kSeparator));
  text_.append(folded(title));
  text_.append(QChar(kSeparator));
}

std::vector<int> HistoryTextIndex::find(QStringView needle) const {
  std::vector<int> found;
  if (needle.isEmpty()) {
    found.resize(starts_.size());
    for (std::size_t i = 0; i < found.size(); ++i) found[i] = int(i);
    return found;
  }
  const QStringView all(text_);
  // Qt's own search (vector instructions for the first letter) is quicker
  // here than a skip table: hits are close together in most texts typed.
  // Hits come in order: the record holding one is found by walking on from
  // the last, and the search goes on at the next record's start.
  std::size_t record = 0;
  qsizetype from = 0;
  while ((from = all.indexOf(needle, from)) >= 0) {
    while (record + 1 < starts_.size() && starts_[record + 1] <= from) ++record;
    found.push_back(int(record));
    if (++record == starts_.size()) break;
    from = starts_[record];
  }
  return found;
}

std::vector<int> HistoryTextIndex::findAmong(QStringView needle, const std::vector<int>& candidates) const {
  // Among most of the records one scan of the whole text is quicker than a
  // search per record, and finds no record outside the candidates.
  if (needle.isEmpty() || candidates.size() * 4 > starts_.size()) return find(needle);
  const QStringMatcher matcher(needle, Qt::CaseSensitive);
  const QStringView all(text_);
  std::vector<int> found;
  for (const int record : candidates) {
    const qsizetype start = starts_[std::size_t(record)];
    const qsizetype end = std::size_t(record) + 1 < starts_.size() ? starts_[std::size_t(record) + 1] : text_.size();
    if (matcher.indexIn(all.sliced(start, end - start)) >= 0) found.push_back(record);
  }
  return found;
}

const std::vector<int>& HistoryFilter::setText(QStringView typed) {
  QString needle = HistoryTextIndex::normalize(typed);
  if (searched_ && needle == needle_) return matches_;
  const auto seen = std::find_if(recent_.begin(), recent_.end(), [&](const Found& f) { return f.needle == needle; });
  if (seen != recent_.end()) {
    // Taken back to a text typed a moment ago; kept the longest now.
    matches_ = seen->matches;
    std::rotate(seen, seen + 1, recent_.end());
  } else {
    // Whatever holds the new text holds the old one: only those are searched.
    const bool narrower = searched_ && !needle_.isEmpty() && needle.contains(needle_);
    matches_ = narrower ? index_.findAmong(needle, matches_) : index_.find(needle);
    if (recent_.size() == kRecent) recent_.erase(recent_.begin());
    recent_.push_back({needle, matches_});
  }
  needle_ = std::move(needle);
  searched_ = true;
  return matches_;
}

bool HistoryFilter::matches(QStringView table, QStringView title) const {
  return needle_.isEmpty() || folded(table).contains(needle_) || folded(title).contains(needle_);
}

void HistoryFilter::refresh() {
  matches_ = index_.find(needle_);
  searched_ = true;
  recent_.clear();
}

void HistoryFilter::appended(int record, QStringView table, QStringView title) {
  if (matches(table, title)) matches_.push_back(record);
  const QString foldedTable = folded(table);
  const QString foldedTitle = folded(title);
  for (Found& f : recent_)
    if (f.needle.isEmpty() || foldedTable.contains(f.needle) || foldedTitle.contains(f.needle))
      f.matches.push_back(record);
}

}  // namespace melvora::history
