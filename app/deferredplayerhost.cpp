/*
 * Waiting records, as plain fields, the calls made before the engine exists. Each forwarding
 * method checks ready_ and either calls the real host or writes into waiting_. ready() moves
 * waiting_ out once and replays what it holds in a fixed order. From then on waiting_ is null, so
 * every method must test ready_ before touching it.
 */
#include "app/deferredplayerhost.h"

#include <utility>

namespace melvora::app {

// The player as asked before the engine was there.
class DeferredPlayerHost::Waiting final : public IMediaPlayer {
 public:
  enum class State { Playing, Paused, Stopped };

  // A new file drops the key, tempo, sound track and banner asked for the previous one; the
  // balance and volume are kept.
  void setURL(const QString& url) override {
    url_ = url;
    restore_.reset();         // a file asked for now replaces the show kept
    state_ = State::Playing;  // a file set starts at once
    banner_ = nullptr;        // the banner belongs to the song before
    key_.reset();
    tempo_.reset();
    track_.reset();
  }
  void play() override { state_ = State::Playing; }
  void pause() override { state_ = State::Paused; }
  void stop() override { state_ = State::Stopped; }
  void setBalance(int balance) override { balance_ = balance; }
  // Nothing has been played yet: the position is 0 and the duration is unknown.
  double currentPosition() override { return 0.0; }
  std::optional<double> duration() override { return std::nullopt; }
  // Only the file is forgotten; the state stays as it was.
  void close() override { url_.clear(); }
  QString currentURL() const override { return url_; }

  QString url_;
  State state_ = State::Stopped;
  std::optional<int> balance_;
  bool shown_ = false;
  QWidget* owner_ = nullptr;
  std::function<BannerSongs()> banner_;
  std::optional<int> key_;
  std::optional<int> tempo_;
  std::optional<int> volume_;
  std::optional<int> track_;
  // The show as a crash left it, to be brought back.
  std::optional<NowPlaying> restore_;
};

DeferredPlayerHost::DeferredPlayerHost(IPlayerHost& real) : real_(real), waiting_(std::make_unique<Waiting>()) {}

DeferredPlayerHost::~DeferredPlayerHost() = default;

void DeferredPlayerHost::ready() {
  // A second call does nothing, because waiting_ was already moved out.
  if (ready_) return;
  ready_ = true;
  // Moved into a local, so waiting_ is null from here on and what was asked is freed when ready
  // returns.
  const std::unique_ptr<Waiting> asked = std::move(waiting_);
  // The restored show goes first, then show(), and then the player settings.
  if (asked->restore_) real_.restoreShow(*asked->restore_);
  if (asked->shown_) real_.show(asked->owner_);
  // With nothing to replay, the real player is never asked for.
  if (asked->url_.isEmpty() && !asked->balance_ && !asked->volume_) return;
  IMediaPlayer& player = real_.player();
  if (asked->balance_) player.setBalance(*asked->balance_);
  if (asked->volume_) real_.setVolume(*asked->volume_);
  // The balance and volume apply even without a file. The key, tempo, track and banner were only
  // kept while a file was set.
  if (asked->url_.isEmpty()) return;
  // restoreShow has already given the real host the file and key, so they are not set again.
  if (!asked->restore_) {
    player.setURL(asked->url_);
    if (asked->key_) real_.setKey(*asked->key_);
  }
  if (asked->tempo_) real_.setTempo(*asked->tempo_);
  if (asked->track_) real_.setSoundTrack(*asked->track_);
  if (asked->banner_) real_.showSongBanner(std::move(asked->banner_));
  if (asked->restore_) return;  // paused where it stood, as restoreShow leaves it
  // Playing needs no call here; only pause and stop are replayed.
  if (asked->state_ == Waiting::State::Paused) player.pause();
  if (asked->state_ == Waiting::State::Stopped) player.stop();
}

IMediaPlayer& DeferredPlayerHost::player() {
  if (ready_) return real_.player();
  return *waiting_;
}

void DeferredPlayerHost::show(QWidget* owner) {
  if (ready_) return real_.show(owner);
  waiting_->shown_ = true;
  waiting_->owner_ = owner;
}

void DeferredPlayerHost::setNewPlayerHandler(std::function<void()> handler) {
  real_.setNewPlayerHandler(std::move(handler));
}

void DeferredPlayerHost::showSongBanner(std::function<BannerSongs()> songs) {
  if (ready_) return real_.showSongBanner(std::move(songs));
  waiting_->banner_ = std::move(songs);
}

NowPlaying DeferredPlayerHost::nowPlaying() {
  if (ready_) return real_.nowPlaying();
  // A pending restore answers with the show exactly as it was kept.
  if (waiting_->restore_) return *waiting_->restore_;
  NowPlaying now;
  now.url = waiting_->url_;
  now.paused = waiting_->state_ != Waiting::State::Playing;
  // A key that was not set reads as 0; the tempo and volume keep NowPlaying's defaults.
  now.key = waiting_->key_.value_or(0);
  now.tempo = waiting_->tempo_.value_or(now.tempo);
  now.volume = waiting_->volume_.value_or(now.volume);
  return now;
}

void DeferredPlayerHost::setKey(int semitones) {
  if (ready_) return real_.setKey(semitones);
  // A key asked for with no file set is dropped, as are the tempo and track below.
  if (!waiting_->url_.isEmpty()) waiting_->key_ = semitones;
}

void DeferredPlayerHost::setTempo(int percent) {
  if (ready_) return real_.setTempo(percent);
  if (!waiting_->url_.isEmpty()) waiting_->tempo_ = percent;
}

bool DeferredPlayerHost::isBetweenSongs() const { return real_.isBetweenSongs(); }

void DeferredPlayerHost::setNextSong(std::function<std::optional<BannerSong>()> next) {
  real_.setNextSong(std::move(next));
}

void DeferredPlayerHost::setWalkInLine(const QString& line) { real_.setWalkInLine(line); }

void DeferredPlayerHost::setVolume(int volume) {
  if (ready_) return real_.setVolume(volume);
  waiting_->volume_ = volume;
}

void DeferredPlayerHost::setSoundTrack(int id) {
  if (ready_) return real_.setSoundTrack(id);
  if (!waiting_->url_.isEmpty()) waiting_->track_ = id;
}

void DeferredPlayerHost::restoreShow(const NowPlaying& show) {
  if (ready_) return real_.restoreShow(show);
  // setURL clears restore_ and the song's settings, so it must run before restore_ and the key are
  // set.
  waiting_->setURL(show.url);
  waiting_->restore_ = show;
  waiting_->state_ = Waiting::State::Paused;
  // A key of 0 is left unset, so ready() does not send it.
  if (show.key != 0) waiting_->key_ = show.key;
}

PlayerEvents& DeferredPlayerHost::events() { return real_.events(); }

}  // namespace melvora::app
