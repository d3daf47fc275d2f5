#include "main/InstanceRaise.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

namespace GW {

namespace {

volatile std::sig_atomic_t g_raiseRequested = 0;

void OnRaiseRequest(int) {
    g_raiseRequested = 1;
}

// The program's name as the kernel keeps it ("gloamwick"); empty when it cannot be read.
std::string CommandOf(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace

void InstanceRaise::Listen() {
    struct sigaction action {};
    action.sa_handler = OnRaiseRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

bool InstanceRaise::Take() {
    if (!g_raiseRequested)
        return false;
    g_raiseRequested = 0;
    return true;
}

bool InstanceRaise::Ask(const std::string& holderPid, const std::string& holderNote) {
    // Under an emulator every program has the emulator's name, so the name alone is not enough.
    if (holderNote != LOCK_NOTE)
        return false;
    if (holderPid.empty() || holderPid.find_first_not_of("0123456789") != std::string::npos ||
        holderPid.size() > 9)
        return false;
    // The lock file could name a process id that has since gone to another program, which the
    // signal would end: ask only this app.
    std::string self = CommandOf("self");
    if (self.empty() || CommandOf(holderPid) != self)
        return false;
    const pid_t pid = static_cast<pid_t>(std::stol(holderPid));
    return pid > 1 && pid != ::getpid() && ::kill(pid, SIGUSR1) == 0;
}

}  // namespace GW
