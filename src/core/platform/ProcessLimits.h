#pragma once

namespace zelk::platform {

// Lets the process open as many descriptors as the system allows it: the
// soft limit of open files goes up to the hard limit. Called first thing in
// main.
//
// Desktops start programs with a soft limit of 1024 and a hard one far
// above it, leaving the raise to programs that need it. This one does:
// every listing, copy and watch of a worker holds descriptors of its own,
// and a few hundred folders read or copied side by side on a large tree
// would otherwise end in "too many open files" half-way. The program waits
// on descriptors through poll (Qt's event loop) only, never select, so a
// descriptor number above 1024 is no trouble.
//
// Returns false when the limit could not be raised; the program then goes
// on with the limit it was given.
bool raiseDescriptorLimit();

// The number of cores the calling thread may run on: its affinity mask,
// which a launcher, a container or taskset may have narrowed below the
// machine's count (std::thread::hardware_concurrency counts the machine).
// Work split over threads asks this, so that it never starts more threads
// than it has cores to run them on. At least 1.
int usableCores();

} // namespace zelk::platform
