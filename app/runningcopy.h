// One copy of the program per user's song list: a second start hands the
// file or folder it was given to the copy that runs, and ends.
//
// The copies meet at a local socket named after the user's data folder (in
// $XDG_RUNTIME_DIR, else the temporary folder), guarded by a lock file
// beside it:
//   - the launcher takes the lock and asks the socket; a copy that answers
//     takes the path and this start ends (handOver() is true);
//   - otherwise the launcher keeps the lock, and the windows, once their
//     application object stands, listen on the socket
//     (app/laterstartserver.h) and only then release it. Of two starts at
//     once one becomes the running copy; the other waits for the lock and
//     then hands over.
// A socket or lock left by a crash is taken over. A copy that does not take
// the path within a short time is taken for gone: this start goes on as a
// copy of its own, silently.
//
// On the socket, one request per connection: "MELVORA-OPEN <n>\n" followed
// by the n bytes of an absolute path (common/pathcodec.h; n = 0 for none),
// n at most kMaxPathBytes. The running copy answers "OK\n" when it took it,
// and then acts on it. Anything else, or a request not complete within
// kRequestTimeoutMs, is refused by closing the connection.
//
// The launcher's side, on Qt Core alone (--version loads nothing more);
// handOver() runs before any application object exists and blocks for at
// most a few seconds.
#pragma once

#include "app/startlock.h"
#include "platform/filelock.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace melvora::app {

inline constexpr int kMaxPathBytes = 64 * 1024;
inline constexpr int kRequestTimeoutMs = 2000;
inline constexpr char kRequestHead[] = "MELVORA-OPEN ";
inline constexpr char kRequestAnswer[] = "OK\n";

class RunningCopy final : public StartLock {
 public:
  // `dataFolder` names the song list the copies share; `runtimeFolder`
  // holds the socket.
  RunningCopy(const QString& dataFolder, const QString& runtimeFolder);
  // For the user of this process: from the environment as the windows
  // read it.
  static RunningCopy forThisUser();
  RunningCopy(RunningCopy&&) noexcept;
  ~RunningCopy() override;

  // `absolutePath` ("" for none) went to a running copy, which took it.
  bool handOver(const QString& absolutePath);

  QString socketPath() const override { return socketPath_; }
  void release() override;

  // The request for `absolutePath`.
  static QByteArray request(const QString& absolutePath);

 private:
  QString socketPath_;
  std::unique_ptr<FileLock> lock_;
};

// `path` as named on the command line, made absolute against the current
// folder (bytes kept: common/pathcodec.h); "" stays "".
QString absoluteFromHere(const QString& path);

}  // namespace melvora::app
