/*
 * Reads and writes the break music choices and the place the music was in an INI file through
 * QSettings, under "breakMusic/..." and "resume/..." keys; an empty file name means nothing is
 * read or written. Settings read back pass through clamped(), and the place's offset is made
 * finite and at least zero, so a hand-edited file cannot hand the director values out of range.
 */
#include "breakmusic/breakmusicsettings.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace melvora {

namespace {

// A fade time that is NaN or infinite takes the default instead; anything else is pinned to
// 0.25..5 seconds, so 10.0 becomes 5.0 and 0.0 becomes 0.25.
double fadeWithinRange(double seconds, double fallback) {
  if (!std::isfinite(seconds)) return fallback;
  return std::clamp(seconds, BreakMusicSettings::kMinFadeSeconds, BreakMusicSettings::kMaxFadeSeconds);
}

}  // namespace

// Volume is pinned to 0..100 (150 gives 100, -5 gives 0); folder, shuffle and on pass through as
// they are.
BreakMusicSettings BreakMusicSettings::clamped() const {
  const BreakMusicSettings defaults;
  BreakMusicSettings out = *this;
  out.volume = std::clamp(volume, 0, 100);
  out.fadeInSeconds = fadeWithinRange(fadeInSeconds, defaults.fadeInSeconds);
  out.fadeOutSeconds = fadeWithinRange(fadeOutSeconds, defaults.fadeOutSeconds);
  return out;
}

// A missing key keeps the default given as its fallback; the folder has none, so a missing one
// reads as empty, which means no break music.
BreakMusicSettings BreakMusicSettings::load(const QString& file) {
  BreakMusicSettings settings;
  if (file.isEmpty()) return settings;
  const QSettings store(file, QSettings::IniFormat);
  settings.folder = store.value(QStringLiteral("breakMusic/folder")).toString();
  settings.volume = store.value(QStringLiteral("breakMusic/volume"), settings.volume).toInt();
  settings.fadeInSeconds = store.value(QStringLiteral("breakMusic/fadeIn"), settings.fadeInSeconds).toDouble();
  settings.fadeOutSeconds = store.value(QStringLiteral("breakMusic/fadeOut"), settings.fadeOutSeconds).toDouble();
  settings.shuffle = store.value(QStringLiteral("breakMusic/shuffle"), settings.shuffle).toBool();
  settings.on = store.value(QStringLiteral("breakMusic/on"), settings.on).toBool();
  return settings.clamped();
}

void BreakMusicSettings::save(const QString& file) const {
  if (file.isEmpty()) return;
  QSettings store(file, QSettings::IniFormat);
  store.setValue(QStringLiteral("breakMusic/folder"), folder);
  store.setValue(QStringLiteral("breakMusic/volume"), volume);
  store.setValue(QStringLiteral("breakMusic/fadeIn"), fadeInSeconds);
  store.setValue(QStringLiteral("breakMusic/fadeOut"), fadeOutSeconds);
  store.setValue(QStringLiteral("breakMusic/shuffle"), shuffle);
  store.setValue(QStringLiteral("breakMusic/on"), on);
  // sync() writes the file now rather than when the store goes away; save() writes the values as
  // they are, unclamped.
  store.sync();
}

BreakMusicPlace BreakMusicPlace::load(const QString& file) {
  BreakMusicPlace place;
  if (file.isEmpty()) return place;
  const QSettings store(file, QSettings::IniFormat);
  place.track = store.value(QStringLiteral("resume/track")).toByteArray();
  const double seconds = store.value(QStringLiteral("resume/seconds"), 0.0).toDouble();
  // A negative or non-finite offset reads as 0, the start of the track.
  place.seconds = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
  return place;
}

void BreakMusicPlace::save(const QString& file) const {
  if (file.isEmpty()) return;
  QSettings store(file, QSettings::IniFormat);
  store.setValue(QStringLiteral("resume/track"), track);
  store.setValue(QStringLiteral("resume/seconds"), seconds);
  store.sync();
}

}  // namespace melvora
