// What the player window remembers from one run to the next: the screen
// the operator picked for full screen, whether the song banner shows, and
// whether songs play at an even loudness.
// Kept in a settings file of its own; without a file (tests, a second
// copy) the choices last as long as this object.
#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace melvora {

class PlayerSettings {
 public:
  // `file` empty: nothing is read or written.
  explicit PlayerSettings(const QString& file = QString());
  ~PlayerSettings();
  PlayerSettings(const PlayerSettings&) = delete;
  PlayerSettings& operator=(const PlayerSettings&) = delete;

  // The name of the chosen screen; empty until one is chosen.
  QString fullScreenScreen() const { return screen_; }
  void setFullScreenScreen(const QString& name);
  bool songBanner() const { return banner_; }
  void setSongBanner(bool on);
  bool evenLoudness() const { return evenLoudness_; }
  void setEvenLoudness(bool on);

 private:
  std::unique_ptr<QSettings> store_;
  QString screen_;
  bool banner_ = true;
  bool evenLoudness_ = true;
};

}  // namespace melvora
