/*
 * Starts programs and follows them to their end, in two ways. ChildProcess owns a running child:
 * Start spawns it, Running and Wait poll it, Stop and Kill end it, and the destructor kills one
 * that is still running. RunProcess does it all in one blocking call, collecting the output
 * through a pipe under a time limit. Both spawn through SpawnWith, and both report -1 for a child
 * that did not exit by itself.
 */
#include "testkit/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace GW::Test {

namespace {

using Clock = std::chrono::steady_clock;

// The parent's environment with the overrides applied; the strings back the pointers.
struct Environment {
    std::vector<std::string> Strings;
    std::vector<char*> Pointers;

    explicit Environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
        for (char** e = environ; *e; ++e) {
            std::string_view entry(*e);
            bool replaced = false;
            // The '=' must follow the name directly: an override of PATH drops "PATH=/bin" but
            // keeps "PATH_X=1".
            for (const auto& [name, value] : overrides)
                if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                    entry[name.size()] == '=')
                    replaced = true;
            if (!replaced)
                Strings.emplace_back(entry);
        }
        for (const auto& [name, value] : overrides)
            Strings.push_back(name + "=" + value);
        // Pointers are taken only once Strings is complete, because a growing vector moves its
        // strings and would leave earlier pointers dangling.
        for (auto& s : Strings)
            Pointers.push_back(s.data());
        Pointers.push_back(nullptr);
    }
};

std::vector<char*> Arguments(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    // The spawn call finds the end of the argument list by this null pointer.
    out.push_back(nullptr);
    return out;
}

// Spawns with stdin from /dev/null and the actions' redirections; the pid, or -1 with `error`.
pid_t SpawnWith(const std::vector<std::string>& argv, posix_spawn_file_actions_t& actions,
                const std::vector<std::pair<std::string, std::string>>& overrides,
                std::string& error) {
    if (argv.empty()) {
        error = "no program to run";
        return -1;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    Environment env(overrides);
    auto args = Arguments(argv);
    pid_t pid = -1;
    // posix_spawnp returns the error code instead of setting errno, and looks the program up in
    // PATH when its name has no slash.
    if (int code = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.Pointers.data());
        code != 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(code);
        return -1;
    }
    return pid;
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (!m_ended)
        Kill();
}

// The source is left marked as ended, so its destructor does not kill the child that now belongs
// here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_ended(std::exchange(other.m_ended, true)),
      m_exit(other.m_exit),
      m_error(std::move(other.m_error)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is killed and reaped first; overwriting its pid would leave it
        // running with no owner.
        if (!m_ended)
            Kill();
        m_pid = std::exchange(other.m_pid, -1);
        m_ended = std::exchange(other.m_ended, true);
        m_exit = other.m_exit;
        m_error = std::move(other.m_error);
    }
    return *this;
}

ChildProcess ChildProcess::Start(const std::vector<std::string>& argv,
                                 const SpawnOptions& options) {
    ChildProcess child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.Output.empty()) {
        const int flags = O_WRONLY | O_CREAT | (options.AppendOutput ? O_APPEND : O_TRUNC);
        posix_spawn_file_actions_addopen(&actions, 1, options.Output.c_str(), flags, 0644);
        // File actions run in the order they were added, so descriptor 2 copies the already
        // redirected 1 and both streams share one file offset.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    child.m_pid = SpawnWith(argv, actions, options.Environment, child.m_error);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn counts as ended, so no later call signals or waits for pid -1.
    child.m_ended = child.m_pid <= 0;
    return child;
}

void ChildProcess::Reaped(int status) {
    m_ended = true;
    // An exit with code 3 gives 3; death by a signal gives -1.
    m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChildProcess::Running() {
    if (m_ended)
        return false;
    int status = 0;
    pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    // ECHILD means the child was already reaped elsewhere and its status is lost. The -1 passed on
    // does not read as a normal exit, so the exit code becomes -1. A result of 0 means it still
    // runs.
    if (r == m_pid || (r < 0 && errno == ECHILD))
        Reaped(r == m_pid ? status : -1);
    return !m_ended;
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // Running is asked before the deadline is checked, so a child that has already ended gives its
    // exit code even with a limit of 0.
    while (Running()) {
        if (Clock::now() > deadline) {
            Kill();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return m_exit;
}

void ChildProcess::Kill() {
    if (m_ended)
        return;
    ::kill(m_pid, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait ends soon; it also reaps the child, leaving
    // no zombie. A signal to the parent merely restarts the wait.
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_ended = true;
    m_exit = -1;
}

void ChildProcess::Stop(std::chrono::milliseconds limit) {
    if (m_ended)
        return;
    ::kill(m_pid, SIGTERM);
    // Wait falls back to Kill when the child outlasts the limit, so it has ended either way on
    // return.
    Wait(limit);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    ProcessResult result;
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 do not
    // inherit the flag and stay open there.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.Output = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (options.CollectErrors)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string error;
    const pid_t pid = SpawnWith(argv, actions, options.Environment, error);
    // The parent then closes its own write end, without which the read loop would never see the
    // end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        result.Output = error;
        return result;
    }
    // Read to the end of the output (every copy of the pipe's end closed), within the limit.
    const auto deadline = Clock::now() + options.Limit;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // Each wait lasts at most a second: with 2500 ms left, a silent child is polled for 1000,
        // 1000 and about 500 ms.
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) < 0 &&
            errno != EINTR)
            break;
        // Nothing is ready after a lapsed wait or an interrupted poll, so the loop goes back to
        // check the deadline.
        if (p.revents == 0)
            continue;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            result.Output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    // The kill must precede waitpid, which would otherwise block for as long as the child runs.
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A timeout gives -1 even if the child itself had exited while a descendant held the pipe
    // open.
    result.Status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace GW::Test
