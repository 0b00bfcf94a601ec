/*
 * Fixture of the window tests that run over the real share-service facade,
 * projection client and services, against the endpoint stand-in on the
 * process's own loopback address. The facade, the settings store and the
 * client log are one per process, so each case runs in a child of its test
 * program: the parent stages an install tree and a home and starts the child
 * with HOME and the roots in its environment; the child starts up as the
 * program does, builds the main window and drives it. Endpoint reports that
 * the stand-in does not send are fed into the facade's notify entry from a
 * thread of their own, as the projection client's notify thread calls it.
 *
 * A test program writes TEST_HOME_PREINIT() and SESSION_TEST_MAIN() once,
 * and its cases with SESSION_CASE(Suite, Name).
 */
#ifndef WINDOW_SESSION_H
#define WINDOW_SESSION_H

#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "endpoint_standin.h"
#include "gui_test_support.h"
#include "notify_ui_event.h"
#include "share_service_controller.h"

class MainWindow;

namespace window_session {

constexpr int kBoundMs = 20000;

// The case's media control boots without the video engine when this is "0"
// in its environment: no screen source, no monitor listed, so no screen
// thumbnail is asked for (none can be taken in this build).
constexpr const char *kEngineEnv = "WINDOW_SESSION_ENGINE";

// Parent side: stages a tree and a home and runs "Suite.name" in a child;
// extraEnv is added to the child's environment, replacing defaults of the
// same name (for example {GUI_TEST_USE_DISPLAY, "0"} with
// {GUI_TEST_SCREEN, "1024x768"} gives the child an Xvfb of its own size).
void RunCase(const std::string &suite, const std::string &name,
             const std::vector<std::pair<std::string, std::string>> &extraEnv = {});

// The case's temporary root (the child's working folder).
std::string Root();

// Feeds one report into the facade's notify entry from another thread and
// waits until it has been dispatched.
void Report(unsigned msgid, unsigned p1, unsigned p2, const void *data);

// Runs Qt's queue until pred holds or the bound passes.
bool Until(const std::function<bool()> &pred, int boundMs = kBoundMs);

template <typename T>
T *Visible(QWidget *parent)
{
    for (T *w : parent->findChildren<T *>()) {
        if (w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

// Calls act once, from Qt's queue, as soon as a visible T appears under
// parent: modal windows run their own event loop, so the test answers them
// from inside it.
template <typename T>
void WhenShown(QWidget *parent, std::function<void(T *)> act)
{
    auto *poll = new QTimer(parent);
    QObject::connect(poll, &QTimer::timeout, parent, [parent, poll, act]() {
        if (T *w = Visible<T>(parent)) {
            poll->stop();
            poll->deleteLater();
            act(w);
        }
    });
    poll->start(20);
}

// How many places in text what starts at.
int Occurrences(const std::string &text, const std::string &what);

// Splits the display's one screen into monitors with xrandr --setmonitor,
// named "monitor0", "monitor1", ...; geometry "w/mmw x h/mmh + x + y", the
// first monitor takes the output "screen", the others none.
void SetMonitors(const std::vector<std::string> &geometries);

// The linked screens of the share service's list, as "WxH+X+Y", in list
// order: the screen-in device's, one per engine screen input whose monitor
// the engine's screen monitor has seen.
std::vector<std::string> LinkedScreens();

// Waits until LinkedScreens() gives geometries: the engine looks at the X
// server's monitors every 300 ms and its reports reach the list through
// media control's screen devices.
bool UntilScreensListed(const std::vector<std::string> &geometries, int boundMs = kBoundMs);

// Holds one thread of this process (a service's task, found by its name)
// inside a signal handler until Release() or the bound passes: the service
// answers nothing meanwhile, as a service held by a slow query. One at a
// time per process.
class ThreadStall {
public:
    ThreadStall() = default;
    ~ThreadStall() { Release(); }
    ThreadStall(const ThreadStall &) = delete;
    ThreadStall &operator=(const ThreadStall &) = delete;
    // True once the thread is held.
    bool Hold(const std::string &threadName, int boundMs);
    // The thread is still held.
    bool Held() const;
    // Lets the thread go and waits until it has left the handler.
    void Release();
};

// The widget as it draws itself, into the artifact folder.
void Shot(QWidget *w, const char *name);
// The screen around the window, with the windows shown over it.
void ScreenShot(QWidget *window, const char *name);

// The program's start-up and main window, with the stand-in.
class Session {
public:
    std::string root = Root();
    std::unique_ptr<endpoint::Endpoint> ep;
    device::nuvi::ShareServiceController *controller = nullptr;
    std::shared_ptr<NotifyUIEvent> bridge;
    MainWindow *window = nullptr;
    gui_test::MessageCapture log;
    // Applied to the stand-in's options at each StartEndpoint (e.g. the
    // certificate it presents); may be empty.
    std::function<void(endpoint::Options &)> endpointOptions;

    ~Session();

    std::string userCa() const;
    // The per-user configuration folder, with a trailing '/'.
    std::string userConfig() const;

    // trustStandin: the user's CA folder holds the stand-in's CA; else only
    // the installed one, which did not issue the stand-in's certificate.
    void Start(bool trustStandin, const std::function<void(endpoint::Scenario &)> &scenario = {});
    void StartEndpoint(const std::string &dir, const std::function<void(endpoint::Scenario &)> &scenario);

    std::string code() const;
    void Type(const std::string &keys);
    // Digits and letters of the code places, in order.
    std::string Shown() const;
    // The facade's log file once every line written before the call is in
    // it (a marker line is written and waited for, within the bound).
    std::string SdkLog() const;
    // Types the stand-in's code and waits for page 1.
    void Connect();
    // The share button, then the endpoint's play result.
    void Share();
    // The Disconnect button, its question answered yes; back on page 0.
    void Disconnect();
    // main's end: the exit leaves the application's event loop, then the
    // window goes.
    void Close();
};

// The children end as the program does: the service threads outlive the
// application object, so the globals are left to the process's end.
int Main(int argc, char **argv);

}  // namespace window_session

// Each case: in the parent, run it in a child; in the child, its body.
#define SESSION_CASE(suite, name)                                \
    void suite##_##name##Body();                                 \
    TEST(suite, name)                                            \
    {                                                            \
        if (!gui_test::InChild()) {                              \
            window_session::RunCase(#suite, #name);              \
            return;                                              \
        }                                                        \
        suite##_##name##Body();                                  \
    }                                                            \
    void suite##_##name##Body()

// The same with extra environment for the child, e.g.
// SESSION_CASE_WITH(Suite, Name, {{gui_test::kUseDisplayEnv, "0"}, {gui_test::kScreenEnv, "1024x768"}}).
#define SESSION_CASE_WITH(suite, name, ...)                      \
    void suite##_##name##Body();                                 \
    TEST(suite, name)                                            \
    {                                                            \
        if (!gui_test::InChild()) {                              \
            window_session::RunCase(#suite, #name, __VA_ARGS__); \
            return;                                              \
        }                                                        \
        suite##_##name##Body();                                  \
    }                                                            \
    void suite##_##name##Body()

#define SESSION_TEST_MAIN()                                  \
    int main(int argc, char **argv)                          \
    {                                                        \
        return window_session::Main(argc, argv);             \
    }

#endif  // WINDOW_SESSION_H
