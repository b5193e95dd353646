#include "search/resultfilter.h"

#include "common/pathcodec.h"
#include "common/textrules.h"
#include "platform/controls/reportlistmodel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace melvora {

namespace {

constexpr int kNameColumn = 1;

const std::array<char16_t, 256>& latin1Lower() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[std::size_t(c)] = QChar(char16_t(c)).toLower().unicode();
    return t;
  }();
  return table;
}

// Next start of `needle` (m units) in text[from, total), or total. Blocks of
// positions are screened on the needle's first and last unit at once.
template <typename Unit>
std::size_t findNext(const Unit* text, std::size_t from, std::size_t total, const Unit* needle, std::size_t m) {
  if (m == 0 || from + m > total) return total;
  const std::size_t lastStart = total - m;
  std::size_t i = from;
#if defined(__SSE2__)
  constexpr std::size_t lanes = 16 / sizeof(Unit);
  const auto equal = [](__m128i a, __m128i b) {
    if constexpr (sizeof(Unit) == 1)
      return _mm_cmpeq_epi8(a, b);
    else
      return _mm_cmpeq_epi16(a, b);
  };
  const __m128i first = sizeof(Unit) == 1 ? _mm_set1_epi8(char(needle[0])) : _mm_set1_epi16(short(needle[0]));
  const __m128i last =
      sizeof(Unit) == 1 ? _mm_set1_epi8(char(needle[m - 1])) : _mm_set1_epi16(short(needle[m - 1]));
  for (; i + lanes - 1 <= lastStart; i += lanes) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(equal(a, first), equal(b, last))));
    while (mask != 0) {
      const std::size_t at = i + std::size_t(__builtin_ctz(mask)) / sizeof(Unit);
      if (std::memcmp(text + at, needle, m * sizeof(Unit)) == 0) return at;
      mask &= mask - 1;
      if constexpr (sizeof(Unit) == 2) mask &= mask - 1;  // two bits per unit
    }
  }
#endif
  for (; i <= lastStart; ++i)
    if (text[i] == needle[0] && std::memcmp(text + i, needle, m * sizeof(Unit)) == 0) return i;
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
  if (source_ != &results || sourceGeneration_ != results.contentGeneration() || starts_.empty() ||
      int(starts_.size()) - 1 > rows) {
    source_ = &results;
    sourceGeneration_ = results.contentGeneration();
    wide_ = false;
    narrow_.clear();
    wideText_.clear();
    starts_.assign(1, 0);
    trim_.clear();
  }
  const auto& table = latin1Lower();
  ReportListModel::TextView view;
  QString name;
  auto push = [&](char16_t unit) {
    if (wide_) {
      wideText_.push_back(unit);
    } else if (unit <= 0xff) {
      narrow_.push_back(static_cast<unsigned char>(unit));
    } else {
      wideText_.assign(narrow_.begin(), narrow_.end());
      narrow_ = std::vector<unsigned char>();
      wide_ = true;
      wideText_.push_back(unit);
    }
  };
  for (int row = int(starts_.size()); row <= rows; ++row) {
    if (results.textView(row, kNameColumn, view) && view.latin1) {
      const auto* bytes = static_cast<const unsigned char*>(view.data);
      if (!wide_)
        for (qsizetype i = 0; i < view.size; ++i) narrow_.push_back(static_cast<unsigned char>(table[bytes[i]]));
      else
        for (qsizetype i = 0; i < view.size; ++i) wideText_.push_back(table[bytes[i]]);
    } else {
      // Names are searched as shown: a kept byte (not UTF-8) as its character.
      if (results.textView(row, kNameColumn, view))
        name = displayPath(QStringView(static_cast<const QChar*>(view.data), view.size));
      else
        name = displayPath(results.text(row, kNameColumn));
      for (QChar c : name) push(c.toLower().unicode());
    }
    starts_.push_back(wide_ ? wideText_.size() : narrow_.size());
    trim_.push_back(results.endsWithSpace(row, kNameColumn));
  }
}

template <typename Unit>
void ResultFilter::rowHits(const Unit* text, int row, std::size_t occurrence, std::size_t needle,
                           qsizetype pieceLength, const ReportListModel& results, ReportListModel& matches) {
  // Pieces whose first non-space is this occurrence start in the run of
  // spaces before it; they hit when they end within the spaces after it.
  const std::size_t begin = starts_[std::size_t(row) - 1];
  const std::size_t end = starts_[std::size_t(row)];
  const bool trim = trim_[std::size_t(row) - 1];
  std::size_t first = occurrence;
  while (first > begin && text[first - 1] == Unit(' ')) --first;
  const std::size_t after = occurrence + needle;
  std::size_t spacesEnd = after;
  while (spacesEnd < end && text[spacesEnd] == Unit(' ')) ++spacesEnd;
  for (std::size_t i = first; i <= occurrence; ++i) {
    const std::size_t pieceEnd = i + std::min(std::size_t(pieceLength), end - i);
    if (pieceEnd >= after && pieceEnd <= spacesEnd) matches.addNumberedCopy(results, row, trim);
  }
}

template <typename Unit>
void ResultFilter::search(const std::vector<Unit>& lowered, const QString& wanted, qsizetype pieceLength,
                          const ReportListModel& results, ReportListModel& matches) {
  const int rows = int(starts_.size()) - 1;
  const std::size_t needle = std::size_t(wanted.size());
  const Unit* text = lowered.data();

  if (needle == 0) {
    // Only pieces of spaces (or empty pieces) compare as the empty text.
    for (int row = 1; row <= rows; ++row) {
      const std::size_t begin = starts_[std::size_t(row) - 1];
      const std::size_t end = starts_[std::size_t(row)];
      const bool trim = trim_[std::size_t(row) - 1];
      if (pieceLength == 0) {
        for (std::size_t i = begin; i < end; ++i) matches.addNumberedCopy(results, row, trim);
        continue;
      }
      for (std::size_t i = begin; i < end;) {
        if (text[i] != Unit(' ')) {
          ++i;
          continue;
        }
        std::size_t runEnd = i;
        while (runEnd < end && text[runEnd] == Unit(' ')) ++runEnd;
        for (; i < runEnd; ++i)
          if (runEnd - i >= std::size_t(pieceLength) || runEnd == end) matches.addNumberedCopy(results, row, trim);
      }
    }
    return;
  }

  std::vector<Unit> units;
  for (QChar c : wanted) {
    // A unit the names cannot hold is found nowhere.
    if (c.unicode() > std::numeric_limits<Unit>::max()) return;
    units.push_back(Unit(c.unicode()));
  }
  const std::size_t total = lowered.size();
  std::size_t row = 1;
  for (std::size_t occurrence = findNext(text, 0, total, units.data(), needle); occurrence < total;
       occurrence = findNext(text, occurrence + 1, total, units.data(), needle)) {
    while (starts_[row] <= occurrence) ++row;
    if (occurrence + needle > starts_[row]) continue;  // runs into the next name
    rowHits(text, int(row), occurrence, needle, pieceLength, results, matches);
  }
}

void ResultFilter::run(const ReportListModel& results, ReportListModel& matches, QStringView searchText) {
  matches.clear();
  Batch batch(matches);
  refresh(results);
  const QString wanted = lowerCase(trimSpaces(searchText));
  if (wide_)
    search(wideText_, wanted, searchText.size(), results, matches);
  else
    search(narrow_, wanted, searchText.size(), results, matches);
}

}  // namespace melvora
