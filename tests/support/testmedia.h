// Test media made at test time with ffmpeg: a moving picture and a stereo
// sound whose left and right channels carry different tones, so tests can
// tell the channels apart. Never committed.
#pragma once

#include <QString>
#include <QStringList>

namespace melvora::test {

struct ClipRecipe {
  QString extension = QStringLiteral("avi");  // avi, mpg, mpeg, dat, mp4
  double seconds = 3.0;
  int leftHz = 440;
  int rightHz = 1000;
  int width = 320;
  int height = 240;
  int fps = 25;
};

// Writes the clip to dir/baseName.extension; returns its path, or "" when
// ffmpeg failed (the reason goes to stderr).
QString makeClip(const QString& dir, const QString& baseName, const ClipRecipe& spec = {});

// Runs ffmpeg quietly with `args` (inputs, filters, codecs) writing `output`;
// false, with the reason on stderr, when it did not make the file.
bool runFfmpeg(const QStringList& args, const QString& output);

// A folder that lives as long as the test program, for clips shared by
// several tests; clips made there once are reused by name.
QString sharedMediaDir();
QString sharedClip(const ClipRecipe& spec = {});

}  // namespace melvora::test
