// Emptying the kernel's page cache before a cold run, so the next reads
// come from the disk. Needs root; otherwise the caller says the cold figure
// is skipped, with the reason given.
#pragma once

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace melvora::bench {

inline bool dropPageCache(QByteArray& why) {
  sync();
  const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0 || write(fd, "3\n", 2) != 2) {
    why = std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  return true;
}

}  // namespace melvora::bench
