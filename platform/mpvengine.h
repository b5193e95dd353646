// libmpv started the program's way: nothing from the user's mpv setup, no
// scripts, no network helpers, no keyboard, terminal or on-screen display
// of its own, and a file kept loaded at its end. The player window and the
// command-string service both make their engines here, then add their own
// settings and initialise.
#pragma once

struct mpv_handle;

namespace melvora {

// A new, not yet initialised handle with those settings; null when libmpv
// cannot be created.
mpv_handle* createIsolatedMpv();

}  // namespace melvora
