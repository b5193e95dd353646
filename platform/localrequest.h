// One request over a local (Unix domain) socket, for a process that has no
// event loop yet: connect, send, read the answer until the other side
// closes or `answerBytes` arrived. The launcher asks the running copy with
// it before any application object exists. Blocks the calling thread for
// at most connectMs + answerMs.
#pragma once

#include <QByteArray>

#include <optional>

namespace melvora {

// The answer (possibly empty); nothing when no one listens at `socketPath`
// (no socket, or one left behind), or the other side did not answer in
// time.
std::optional<QByteArray> askLocalSocket(const QByteArray& socketPath, const QByteArray& request, int answerBytes,
                                         int connectMs, int answerMs);

}  // namespace melvora
