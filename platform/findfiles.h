// File enumeration as the disk search knows it from its original platform,
// over POSIX: a first/next/close enumeration of one folder filtered by a
// wildcard pattern, and an attribute read of a full path.
//
// Pattern grammar (matchesPattern): `*` any run of characters (none
// included), `?` exactly one character, every other character itself with
// letter case ignored. A pattern ending in ".*" also matches a name that
// matches the part before it, so "*.*" matches every name, dotless ones too.
//
// The enumeration yields every entry of the folder whose name matches,
// folders, "." and ".." included, in the file system's own order.
// getFileAttributes follows symbolic links for the folder bit and reports
// kInvalidFileAttributes (all bits set) when the path cannot be read.
//
// FolderReader is the fast primitive of the same facts: one pass over a
// folder with the entry kinds the directory itself reports, asking the file
// system only for links and unknown kinds.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace melvora {

inline constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kFileAttributeHidden = 0x02;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeArchive = 0x20;
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;

bool matchesPattern(QStringView name, QStringView pattern);

// The enumeration record: only the name field is ever read by the search.
// It is a fixed, NUL-terminated field as on the original platform.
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

// One folder read in a single pass. Names are the raw 8-bit names.
class FolderReader {
 public:
  enum class Kind { File, Folder, Unreadable };
  struct Entry {
    std::string_view name;
    Kind kind;
  };

  // Opens the folder `path` (its full path, ending in "/"). With an open
  // `parent` reader whose folder holds the entry `name` naming this folder,
  // it is opened from there, saving the walk down the whole path; the
  // result is the same. `path` must stay unchanged while the reader lives
  // (links are read through it). `buffer` holds the names read; readers may
  // share one as long as only the newest still reads.
  FolderReader(const QByteArray& path, std::vector<char>& buffer, const FolderReader* parent = nullptr,
               std::string_view name = {});
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  // Next entry other than "." and ".."; false at the end or on error.
  bool next(Entry& entry);

 private:
  Kind kindByPath(std::string_view name);

  const QByteArray& path_;
  std::vector<char>& buffer_;
  int fd_ = -1;
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
  bool ended_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool entriesReadable_ = true;
  QByteArray scratch_;
};

}  // namespace melvora
