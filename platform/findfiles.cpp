/*
 * Runs the first/next/close enumeration over opendir and readdir. A FindEnumeration holds the open
 * folder stream and the decoded pattern, and the handle's deleter closes the stream. findFirstFile
 * splits the query at its last "/" and already hands back the first match. getFileAttributes maps
 * one stat onto the attribute bits. FolderReader reads entries in bulk with getdents64 into a
 * caller's buffer, keeping its place in filled_ and at_ across next calls, and stats by path only
 * for links and unknown types.
 */
#include "platform/findfiles.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <cstring>

namespace melvora {

namespace {

char16_t fold(QChar c) { return c.toCaseFolded().unicode(); }

// Backtracks only to the latest '*': starP remembers it and starN the name position it stopped at,
// and on a mismatch the star swallows one more character. "abc" against "a*c": the star at p=1
// sets starN=1, 'c' fails on 'b', so n becomes 2 and 'c' matches 'c'.
bool wildcardMatch(QStringView name, QStringView pattern) {
  qsizetype n = 0, p = 0, starP = -1, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || fold(pattern[p]) == fold(name[n]))) {
      ++n;
      ++p;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

bool matchesPattern(QStringView name, QStringView pattern) {
  if (wildcardMatch(name, pattern)) return true;
  // For "README" with "*.*" the first match fails for want of a '.', and the chopped pattern "*"
  // then matches.
  return pattern.endsWith(u".*") && wildcardMatch(name, pattern.chopped(2));
}

struct FindEnumeration {
  DIR* dir = nullptr;
  QString pattern;
  ~FindEnumeration() {
    if (dir) closedir(dir);
  }
};

void FindEnumerationCloser::operator()(FindEnumeration* enumeration) const { delete enumeration; }

namespace {

bool nextMatch(FindEnumeration& enumeration, FindData& data) {
  while (const dirent* entry = readdir(enumeration.dir)) {
    // Names are decoded before matching, so the pattern is compared as text; "." and ".." come
    // through when they match.
    if (!matchesPattern(QFile::decodeName(entry->d_name), enumeration.pattern)) continue;
    std::memset(data.name, 0, sizeof data.name);
    // The memset leaves the last byte NUL, so a name over 259 bytes is cut short but stays
    // terminated.
    std::strncpy(data.name, entry->d_name, sizeof data.name - 1);
    // Every type other than DT_DIR, links and DT_UNKNOWN included, is reported as an archive.
    data.attributes = entry->d_type == DT_DIR ? kFileAttributeDirectory : kFileAttributeArchive;
    return true;
  }
  return false;
}

}  // namespace

FindHandle findFirstFile(const QByteArray& query, FindData& data) {
  const qsizetype slash = query.lastIndexOf('/');
  // Without a "/" there is no folder part, so the empty handle comes back.
  if (slash < 0 || query.contains('\0')) return FindHandle();
  const QByteArray folder = query.left(slash + 1);
  FindHandle handle(new FindEnumeration);
  handle->pattern = QFile::decodeName(query.mid(slash + 1));
  handle->dir = opendir(folder.constData());
  // Returning the empty handle destroys the enumeration, and its destructor closes any stream
  // already opened.
  if (!handle->dir || !nextMatch(*handle, data)) return FindHandle();
  return handle;
}

bool findNextFile(FindEnumeration& enumeration, FindData& data) { return nextMatch(enumeration, data); }

void findClose(FindHandle& handle) { handle.reset(); }

std::uint32_t getFileAttributes(const QByteArray& path) {
  struct stat info;
  if (path.contains('\0') || stat(path.constData(), &info) != 0) return kInvalidFileAttributes;
  std::uint32_t attributes = S_ISDIR(info.st_mode) ? kFileAttributeDirectory : kFileAttributeArchive;
  const qsizetype slash = path.lastIndexOf('/');
  // A last part starting with '.' counts as hidden; with no "/", slash is -1 and index 0 is
  // checked ("a/.x": slash=1, path[2] is '.').
  if (path.size() > slash + 1 && path[slash + 1] == '.') attributes |= kFileAttributeHidden;
  // Only the owner's write bit decides read-only.
  if ((info.st_mode & S_IWUSR) == 0) attributes |= kFileAttributeReadOnly;
  return attributes;
}

FolderReader::FolderReader(const QByteArray& path, std::vector<char>& buffer, const FolderReader* parent,
                           std::string_view name)
    : path_(path), buffer_(buffer) {
  // Too long a path cannot be opened through its full text either.
  if (path.contains('\0') || path.size() >= PATH_MAX) return;
  int fd = -1;
  if (parent && parent->fd_ >= 0 && !name.empty()) {
    const std::string entry(name);
    fd = openat(parent->fd_, entry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only running out of descriptors falls back to opening by full path; any other openat failure
    // leaves the reader closed.
    if (fd < 0 && errno != EMFILE && errno != ENFILE) return;
  }
  if (fd < 0) fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  // Without search permission the names can be listed but none of them can
  // be looked at, so every entry reads as unreadable.
  if ((info.st_mode & 0111) != 0111) entriesReadable_ = faccessat(AT_FDCWD, path.constData(), X_OK, AT_EACCESS) == 0;
  // The shared buffer only grows, never shrinks, so an older reader's buffer is never cut under
  // it.
  if (buffer_.size() < 32768) buffer_.resize(32768);
}

FolderReader::~FolderReader() {
  if (fd_ >= 0) close(fd_);
}

bool FolderReader::next(Entry& entry) {
  if (fd_ < 0) return false;
  for (;;) {
    if (at_ >= filled_) {
      // Once a read returned nothing, ended_ keeps later calls from reading again.
      if (ended_) return false;
      const ssize_t got = getdents64(fd_, buffer_.data(), buffer_.size());
      if (got <= 0) {
        ended_ = true;
        return false;
      }
      filled_ = std::size_t(got);
      at_ = 0;
    }
    const auto* item = reinterpret_cast<const dirent64*>(buffer_.data() + at_);
    // d_reclen steps to the next record; names are not fixed size.
    at_ += item->d_reclen;
    if (isDotOrDotDot(item->d_name)) continue;
    const std::string_view name(item->d_name);
    entry.name = name;
    // A full path reaching PATH_MAX could not be stat'ed, so it is reported unreadable instead.
    if (!entriesReadable_ || std::size_t(path_.size()) + name.size() >= PATH_MAX) {
      entry.kind = Kind::Unreadable;
      return true;
    }
    switch (item->d_type) {
      case DT_DIR:
        entry.kind = Kind::Folder;
        break;
      case DT_LNK:
      case DT_UNKNOWN:
        entry.kind = kindByPath(name);
        break;
      default:
        entry.kind = Kind::File;
        break;
    }
    return true;
  }
}

FolderReader::Kind FolderReader::kindByPath(std::string_view name) {
  scratch_ = path_;
  scratch_.append(name.data(), qsizetype(name.size()));
  struct stat info;
  // stat follows links: a link to a folder is a Folder, a broken link Unreadable.
  if (stat(scratch_.constData(), &info) != 0) return Kind::Unreadable;
  return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::File;
}

}  // namespace melvora
