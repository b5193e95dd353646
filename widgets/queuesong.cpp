/*
 * Fixed texts for queueing a song; the full-list message reads its count from queue::kMaxSongs, so
 * it follows that limit.
 */
#include "widgets/queuesong.h"

#include "queue/songqueue.h"

namespace melvora {

QString tableQuestionPrompt() { return QStringLiteral("Please Insert Table/Room number"); }
QString tableQuestionTitle() { return QStringLiteral("Song To Table?"); }

QString songListFullMessage() {
  return QStringLiteral("The song list is full: it holds %1 songs, the most it can number. Clear the list to "
                        "add more.")
      .arg(queue::kMaxSongs);
}

}  // namespace melvora
