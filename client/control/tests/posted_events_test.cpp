// The endpoint notices that the main window posts to itself, their event
// types, and the Wi-Fi check of this desktop build.
#include "gui_test_support.h"
#include "test_home.h"
#include "window_session.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSignalSpy>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "main_window.h"
#include "help_windows.h"
#include "main_window_events.h"
#include "open_wifi_dialog.h"
#include "pontivar_types.h"
#include "share_app_types.h"

TEST_HOME_PREINIT();

namespace {

using namespace window_session;

// Counts the events of one type that reach the watched object.
class EventCounter : public QObject {
public:
    explicit EventCounter(int type) : m_type(type) {}
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (static_cast<int>(e->type()) == m_type) {
            ++count;
        }
        return false;
    }

private:
    int m_type;
};

struct Notice {
    const char *name;
    unsigned status;  // share status the projection client reports
    int (*type)();
    const char *line;  // the dispatch's log line
    bool mouseSignal;  // whether signalDeviceTypeIsSupportMouse(true) goes first
};

const Notice kNotices[] = {
    {"stop share", device::nuvi::SHARE_STATUS_STOP_SHARE, &ServerStopShareEvent::eventType, "server Stop share", true},
    {"disconnect", device::nuvi::SHARE_STATUS_DISCONNECT, &ServerDisConnectEvent::eventType, "server disconnet",
     false},
};

// Connected to the stand-in; each notice reported while the window runs
// (exiting false) or after it began to exit.
void ReportNotices(bool exiting)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    if (exiting) {
        s.window->slotExit();
    }
    for (const Notice &n : kNotices) {
        SCOPED_TRACE(n.name);
        EventCounter counter(n.type());
        s.window->installEventFilter(&counter);
        QSignalSpy mouse(s.window, &MainWindow::signalDeviceTypeIsSupportMouse);
        const int lines = s.log.Count(n.line);
        Report(PONTIVAR_ON_SHARE_STATUS_CHANGED, n.status, 0, nullptr);
        if (exiting) {
            // The report has been dispatched: anything it posted is queued.
            QCoreApplication::sendPostedEvents(s.window);
            EXPECT_EQ(counter.count, 0);
            EXPECT_EQ(s.log.Count(n.line), lines);
            EXPECT_EQ(mouse.count(), 0);
        } else {
            EXPECT_TRUE(Until([&]() { return counter.count == 1 && s.log.Count(n.line) == lines + 1; }));
            ASSERT_EQ(mouse.count(), n.mouseSignal ? 1 : 0);
            if (n.mouseSignal) {
                EXPECT_TRUE(mouse.at(0).at(0).toBool());
            }
        }
        s.window->removeEventFilter(&counter);
    }
    // Running, the endpoint's disconnection returns to the code page.
    EXPECT_EQ(s.window->stackedWidget->currentIndex(), exiting ? 1 : 0);
}

}  // namespace

// Both classes register their type at the first call, once, even when the
// first calls race on several threads; the types stay fixed, differ from
// each other and from the window's other events, and construct the events.
SESSION_CASE(PostedEvents, TypesAreRegisteredOnceAndStayFixed)
{
    const int before = QEvent::registerEventType();
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<int> disconnect(kThreads), stop(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i]() {
            ++ready;
            while (!go.load()) {
            }
            if (i % 2 == 0) {
                disconnect[i] = ServerDisConnectEvent::eventType();
                stop[i] = ServerStopShareEvent::eventType();
            } else {
                stop[i] = ServerStopShareEvent::eventType();
                disconnect[i] = ServerDisConnectEvent::eventType();
            }
        });
    }
    while (ready.load() < kThreads) {
    }
    go.store(true);
    for (std::thread &t : threads) {
        t.join();
    }
    const int after = QEvent::registerEventType();

    const int d = ServerDisConnectEvent::eventType();
    const int s = ServerStopShareEvent::eventType();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(disconnect[i], d) << i;
        EXPECT_EQ(stop[i], s) << i;
    }
    EXPECT_NE(d, s);
    // Exactly two types were handed out between the two probes.
    EXPECT_EQ(std::set<int>({d, s}), std::set<int>({before - 1, before - 2}));
    EXPECT_EQ(after, before - 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ServerDisConnectEvent::eventType(), d);
        EXPECT_EQ(ServerStopShareEvent::eventType(), s);
    }
    EXPECT_EQ(static_cast<int>(ServerDisConnectEvent::type()), d);
    EXPECT_EQ(static_cast<int>(ServerStopShareEvent::type()), s);
    EXPECT_EQ(static_cast<int>(ServerDisConnectEvent().type()), d);
    EXPECT_EQ(static_cast<int>(ServerStopShareEvent().type()), s);

    // Registering the window's events adds none for these two.
    RegisterMainWindowEventTypes();
    EXPECT_EQ(ServerDisConnectEvent::eventType(), d);
    EXPECT_EQ(ServerStopShareEvent::eventType(), s);
    const std::set<int> others = {ConnectResultEvent::type(),    VerificationEvent::type(), UpGradeEvent::type(),
                                  UpdateCodeListEvent::type(),   ErrorEvent::type(),        DisconnectResultEvent::type(),
                                  NeworkDisConnectEvent::type(), ShareDisplayEvent::type(), ShareStopEvent::type()};
    EXPECT_EQ(others.size(), 9u);
    EXPECT_EQ(others.count(d), 0u);
    EXPECT_EQ(others.count(s), 0u);
}

SESSION_CASE(PostedEvents, EndpointNoticesReachTheWindow)
{
    ReportNotices(false);
}

SESSION_CASE(PostedEvents, NoticesWhileExitingPostNothing)
{
    ReportNotices(true);
}

// Every Wi-Fi query answers no here, so the check ends at its first
// question, at start-up and whenever it runs, and offers no dialog.
SESSION_CASE(PostedEvents, WifiCheckEndsWithNoWifi)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_TRUE(Until([&]() { return s.log.Contains("no WI_FI"); }));
    QSignalSpy offer(s.window, &MainWindow::signalOpenWifiDialog);
    const int before = s.log.Count("no WI_FI");
    s.window->CheckWifiInterfaceStatus();
    EXPECT_EQ(s.log.Count("no WI_FI"), before + 1);
    EXPECT_EQ(offer.count(), 0);
    EXPECT_FALSE(s.log.Contains("WifiInterface ok"));
    EXPECT_FALSE(s.log.Contains("wifi close, ask for permision OPen"));
    EXPECT_EQ(Visible<OpenWifiDialog>(s.window), nullptr);
}

SESSION_TEST_MAIN()

// Reverse control stays unavailable on a computer without uinput, and the
// projection client says so at every share: the window shows its tip for
// the first notice only, also after that tip was closed.
SESSION_CASE(PostedEvents, ReverseControlUnavailableIsShownOnceForTenShares)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    const std::string tipLine = "QHelpDialog \"Reverse control is unavailable";
    for (int share = 1; share <= 10; ++share) {
        SCOPED_TRACE(share);
        Report(PONTIVAR_ON_ERROR_NOTIFY, device::nuvi::SHARE_ERR_REVERSE_CTRL_UNAVAILABLE, 0, nullptr);
        ASSERT_TRUE(Until([&]() { return s.log.Count("recevice errcode 42") == share; }));
        if (share == 1) {
            QHelpDialog *tip = nullptr;
            ASSERT_TRUE(Until([&]() { return (tip = Visible<QHelpDialog>(s.window)) != nullptr; }));
            tip->hide();
        } else {
            EXPECT_EQ(s.log.Count("reverse control unavailable, shown before"), share - 1);
            EXPECT_EQ(Visible<QHelpDialog>(s.window), nullptr);
        }
    }
    EXPECT_EQ(s.log.Count(tipLine), 1);
    EXPECT_EQ(s.window->stackedWidget->currentIndex(), 1) << "a notice ended the connection";
}
