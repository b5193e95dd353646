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

// Large blocks (pictures, sound buffers: 256 KiB and more) get memory of
// their own from the system and give it back when freed. By default the C
// library raises that size each time such a block is freed, after which
// frames of every size a night brings are cut out of the heaps and scatter
// them, so resident memory creeps up song after song. Call once at start,
// before any thread is made.
void returnLargeBlocksWhenFreed();

}  // namespace melvora
