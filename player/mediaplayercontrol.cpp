#include "player/mediaplayercontrol.h"

#include "media/mpvvideowidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace melvora {

namespace {

// The seek slider counts tenths of a second.
constexpr int kSliderSteps = 10;
constexpr int kBarHeight = 28;
constexpr int kVolumeStep = 10;

QString clockText(double seconds) {
  const qint64 whole = seconds > 0 && std::isfinite(seconds) ? static_cast<qint64>(seconds) : 0;
  const qint64 hours = whole / 3600;
  const qint64 minutes = (whole / 60) % 60;
  const qint64 secs = whole % 60;
  if (hours > 0)
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(minutes).arg(secs, 2, 10, QLatin1Char('0'));
}

int sliderValue(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
  return static_cast<int>(std::min(seconds * kSliderSteps, 2.0e9));
}

}  // namespace

QString MediaPlayerControl::timeText(double position, double length) {
  return clockText(position) + QStringLiteral(" / ") + clockText(length);
}

QString MediaPlayerControl::keyText(int semitones) {
  if (semitones > 0) return tr("Key +%1").arg(semitones);
  if (semitones < 0) return tr("Key \u2212%1").arg(-semitones);
  return tr("Key 0");
}

MediaPlayerControl::MediaPlayerControl(const MpvPlayer::Options& options, QWidget* parent)
    : QWidget(parent), player_(std::make_unique<MpvPlayer>(options)) {
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);

  video_ = new MpvVideoWidget(*player_, this);
  buildBar();
  buildMenu();
  buildKeyGroup();
  buildKeyMenu();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(video_, 1);
  layout->addWidget(bar_);

  connect(player_.get(), &MpvPlayer::positionChanged, this, &MediaPlayerControl::showPosition);
  connect(player_.get(), &MpvPlayer::durationChanged, this, &MediaPlayerControl::showLength);
  // The button offers Pause only while something plays or is about to.
  for (auto change : {&MpvPlayer::loadStarted, &MpvPlayer::mediaLoaded, &MpvPlayer::mediaEnded})
    connect(player_.get(), change, this, &MediaPlayerControl::showPlayState);
  connect(player_.get(), &MpvPlayer::pausedChanged, this, &MediaPlayerControl::showPlayState);
  connect(player_.get(), &MpvPlayer::mutedChanged, this, &MediaPlayerControl::showMuted);
  connect(player_.get(), &MpvPlayer::volumeChanged, volumeSlider_, [this](int volume) {
    if (!volumeSlider_->isSliderDown()) volumeSlider_->setValue(volume);
  });
  connect(player_.get(), &MpvPlayer::mediaEnded, this, [this] {
    showLength(0.0);
    showPosition(0.0);
  });
  showPlayState();
}

MediaPlayerControl::~MediaPlayerControl() {
  delete video_;
  video_ = nullptr;
}

void MediaPlayerControl::buildBar() {
  bar_ = new QWidget(this);
  bar_->setFixedHeight(kBarHeight);
  bar_->setAutoFillBackground(true);
  bar_->setPalette(QWidget::style()->standardPalette());

  auto makeButton = [this](QStyle::StandardPixmap icon, const QString& tip) {
    auto* button = new QToolButton(bar_);
    button->setIcon(style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
  };
  playButton_ = makeButton(QStyle::SP_MediaPlay, tr("Play"));
  stopButton_ = makeButton(QStyle::SP_MediaStop, tr("Stop"));
  muteButton_ = makeButton(QStyle::SP_MediaVolume, tr("Mute"));

  seekSlider_ = new QSlider(Qt::Horizontal, bar_);
  seekSlider_->setRange(0, 0);
  seekSlider_->setFocusPolicy(Qt::NoFocus);
  seekSlider_->setToolTip(tr("Position"));

  timeLabel_ = new QLabel(timeText(0.0, 0.0), bar_);

  volumeSlider_ = new QSlider(Qt::Horizontal, bar_);
  volumeSlider_->setRange(0, 100);
  volumeSlider_->setValue(player_->volume());
  volumeSlider_->setFixedWidth(70);
  volumeSlider_->setFocusPolicy(Qt::NoFocus);
  volumeSlider_->setToolTip(tr("Volume"));

  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(2, 0, 4, 0);
  row->setSpacing(2);
  row->addWidget(playButton_);
  row->addWidget(stopButton_);
  row->addWidget(seekSlider_, 1);
  row->addWidget(timeLabel_);
  row->addWidget(muteButton_);
  row->addWidget(volumeSlider_);

  connect(playButton_, &QToolButton::clicked, this, &MediaPlayerControl::togglePlay);
  connect(stopButton_, &QToolButton::clicked, this, [this] { player_->stop(); });
  connect(muteButton_, &QToolButton::clicked, this, [this] { player_->setMuted(!player_->isMuted()); });
  // Only what the user does moves the media: drags and clicks on the
  // groove, never the updates that follow playback.
  connect(seekSlider_, &QSlider::sliderMoved, this, &MediaPlayerControl::seekToSlider);
  connect(seekSlider_, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction) seekToSlider();
  });
  connect(volumeSlider_, &QSlider::sliderMoved, this, [this](int value) { player_->setVolume(value); });
  connect(volumeSlider_, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
      player_->setVolume(volumeSlider_->sliderPosition());
  });
}

void MediaPlayerControl::buildMenu() {
  menu_ = new QMenu(this);
  menu_->addAction(style()->standardIcon(QStyle::SP_MediaPlay), tr("Play"), this, [this] { player_->play(); });
  menu_->addAction(style()->standardIcon(QStyle::SP_MediaPause), tr("Pause"), this, [this] { player_->pause(); });
  menu_->addAction(style()->standardIcon(QStyle::SP_MediaStop), tr("Stop"), this, [this] { player_->stop(); });
  menu_->addSeparator();
  menu_->addAction(tr("Volume Up"), this,
                   [this] { player_->setVolume(player_->volume() + kVolumeStep); });
  menu_->addAction(tr("Volume Down"), this,
                   [this] { player_->setVolume(player_->volume() - kVolumeStep); });
  muteAction_ = menu_->addAction(tr("Mute"), this, [this](bool on) { player_->setMuted(on); });
  muteAction_->setCheckable(true);
}

void MediaPlayerControl::contextMenuEvent(QContextMenuEvent* event) {
  muteAction_->setChecked(player_->isMuted());
  menu_->popup(event->globalPos());
  event->accept();
}

void MediaPlayerControl::togglePlay() {
  if (player_->isPlaying())
    player_->pause();
  else
    player_->play();
}

void MediaPlayerControl::seekToSlider() {
  player_->seek(static_cast<double>(seekSlider_->sliderPosition()) / kSliderSteps);
}

void MediaPlayerControl::showPosition(double seconds) {
  position_ = seconds;
  if (!seekSlider_->isSliderDown()) seekSlider_->setValue(sliderValue(seconds));
  timeLabel_->setText(timeText(position_, length_));
}

void MediaPlayerControl::showLength(double seconds) {
  length_ = seconds;
  seekSlider_->setRange(0, sliderValue(seconds));
  timeLabel_->setText(timeText(position_, length_));
}

void MediaPlayerControl::showPlayState() {
  const bool playing = player_->isPlaying();
  playButton_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  playButton_->setToolTip(playing ? tr("Pause") : tr("Play"));
}

void MediaPlayerControl::showMuted(bool muted) {
  muteButton_->setIcon(style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
  muteAction_->setChecked(muted);
}

void MediaPlayerControl::buildKeyGroup() {
  keyLabel_ = new QLabel(keyText(player_->key()), bar_);
  // Wide enough for "Key −6" so the bar does not shift as it changes.
  keyLabel_->setMinimumWidth(keyLabel_->fontMetrics().horizontalAdvance(keyText(kMinKey)));
  keyLabel_->setAlignment(Qt::AlignCenter);
  auto makeButton = [this](const QString& text, const QString& tip, int step) {
    auto* button = new QToolButton(bar_);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, [this, step] { player_->setKey(player_->key() + step); });
    return button;
  };
  auto* row = qobject_cast<QHBoxLayout*>(bar_->layout());
  row->addSpacing(6);
  row->addWidget(makeButton(QStringLiteral("\u2212"), tr("Key Down"), -1));
  row->addWidget(keyLabel_);
  row->addWidget(makeButton(QStringLiteral("+"), tr("Key Up"), 1));

  // "+" and "-" from the main keys or the keypad, while the window has the
  // focus.
  auto* up = new QShortcut(this);
  up->setKeys({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)});
  connect(up, &QShortcut::activated, this, [this] { player_->setKey(player_->key() + 1); });
  auto* down = new QShortcut(this);
  down->setKeys({QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)});
  connect(down, &QShortcut::activated, this, [this] { player_->setKey(player_->key() - 1); });

  connect(player_.get(), &MpvPlayer::keyChanged, this, &MediaPlayerControl::showKey);
}

void MediaPlayerControl::buildKeyMenu() {
  menu_->addSeparator();
  menu_->addAction(tr("Key Up"), this, [this] { player_->setKey(player_->key() + 1); });
  menu_->addAction(tr("Key Down"), this, [this] { player_->setKey(player_->key() - 1); });
  menu_->addAction(tr("Original Key"), this, [this] { player_->setKey(0); });
  trackMenu_ = menu_->addMenu(tr("Audio Track"));
  trackMenu_->menuAction()->setVisible(false);
  connect(player_.get(), &MpvPlayer::audioTracksChanged, this, &MediaPlayerControl::showAudioTracks);
}

void MediaPlayerControl::showKey(int semitones) { keyLabel_->setText(keyText(semitones)); }

void MediaPlayerControl::showAudioTracks() {
  trackMenu_->clear();
  const QList<MpvPlayer::AudioTrack> tracks = player_->audioTracks();
  // One track leaves nothing to choose.
  trackMenu_->menuAction()->setVisible(tracks.size() >= 2);
  if (tracks.size() < 2) return;
  for (const MpvPlayer::AudioTrack& track : tracks) {
    QString text = track.title.isEmpty() ? tr("Track %1").arg(track.id) : track.title;
    if (!track.language.isEmpty()) text += QStringLiteral(" (%1)").arg(track.language);
    if (!track.title.isEmpty()) text += QStringLiteral(" \u2013 %1").arg(track.id);
    QAction* action = trackMenu_->addAction(text);
    action->setCheckable(true);
    action->setChecked(track.selected);
    const int id = track.id;
    connect(action, &QAction::triggered, this, [this, id] { player_->setAudioTrack(id); });
  }
}

}  // namespace melvora
