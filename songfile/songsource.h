// What the engine opens for a file the user chose to play. A karaoke song is
// often two files, a CD+G picture and the MP3 of the same name beside it,
// and often sits alone in a zip. Every way of playing a file comes through
// here, so a pair or a zip plays the same from the file list, the queue or
// the song list.
//
// Zip members are read in place (archive:// URLs the engine understands),
// never extracted; their names are only compared and handed back inside
// such a URL, never joined to a folder on the disk, and a name that would
// climb out of the zip (absolute, "..") is not played at all.
//
// Reads the chosen file's folder or the zip's list of members: small reads
// of what the user just picked.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

namespace melvora {

struct SongSource {
  // What the engine opens: the file's bytes or an archive:// URL. Empty
  // when there is nothing to play (a zip without a song).
  QByteArray media;
  // The sound of a CD+G picture, in the same form; empty when none.
  QByteArray audioFile;
  // The picture is CD+G: it is drawn bit by bit from the song's start, so
  // a seek must redraw it from there, and its frames come only when the
  // graphics change, so the time is taken from the sound.
  bool cdg = false;
};

// Never fails: a file whose folder or zip cannot be read plays as itself.
SongSource resolveSongSource(const QString& path);

// The other half of a CD+G pair on the disk (bytes): for a .cdg its .mp3,
// for an .mp3 its .cdg, by the same rule as above; empty for anything else
// or a half without a partner.
std::optional<QByteArray> pairPartnerOf(const QByteArray& path);

// The song a zip holds, from its member names in any order: the first
// media member in name order with its CD+G or MP3 partner (same name
// before the extension, case ignored). Members with unsafe names are left
// out. Empty when there is none.
struct ZipSong {
  QByteArray media;
  QByteArray audioFile;
};
std::optional<ZipSong> pickZipSong(QByteArrayList members);

// A zip member name that stays inside the zip: relative, no "..", no
// control characters.
bool isSafeMemberName(const QByteArray& name);

// The engine's URL of a member of the zip at `zipPath` (bytes).
QByteArray archiveMemberUrl(const QByteArray& zipPath, const QByteArray& member);

// The zip and the member an archiveMemberUrl names, for readers of the
// member other than the engine; nullopt for anything else (a plain path).
struct ArchiveMember {
  QByteArray zipPath;
  QByteArray member;
};
std::optional<ArchiveMember> parseArchiveMemberUrl(const QByteArray& url);

// The names of the regular files in a zip; empty when it cannot be read.
std::optional<QByteArrayList> zipMemberNames(const QByteArray& zipPath);

}  // namespace melvora
