// The program's own modules (the windows, the request server): where they
// are and opening one. A module lies beside the program file in the build,
// or in the package's library folder once installed; the same search for
// every module, so a build and an installed copy each load their own.
//
// Threads: any; nothing is kept between calls. A module opened stays
// loaded until the program ends (the loader counts the opens).
#pragma once

#include <string>
#include <vector>

namespace melvora {

struct ModuleLoad {
  void* handle = nullptr;             // null: not loaded
  std::string file;                   // the file opened or refused ("" when none exists)
  std::string error;                  // the loader's message when it refused `file`
  std::vector<std::string> searched;  // where the module was looked for, in order
};

// The folder of the running program's file ("/usr/bin"), "." when unknown.
std::string programFolder();

// The places the module named `fileName` ("melvora-windows.so") is looked
// for beside `folder` (the program's folder): the folder itself, then the
// package's library folder relative to it.
std::vector<std::string> moduleCandidates(const std::string& folder, const std::string& fileName);

// Opens the first of moduleCandidates(folder, fileName) that exists, the
// program's folder when none is given. Calls into the libraries the module
// pulls in are bound when first made, and its names stay its own
// (RTLD_LAZY | RTLD_LOCAL).
ModuleLoad loadModule(const std::string& fileName);
ModuleLoad loadModule(const std::string& folder, const std::string& fileName);
// Opens exactly `file`, for a module the caller has found itself.
ModuleLoad loadModuleFile(const std::string& file);

// "neither A nor B exists", the places a module was looked for.
std::string notFoundText(const std::vector<std::string>& searched);

}  // namespace melvora
