// The song library's catalog: one entry per song in the host's folders,
// with its artist and title, searchable as someone types.
//
// What is a song (by the extension, letter case ignored):
//  - video:  avi, mpg, mpeg, dat, mp4, m4v, mkv, webm, wmv, mov, vob, ogv,
//            flv
//  - sound:  mp3, ogg, wav, flac, m4a, aac, wma, opus
//  - a zip (a zipped song): the zip is the entry; it is not opened while the
//    library is built, so a zip without a song in it is still listed (the
//    player then plays nothing)
//  - CD+G: a .cdg with the .mp3 of the same name in the same folder (letter
//    case ignored, the player's own rule: songfile/songsource.h) is one entry,
//    whose path is the .cdg's; that .mp3 is no entry of its own. A .cdg
//    without its .mp3 is no song (a picture without sound): it is counted
//    as such, not listed. An .mp3 without a .cdg is a song of its own.
// Hidden files (a name starting with ".", such as the "._" companions macOS
// leaves beside every song on a stick) are no songs. The artist and title
// come from the name without its extension, through the naming patterns
// (library/namingpattern.h).
//
// An entry's id is opaque: 128 bits from a keyed hash of its path, with
// the installation's secret key (useSongIdKey(), kept in the program's data
// folder: songIdKeyIn()). So a song keeps its id while its file is there,
// in every catalog and over restarts (a guest's page open across a restart
// still names it), yet the id cannot be worked out from a path and tells
// nothing about one. Its text form is 32 lower-case hexadecimal digits.
//
// Entries are in display order: by the display text's folded words
// (library/songsearch.h: "Été – Chanson" sorts as "ete chanson"), then by
// the path (the same song from several discs).
//
// A catalog never changes once made; it is shared as
// std::shared_ptr<const SongCatalog>. Any number of threads may read and
// search one at once; a change of the folders makes a new catalog, and a
// reader keeps the one it holds for as long as it likes.
#pragma once

#include "library/namingpattern.h"
#include "library/songsearch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace melvora {

struct SongId {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  // 32 lower-case hexadecimal digits.
  QByteArray text() const;
  // The id a text names; nullopt for anything but 32 hexadecimal digits
  // (either case).
  static std::optional<SongId> fromText(QByteArrayView text);

  auto operator<=>(const SongId&) const = default;
};

// The id of the song at `path` (bytes, as on the disk).
SongId songIdForPath(QByteArrayView path);

// The key ids are made with from now on: at least 16 bytes; set it before
// the first id is made (false, and nothing changes, after). Without one, a
// key drawn from the system's random source when the first id is made
// serves this run only.
bool useSongIdKey(QByteArrayView key);
// The installation's key, kept in `folder` ("song-ids.key", readable by
// the user alone) and made there the first time. When it can be neither
// read nor kept, a key for this run alone, with why in `error`. Reads the
// disk: once, as the program starts.
QByteArray songIdKeyIn(const QString& folder, QString* error = nullptr);

struct Song {
  SongId id;
  QString artist;  // empty when no pattern gave one
  QString title;
  QString display;  // "Queen – Bohemian Rhapsody", or the title alone
  QString path;     // as common/pathcodec.h holds paths
};

class SongCatalog {
 public:
  // An empty catalog.
  SongCatalog() = default;

  std::size_t size() const { return entries_.size(); }
  // Entry `index` (0-based, in display order); index < size().
  Song song(std::size_t index) const;
  SongId id(std::size_t index) const { return entries_[index].id; }
  QString displayText(std::size_t index) const;
  QString path(std::size_t index) const;
  QByteArray pathBytes(std::size_t index) const;

  // The entry with this id, or nullopt: how an id from outside is checked.
  std::optional<std::size_t> find(SongId id) const;

  // The entries matching `query` (library/songsearch.h), best first, at
  // most `cap` of them.
  std::vector<std::size_t> search(QStringView query, std::size_t cap) const;

  // Memory the catalog holds, for the benchmark.
  std::size_t bytes() const;

 private:
  friend class SongCollector;

  struct Entry {
    SongId id;
    std::uint32_t folder;  // of folders_
    std::uint32_t name;    // where its name starts in names_ (it ends where the next begins)
    std::uint32_t nameEnd;
    std::uint32_t text;  // where its artist starts in texts_ (UTF-8), then its title
    std::uint16_t artistBytes;
    std::uint16_t titleBytes;
  };

  std::vector<QByteArray> folders_;  // full paths, ending "/"
  std::string names_;
  std::string texts_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> byId_;  // entry indexes sorted by id
  SongSearchIndex index_;
};

// Gathers the songs of the folders a walk finds and makes the catalog.
// One thread's work.
class SongCollector {
 public:
  // The files of one folder (names as bytes, `folder` its full path ending
  // "/"); a folder handed twice is gathered twice, so the caller hands each
  // once.
  void addFolder(QByteArrayView folder, std::span<const std::string_view> names);

  std::size_t songs() const { return found_.size(); }
  // .cdg files without their .mp3, left out.
  std::size_t lonePictures() const { return lonePictures_; }

  // The catalog of everything gathered; the collector is empty after it.
  // Null when `stop` turned true on the way (it is looked at every few
  // thousand songs).
  std::shared_ptr<const SongCatalog> finish(std::span<const NamingPattern> patterns,
                                            const std::atomic<bool>* stop = nullptr);

 private:
  struct Found {
    std::uint32_t folder;
    std::uint32_t name;
    std::uint32_t nameEnd;
  };
  std::vector<QByteArray> folders_;
  std::string names_;
  std::vector<Found> found_;
  std::size_t lonePictures_ = 0;
};

}  // namespace melvora
