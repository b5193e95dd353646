// Searching the song library as someone types: how texts are folded and cut
// into words, and the index a catalog builds once so that a keystroke over
// 200,000 songs answers in a few milliseconds.
//
// Folding: Unicode compatibility decomposition (NFKD, Qt's normalisation),
// combining marks dropped, then case folding. "Beyoncé", "BEYONCÉ" and
// "beyonce" fold alike, and so do full-width letters and ligatures.
// Letters that do not decompose stay themselves ("ø", "ß", "ł").
//
// Words: runs of letters and digits. An apostrophe inside a word is
// dropped ("Don't" is "dont"); any other character splits words, and a run
// of pieces without a space between them is also a word as a whole
// ("AC/DC" gives "ac", "dc" and "acdc"; "P!nk" gives "p", "nk", "pnk").
//
// Matching: every word of the query must be the start of a word of the
// song's artist or title, in any order ("queen bohem", "bohem queen").
// The start of a word, not any part of it: people type a word from its
// beginning, letters matched inside words would flood a short query with
// unrelated songs ("ore" in "Forever", "Lorelei"), and a sorted word list
// finds every word with a given start by one binary search. Scripts
// written without spaces (Chinese, Japanese) are found from the start of a
// run only. A query without a word finds nothing.
//
// Ranking, best first:
//   0. the artist or the title starts with the query as typed, or the
//      artist and the title together do ("queen bohem" for Queen's
//      "Bohemian Rhapsody");
//   1. the artist or the title starts with one of the query's words;
//   2. every other match.
// Ties keep the catalog's order (by display text). At most `cap` results.
//
// Threads: building is one thread's work; a finished index is read-only
// and may be searched from any number of threads at once (each thread
// keeps its own scratch marks).
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace melvora {

// The folded form of a text (see above).
QString foldForSearch(QStringView text);

// A text as the index holds it: its folded words in order, joined by
// single spaces (UTF-8), and each run of several words without a space
// between them as one word.
struct SearchText {
  std::string words;
  std::vector<std::string> runs;
};
SearchText searchText(QStringView text);

// The words of a text, folded, in order (without the whole-run forms).
std::vector<QString> searchWords(QStringView text);

class SongSearchIndex {
 public:
  // The next entry's artist and title; entries are numbered from 0 in the
  // order added.
  void add(const SearchText& artist, const SearchText& title);
  // Builds the word list; nothing may be added after it.
  void finish();

  std::size_t size() const { return entries_; }

  // The entries matching `query`, best first, at most `cap` of them.
  std::vector<std::uint32_t> search(QStringView query, std::size_t cap) const;

  // Memory held (for the benchmark).
  std::size_t bytes() const;

 private:
  struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view word) const { return std::hash<std::string_view>()(word); }
  };
  struct Range {
    std::uint32_t first;  // of postings_
    std::uint32_t last;
  };
  Range wordsStartingWith(std::string_view start) const;
  int tier(std::uint32_t entry, std::string_view phrase, const std::vector<std::string_view>& words) const;
  std::uint32_t wordId(std::string_view word);

  std::size_t entries_ = 0;
  // Each entry's folded artist, then its folded title, words joined by one
  // space: entry i's artist is [textAt_[2i], textAt_[2i+1]), its title
  // [textAt_[2i+1], textAt_[2i+2]).
  std::string texts_;
  std::vector<std::uint32_t> textAt_{0};
  // The word list, sorted: word w is [wordEnds_[w-1], wordEnds_[w]) of
  // words_, and the entries holding it (ascending) are
  // [postingAt_[w], postingAt_[w+1]) of postings_; so the entries of a run
  // of words are one stretch of postings_.
  std::string words_;
  std::vector<std::uint32_t> wordEnds_;
  std::vector<std::uint32_t> postingAt_;
  std::vector<std::uint32_t> postings_;

  // While adding: each word once, and every entry's words.
  std::unordered_map<std::string, std::uint32_t, WordHash, std::equal_to<>> ids_;
  std::vector<std::string_view> byId_;
  std::vector<std::uint32_t> entryWords_;
  std::vector<std::uint32_t> entryWordsAt_{0};
};

}  // namespace melvora
