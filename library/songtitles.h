// What the banner, the TV between songs and the Rotation window call a
// queued song: "Queen – Bohemian Rhapsody" where the name of its file fits
// one of the host's naming patterns, the name without its folder and
// extension otherwise ("SC8123-05 - Queen - Bohemian Rhapsody.mp4" and
// "Alpha Song.avi" become "Queen – Bohemian Rhapsody" and "Alpha Song").
//
// Read from the song's file, not from the title it was queued with: a song
// from the library or a phone is queued as "The Killers – Mr. Brightside",
// whose "extension" is not one.
//
// The patterns follow the host's choice in the Song Library window (the
// program hands them over whenever the library is built with new ones).
// GUI thread.
#pragma once

#include "library/namingpattern.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace melvora {

class SongTitles {
 public:
  explicit SongTitles(std::vector<NamingPattern> patterns = {}) : patterns_(std::move(patterns)) {}

  void setPatterns(std::vector<NamingPattern> patterns) { patterns_ = std::move(patterns); }

  // For a path as common/pathcodec.h holds it, and for one as bytes.
  QString ofPath(QStringView path) const;
  QString ofFile(const QByteArray& path) const;

 private:
  std::vector<NamingPattern> patterns_;
};

// The file's name without its folder and extension, for callers handed no
// patterns.
QString songTitleOfFile(const QByteArray& path, const SongTitles* titles);

}  // namespace melvora
