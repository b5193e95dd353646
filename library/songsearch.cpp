/*
 * Folds names for search, cuts them into words and whole runs, and builds and queries an inverted
 * index over a catalog's entries. searchText is the one path every text takes, so entries and
 * queries fold alike. add stores each entry's folded artist and title and collects word ids;
 * finish must come after the last add and before any search, and it sorts the words and turns each
 * entry's word list into per-word lists of entries. search finds each query word's words by binary
 * search over the sorted list, intersects them with per-thread marks, and orders the matches by
 * tier.
 */
#include "library/songsearch.h"

#include <QChar>

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace melvora {

namespace {

// Both callers use this to skip normalisation: a text whose UTF-16 units are all below 0x80 is
// folded by lowering A–Z alone.
bool isAscii(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Calls `each(codePoint, character)` for every character of `text` (the
// character as its one or two UTF-16 units); a lone surrogate counts as
// itself.
template <class Each>
void forEachCodePoint(QStringView text, Each&& each) {
  for (qsizetype i = 0; i < text.size();) {
    char32_t c = text[i].unicode();
    qsizetype length = 1;
    // Only a high surrogate followed by a low one is joined into one code point; any other unit is
    // passed alone with length 1, so the loop always advances.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
      length = 2;
    }
    each(c, text.mid(i, length));
    i += length;
  }
}

bool isApostrophe(char32_t c) { return c == U'\'' || c == U'\u2019' || c == U'\u02BC' || c == U'`'; }

// Where the runs of several words are: from word `first`, `count` words.
struct RunAt {
  std::size_t first;
  std::size_t count;
};

// Cuts text into words by the rules above, calling `letter(c, character)`
// for each character that belongs to a word, `wordStart()` before each
// word, and noting the runs.
template <class Letter, class WordStart>
void cutWords(QStringView text, std::vector<RunAt>& runs, Letter&& letter, WordStart&& wordStart) {
  std::size_t words = 0;
  std::size_t runFirst = 0;
  bool inWord = false;
  // Closes a space-separated stretch; only a stretch of two or more words becomes a run. For
  // example, "AC/DC" numbers its words 0 and 1 with no space between them, giving RunAt{0, 2}.
  const auto endRun = [&] {
    if (words - runFirst > 1) runs.push_back(RunAt{runFirst, words - runFirst});
    runFirst = words;
    inWord = false;
  };
  forEachCodePoint(text, [&](char32_t c, QStringView character) {
    // ASCII letters and digits are tested directly, with | 0x20 making the letter test ignore
    // case; other code points go to Qt's letter-or-number test.
    if (c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') : QChar::isLetterOrNumber(c)) {
      if (!inWord) {
        wordStart();
        inWord = true;
        ++words;
      }
      letter(c, character);
    } else if (c == ' ' || QChar::isSpace(c)) {
      endRun();
    } else if (!(inWord && isApostrophe(c))) {
      inWord = false;  // the run goes on, the word ends
    }
  });
  // Closes the last stretch, since a text need not end in a space.
  endRun();
}

// Per thread: one mark per entry. An entry's mark tells how many of the
// query's words it has matched so far, counted from the query's own base,
// so the marks never need clearing between queries.
struct Marks {
  std::vector<std::uint32_t> marks;
  std::uint32_t used = 0;

  // The base for a query of `words` words over `entries` entries.
  std::uint32_t start(std::size_t entries, std::size_t words) {
    // Grows only, up to the largest catalog this thread has searched; the new marks are 0, below
    // every base, so they read as unmatched.
    if (marks.size() < entries) marks.resize(entries, 0);
    // When this query's marks would pass UINT32_MAX, all marks go back to 0 and counting restarts
    // at base 1. Otherwise marks left by earlier queries stay below the new base and can never
    // equal it.
    if (used > UINT32_MAX - words - 1) {
      std::fill(marks.begin(), marks.end(), 0);
      used = 0;
    }
    const std::uint32_t base = used + 1;
    used += std::uint32_t(words);
    return base;
  }
};

// Because the marks are thread_local, concurrent searches on one finished index write to separate
// arrays.
thread_local Marks threadMarks;

// A bound on the words of a query: a pasted paragraph stays one search.
constexpr std::size_t kMaxQueryWords = 24;

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

}  // namespace

QString foldForSearch(QStringView text) {
  if (isAscii(text)) {
    QString folded = text.toString();
    for (QChar& c : folded)
      if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    return folded;
  }
  // NFKD splits an accented letter into its base letter plus combining marks, then the three Mark
  // categories are dropped. For example, "é" becomes "e" followed by U+0301, and only "e" is kept.
  const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
  QString kept;
  kept.reserve(decomposed.size());
  forEachCodePoint(decomposed, [&](char32_t c, QStringView character) {
    const QChar::Category category = QChar::category(c);
    if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
        category != QChar::Mark_Enclosing)
      kept.append(character);
  });
  return kept.toCaseFolded();
}

SearchText searchText(QStringView text) {
  SearchText out;
  std::vector<RunAt> runs;
  if (isAscii(text)) {
    // Most names: folding is lowering, and the words are written at once.
    out.words.reserve(std::size_t(text.size()));
    // Cuts the raw text and lowers A–Z in the letter callback. wordStart puts one space before
    // every word but the first, so the words end up joined by single spaces.
    cutWords(
        text, runs, [&](char32_t c, QStringView) { out.words.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c)); },
        [&] {
          if (!out.words.empty()) out.words.push_back(' ');
        });
  } else {
    QString words;
    cutWords(
        foldForSearch(text), runs, [&](char32_t, QStringView character) { words.append(character); },
        [&] {
          if (!words.isEmpty()) words.append(u' ');
        });
    out.words = words.toStdString();
  }
  // With no run, the words need not be split again; a plain "Bohemian Rhapsody" returns here.
  if (runs.empty()) return out;
  std::vector<std::string_view> split;
  // Splits out.words back into numbered words, because RunAt counts words rather than bytes. For
  // example, "ac dc" gives ["ac", "dc"], and run {0, 2} joins them into "acdc".
  for (std::size_t at = 0; at <= out.words.size();) {
    std::size_t end = out.words.find(' ', at);
    if (end == std::string::npos) end = out.words.size();
    split.push_back(std::string_view(out.words).substr(at, end - at));
    at = end + 1;
  }
  for (const RunAt& run : runs) {
    std::string whole;
    for (std::size_t w = run.first; w < run.first + run.count && w < split.size(); ++w) whole.append(split[w]);
    out.runs.push_back(std::move(whole));
  }
  return out;
}

std::vector<QString> searchWords(QStringView text) {
  const QString words = QString::fromStdString(searchText(text).words);
  std::vector<QString> out;
  for (const QStringView word : QStringView(words).tokenize(u' ', Qt::SkipEmptyParts)) out.push_back(word.toString());
  return out;
}

// WordHash and equal_to<> allow lookup by string_view without building a std::string. A new word's
// id is the number of words seen so far, so ids follow the order of first appearance.
std::uint32_t SongSearchIndex::wordId(std::string_view word) {
  if (const auto known = ids_.find(word); known != ids_.end()) return known->second;
  const auto [added, fresh] = ids_.emplace(std::string(word), std::uint32_t(byId_.size()));
  (void)fresh;
  byId_.push_back(added->first);  // map keys stay where they are
  return added->second;
}

void SongSearchIndex::add(const SearchText& artist, const SearchText& title) {
  // Each field's words are appended to texts_ with no separator, and its end is recorded in
  // textAt_, so entry i owns textAt_[2i..2i+2]. An empty field adds a boundary but no word ids.
  for (const SearchText* field : {&artist, &title}) {
    texts_.append(field->words);
    textAt_.push_back(std::uint32_t(texts_.size()));
    const std::string_view words = field->words;
    for (std::size_t at = 0; at < words.size();) {
      std::size_t end = words.find(' ', at);
      if (end == std::string_view::npos) end = words.size();
      entryWords_.push_back(wordId(words.substr(at, end - at)));
      at = end + 1;
    }
    for (const std::string& run : field->runs) entryWords_.push_back(wordId(run));
  }
  // Duplicate ids within an entry stay until finish.
  entryWordsAt_.push_back(std::uint32_t(entryWords_.size()));
  ++entries_;
}

void SongSearchIndex::finish() {
  const std::size_t count = byId_.size();
  // rank[id] is the word's place in sorted order. words_ and wordEnds_ lay the sorted words end to
  // end so that prefixes can be binary-searched.
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return byId_[a] < byId_[b]; });
  std::vector<std::uint32_t> rank(count);
  wordEnds_.reserve(count);
  for (std::uint32_t r = 0; r < count; ++r) {
    rank[order[r]] = r;
    words_.append(byId_[order[r]]);
    wordEnds_.push_back(std::uint32_t(words_.size()));
  }
  // Each entry's words as sorted ranks, each once, in place.
  postingAt_.assign(count + 1, 0);
  std::size_t kept = 0;
  // Rewrites each entry's ids as ranks, then sorts, deduplicates and compacts them forward.
  // Writing at kept never overtakes the read position, and entryWordsAt_[entry + 1] is read before
  // it is overwritten.
  for (std::size_t entry = 0; entry < entries_; ++entry) {
    const auto first = entryWords_.begin() + entryWordsAt_[entry];
    const auto last = entryWords_.begin() + entryWordsAt_[entry + 1];
    for (auto w = first; w != last; ++w) *w = rank[*w];
    std::sort(first, last);
    const auto unique = std::unique(first, last);
    entryWordsAt_[entry] = std::uint32_t(kept);
    for (auto w = first; w != unique; ++w) {
      ++postingAt_[*w + 1];
      entryWords_[kept++] = *w;
    }
  }
  entryWordsAt_[entries_] = std::uint32_t(kept);
  // The prefix sum turns per-word counts into start positions. Entries are then placed in
  // ascending order, so each word's postings are ascending and hold each entry once.
  std::partial_sum(postingAt_.begin(), postingAt_.end(), postingAt_.begin());
  postings_.resize(kept);
  std::vector<std::uint32_t> next(postingAt_.begin(), postingAt_.end() - 1);
  for (std::uint32_t entry = 0; entry < entries_; ++entry)
    for (std::uint32_t w = entryWordsAt_[entry]; w < entryWordsAt_[entry + 1]; ++w)
      postings_[next[entryWords_[w]]++] = entry;
  // Frees the build-time structures, after which add has nothing to work with.
  decltype(ids_)().swap(ids_);
  std::vector<std::string_view>().swap(byId_);
  std::vector<std::uint32_t>().swap(entryWords_);
  std::vector<std::uint32_t>().swap(entryWordsAt_);
  texts_.shrink_to_fit();
  textAt_.shrink_to_fit();
  words_.shrink_to_fit();
}

SongSearchIndex::Range SongSearchIndex::wordsStartingWith(std::string_view start) const {
  const auto word = [&](std::size_t w) {
    const std::uint32_t begin = w == 0 ? 0 : wordEnds_[w - 1];
    return std::string_view(words_).substr(begin, wordEnds_[w] - begin);
  };
  std::size_t low = 0;
  std::size_t high = wordEnds_.size();
  // Words that start with `start` are contiguous in the sorted list, and none sorts before
  // `start`. For example, "bohem" over ["bohemia", "bohemian", "bond"] gives first 0 and end 2.
  while (low < high) {  // the first word not before `start`
    const std::size_t mid = low + (high - low) / 2;
    if (word(mid) < start)
      low = mid + 1;
    else
      high = mid;
  }
  const std::size_t first = low;
  high = wordEnds_.size();
  while (low < high) {  // the first word after those that start with it
    const std::size_t mid = low + (high - low) / 2;
    if (startsWith(word(mid), start))
      low = mid + 1;
    else
      high = mid;
  }
  // The matching words' postings form one stretch of postings_. The stretch is not sorted as a
  // whole and may list an entry once per matching word.
  return Range{postingAt_[first], postingAt_[low]};
}

int SongSearchIndex::tier(std::uint32_t entry, std::string_view phrase,
                          const std::vector<std::string_view>& words) const {
  const std::string_view artist =
      std::string_view(texts_).substr(textAt_[2 * entry], textAt_[2 * entry + 1] - textAt_[2 * entry]);
  const std::string_view title =
      std::string_view(texts_).substr(textAt_[2 * entry + 1], textAt_[2 * entry + 2] - textAt_[2 * entry + 1]);
  // True when the phrase is the whole of `first`, then a space, then a start of `second`. For
  // example, "queen bohem" with artist "queen" and title "bohemian rhapsody" checks "bohemian
  // rhapsody" for the start "bohem".
  const auto thenStarts = [&](std::string_view first, std::string_view second) {
    return !first.empty() && phrase.size() > first.size() && startsWith(phrase, first) && phrase[first.size()] == ' ' &&
           startsWith(second, phrase.substr(first.size() + 1));
  };
  if (startsWith(artist, phrase) || startsWith(title, phrase) || thenStarts(artist, title) || thenStarts(title, artist))
    return 0;
  for (const std::string_view word : words)
    if (startsWith(artist, word) || startsWith(title, word)) return 1;
  return 2;
}

std::vector<std::uint32_t> SongSearchIndex::search(QStringView query, std::size_t cap) const {
  std::vector<std::uint32_t> found;
  if (cap == 0 || entries_ == 0) return found;
  // Only the query's words are used, not its runs. phrase keeps every word, even past
  // kMaxQueryWords, for the tier test.
  const std::string folded = searchText(query.left(4096)).words;
  const std::string_view phrase = folded;
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < phrase.size() && words.size() < kMaxQueryWords;) {
    std::size_t end = phrase.find(' ', at);
    if (end == std::string_view::npos) end = phrase.size();
    words.push_back(phrase.substr(at, end - at));
    at = end + 1;
  }
  if (words.empty()) return found;

  // Each distinct word's stretch of postings, the shortest first.
  std::vector<std::string_view> distinct = words;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<Range> ranges;
  for (const std::string_view word : distinct) {
    const Range range = wordsStartingWith(word);
    // Every word must match, so a single word without postings ends the search empty.
    if (range.first == range.last) return found;
    ranges.push_back(range);
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.last - a.first < b.last - b.first; });

  Marks& scratch = threadMarks;
  // Marks are counted per distinct word, so a word typed twice needs only one match.
  const std::uint32_t base = scratch.start(entries_, ranges.size());
  std::uint32_t* marks = scratch.marks.data();
  // A mark climbs by one per range, and only from the previous range's value. An entry listed
  // twice in a range therefore climbs once, and `all` means every distinct word matched.
  for (std::uint32_t p = ranges[0].first; p < ranges[0].last; ++p) marks[postings_[p]] = base;
  for (std::size_t k = 1; k < ranges.size(); ++k) {
    const std::uint32_t had = base + std::uint32_t(k) - 1;
    for (std::uint32_t p = ranges[k].first; p < ranges[k].last; ++p) {
      std::uint32_t& mark = marks[postings_[p]];
      if (mark == had) mark = had + 1;
    }
  }
  const std::uint32_t all = base + std::uint32_t(ranges.size()) - 1;

  // The matches in catalog order: from the first word's few entries, or a
  // pass over every mark when the first word is common.
  std::vector<std::uint32_t> candidates;
  const std::size_t firstCount = ranges[0].last - ranges[0].first;
  // firstCount counts postings, not entries. With 200,000 entries, a first range under 12,500
  // postings is gathered and deduplicated; a larger one scans every mark, already in display
  // order.
  const bool few = firstCount * 16 < entries_;
  if (few) {
    candidates.assign(postings_.begin() + ranges[0].first, postings_.begin() + ranges[0].last);
    std::erase_if(candidates, [&](std::uint32_t entry) { return marks[entry] != all; });
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  }
  std::vector<std::uint32_t> lower[2];
  const auto consider = [&](std::uint32_t entry) {
    const int rank = tier(entry, phrase, words);
    if (rank == 0) {
      found.push_back(entry);
      // Tier-0 results go straight into found, and the scan stops once cap of them are found.
      // Lower tiers are held, at most cap each, and appended tier 1 first.
      return found.size() < cap;
    }
    if (lower[rank - 1].size() < cap) lower[rank - 1].push_back(entry);
    return true;
  };
  if (few) {
    for (const std::uint32_t entry : candidates)
      if (!consider(entry)) break;
  } else {
    for (std::uint32_t entry = 0; entry < entries_; ++entry)
      if (marks[entry] == all && !consider(entry)) break;
  }
  for (const std::vector<std::uint32_t>& more : lower)
    for (std::size_t i = 0; i < more.size() && found.size() < cap; ++i) found.push_back(more[i]);
  return found;
}

// Counts the finished arrays only: finish has freed the build-time ones, and the per-thread marks
// are not included.
std::size_t SongSearchIndex::bytes() const {
  return texts_.capacity() + textAt_.capacity() * sizeof(std::uint32_t) + words_.capacity() +
         (wordEnds_.capacity() + postingAt_.capacity() + postings_.capacity()) * sizeof(std::uint32_t);
}

}  // namespace melvora
