// The test's own X server of nuvi_testing_x11.h.
#include "nuvi_testing_x11.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "nuvi_testing.h"

namespace nuvi::testing {

namespace {

// Bound of a server's start on a loaded machine; the wait ends as soon as
// the server reports itself ready.
constexpr std::chrono::seconds kReadyBound(60);

void Reap(pid_t pid)
{
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Reads the server's "N\n" from fd until the line is whole, the server
// closed its end (it exited) or the deadline passed.
std::string ReadReadyLine(int fd, std::chrono::steady_clock::time_point deadline)
{
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return std::string();
        }
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return std::string();
        }
        char buf[32];
        const ssize_t got = read(fd, buf, sizeof(buf));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::string();
        }
        answer.append(buf, static_cast<size_t>(got));
    }
    return answer;
}

// A display is in use while its lock file names a live server. A server
// killed by the parent-death signal leaves its lock and socket behind; the
// next server on that number takes them over. Servers started with
// -displayfd take no lock: a try on their number ends at once.
bool InUse(int n)
{
    std::ifstream in("/tmp/.X" + std::to_string(n) + "-lock");
    long held = -1;
    if (!(in >> held)) {
        return in.is_open();  // a lock being written is in use
    }
    return held > 0 && (kill(static_cast<pid_t>(held), 0) == 0 || errno == EPERM);
}

}  // namespace

pid_t StartXvfbOn(int n, const std::vector<std::string> &args, int deathSignal, std::chrono::milliseconds bound)
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        return -1;
    }
    std::vector<std::string> argv{"Xvfb", ":" + std::to_string(n)};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("-displayfd");
    argv.push_back(std::to_string(ready[1]));
    std::vector<char *> cargv;
    for (std::string &a : argv) {
        cargv.push_back(a.data());
    }
    cargv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        prctl(PR_SET_PDEATHSIG, deathSignal);
        if (getppid() != parent) {
            _exit(1);  // the parent went before the signal was armed
        }
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        fcntl(ready[1], F_SETFD, 0);  // the one descriptor the server keeps
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        return -1;
    }
    const std::string answer = ReadReadyLine(ready[0], std::chrono::steady_clock::now() + bound);
    close(ready[0]);
    if (!answer.empty() && std::atoi(answer.c_str()) == n && waitpid(pid, nullptr, WNOHANG) == 0) {
        return pid;
    }
    kill(pid, SIGKILL);
    Reap(pid);
    return -1;
}

Xvfb::Xvfb(const std::string &size, int depth)
{
    const int first = 500 + static_cast<int>(getpid() % 300);
    for (int i = 0; i < 300 && pid_ <= 0; ++i) {
        int n = 500 + (first - 500 + i) % 300;
        if (InUse(n)) {
            continue;
        }
        Try(n, size + "x" + std::to_string(depth));
    }
}

Xvfb::~Xvfb()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        Reap(pid_);
    }
}

bool Xvfb::SetMonitor(const std::string &name, const std::string &geometry, const std::string &outputs)
{
    std::string out;
    return RunProgram({"xrandr", "-display", display_, "--setmonitor", name, geometry, outputs}, &out);
}

void Xvfb::Try(int n, const std::string &screen)
{
    const pid_t pid = StartXvfbOn(n, {"-screen", "0", screen, "+extension", "RANDR", "-nolisten", "tcp", "-noreset"},
                                  SIGKILL, kReadyBound);
    if (pid > 0) {
        pid_ = pid;
        display_ = ":" + std::to_string(n);
    }
}

}  // namespace nuvi::testing
