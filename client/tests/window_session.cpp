// The window tests' session over the real facade and the endpoint stand-in.
#include "window_session.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "app_constants.h"
#include "client_log.h"
#include "config.h"
#include "main_window.h"
#include "nuvi_testing.h"
#include "om_log_client.h"
#include "om_log_flush.h"
#include "os_timer.h"
#include "pc_dispatch.h"
#include "pontivar_client.h"
#include "pc_session.h"
#include "pc_test_support.h"
#include "pontivar_sdk_log.h"
#include "pontivar_types.h"
#include "re_confirmation.h"
#include "share_event_handler.h"
#include "staged_install.h"
#include "test_home.h"

namespace window_session {

using device::nuvi::ShareServiceController;
using nuvi::testing::ReadFile;
using nuvi::testing::WriteFile;

namespace {

// RunCase puts the case's temporary folder in this variable for the child, and Root() reads it
// back there.
constexpr const char *kRootEnv = "WINDOW_SESSION_ROOT";
constexpr const char *kOwnVersion = "V7.06.1.51";

// Kept to the end of the process, as the program keeps it: the controller
// may call it until it is deleted.
ShareEventHandler *g_handler = nullptr;

}  // namespace

// Runs one gtest case in a child process of this same program, with an install, home, data and log
// tree of its own under a temporary folder. That folder belongs to this call, so it goes when the
// child has ended and the status has been checked.
void RunCase(const std::string &suite, const std::string &name,
             const std::vector<std::pair<std::string, std::string>> &extraEnv)
{
    nuvi::testing::TempDir tmp;
    std::string error;
    // The engine counts as on when the variable is absent; just the exact value "0" turns it off.
    // The choice is made here because it decides which boot file is staged, before the child
    // exists.
    const bool engine = std::none_of(extraEnv.begin(), extraEnv.end(), [](const std::pair<std::string, std::string> &kv) {
        return kv.first == kEngineEnv && kv.second == "0";
    });
    ASSERT_TRUE(staged_install::Stage(tmp.file("install"),
                                      engine ? staged_install::kFacadeEngineBootFile : staged_install::kFacadeBootFile,
                                      &error))
        << error;
    for (const char *d : {"home", "data", "mnt", "logs", "tmp"}) {
        ASSERT_EQ(0, mkdir(tmp.file(d).c_str(), 0700)) << d;
    }
    std::vector<std::pair<std::string, std::string>> env = {{gui_test::kChildEnv, "1"},
                                                            {gui_test::kUseDisplayEnv, "1"},
                                                            {TEST_HOME_ENV, tmp.file("home")},
                                                            {"XDG_CACHE_HOME", tmp.file("home") + "/.cache"},
                                                            {PONTIVAR_INSTALL_ROOT_ENV, tmp.file("install")},
                                                            {"NUVI_DATA_ROOT", tmp.file("data")},
                                                            {"NUVI_MNT_ROOT", tmp.file("mnt")},
                                                            // the child ends with _exit: its temporary
                                                            // folders go with this one
                                                            {"TMPDIR", tmp.file("tmp")},
                                                            {kRootEnv, tmp.path()}};
    // A given variable replaces the default of the same name.
    for (const auto &kv : extraEnv) {
        // A name given twice in extraEnv ends with its last value, since the erase also removes
        // the pair pushed for the earlier one.
        auto same = [&kv](const std::pair<std::string, std::string> &d) { return d.first == kv.first; };
        env.erase(std::remove_if(env.begin(), env.end(), same), env.end());
        env.push_back(kv);
    }
    const int status = gui_test::RunSelf({"--gtest_filter=" + suite + "." + name}, env);
    // A child ended by a signal, such as the alarm set in Start, has no exit status and so counts
    // as a failure too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

// Empty outside a child started by RunCase; Start refuses to go on with an empty root.
std::string Root()
{
    const char *root = std::getenv(kRootEnv);
    return root != nullptr ? root : "";
}

// Delivers a notification from a thread other than the caller's. The join keeps data valid until
// the callback has returned. The caller runs no Qt events meanwhile, so a callback that waited for
// the calling thread would hang; what it queues for that thread is handled later, for instance
// inside Until.
void Report(unsigned msgid, unsigned p1, unsigned p2, const void *data)
{
    std::thread notify([=]() { device::nuvi::ProcessNotifyCallback(msgid, p1, p2, data); });
    notify.join();
}

// qWaitFor processes Qt events between checks, so queued window work goes on during the wait.
// Returns false once boundMs has passed without the predicate holding.
bool Until(const std::function<bool()> &pred, int boundMs)
{
    return QTest::qWaitFor(pred, boundMs);
}

int Occurrences(const std::string &text, const std::string &what)
{
    return static_cast<int>(pc_test::Occurrences(text, what));
}

// Takes geometries in xrandr's own form, with sizes in millimetres, such as
// "960/254x1080/286+0+0". The first monitor gets the output "screen" and later ones "none",
// because one output can't belong to two monitors. A failure stops the loop and leaves the earlier
// monitors defined.
void SetMonitors(const std::vector<std::string> &geometries)
{
    const char *display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    for (size_t i = 0; i < geometries.size(); ++i) {
        std::string out;
        ASSERT_TRUE(nuvi::testing::RunProgram({"xrandr", "-display", display, "--setmonitor",
                                               "monitor" + std::to_string(i), geometries[i],
                                               i == 0 ? "screen" : "none"},
                                              &out))
            << geometries[i];
    }
}

// Returns the linked entries in list order as "WxH+X+Y", the form XMonitors gives, so the two can
// be compared as strings. A failed call gives an empty list, the same as no linked screen. The
// array starts zeroed, so an entry left unfilled doesn't count as linked.
std::vector<std::string> LinkedScreens()
{
    PontivarScreenCaptureInfo list[PONTIVAR_SCREEN_LIST_LEN] = {};
    std::vector<std::string> linked;
    if (PontivarGetScreenCaptureInfo(list) != 0) {
        return linked;
    }
    for (const PontivarScreenCaptureInfo &screen : list) {
        if (screen.linkState == 1) {
            linked.push_back(std::to_string(screen.width) + "x" + std::to_string(screen.height) + "+" +
                             std::to_string(screen.x) + "+" + std::to_string(screen.y));
        }
    }
    return linked;
}

namespace {

// The X server's active monitors as "WxH+X+Y", in its order; at most the
// engine's two screen inputs.
std::vector<std::string> XMonitors()
{
    std::vector<std::string> monitors;
    const char *display = std::getenv("DISPLAY");
    std::string out;
    if (display == nullptr || !nuvi::testing::RunProgram({"xrandr", "-display", display, "--listactivemonitors"}, &out)) {
        return monitors;
    }
    // " 0: +*screen 960/254x1080/286+0+0  screen"
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line) && monitors.size() < 2) {
        std::istringstream words(line);
        std::string index, name, geometry;
        unsigned w = 0, mmw = 0, h = 0, mmh = 0;
        int x = 0, y = 0;
        // The heading line, such as "Monitors: 2", has two words and fails the three-word read.
        // For the sample line above, sscanf fills w=960, mmw=254, h=1080, mmh=286, x=0, y=0, and
        // the result is "960x1080+0+0"; the millimetres are dropped.
        if (!(words >> index >> name >> geometry) || index.back() != ':' ||
            std::sscanf(geometry.c_str(), "%u/%ux%u/%u+%d+%d", &w, &mmw, &h, &mmh, &x, &y) != 6) {
            continue;
        }
        monitors.push_back(std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                           std::to_string(y));
    }
    return monitors;
}

}  // namespace

// Waits for an exact match, order included: the same screens listed the other way round don't
// satisfy it. An empty request is met as soon as no screen is listed as linked. The last reading
// is kept outside the predicate so that a timeout can report what was there instead.
bool UntilScreensListed(const std::vector<std::string> &geometries, int boundMs)
{
    std::vector<std::string> listed;
    const bool found = Until(
        [&]() {
            listed = LinkedScreens();
            return listed == geometries;
        },
        boundMs);
    if (!found) {
        std::string text;
        for (const std::string &g : listed) {
            text += " " + g;
        }
        ADD_FAILURE() << "linked screens listed:" << text;
    }
    return found;
}

namespace {

// The stall's state, shared with the signal handler: 0 idle, 1 held,
// 2 left. Lock-free atomics only, as a handler may use.
std::atomic<int> g_stallState{0};
// There is one set of these variables for the whole process, so one stall can be held at a time,
// whichever ThreadStall object asks for it.
std::atomic<bool> g_stallRelease{false};
std::atomic<long long> g_stallBoundMs{0};

// Monotonic, so a change of the wall clock can't stretch or cut a wait; clock_gettime may also be
// called in a signal handler. Example: 12 s and 345678901 ns give 12345.
long long NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Runs on the stalled thread itself, which can't continue its own code until this returns. It
// leaves on release or when the bound has passed, so a test that fails before Release doesn't
// block the thread for good. nanosleep is allowed in a handler; if another signal cuts it short,
// the loop checks again.
void StallHandler(int)
{
    const long long end = NowMs() + g_stallBoundMs.load();
    g_stallState.store(1);
    const struct timespec step = {0, 1000000};
    while (!g_stallRelease.load() && NowMs() < end) {
        nanosleep(&step, nullptr);
    }
    g_stallState.store(2);
}

// A function because SIGRTMIN is a value the C library supplies at run time, not a compile-time
// constant.
int StallSignal()
{
    return SIGRTMIN + 7;
}

}  // namespace

// Looks the thread up by its kernel name in this process and interrupts it with a signal. Linux
// keeps 15 characters of a thread name, so a longer threadName finds nothing; among threads of
// equal name the first one read is taken. True means the thread was inside the handler at the last
// check.
bool ThreadStall::Hold(const std::string &threadName, int boundMs)
{
    pid_t tid = 0;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return false;
    }
    while (struct dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::string comm = ReadFile(std::string("/proc/self/task/") + e->d_name + "/comm");
        if (!comm.empty() && comm.back() == '\n') {
            comm.pop_back();
        }
        if (comm == threadName) {
            tid = static_cast<pid_t>(std::atoi(e->d_name));
            break;
        }
    }
    closedir(dir);
    if (tid == 0) {
        ADD_FAILURE() << "no thread named " << threadName;
        return false;
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = StallHandler;
    sigemptyset(&sa.sa_mask);
    // The handler must be in place before the signal is sent, since the default action of a
    // real-time signal ends the process. SA_RESTART lets restartable system calls of the stalled
    // thread resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    if (sigaction(StallSignal(), &sa, nullptr) != 0) {
        return false;
    }
    // These resets must come before the signal. A release flag left from an earlier stall would
    // let the handler out at once, and a state left at 2 would end the wait below before the
    // handler had run.
    g_stallBoundMs.store(boundMs);
    g_stallRelease.store(false);
    g_stallState.store(0);
    // tgkill reaches exactly this thread; a signal sent to the process could be taken by another
    // one.
    if (syscall(SYS_tgkill, getpid(), tid, StallSignal()) != 0) {
        return false;
    }
    const long long end = NowMs() + kBoundMs;
    while (g_stallState.load() == 0 && NowMs() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // State 2 gives false: with a very short bound the handler may already have left.
    return g_stallState.load() == 1;
}

bool ThreadStall::Held() const
{
    return g_stallState.load() == 1;
}

// Waits until the handler reports that it has left. With nothing held it returns at once, and the
// flag it sets is cleared by the next Hold.
void ThreadStall::Release()
{
    g_stallRelease.store(true);
    const long long end = NowMs() + kBoundMs;
    while (g_stallState.load() == 1 && NowMs() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Shot(QWidget *w, const char *name)
{
    EXPECT_TRUE(w->grab().save(QString::fromStdString(gui_test::ArtifactDir() + name))) << name;
}

// Takes the pixels from the screen, including whatever lies around or over the window, where Shot
// has the widget paint itself. The margin is 80 pixels left and right and 40 above and below: a
// 400x300 frame at 100,100 gives a 560x380 area at 20,60.
void ScreenShot(QWidget *window, const char *name)
{
    QTest::qWait(50);
    const QRect area = window->frameGeometry().adjusted(-80, -40, 80, 40);
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    EXPECT_TRUE(shot.save(QString::fromStdString(gui_test::ArtifactDir() + name))) << name;
}

Session::~Session()
{
    // Closing comes first so that lines logged on the way out are printed too, and so that the
    // window is deleted while the session's members still exist.
    Close();
    // The window's own lines tell what it did on the way to a failure.
    if (::testing::Test::HasFailure()) {
        for (const std::string &line : log.Lines()) {
            std::fprintf(stderr, "window: %s\n", line.c_str());
        }
    }
}

std::string Session::userCa() const
{
    return userConfig() + "ca";
}

std::string Session::userConfig() const
{
    return std::string(std::getenv("HOME")) + "/.config/" PONTIVAR_APPLICATION_ID "/";
}

// Brings up endpoint, settings, controller and window in that order. A failed assertion returns
// from this method alone, so the caller has to check for a fatal failure before using the window.
void Session::Start(bool trustStandin, const std::function<void(endpoint::Scenario &)> &scenario)
{
    // If the case hangs, SIGALRM ends the process after 300 seconds and RunCase sees a child that
    // didn't exit normally.
    alarm(300);
    ASSERT_FALSE(root.empty());
    // The facade's log is read back from its file: the log client's cache
    // is sent on soon after a line is written, not at the end of its 3 s.
    ASSERT_EQ(0, setenv(NUVI_OM_LOG_FLUSH_MS_ENV, "20", 1));
    ASSERT_EQ(0, chdir(root.c_str()));
    StartEndpoint("ep", scenario);
    // An ASSERT inside StartEndpoint leaves just that method; without this check Start would go on
    // with no running endpoint.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    ASSERT_EQ(0, system(("mkdir -p '" + userCa() + "'").c_str()));
    // The endpoint has to be started by now because its own CA is read from its folder. Without
    // trustStandin the user's ca.pem is a copy of the installed one instead.
    const std::string ca = trustStandin ? ReadFile(ep->ca_folder() + "/ca.pem")
                                        : ReadFile(std::string(std::getenv(PONTIVAR_INSTALL_ROOT_ENV)) +
                                                   "/config/ca/pontivar_endpoint_ca.pem");
    ASSERT_FALSE(ca.empty());
    WriteFile(userCa() + "/ca.pem", ca);
    // Past the privacy statement; the window stays up while sharing. A case
    // may have written more settings before.
    std::string settings = ReadFile(userConfig() + "APConfig.ini");
    // Settings that already hold a [SYSTEM] section are kept as they are, so a case that writes
    // one must include the agreement keys itself. Otherwise the section goes in front, which
    // leaves the case's other sections intact.
    if (settings.find("[SYSTEM]") == std::string::npos) {
        settings = std::string("[SYSTEM]\nuser-agreed-version=") + kOwnVersion +
                   "\nagreed-version=1\nagree-privacy=true\nhide-window-after-share=false\n" + settings;
    }
    WriteFile(userConfig() + "APConfig.ini", settings);

    qApp->setStyleSheet(gui_test::AppStyleSheet());
    ASSERT_EQ(0u, OsTmrManagerInit(0, 10000, 0));
    controller = ShareServiceController::GetInstance();
    ASSERT_NE(controller, nullptr);
    device::nuvi::LogInfo logInfo;
    logInfo.logPath = root + "/logs";
    logInfo.logLevel = 4;
    logInfo.enable = true;
    (void)controller->SetLog(logInfo);
    // The handler needs the bridge before there is a window; the window is attached to the bridge
    // further down, once it is built.
    bridge = std::make_shared<NotifyUIEvent>();
    g_handler = new ShareEventHandler(bridge.get(), controller);
    AppInfo app{"main-window-test", "1024"};
    ASSERT_EQ(controller->Create(app, g_handler), 0);

    // The window places itself by the monitors the share service lists: the
    // engine's report of the X server's monitors comes first.
    const char *engine = std::getenv(kEngineEnv);
    // The same rule as in RunCase: an unset variable means the engine is on. With "0" the wait is
    // skipped.
    if (engine == nullptr || std::string(engine) != "0") {
        ASSERT_TRUE(UntilScreensListed(XMonitors()));
    }
    window = new MainWindow(controller, nullptr);
    bridge->setMainWindow(window);
    window->setNotifyBridge(bridge.get());
    ASSERT_TRUE(window->checkPrivacyAndInit());
    window->show();
    ASSERT_TRUE(gui_test::WaitExposed(window));
    // The share service's first screen list, read on the request thread.
    ASSERT_TRUE(Until([this]() { return log.Contains("screens read:"); }));
}

// Also replaces a running endpoint. The old one is stopped first because both use the same address
// and ports. Each call needs a new dir name, since mkdir fails on a folder that exists.
void Session::StartEndpoint(const std::string &dir, const std::function<void(endpoint::Scenario &)> &scenario)
{
    if (ep != nullptr) {
        ep->Stop();
        ep.reset();
    }
    ASSERT_EQ(0, mkdir((root + "/" + dir).c_str(), 0700));
    endpoint::Options o;
    o.address = pc_test::OwnLoopback(0);
    o.httpsPort = PC_HTTPS_PORT;
    o.controlPort = PC_CTRL_PORT;
    o.workDir = root + "/" + dir;
    o.scenario.siteName = "Room A";
    if (scenario) {
        scenario(o.scenario);
    }
    // Applied last, so it can override the address, ports, folder and scenario set above.
    if (endpointOptions) {
        endpointOptions(o);
    }
    ep = std::make_unique<endpoint::Endpoint>(o);
    std::string error;
    ASSERT_TRUE(ep->Start(&error)) << error;
}

std::string Session::code() const
{
    return endpoint::ProjectionCode(ep->address());
}

void Session::Type(const std::string &keys)
{
    window->activateWindow();
    QTest::keyClicks(window, QString::fromStdString(keys));
}

// Joins the digits of the labels in order, leaving out absent and hidden ones and NUL characters:
// "4", "7" and a NUL give "47". isHidden tells whether the label itself was hidden, so labels on a
// page that isn't showing still count.
std::string Session::Shown() const
{
    std::string out;
    for (int i = 1; i <= 8; ++i) {
        auto *label = window->findChild<QLabel *>(QStringLiteral("labelNumShow%1").arg(i));
        if (label != nullptr && !label->isHidden()) {
            out += label->text().remove(QChar(0)).toStdString();
        }
    }
    return out;
}

// Writes a marker line and waits for it in the file, so lines logged before the call can be
// expected in the text. The counter is static, so a marker from an earlier call can't satisfy a
// later one. On a timeout the test is marked failed and the last text read is returned, possibly
// empty.
std::string Session::SdkLog() const
{
    static unsigned markers = 0;
    const std::string marker = "window session marker " + std::to_string(++markers);
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "%s", marker.c_str());
    const std::string path = root + "/logs/nuvilog/logout/" PONTIVAR_SDK_LOG_FILE_NAME;
    std::string text;
    const bool found = Until([&]() {
        // The log is saved only once no nodes are left in the cache; until then the predicate just
        // asks to be called again.
        if (GetLogNodeCount() != 0 || NuviOmLogSaveCreateLog(PontivarLogModuleId()) != 0) {
            return false;
        }
        text = ReadFile(path);
        return text.find(marker) != std::string::npos;
    });
    EXPECT_TRUE(found) << "no marker in " << path;
    return text;
}

// Types the endpoint's code and returns after three signs in turn: the window on page 1, the
// connect frame at the endpoint, and the version check in the window's log.
void Session::Connect()
{
    Type(code());
    ASSERT_TRUE(Until([this]() { return window->stackedWidget->currentIndex() == 1; }))
        << "no connection; page " << window->stackedWidget->currentIndex();
    ASSERT_TRUE(ep->WaitFrame(endpoint::kMsgConnect, std::chrono::milliseconds(kBoundMs)));
    // The connection's follow-up: the version check. The cursor shape the
    // window asks for is taken silently.
    ASSERT_TRUE(Until([this]() { return log.Contains("dealUpGrade clientVersion"); }));
}

void Session::Share()
{
    QTest::mouseClick(window->pushButtonStop, Qt::LeftButton);
    ASSERT_TRUE(ep->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, std::chrono::milliseconds(kBoundMs)));
    // The play result comes from the test itself, after the endpoint has received the token
    // request, and moves the label to "Sharing".
    Report(PONTIVAR_ON_PLAY_RESULT, 0, 0, nullptr);
    ASSERT_TRUE(Until([this]() { return window->labelShowResultStop->text() == QLatin1String("Sharing"); }));
}

void Session::Disconnect()
{
    // The answer is arranged before the click, so it is in place even if the question appears
    // while the click is still being handled.
    WhenShown<ReConfirmation>(window, [](ReConfirmation *question) { question->accept(); });
    QTest::mouseClick(window->pushButtonDisConnect, Qt::LeftButton);
    ASSERT_TRUE(Until([this]() { return window->stackedWidget->currentIndex() == 0; }));
    ASSERT_TRUE(ep->WaitFrame(endpoint::kMsgQuit, std::chrono::milliseconds(kBoundMs)));
}

// slotExit is queued so that it runs inside the event loop started on the next line; a quit
// requested before exec would have no effect. Clearing the pointer makes a second call, such as
// the destructor's after an explicit Close, do nothing.
void Session::Close()
{
    if (window != nullptr) {
        QTimer::singleShot(0, window, &MainWindow::slotExit);
        (void)QApplication::exec();
        delete window;
        window = nullptr;
    }
}

// Parent and child both come through here, as RunCase starts this same program again. The child
// ends through endProcess with the test result, which is the status RunCase checks; the parent
// returns normally.
int Main(int argc, char **argv)
{
    const int rc = gui_test::RunGuiTests(argc, argv);
    if (gui_test::InChild()) {
        endProcess(rc);
    }
    return rc;
}

}  // namespace window_session
