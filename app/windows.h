// The windows live in a module of their own (melvora-windows.so, built from
// app/main.cpp) that the program (app/launcher.cpp) loads only once the
// command line asks for windows: --help and --version answer without Qt's
// window system or the media engine ever being loaded.
#pragma once

#include "app/laterstarts.h"

#include <QString>

// Runs the windows until the program ends, with the real services; `argc`
// and `argv` go to the application object, `path` is the file or folder the
// command line named ("" for none); `laterStarts` brings what later starts
// name. The program's exit code.
extern "C" int melvoraRunWindows(int& argc, char** argv, const QString& path, melvora::app::LaterStarts& laterStarts);

namespace melvora::app {

using RunWindows = decltype(&melvoraRunWindows);
inline constexpr char kRunWindowsSymbol[] = "melvoraRunWindows";
inline constexpr char kWindowsModule[] = "melvora-windows.so";

}  // namespace melvora::app
