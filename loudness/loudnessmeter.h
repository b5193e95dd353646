// Measuring one song's sound as the player plays it: EBU R128 integrated
// loudness (LUFS) and true peak (dBTP), with FFmpeg's decoders and
// libebur128.
//
// What is measured is what plays: songfile/songsource.h decides it (the MP3 of
// a CD+G pair, the song inside a zip, the file itself otherwise), and of a
// file with several sound tracks the default one (FFmpeg's best audio
// stream). A zip member is read in place, never extracted.
//
// The sound is measured at the rate and in the channels it decodes to, with
// each channel weighted as R128 weights its place (the LFE not counted). A
// mono song counts twice, as it plays on both speakers. Rates above 192 kHz
// are brought down to 48 kHz first, and more than eight channels mixed down
// to stereo where their layout says how, as the player does; rates below
// 8 kHz or above 768 kHz, and many channels of no known layout, are refused.
//
// Hostile files (random bytes, empty, truncated, absurd rates or channel
// counts, values that are no sound) end in an error value, never a crash;
// a file that breaks off or holds damaged packets is measured over the
// sound that decodes, as the player plays it. Nothing but the file (or the
// zip) is ever opened: no protocol, no file a playlist names.
//
// Threads: any thread, one call per thread at a time; it takes as long as
// decoding the whole song (a fraction of a second a minute), so never on
// the GUI thread. `cancelled` is read between packets and during reads: a
// set flag ends the call within one packet with LoudnessError::Cancelled.
#pragma once

#include "loudness/loudnessmeasure.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <utility>

namespace melvora {

enum class LoudnessError {
  None,
  Unreadable,   // missing, no permission, not a regular file, a read failed at the start
  NoSound,      // no sound track, or one that holds no sound
  Corrupt,      // not a media file, or its sound does not decode
  Unsupported,  // a sound this build cannot decode or measure (no decoder, a rate below 8 kHz, ...)
  Cancelled,    // the flag was set
};

struct LoudnessResult {
  LoudnessError error = LoudnessError::None;
  QString reason;  // human text, "" on success; no full stop at the end
  LoudnessMeasure measure;

  bool ok() const { return error == LoudnessError::None; }
  static LoudnessResult success(const LoudnessMeasure& measure) { return {LoudnessError::None, QString(), measure}; }
  static LoudnessResult failure(LoudnessError error, QString reason) { return {error, std::move(reason), {}}; }
};

// Where a song's sound comes from: `source`, what is measured (a path or an
// archive member URL; empty when there is none, as for a zip without a
// song), and `file`, the file on the disk that holds it (the zip, for a
// member). Reads the song's folder or the zip's list of members; a song
// path that is no regular file (missing, a FIFO) is its own source.
struct SongSound {
  QByteArray source;
  QByteArray file;
};
SongSound songSound(const QByteArray& songPath);

// The song the user chose (`songPath`: bytes, as common/pathcodec.h's
// pathToBytes gives them), measured as it plays.
LoudnessResult measureSongLoudness(const QByteArray& songPath, const std::atomic_bool& cancelled);

// One file's default sound track, with no pairing: `source` is a path
// (bytes) or an archive member URL as songfile/songsource.h makes them.
LoudnessResult measureSoundLoudness(const QByteArray& source, const std::atomic_bool& cancelled);

}  // namespace melvora
