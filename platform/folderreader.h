// Reading one folder for the folder and file lists, and the order they
// show it in: by name with letter case ignored, ties broken by the exact
// spelling, so the order is the same on every machine and in every locale
// (the numbering of a folder by the rename button walks it top to bottom).
//
// Names and folders are held as common/pathcodec.h holds them, so a name
// that is not UTF-8 reaches the disk again byte for byte; what a list shows
// is displayPath of it.
#pragma once

#include <QString>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace melvora {

// Raw folder reading, the one place every reader of a folder goes through
// (the lists, the step-by-step enumeration, the disk search). Names are the
// disk's bytes; what a caller hides or how it sorts is its own rule.

// One entry as the folder itself reports it: `type` is the DT_* value
// (DT_UNKNOWN on file systems that do not say), `name` lives only until
// the next entry is handed over.
struct RawFolderEntry {
  std::string_view name;
  unsigned char type;
  ino64_t inode;
};

inline bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens `path` (NUL-terminated bytes) for reading its entries: the
// descriptor, or -errno when it is missing, not a folder or not readable.
inline int openFolder(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

// Hands every entry of the open folder `fd`, "." and ".." included, to
// `onEntry(const RawFolderEntry&)` in the file system's own order. `buffer`
// is kept between calls (a reading thread reuses one). `stopOnShortRead`:
// the file system fills a read as far as the folder goes, so a read that
// left room for the longest entry reached the end (saves a call per
// folder). 0 when read to the end, else the errno of the failed read.
template <class OnEntry>
int readFolderEntries(int fd, std::vector<char>& buffer, bool stopOnShortRead, OnEntry&& onEntry) {
  if (buffer.size() < 32768) buffer.resize(32768);
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) return errno;
    for (std::size_t at = 0; at < std::size_t(got);) {
      const auto* item = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += item->d_reclen;
      onEntry(RawFolderEntry{std::string_view(item->d_name), item->d_type, item->d_ino});
    }
    if (stopOnShortRead && std::size_t(got) + sizeof(dirent64) + NAME_MAX < buffer.size()) return 0;
  }
}

enum class EntryKind {
  Files,    // regular files, hidden ones included, links to files too
  Folders,  // subfolders, links to folders too; hidden ones left out
};

// The sorted names of one kind in `folder`; nullopt when the folder cannot
// be read.
std::optional<QStringList> readEntries(const QString& folder, EntryKind kind);

// Sorts names in list order.
void sortNames(QStringList& names);

// `folder` and `name` joined with one "/" ("/" + "a" gives "/a").
QString childPath(const QString& folder, const QString& name);

// An absolute folder path written plainly: relative paths taken from the
// current folder, "." and ".." parts resolved by name, no doubled or closing
// "/" ("/" for the root). Works on the text alone, kept bytes and all.
QString cleanFolderPath(const QString& path);

// The process's current folder, exactly as the disk names it.
QString currentFolder();

// The folder reading the file browser's lists go through, and the folder a
// browser starts on.
class IFolderReader {
 public:
  virtual ~IFolderReader() = default;
  // As readEntries above.
  virtual std::optional<QStringList> entries(const QString& folder, EntryKind kind) = 0;
  // The folder a browser starts on.
  virtual QString startFolder() = 0;
};

// The real one: the disk, starting on `start`, or on the process's current
// folder when none is given.
class DiskFolderReader final : public IFolderReader {
 public:
  explicit DiskFolderReader(QString start = QString()) : start_(std::move(start)) {}
  std::optional<QStringList> entries(const QString& folder, EntryKind kind) override {
    return readEntries(folder, kind);
  }
  QString startFolder() override { return start_.isEmpty() ? currentFolder() : start_; }

 private:
  QString start_;
};

}  // namespace melvora
