#include "songfile/songsource.h"

#include "common/pathcodec.h"
#include "platform/folderreader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace melvora {

namespace {

// What can be played from inside a zip; anything else there (covers, text)
// is passed over.
constexpr const char* kMediaExtensions[] = {"cdg", "mp3", "avi",  "mpg", "mpeg", "dat", "mp4", "m4v",
                                            "mkv", "webm", "wmv", "mov", "vob",  "ogg", "ogv", "wav",
                                            "flac", "m4a", "aac", "wma", "opus"};

// The lower-case extension of the last part of a name ("" when none).
QByteArray extensionOf(const QByteArray& name) {
  const qsizetype dot = name.lastIndexOf('.');
  if (dot < 0 || name.indexOf('/', dot) >= 0) return QByteArray();
  return name.mid(dot + 1).toLower();
}

QByteArray withoutExtension(const QByteArray& name) {
  const qsizetype dot = name.lastIndexOf('.');
  if (dot < 0 || name.indexOf('/', dot) >= 0) return name;
  return name.left(dot);
}

bool isMedia(const QByteArray& name) {
  const QByteArray ext = extensionOf(name);
  return std::any_of(std::begin(kMediaExtensions), std::end(kMediaExtensions),
                     [&](const char* known) { return ext == known; });
}

// Names compared as people read them (an old Latin-1 name too): case
// ignored, bytes decide ties.
int readableCompare(const QByteArray& a, const QByteArray& b) {
  return QString::compare(displayPath(pathFromBytes(a)), displayPath(pathFromBytes(b)), Qt::CaseInsensitive);
}

bool nameLess(const QByteArray& a, const QByteArray& b) {
  const int order = readableCompare(a, b);
  return order != 0 ? order < 0 : a < b;
}

bool sameStem(const QByteArray& a, const QByteArray& b) {
  return readableCompare(withoutExtension(a), withoutExtension(b)) == 0;
}

// The first of `names` (in name order) that is `stem`'s partner with
// extension `ext`.
std::optional<QByteArray> partner(const QByteArrayList& sortedNames, const QByteArray& stem, const char* ext) {
  for (const QByteArray& name : sortedNames)
    if (extensionOf(name) == ext && sameStem(name, stem)) return name;
  return std::nullopt;
}

// The files of a folder (bytes); empty when it cannot be read.
QByteArrayList folderNames(const QByteArray& dir) {
  QByteArrayList names;
  for (const QString& name : readEntries(pathFromBytes(dir), EntryKind::Files).value_or(QStringList()))
    names.append(pathToBytes(name));
  std::sort(names.begin(), names.end(), nameLess);
  return names;
}

// The partner of a .cdg (ext "cdg") or .mp3 in the same folder, full path.
std::optional<QByteArray> partnerOnDisk(const QByteArray& path, const QByteArray& ext) {
  const qsizetype slash = path.lastIndexOf('/');
  const QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
  const QByteArray prefix = slash < 0 ? QByteArray() : path.left(slash + 1);
  const std::optional<QByteArray> other = partner(folderNames(dir), path.mid(slash + 1), ext == "cdg" ? "mp3" : "cdg");
  if (!other) return std::nullopt;
  return prefix + *other;
}

// A .cdg or .mp3 on the disk with its partner in the same folder.
SongSource fromFolder(const QByteArray& path, const QByteArray& ext) {
  SongSource source{path, QByteArray(), ext == "cdg"};
  const std::optional<QByteArray> other = partnerOnDisk(path, ext);
  if (!other) return source;
  if (ext == "cdg") {
    source.audioFile = *other;
  } else {
    source.media = *other;
    source.audioFile = path;
    source.cdg = true;
  }
  return source;
}

SongSource fromZip(const QByteArray& path) {
  const std::optional<QByteArrayList> members = zipMemberNames(path);
  // Not a readable zip: the engine decides, as for any other file.
  if (!members) return SongSource{path, QByteArray(), false};
  const std::optional<ZipSong> song = pickZipSong(*members);
  if (!song) return SongSource{};
  SongSource source;
  source.media = archiveMemberUrl(path, song->media);
  if (!song->audioFile.isEmpty()) source.audioFile = archiveMemberUrl(path, song->audioFile);
  source.cdg = extensionOf(song->media) == "cdg";
  return source;
}

}  // namespace

bool isSafeMemberName(const QByteArray& name) {
  if (name.isEmpty() || name.startsWith('/') || name.startsWith('\\')) return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  // Zips made on Windows may separate folders with backslashes.
  QByteArray parts = name;
  parts.replace('\\', '/');
  if (parts.size() >= 2 && parts[1] == ':') return false;  // a drive letter
  for (const QByteArray& part : parts.split('/'))
    if (part == "..") return false;
  return true;
}

std::optional<ZipSong> pickZipSong(QByteArrayList members) {
  members.erase(std::remove_if(members.begin(), members.end(),
                               [](const QByteArray& name) { return !isSafeMemberName(name) || !isMedia(name); }),
                members.end());
  std::sort(members.begin(), members.end(), nameLess);
  if (members.isEmpty()) return std::nullopt;
  const QByteArray& first = members.front();
  const QByteArray ext = extensionOf(first);
  if (ext == "cdg") return ZipSong{first, partner(members, first, "mp3").value_or(QByteArray())};
  if (ext == "mp3") {
    if (const std::optional<QByteArray> picture = partner(members, first, "cdg")) return ZipSong{*picture, first};
  }
  return ZipSong{first, QByteArray()};
}

QByteArray archiveMemberUrl(const QByteArray& zipPath, const QByteArray& member) {
  // The engine splits at the first '|' and percent-decodes the zip's path
  // (only); the member name goes as it is.
  return QByteArrayLiteral("archive://") + zipPath.toPercentEncoding("/") + QByteArrayLiteral("|/") + member;
}

std::optional<ArchiveMember> parseArchiveMemberUrl(const QByteArray& url) {
  static const QByteArray scheme = QByteArrayLiteral("archive://");
  if (!url.startsWith(scheme)) return std::nullopt;
  // The zip's path is percent-encoded, so its first '|' ends it; the member
  // may hold '|' itself.
  const qsizetype bar = url.indexOf('|', scheme.size());
  if (bar < 0 || bar + 1 >= url.size() || url[bar + 1] != '/') return std::nullopt;
  ArchiveMember parsed{QByteArray::fromPercentEncoding(url.mid(scheme.size(), bar - scheme.size())),
                       url.mid(bar + 2)};
  if (parsed.zipPath.isEmpty() || parsed.member.isEmpty()) return std::nullopt;
  return parsed;
}

std::optional<QByteArrayList> zipMemberNames(const QByteArray& zipPath) {
  const std::unique_ptr<archive, int (*)(archive*)> zip(archive_read_new(), archive_read_free);
  if (!zip) return std::nullopt;
  archive_read_support_format_zip(zip.get());
  if (archive_read_open_filename(zip.get(), zipPath.constData(), 64 * 1024) != ARCHIVE_OK) return std::nullopt;
  QByteArrayList names;
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(zip.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // A damaged entry ends the list; what was read so far still counts.
    if (status < ARCHIVE_WARN) break;
    if (archive_entry_filetype(entry) == AE_IFREG) {
      if (const char* name = archive_entry_pathname(entry)) names.append(QByteArray(name));
    }
  }
  return names;
}

std::optional<QByteArray> pairPartnerOf(const QByteArray& path) {
  const QByteArray ext = extensionOf(path);
  if (ext != "cdg" && ext != "mp3") return std::nullopt;
  return partnerOnDisk(path, ext);
}

SongSource resolveSongSource(const QString& path) {
  const QByteArray bytes = pathToBytes(path);
  const QByteArray ext = extensionOf(bytes);
  if (ext == "cdg" || ext == "mp3") return fromFolder(bytes, ext);
  if (ext == "zip") return fromZip(bytes);
  return SongSource{bytes, QByteArray(), false};
}

}  // namespace melvora
