// Making the calling thread yield to everything else: background work such
// as sound analysis runs on what the processor and the disk have left over,
// so the window, playback and the user's other programs never wait for it.
#pragma once

#include <pthread.h>

namespace melvora {

// Lowers the calling thread (only it, not the process) to the idle CPU
// scheduling class (falling back to the lowest nice value when the system
// refuses it) and to idle disk priority. Best effort: false when neither CPU
// step took; the thread then simply runs as before.
bool lowerThisThreadPriority();

// Puts a thread lowered by lowerThisThreadPriority() back among the normal
// ones, for its last steps: one told to stop must get the processor to see
// it, or whoever waits for it waits as long as the machine stays busy.
// Best effort: false when the system refused it.
bool restoreThreadPriority(pthread_t thread);

// Sets the calling thread's nice value (0 normal, 19 lowest), for work that
// must go on promptly but after the window: the request server's threads.
// Best effort: false when the system refused it.
bool setThisThreadNice(int niceness);

}  // namespace melvora
