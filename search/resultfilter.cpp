#include "search/resultfilter.h"

#include "common/pathcodec.h"
#include "common/textrules.h"
#include "rows/reportlistmodel.h"
#include "rows/rowappender.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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

#if defined(__x86_64__) && defined(__GNUC__)
// The same screen over 32 bytes at a time, on processors that have it.
// Screens from `from` on: true with `from` at a hit, or false with `from` at
// the first position left unscreened.
__attribute__((target("avx2"))) bool findNextBytes32(const unsigned char* text, std::size_t& from,
                                                      std::size_t lastStart, const unsigned char* needle,
                                                      std::size_t m) {
  const __m256i first = _mm256_set1_epi8(char(needle[0]));
  const __m256i last = _mm256_set1_epi8(char(needle[m - 1]));
  std::size_t i = from;
  for (; i + 31 <= lastStart; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + m - 1));
    auto mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const std::size_t at = i + std::size_t(__builtin_ctz(mask));
      if (std::memcmp(text + at, needle, m) == 0) {
        from = at;
        return true;
      }
      mask &= mask - 1;
    }
  }
  from = i;
  return false;
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Next start of `needle` (m units) in text[from, total), or total. Blocks of
// positions are screened on the needle's first and last unit at once.
template <typename Unit>
std::size_t findNext(const Unit* text, std::size_t from, std::size_t total, const Unit* needle, std::size_t m) {
  if (m == 0 || from + m > total) return total;
  const std::size_t lastStart = total - m;
  std::size_t i = from;
#if defined(__x86_64__) && defined(__GNUC__)
  if constexpr (sizeof(Unit) == 1) {
    if (lastStart - i >= 64 && hasAvx2() && findNextBytes32(text, i, lastStart, needle, m)) return i;
  }
#endif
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

}  // namespace

QString lowerCase(QStringView text) {
  QString lowered(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) lowered[i] = text[i].toLower();
  return lowered;
}

void ResultFilter::refresh(const ReportListModel& list) {
  const RowStore& results = list.rows();
  const int rows = results.count();
  if (source_ != &list || sourceGeneration_ != results.contentGeneration() || starts_.empty() ||
      int(starts_.size()) - 1 > rows) {
    source_ = &list;
    sourceGeneration_ = results.contentGeneration();
    wide_ = false;
    narrow_.clear();
    wideText_.clear();
    starts_.assign(1, 0);
    trim_.clear();
    recent_.clear();
  }
  const auto& table = latin1Lower();
  RowStore::TextView view;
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
  if (int(starts_.size()) <= rows) recent_.clear();  // new rows: earlier hits are incomplete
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
                           qsizetype pieceLength, std::vector<int>& hits) const {
  // Pieces whose first non-space is this occurrence start in the run of
  // spaces before it; they hit when they end within the spaces after it.
  const std::size_t begin = starts_[std::size_t(row) - 1];
  const std::size_t end = starts_[std::size_t(row)];
  std::size_t first = occurrence;
  while (first > begin && text[first - 1] == Unit(' ')) --first;
  const std::size_t after = occurrence + needle;
  std::size_t spacesEnd = after;
  while (spacesEnd < end && text[spacesEnd] == Unit(' ')) ++spacesEnd;
  for (std::size_t i = first; i <= occurrence; ++i) {
    const std::size_t pieceEnd = i + std::min(std::size_t(pieceLength), end - i);
    if (pieceEnd >= after && pieceEnd <= spacesEnd) hits.push_back(row);
  }
}

template <typename Unit>
void ResultFilter::search(const std::vector<Unit>& lowered, const QString& wanted, qsizetype pieceLength,
                          const std::vector<int>* within, std::vector<int>& hits) const {
  const int rows = int(starts_.size()) - 1;
  const std::size_t needle = std::size_t(wanted.size());
  const Unit* text = lowered.data();

  if (needle == 0) {
    // Only pieces of spaces (or empty pieces) compare as the empty text.
    for (int row = 1; row <= rows; ++row) {
      const std::size_t begin = starts_[std::size_t(row) - 1];
      const std::size_t end = starts_[std::size_t(row)];
      if (pieceLength == 0) {
        hits.insert(hits.end(), end - begin, row);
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
          if (runEnd - i >= std::size_t(pieceLength) || runEnd == end) hits.push_back(row);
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
  if (within) {
    // A text without spaces: a hit is an occurrence, and only rows that
    // hit a shorter beginning of this text can hold one.
    int last = 0;
    for (const int row : *within) {
      if (row == last) continue;
      last = row;
      const std::size_t end = starts_[std::size_t(row)];
      for (std::size_t at = findNext(text, starts_[std::size_t(row) - 1], end, units.data(), needle); at < end;
           at = findNext(text, at + 1, end, units.data(), needle))
        hits.push_back(row);
    }
    return;
  }
  const std::size_t total = lowered.size();
  std::size_t row = 1;
  for (std::size_t occurrence = findNext(text, 0, total, units.data(), needle); occurrence < total;
       occurrence = findNext(text, occurrence + 1, total, units.data(), needle)) {
    while (starts_[row] <= occurrence) ++row;
    if (occurrence + needle > starts_[row]) continue;  // runs into the next name
    rowHits(text, int(row), occurrence, needle, pieceLength, hits);
  }
}

void ResultFilter::copyHits(const std::vector<int>& hits, const ReportListModel& results,
                            RowAppender& matches) const {
  const std::size_t n = hits.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i;
    while (j < n && !trim_[std::size_t(hits[j]) - 1]) ++j;
    matches.addNumberedCopies(results, hits.data() + i, j - i);
    for (; j < n && trim_[std::size_t(hits[j]) - 1]; ++j) matches.addNumberedCopy(results, hits[j], true);
    i = j;
  }
}

void ResultFilter::run(const ReportListModel& results, ReportListModel& matches, QStringView searchText) {
  matches.clear();
  RowAppender appender(matches);
  refresh(results);
  const QString wanted = lowerCase(trimSpaces(searchText));

  // Texts without spaces are remembered with their hits for the rows as
  // they are: typing on narrows the earlier hits, deleting back finds them.
  const bool plain = !wanted.isEmpty() && !searchText.contains(u' ');
  std::size_t base = recent_.size();
  if (plain)
    for (std::size_t i = 0; i < recent_.size(); ++i)
      if (wanted.startsWith(recent_[i].wanted) &&
          (base == recent_.size() || recent_[i].wanted.size() > recent_[base].wanted.size()))
        base = i;
  if (base < recent_.size() && recent_[base].wanted == wanted) {
    std::rotate(recent_.begin() + qsizetype(base), recent_.begin() + qsizetype(base) + 1, recent_.end());
    copyHits(recent_.back().hits, results, appender);
    return;
  }
  std::vector<int> hits;
  // Looking row by row pays only for few rows: a scan of all names runs at
  // memory speed, a row looked at alone costs about a cache miss.
  const std::size_t units = wide_ ? wideText_.size() : narrow_.size();
  const std::vector<int>* within =
      base < recent_.size() && recent_[base].hits.size() * 512 < units ? &recent_[base].hits : nullptr;
  if (wide_)
    search(wideText_, wanted, searchText.size(), within, hits);
  else
    search(narrow_, wanted, searchText.size(), within, hits);
  copyHits(hits, results, appender);
  if (!plain || hits.size() > kRememberedHits) return;
  if (recent_.size() == kRemembered) recent_.erase(recent_.begin());
  recent_.push_back({wanted, std::move(hits)});
}

}  // namespace melvora
