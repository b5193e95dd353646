// Starting another program, and the file test that goes with it.
//
// The start is detached (the program runs on its own; nobody waits for it)
// and involves no shell: the path names the file to run and is never parsed
// as a command line, so blanks, quotes or ";" in it are just characters of
// the file name. The program gets no arguments.
#pragma once

#include <QString>

namespace melvora {

class IProcessServices {
 public:
  virtual ~IProcessServices() = default;

  // Starts the program at path; false when it could not be started (no such
  // file, not executable, a folder, an empty path).
  virtual bool startDetached(const QString& path) = 0;
  // True when a normal file is at path: a regular file (or a link to one)
  // whose name does not start with "." (not hidden).
  virtual bool normalFileExists(const QString& path) = 0;
};

class SystemProcessServices final : public IProcessServices {
 public:
  bool startDetached(const QString& path) override;
  bool normalFileExists(const QString& path) override;
};

}  // namespace melvora
