// Karaoke test media made at test time: CD+G pictures written here (the
// format is simple: 24-byte packets, 300 a second), tones and two-track
// files made with ffmpeg, and zips written in place. Never committed.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace melvora::test {

// A CD+G picture: a colour table and the screen preset to blue at the
// start, a yellow block, then a small green tile every quarter second
// (none from gapFrom to gapTo seconds, where the graphics stand still).
struct CdgRecipe {
  double seconds = 6.0;
  double gapFrom = 0.0;
  double gapTo = 0.0;
};
bool writeCdg(const QString& path, const CdgRecipe& spec = {});

// A stereo sine tone (both channels) in the format the extension names
// (mp3, wav, ...); "" when ffmpeg failed.
QString makeTone(const QString& dir, const QString& baseName, int hz, double seconds,
                 const QString& extension = QStringLiteral("mp3"));

// A Matroska file with two sound tracks (no picture): `firstHz` titled
// "Guide vocal", `secondHz` titled "Instrumental", both in English.
QString makeTwoTrackFile(const QString& dir, const QString& baseName, int firstHz, int secondHz, double seconds);

// Writes a zip holding each (member name, file on disk) as it is named,
// however odd the name, stored as it is or compressed (`deflate`). False on
// failure.
bool writeZip(const QString& zipPath, const QList<QPair<QByteArray, QString>>& members, bool deflate = false);

}  // namespace melvora::test
