// The program's entry: reads the command line, answers --help and
// --version or refuses the line, hands a start to the copy already running
// (app/runningcopy.h), and only then loads the windows
// (app/windows.h) from beside the program file, or from its library folder
// once installed (platform/modulefile.h).
#include "app/commandline.h"
#include "app/runningcopy.h"
#include "app/windows.h"
#include "platform/fontconfiguration.h"
#include "platform/freememory.h"
#include "platform/modulefile.h"

#include <dlfcn.h>

#include <cstdio>
#include <thread>

namespace {

melvora::app::RunWindows loadWindows() {
  const melvora::ModuleLoad module = melvora::loadModule(melvora::app::kWindowsModule);
  if (module.file.empty()) {
    std::fprintf(stderr, "melvora: cannot find its windows: %s\n",
                 melvora::notFoundText(module.searched).c_str());
    return nullptr;
  }
  if (module.handle == nullptr) {
    std::fprintf(stderr, "melvora: cannot load its windows: %s\n", module.error.c_str());
    return nullptr;
  }
  if (void* entry = ::dlsym(module.handle, melvora::app::kRunWindowsSymbol))
    return reinterpret_cast<melvora::app::RunWindows>(entry);
  std::fprintf(stderr, "melvora: %s holds no windows\n", module.file.c_str());
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  using melvora::app::CommandLine;
  const CommandLine command = melvora::app::parseCommandLine(melvora::app::argumentsFromBytes(argc, argv));
  if (command.action != CommandLine::Action::Start) {
    std::FILE* out = command.action == CommandLine::Action::Print ? stdout : stderr;
    std::fputs(command.text.toLocal8Bit().constData(), out);
    return std::fflush(out) == 0 ? command.exitCode : 1;
  }
  // Handed over before the windows are loaded, a second start ends at once.
  melvora::app::RunningCopy copy = melvora::app::RunningCopy::forThisUser();
  if (copy.handOver(melvora::app::absoluteFromHere(command.path))) return 0;
  melvora::returnLargeBlocksWhenFreed();
  // The font configuration, which the main window reads before it can
  // show, is read on the second core while the windows load.
  std::thread fonts(&melvora::readFontConfiguration);
  const melvora::app::RunWindows runWindows = loadWindows();
  fonts.join();
  if (runWindows == nullptr) return 1;
  return runWindows(argc, argv, command.path, copy);
}
