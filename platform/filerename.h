// Renaming one file inside its own folder.
//
// The rename either happens completely or changes nothing. It never
// overwrites: a new name that exists already fails, whatever it is. It never
// moves a file elsewhere: the new path must name the same folder, written the
// same way, as the old path, and its last part must be a valid file name here
// (not empty, not "." or "..", no "/" or NUL, at most NAME_MAX bytes in
// bytes). Failures come back as values; the caller decides whether to tell
// the user.
//
// Paths are taken as common/pathcodec.h holds them, so a name that is not
// UTF-8 is renamed byte for byte. On a volume that ignores letter case (vfat,
// exFAT) a new name that differs only in case finds the file itself; that is
// no clash but a change of spelling, made through a temporary name.
#pragma once

#include <QString>

#include <utility>

namespace melvora {

enum class RenameError {
  None,
  SourceMissing,   // the old file does not exist (or is a folder)
  TargetExists,    // something already has the new name
  InvalidName,     // the new last part is not a valid file name
  OutsideFolder,   // the new path names another folder
  Failed,          // the system refused (permission, read-only, in use...)
};

struct RenameResult {
  RenameError error = RenameError::None;
  QString reason;  // human text, "" on success; no full stop at the end

  bool ok() const { return error == RenameError::None; }
  static RenameResult success() { return {}; }
  static RenameResult failure(RenameError error, QString reason) { return {error, std::move(reason)}; }
};

class IFileRenamer {
 public:
  virtual ~IFileRenamer() = default;
  virtual RenameResult rename(const QString& oldPath, const QString& newPath) = 0;
};

// The real one: renameat2(RENAME_NOREPLACE), or link() + unlink() on file
// systems that do not offer it. LinkOnly always takes the second way (it is
// how tests reach it on file systems that have the first).
class PosixFileRenamer final : public IFileRenamer {
 public:
  enum class Method { Auto, LinkOnly };
  explicit PosixFileRenamer(Method method = Method::Auto) : method_(method) {}

  RenameResult rename(const QString& oldPath, const QString& newPath) override;

 private:
  Method method_;
};

// Checks a new last path part against the rules above; the reason for the
// first rule it breaks, or "" when it is valid.
QString invalidFileNameReason(const QString& name);

// Gives a file a new name in the same folder by way of a temporary name, so
// that a volume that ignores letter case takes a change of case. Fails,
// back under the old name, when the new name is taken by another file. The
// renamer uses it when the new name leads to the file itself.
RenameResult renameThroughTemporary(const QString& oldPath, const QString& newPath);

// Whether two paths lead to the same file (device and inode, links not
// followed); paths that cannot be read count as the same only when they are
// written the same.
bool isSameFile(const QString& a, const QString& b);

}  // namespace melvora
