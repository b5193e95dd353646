// libmpv started the program's way: nothing from the user's mpv setup, no
// scripts, no network helpers, no keyboard, terminal or on-screen display
// of its own, and a file kept loaded at its end. The player window and the
// command-string service both make their engines here, then add their own
// settings and initialise.
//
// Ending an engine waits for its threads, and a thread reading a stuck
// medium may take long; destroyMpvInBackground does that wait on a thread
// of its own, and waitForMpvEngines lets the program's end wait a bounded
// time for those still ending.
#pragma once

struct mpv_handle;

namespace melvora {

// A new, not yet initialised handle with those settings; null when libmpv
// cannot be created.
mpv_handle* createIsolatedMpv();

// Terminates and destroys `mpv` without blocking the caller. The caller
// must have removed its wakeup callback and freed any render context.
void destroyMpvInBackground(mpv_handle* mpv);

// Waits until every engine handed to destroyMpvInBackground has ended, at
// most `timeoutMs`; true when none is left.
bool waitForMpvEngines(int timeoutMs);

}  // namespace melvora
