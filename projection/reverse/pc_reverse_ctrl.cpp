// Reverse control, the sending side (pc_reverse_ctrl.h): the input agent's
// supervisor, the record writer and the full-screen check.
//
// Locks: the life lock (Init and Uninit), the check lock (one full-screen
// check at a time; the X connection), the send lock (the agent connection),
// the state lock (everything else) and the timer lock (g_timer alone). Their
// order is the library's, in pc_lock_order.h.
#include "pc_reverse_ctrl.h"

#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <linux/sockios.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
// This C library's header lacks the C linkage block.
extern "C" {
#include <sys/pidfd.h>
}

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "os_thread.h"
#include "os_timer.h"
#include "pc_cfg.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_media_face.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_util.h"
#include "secbnd.h"

// Xlib's macros (Bool, Status, None, ...) come after every other header.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr u32 kStopWaitMs = 2000;      // SIGTERM, then SIGKILL
constexpr u32 kConnectBoundMs = 5000;  // agent start to its listening socket
constexpr u32 kConnectStepMs = 10;
constexpr u32 kNoPidfdPollMs = 100;    // child watch without a process descriptor
constexpr long kSendTimeoutMs = 1000;  // a stalled agent fails the write
constexpr u32 kPrimaryScreenType = 0;
constexpr int kRandrMonitorsMajor = 1;
constexpr int kRandrMonitorsMinor = 5;
const char kFullScreenTitle[] = "WPS";
constexpr size_t kFullScreenTitleLen = sizeof(kFullScreenTitle) - 1;
constexpr size_t kLongestSocketName = sizeof(PC_RVRS_SOCKET_PREFIX) - 1 + 2;  // "99"

// Found with dladdr: the agent lives beside this library's folder.
const char kLibraryAnchor[] = "pc_reverse_ctrl";

int g_socketFd = -1;               // guarded by State::sendLock; -1 when not connected
OsRelTimer g_timer = nullptr;      // guarded by State::timerLock
bool g_supportMouseTouch = true;   // guarded by State::lock

struct State {
    std::mutex lifeLock;
    std::mutex checkLock;
    std::mutex sendLock;
    std::mutex lock;
    std::mutex timerLock;

    // guarded by lock
    pid_t agentPid = 0;          // 0 when no agent is known
    ProjectionSlideShowCallback callback = nullptr;
    ReverseCtrlScreenGeometry geometry{};
    bool supervisorUp = false;
    pthread_t supervisor{};
    int wakeFd = -1;             // eventfd that wakes the supervisor
    bool quit = false;
    bool startWanted = false;    // asked for by Init or a share stop: at once, not a restart
    bool restartWanted = false;
    bool starting = false;       // from the decision to start until connected or given up
    u32 restartBaseMs = PC_RVRS_RESTART_BASE_MS;
    u32 restartStep = 0;         // restarts since the last connection or Init
    bool restartDueSet = false;  // restartDue is the time of restart restartStep
    Clock::time_point restartDue{};
    bool unavailableTold = false;  // since the last connection or Init
    bool dropLogged = false;
    Clock::time_point lastStart{};  // when the last start began

    // guarded by checkLock
    Display *display = nullptr;  // opened on first use and kept
    bool randrChecked = false;
    bool randrMonitors = false;
    bool noDisplayLogged = false;
    u32 lastScreenNum = 0;
};

// Never destroyed: the supervisor and the tick thread may run while the process exits.
State &St()
{
    static State *state = new State;
    return *state;
}

// ---- rescaling ----

// ((value + offset) << 16) / extent in 64 bits, 0 for a zero extent,
// saturated to 32 bits.
i32 Rescale(i32 value, i32 offset, i32 extent)
{
    if (extent == 0) {
        return 0;
    }
    const int64_t scaled = (static_cast<int64_t>(value) + offset) * PONTIVAR_RVRS_COORD_MAX / extent;
    return static_cast<i32>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
}

void RescaleEvent(PontivarReverseCtrlEvent &event)
{
    ReverseCtrlScreenGeometry g;
    {
        PcLockGuard<std::mutex> guard(St().lock, PC_LOCK_REVERSE_STATE);
        g = St().geometry;
    }
    if (event.type == PONTIVAR_RVRS_TYPE_MOUSE) {
        event.x = Rescale(event.x, g.originX, g.desktopWidth);
        event.y = Rescale(event.y, g.originY, g.desktopHeight);
    } else if (event.type == PONTIVAR_RVRS_TYPE_TOUCH) {
        event.touchX = Rescale(event.touchX, g.touchOffsetX, g.primaryWidth);
        event.touchY = Rescale(event.touchY, g.touchOffsetY, g.primaryHeight);
    }
}

// ---- the restart schedule ----

// The pause between the previous start and restart n (from 1): the base
// interval doubled n - 1 times, at most PC_RVRS_RESTART_CAP_STEPS of it.
u32 RestartDelayMs(u32 n, u32 baseMs)
{
    assert(n >= 1);
    const uint64_t cap = static_cast<uint64_t>(baseMs) * PC_RVRS_RESTART_CAP_STEPS;
    const uint64_t delay = n > 32 ? cap : static_cast<uint64_t>(baseMs) << (n - 1);
    return static_cast<u32>(std::min(delay, cap));
}

u32 RestartBaseMs()
{
    const char *text = std::getenv(PC_RVRS_RESTART_BASE_ENV);
    if (text == nullptr || text[0] == '\0') {
        return PC_RVRS_RESTART_BASE_MS;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || text[0] < '0' || text[0] > '9' || value == 0 ||
        value > PC_RVRS_RESTART_BASE_MS) {
        PC_LOG(PC_LOG_WARN, "%s=%s ignored", PC_RVRS_RESTART_BASE_ENV, text);
        return PC_RVRS_RESTART_BASE_MS;
    }
    return static_cast<u32>(value);
}

// ---- supervisor requests (state lock held) ----

void WakeLocked(State &s)
{
    if (s.wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!write(s.wakeFd, &one, sizeof(one));
    }
}

void RequestRestartLocked(State &s)
{
    if (s.supervisorUp && !s.starting && !s.restartWanted) {
        s.restartWanted = true;
        WakeLocked(s);
    }
}

// ---- the socket folder and path ----

bool FitsSocketPath(const std::string &dir)
{
    return dir.size() + 1 + kLongestSocketName < sizeof(sockaddr_un{}.sun_path);
}

// A real folder (no link) of ours with mode 0700; made first when make is set.
bool OwnPrivateDir(const std::string &dir, bool make)
{
    if (make) {
        if (mkdir(dir.c_str(), 0700) == 0) {
            (void)chmod(dir.c_str(), 0700);  // whatever the umask
        } else if (errno != EEXIST) {
            return false;
        }
    }
    struct stat st;
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 07777) == 0700;
}

std::string MakeTempDir()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    std::string pattern = base + "/" PC_RVRS_TEMP_DIR_TEMPLATE;
    if (!FitsSocketPath(pattern)) {
        pattern = "/tmp/" PC_RVRS_TEMP_DIR_TEMPLATE;
    }
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        PC_LOG(PC_LOG_ERR, "reverse control socket folder %s not made: %s", pattern.c_str(), strerror(errno));
        return std::string();
    }
    std::string dir(buffer.data());
    if (!OwnPrivateDir(dir, false)) {
        (void)rmdir(dir.c_str());
        return std::string();
    }
    return dir;
}

// The private folder of one agent start: the runtime one, else a fresh
// temporary one (temp set), which goes with the socket.
std::string SocketDir(bool *temp)
{
    *temp = false;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        std::string candidate = std::string(runtime) + "/" PC_RVRS_SOCKET_DIR_NAME;
        if (FitsSocketPath(candidate) && OwnPrivateDir(candidate, true)) {
            return candidate;
        }
        PC_LOG(PC_LOG_WARN, "reverse control socket folder %s refused", candidate.c_str());
    }
    std::string dir = MakeTempDir();
    *temp = !dir.empty();
    return dir;
}

// The first candidate that does not exist or could be removed; the last one otherwise.
std::string ChooseSocketPath(const std::string &dir)
{
    std::string path;
    for (u32 n = 0; n < PC_RVRS_SOCKET_NUMBERS; ++n) {
        path = dir + "/" PC_RVRS_SOCKET_PREFIX + std::to_string(n);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
            return path;
        }
        if (std::remove(path.c_str()) == 0) {
            return path;
        }
    }
    return path;
}

std::string AgentProgram()
{
    Dl_info info;
    if (dladdr(kLibraryAnchor, &info) == 0 || info.dli_fname == nullptr) {
        return std::string();
    }
    char *canonical = realpath(info.dli_fname, nullptr);
    if (canonical == nullptr) {
        return std::string();
    }
    std::string lib(canonical);
    std::free(canonical);
    size_t slash = lib.rfind('/');
    return slash == std::string::npos ? std::string() : lib.substr(0, slash) + PC_RVRS_AGENT_FROM_LIB_DIR;
}

// ---- the agent process (supervisor thread only) ----

thread_local bool t_onSupervisor = false;

struct Child {
    pid_t pid = 0;
    int pidfd = -1;  // -1 when the kernel gives none
};

void ForgetChild(Child &c)
{
    if (c.pidfd >= 0) {
        (void)close(c.pidfd);
    }
    c = Child{};
    PcLockGuard<std::mutex> guard(St().lock, PC_LOCK_REVERSE_STATE);
    St().agentPid = 0;
}

// Reaps the child when it has ended: true then (and when it was reaped elsewhere).
bool Reaped(Child &c, int *status)
{
    pid_t r = waitpid(c.pid, status, WNOHANG);
    return r == c.pid || (r < 0 && errno == ECHILD);
}

// Waits at most boundMs for the child to end and reaps it.
bool WaitEnded(Child &c, u32 boundMs, int *status)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        if (Reaped(c, status)) {
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        if (c.pidfd >= 0) {
            struct pollfd p = {c.pidfd, POLLIN, 0};
            (void)poll(&p, 1, static_cast<int>(left));
        } else {
            (void)OsSleepMs(kConnectStepMs);
        }
    }
}

// Signals only the child we have not reaped yet: through its process
// descriptor when there is one, so a reused pid is never hit.
void SignalChild(const Child &c, int sig)
{
    if (c.pidfd >= 0) {
        (void)pidfd_send_signal(c.pidfd, sig, nullptr, 0);
    } else {
        (void)kill(c.pid, sig);
    }
}

void EndChild(Child &c)
{
    assert(t_onSupervisor);
    if (c.pid == 0) {
        return;
    }
    int status = 0;
    SignalChild(c, SIGTERM);
    if (!WaitEnded(c, kStopWaitMs, &status)) {
        SignalChild(c, SIGKILL);
        while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    PC_LOG(PC_LOG_INFO, "reverse control agent %d stopped", static_cast<int>(c.pid));
    ForgetChild(c);
}

// The child when it has ended: reaped, forgotten and a restart asked for.
void ReapIfEnded(Child &c)
{
    int status = 0;
    if (c.pid == 0 || !Reaped(c, &status)) {
        return;
    }
    PC_LOG(PC_LOG_WARN, "reverse control agent %d ended, status %#x", static_cast<int>(c.pid),
           static_cast<unsigned>(status));
    ForgetChild(c);
    State &s = St();
    PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
    if (!s.quit && !s.starting) {
        s.restartWanted = true;
    }
}

// Child side of the start, between vfork and exec: system calls only. The
// parent-death signal is set here, before exec, so an agent whose parent
// is already gone never runs on as an orphan.
[[noreturn]] void ExecAgent(pid_t parent, const struct sigaction &defaults, char *const argv[])
{
    (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(0);
    }
    for (int sig = 1; sig < NSIG; ++sig) {
        (void)sigaction(sig, &defaults, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    (void)close_range(STDERR_FILENO + 1, ~0u, 0);
    (void)execve(argv[0], argv, environ);
    _exit(0);
}

// The agent with (program, socket path), signals unblocked and at their
// defaults, no descriptor of ours but the standard three; the environment
// is inherited. 0 when it cannot be started.
pid_t Spawn(const std::string &program, const std::string &socketPath)
{
    std::vector<char> prog(program.begin(), program.end());
    prog.push_back('\0');
    std::vector<char> path(socketPath.begin(), socketPath.end());
    path.push_back('\0');
    char *argv[] = {prog.data(), path.data(), nullptr};
    struct sigaction defaults;
    std::memset(&defaults, 0, sizeof(defaults));
    defaults.sa_handler = SIG_DFL;
    const pid_t parent = getpid();
    // vfork: the child runs in our memory until its exec, so the whole
    // program's page tables are not copied for each start. Every signal stays
    // blocked meanwhile, so no handler of ours runs in the child before it
    // has put them back to their defaults.
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    (void)pthread_sigmask(SIG_SETMASK, &all, &saved);
    pid_t pid = vfork();
    if (pid == 0) {
        ExecAgent(parent, defaults, argv);
    }
    const int error = errno;
    (void)pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (pid < 0) {
        PC_LOG(PC_LOG_ERR, "start reverse control agent %s failed: %s", program.c_str(), strerror(error));
        return 0;
    }
    return pid;
}

bool Quitting()
{
    PcLockGuard<std::mutex> guard(St().lock, PC_LOCK_REVERSE_STATE);
    return St().quit;
}

// True when the child has ended (not reaped, so the main loop sees it too).
bool ChildGone(const Child &c, u32 waitMs)
{
    if (c.pidfd >= 0) {
        struct pollfd p = {c.pidfd, POLLIN, 0};
        return poll(&p, 1, static_cast<int>(waitMs)) > 0;
    }
    (void)OsSleepMs(waitMs);
    siginfo_t info;
    std::memset(&info, 0, sizeof(info));
    return waitid(P_PID, static_cast<id_t>(c.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Connects to the agent once it listens: the descriptor, or -1 when the
// bound passes, the child ends or the supervisor quits.
int ConnectAgent(const Child &c, const std::string &path)
{
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    if (strcpy_s(addr.sun_path, sizeof(addr.sun_path), path.c_str()) != EOK) {
        PC_LOG(PC_LOG_INFO, "strcpy_s error.");
        return -1;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kConnectBoundMs);
    int lastError = 0;
    for (;;) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastError = errno;
            break;
        }
        if (connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) == 0) {
            struct timeval timeout = {kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
            (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
            return fd;
        }
        lastError = errno;
        (void)close(fd);
        const bool notYet = lastError == ENOENT || lastError == ECONNREFUSED || lastError == EINTR ||
                            lastError == EAGAIN;
        if (!notYet || Quitting() || Clock::now() >= deadline || ChildGone(c, kConnectStepMs)) {
            break;
        }
    }
    PC_LOG(PC_LOG_ERR, "ReverseCtl connect err %d %s\n", lastError, path.c_str());
    return -1;
}

void CloseConnection()
{
    PcLockGuard<std::mutex> send(St().sendLock, PC_LOCK_REVERSE_SEND);
    if (g_socketFd >= 0) {
        (void)close(g_socketFd);
        g_socketFd = -1;
    }
}

// One start: the previous agent ended and reaped, a socket path, the new
// agent and the connection to it. The agent takes one connection: once it
// is made or given up, the socket's name is not needed, and a temporary
// folder goes with it, so nothing stays behind a process that ends without
// its exit handlers (the program ends with _exit).
void StartAgent(Child &c)
{
    assert(t_onSupervisor);
    State &s = St();
    CloseConnection();
    EndChild(c);
    {
        PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
        s.lastStart = Clock::now();
    }
    int fd = -1;
    bool tempDir = false;
    std::string dir = SocketDir(&tempDir);
    if (dir.empty()) {
        PC_LOG(PC_LOG_ERR, "reverse control socket folder not available");
    } else {
        std::string path = ChooseSocketPath(dir);
        std::string program = AgentProgram();
        pid_t pid = program.empty() ? 0 : Spawn(program, path);
        if (pid > 0) {
            c.pid = pid;
            c.pidfd = pidfd_open(pid, 0);
            {
                PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
                s.agentPid = pid;
            }
            PC_LOG(PC_LOG_INFO, "reverse control agent %d started, socket %s", static_cast<int>(pid), path.c_str());
            fd = ConnectAgent(c, path);
        }
        (void)unlink(path.c_str());
        if (tempDir) {
            (void)rmdir(dir.c_str());
        }
    }
    if (fd >= 0) {
        PcLockGuard<std::mutex> send(s.sendLock, PC_LOCK_REVERSE_SEND);
        g_socketFd = fd;
    }
    bool tell = false;
    {
        PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
        s.starting = false;
        if (fd >= 0) {
            s.dropLogged = false;
            s.restartStep = 0;
            s.unavailableTold = false;
        } else if (!s.quit) {
            // Also when no child came to be reaped (no folder, no program, no fork).
            s.restartWanted = true;
            tell = !s.unavailableTold;
            s.unavailableTold = true;
        }
    }
    if (tell) {
        PC_LOG(PC_LOG_ERR, "reverse control unavailable: the input agent did not come up");
        (void)ProjectionClientNotifyErrorStatus(PONTIVAR_REVERSE_CTRL_UNAVAILABLE);
    }
}

enum class Step { kStart, kQuit };

// Waits until there is something to do; reaps the child when it ends.
Step NextStep(Child &c)
{
    assert(t_onSupervisor);
    State &s = St();
    for (;;) {
        int timeoutMs = -1;
        int wakeFd;
        {
            PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
            if (s.quit) {
                return Step::kQuit;
            }
            if (s.startWanted) {
                s.startWanted = false;
                s.restartWanted = false;
                s.restartDueSet = false;
                s.starting = true;
                return Step::kStart;
            }
            if (s.restartWanted) {
                if (!s.restartDueSet) {
                    ++s.restartStep;
                    const u32 delay = RestartDelayMs(s.restartStep, s.restartBaseMs);
                    s.restartDue = s.lastStart + std::chrono::milliseconds(delay);
                    s.restartDueSet = true;
                    PC_LOG(PC_LOG_WARN, "reverse control agent restart %u, %u ms after the last start", s.restartStep,
                           delay);
                }
                const auto now = Clock::now();
                if (now >= s.restartDue) {
                    s.restartWanted = false;
                    s.restartDueSet = false;
                    s.starting = true;
                    return Step::kStart;
                }
                timeoutMs = static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(s.restartDue - now).count() + 1);
            }
            wakeFd = s.wakeFd;
        }
        if (c.pid != 0 && c.pidfd < 0) {
            timeoutMs = timeoutMs < 0 ? static_cast<int>(kNoPidfdPollMs)
                                      : std::min(timeoutMs, static_cast<int>(kNoPidfdPollMs));
        }
        struct pollfd fds[2] = {{wakeFd, POLLIN, 0}, {c.pidfd, POLLIN, 0}};
        const nfds_t count = c.pidfd >= 0 ? 2 : 1;
        if (poll(fds, count, timeoutMs) > 0 && (fds[0].revents & POLLIN) != 0) {
            uint64_t ignored;
            (void)!read(wakeFd, &ignored, sizeof(ignored));
        }
        ReapIfEnded(c);
    }
}

void *SupervisorMain(void *)
{
    (void)OsPthreadSetName("RvrsCtlAgent");
    t_onSupervisor = true;
    Child child;
    while (NextStep(child) == Step::kStart) {
        StartAgent(child);
    }
    CloseConnection();
    EndChild(child);
    return nullptr;
}

bool StartSupervisor()
{
    State &s = St();
    PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
    if (s.supervisorUp) {
        return true;
    }
    s.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s.wakeFd < 0) {
        PC_LOG(PC_LOG_ERR, "reverse control wake descriptor failed: %s", strerror(errno));
        return false;
    }
    s.quit = false;
    s.startWanted = false;
    s.restartWanted = false;
    s.restartDueSet = false;
    s.starting = false;
    int rc = OsPthreadCreate(&s.supervisor, nullptr, SupervisorMain, nullptr);
    if (rc != 0) {
        PC_LOG(PC_LOG_ERR, "reverse control supervisor not started: %d", rc);
        (void)close(s.wakeFd);
        s.wakeFd = -1;
        return false;
    }
    s.supervisorUp = true;
    return true;
}

void StopSupervisor()
{
    State &s = St();
    pthread_t thread;
    {
        PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
        if (!s.supervisorUp) {
            return;
        }
        s.quit = true;
        WakeLocked(s);
        thread = s.supervisor;
    }
    (void)OsPthreadJoin(thread, nullptr);
    PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
    s.supervisorUp = false;
    s.quit = false;
    (void)close(s.wakeFd);
    s.wakeFd = -1;
}

// ---- the record writer ----

// The whole record, resumed after a partial write; no SIGPIPE.
bool WriteRecord(int fd, const PontivarReverseCtrlEvent &event)
{
    const char *p = reinterpret_cast<const char *>(&event);
    size_t left = sizeof(event);
    while (left > 0) {
        ssize_t n = send(fd, p, left, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void NoteNotConnected()
{
    State &s = St();
    PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
    if (!s.dropLogged) {
        PC_LOG(PC_LOG_WARN, "reverse control agent not connected, input dropped");
        s.dropLogged = true;
    }
    RequestRestartLocked(s);
}

// A share that stops leaves no input of it behind: an agent that has not
// read all of it yet is ended, with what it still holds, and replaced.
void DropPendingInput()
{
    State &s = St();
    PcLockGuard<std::mutex> send(s.sendLock, PC_LOCK_REVERSE_SEND);
    int unread = 0;
    if (g_socketFd < 0 || ioctl(g_socketFd, SIOCOUTQ, &unread) != 0 || unread <= 0) {
        return;
    }
    (void)close(g_socketFd);
    g_socketFd = -1;
    PC_LOG(PC_LOG_INFO, "reverse control stopped with %d bytes of input unread: agent replaced", unread);
    PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
    if (s.supervisorUp && !s.quit) {
        s.startWanted = true;
        WakeLocked(s);
    }
}

// A wheel record asks for more steps than one record can mean.
bool WheelCountRefused(const PontivarReverseCtrlEvent &event)
{
    return event.type == PONTIVAR_RVRS_TYPE_MOUSE &&
           (event.action == PONTIVAR_RVRS_ACT_WHEEL_UP || event.action == PONTIVAR_RVRS_ACT_WHEEL_DOWN) &&
           event.wheelCount > PONTIVAR_RVRS_WHEEL_COUNT_MAX;
}

// ---- the full-screen check (check lock held) ----

std::atomic<int> g_xErrorCode{0};

int TrapXError(Display *, XErrorEvent *event)
{
    g_xErrorCode.store(event->error_code);
    return 0;
}

// Xlib's default handler ends the process on an error (a focus window
// destroyed meanwhile gives BadWindow): while the check talks to the
// server, errors are only recorded.
class XErrorTrap {
public:
    explicit XErrorTrap(Display *display) : display_(display)
    {
        g_xErrorCode.store(0);
        previous_ = XSetErrorHandler(TrapXError);
    }
    ~XErrorTrap()
    {
        XSync(display_, False);
        (void)XSetErrorHandler(previous_);
    }
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;

    bool Failed()
    {
        XSync(display_, False);
        return g_xErrorCode.load() != 0;
    }

private:
    Display *display_;
    XErrorHandler previous_;
};

Display *CheckDisplay(State &s)
{
    // The connection stays open; it is opened and first asked about RandR
    // under the X connection lock (pc_util.h), as every other one is.
    PcLockHeld held;
    std::unique_lock<std::mutex> hold(PcXConnectionLock(), std::defer_lock);
    if (s.display == nullptr || !s.randrChecked) {
        held.Take(PC_LOCK_X_CONNECTION, &PcXConnectionLock());
        hold.lock();
    }
    if (s.display == nullptr) {
        s.display = XOpenDisplay(nullptr);
        if (s.display == nullptr) {
            if (!s.noDisplayLogged) {
                PC_LOG(PC_LOG_WARN, "reverse control: no X display");
                s.noDisplayLogged = true;
            }
            return nullptr;
        }
    }
    if (!s.randrChecked) {
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        s.randrMonitors = XRRQueryExtension(s.display, &eventBase, &errorBase) &&
                          XRRQueryVersion(s.display, &major, &minor) &&
                          (major > kRandrMonitorsMajor || (major == kRandrMonitorsMajor && minor >= kRandrMonitorsMinor));
        s.randrChecked = true;
        if (!s.randrMonitors) {
            PC_LOG(PC_LOG_WARN, "reverse control: no RandR monitors");
        }
    }
    return s.display;
}

// Step 1: the linked monitors, their count, and the primary's size.
void UpdateFromMonitorList(State &s)
{
    bool found = false;
    i32 width = 0;
    i32 height = 0;
    const std::vector<MonitorInfo> linked = ProjectionClientMonitor::GetInstance()->GetLinkedMonitors();
    const u32 count = static_cast<u32>(linked.size());
    for (const MonitorInfo &m : linked) {
        if (m.primary && !found) {
            width = m.width;
            height = m.height;
            found = true;
        }
    }
    if (count != s.lastScreenNum) {
        s.lastScreenNum = count;
        ProjectionClientSetScreenNum(count);
    }
    if (found) {
        PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
        s.geometry.primaryWidth = width;
        s.geometry.primaryHeight = height;
    }
}

// Step 2: desktop size, shared monitor origin and touch offset from XRandR.
void UpdateDesktopGeometry(State &s, Display *display)
{
    const bool sharePrimary = ProjectionClientGetScreenType() == kPrimaryScreenType;
    int count = 0;
    XRRMonitorInfo *monitors = nullptr;
    if (s.randrMonitors) {
        XErrorTrap trap(display);
        monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
        if (monitors == nullptr || trap.Failed()) {
            count = 0;
        }
    }
    int primary = -1;
    for (int i = 0; i < count; ++i) {
        if (monitors[i].primary) {
            primary = i;
            break;
        }
    }
    if (primary < 0 && count > 0) {
        primary = 0;  // as the screen list: the first when none is marked
    }
    int shared = -1;
    if (sharePrimary) {
        shared = primary;
    } else {
        // The first other monitor: the one the screen list offers as the
        // other screen and the screen record names.
        for (int i = 0; i < count && shared < 0; ++i) {
            if (i != primary) {
                shared = i;
            }
        }
    }
    i32 right = 0;
    i32 bottom = 0;
    for (int i = 0; i < count; ++i) {
        right = std::max(right, monitors[i].x + monitors[i].width);
        bottom = std::max(bottom, monitors[i].y + monitors[i].height);
    }
    {
        PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
        ReverseCtrlScreenGeometry &g = s.geometry;
        g.desktopWidth = right;
        g.desktopHeight = bottom;
        if (shared >= 0) {
            g.originX = monitors[shared].x;
            g.originY = monitors[shared].y;
        }
        g.touchOffsetX = g.originX - (primary >= 0 ? monitors[primary].x : 0);
        g.touchOffsetY = g.originY - (primary >= 0 ? monitors[primary].y : 0);
    }
    if (monitors != nullptr) {
        XRRFreeMonitors(monitors);
    }
}

// Step 3: mouse and touch are dropped only for an OPS endpoint without
// cursor-shape capture on the primary monitor and without a version text.
void UpdateSupportFlag(State &s)
{
    bool support = true;
    if (IsOPS() && ProjectionClientCfgGetIsSupportMouseShape() == 0) {
        char version[PC_HTTPS_TERMINAL_VER_LEN] = {0};
        support = !(GetTerminalVer(version, sizeof(version)) == 0 && version[0] == '\0');
    }
    PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
    g_supportMouseTouch = support;
}

// Step 4: the focused window has the primary monitor's size and a title
// that begins with "WPS".
bool FocusedWindowIsFullScreen(State &s, Display *display)
{
    i32 width;
    i32 height;
    {
        PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
        width = s.geometry.primaryWidth;
        height = s.geometry.primaryHeight;
    }
    XErrorTrap trap(display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot) {
        return false;
    }
    char *title = nullptr;
    if (XFetchName(display, focus, &title) == 0 || title == nullptr) {
        return false;
    }
    XWindowAttributes attr;
    std::memset(&attr, 0, sizeof(attr));
    const bool sized = XGetWindowAttributes(display, focus, &attr) != 0 && attr.width == width &&
                       attr.height == height;
    const bool named = std::strncmp(title, kFullScreenTitle, kFullScreenTitleLen) == 0;
    XFree(title);
    return sized && named && !trap.Failed();
}

void CheckTimerProc(void *)
{
    ProjectionSlideShowCallback callback;
    {
        PcLockGuard<std::mutex> guard(St().lock, PC_LOCK_REVERSE_STATE);
        callback = St().callback;
    }
    ProjectionClientCheckPptFullScreen(callback);
}

}  // namespace

// ---- interface ----

void ProjectionClientReverseCtrlInit(ProjectionSlideShowCallback callback)
{
    State &s = St();
    PcLockGuard<std::mutex> life(s.lifeLock, PC_LOCK_REVERSE_LIFE);
    (void)StartSupervisor();
    {
        PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
        s.callback = callback;
        s.restartBaseMs = RestartBaseMs();
        s.restartStep = 0;
        s.unavailableTold = false;
    }
    ReverseCtlForkProcess();
    (void)ReverseCtrlFastAnnoteInit();
}

void ProjectionClientReverseCtrlUninit(void)
{
    State &s = St();
    PcLockGuard<std::mutex> life(s.lifeLock, PC_LOCK_REVERSE_LIFE);
    ProjectionClientReverseCtrlStop();
    {
        PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
        s.callback = nullptr;
    }
    // The agent ends with its supervisor: the parent-death signal follows
    // the thread that started it.
    StopSupervisor();
    (void)ReverseCtlFreeResource();
    (void)ReverseCtrlFastAnnoteUnInit();
}

void ProjectionClientReverseCtrlStart(void)
{
    State &s = St();
    // A share that starts while no agent is up: the application hears it
    // again (when it was first told, at start-up, no window was there to
    // show it).
    bool connected;
    {
        PcLockGuard<std::mutex> send(s.sendLock, PC_LOCK_REVERSE_SEND);
        connected = g_socketFd >= 0;
    }
    bool told;
    {
        PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
        told = s.unavailableTold;
    }
    if (!connected && told) {
        PC_LOG(PC_LOG_ERR, "reverse control unavailable for this share: the input agent is not up");
        (void)ProjectionClientNotifyErrorStatus(PONTIVAR_REVERSE_CTRL_UNAVAILABLE);
    }
    PcLockGuard<std::mutex> timer(s.timerLock, PC_LOCK_REVERSE_TIMER);
    if (g_timer != nullptr) {
        return;
    }
    g_timer = OsCreateRelTimerM(CheckTimerProc, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
    if (g_timer == nullptr) {
        PC_LOG(PC_LOG_ERR, "OsCreateRelTimer g_timer failed");
        return;
    }
    PC_LOG(PC_LOG_INFO, "createreltimer g_timer success");
    u32 ret = OsStartRelTimer(g_timer, PC_RVRS_CHECK_PERIOD_MS, nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "StartRelTimer pScrnSizeTimer fail: 0x%x", ret);
        (void)OsFreeRelTimer(g_timer);
        g_timer = nullptr;
        return;
    }
    PC_LOG(PC_LOG_INFO, "StartRelTimer g_timer success");
}

void ProjectionClientReverseCtrlStop(void)
{
    {
        PcLockGuard<std::mutex> timer(St().timerLock, PC_LOCK_REVERSE_TIMER);
        if (g_timer != nullptr) {
            (void)OsFreeRelTimer(g_timer);
            g_timer = nullptr;
        }
    }
    DropPendingInput();
}

void ProjectionClientReverseCtrlNotify(const void *data, u32 length)
{
    ProjectionClientReverseCtrl(data, length);
}

void ProjectionClientReverseCtrl(const void *data, u32 length)
{
    if (data == nullptr) {
        PC_LOG(PC_LOG_ERR, "invalid parameter, length=%u", length);
        return;
    }
    PontivarReverseCtrlEvent event;
    std::memset(&event, 0, sizeof(event));
    if (length > sizeof(event) || memcpy_s(&event, sizeof(event), data, length) != EOK) {
        PC_LOG(PC_LOG_ERR, "memcpy_s error.");
        return;
    }
    if (WheelCountRefused(event)) {
        PC_LOG(PC_LOG_ERR, "wheel count %d refused", event.wheelCount);
        return;
    }
    bool support;
    {
        PcLockGuard<std::mutex> guard(St().lock, PC_LOCK_REVERSE_STATE);
        support = g_supportMouseTouch;
    }
    if (!support && (event.type == PONTIVAR_RVRS_TYPE_MOUSE || event.type == PONTIVAR_RVRS_TYPE_TOUCH)) {
        PC_LOG(PC_LOG_ERR, "g_supportMouseTouch false!");
        return;
    }
    (void)ProjectionClientRvrsCtlEventSend(event);
}

i32 ProjectionClientRvrsCtlEventSend(PontivarReverseCtrlEvent &event)
{
    RescaleEvent(event);
    State &s = St();
    PcLockGuard<std::mutex> send(s.sendLock, PC_LOCK_REVERSE_SEND);
    if (g_socketFd < 0) {
        NoteNotConnected();
        return PC_RVRS_NOT_SENT;
    }
    if (WriteRecord(g_socketFd, event)) {
        return PC_RVRS_SENT;
    }
    (void)close(g_socketFd);
    g_socketFd = -1;
    PC_LOG(PC_LOG_ERR, "write g_socketFd error. tryCnt: %d", 0);
    PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
    RequestRestartLocked(s);
    return PC_RVRS_NOT_SENT;
}

void ProjectionClientCheckPptFullScreen(ProjectionSlideShowCallback onFullScreen)
{
    State &s = St();
    bool full = false;
    {
        PcLockGuard<std::mutex> check(s.checkLock, PC_LOCK_REVERSE_CHECK);
        UpdateFromMonitorList(s);
        Display *display = CheckDisplay(s);
        if (display != nullptr) {
            UpdateDesktopGeometry(s, display);
        }
        UpdateSupportFlag(s);
        full = display != nullptr && FocusedWindowIsFullScreen(s, display);
    }
    if (onFullScreen != nullptr) {
        onFullScreen(full ? 1 : 0);
    }
}

u32 ProjectionClientCheckPenType(void)
{
    return 0;
}

void ReverseCtlForkProcess(void)
{
    State &s = St();
    PcLockGuard<std::mutex> guard(s.lock, PC_LOCK_REVERSE_STATE);
    if (!s.supervisorUp) {
        PC_LOG(PC_LOG_ERR, "reverse control agent not started: no supervisor");
        return;
    }
    s.startWanted = true;
    WakeLocked(s);
}

// Each agent start removes its socket once connected: nothing is left here.
u32 ReverseCtlFreeResource(void)
{
    return 0;
}

u32 ReverseCtrlCheckPenType(void)
{
    return 0;
}

u32 ReverseCtrlMoveMouseToPpt(void)
{
    return 0;
}

u32 ReverseCtrlFastAnnoteInit(void)
{
    return 0;
}

u32 ReverseCtrlFastAnnoteUnInit(void)
{
    return 0;
}

u32 ReverseCtrlSetFastAnnote(void *)
{
    return 0;
}

void ReverseCtrlCheckAppStart(void) {}

void ReverseCtrlCheckAppStop(void) {}
