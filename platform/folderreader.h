// Reading one folder for the folder and file lists, and the order they
// show it in: by name with letter case ignored, ties broken by the exact
// spelling, so the order is the same on every machine and in every locale
// (the numbering of a folder by the rename button walks it top to bottom).
//
// Names and folders are held as common/pathcodec.h holds them, so a name
// that is not UTF-8 reaches the disk again byte for byte; what a list shows
// is displayPath of it.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace melvora {

enum class EntryKind {
  Files,    // regular files, hidden ones included, links to files too
  Folders,  // subfolders, links to folders too; hidden ones left out
};

// The sorted names of one kind in `folder`; nullopt when the folder cannot
// be read.
std::optional<QStringList> readEntries(const QString& folder, EntryKind kind);

// Sorts names in list order.
void sortNames(QStringList& names);

// `folder` and `name` joined with one "/" ("/" + "a" gives "/a").
QString childPath(const QString& folder, const QString& name);

// An absolute folder path written plainly: relative paths taken from the
// current folder, "." and ".." parts resolved by name, no doubled or closing
// "/" ("/" for the root). Works on the text alone, kept bytes and all.
QString cleanFolderPath(const QString& path);

// The process's current folder, exactly as the disk names it.
QString currentFolder();

// The folder reading the file browser's lists go through, and the folder a
// browser starts on.
class IFolderReader {
 public:
  virtual ~IFolderReader() = default;
  // As readEntries above.
  virtual std::optional<QStringList> entries(const QString& folder, EntryKind kind) = 0;
  // The folder a browser starts on.
  virtual QString startFolder() = 0;
};

// The real one: the disk, starting on `start`, or on the process's current
// folder when none is given.
class DiskFolderReader final : public IFolderReader {
 public:
  explicit DiskFolderReader(QString start = QString()) : start_(std::move(start)) {}
  std::optional<QStringList> entries(const QString& folder, EntryKind kind) override {
    return readEntries(folder, kind);
  }
  QString startFolder() override { return start_.isEmpty() ? currentFolder() : start_; }

 private:
  QString start_;
};

}  // namespace melvora
