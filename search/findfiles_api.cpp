#include "search/findfiles_api.h"

#include "platform/controls/reportlistmodel.h"
#include "platform/findfiles.h"

#include <QFile>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace melvora {

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool asciiWildcard(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0, starN = 0;
  std::size_t starP = std::string_view::npos;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == asciiLower(name[n]))) {
      ++n;
      ++p;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The pattern, with a byte-level shortcut for the usual case of plain ASCII
// names and patterns; anything else goes through the platform's matcher.
class Pattern {
 public:
  explicit Pattern(const QString& pattern) : text_(pattern) {
    const QByteArray bytes = pattern.toUtf8();
    ascii_ = isAscii(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (ascii_)
      for (char c : bytes) lowered_.push_back(asciiLower(c));
  }

  bool matches(std::string_view name) const {
    if (ascii_ && isAscii(name)) {
      const std::string_view pattern(lowered_);
      if (asciiWildcard(name, pattern)) return true;
      return pattern.ends_with(".*") && asciiWildcard(name, pattern.substr(0, pattern.size() - 2));
    }
    return matchesPattern(QFile::decodeName(QByteArray(name.data(), qsizetype(name.size()))), text_);
  }

 private:
  QString text_;
  std::string lowered_;
  bool ascii_ = false;
};

class Walker {
 public:
  Walker(ReportListModel& list, const QString& pattern, std::int64_t& files, std::int64_t& dirs)
      : list_(list), pattern_(pattern), files_(files), dirs_(dirs) {}

  void run(const QString& folder) {
    pathText_ = folder;
    path_ = QFile::encodeName(folder);
    walk();
  }

 private:
  void walk() {
    // Subfolder names of this level, in the order found.
    std::string names;
    std::vector<std::size_t> ends;
    {
      FolderReader reader(path_);
      if (!reader.isOpen()) return;
      const std::pair<dev_t, ino_t> self(reader.device(), reader.inode());
      for (const auto& ancestor : descent_)
        if (ancestor == self) return;
      descent_.push_back(self);
      FolderReader::Entry entry;
      while (reader.next(entry)) {
        if (entry.kind != FolderReader::Kind::File) {
          names.append(entry.name);
          ends.push_back(names.size());
          ++dirs_;
        } else if (pattern_.matches(entry.name)) {
          ++files_;
          addRow(entry.name);
        }
      }
    }
    const qsizetype pathLength = path_.size();
    const qsizetype textLength = pathText_.size();
    std::size_t begin = 0;
    for (std::size_t end : ends) {
      const std::string_view name(names.data() + begin, end - begin);
      begin = end;
      path_.append(name.data(), qsizetype(name.size())).append('/');
      appendDecoded(pathText_, name);
      pathText_.append(u'/');
      walk();
      path_.truncate(pathLength);
      pathText_.truncate(textLength);
    }
    descent_.pop_back();
  }

  static void appendDecoded(QString& to, std::string_view name) {
    if (isAscii(name)) {
      to.append(QLatin1StringView(name.data(), qsizetype(name.size())));
    } else {
      to.append(QFile::decodeName(QByteArray(name.data(), qsizetype(name.size()))));
    }
  }

  void addRow(std::string_view name) {
    name_.truncate(0);
    appendDecoded(name_, name);
    qsizetype nameLength = name_.size();
    while (nameLength > 0 && name_[nameLength - 1] == u' ') --nameLength;
    rowPath_.truncate(0);
    rowPath_.append(pathText_).append(QStringView(name_).left(nameLength));
    qsizetype pathLength = rowPath_.size();
    while (pathLength > 0 && rowPath_[pathLength - 1] == u' ') --pathLength;

    char16_t digits[24];
    int n = 0;
    for (quint64 value = quint64(list_.count()) + 1; value != 0; value /= 10) digits[n++] = char16_t(u'0' + value % 10);
    char16_t number[24];
    for (int i = 0; i < n; ++i) number[i] = digits[n - 1 - i];
    list_.addRow({QStringView(number, n), QStringView(name_).left(nameLength), QStringView(rowPath_).left(pathLength)});
  }

  ReportListModel& list_;
  Pattern pattern_;
  std::int64_t& files_;
  std::int64_t& dirs_;
  QByteArray path_;
  QString pathText_;
  QString name_;
  QString rowPath_;
  std::vector<std::pair<dev_t, ino_t>> descent_;
};

}  // namespace

void FindFilesAPI(ReportListModel& list, QString& path, const QString& SearchStr, std::int64_t& FileCount,
                  std::int64_t& DirCount) {
  if (!path.endsWith(u'/')) path.append(u'/');
  struct Batch {
    ReportListModel& list;
    explicit Batch(ReportListModel& l) : list(l) { list.beginBatch(); }
    ~Batch() { list.endBatch(); }
  } batch(list);
  Walker(list, SearchStr, FileCount, DirCount).run(path);
}

}  // namespace melvora
