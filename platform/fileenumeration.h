// File enumeration in the form the disk search's step-by-step reference
// walks with, over POSIX: a first/next/close enumeration of one folder filtered by a
// wildcard pattern, and an attribute read of a full path.
//
// Patterns follow common/wildcard.h. The enumeration yields every entry of
// the folder whose name matches,
// folders, "." and ".." included, in the file system's own order.
// getFileAttributes follows symbolic links for the folder bit, sets
// kFileAttributeReparsePoint on the link itself, and reports
// kInvalidFileAttributes (all bits set) when the path cannot be read.
//
// FolderReadContext::read is the fast primitive of the same facts: one
// pass over a folder with the entry kinds the directory itself reports,
// asking the file system only for links and unknown kinds.
#pragma once

#include "common/wildcard.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <sys/types.h>

#include <ctime>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace melvora {

inline constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kFileAttributeHidden = 0x02;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeArchive = 0x20;
inline constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;  // a symbolic link
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;

// The enumeration record: only the name field is ever read by the search.
// It is a fixed, NUL-terminated field.
struct FindData {
  std::uint32_t attributes = 0;
  char name[260] = {};
  char shortName[14] = {};
};

struct FindEnumeration;
struct FindEnumerationCloser {
  void operator()(FindEnumeration* enumeration) const;
};
// Empty (the "invalid handle") when nothing matched or the folder could not
// be read.
using FindHandle = std::unique_ptr<FindEnumeration, FindEnumerationCloser>;

// `query` is a folder path followed by a pattern ("/music/*.avi"); the part
// after the last "/" is the pattern.
FindHandle findFirstFile(const QByteArray& query, FindData& data);
bool findNextFile(FindEnumeration& enumeration, FindData& data);
void findClose(FindHandle& handle);

std::uint32_t getFileAttributes(const QByteArray& path);

// One folder read whole and closed again, so a walk holds no folder open
// between reads and no limit on open handles can cut a deep tree. Names
// are the raw 8-bit names.
struct FolderListing {
  // File: anything that is not a folder, a link to one included.
  // LinkedFolder: a symbolic link to a folder (its target in linkTargets).
  enum class Kind : unsigned char { File, Folder, LinkedFolder, Unreadable };
  struct Target {
    dev_t device;
    ino_t inode;
  };

  bool opened = false;   // false: missing, not a folder or not readable
  bool skipped = false;  // on a kernel pseudo file system that may not be entered: no entries read
  bool outOfHandles = false;  // not opened: the process could open no more files
  bool entriesUnreachable = false;  // names listed, but no search permission to look at them
  int error = 0;         // the errno when not opened
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};  // when its entries last changed, as read with them
  std::string names;                // the names one after another
  std::vector<std::uint32_t> ends;  // where each name ends in `names`
  std::vector<Kind> kinds;
  std::vector<Target> linkTargets;  // the folder each LinkedFolder entry leads to, in their order

  std::size_t size() const { return ends.size(); }
  std::string_view name(std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(names.data() + begin, ends[i] - begin);
  }
  void clear();
};

// What one reading thread keeps between reads: its buffer and what it
// learnt about file systems.
class FolderReadContext {
 public:
  // Folders on a kernel pseudo file system (proc, sysfs, devtmpfs, cgroup,
  // ...) are read only on `enterPseudoDevice` (the search's own start).
  explicit FolderReadContext(dev_t enterPseudoDevice = dev_t(-1)) : enterPseudo_(enterPseudoDevice) {}

  // Reads the folder `path` (its full path, ending in "/") into `out`:
  // every entry other than "." and "..", in the file system's order, with
  // its kind (a link to a folder is a LinkedFolder, any other link counts
  // as what it points at; one that cannot be looked at is Unreadable, as
  // is every entry of a folder without search permission and every entry
  // whose full path is too long).
  void read(const QByteArray& path, FolderListing& out);

  static bool isPseudoFileSystem(int fd, dev_t device);

 private:
  struct Device {
    dev_t id;
    bool pseudo;
    bool readsWhole;
  };
  const Device& device(int fd, dev_t device);

  dev_t enterPseudo_;
  std::vector<char> buffer_;
  std::vector<Device> known_;
  bool starved_ = false;
};

}  // namespace melvora
