/*
 * Turns the process's arguments into a decision to start, print or refuse, and later turns the
 * path it kept into an OpenTarget by asking the disk. parseCommandLine builds a Qt parser with
 * help and version, Qt's window-system options hidden from the help, and at most one file or
 * folder. Help wins over version, and both win over the count of paths. argumentsFromBytes
 * produces the list that parseCommandLine reads, and openTarget resolves the path that
 * parseCommandLine leaves untouched.
 */
#include "app/commandline.h"

#include "common/appinfo.h"
#include "common/pathcodec.h"
#include "platform/folderreader.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <sys/stat.h>

#include <utility>

namespace melvora::app {

namespace {

// A function-local static: the name is built on the first call and shared by every message after
// it.
const QString& programName() {
  static const QString name = QStringLiteral("melvora");
  return name;
}

// For example, the reason "give one file or folder, not 3." gives "melvora: give one file or
// folder, not 3." followed by the "Try 'melvora --help'" line, with exit code 2.
CommandLine refuse(const QString& reason) {
  CommandLine line;
  line.action = CommandLine::Action::Refuse;
  line.exitCode = kUsageExitCode;
  line.text = programName() + QStringLiteral(": ") + reason + QStringLiteral("\nTry '") + programName() +
              QStringLiteral(" --help' for more information.\n");
  return line;
}

// exitCode keeps its default of 0, so help and version end the program successfully.
CommandLine print(QString text) {
  CommandLine line;
  line.action = CommandLine::Action::Print;
  line.text = std::move(text);
  return line;
}

// Qt's parser names the program from the application object, which does
// not exist yet when the line is read.
QString helpText(const QCommandLineParser& parser) {
  QString text = parser.helpText();
  // Only the first line is replaced, up to but not including its newline; the description and
  // option list after it stay as Qt wrote them.
  const qsizetype firstLineEnd = text.indexOf(u'\n');
  text.replace(0, firstLineEnd, QStringLiteral("Usage: ") + programName() + QStringLiteral(" [options] [file-or-folder]"));
  return text;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // "-platform xcb" is one option, as Qt writes its own.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      QStringLiteral("A desktop karaoke host: a queue of requested songs, a video player with the guide\n"
                     "vocal on or off, renaming and numbering of song files, and a search of folder trees."));
  // Three names lead to the same option, so -h, --help and -? all show the help.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                QStringLiteral("Shows this help and exits."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Shows the version and exits."));
  parser.addOption(help);
  parser.addOption(version);
  // The window system's options, which the application object reads once
  // the line was accepted.
  for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                           "qwindowicon", "qwindowtitle", "display", "geometry", "style", "stylesheet", "session"}) {
    // Each of these takes a value, so in "-platform xcb" the word "xcb" is not counted as a file.
    // Registering them also keeps the parser from refusing them as unknown options.
    QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  // These are flags with no value.
  for (const char* name : {"reverse", "widgetcount"}) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  parser.addPositionalArgument(
      QStringLiteral("file-or-folder"),
      QStringLiteral("A song file to select in the file browser and play, or a folder to open there."),
      QStringLiteral("[file-or-folder]"));

  QStringList line = arguments;
  // The parser treats the first entry as the program's name and skips it, so an empty list gets
  // one and no real argument is lost.
  if (line.isEmpty()) line.push_back(programName());
  // Parsing fails on an unknown option or a missing option value, and Qt's error text becomes the
  // reason.
  if (!parser.parse(line)) return refuse(parser.errorText());
  if (parser.isSet(help)) return print(helpText(parser));
  if (parser.isSet(version)) return print(programName() + u' ' + versionText() + u'\n');

  const QStringList paths = parser.positionalArguments();
  // For example, "a b c" is refused with "give one file or folder, not 3."
  if (paths.size() > 1)
    return refuse(QStringLiteral("give one file or folder, not %1.").arg(paths.size()));
  CommandLine start;
  // The path stays as it was given, relative or absolute; openTarget resolves it.
  if (!paths.isEmpty()) start.path = paths.front();
  return start;
}

QStringList argumentsFromBytes(int argc, const char* const* argv) {
  QStringList arguments;
  // argv[0] goes through the same decoding; the parser skips it.
  for (int i = 0; i < argc; ++i) arguments.push_back(pathFromBytes(argv[i]));
  return arguments;
}

QString cannotOpenMessage(const QString& path) {
  return QStringLiteral("\"%1\" cannot be opened: it is missing or you may not read it.").arg(displayPath(path));
}

OpenTarget openTarget(const QString& path) {
  OpenTarget target;
  // With no path, the result is Nothing and the disk is not touched.
  if (path.isEmpty()) return target;
  const QString absolute = cleanFolderPath(path);
  struct stat info {};
  // stat follows links, so a link counts as what it points to. A missing or unreadable target is
  // refused.
  if (::stat(pathToBytes(absolute).constData(), &info) != 0) {
    target.kind = OpenTarget::Kind::Refused;
    target.message = cannotOpenMessage(absolute);
    return target;
  }
  if (S_ISDIR(info.st_mode)) {
    target.kind = OpenTarget::Kind::Folder;
    target.folder = absolute;
    return target;
  }
  // A device, pipe or socket falls here.
  if (!S_ISREG(info.st_mode)) {
    target.kind = OpenTarget::Kind::Refused;
    target.message = QStringLiteral("\"%1\" is neither a song file nor a folder.").arg(displayPath(absolute));
    return target;
  }
  // A file is never the root, so its clean path has a name after a "/".
  const qsizetype slash = absolute.lastIndexOf(u'/');
  target.kind = OpenTarget::Kind::File;
  // For example, "/song.mp4" has its slash at index 0 and gives folder "/" with file "song.mp4",
  // while "/a/b.mp4" gives "/a" and "b.mp4".
  target.folder = slash == 0 ? QStringLiteral("/") : absolute.left(slash);
  target.fileName = absolute.mid(slash + 1);
  return target;
}

}  // namespace melvora::app
