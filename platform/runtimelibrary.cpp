/*
 * Opens a run-time library's files with dlopen and looks up each named function in them, keeping a
 * readable reason when either step fails. The constructor only stores the lists and sizes
 * functions_ to match names_. Nothing is opened until load() runs loadOnce() under the once flag.
 * loaded_ is set last, with release ordering, so a thread that reads it true through acquire also
 * sees every function pointer.
 */
#include "platform/runtimelibrary.h"

#include <QStringList>

#include <dlfcn.h>

#include <algorithm>

namespace melvora {

RuntimeLibrary::RuntimeLibrary(std::vector<const char*> files, std::vector<const char*> names)
    : files_(std::move(files)), names_(std::move(names)), functions_(names_.size(), nullptr) {}

QString RuntimeLibrary::error() {
  load();
  return error_;
}

void RuntimeLibrary::replaceFileForTesting(const char* file) {
  // Only before a successful load; with no files there is no first one to swap.
  if (!files_.empty() && !loaded()) files_.front() = file;
}

void RuntimeLibrary::loadOnce() {
  std::vector<void*> handles;
  for (const char* file : files_) {
    // NODELETE: never unmapped, even if a handle were closed.
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
      const char* why = ::dlerror();
      error_ = why ? QString::fromLocal8Bit(why)
                   : QStringLiteral("%1 cannot be opened").arg(QString::fromLocal8Bit(file));
      return;
    }
    handles.push_back(handle);
  }
  for (std::size_t i = 0; i < names_.size(); ++i) {
    for (void* handle : handles) {
      // The first file that has the symbol wins, so a name in an earlier file hides the same name
      // in later ones.
      if ((functions_[i] = ::dlsym(handle, names_[i]))) break;
    }
    if (!functions_[i]) {
      QStringList files;
      for (const char* file : files_) files.append(QString::fromLocal8Bit(file));
      error_ = QStringLiteral("%1 has no %2").arg(files.join(QStringLiteral(", ")), QString::fromLatin1(names_[i]));
      // All or nothing: no caller finds half a library.
      std::fill(functions_.begin(), functions_.end(), nullptr);
      return;
    }
  }
  loaded_.store(true, std::memory_order_release);
}

}  // namespace melvora
