/*
 * Walks a folder tree depth first and adds a report-list row for every file whose name matches a
 * wildcard pattern. FindFilesAPI opens a batch on the list, and a Walker then recurses from the
 * start folder. The Walker keeps a byte path for opening folders and a decoded path for display,
 * lengthening both for each subfolder and cutting them back after it. Pattern decides each match.
 */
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

// Case-insensitive glob over bytes, where '?' takes any one byte and '*' takes any run. The
// pattern must already be lowercase, because only the name is lowered here. On a mismatch, the
// last star absorbs one more name byte. For example, "ab.avi" against "*.avi" retries from n=1 and
// then n=2, where ".avi" matches.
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
// The pattern, with byte-level shortcuts for plain ASCII names and patterns
// (match everything, or "*" followed by a fixed ending such as "*.avi");
// anything else goes through the platform's matcher.
class Pattern {
 public:
  // A non-ASCII pattern never fills lowered_, so every match uses the platform matcher. A trailing
  // ".*" is ignored in the all-stars test, so "*" and "*.*" set all_. A leading star with no later
  // wildcard, as in "*.avi", stores ".avi" as ending_.
  explicit Pattern(const QString& pattern) : text_(pattern) {
    const QByteArray bytes = pattern.toUtf8();
    ascii_ = isAscii(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!ascii_) return;
    for (char c : bytes) lowered_.push_back(asciiLower(c));
    std::string_view body(lowered_);
    if (body.ends_with(".*")) body.remove_suffix(2);
    if (!body.empty() && body.find_first_not_of('*') == std::string_view::npos) {
      all_ = true;  // "*", "*.*"
    } else if (lowered_.size() > 1 && lowered_[0] == '*' && lowered_.find_first_of("*?", 1) == std::string::npos) {
      ending_ = lowered_.substr(1);
    }
  }

  bool matches(std::string_view name) const {
    if (all_) return true;
    // The byte path is used only when both the pattern and the name are ASCII.
    if (ascii_ && isAscii(name)) {
      if (!ending_.empty()) {
        if (name.size() < ending_.size()) return false;
        const std::size_t at = name.size() - ending_.size();
        for (std::size_t i = 0; i < ending_.size(); ++i)
          if (asciiLower(name[at + i]) != ending_[i]) return false;
        return true;
      }
      const std::string_view pattern(lowered_);
      if (asciiWildcard(name, pattern)) return true;
      // On this second try, "song.*" also takes "song", which has no extension at all.
      return pattern.ends_with(".*") && asciiWildcard(name, pattern.substr(0, pattern.size() - 2));
    }
    return matchesPattern(QFile::decodeName(QByteArray(name.data(), qsizetype(name.size()))), text_);
  }

 private:
  QString text_;
  std::string lowered_;
  std::string ending_;
  bool ascii_ = false;
  bool all_ = false;
};

class Walker {
 public:
  Walker(ReportListModel& list, const QString& pattern, std::int64_t& files, std::int64_t& dirs)
      : list_(list), pattern_(pattern), files_(files), dirs_(dirs) {}

  void run(const QString& folder) {
    pathText_ = folder;
    path_ = QFile::encodeName(folder);
    walk(nullptr, {});
  }

 private:
  void walk(const FolderReader* parent, std::string_view nameInParent) {
    // Kept open while its subfolders are walked, which open from it.
    FolderReader reader(path_, buffer_, parent, nameInParent);
    if (!reader.isOpen()) return;
    // The folder is left at once if its device and inode are already on the descent path, so a
    // link loop ends.
    const std::pair<dev_t, ino_t> self(reader.device(), reader.inode());
    for (const auto& ancestor : descent_)
      if (ancestor == self) return;
    descent_.push_back(self);
    // addRow creates this folder's row at its first matching file, so a folder without matches
    // gets no row.
    folder_ = UINT32_MAX;

    // Subfolder names of this level, in the order found.
    std::string names;
    // Subfolder names are stored as one string plus end offsets and walked after reading ends.
    // This way, every file row of this folder is added while folder_ still refers to it.
    std::vector<std::size_t> ends;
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

    // The saved lengths let each subfolder's suffix be cut off after its walk, so the next sibling
    // starts from this folder.
    const qsizetype pathLength = path_.size();
    const qsizetype textLength = pathText_.size();
    std::size_t begin = 0;
    for (std::size_t end : ends) {
      const std::string_view name(names.data() + begin, end - begin);
      begin = end;
      path_.append(name.data(), qsizetype(name.size())).append('/');
      appendDecoded(pathText_, name);
      pathText_.append(u'/');
      walk(&reader, name);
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

  // Trailing spaces are dropped. An ASCII name is passed as a Latin-1 view, while any other name
  // is first decoded into the reused name_.
  void addRow(std::string_view name) {
    if (folder_ == UINT32_MAX) folder_ = list_.addFolder(pathText_);
    std::string_view trimmed = name;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    if (isAscii(trimmed)) {
      list_.addFileRow(folder_, QLatin1StringView(trimmed.data(), qsizetype(trimmed.size())));
      return;
    }
    name_ = QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())));
    qsizetype length = name_.size();
    while (length > 0 && name_[length - 1] == u' ') --length;
    list_.addFileRow(folder_, QStringView(name_).left(length));
  }

  ReportListModel& list_;
  Pattern pattern_;
  std::int64_t& files_;
  std::int64_t& dirs_;
  QByteArray path_;
  QString pathText_;
  QString name_;
  quint32 folder_ = UINT32_MAX;  // the current folder's id in the list, once it has a row
  std::vector<std::pair<dev_t, ino_t>> descent_;
  std::vector<char> buffer_;
};

}  // namespace

void FindFilesAPI(ReportListModel& list, QString& path, const QString& SearchStr, std::int64_t& FileCount,
                  std::int64_t& DirCount) {
  // The closing slash is also written into the caller's string, and subfolder names are appended
  // after it.
  if (!path.endsWith(u'/')) path.append(u'/');
  // endBatch runs in the destructor, whichever way the walk ends.
  struct Batch {
    ReportListModel& list;
    explicit Batch(ReportListModel& l) : list(l) { list.beginBatch(); }
    ~Batch() { list.endBatch(); }
  } batch(list);
  Walker(list, SearchStr, FileCount, DirCount).run(path);
}

}  // namespace melvora
