/*
 * Finds the break music under a folder: walkDisk hands each folder it visits to a TrackSink, which
 * keeps the full byte path of every file whose extension is in the list; the paths are then sorted
 * bytewise, so an unchanged folder yields the same order every time.
 */
#include "breakmusic/breakmusictracks.h"

#include "common/pathcodec.h"
#include "search/disksearch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace melvora {

namespace {

class TrackSink final : public DiskWalkSink {
 public:
  void folder(const WalkedFolder& folder) override {
    for (const std::string_view name : folder.files) {
      const QByteArrayView bytes(name.data(), qsizetype(name.size()));
      // The folder path, as walkDisk gives it, is joined straight to the file name with nothing
      // put between them.
      if (isBreakMusicName(bytes)) tracks.append(folder.path.toByteArray() + bytes.toByteArray());
    }
  }
  QList<QByteArray> tracks;
};

}  // namespace

bool isBreakMusicName(QByteArrayView name) {
  static constexpr std::array<std::string_view, 17> kExtensions = {
      "mp3", "m4a", "aac", "ogg", "oga", "opus", "flac", "wav", "wma", "mka", "ape", "wv",
      "mp4", "mkv", "webm", "avi", "mpg"};
  const qsizetype dot = name.lastIndexOf('.');
  // No dot, or a dot only at the start such as ".mp3", means no extension, so the name is not
  // music.
  if (dot <= 0) return false;
  const QByteArray extension = name.sliced(dot + 1).toByteArray().toLower();
  return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view known) {
    return extension == QByteArrayView(known.data(), qsizetype(known.size()));
  });
}

QList<QByteArray> findBreakTracks(const QString& folder) {
  if (folder.isEmpty()) return {};
  TrackSink sink;
  std::int64_t files = 0;
  std::int64_t folders = 0;
  walkDisk(folder, QStringLiteral("*"), sink, files, folders);
  std::sort(sink.tracks.begin(), sink.tracks.end());
  return sink.tracks;
}

bool breakFolderIsThere(const QString& folder) {
  std::error_code error;
  // The error_code overload keeps is_directory from throwing, so an unreadable or unplugged path
  // just reads as not there; pathToBytes keeps any kept bytes in the name as they are on the disk.
  return !folder.isEmpty() && std::filesystem::is_directory(pathToBytes(folder).toStdString(), error);
}

}  // namespace melvora
