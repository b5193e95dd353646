/*
 * Holds the player window's three choices in fields and, when a file is given, reads them from an
 * INI file once at construction and writes each change back straight away. Without a file the
 * setters only change the fields.
 */
#include "player/playersettings.h"

#include <QSettings>

namespace melvora {

namespace {
const QString kScreenKey = QStringLiteral("player/fullScreenScreen");
const QString kBannerKey = QStringLiteral("player/songBanner");
const QString kEvenLoudnessKey = QStringLiteral("player/evenLoudness");
}  // namespace

PlayerSettings::PlayerSettings(const QString& file) {
  if (file.isEmpty()) return;
  store_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
  screen_ = store_->value(kScreenKey).toString();
  // A key missing from the file leaves the banner and even loudness on, as the field defaults do.
  banner_ = store_->value(kBannerKey, true).toBool();
  evenLoudness_ = store_->value(kEvenLoudnessKey, true).toBool();
}

PlayerSettings::~PlayerSettings() = default;

void PlayerSettings::setFullScreenScreen(const QString& name) {
  screen_ = name;
  if (!store_) return;
  store_->setValue(kScreenKey, name);
  // Syncing on every change keeps the choice on disk even if the program ends abruptly.
  store_->sync();
}

void PlayerSettings::setSongBanner(bool on) {
  banner_ = on;
  if (!store_) return;
  store_->setValue(kBannerKey, on);
  store_->sync();
}

void PlayerSettings::setEvenLoudness(bool on) {
  evenLoudness_ = on;
  if (!store_) return;
  store_->setValue(kEvenLoudnessKey, on);
  store_->sync();
}

}  // namespace melvora
