#include "search/resultfilter.h"

#include "common/textrules.h"
#include "platform/controls/reportlistmodel.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace melvora {

namespace {

constexpr int kNameColumn = 1;
constexpr int kPathColumn = 2;

const std::array<char16_t, 256>& latin1Lower() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[std::size_t(c)] = QChar(char16_t(c)).toLower().unicode();
    return t;
  }();
  return table;
}

// Next start of `needle` (m units) in text[from, total), or total. Blocks of
// eight positions are screened on the needle's first and last unit at once.
std::size_t findNext(const char16_t* text, std::size_t from, std::size_t total, const char16_t* needle,
                     std::size_t m) {
  if (m == 0 || from + m > total) return total;
  const std::size_t lastStart = total - m;
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi16(short(needle[0]));
  const __m128i last = _mm_set1_epi16(short(needle[m - 1]));
  for (; i + 7 <= lastStart; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last))));
    while (mask != 0) {
      const std::size_t at = i + std::size_t(__builtin_ctz(mask)) / 2;
      if (std::memcmp(text + at, needle, m * sizeof(char16_t)) == 0) return at;
      mask &= mask - 1;
      mask &= mask - 1;  // two bits per unit
    }
  }
#endif
  for (; i <= lastStart; ++i)
    if (text[i] == needle[0] && std::memcmp(text + i, needle, m * sizeof(char16_t)) == 0) return i;
  return total;
}

struct Batch {
  ReportListModel& list;
  explicit Batch(ReportListModel& l) : list(l) { list.beginBatch(); }
  ~Batch() { list.endBatch(); }
};

}  // namespace

QString lowerCase(QStringView text) {
  QString lowered(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) lowered[i] = text[i].toLower();
  return lowered;
}

void ResultFilter::refresh(const ReportListModel& results) {
  const int rows = results.count();
  if (source_ != &results || sourceGeneration_ != results.contentGeneration() ||
      starts_.empty() || int(starts_.size()) - 1 > rows) {
    source_ = &results;
    sourceGeneration_ = results.contentGeneration();
    lowered_.clear();
    starts_.assign(1, 0);
    trim_.clear();
  }
  const auto& table = latin1Lower();
  ReportListModel::TextView view;
  for (int row = int(starts_.size()); row <= rows; ++row) {
    if (results.textView(row, kNameColumn, view)) {
      if (view.latin1) {
        const auto* bytes = static_cast<const unsigned char*>(view.data);
        for (qsizetype i = 0; i < view.size; ++i) lowered_.push_back(table[bytes[i]]);
      } else {
        const auto* units = static_cast<const QChar*>(view.data);
        for (qsizetype i = 0; i < view.size; ++i) lowered_.push_back(units[i].toLower().unicode());
      }
    } else {
      const QString name = results.text(row, kNameColumn);
      for (QChar c : name) lowered_.push_back(c.toLower().unicode());
    }
    starts_.push_back(lowered_.size());
    trim_.push_back(results.endsWithSpace(row, kNameColumn) || results.endsWithSpace(row, kPathColumn));
  }
}

void ResultFilter::rowHits(int row, std::size_t begin, std::size_t end, std::size_t occurrence, std::size_t needle,
                           qsizetype pieceLength, const ReportListModel& results, ReportListModel& matches) {
  // Pieces whose first non-space is this occurrence start in the run of
  // spaces before it; they hit when they end within the spaces after it.
  const char16_t* text = lowered_.data();
  std::size_t first = occurrence;
  while (first > begin && text[first - 1] == u' ') --first;
  const std::size_t after = occurrence + needle;
  std::size_t spacesEnd = after;
  while (spacesEnd < end && text[spacesEnd] == u' ') ++spacesEnd;
  for (std::size_t i = first; i <= occurrence; ++i) {
    const std::size_t pieceEnd = i + std::min(std::size_t(pieceLength), end - i);
    if (pieceEnd >= after && pieceEnd <= spacesEnd) matches.addNumberedCopy(results, row, trim_[std::size_t(row) - 1]);
  }
}

void ResultFilter::run(const ReportListModel& results, ReportListModel& matches, QStringView searchText) {
  matches.clear();
  Batch batch(matches);
  refresh(results);
  const int rows = int(starts_.size()) - 1;
  const qsizetype pieceLength = searchText.size();
  const QString wanted = lowerCase(trimSpaces(searchText));
  const std::size_t needle = std::size_t(wanted.size());

  if (needle == 0) {
    // Only pieces of spaces (or empty pieces) compare as the empty text.
    for (int row = 1; row <= rows; ++row) {
      const std::size_t begin = starts_[std::size_t(row) - 1];
      const std::size_t end = starts_[std::size_t(row)];
      if (pieceLength == 0) {
        for (std::size_t i = begin; i < end; ++i) matches.addNumberedCopy(results, row, trim_[std::size_t(row) - 1]);
        continue;
      }
      for (std::size_t i = begin; i < end;) {
        if (lowered_[i] != u' ') {
          ++i;
          continue;
        }
        std::size_t runEnd = i;
        while (runEnd < end && lowered_[runEnd] == u' ') ++runEnd;
        for (; i < runEnd; ++i)
          if (runEnd - i >= std::size_t(pieceLength) || runEnd == end) matches.addNumberedCopy(results, row, trim_[std::size_t(row) - 1]);
      }
    }
    return;
  }

  const char16_t* text = lowered_.data();
  const std::size_t total = lowered_.size();
  const auto* wantedUnits = reinterpret_cast<const char16_t*>(wanted.utf16());
  std::size_t row = 1;
  for (std::size_t occurrence = findNext(text, 0, total, wantedUnits, needle); occurrence < total;
       occurrence = findNext(text, occurrence + 1, total, wantedUnits, needle)) {
    while (starts_[row] <= occurrence) ++row;
    if (occurrence + needle > starts_[row]) continue;  // runs into the next name
    rowHits(int(row), starts_[row - 1], starts_[row], occurrence, needle, pieceLength, results, matches);
  }
}

}  // namespace melvora
