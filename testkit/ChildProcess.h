#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace GW::Test {

struct SpawnOptions {
    // Standard output and error both go to this file; empty: they stay the parent's.
    std::filesystem::path Output;
    bool AppendOutput = false;
    // Set in the child's environment, over what the parent has.
    std::vector<std::pair<std::string, std::string>> Environment;
};

// A child process started without a shell: the arguments reach the program as they are. Standard
// input is /dev/null. A child still running when its object goes is killed and reaped.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is a path, or a name looked up on PATH. On failure Started() is false and Error()
    // says why.
    static ChildProcess Start(const std::vector<std::string>& argv,
                              const SpawnOptions& options = {});

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    const std::string& Error() const { return m_error; }

    // True until the child has ended (and then reaps it).
    bool Running();
    // Waits for the end; a child that outlives the limit is killed. The exit status, or -1 when
    // it was killed or ended by a signal.
    int Wait(std::chrono::milliseconds limit);
    // SIGKILL, then reaps.
    void Kill();
    // SIGTERM; SIGKILL when it has not ended within the limit.
    void Stop(std::chrono::milliseconds limit);
    // After the end: the exit status, or -1 (signal, killed, never started).
    int ExitStatus() const { return m_exit; }

private:
    void Reaped(int status);

    pid_t m_pid = -1;
    bool m_ended = true;
    int m_exit = -1;
    std::string m_error;
};

struct RunOptions {
    std::vector<std::pair<std::string, std::string>> Environment;
    // Standard error joins the collected output when true, and is dropped otherwise.
    bool CollectErrors = true;
    std::chrono::milliseconds Limit = std::chrono::minutes(2);
};

struct ProcessResult {
    int Status = -1;     // exit status, -1 when it did not exit normally (or hit the limit)
    std::string Output;  // what it printed
};

// Runs a program to its end without a shell and collects what it prints.
ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace GW::Test
