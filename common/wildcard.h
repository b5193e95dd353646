// File-name patterns, as the search and the folder enumeration take them:
// `*` any run of characters (none included), `?` exactly one character,
// every other character itself with letter case ignored. A pattern ending
// in ".*" also matches a name that matches the part before it, so "*.*"
// matches every name, dotless ones too.
#pragma once

#include <QStringView>

#include <cstddef>

namespace melvora {

// The rule above over any indexable text (QStringView, std::string_view);
// `same(patternChar, nameChar)` compares one ordinary character with letter
// case ignored. Works in place, without copies, for the disk search's
// byte-level names.
template <class Text, class Same>
bool matchesPattern(const Text& name, const Text& pattern, Same same) {
  // `*` and `?` over the first `length` characters of the pattern; a failed
  // run after a `*` starts again one character further.
  const auto wildcard = [&](std::size_t length) {
    std::size_t n = 0, p = 0, starN = 0;
    bool star = false;
    std::size_t starP = 0;
    const std::size_t size = std::size_t(name.size());
    while (n < size) {
      if (p < length && pattern[p] == u'*') {
        star = true;
        starP = p++;
        starN = n;
      } else if (p < length && (pattern[p] == u'?' || same(pattern[p], name[n]))) {
        ++n;
        ++p;
      } else if (star) {
        p = starP + 1;
        n = ++starN;
      } else {
        return false;
      }
    }
    while (p < length && pattern[p] == u'*') ++p;
    return p == length;
  };
  const std::size_t length = std::size_t(pattern.size());
  if (wildcard(length)) return true;
  return length >= 2 && pattern[length - 2] == u'.' && pattern[length - 1] == u'*' && wildcard(length - 2);
}

// The rule for names as common/pathcodec.h holds them.
bool matchesPattern(QStringView name, QStringView pattern);

}  // namespace melvora
