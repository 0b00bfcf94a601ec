/*
 * The Xvfb fixture of the graphical tests. The server is a direct child
 * (fork/exec, no shell) that the kernel stops with this process
 * (PR_SET_PDEATHSIG); an exit handler stops it earlier on a normal exit.
 */
#include "gui_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>
#include <gtest/gtest.h>

#include "nuvi_testing_x11.h"

extern char **environ;

namespace gui_test {
namespace {

constexpr int kFirstDisplay = 40;
constexpr int kDisplayCount = 400;
// Bounds of a helper server's start on a loaded machine; every wait ends
// as soon as the server reports itself ready.
constexpr auto kStartBound = std::chrono::seconds(60);

std::mutex g_lock;
pid_t g_serverPid = -1;   // guarded by g_lock
pid_t g_ownerPid = -1;    // guarded by g_lock: the process that started it
int g_displayNumber = -1; // guarded by g_lock
bool g_exitHookSet = false;

bool PathExists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool DisplayLooksFree(int n)
{
    return !PathExists("/tmp/.X" + std::to_string(n) + "-lock") &&
           !PathExists("/tmp/.X11-unix/X" + std::to_string(n));
}

// Child side of a spawn: quiet standard streams, then exec. Only
// async-signal-safe calls after fork.
[[noreturn]] void ExecQuiet(const char *path, char *const argv[], bool dieWithParent)
{
    if (dieWithParent) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    }
    int nul = open("/dev/null", O_RDWR);
    if (nul >= 0) {
        dup2(nul, STDIN_FILENO);
        dup2(nul, STDOUT_FILENO);
        dup2(nul, STDERR_FILENO);
        if (nul > STDERR_FILENO) {
            close(nul);
        }
    }
    execvp(path, argv);
    _exit(127);
}

pid_t Spawn(const std::vector<std::string> &argv, bool dieWithParent)
{
    std::vector<char *> args;
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // The parent may already be gone before the death signal was armed.
        if (dieWithParent && getppid() != parent) {
            _exit(1);
        }
        ExecQuiet(args[0], args.data(), dieWithParent);
    }
    return pid;
}

bool ServerExited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void StopLocked()
{
    if (g_serverPid > 0 && g_ownerPid == getpid()) {
        kill(g_serverPid, SIGTERM);
        int status = 0;
        while (waitpid(g_serverPid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    g_serverPid = -1;
    g_displayNumber = -1;
}

void StopAtExit()
{
    std::lock_guard<std::mutex> guard(g_lock);
    StopLocked();
}

// Tries one display number; true when our server is ready on it.
bool TryDisplay(int n, int dpi, pid_t *server)
{
    const char *size = std::getenv(kScreenEnv);
    const std::string screen = std::string(size != nullptr && *size != '\0' ? size : "1920x1080") + "x24";
    // -noreset: the server would reset when its last client leaves,
    // refusing the test's next connection meanwhile.
    const pid_t pid = nuvi::testing::StartXvfbOn(
        n, { "-screen", "0", screen, "-dpi", std::to_string(dpi), "-nolisten", "tcp", "-noreset" }, SIGTERM,
        kStartBound);
    if (pid < 0) {
        return false;  // lost the display to another server, or no server
    }
    *server = pid;
    return true;
}

std::string SelfPath()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) {
        return std::string();
    }
    buf[n] = '\0';
    return std::string(buf);
}

}  // namespace

bool StartXvfb(int dpi)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_serverPid > 0 && g_ownerPid == getpid()) {
        return true;
    }
    g_serverPid = -1;  // a forked child does not own its parent's server
    if (!g_exitHookSet) {
        std::atexit(StopAtExit);
        g_exitHookSet = true;
    }
    const int start = kFirstDisplay + static_cast<int>(getpid() % kDisplayCount);
    for (int i = 0; i < kDisplayCount; ++i) {
        int n = kFirstDisplay + (start - kFirstDisplay + i) % kDisplayCount;
        if (!DisplayLooksFree(n)) {
            continue;
        }
        pid_t server = -1;
        if (TryDisplay(n, dpi, &server)) {
            g_serverPid = server;
            g_ownerPid = getpid();
            g_displayNumber = n;
            setenv("DISPLAY", (":" + std::to_string(n)).c_str(), 1);
            return true;
        }
    }
    std::fprintf(stderr, "gui_test: no Xvfb could be started\n");
    return false;
}

std::string Display()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_displayNumber >= 0 ? ":" + std::to_string(g_displayNumber) : std::string();
}

void StopXvfb()
{
    std::lock_guard<std::mutex> guard(g_lock);
    StopLocked();
}

std::string ArtifactDir()
{
    static std::once_flag once;
    static std::string dir;
    std::call_once(once, [] {
        namespace fs = std::filesystem;
        const fs::path self(SelfPath());
        const char *root = std::getenv("NUVI_TEST_BINARY_DIR");
        fs::path base = (root != nullptr && *root != '\0') ? fs::path(root) : self.parent_path();
        fs::path full = base / "artifacts" / self.filename();
        std::error_code ec;
        fs::create_directories(full, ec);
        dir = full.string() + "/";
    });
    return dir;
}

int RunSelf(const std::vector<std::string> &args,
            const std::vector<std::pair<std::string, std::string>> &env)
{
    const std::string self = SelfPath();
    std::vector<std::string> argStore{ self };
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore;
    for (char **e = environ; e != nullptr && *e != nullptr; ++e) {
        bool replaced = false;
        for (const auto &kv : env) {
            const std::string prefix = kv.first + "=";
            if (std::strncmp(*e, prefix.c_str(), prefix.size()) == 0) {
                replaced = true;
            }
        }
        if (!replaced) {
            envStore.emplace_back(*e);
        }
    }
    for (const auto &kv : env) {
        envStore.push_back(kv.first + "=" + kv.second);
    }
    std::vector<char *> argv;
    std::vector<char *> envp;
    for (std::string &a : argStore) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    for (std::string &e : envStore) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    // The child's output goes to a file and is shown only when the child
    // fails, so a failing case's lines are not lost among the passing ones'.
    char outPath[] = "/tmp/nuvi-child-XXXXXX";
    const int out = mkstemp(outPath);
    if (out >= 0) {
        (void)unlink(outPath);
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (out >= 0) {
            (void)dup2(out, STDOUT_FILENO);
            (void)dup2(out, STDERR_FILENO);
            (void)close(out);
        }
        execve(self.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) {
        if (out >= 0) {
            (void)close(out);
        }
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (out >= 0) {
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("---- output of the failed child %s ----\n", args.empty() ? "" : args.front().c_str());
            std::fflush(stdout);
            std::string text;
            char buf[8192];
            ssize_t n = 0;
            while ((n = pread(out, buf, sizeof(buf), static_cast<off_t>(text.size()))) > 0) {
                text.append(buf, static_cast<size_t>(n));
            }
            (void)fwrite(text.data(), 1, text.size(), stdout);
            // Its failures again at the end, where a shortened log still shows them.
            std::printf("---- end of the child's output; its failures: ----\n");
            for (size_t at = text.find(": Failure\n"); at != std::string::npos; at = text.find(": Failure\n", at + 1)) {
                const size_t from = text.rfind('\n', at);
                size_t to = from == std::string::npos ? 0 : from + 1;
                for (int line = 0; line < 6 && to != std::string::npos && to < text.size(); line++) {
                    to = text.find('\n', to + 1);
                }
                const size_t begin = from == std::string::npos ? 0 : from + 1;
                std::printf("%s\n", text.substr(begin, (to == std::string::npos ? text.size() : to) - begin).c_str());
            }
            std::fflush(stdout);
        }
        (void)close(out);
    }
    return status;
}

namespace {
std::mutex g_captureLock;
std::vector<std::string> g_captured;  // guarded by g_captureLock
QtMessageHandler g_previousHandler = nullptr;

void CaptureHandler(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    std::lock_guard<std::mutex> guard(g_captureLock);
    g_captured.push_back(msg.toStdString());
}
}  // namespace

MessageCapture::MessageCapture()
{
    Clear();
    g_previousHandler = qInstallMessageHandler(CaptureHandler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(g_previousHandler);
}

std::vector<std::string> MessageCapture::Lines() const
{
    std::lock_guard<std::mutex> guard(g_captureLock);
    return g_captured;
}

int MessageCapture::Count(const std::string &text) const
{
    std::lock_guard<std::mutex> guard(g_captureLock);
    int n = 0;
    for (const std::string &line : g_captured) {
        if (line.find(text) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

void MessageCapture::Clear()
{
    std::lock_guard<std::mutex> guard(g_captureLock);
    g_captured.clear();
}

WindowManager::~WindowManager()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

namespace {

// Ends a wait once its window reports itself exposed (the window is
// exposed by the time its expose event is delivered).
class ExposeWatch : public QObject {
public:
    ExposeWatch(QWindow *window, QEventLoop *loop) : m_window(window), m_loop(loop) {}
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_window && e->type() == QEvent::Expose && m_window->isExposed()) {
            m_loop->quit();
        }
        return false;
    }

private:
    QWindow *const m_window;
    QEventLoop *const m_loop;
};

}  // namespace

bool WaitExposed(QWidget *widget, int ms)
{
    QPointer<QWindow> window = widget != nullptr ? widget->window()->windowHandle() : nullptr;
    if (window.isNull()) {
        return false;
    }
    if (!window->isExposed()) {
        QEventLoop loop;
        ExposeWatch watch(window, &loop);
        window->installEventFilter(&watch);
        QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        if (!window.isNull()) {
            window->removeEventFilter(&watch);
        }
    }
    return !window.isNull() && window->isExposed();
}

QString AppStyleSheet()
{
    QFile f(QStringLiteral(":/qss/Pontivar.qss"));
    if (!f.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(f.readAll())
        .replace(QStringLiteral("font-family:Microsoft YaHei UI;"), QStringLiteral("font-family:Noto Sans CJK SC;"));
}

int RunGuiTests(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int dpi = 96;
    if (const char *d = std::getenv(kDpiEnv)) {
        int v = std::atoi(d);
        if (v > 0) {
            dpi = v;
        }
    }
    const char *useDisplay = std::getenv(kUseDisplayEnv);
    const char *display = std::getenv("DISPLAY");
    const bool reuse = useDisplay != nullptr && std::strcmp(useDisplay, "1") == 0 && display != nullptr &&
                       *display != '\0';
    if (!reuse && !StartXvfb(dpi)) {
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No GL integration: Qt's GLX one loads the system's GL driver, which
    // keeps blocks to the end (Mesa's software driver leaks 128 bytes).
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    // No session bus: the program neither reaches the host's nor autolaunches
    // one for the test display (whose connection libdbus never frees).
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    static int qtArgc = 1;
    static char *qtArgv[] = { argv[0], nullptr };
    QApplication app(qtArgc, qtArgv);
    int rc = RUN_ALL_TESTS();
    return rc;
}

}  // namespace gui_test

// Xlib's macros (None, Bool, Status...) would clash with the headers above:
// it comes last, for the tray owner alone.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace gui_test {

namespace {

// Root property that the manager's start-up command sets once the manager
// is up: openbox runs the command after it took the display over and
// managed the windows already there, right before its event loop.
constexpr const char *kWmReadyAtom = "_GUI_TEST_WM_READY";
// How often the wait for that property also looks whether the manager
// exited (another one holds the display).
constexpr int kExitCheckMs = 100;

// Waits, up to kStartBound, for the ready property on the root window of dpy
// (which selected its property changes before the manager started).
bool AwaitManager(::Display *dpy, Atom ready, pid_t manager)
{
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == PropertyNotify && e.xproperty.atom == ready && e.xproperty.state == PropertyNewValue) {
                return true;
            }
        }
        if (ServerExited(manager)) {
            return false;
        }
        pollfd p{ ConnectionNumber(dpy), POLLIN, 0 };
        (void)poll(&p, 1, kExitCheckMs);
    }
    return false;
}

}  // namespace

bool WindowManager::Start()
{
    const char *display = std::getenv("DISPLAY");
    if (m_pid > 0 || display == nullptr || *display == '\0') {
        return m_pid > 0;
    }
    ::Display *dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        return false;
    }
    const Window root = DefaultRootWindow(dpy);
    const Atom ready = XInternAtom(dpy, kWmReadyAtom, False);
    XSelectInput(dpy, root, PropertyChangeMask);
    XDeleteProperty(dpy, root, ready);  // left by an earlier manager of this display
    XSync(dpy, False);
    const std::string atom(kWmReadyAtom);
    m_pid = Spawn({ "openbox", "--sm-disable", "--startup", "xprop -root -f " + atom + " 8s -set " + atom + " 1" },
                  true);
    bool up = false;
    if (m_pid > 0) {
        up = AwaitManager(dpy, ready, m_pid);
        if (!up) {
            kill(m_pid, SIGTERM);
            while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
    }
    XCloseDisplay(dpy);
    return up;
}

TrayOwner::TrayOwner()
{
    ::Display *dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        return;
    }
    m_display = dpy;
    const int screen = DefaultScreen(dpy);
    m_window = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False);
    XSetSelectionOwner(dpy, selection, m_window, CurrentTime);
    XSync(dpy, False);
    m_up = XGetSelectionOwner(dpy, selection) == m_window;
}

std::string XWindowName(unsigned long window)
{
    ::Display *dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        return std::string();
    }
    std::string name;
    XTextProperty text{};
    if (XGetWMName(dpy, window, &text) != 0 && text.value != nullptr) {
        name.assign(reinterpret_cast<const char *>(text.value), text.nitems);
        XFree(text.value);
    }
    XCloseDisplay(dpy);
    return name;
}

TrayOwner::~TrayOwner()
{
    if (m_display != nullptr) {
        ::Display *dpy = static_cast<::Display *>(m_display);
        if (m_window != 0) {
            XDestroyWindow(dpy, m_window);
        }
        XCloseDisplay(dpy);
    }
}

}  // namespace gui_test
