/*
 * Holds the one staged song record and the texts both ways of adding a song share; stageSong
 * checks the answer and the list size first, so a refused call leaves the record untouched.
 */
#include "common/songrecord.h"

#include "common/textrules.h"

namespace melvora {

SongRecord NewSong;

QString tableQuestionPrompt() { return QStringLiteral("Please Insert Table/Room number"); }
QString tableQuestionTitle() { return QStringLiteral("Song To Table?"); }

QString songListFullMessage() {
  return QStringLiteral("The song list is full: it holds %1 songs, the most it can number. Clear the list to "
                        "add more.")
      .arg(kMaxSongs);
}

StageResult stageSong(SongRecord& staged, int songCount, const QString& answer, const QString& title,
                      const QString& path) {
  if (rtrimSpaces(answer).isEmpty()) return StageResult::NoAnswer;
  if (songCount >= kMaxSongs) return StageResult::ListFull;
  // songCount is below kMaxSongs here, so the number is at most 32767 and fits 16 bits.
  staged.Number = static_cast<std::int16_t>(songCount + 1);
  staged.Table = answer;
  staged.Title = title;
  staged.FilePath = path;
  return StageResult::Staged;
}

}  // namespace melvora
