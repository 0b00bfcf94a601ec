// What the client bench keeps around the programs it starts: child
// processes without a shell (each dies with the bench), a janitor that
// removes the scratch folder when the bench ends, an Xvfb of its own
// with a black root, a watch on that server for a program's top-level
// window being mapped and first painted, the centre of an accent-coloured
// patch in a window (to click a button), and a reader that follows a log
// file line by line as the lines arrive (inotify).
//
// Everything here runs on the bench's main thread; the Xlib connection is
// never shared with another thread.
#ifndef CLIENT_BENCH_ENV_H
#define CLIENT_BENCH_ENV_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char **environ;

namespace client_bench {

using Clock = std::chrono::steady_clock;
using Env = std::vector<std::pair<std::string, std::string>>;

inline double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

inline int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

// ---- child processes ----

// Starts argv[0] (searched on PATH when it has no '/') with this process's
// environment plus env, in folder cwd, standard output and error appended to
// output. The child gets SIGTERM when the bench goes (an Xvfb then removes
// its lock file). -1 on failure.
inline pid_t Spawn(const std::vector<std::string> &argv, const Env &env, const std::string &cwd,
                   const std::string &output)
{
    std::vector<std::string> envStore;
    for (char **e = environ; e != nullptr && *e != nullptr; ++e) {
        bool replaced = false;
        for (const auto &kv : env) {
            replaced = replaced || std::strncmp(*e, (kv.first + "=").c_str(), kv.first.size() + 1) == 0;
        }
        if (!replaced) {
            envStore.emplace_back(*e);
        }
    }
    for (const auto &kv : env) {
        envStore.push_back(kv.first + "=" + kv.second);
    }
    std::vector<char *> args;
    std::vector<char *> envp;
    std::vector<std::string> argStore(argv);
    for (std::string &a : argStore) {
        args.push_back(&a[0]);
    }
    args.push_back(nullptr);
    for (std::string &e : envStore) {
        envp.push_back(&e[0]);
    }
    envp.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    // Only async-signal-safe calls from here to exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
        _exit(127);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
        _exit(127);
    }
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(output.empty() ? "/dev/null" : output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || out < 0) {
        _exit(127);
    }
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

// Reaps pid within bound; its wait status in *status.
inline bool WaitExit(pid_t pid, std::chrono::milliseconds bound, int *status = nullptr)
{
    const auto deadline = Clock::now() + bound;
    int st = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            if (status != nullptr) {
                *status = st;
            }
            return r == pid;
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// SIGTERM, then SIGKILL when it is still there after the bound; reaped.
inline void Stop(pid_t *pid)
{
    if (*pid <= 0) {
        return;
    }
    kill(*pid, SIGTERM);
    if (!WaitExit(*pid, std::chrono::seconds(5))) {
        kill(*pid, SIGKILL);
        (void)WaitExit(*pid, std::chrono::seconds(5));
    }
    *pid = -1;
}

// Runs a tool to its end within bound; true when it exited with 0.
inline bool RunTool(const std::vector<std::string> &argv, const Env &env, std::chrono::milliseconds bound)
{
    pid_t pid = Spawn(argv, env, std::string(), std::string());
    if (pid < 0) {
        return false;
    }
    int status = 0;
    if (!WaitExit(pid, bound, &status)) {
        Stop(&pid);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Removes folder once the bench has gone, however it went: a child forked
// while the bench has no other thread, waiting for the end of a pipe whose
// only writer is the bench. Returns the pipe's write end (close it, then
// reap *pid, at a normal end); -1 on failure.
inline int StartJanitor(const std::string &folder, pid_t *pid)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    std::fflush(nullptr);
    *pid = fork();
    if (*pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (*pid == 0) {
        // A terminal's interrupt reaches the whole group; the janitor outlives it.
        signal(SIGINT, SIG_IGN);
        signal(SIGTERM, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        close(fds[1]);
        char c;
        ssize_t n;
        do {
            n = read(fds[0], &c, 1);
        } while (n > 0 || (n < 0 && errno == EINTR));
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        _exit(0);
    }
    close(fds[0]);
    return fds[1];
}

// ---- the X server ----

inline int IgnoreXError(Display *, XErrorEvent *)
{
    return 0;  // windows of other programs may go at any moment
}

// Xvfb on the first free display from a per-process start, with one
// connection of the bench that hears every top-level window being mapped.
class XServer {
public:
    XServer() = default;
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    ~XServer() { Stop(); }

    bool Start(const std::string &logFile)
    {
        constexpr int kFirst = 500;
        constexpr int kCount = 400;
        const int offset = static_cast<int>(getpid() % kCount);
        for (int i = 0; i < kCount && dpy_ == nullptr; ++i) {
            const int n = kFirst + (offset + i) % kCount;
            if (Exists("/tmp/.X" + std::to_string(n) + "-lock") || Exists("/tmp/.X11-unix/X" + std::to_string(n))) {
                continue;
            }
            TryDisplay(n, logFile);
        }
        if (dpy_ == nullptr) {
            return false;
        }
        XSetErrorHandler(IgnoreXError);
        root_ = DefaultRootWindow(dpy_);
        XSelectInput(dpy_, root_, SubstructureNotifyMask);
        XSync(dpy_, False);
        return true;
    }

    void Stop()
    {
        if (dpy_ != nullptr) {
            XCloseDisplay(dpy_);
            dpy_ = nullptr;
        }
        client_bench::Stop(&pid_);
    }

    std::string Name() const { return ":" + std::to_string(number_); }
    Display *display() const { return dpy_; }
    Window root() const { return root_; }

    // Drops every event received so far.
    void Drain()
    {
        XSync(dpy_, False);
        XEvent ev;
        while (XPending(dpy_) > 0) {
            XNextEvent(dpy_, &ev);
        }
    }

    // Waits for a top-level window of process pid named name (its title or
    // its role) to be mapped;
    // *at is when the bench heard of it. False at the deadline, or when pid
    // has ended (then reaped and *exited set).
    bool WaitMapped(pid_t pid, const std::string &name, Clock::time_point deadline, Window *window,
                    Clock::time_point *at, bool *exited)
    {
        *exited = false;
        for (;;) {
            while (XPending(dpy_) > 0) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (ev.type != MapNotify || ev.xmap.event != root_) {
                    continue;
                }
                const Clock::time_point heard = Clock::now();
                if (PidOf(ev.xmap.window) == static_cast<long>(pid) &&
                    (NameOf(ev.xmap.window) == name || RoleOf(ev.xmap.window) == name)) {
                    *window = ev.xmap.window;
                    *at = heard;
                    return true;
                }
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                *exited = true;
                return false;
            }
            if (Clock::now() > deadline) {
                return false;
            }
            pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
            (void)poll(&p, 1, std::min(RemainingMs(deadline), 50));
        }
    }

    // Grabs a strip across the middle of the window until some pixel there
    // is no longer the black of the root (the programs' windows have no
    // background of their own, so that pixel came from the program). *at is
    // when the grab that saw it was sent; grabs are kPaintPoll apart so the
    // server keeps serving the program.
    bool WaitPainted(Window window, Clock::time_point deadline, Clock::time_point *at)
    {
        constexpr auto kPaintPoll = std::chrono::microseconds(500);
        while (Clock::now() <= deadline) {
            const Clock::time_point sent = Clock::now();
            bool painted = false;
            if (Grab(window, true, [&](XImage *img) { painted = AnyNonBlack(img); }) && painted) {
                *at = sent;
                return true;
            }
            std::this_thread::sleep_for(kPaintPoll);
        }
        return false;
    }

    // Centre, in root coordinates, of the topmost patch of colour rgb in the
    // window: rows holding that colour, gaps of up to kPatchGap rows joined.
    bool AccentCentre(Window window, uint32_t rgb, int *x, int *y)
    {
        constexpr int kPatchGap = 12;
        int top = -1;
        int bottom = -1;
        int left = 1 << 30;
        int right = -1;
        const bool grabbed = Grab(window, false, [&](XImage *img) {
            for (int row = 0; row < img->height; ++row) {
                if (top >= 0 && row - bottom > kPatchGap) {
                    break;
                }
                for (int col = 0; col < img->width; ++col) {
                    if ((XGetPixel(img, col, row) & 0xFFFFFFu) == rgb) {
                        top = top < 0 ? row : top;
                        bottom = row;
                        left = std::min(left, col);
                        right = std::max(right, col);
                    }
                }
            }
        });
        Window child = 0;
        return grabbed && top >= 0 &&
               XTranslateCoordinates(dpy_, window, root_, (left + right) / 2, (top + bottom) / 2, x, y, &child);
    }

    // Gives the keyboard to window, as a window manager would.
    void Focus(Window window)
    {
        XSetInputFocus(dpy_, window, RevertToParent, CurrentTime);
        XSync(dpy_, False);
    }

private:
    static bool Exists(const std::string &path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    // Ours once the lock file names our server and a connection is accepted.
    void TryDisplay(int n, const std::string &logFile)
    {
        pid_t pid = Spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1920x1080x24", "-br", "-nolisten", "tcp"},
                          {}, std::string(), logFile);
        if (pid < 0) {
            return;
        }
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return;  // another server took the number first
            }
            long holder = -1;
            std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
            if ((lock >> holder) && holder == static_cast<long>(pid)) {
                dpy_ = XOpenDisplay((":" + std::to_string(n)).c_str());
                if (dpy_ != nullptr) {
                    pid_ = pid;
                    number_ = n;
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        client_bench::Stop(&pid);
    }

    long PidOf(Window w)
    {
        const Atom atom = XInternAtom(dpy_, "_NET_WM_PID", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(dpy_, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr && format == 32 && count == 1) {
            pid = *reinterpret_cast<long *>(data);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return pid;
    }

    // _NET_WM_NAME, else WM_NAME, whatever their type.
    // The first of properties the window carries as 8-bit text; empty when none.
    std::string TextOf(Window w, std::initializer_list<const char *> properties)
    {
        for (const char *property : properties) {
            const Atom atom = XInternAtom(dpy_, property, False);
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char *data = nullptr;
            std::string name;
            const bool found = XGetWindowProperty(dpy_, w, atom, 0, 256, False, AnyPropertyType, &type, &format,
                                                  &count, &after, &data) == Success &&
                               data != nullptr && format == 8;
            if (found) {
                name.assign(reinterpret_cast<const char *>(data), count);
            }
            if (data != nullptr) {
                XFree(data);
            }
            if (found) {
                return name;
            }
        }
        return std::string();
    }
    std::string NameOf(Window w) { return TextOf(w, {"_NET_WM_NAME", "WM_NAME"}); }
    // The program's windows carry their class name as their role.
    std::string RoleOf(Window w) { return TextOf(w, {"WM_WINDOW_ROLE"}); }

    // The window's picture (all of it, or kStripRows across its middle)
    // while it is viewable; false otherwise.
    template <typename Use>
    bool Grab(Window window, bool strip, Use use)
    {
        constexpr int kStripRows = 4;
        XWindowAttributes attr;
        if (XGetWindowAttributes(dpy_, window, &attr) == 0 || attr.map_state != IsViewable) {
            return false;
        }
        const int rows = strip ? std::min(kStripRows, attr.height) : attr.height;
        const int top = strip ? (attr.height - rows) / 2 : 0;
        XImage *img = XGetImage(dpy_, window, 0, top, static_cast<unsigned>(attr.width), static_cast<unsigned>(rows),
                                AllPlanes, ZPixmap);
        if (img == nullptr) {
            return false;
        }
        use(img);
        XDestroyImage(img);
        return true;
    }

    static bool AnyNonBlack(XImage *img)
    {
        if (img->bits_per_pixel == 32) {
            for (int row = 0; row < img->height; ++row) {
                const auto *line = reinterpret_cast<const uint32_t *>(img->data + row * img->bytes_per_line);
                for (int col = 0; col < img->width; ++col) {
                    if ((line[col] & 0xFFFFFFu) != 0) {
                        return true;
                    }
                }
            }
            return false;
        }
        for (int row = 0; row < img->height; ++row) {
            for (int col = 0; col < img->width; ++col) {
                if (XGetPixel(img, col, row) != 0) {
                    return true;
                }
            }
        }
        return false;
    }

    Display *dpy_ = nullptr;
    Window root_ = 0;
    pid_t pid_ = -1;
    int number_ = -1;
};

// ---- log files ----

// Milliseconds of a log line's "[YYYY/MM/DD HH:MM:SS:mmm]" stamp, counted
// from an arbitrary origin; -1 when the line has none.
inline long long StampMs(const std::string &line)
{
    const size_t open = line.find('[');
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (open == std::string::npos ||
        std::sscanf(line.c_str() + open, "[%d/%d/%d %d:%d:%d:%d]", &y, &mo, &d, &h, &mi, &s, &ms) != 7) {
        return -1;
    }
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<long long>(timegm(&t)) * 1000 + ms;
}

// Follows an existing file from its end at construction: each line as it
// is completed, with the moment the bench read it.
class LogFollower {
public:
    explicit LogFollower(std::string path) : path_(std::move(path))
    {
        notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notify_ >= 0) {
            (void)inotify_add_watch(notify_, path_.c_str(), IN_MODIFY);
        }
        fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        offset_ = fd_ >= 0 && fstat(fd_, &st) == 0 ? st.st_size : 0;
    }
    ~LogFollower()
    {
        if (notify_ >= 0) {
            close(notify_);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    LogFollower(const LogFollower &) = delete;
    LogFollower &operator=(const LogFollower &) = delete;

    // Hands each new line to take until take returns true (then true) or
    // the deadline passes (then false).
    bool Follow(const std::function<bool(const std::string &, Clock::time_point)> &take, Clock::time_point deadline)
    {
        for (;;) {
            std::string line;
            while (NextLine(&line)) {
                if (take(line, Clock::now())) {
                    return true;
                }
            }
            if (Clock::now() > deadline) {
                return false;
            }
            Sleep(std::min(RemainingMs(deadline), 20));
        }
    }

    // Reads lines until none came for quiet, at most until the deadline;
    // true when it went quiet.
    bool WaitQuiet(std::chrono::milliseconds quiet, Clock::time_point deadline)
    {
        Clock::time_point last = Clock::now();
        for (;;) {
            std::string line;
            while (NextLine(&line)) {
                last = Clock::now();
            }
            const Clock::time_point now = Clock::now();
            if (now - last >= quiet) {
                return true;
            }
            if (now > deadline) {
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quiet - (now - last));
            Sleep(static_cast<int>(left.count()) + 1);
        }
    }

private:
    bool NextLine(std::string *line)
    {
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                line->assign(pending_, 0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            char buf[8192];
            const ssize_t n = fd_ >= 0 ? pread(fd_, buf, sizeof(buf), offset_) : -1;
            if (n <= 0) {
                return false;
            }
            offset_ += n;
            pending_.append(buf, static_cast<size_t>(n));
        }
    }

    void Sleep(int ms)
    {
        if (notify_ < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 1)));
            return;
        }
        pollfd p{notify_, POLLIN, 0};
        if (poll(&p, 1, ms) > 0) {
            char events[4096];
            while (read(notify_, events, sizeof(events)) > 0) {
            }
        }
    }

    const std::string path_;
    int notify_ = -1;
    int fd_ = -1;
    off_t offset_ = 0;
    std::string pending_;
};

}  // namespace client_bench

#endif  // CLIENT_BENCH_ENV_H
