// The program's entry: reads the command line, answers --help and
// --version or refuses the line, hands a start to the copy already running
// (app/runningcopy.h), and only then loads the windows
// (app/windows.h) from beside the program file, or from its library folder
// once installed.
#include "app/commandline.h"
#include "app/runningcopy.h"
#include "app/windows.h"
#include "platform/fontconfiguration.h"
#include "platform/freememory.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string programFolder() {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return ".";
  const std::string file(buffer.data(), std::size_t(length));
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos || slash == 0 ? file.substr(0, slash + 1) : file.substr(0, slash);
}

melvora::app::RunWindows loadWindows() {
  const std::string folder = programFolder();
  const std::string candidates[] = {folder + '/' + melvora::app::kWindowsModule,
                                    folder + "/" MELVORA_WINDOWS_FROM_BINDIR "/" + melvora::app::kWindowsModule};
  for (const std::string& file : candidates) {
    if (::access(file.c_str(), F_OK) != 0) continue;
    // Lazily: a call into the libraries the windows pull in is bound when it
    // is first made, not every one of them before the window can show.
    void* module = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
      std::fprintf(stderr, "melvora: cannot load its windows: %s\n", ::dlerror());
      return nullptr;
    }
    if (void* entry = ::dlsym(module, melvora::app::kRunWindowsSymbol))
      return reinterpret_cast<melvora::app::RunWindows>(entry);
    std::fprintf(stderr, "melvora: %s holds no windows\n", file.c_str());
    return nullptr;
  }
  std::fprintf(stderr, "melvora: cannot find its windows: neither %s nor %s exists\n", candidates[0].c_str(),
               candidates[1].c_str());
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
