#pragma once

namespace zelk::platform {

// Sets up the C library's allocator for this program; called first thing in
// main, before other threads exist.
//
// Lists of a million rows are built and freed on workers. glibc keeps small
// freed blocks in "fast bins" and merges all of a heap's fast bins at once
// when a larger block is freed there, holding that heap's lock meanwhile:
// tens of milliseconds for a million rows, during which the window's thread
// waits in malloc whenever it shares that heap. Without fast bins a small
// block is merged as it is freed, a little at a time; the per-thread cache
// in front of the heaps still serves the common case.
void tuneAllocator();

} // namespace zelk::platform
