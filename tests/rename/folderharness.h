// A stand-in for the main window around the rename engine: the file list of
// one folder (its regular files sorted by name, case ignored, re-read on refresh, nothing
// selected afterwards), the selection handling that fills the name fields,
// and the Rename button (press, refresh, select the next entry).
#pragma once

#include "common/textrules.h"
#include "platform/filerename.h"
#include "rename/renamecommand.h"
#include "support/fakeplayer.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace melvora::test {

class FolderHarness {
 public:
  explicit FolderHarness(QString folder) : folder_(std::move(folder)) {
    fields.numberText = QStringLiteral("20000");
    refresh();
  }

  rename::RenameFields fields;
  QString pathName;       // Text1
  int nextFileIndex = 0;  // NextFileIndex
  FakePlayer player;
  PosixFileRenamer renamer;

  const QStringList& entries() const { return entries_; }
  QString selectedEntry() const { return selected_ < 0 ? QString() : entries_.at(selected_); }

  void refresh() {
    entries_ = QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    selected_ = -1;
  }

  // What the file list's click handling does; false (and nothing changes)
  // when there is no entry at that position.
  bool select(int index) {
    if (index < 0 || index >= entries_.size()) return false;
    selected_ = index;
    const QString name = entries_.at(index);
    pathName = folder_ + u'/' + name;
    fields.fileName = name;
    const QString kept = rtrimSpaces(name);
    fields.replaceName = kept.size() < 4 ? QString() : kept.left(kept.size() - 4);
    fields.folderText = folder_ + u'/';
    nextFileIndex = index + 1;
    return true;
  }

  rename::RenameOutcome press() {
    const rename::RenameOutcome outcome =
        rename::pressRename(fields, {folder_ + u'/', selectedEntry(), pastEnd_}, player, *renamerInUse);
    refresh();
    int next = outcome.startOver ? 0 : nextFileIndex;
    if (next < entries_.size() && !outcome.partnerNewName.isEmpty() && entries_.at(next) == outcome.partnerNewName) ++next;
    pastEnd_ = !select(next);
    return outcome;
  }
  // The renamer the presses use (the real one unless a test gives another).
  IFileRenamer* renamerInUse = &renamer;

  // Creates a file whose content is its own name, so renames can be traced.
  static void makeFile(const QString& folder, const QString& name) {
    QFile file(folder + u'/' + name);
    if (file.open(QIODevice::WriteOnly)) file.write(name.toUtf8());
  }

  // "name:content" of every entry of the folder, sorted; folders as "name/".
  static QStringList snapshot(const QString& folder) {
    QStringList lines;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                   QDir::Name)) {
      if (info.isDir()) {
        lines << info.fileName() + u'/';
        continue;
      }
      QFile file(info.filePath());
      QString content;
      if (file.open(QIODevice::ReadOnly)) content = QString::fromUtf8(file.readAll());
      lines << info.fileName() + u':' + content;
    }
    return lines;
  }

 private:
  QString folder_;
  QStringList entries_;
  int selected_ = -1;
  bool pastEnd_ = false;
};

}  // namespace melvora::test
