#pragma once

#include <string>

namespace GW {

// A second start on the same data folder brings the running app's window to the front instead
// of opening another. The running app listens for SIGUSR1; the handler only sets a flag, and the
// frame loop raises the window.
class InstanceRaise {
public:
    // The running app: from now on a request is kept for Take(). Call it before the data
    // folder's lock names this process, so that no request finds the signal's default action.
    static void Listen();
    // Whether a request came since the last call.
    static bool Take();
    // What the running app notes in the data folder's lock beside its process id: that it
    // listens. Another holder of the lock (an earlier version, a tool) is never signalled.
    static constexpr const char* LOCK_NOTE = "raise-on-SIGUSR1";
    // The second start: asks the process that holds the data folder (its id and note as the lock
    // file gives them) to raise its window. Only a listening process running this same program
    // is asked; false when none was.
    static bool Ask(const std::string& holderPid, const std::string& holderNote);
};

}  // namespace GW
