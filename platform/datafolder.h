// A folder of the program's own data whose files must survive a crash, a
// kill or a power cut, and which one running copy of the program owns.
//
//  - lock(): creates the folder (and those above it, private to the user)
//    and takes an exclusive lock on a lock file in it. The system drops the
//    lock when the process ends, however it ends; a second copy gets
//    HeldElsewhere and must neither read nor write the folder's files.
//  - replace(): writes a whole file so that the disk always holds either
//    the old file or the new one complete: a temporary file is written and
//    flushed, renamed over the old one, and the folder is flushed so the
//    rename itself is on the disk.
//  - read(): a whole file, up to a size limit.
//  - setAside() / remove(): a file that cannot be trusted is moved out of
//    the way, or removed, and the folder flushed.
//
// Names are single file names inside the folder; the folder's path is held
// as common/pathcodec.h holds paths. Errors come back as readable texts
// ("\"/x/y\" cannot be written: No space left on device"). Blocking calls:
// the caller decides on which thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace melvora {

class FileLock;

class DataFolder {
 public:
  enum class Lock { Owned, HeldElsewhere, Failed };
  enum class Read { Missing, Read, Failed };

  explicit DataFolder(QString folder);
  ~DataFolder();
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  // Takes the lock on `lockName`; call once. Failed: see error().
  Lock lock(const char* lockName);
  bool owned() const { return lock_ != nullptr; }
  // Gives the folder up (the lock is dropped): nothing is written after.
  void release();

  // All of these need the lock; false (or Failed) and error() otherwise.
  // Unflushed, the new file survives the program's crash but perhaps not a
  // power cut (either the old file or the new one is there, whole or not:
  // its reader must cope), and costs no wait for the disk.
  enum class Flush { ToDisk, No };
  bool replace(const char* name, const QByteArray& bytes, Flush flush = Flush::ToDisk);
  Read read(const char* name, QByteArray& bytes, qsizetype maxBytes) const;
  // Renames `name` to `newName` beside it; the new full path in `movedTo`.
  bool setAside(const char* name, const char* newName, QString* movedTo = nullptr);
  // Removes `name`; a file that is not there counts as removed.
  bool remove(const char* name);

  QString folder() const { return folder_; }
  QString pathOf(const char* name) const;
  QString error() const { return error_; }

 private:
  QByteArray bytesOf(const char* name) const;
  bool fail(const QString& what, int errorNumber) const;

  QString folder_;
  std::unique_ptr<FileLock> lock_;
  int folderFd_ = -1;
  mutable QString error_;
};

}  // namespace melvora
