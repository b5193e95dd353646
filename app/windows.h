// The windows live in a module of their own (melvora-windows.so, built from
// app/main.cpp) that the program (app/launcher.cpp) loads only once the
// command line asks for windows: --help and --version answer without Qt's
// window system or the media engine ever being loaded.
#pragma once

#include "app/startlock.h"

#include <QString>

// Runs the windows until the program ends, with the real services; `argc`
// and `argv` go to the application object, `path` is the file or folder the
// command line named ("" for none); later starts wait on `startLock` until
// the windows answer them. The program's exit code.
extern "C" [[gnu::visibility("default")]] int melvoraRunWindows(int& argc, char** argv, const QString& path, melvora::app::StartLock& startLock);

namespace melvora::app {

using RunWindows = decltype(&melvoraRunWindows);
inline constexpr char kRunWindowsSymbol[] = "melvoraRunWindows";
inline constexpr char kWindowsModule[] = "melvora-windows.so";

}  // namespace melvora::app
