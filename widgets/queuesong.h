// What a window asks and tells when it queues a song: the question for the
// table or room, and what a full song list says. The rule of what is added
// is the queue's (queue/songqueue.h, SongQueue::add); each window asks in
// its own order.
#pragma once

#include <QString>

namespace melvora {

QString tableQuestionPrompt();  // "Please Insert Table/Room number"
QString tableQuestionTitle();   // "Song To Table?"
QString songListFullMessage();

}  // namespace melvora
