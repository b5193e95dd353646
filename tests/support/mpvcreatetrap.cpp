// Preloaded into a program (LD_PRELOAD) to tell whether it starts a media
// engine: every mpv_create call appends a line to the file named by
// MELVORA_MPV_CREATE_LOG, then goes on to libmpv's own.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

extern "C" void* mpv_create() {
  if (const char* log = std::getenv("MELVORA_MPV_CREATE_LOG")) {
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      static const char line[] = "mpv_create\n";
      [[maybe_unused]] const ssize_t written = ::write(fd, line, sizeof line - 1);
      ::close(fd);
    }
  }
  using Create = void* (*)();
  const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "mpv_create"));
  return real != nullptr ? real() : nullptr;
}
