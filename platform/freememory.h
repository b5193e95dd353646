// Handing memory the program has freed back to the system. The C library
// keeps freed memory in its heaps for reuse; the media engine's many
// threads each get heaps of their own, so after each song their freed
// buffers would stay resident for the rest of the night.
//
// Threads: callable from any thread; the work runs on a pool thread and
// never on the caller's.
#pragma once

namespace melvora {

// Starts returning what is free in every heap; a call while one is still
// running does nothing.
void returnFreeMemoryInBackground();

}  // namespace melvora
