// Reading one folder for the folder and file lists, and the order they
// show it in: by name with letter case ignored, ties broken by the exact
// spelling, so the order is the same on every machine and in every locale
// (the numbering of a folder by the rename button walks it top to bottom).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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

}  // namespace melvora
