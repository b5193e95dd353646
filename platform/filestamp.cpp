/*
 * One stat call gives a regular file's size and its modification time folded into a single
 * nanosecond count; empty paths, embedded NULs, failed stats and anything not a regular file give
 * nullopt.
 */
#include "platform/filestamp.h"

#include <sys/stat.h>

namespace melvora {

std::optional<FileStamp> readFileStamp(const QByteArray& path) {
  struct stat info{};
  if (path.isEmpty() || path.contains('\0') || ::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return FileStamp{static_cast<qint64>(info.st_size),
                   static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

}  // namespace melvora
