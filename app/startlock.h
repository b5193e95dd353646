// What the launcher hands the windows about later starts of the program
// (app/runningcopy.h): where they will knock, and the lock that keeps them
// waiting until the windows answer there (app/laterstartserver.h).
#pragma once

#include <QString>

namespace melvora::app {

class StartLock {
 public:
  virtual ~StartLock() = default;
  // The local socket later starts ask.
  virtual QString socketPath() const = 0;
  // Lets later starts ask: called once the socket listens (or could not be
  // made). Until then they wait.
  virtual void release() = 0;
};

}  // namespace melvora::app
