// Making the calling thread yield to everything else: background work such
// as sound analysis runs on what the processor and the disk have left over,
// so the window, playback and the user's other programs never wait for it.
#pragma once

namespace melvora {

// Lowers the calling thread (only it, not the process) to the idle CPU
// scheduling class (falling back to the lowest nice value when the system
// refuses it) and to idle disk priority. Best effort: false when neither CPU
// step took; the thread then simply runs as before.
bool lowerThisThreadPriority();

// Sets the calling thread's nice value (0 normal, 19 lowest), for work that
// must go on promptly but after the window: the request server's threads.
// Best effort: false when the system refused it.
bool setThisThreadNice(int niceness);

}  // namespace melvora
