// The command line, read before any window or player exists, so --help and
// --version answer without a display:
//
//   melvora [options] [file-or-folder]
//
// -h/--help and -v/--version print and end the program (exit 0); an option
// it does not know, a missing option value or more than one file ends it
// with a message on standard error (exit 2). Qt's own window-system options
// (-platform, -style, -display, ...) pass through to the application
// object. A folder opens in the file browser; a file is selected there and
// played as a double-click plays it.
#pragma once

#include <QString>
#include <QStringList>

namespace melvora::app {

struct CommandLine {
  enum class Action {
    Start,   // open the windows (with `path` when one was given)
    Print,   // write `text` to standard output and end with `exitCode`
    Refuse,  // write `text` to standard error and end with `exitCode`
  };
  Action action = Action::Start;
  QString text;
  int exitCode = 0;
  // The file or folder named, as given (relative to the current folder or
  // absolute), names kept as common/pathcodec.h keeps them; "" for none.
  QString path;
};

// The exit code for a command line the program refuses.
inline constexpr int kUsageExitCode = 2;

// `arguments` as the process got them, the program's name first.
CommandLine parseCommandLine(const QStringList& arguments);

// The process's arguments as parseCommandLine takes them: bytes kept as
// file names keep them (common/pathcodec.h), so a name that is not UTF-8
// still reaches the disk.
QStringList argumentsFromBytes(int argc, const char* const* argv);

// What the file browser does with the path from the command line.
struct OpenTarget {
  enum class Kind {
    Nothing,  // no path given
    Folder,   // open `folder`
    File,     // open `folder` and select and play `fileName`
    Refused,  // tell the user `message`
  };
  Kind kind = Kind::Nothing;
  QString folder;    // absolute, written plainly (platform/folderreader.h cleanFolderPath)
  QString fileName;  // the entry's exact name
  QString message;
};

// Looks at the disk: a folder, a file (a link to either counts as it), or
// something the browser cannot open, with the reason.
OpenTarget openTarget(const QString& path);

// Shown when the browser cannot open or find what the command line named.
QString cannotOpenMessage(const QString& path);

}  // namespace melvora::app
