// The host's choices for the break music, kept in a settings file of its
// own from one run to the next. Values read back are brought into range.
#pragma once

#include <QByteArray>
#include <QString>

namespace melvora {

struct BreakMusicSettings {
  static constexpr double kMinFadeSeconds = 0.25;
  static constexpr double kMaxFadeSeconds = 5.0;

  QString folder;  // searched with its subfolders; empty: no break music
  int volume = 50;  // 0-100, an amplitude as the player's volume
  double fadeInSeconds = 2.0;
  double fadeOutSeconds = 1.0;
  bool shuffle = false;
  bool on = true;

  friend bool operator==(const BreakMusicSettings&, const BreakMusicSettings&) = default;

  // The same with every value in its range.
  BreakMusicSettings clamped() const;
  // `file` empty or missing: the defaults.
  static BreakMusicSettings load(const QString& file);
  void save(const QString& file) const;
};

// Where the music was, kept in the same file so that after a restart it
// goes on with the same track: the track's path (as bytes) and how far
// into it.
struct BreakMusicPlace {
  QByteArray track;  // empty: from the first track
  double seconds = 0.0;

  friend bool operator==(const BreakMusicPlace&, const BreakMusicPlace&) = default;

  static BreakMusicPlace load(const QString& file);
  void save(const QString& file) const;
};

}  // namespace melvora
