#pragma once

#include <functional>

namespace Engine {

// Frees large object graphs (a replaced content package) on a worker thread, so that dropping
// one never stalls a frame. The worker runs the release functions it is given one after the
// other, in order; they must touch nothing that the main thread still uses. The worker is made on
// first use; after it has ended (the process is exiting) a release runs at once instead.
void ReleaseOffThread(std::function<void()> release);
// Waits until everything handed over so far has been released (tests, benchmarks).
void WaitForOffThreadReleases();
// From now on a release is left to the end of the process, which gives the memory back at once:
// the app calls it when it quits, so that freeing a large library never holds up the exit.
void LeaveReleasesToProcessExit();

}  // namespace Engine
