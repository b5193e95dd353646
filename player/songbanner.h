// The one-line banner on the singers' screen: who sings the song that just
// started, and near its end who is up next. SongBanner follows the player
// and puts the line on the picture; the rules of what it says are plain
// functions.
#pragma once

#include "playback/playerhost.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace melvora {

class MpvPlayer;

// How long the singer's own line stays, and how long before the end the
// next singer is called.
inline constexpr double kBannerIntroSeconds = 8.0;
inline constexpr double kBannerNextSeconds = 30.0;

// "Table 12 · Alpha Song", "Booth A · Alpha Song": the table as the room
// is told it (common/textrules.h's tableTitle); the title as
// the main window names the song (library/songtitles.h); just the title
// when no table was given.
QString bannerLine(const BannerSong& song);

// The banner at `position` seconds into a song of `length` seconds (none
// while unknown): the singer's line at the start, the next one near the
// end, else nothing. The start wins on a song too short for both.
QString songBannerText(const BannerSongs& songs, double position, std::optional<double> length);

class SongBanner final : public QObject {
  Q_OBJECT

 public:
  explicit SongBanner(MpvPlayer& player, QObject* parent = nullptr);

  // Songs for the file now opening or playing; dropped when another opens.
  void setSongs(std::function<BannerSongs()> songs);
  bool hasSongs() const { return static_cast<bool>(songs_); }
  // Who sings and who is next as the banner would say now; none without songs.
  std::optional<BannerSongs> songs() const {
    if (!songs_) return std::nullopt;
    return songs_();
  }
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  // The text now on the picture ("" when none).
  QString text() const { return shown_; }

 private:
  void refresh();

  MpvPlayer& player_;
  std::function<BannerSongs()> songs_;
  bool enabled_ = true;
  QString shown_;
};

}  // namespace melvora
