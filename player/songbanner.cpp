/*
 * Works out the banner text from the song list's singers and the playback clock, and puts it on
 * the player's picture. SongBanner listens to the player: opening or ending media drops the songs
 * callback, while load, position and duration changes recompute the text through the plain
 * songBannerText. The text goes to the player only when it differs from what is already shown.
 */
#include "player/songbanner.h"

#include "common/textrules.h"
#include "media/mpvplayer.h"

#include <algorithm>

namespace melvora {

namespace {


}  // namespace

QString bannerLine(const BannerSong& song) {
  const QString table = tableText(song.table);
  const QString title = song.title.trimmed();
  // With no table the line is just the trimmed title, with no separator.
  if (table.isEmpty()) return title;
  return table + QStringLiteral(" \u00b7 ") + title;
}

QString songBannerText(const BannerSongs& songs, double position, std::optional<double> length) {
  // Tested before the next-singer rule: on a 20-second song at 5 s the singer's own line wins,
  // though only 15 s remain.
  if (position < kBannerIntroSeconds) return bannerLine(songs.now);
  // An unknown length or no next song never calls the next singer; with a length of 200 the "Next"
  // line starts at position 170.
  if (length && songs.next && *length - position <= kBannerNextSeconds)
    return QStringLiteral("Next: ") + bannerLine(*songs.next);
  return {};
}

SongBanner::SongBanner(MpvPlayer& player, QObject* parent) : QObject(parent), player_(player) {
  // Whatever opens next, from the song list or not, starts without one.
  connect(&player_, &MpvPlayer::loadStarted, this, [this] { setSongs({}); });
  connect(&player_, &MpvPlayer::mediaEnded, this, [this] { setSongs({}); });
  // A song shows its banner once it has started: one that never does
  // shows none.
  connect(&player_, &MpvPlayer::mediaLoaded, this, &SongBanner::refresh);
  connect(&player_, &MpvPlayer::positionChanged, this, &SongBanner::refresh);
  connect(&player_, &MpvPlayer::durationChanged, this, &SongBanner::refresh);
}

void SongBanner::setSongs(std::function<BannerSongs()> songs) {
  songs_ = std::move(songs);
  refresh();
}

void SongBanner::setEnabled(bool enabled) {
  enabled_ = enabled;
  refresh();
}

void SongBanner::refresh() {
  QString text;
  // The callback runs again on every refresh, so a change to the song list shows on the next
  // position tick.
  if (enabled_ && songs_ && player_.hasMedia())
    text = songBannerText(songs_(), player_.currentPosition(), player_.duration());
  // Equal text is skipped, so the overlay is not set again on every position change.
  if (text == shown_) return;
  shown_ = text;
  player_.setOverlayText(text);
}

}  // namespace melvora
