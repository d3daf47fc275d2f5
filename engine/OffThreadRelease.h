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

}  // namespace Engine
