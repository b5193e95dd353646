// How the windows answer later starts of the program, handed to them by
// the launcher (app/runningcopy.h answers them on a local socket).
#pragma once

#include <QString>

#include <functional>

namespace melvora::app {

class LaterStarts {
 public:
  virtual ~LaterStarts() = default;
  // From now on each later start's file or folder ("" for none, else
  // absolute) goes to `open`, on the GUI thread, from the event loop. Until
  // this is called, later starts wait for it.
  virtual void serve(std::function<void(const QString& absolutePath)> open) = 0;
  // No later start is answered any more (the windows are closing): each
  // starts a copy of its own.
  virtual void stop() = 0;
};

}  // namespace melvora::app
