// Test media made at test time with ffmpeg: a moving picture and a stereo
// sound whose left and right channels carry different tones, so tests can
// tell the channels apart. Never committed.
#pragma once

#include <QString>
#include <QStringList>

namespace melvora::test {

struct ClipRecipe {
  QString extension = QStringLiteral("avi");  // avi, mpg, mpeg, dat, mp4, mkv
  double seconds = 3.0;
  int leftHz = 440;
  int rightHz = 1000;
  int width = 320;
  int height = 240;
  int fps = 25;
  // mp4 and mkv only: "h264" for H.264 (what most karaoke videos are),
  // else MPEG-4 Part 2.
  QString videoCodec = {};
};

// Writes the clip to dir/baseName.extension; returns its path, or "" when
// ffmpeg failed (the reason goes to stderr).
QString makeClip(const QString& dir, const QString& baseName, const ClipRecipe& spec = {});

// Runs ffmpeg quietly with `args` (inputs, filters, codecs) writing `output`;
// false, with the reason on stderr, when it did not make the file.
bool runFfmpeg(const QStringList& args, const QString& output);

// A clip of still colour bars: red, green, blue and white side by side,
// each a quarter of the width, H.264 in Matroska, with the colour matrix
// and range written as `matrix` says.
enum class ColourTag { None, Bt601, Bt709, Bt709Full };
struct ColourBarsRecipe {
  int width = 640;
  int height = 480;
  ColourTag tag = ColourTag::None;
  double seconds = 4.0;
};
QString makeColourBars(const QString& dir, const QString& baseName, const ColourBarsRecipe& spec);
// The bars' colours from left to right, as sRGB.
inline constexpr unsigned kColourBars[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// A folder that lives as long as the test program, for clips shared by
// several tests; clips made there once are reused by name.
QString sharedMediaDir();
QString sharedClip(const ClipRecipe& spec = {});

}  // namespace melvora::test
