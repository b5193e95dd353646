#include "platform/fileenumeration.h"

#include "common/pathcodec.h"
#include "platform/folderreader.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <string>
#include <vector>
#include <cstring>

namespace melvora {

// The folder is read whole when the enumeration starts, so no folder stays
// open between steps.
struct FindEnumeration {
  QString pattern;
  std::string names;  // each name followed by its NUL
  std::vector<unsigned char> types;
  std::size_t nextName = 0;  // where the next unread name starts
  std::size_t nextIndex = 0;
};

void FindEnumerationCloser::operator()(FindEnumeration* enumeration) const { delete enumeration; }

namespace {

bool nextMatch(FindEnumeration& enumeration, FindData& data) {
  while (enumeration.nextIndex < enumeration.types.size()) {
    const char* name = enumeration.names.data() + enumeration.nextName;
    const unsigned char type = enumeration.types[enumeration.nextIndex++];
    enumeration.nextName += std::strlen(name) + 1;
    if (!matchesPattern(pathFromBytes(name), enumeration.pattern)) continue;
    std::memset(data.name, 0, sizeof data.name);
    std::strncpy(data.name, name, sizeof data.name - 1);
    data.attributes = type == DT_DIR ? kFileAttributeDirectory : kFileAttributeArchive;
    return true;
  }
  return false;
}

}  // namespace

FindHandle findFirstFile(const QByteArray& query, FindData& data) {
  const qsizetype slash = query.lastIndexOf('/');
  if (slash < 0 || query.contains('\0')) return FindHandle();
  const QByteArray folder = query.left(slash + 1);
  FindHandle handle(new FindEnumeration);
  handle->pattern = pathFromBytes(query.mid(slash + 1));
  const int fd = openFolder(folder.constData());
  if (fd < 0) return FindHandle();
  std::vector<char> buffer;
  // A read that fails part way enumerates what was read before it.
  readFolderEntries(fd, buffer, false, [&](const RawFolderEntry& e) {
    handle->names.append(e.name);
    handle->names.push_back('\0');
    handle->types.push_back(e.type);
  });
  close(fd);
  if (!nextMatch(*handle, data)) return FindHandle();
  return handle;
}

bool findNextFile(FindEnumeration& enumeration, FindData& data) { return nextMatch(enumeration, data); }

void findClose(FindHandle& handle) { handle.reset(); }

std::uint32_t getFileAttributes(const QByteArray& path) {
  struct stat info;
  if (path.contains('\0') || stat(path.constData(), &info) != 0) return kInvalidFileAttributes;
  std::uint32_t attributes = S_ISDIR(info.st_mode) ? kFileAttributeDirectory : kFileAttributeArchive;
  struct stat own;
  if (lstat(path.constData(), &own) == 0 && S_ISLNK(own.st_mode)) attributes |= kFileAttributeReparsePoint;
  const qsizetype slash = path.lastIndexOf('/');
  if (path.size() > slash + 1 && path[slash + 1] == '.') attributes |= kFileAttributeHidden;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= kFileAttributeReadOnly;
  return attributes;
}

void FolderListing::clear() {
  opened = skipped = outOfHandles = entriesUnreachable = false;
  error = 0;
  device = 0;
  inode = 0;
  modified = timespec{};
  names.clear();
  ends.clear();
  kinds.clear();
  linkTargets.clear();
}

namespace {

// The file-system type a mount table names for a device ("devtmpfs"
// shares its magic number with tmpfs, where songs may well live).
bool mountedAs(dev_t device, std::string_view type) {
  FILE* table = std::fopen("/proc/self/mountinfo", "re");
  if (!table) return false;
  char* line = nullptr;
  std::size_t capacity = 0;
  bool found = false;
  while (!found && getline(&line, &capacity, table) > 0) {
    unsigned major = 0, minor = 0;
    if (std::sscanf(line, "%*u %*u %u:%u", &major, &minor) != 2 || makedev(major, minor) != device) continue;
    const char* dash = std::strstr(line, " - ");
    if (!dash) continue;
    const std::string_view rest(dash + 3);
    found = rest.substr(0, rest.find(' ')) == type;
  }
  std::free(line);
  std::fclose(table);
  return found;
}

}  // namespace

bool FolderReadContext::isPseudoFileSystem(int fd, dev_t device) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case 0x62656570UL:  // configfs
    case 0x65735543UL:  // fusectl
    case 0x19800202UL:  // mqueue
    case HUGETLBFS_MAGIC:
    case BINFMTFS_MAGIC:
      return true;
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
      return mountedAs(device, "devtmpfs");
    default:
      return false;
  }
}

namespace {

// File systems whose folder read fills the buffer as far as the folder
// goes: a read that left room for another entry reached the end.
bool readsWholeFolders(int fd) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3, ext4
    case TMPFS_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

const FolderReadContext::Device& FolderReadContext::device(int fd, dev_t device) {
  for (const Device& known : known_)
    if (known.id == device) return known;
  known_.push_back({device, isPseudoFileSystem(fd, device), readsWholeFolders(fd)});
  return known_.back();
}

void FolderReadContext::read(const QByteArray& path, FolderListing& out) {
  out.clear();
  // Too long a path cannot be opened through its full text either.
  if (path.contains('\0') || path.size() >= PATH_MAX) return;
  int fd = openFolder(path.constData());
  // Out of handles: others are reading and give theirs back soon. Once a
  // wait of 2 s went unanswered, the process holds them all; do not wait
  // that long again.
  const int waits = starved_ ? 10 : 2000;
  for (int wait = 0; (fd == -EMFILE || fd == -ENFILE) && wait < waits; ++wait) {
    usleep(1000);
    fd = openFolder(path.constData());
  }
  if (fd < 0) {
    out.outOfHandles = starved_ = fd == -EMFILE || fd == -ENFILE;
    out.error = -fd;
    return;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    out.error = errno;
    close(fd);
    return;
  }
  out.opened = true;
  out.device = info.st_dev;
  out.inode = info.st_ino;
  out.modified = info.st_mtim;
  const Device& kind = device(fd, info.st_dev);
  if (info.st_dev != enterPseudo_ && kind.pseudo) {
    out.skipped = true;
    close(fd);
    return;
  }
  // Without search permission the names can be listed but none of them can
  // be looked at, so every entry reads as unreadable.
  bool entriesReadable = true;
  if ((info.st_mode & 0111) != 0111) entriesReadable = faccessat(AT_FDCWD, path.constData(), X_OK, AT_EACCESS) == 0;
  out.entriesUnreachable = !entriesReadable;
  const std::size_t pathSize = std::size_t(path.size());
  // Read errors part way keep what was read before them.
  readFolderEntries(fd, buffer_, kind.readsWhole, [&](const RawFolderEntry& item) {
    if (isDotOrDotDot(item.name.data())) return;
    FolderListing::Kind entryKind = FolderListing::Kind::File;
    if (!entriesReadable || pathSize + item.name.size() >= PATH_MAX) {
      entryKind = FolderListing::Kind::Unreadable;
    } else if (item.type == DT_DIR) {
      entryKind = FolderListing::Kind::Folder;
    } else if (item.type == DT_LNK || item.type == DT_UNKNOWN) {
      struct stat entry;
      bool link = item.type == DT_LNK;
      if (!link) {  // the folder gave no type: the entry itself tells
        if (fstatat(fd, item.name.data(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
          entryKind = FolderListing::Kind::Unreadable;
        else if (S_ISDIR(entry.st_mode))
          entryKind = FolderListing::Kind::Folder;
        else
          link = S_ISLNK(entry.st_mode);
      }
      if (link) {
        if (fstatat(fd, item.name.data(), &entry, 0) != 0) {
          entryKind = FolderListing::Kind::Unreadable;
        } else if (S_ISDIR(entry.st_mode)) {
          entryKind = FolderListing::Kind::LinkedFolder;
          out.linkTargets.push_back({entry.st_dev, entry.st_ino});
        }
      }
    }
    out.names.append(item.name);
    out.ends.push_back(std::uint32_t(out.names.size()));
    out.kinds.push_back(entryKind);
  });
  close(fd);
}

}  // namespace melvora
