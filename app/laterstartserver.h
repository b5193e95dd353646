// The running copy's side of later starts (app/runningcopy.h has the
// protocol): listens at the socket and hands each start's file or folder
// ("" for none, else absolute) to `open`, from the event loop, after it
// answered the start. Made once the application object stands; later starts
// are refused (each starts a copy of its own) once it is gone.
//
// GUI thread.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace melvora::app {

class LaterStartServer {
 public:
  LaterStartServer(const QString& socketPath, std::function<void(const QString& absolutePath)> open);
  ~LaterStartServer();
  LaterStartServer(const LaterStartServer&) = delete;
  LaterStartServer& operator=(const LaterStartServer&) = delete;

  // False when the socket could not be made: no later start finds this copy.
  bool listening() const { return server_ != nullptr; }

 private:
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace melvora::app
