/*
 * Finds the program's folder from /proc/self/exe, builds the two places a module may lie, and
 * opens the first that exists with dlopen, recording in ModuleLoad where it looked and why the
 * loader refused.
 */
#include "platform/modulefile.h"

#include <dlfcn.h>
#include <unistd.h>

namespace melvora {

std::string programFolder() {
  std::vector<char> buffer(4096);
  // readlink adds no NUL, so only the returned length is used.
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return ".";
  const std::string file(buffer.data(), std::size_t(length));
  const std::size_t slash = file.rfind('/');
  // For "/usr/bin/melvora" this gives "/usr/bin"; for "/melvora" the slash at 0 is kept, giving
  // "/"; with no slash, npos + 1 wraps to 0 and the result is empty.
  return slash == std::string::npos || slash == 0 ? file.substr(0, slash + 1) : file.substr(0, slash);
}

std::vector<std::string> moduleCandidates(const std::string& folder, const std::string& fileName) {
  return {folder + '/' + fileName, folder + "/" MELVORA_MODULES_FROM_BINDIR "/" + fileName};
}

ModuleLoad loadModuleFile(const std::string& file) {
  ModuleLoad load;
  load.file = file;
  load.searched = {file};
  load.handle = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (load.handle == nullptr) {
    const char* error = ::dlerror();
    load.error = error != nullptr ? error : "the loader gave no reason";
  }
  return load;
}

ModuleLoad loadModule(const std::string& fileName) { return loadModule(programFolder(), fileName); }

ModuleLoad loadModule(const std::string& folder, const std::string& fileName) {
  const std::vector<std::string> candidates = moduleCandidates(folder, fileName);
  for (const std::string& file : candidates) {
    // Only existence is checked, so an existing file the loader refuses is returned with its error
    // and the later candidates are not tried.
    if (::access(file.c_str(), F_OK) != 0) continue;
    ModuleLoad load = loadModuleFile(file);
    load.searched = candidates;
    return load;
  }
  ModuleLoad none;
  none.searched = candidates;
  return none;
}

std::string notFoundText(const std::vector<std::string>& searched) {
  if (searched.size() == 1) return searched.front() + " does not exist";
  std::string text = "neither ";
  for (std::size_t i = 0; i < searched.size(); ++i) {
    // With three places this yields "neither A, B nor C exists".
    if (i > 0) text += i + 1 == searched.size() ? " nor " : ", ";
    text += searched[i];
  }
  return text + " exists";
}

}  // namespace melvora
