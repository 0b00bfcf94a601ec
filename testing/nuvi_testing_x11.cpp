// The test's own X server of nuvi_testing_x11.h.
#include "nuvi_testing_x11.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "nuvi_testing.h"

namespace nuvi::testing {

namespace {

// Two tests may start a server on one number at once: the display is ours
// only once its lock file names our server.
bool LockHeldBy(int n, pid_t pid)
{
    std::ifstream in("/tmp/.X" + std::to_string(n) + "-lock");
    long held = -1;
    return (in >> held) && held == static_cast<long>(pid);
}

// A display is in use while its lock file names a live server. A server
// killed by the parent-death signal leaves its lock and socket behind; the
// next server on that number takes them over.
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
        waitpid(pid_, nullptr, 0);
    }
}

bool Xvfb::SetMonitor(const std::string &name, const std::string &geometry, const std::string &outputs)
{
    std::string out;
    return RunProgram({"xrandr", "-display", display_, "--setmonitor", name, geometry, outputs}, &out);
}

void Xvfb::Try(int n, const std::string &screen)
{
    const std::string name = ":" + std::to_string(n);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "+extension", "RANDR", "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        return;
    }
    bool answered = WaitFor(
        [&] {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                return true;  // lost the display to another server
            }
            std::string out;
            return LockHeldBy(n, pid) && RunProgram({"xdpyinfo", "-display", name}, &out);
        },
        std::chrono::seconds(30));
    if (answered && waitpid(pid, nullptr, WNOHANG) == 0) {
        pid_ = pid;
        display_ = name;
        return;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace nuvi::testing
