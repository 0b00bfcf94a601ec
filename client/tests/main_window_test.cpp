// The main window over the real share-service facade, projection client and
// services, against the endpoint stand-in on this process's own loopback
// address. The facade, the settings store and the client log are one per
// process, so each case runs in a child of this program: the parent stages
// an install tree and a home and starts the child with HOME and the roots
// in its environment; the child starts up as the program does, builds the
// window and drives it. Endpoint reports that the stand-in does not send
// are fed into the facade's notify entry from a thread of their own, as the
// projection client's notify thread calls it.
#include "gui_test_support.h"
#include "test_home.h"
#include "window_session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>
#include <QSlider>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QX11Info>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include "app_constants.h"
#include "client_log.h"
#include "config.h"
#include "control_windows.h"
#include "cert_factory.h"
#include "cert_update_dialog.h"
#include "endpoint_standin.h"
#include "error_dialog.h"
#include "exit_confirm_dialog.h"
#include "failure_prompt_form.h"
#include "help_windows.h"
#include "main_window.h"
#include "notify_ui_event.h"
#include "panel_shadow.h"
#include "nuvi_testing.h"
#include "os_timer.h"
#include "pc_channel.h"
#include "pc_dispatch.h"
#include "pc_keepalive.h"
#include "pc_session.h"
#include "pc_test_support.h"
#include "pontivar_client.h"
#include "pontivar_types.h"
#include "re_confirmation.h"
#include "share_event_handler.h"
#include "tray_icon.h"
#include "share_service_controller.h"
#include "share_spinner.h"
#include "staged_install.h"

TEST_HOME_PREINIT();

namespace {

using namespace window_session;
using device::nuvi::ShareServiceController;
using nuvi::testing::ReadFile;
using nuvi::testing::WriteFile;

}  // namespace

#define WINDOW_CASE(name) SESSION_CASE(MainWindow, name)

// The code places take eight letters (a ninth key changes nothing) or, in
// six-digit mode, six digits; the discover starts with the last place.
WINDOW_CASE(CodeEntryStartsOneDiscoverWithTheLastPlace)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    const std::string code = s.code();
    s.Type(code.substr(0, 7));
    EXPECT_EQ(s.Shown(), code.substr(0, 7));
    QTest::qWait(200);
    EXPECT_EQ(s.log.Count("start discover"), 0);
    Shot(s.window, "page0-seven-letters.png");

    s.Type(code.substr(7) + "Q");
    ASSERT_TRUE(Until([&]() { return s.window->stackedWidget->currentIndex() == 1; }));
    EXPECT_EQ(s.log.Count("start discover"), 1);
    EXPECT_TRUE(s.ep->WaitRequest("WEB_RequestSessionID", std::chrono::milliseconds(kBoundMs)));
    size_t sessions = 0;
    for (const endpoint::HttpRequest &r : s.ep->Requests()) {
        sessions += r.Action() == "WEB_RequestSessionID" ? 1 : 0;
    }
    EXPECT_EQ(sessions, 1u);

    // Back to page 0, then six-digit mode.
    ASSERT_NO_FATAL_FAILURE(s.Disconnect());
    QTest::mouseClick(s.window->pushButtonChooseKeyNum, Qt::LeftButton);
    s.log.Clear();
    s.Type("12345");
    EXPECT_EQ(s.Shown(), "12345");
    QTest::qWait(200);
    EXPECT_EQ(s.log.Count("start discover"), 0);
    Shot(s.window, "page0-six-digit-mode.png");
    s.Type("6");
    EXPECT_TRUE(Until([&]() { return s.log.Count("start discover") == 1; }));
}

// Connected: page 1 names the endpoint; the share button sends the share
// start once, a second click while it waits only logs; the play result
// turns the page into the sharing state. Without the engine: no screen is
// listed, so no thumbnail failure (which ends the wait, as every error but
// 41 does) comes while the share waits.
SESSION_CASE_WITH(MainWindow, ConnectAndShare, {{kEngineEnv, "0"}})
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    EXPECT_EQ(s.window->labelConnectID->text().toStdString(), "Connect: Room A");
    EXPECT_EQ(s.window->labelShowResultStop->text().toStdString(), "Device Connected");
    EXPECT_EQ(s.window->pushButtonStop->text().toStdString(), "Share");
    for (const char *action : {"WEB_RequestSessionID", "WEB_RequestCertificate", "WEB_QueryAuthResult"}) {
        EXPECT_TRUE(s.ep->WaitRequest(action, std::chrono::milliseconds(kBoundMs))) << action;
    }
    Shot(s.window, "page1-connected.png");

    QTest::mouseClick(s.window->pushButtonStop, Qt::LeftButton);
    ASSERT_TRUE(s.ep->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, std::chrono::milliseconds(kBoundMs)));
    // The button comes back after its send lock, the request still waiting.
    ASSERT_TRUE(Until([&]() { return s.window->pushButtonStop->isEnabled(); }, 5000));
    QTest::mouseClick(s.window->pushButtonStop, Qt::LeftButton);
    EXPECT_EQ(s.log.Count("on_pushButtonStop_clicked: Waiting for authorization"), 1);
    QTest::qWait(300);
    EXPECT_EQ(s.ep->FrameCount(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ), 1u);

    Report(PONTIVAR_ON_PLAY_RESULT, 0, 0, nullptr);
    ASSERT_TRUE(Until([&]() { return s.window->labelShowResultStop->text() == QLatin1String("Sharing"); }));
    EXPECT_EQ(s.window->pushButtonStop->text().toStdString(), "Stop Share");
    Shot(s.window, "page1-sharing.png");
}

// A media query held by the media-control service: the settings open, the
// share button shows its spinner and the exit takes the window away while
// the service still holds it; the screen list comes later, on its own.
// Without the engine, as above.
SESSION_CASE_WITH(MainWindow, SettingsShareAndExitShowWhileAMediaQueryIsHeld, {{kEngineEnv, "0"}})
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    SettingDialog *settings = s.window->findChild<SettingDialog *>();
    ASSERT_NE(settings, nullptr);
    // Below the service's 3 s answer time: a window that waits for the
    // answer shows only once the hold has ended.
    constexpr int kHoldMs = 2500;
    ThreadStall stall;

    ASSERT_TRUE(stall.Hold("MediaCtlSrvTask", kHoldMs));
    const int applied = s.log.Count("setting screens applied");
    s.window->slotSetting();
    EXPECT_TRUE(settings->isVisible() && stall.Held()) << "the settings waited for the service";
    Shot(settings, "settings_open_while_media_held.png");
    stall.Release();
    EXPECT_TRUE(Until([&]() { return s.log.Count("setting screens applied") > applied; }));
    QTest::mouseClick(settings->pushButtonCancel, Qt::LeftButton);

    ASSERT_TRUE(stall.Hold("MediaCtlSrvTask", kHoldMs));
    QTest::mouseClick(s.window->pushButtonStop, Qt::LeftButton);
    EXPECT_TRUE(stall.Held()) << "the share button waited for the service";
    EXPECT_TRUE(Until([&]() { return !s.window->pushButtonStop->icon().isNull(); }, 500));
    EXPECT_TRUE(stall.Held()) << "the spinner came after the service's answer";
    Shot(s.window, "share_spinner_while_media_held.png");
    stall.Release();
    ASSERT_TRUE(s.ep->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, std::chrono::milliseconds(kBoundMs)));

    ASSERT_TRUE(stall.Hold("MediaCtlSrvTask", kHoldMs));
    WhenShown<ExitConffirmDialog>(s.window, [](ExitConffirmDialog *question) { question->accept(); });
    QTest::mouseClick(s.window->pushButtonExit, Qt::LeftButton);
    EXPECT_TRUE(s.window->isHidden() && stall.Held()) << "the exit waited for the service";
    stall.Release();
}

// The share spinner shows its pictures in turn without reading them again:
// over more changes than it has frames, it shows no more pictures than it
// has frames.
WINDOW_CASE(ShareSpinnerReadsItsPicturesOnce)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    // The media-control service held: the share's media query waits, and
    // the spinner runs longer on a slow (sanitised) build too.
    constexpr int kHoldMs = 2500;
    ThreadStall stall;
    ASSERT_TRUE(stall.Hold("MediaCtlSrvTask", kHoldMs));
    QTest::mouseClick(s.window->pushButtonStop, Qt::LeftButton);
    // The frames run at 1 ms whenever the spinner's timer runs (looked for
    // every few milliseconds: the walk over the window's timers is slow).
    auto quicken = [&s]() {
        for (QTimer *timer : s.window->findChildren<QTimer *>()) {
            if (timer->isActive() && timer->interval() == MAIN_WINDOW_SHARE_FRAME_MS) {
                timer->setInterval(1);
            }
        }
    };
    qint64 quickened = -1;
    std::set<qint64> pictures;
    qint64 last = 0;
    int changes = 0;
    int firstLooks = -1;  // looks drawn when the spinner was first seen showing
    // Looked at after every turn of the event loop, so that no frame goes
    // unseen; the share's token wait ends it at the latest.
    QElapsedTimer clock;
    clock.start();
    while (changes <= MAIN_WINDOW_LOADING_FRAMES && clock.elapsed() < kBoundMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (clock.elapsed() - quickened >= 5) {
            quicken();
            quickened = clock.elapsed();
        }
        const auto *spinner = s.window->pushButtonStop->findChild<ShareSpinner *>();
        const qint64 key = spinner != nullptr ? spinner->shownPicture().cacheKey() : 0;
        if (spinner != nullptr && spinner->shownFrame() >= 0 && key != last) {
            if (firstLooks < 0) {
                firstLooks = spinner->looksDrawn();
            }
            last = key;
            ++changes;
            pictures.insert(key);
        }
    }
    ASSERT_GT(changes, MAIN_WINDOW_LOADING_FRAMES) << "the spinner's frames while the share waited";
    // Each look of the button (a late activation or hover under load) draws the frames once, no more.
    const auto *spinner = s.window->pushButtonStop->findChild<ShareSpinner *>();
    ASSERT_NE(nullptr, spinner);
    const int looks = spinner->looksDrawn() - firstLooks + 1;
    EXPECT_LE(looks, 3) << "the button's look kept changing while the share waited";
    EXPECT_LE(pictures.size(), static_cast<size_t>(MAIN_WINDOW_LOADING_FRAMES) * static_cast<size_t>(looks));
    Shot(s.window, "share_spinner.png");
    stall.Release();
}

// The spinner's frames as the X server shows them: the Share button, grabbed
// from the screen, with each frame the spinner shows, is pixel for pixel
// the button painting that frame as its own icon; while the timer runs,
// the screen shows frame after frame, each one of those pictures. Enabled
// and disabled (as while a share waits), at the given pixel ratio.
namespace {

QImage ScreenOf(QWidget *w)
{
    QCoreApplication::processEvents();
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void SpinnerFramesOnScreen(const std::string &tag)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    QPushButton *button = s.window->pushButtonStop;
    const std::string dir = gui_test::ArtifactDir() + "share_spinner_" + tag + "_";
    // The monitor list is in the X server's pixels, the window in Qt's.
    ASSERT_TRUE(Until([&]() { return s.log.Count("screens read:") > 0; }));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(s.window->frameGeometry()));
    EXPECT_LE((s.window->frameGeometry().center() - screen.center()).manhattanLength(), 2);
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        button->setEnabled(enabled);
        std::vector<QImage> painted;
        for (int i = 0; i < MAIN_WINDOW_LOADING_FRAMES; ++i) {
            button->setIcon(QIcon(QStringLiteral(":/image/images/loading%1.png").arg(i)));
            button->repaint();
            painted.push_back(ScreenOf(button));
        }
        button->setIcon(QIcon());
        button->repaint();
        const QImage idle = ScreenOf(button);
        ASSERT_NE(painted[0], painted[1]) << "the frames differ on screen";
        ASSERT_NE(painted[0], idle);

        s.window->startShareLoadingTimer();
        ASSERT_TRUE(Until([&]() {
            const auto *spinner = button->findChild<ShareSpinner *>();
            return spinner != nullptr && spinner->shownFrame() >= 0;
        }));
        auto *spinner = button->findChild<ShareSpinner *>();
        QTimer *timer = nullptr;
        for (QTimer *t : s.window->findChildren<QTimer *>()) {
            if (t->isActive() && t->interval() == MAIN_WINDOW_SHARE_FRAME_MS) {
                timer = t;
            }
        }
        ASSERT_NE(timer, nullptr);
        timer->stop();
        for (const int i : {0, 17, 40, 71}) {
            spinner->showFrame(i);
            const QImage shown = ScreenOf(button);
            EXPECT_EQ(shown, painted[static_cast<size_t>(i)]) << "frame " << i;
            if (i == 17) {
                shown.save(QString::fromStdString(dir + (enabled ? "enabled" : "disabled") + "_frame17.png"));
                painted[17].save(
                    QString::fromStdString(dir + (enabled ? "enabled" : "disabled") + "_frame17_painted.png"));
            }
        }

        // Turning: each grab is one of the frames, and they change.
        timer->start();
        std::set<int> seen;
        int strange = 0;
        QElapsedTimer clock;
        clock.start();
        while (seen.size() < 12 && clock.elapsed() < kBoundMs) {
            QTest::qWait(30);
            const QImage shown = ScreenOf(button);
            const auto match = std::find(painted.begin(), painted.end(), shown);
            if (match == painted.end()) {
                if (strange++ == 0) {
                    shown.save(QString::fromStdString(dir + "unlike_any_frame.png"));
                }
                continue;
            }
            seen.insert(static_cast<int>(match - painted.begin()));
        }
        EXPECT_GE(seen.size(), 12U) << "frames seen on screen while the spinner turned";
        EXPECT_EQ(strange, 0) << "grabs that were no frame";
        s.window->stopShareLoadingTimer();
        EXPECT_EQ(ScreenOf(button), idle) << "the button without its spinner";
    }

    // Another widget of the window over the button: the frames stay under it.
    auto *cover = new QLabel(s.window);
    QPixmap red(button->size());
    red.fill(Qt::red);
    cover->setPixmap(red);
    cover->setGeometry(QRect(button->mapTo(s.window, QPoint(0, 0)), button->size()));
    cover->show();
    cover->raise();
    s.window->startShareLoadingTimer();
    auto *spinner = button->findChild<ShareSpinner *>();
    ASSERT_TRUE(Until([&]() { return spinner->shownFrame() >= 0; }));
    for (QTimer *t : s.window->findChildren<QTimer *>()) {
        if (t->isActive() && t->interval() == MAIN_WINDOW_SHARE_FRAME_MS) {
            t->stop();
        }
    }
    const QImage covered = ScreenOf(button);
    EXPECT_EQ(covered.pixel(covered.width() / 2, covered.height() / 2), QColor(Qt::red).rgb());
    for (const int i : {3, 30, 50}) {
        spinner->showFrame(i);
        EXPECT_EQ(ScreenOf(button), covered) << "frame " << i << " drawn over a widget above it";
    }
    s.window->stopShareLoadingTimer();
    delete cover;
    Shot(s.window, ("share_spinner_" + tag + "_window.png").c_str());
}

}  // namespace

WINDOW_CASE(ShareSpinnerFramesShowOnScreen)
{
    SpinnerFramesOnScreen("x1");
}

SESSION_CASE_WITH(MainWindow, ShareSpinnerFramesShowOnScreenAtTwiceThePixels,
                  {{gui_test::kUseDisplayEnv, "0"}, {gui_test::kScreenEnv, "3840x2160"}, {"QT_SCALE_FACTOR", "2"}})
{
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    SpinnerFramesOnScreen("x2");
}

// "Hide after sharing": with a tray the window hides, the tray brings it
// back; without one it is minimised instead, so it never runs unseen.
namespace {

void HideAfterSharing(bool withTray)
{
    std::unique_ptr<gui_test::TrayOwner> tray;
    if (withTray) {
        tray = std::make_unique<gui_test::TrayOwner>();
        ASSERT_TRUE(tray->up());
    }
    ASSERT_EQ(withTray, QSystemTrayIcon::isSystemTrayAvailable());
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    Config::GetInstance()->setAutoHide(true);
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    ASSERT_NO_FATAL_FAILURE(s.Share());
    if (withTray) {
        EXPECT_TRUE(Until([&]() { return s.window->isHidden(); }));
        return;
    }
    EXPECT_TRUE(Until([&]() { return s.window->isMinimized(); }));
    EXPECT_TRUE(s.window->isVisible());
    EXPECT_EQ(s.log.Count("no system tray, minimising instead of hiding"), 1);
    Shot(s.window, "page1-sharing-without-tray.png");
}

}  // namespace

WINDOW_CASE(HideAfterSharingMinimisesWithoutATray)
{
    HideAfterSharing(false);
}

WINDOW_CASE(HideAfterSharingHidesWithATray)
{
    HideAfterSharing(true);
}

// The session breaks, by the endpoint dropping the channel or by heartbeats
// going unanswered: while the client reconnects, the connected page and the
// tray's tool tip say so; once the endpoint takes the channel back they show
// the connection's state again.
WINDOW_CASE(ReconnectingShowsOnThePageAndInTheTrayToolTip)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    TrayIcon *tray = s.window->findChild<TrayIcon *>();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip().toStdString(), "Pontivar - Not connected");
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    EXPECT_EQ(tray->toolTip().toStdString(), "Pontivar - Device Connected");

    struct Case {
        const char *what;
        bool sharing;
        std::function<void()> breakSession;
        const char *shot;
    };
    const Case cases[] = {
        {"the endpoint drops the channel", false, [&]() { s.ep->CloseControl(); }, "page1-reconnecting.png"},
        {"heartbeats go unanswered", true,
         [&]() {
             s.ep->UpdateScenario([](endpoint::Scenario &sc) { sc.answerHeartbeat = false; });
             // One tick sends a heartbeat, five without an answer start the reconnection.
             for (int tick = 0; tick < 6; ++tick) {
                 ProjectionClientKeepAliveTick();
             }
         },
         "page1-reconnecting-sharing.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sharing) {
            ASSERT_NO_FATAL_FAILURE(s.Share());
        }
        const std::string state = c.sharing ? "Sharing" : "Device Connected";
        EXPECT_EQ(tray->toolTip().toStdString(), "Pontivar - " + state);
        s.ep->UpdateScenario([](endpoint::Scenario &sc) { sc.ackReconnect = false; });
        c.breakSession();
        ASSERT_TRUE(Until([&]() { return s.window->labelShowResultStop->text() == QLatin1String("Reconnecting..."); }));
        EXPECT_EQ(tray->toolTip().toStdString(), "Pontivar - Reconnecting...");
        EXPECT_EQ(s.window->stackedWidget->currentIndex(), 1);
        EXPECT_EQ(s.window->labelConnectID->text().toStdString(), "Connect: Room A");
        Shot(s.window, c.shot);
        if (!c.sharing) {
            // A play that fails while the reconnection runs says so.
            Report(PONTIVAR_ON_ERROR_NOTIFY, device::nuvi::SHARE_ERR_PLAY, 0, nullptr);
            QHelpDialog *tip = nullptr;
            ASSERT_TRUE(Until([&]() { return (tip = Visible<QHelpDialog>(s.window)) != nullptr; }));
            EXPECT_EQ(tip->text().toStdString(),
                      "Projection failed, reconnecting to the network, please try again later.");
            Shot(tip, "page1-reconnecting-play-failed-tip.png");
            tip->slotDisappear();
        }

        s.ep->UpdateScenario([](endpoint::Scenario &sc) {
            sc.ackReconnect = true;
            sc.answerHeartbeat = true;
        });
        ASSERT_TRUE(Until([&]() { return s.window->labelShowResultStop->text().toStdString() == state; }));
        EXPECT_EQ(tray->toolTip().toStdString(), "Pontivar - " + state);
        EXPECT_EQ(s.window->stackedWidget->currentIndex(), 1);
    }
    Shot(s.window, "page1-reconnected-sharing.png");
}

// The first connection failure's prompt offers " OK ", which only closes it:
// no new discover starts.
WINDOW_CASE(TheConnectionFailurePromptReadsOKAndOnlyCloses)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    Report(PONTIVAR_ON_ERROR_NOTIFY, 1, 0, nullptr);
    FailurePromptForm *prompt = nullptr;
    ASSERT_TRUE(Until([&]() { return (prompt = Visible<FailurePromptForm>(s.window)) != nullptr; }));
    EXPECT_TRUE(prompt->pushButtonOK->isVisible());
    EXPECT_FALSE(prompt->pushButtonViewHelp->isVisible());
    EXPECT_EQ(prompt->pushButtonOK->text().toStdString(), " OK ");
    ScreenShot(s.window, "page0-connection-failure-prompt.png");
    QTest::mouseClick(prompt->pushButtonOK, Qt::LeftButton);
    EXPECT_TRUE(Until([&]() { return !prompt->isVisible(); }));
    QTest::qWait(300);
    EXPECT_EQ(s.log.Count("start discover"), 0);
    EXPECT_EQ(s.log.Count("slotReconnect"), 0);
    EXPECT_TRUE(s.ep->Requests().empty());
    EXPECT_EQ(s.window->stackedWidget->currentIndex(), 0);
}

// A button release, core or XInput 2, in Qt's queue of X events.
bool IsButtonRelease(xcb_generic_event_t *event, void *)
{
    constexpr uint8_t kGenericEvent = 35;
    constexpr uint16_t kXiButtonRelease = 5;
    const uint8_t type = event->response_type & ~0x80;
    if (type == kGenericEvent) {
        return reinterpret_cast<const xcb_ge_generic_event_t *>(event)->event_type == kXiButtonRelease;
    }
    return type == XCB_BUTTON_RELEASE;
}

// A click the X server has already queued for the main window when a report
// that opens a modal prompt arrives goes to the main window first: the
// prompt, opened before the click is read, would take it from the window.
WINDOW_CASE(AClickQueuedBeforeAModalPromptReachesTheWindow)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    QPushButton *key = s.window->pushButtonNum1;
    ASSERT_TRUE(key->isVisible());
    const QPoint at = key->mapToGlobal(key->rect().center());
    const int keys = s.log.Count(" keyPressEvent ");
    // The click, in Qt's queue of X events and not yet read; then the report.
    ASSERT_TRUE(nuvi::testing::RunProgram({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()),
                                           "click", "1"}));
    ASSERT_TRUE(nuvi::testing::WaitFor([]() { return QX11Info::peekEventQueue(IsButtonRelease); },
                                       std::chrono::milliseconds(kBoundMs)))
        << "the click did not reach Qt's queue";
    Report(PONTIVAR_ON_ERROR_NOTIFY, 1, 0, nullptr);
    FailurePromptForm *prompt = nullptr;
    ASSERT_TRUE(Until([&]() { return (prompt = Visible<FailurePromptForm>(s.window)) != nullptr; }));
    EXPECT_TRUE(Until([&]() { return s.log.Count(" keyPressEvent ") == keys + 1; }, 3000))
        << "the click was taken by the prompt";
    ScreenShot(s.window, "click-before-modal-prompt.png");
    QTest::mouseClick(prompt->pushButtonOK, Qt::LeftButton);
    EXPECT_TRUE(Until([&]() { return !prompt->isVisible(); }));
}

// Reports keep their order around a held prompt: the disconnection reported
// right after a failure closes the failure's prompt, which is not opened
// after it.
WINDOW_CASE(AReportAfterAPromptsReportComesAfterThePrompt)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    const int disconnects = s.log.Count("disconnect Event");
    Report(PONTIVAR_ON_ERROR_NOTIFY, 1, 0, nullptr);
    std::thread([&s]() { s.window->HandleDisConnectResult(); }).join();
    ASSERT_TRUE(Until([&]() { return s.log.Count("disconnect Event") == disconnects + 1; }));
    // Whatever the window queued meanwhile has run once this has.
    bool settled = false;
    QMetaObject::invokeMethod(s.window, [&settled]() { settled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(Until([&]() { return settled; }));
    EXPECT_EQ(Visible<FailurePromptForm>(s.window), nullptr) << "the prompt opened after the disconnection";
}

// The network drop returns to page 0 with its toast; keys wait while it
// shows; when it goes (after its display time) the code places are cleared
// and take keys again.
WINDOW_CASE(NetworkDropShowsTheToastThenClearsTheCode)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    Report(PONTIVAR_ON_SHARE_STATUS_CHANGED, 3, 2, nullptr);
    ASSERT_TRUE(Until([&]() { return s.window->stackedWidget->currentIndex() == 0; }));
    ErrorDialog *toast = nullptr;
    ASSERT_TRUE(Until([&]() { return (toast = Visible<ErrorDialog>(s.window)) != nullptr; }));
    EXPECT_EQ(toast->text().toStdString(), "Pontivar is disconnected. Check your network connection.");
    EXPECT_GT(toast->remainingMs(), 2000);
    s.Type("12");
    EXPECT_EQ(s.Shown(), "");
    s.window->inputCodeDigit(QStringLiteral("1"));
    s.window->inputCodeDigit(QStringLiteral("2"));
    EXPECT_EQ(s.Shown(), "12");
    ScreenShot(s.window, "page0-network-toast.png");
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(Until([&]() { return !toast->isVisible(); }, 6000));
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(2000));
    EXPECT_EQ(s.Shown(), "");
    s.Type("3");
    EXPECT_EQ(s.Shown(), "3");
}

// Each error code reaches at most one of the failure prompt, the toast and
// the tip; the digits stay only for the codes that leave the entry alone.
WINDOW_CASE(ErrorsReachOneWindowEach)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    struct Row {
        int code;
        bool prompt, toast, tip, keepsDigits;
    };
    const Row rows[] = {
        {16, true, false, false, false},
        {19, false, true, false, false},
        {21, true, false, false, false},
        {33, false, false, false, true},
        {41, false, false, true, true},
        {42, false, false, true, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.code);
        for (QWidget *w : s.window->findChildren<QZDialog *>()) {
            w->hide();
        }
        s.window->on_pushButtonClear_clicked();
        s.Type("12");
        s.log.Clear();
        Report(PONTIVAR_ON_ERROR_NOTIFY, static_cast<unsigned>(r.code), 0, nullptr);
        ASSERT_TRUE(Until([&]() { return s.log.Count("recevice errcode " + std::to_string(r.code)) == 1; }));
        QTest::qWait(100);
        EXPECT_EQ(Visible<FailurePromptForm>(s.window) != nullptr, r.prompt);
        EXPECT_EQ(Visible<ErrorDialog>(s.window) != nullptr, r.toast);
        EXPECT_EQ(Visible<QHelpDialog>(s.window) != nullptr, r.tip);
        EXPECT_EQ(s.Shown(), r.keepsDigits ? "12" : "");
        if (r.code == 16) {
            ScreenShot(s.window, "page0-failure-prompt.png");
        }
        if (r.code == 21) {
            FailurePromptForm *prompt = Visible<FailurePromptForm>(s.window);
            ASSERT_NE(prompt, nullptr);
            EXPECT_EQ(prompt->errorText->text().toStdString(),
                      "Connection failed or the endpoint rejected the connection request");
            ScreenShot(s.window, "page0-failure-prompt-denied.png");
        }
    }
}

// No input agent comes up (status 42): the window says so in a tip and the
// share being started goes on, its wait still turning, to "Sharing".
WINDOW_CASE(ReverseControlUnavailableIsToldAndTheShareGoesOn)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    QTest::mouseClick(s.window->pushButtonStop, Qt::LeftButton);
    ASSERT_TRUE(s.ep->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, std::chrono::milliseconds(kBoundMs)));
    ASSERT_TRUE(Until([&]() { return !s.window->pushButtonStop->icon().isNull(); })) << "the share's wait turns";

    Report(PONTIVAR_ON_ERROR_NOTIFY, device::nuvi::SHARE_ERR_REVERSE_CTRL_UNAVAILABLE, 0, nullptr);
    QHelpDialog *tip = nullptr;
    ASSERT_TRUE(Until([&]() { return (tip = Visible<QHelpDialog>(s.window)) != nullptr; }));
    EXPECT_EQ(tip->text().toStdString(), "Reverse control is unavailable: the endpoint cannot control this computer.");
    EXPECT_EQ(s.log.Count("recevice errcode 42"), 1);
    EXPECT_EQ(Visible<FailurePromptForm>(s.window), nullptr);
    EXPECT_EQ(Visible<ErrorDialog>(s.window), nullptr);
    QTest::qWait(300);
    EXPECT_FALSE(s.window->pushButtonStop->icon().isNull()) << "the share's wait was ended by a notice";
    EXPECT_EQ(s.window->stackedWidget->currentIndex(), 1);
    // The tip stands at the foot of the screen, below the window.
    QTest::qWait(50);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString(gui_test::ArtifactDir() + "page1-reverse-control-unavailable.png")));

    Report(PONTIVAR_ON_PLAY_RESULT, 0, 0, nullptr);
    ASSERT_TRUE(Until([&]() { return s.window->labelShowResultStop->text() == QLatin1String("Sharing"); }));
    EXPECT_TRUE(s.window->pushButtonStop->icon().isNull());
}

// The same tip in Chinese.
WINDOW_CASE(ReverseControlUnavailableTipInChinese)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/qm/Pontivar_zh_CN.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    {
        QHelpDialog tip(nullptr);
        ASSERT_TRUE(tip.showTipsByCode(device::nuvi::SHARE_ERR_REVERSE_CTRL_UNAVAILABLE));
        EXPECT_EQ(tip.text(), QStringLiteral("反向控制不可用：终端无法控制本电脑。"));
        Shot(&tip, "reverse-control-unavailable-tip-zh.png");
    }
    QCoreApplication::removeTranslator(&translator);
}

// The endpoint grants a share whose media cannot open here (the staged tree
// holds no media modules): the share button's wait ends with the failure's
// tip, the page still reads "Device Connected" with "Share", the session is
// connected and idle, and a second press starts a new share.
WINDOW_CASE(AShareWhoseMediaCannotOpenShowsTheFailureAndStaysConnected)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true, [](endpoint::Scenario &sc) { sc.answerShareStart = true; }));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    const auto bound = std::chrono::milliseconds(kBoundMs);
    QTest::mouseClick(s.window->pushButtonStop, Qt::LeftButton);
    ASSERT_TRUE(s.ep->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, bound));
    // The failure, after the reverse-control notice when no input agent can start.
    ASSERT_TRUE(Until([&]() { return s.log.Count("recevice errcode 3") == 1; }));
    QHelpDialog *tip = Visible<QHelpDialog>(s.window);
    ASSERT_NE(tip, nullptr);
    // Nothing reconnects: the tip does not say so.
    EXPECT_EQ(tip->text().toStdString(), "Projection failed. Please try again later.");
    EXPECT_EQ(s.log.Count("recevice errcode 3"), 1);
    EXPECT_TRUE(s.ep->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX, bound)) << "the endpoint is told";
    EXPECT_EQ(s.ep->FrameCount(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX), 0u);
    EXPECT_EQ(s.window->stackedWidget->currentIndex(), 1);
    EXPECT_EQ(s.window->labelShowResultStop->text().toStdString(), "Device Connected");
    EXPECT_EQ(s.window->pushButtonStop->text().toStdString(), "Share");
    EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_CONNECT));
    i32 shareStatus = -1;
    EXPECT_EQ(PontivarGetShareStatus(&shareStatus), 0u);
    EXPECT_EQ(shareStatus, 0);
    ScreenShot(s.window, "page1-share-failed.png");
    Shot(tip, "page1-share-failed-tip.png");

    // The button's wait has ended: once its lock is over a press asks again.
    ASSERT_TRUE(Until([&]() { return s.window->pushButtonStop->isEnabled(); }));
    s.log.Clear();
    QTest::mouseClick(s.window->pushButtonStop, Qt::LeftButton);
    EXPECT_TRUE(s.ep->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, bound, nullptr, 1));
    EXPECT_EQ(s.log.Count("on_pushButtonStop_clicked: Waiting for authorization"), 0);
}

// Exit while sharing: the share stops and the session ends at the endpoint;
// the window's end waits for the disconnect report, and without it ends by
// its bound.
static void ExitWhileSharing(bool reportArrives)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    ASSERT_NO_FATAL_FAILURE(s.Share());
    if (!reportArrives) {
        s.bridge->setMainWindow(nullptr);
    }
    const auto start = std::chrono::steady_clock::now();
    s.Close();
    const auto took = std::chrono::steady_clock::now() - start;
    SCOPED_TRACE(std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms");
    EXPECT_TRUE(s.ep->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX, std::chrono::milliseconds(kBoundMs)));
    EXPECT_TRUE(s.ep->WaitFrame(endpoint::kMsgQuit, std::chrono::milliseconds(kBoundMs)));
    EXPECT_LT(took, std::chrono::milliseconds(3500));
    if (reportArrives) {
        EXPECT_LT(took, std::chrono::milliseconds(MAIN_WINDOW_EXIT_WAIT_MS - 500)) << "the report ends the wait";
    } else {
        // A coarse timer may fire up to 5 % early.
        EXPECT_GE(took, std::chrono::milliseconds(MAIN_WINDOW_EXIT_WAIT_MS * 9 / 10));
    }
}

WINDOW_CASE(ExitStopsTheShareAndDisconnects)
{
    ExitWhileSharing(true);
}

WINDOW_CASE(ExitWithoutTheDisconnectReportEndsByItsBound)
{
    ExitWhileSharing(false);
}

// "Remote control" asks the endpoint for its devices; their report opens
// page 2. The microphone answers a click inside its disc with the opposite
// state and ignores one in its corner.
WINDOW_CASE(RemotePageAndMicrophoneDisc)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    QTest::mouseClick(s.window->pushButtonOpenRemoteControl, Qt::LeftButton);
    ASSERT_TRUE(s.ep->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_QUERY_REQ, std::chrono::milliseconds(kBoundMs)));
    EXPECT_EQ(s.window->stackedWidget->currentIndex(), 1);

    struct Row {
        unsigned isMute;
        unsigned sent;  // microphone "on" is 1 on the wire
    };
    size_t sets = 0;
    for (const Row &r : {Row{0, 0}, Row{1, 1}}) {
        SCOPED_TRACE(r.isMute);
        PontivarRemoteServiceStatus status{};
        status.isMute = r.isMute;
        status.volume = 50;
        Report(PONTIVAR_ON_REMOTE_SERVICE_STATUS, 0, 0, &status);
        ASSERT_TRUE(Until([&]() { return s.window->stackedWidget->currentIndex() == 2; }));
        QPushButton *mic = s.window->pushButtonMute;
        ASSERT_TRUE(Until([&]() {
            return mic->objectName() == QLatin1String(r.isMute != 0 ? "pushButtonUnMute" : "pushButtonMute");
        }));
        if (r.isMute == 0) {
            Shot(s.window, "page2-remote-control.png");
        }

        const QPoint corner(1, 1);
        QCursor::setPos(mic->mapToGlobal(corner));
        QTest::mouseClick(mic, Qt::LeftButton, Qt::NoModifier, corner);
        QTest::qWait(300);
        EXPECT_EQ(s.ep->FrameCount(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ), sets);

        const QPoint centre = mic->rect().center();
        QCursor::setPos(mic->mapToGlobal(centre));
        ASSERT_TRUE(Until([&]() { return QCursor::pos() == mic->mapToGlobal(centre); }, 2000));
        QTest::mouseClick(mic, Qt::LeftButton, Qt::NoModifier, centre);
        endpoint::ControlFrame frame;
        ASSERT_TRUE(s.ep->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ, std::chrono::milliseconds(kBoundMs),
                                    &frame, sets));
        ++sets;
        ASSERT_GE(frame.body.size(), 12u);
        EXPECT_EQ(frame.body[0], 0u) << "the microphone's control type";
        EXPECT_EQ(frame.body[8], r.sent);
    }

    // A muted loudspeaker at volume 0 shows off with the slider at 0, and its
    // button then sends nothing.
    PontivarRemoteServiceStatus silent{};
    silent.isSpeakerMute = 1;
    Report(PONTIVAR_ON_REMOTE_SERVICE_STATUS, 0, 0, &silent);
    ASSERT_TRUE(Until([&]() { return s.window->pushButtonMuter->objectName() == QLatin1String("pushButtonUnMuter"); }));
    EXPECT_EQ(s.window->horizontalSliderVolume->value(), 0);
    QTest::mouseClick(s.window->pushButtonMuter, Qt::LeftButton);
    QTest::qWait(300);
    EXPECT_EQ(s.ep->FrameCount(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ), sets);
    EXPECT_EQ(s.log.Count("volume is zero, so mute return"), 1);
}

// The endpoint's newer client version shows the upgrade prompt once and is
// stored; the same version again shows nothing.
WINDOW_CASE(UpgradePromptOncePerVersion)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true, [](endpoint::Scenario &sc) { sc.latestVersion = "V7.06.1.52"; }));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    Upgradedialog *prompt = nullptr;
    ASSERT_TRUE(Until([&]() { return (prompt = Visible<Upgradedialog>(s.window)) != nullptr; }));
    ScreenShot(s.window, "upgrade-prompt.png");
    EXPECT_EQ(Config::GetInstance()->getStateData().upgradeVersion.toStdString(), "V7.06.1.52");
    EXPECT_NE(ReadFile(std::string(std::getenv("HOME")) + "/.config/" PONTIVAR_APPLICATION_ID "/APConfig.ini")
                  .find("upgrade-version=V7.06.1.52"),
              std::string::npos);
    prompt->hide();

    const char version[] = "V7.06.1.52";
    Report(PONTIVAR_ON_LATEST_VERSION_RESULT, 0, 0, version);
    QTest::qWait(500);
    EXPECT_EQ(Visible<Upgradedialog>(s.window), nullptr);
}

// An endpoint certificate outside its validity period and the trusted CAs
// brings the prompt; trusting it pins it and connects; another certificate
// at that address brings the prompt again.
WINDOW_CASE(CertificatePromptPinsTheTrustedCertificateOnly)
{
    Session s;
    // Trust is offered for a certificate outside its validity period: each
    // endpoint started presents such a certificate, of a CA of its own.
    s.endpointOptions = [](endpoint::Options &o) {
        const long day = 24 * 3600;
        const cert_test::Issued ca = cert_test::MakeCert({ "Board CA", true }, nullptr);
        const cert_test::Issued cert = cert_test::MakeCert({ o.address, false, -10 * day, -day, o.address }, &ca);
        std::tie(o.certFile, o.keyFile) = cert_test::WritePair(cert, o.workDir);
    };
    // The session answer waits: the new attempt after Trust takes a while.
    ASSERT_NO_FATAL_FAILURE(s.Start(false, [](endpoint::Scenario &sc) { sc.sessionAnswerDelayMs = 3000; }));
    int prompts = 0;
    std::function<void(CertUpdateDialog *)> trust = [&](CertUpdateDialog *d) {
        ++prompts;
        ScreenShot(s.window, "certificate-prompt.png");
        auto *button = d->findChild<QPushButton *>(QStringLiteral("pushButtonTrust"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    WhenShown<CertUpdateDialog>(s.window, trust);
    s.Type(s.code());
    // From Trust to the result the code page says it is connecting.
    ASSERT_TRUE(Until([&]() { return prompts == 1 && Visible<CertUpdateDialog>(s.window) == nullptr; }));
    EXPECT_EQ(s.window->stackedWidget->currentIndex(), 0);
    EXPECT_TRUE(s.window->labelWaitSign->isVisible()) << "no spinner after Trust";
    EXPECT_EQ(s.window->labelTipEnterCode->text().toStdString(), "Connecting…");
    QTest::qWait(MAIN_WINDOW_CONNECTING_FRAME_MS + 50);
    Shot(s.window, "connecting-after-trust.png");
    ASSERT_TRUE(Until([&]() { return s.window->stackedWidget->currentIndex() == 1; }));
    EXPECT_FALSE(s.window->labelWaitSign->isVisible());
    EXPECT_EQ(s.window->labelTipEnterCode->text().toStdString(), "Enter a projection code");
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(s.log.Count("pin the trusted certificate, ret = 0"), 1);

    // The trust list holds the endpoint once, by its fingerprint.
    const std::string list = ReadFile(s.userCa() + "/Cert.txt");
    ASSERT_EQ(Occurrences(list, "\n"), 1) << list;
    const std::string pinned = list.substr(list.rfind(' ', list.size() - 2) + 1, 64);
    ASSERT_EQ(pinned.size(), 64u);

    // The same address with a certificate of another CA: the prompt says
    // the certificate changed and shows both fingerprints.
    ASSERT_NO_FATAL_FAILURE(s.Disconnect());
    ASSERT_NO_FATAL_FAILURE(s.StartEndpoint("ep2", {}));
    bool refused = false;
    std::string shown;
    std::string headline;
    WhenShown<CertUpdateDialog>(s.window, [&](CertUpdateDialog *d) {
        refused = true;
        headline = d->headline().toStdString();
        shown = d->fingerprints().toStdString();
        ScreenShot(s.window, "certificate-changed-prompt.png");
        d->reject();
    });
    s.Type(s.code());
    ASSERT_TRUE(Until([&]() { return refused; }));
    EXPECT_EQ(headline, "The certificate of this endpoint has changed.");
    EXPECT_NE(shown.find("Trusted fingerprint:\n" + pinned), std::string::npos) << shown;
    const size_t fresh = shown.find("New fingerprint:\n");
    ASSERT_NE(fresh, std::string::npos) << shown;
    EXPECT_NE(shown.substr(fresh + 17, 64), pinned);
    EXPECT_EQ(s.window->stackedWidget->currentIndex(), 0);
    for (const endpoint::HttpRequest &r : s.ep->Requests()) {
        EXPECT_NE(r.Action(), "WEB_RequestSessionID") << "a request went past the refused certificate";
    }

    // Trusting the new one replaces the old in the list.
    WhenShown<CertUpdateDialog>(s.window, trust);
    s.Type(s.code());
    ASSERT_TRUE(Until([&]() { return s.window->stackedWidget->currentIndex() == 1; }));
    const std::string after = ReadFile(s.userCa() + "/Cert.txt");
    EXPECT_EQ(Occurrences(after, "\n"), 1) << after;
    EXPECT_EQ(after.find(pinned), std::string::npos) << "the replaced certificate is still trusted";
    EXPECT_NE(after.find(shown.substr(fresh + 17, 64)), std::string::npos);
}

// A snapshot is saved only when its format and length match its size.
WINDOW_CASE(SnapshotSavedOnlyWhenItsRecordIsWhole)
{
    // The thumbnails go to the per-user cache folder, under XDG_CACHE_HOME when it is set.
    const std::string cacheHome = std::string(std::getenv("HOME")) + "/cache-home";
    ASSERT_EQ(0, setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1));
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    const std::string folder = cacheHome + "/" PONTIVAR_APPLICATION_ID "/";
    std::vector<uint32_t> pixels(4 * 2, 0xff3366ccu);
    struct Row {
        const char *what;
        unsigned screen, format, width, height, length;
        const char *file;  // saved as, or null
    };
    const Row rows[] = {
        {"short", 0, 3, 4, 2, 31, nullptr},
        {"long", 0, 3, 4, 2, 33, nullptr},
        {"other format", 0, 2, 4, 2, 32, nullptr},
        {"no width", 0, 3, 0, 2, 0, nullptr},
        {"overflowing size", 0, 3, 0x10000, 0x10000, 0, nullptr},
        {"primary", 0, 3, 4, 2, 32, "setting-primary.png"},
        {"extended", 1, 3, 4, 2, 32, "setting-extend.png"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        for (const char *f : {"setting-primary.png", "setting-extend.png"}) {
            std::remove((folder + f).c_str());
        }
        s.log.Clear();
        PontivarSnapshotData record{r.format, r.width, r.height, r.length, pixels.data()};
        Report(PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED, r.screen, 0, &record);
        ASSERT_TRUE(Until([&]() { return s.log.Contains("HandleSnapshotFinish"); }));
        QTest::qWait(100);
        for (const char *f : {"setting-primary.png", "setting-extend.png"}) {
            const bool expected = r.file != nullptr && std::strcmp(f, r.file) == 0;
            const QImage saved(QString::fromStdString(folder + f));
            EXPECT_EQ(!saved.isNull(), expected) << f;
            if (expected && !saved.isNull()) {
                EXPECT_EQ(saved.size(), QSize(4, 2));
                EXPECT_EQ(saved.pixel(3, 1), 0xff3366ccu);
                // Only the user reads the screen's pictures.
                struct stat file {}, dir {};
                ASSERT_EQ(0, stat((folder + f).c_str(), &file));
                ASSERT_EQ(0, stat(folder.c_str(), &dir));
                EXPECT_EQ(0600u, file.st_mode & 07777u);
                EXPECT_EQ(0700u, dir.st_mode & 07777u);
            }
        }
    }
}

// One output split into two monitors: Qt sees one screen, centred across
// the split. The window opens centred on the primary monitor, and centres
// itself on the monitor that holds its centre.
SESSION_CASE_WITH(MainWindow, OpensOnOneMonitorOfASplitOutput, {{gui_test::kUseDisplayEnv, "0"}})
{
    ASSERT_NO_FATAL_FAILURE(SetMonitors({"960/254x1080/286+0+0", "960/254x1080/286+960+0"}));
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_EQ(1, QGuiApplication::screens().size());
    auto expectCentredOn = [&s](const QRect &monitor) {
        const QRect frame = s.window->frameGeometry();
        EXPECT_TRUE(monitor.contains(frame)) << "window at " << frame.x() << "," << frame.y() << " "
                                             << frame.width() << "x" << frame.height();
        EXPECT_LE((frame.center() - monitor.center()).manhattanLength(), 2);
    };
    const QRect left(0, 0, 960, 1080);
    const QRect right(960, 0, 960, 1080);
    expectCentredOn(left);
    // The whole X screen, the split between the monitors marked in red.
    QTest::qWait(50);
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    for (int y = 0; y < shot.height(); ++y) {
        shot.setPixel(right.x(), y, qRgb(255, 0, 0));
    }
    EXPECT_TRUE(shot.save(QString::fromStdString(gui_test::ArtifactDir() + "main_window_split_output.png")));

    s.window->move(right.x() + 100, 100);
    s.window->resizeWindow();
    expectCentredOn(right);
}

// Two monitors of one output: with the main window on the right one, the
// share-failure toast and the help land on that monitor, not on the output's
// middle.
SESSION_CASE_WITH(MainWindow, PlacedWindowsLandOnTheMainWindowsMonitor, {{gui_test::kUseDisplayEnv, "0"}})
{
    ASSERT_NO_FATAL_FAILURE(SetMonitors({"960/254x1080/286+0+0", "960/254x1080/286+960+0"}));
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_TRUE(UntilScreensListed({"960x1080+0+0", "960x1080+960+0"}));
    const QRect right(960, 0, 960, 1080);
    s.window->move(right.x() + 100, 100);
    s.window->resizeWindow();
    ASSERT_TRUE(right.contains(s.window->frameGeometry()));

    Report(PONTIVAR_ON_ERROR_NOTIFY, device::nuvi::SHARE_ERR_PLAY, 0, nullptr);
    QHelpDialog *tip = nullptr;
    ASSERT_TRUE(Until([&]() { return (tip = Visible<QHelpDialog>(s.window)) != nullptr; }));
    EXPECT_TRUE(right.contains(tip->frameGeometry()))
        << "toast at " << tip->frameGeometry().x() << "," << tip->frameGeometry().y() << " "
        << tip->frameGeometry().width() << "x" << tip->frameGeometry().height();

    s.window->on_pushButtonHelp_clicked();
    HelpInterfaceDialog *help = nullptr;
    ASSERT_TRUE(Until([&]() { return (help = Visible<HelpInterfaceDialog>(s.window)) != nullptr; }));
    EXPECT_TRUE(right.contains(help->frameGeometry().center()));

    QTest::qWait(50);
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    for (int y = 0; y < shot.height(); ++y) {
        shot.setPixel(right.x(), y, qRgb(255, 0, 0));
    }
    EXPECT_TRUE(shot.save(QString::fromStdString(gui_test::ArtifactDir() + "toast_and_help_on_right_monitor.png")));
}

// The panels' shadow looks as Qt's drop shadow effect on the panel does, at
// one and two device pixels a pixel, and a panel whose contents change
// inside its outline (the share spinner's frames) is not blurred again and
// repaints only where it changed; a label's new text and a new size are
// blurred again, and the new text's shadow is the one drawn.
WINDOW_CASE(PanelShadowIsQtsShadowBlurredOncePerOutline)
{
    struct Look {
        QImage picture;
        int blurs = 0;
        int textBlurs = 0;     // blurs for a label's new text
        int resizedBlurs = 0;  // blurs for a new size
        QRegion repainted;  // what the page repainted for one change inside the panel
    };
    // Records what a widget repaints.
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint) {
                region += static_cast<QPaintEvent *>(e)->region();
            }
            return false;
        }
    };
    auto render = [](bool ours, qreal ratio, const QString &text, const QSize &size) {
        QWidget page;
        page.setFixedSize(240, 200);
        page.setStyleSheet(QStringLiteral("background:#F3F3F3;"));
        auto *panel = new QWidget(&page);
        panel->setObjectName(QStringLiteral("panel"));
        panel->setAttribute(Qt::WA_StyledBackground, true);
        panel->setStyleSheet(QStringLiteral("#panel{background:white;border-radius:8px;}"));
        panel->setGeometry(QRect(QPoint(40, 40), size));
        // Ours starts with another text and is given text at the end.
        auto *label = new QLabel(ours ? QStringLiteral("Wait") : text, panel);
        label->move(10, 10);
        // Stands for the spinner: a change inside the panel that is no text.
        auto *spot = new QWidget(panel);
        spot->setObjectName(QStringLiteral("spot"));
        spot->setAttribute(Qt::WA_StyledBackground, true);
        spot->setGeometry(QRect(10, 40, 20, 20));
        auto paintSpot = [spot](const char *colour) {
            spot->setStyleSheet(QStringLiteral("#spot{background:%1;}").arg(QLatin1String(colour)));
        };
        paintSpot("#0D94FF");
        PanelShadow *mine = nullptr;
        if (ours) {
            mine = new PanelShadow(panel);
            mine->setOffset(QPoint(0, 0));
            mine->setColor(QColor(0, 0, 0, 60));
            mine->setBlurRadius(5.0);
        } else {
            auto *shadow = new QGraphicsDropShadowEffect(&page);
            shadow->setOffset(0, 0);
            shadow->setColor(QColor(0, 0, 0, 60));
            shadow->setBlurRadius(5.0);
            panel->setGraphicsEffect(shadow);
        }
        auto grab = [&]() {
            QPixmap out(page.size() * ratio);
            out.setDevicePixelRatio(ratio);
            out.fill(Qt::transparent);
            page.render(&out);
            return out.toImage();
        };
        Look look;
        look.picture = grab();
        if (mine == nullptr) {
            return look;
        }
        for (const char *colour : {"#FF0000", "#00FF00", "#0D94FF"}) {
            paintSpot(colour);
            look.picture = grab();
        }
        look.blurs = mine->blurs();
        label->setText(text);
        look.picture = grab();
        look.textBlurs = mine->blurs() - look.blurs;
        // Shown, a change inside the panel repaints it there, not the panel.
        page.show();
        if (gui_test::WaitExposed(&page)) {
            Painted painted;
            panel->installEventFilter(&painted);
            // What showing left to paint is painted first.
            page.repaint();
            painted.region = QRegion();
            paintSpot("#FF0000");
            EXPECT_TRUE(QTest::qWaitFor([&]() { return !painted.region.isEmpty(); }, 5000));
            look.repainted = painted.region;
            paintSpot("#0D94FF");
            QCoreApplication::processEvents();
        }
        const int before = mine->blurs();
        panel->resize(size + QSize(10, 10));
        (void)grab();
        look.resizedBlurs = mine->blurs() - before;
        return look;
    };
    const struct {
        const char *name;
        QSize size;
        qreal ratio;
    } cases[] = {{"small panel", QSize(120, 90), 1.0},
                 {"large panel", QSize(160, 120), 1.0},
                 {"twice the pixels", QSize(120, 90), 2.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Look qt = render(false, c.ratio, QStringLiteral("Share"), c.size);
        const Look ours = render(true, c.ratio, QStringLiteral("Share"), c.size);
        EXPECT_EQ(ours.blurs, 1) << "the contents changed three times inside one outline";
        EXPECT_EQ(ours.textBlurs, 1) << "a new text";
        EXPECT_EQ(ours.resizedBlurs, 1) << "a new outline";
        EXPECT_FALSE(ours.repainted.isEmpty()) << "the change was not painted";
        EXPECT_FALSE(QRegion(QRect(QPoint(0, 0), c.size)).subtracted(ours.repainted).isEmpty())
            << "the whole panel was painted again for a change inside it";
        ASSERT_EQ(qt.picture.size(), ours.picture.size());
        int differing = 0;
        for (int y = 0; y < qt.picture.height(); ++y) {
            for (int x = 0; x < qt.picture.width(); ++x) {
                differing += qt.picture.pixel(x, y) != ours.picture.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
        ours.picture.save(QString::fromStdString(gui_test::ArtifactDir() + "panel_shadow_" +
                                                 std::to_string(c.size.width()) + "_x" +
                                                 std::to_string(static_cast<int>(c.ratio)) + ".png"));
    }
}

// The connected page with its panels' own shadows, as the X server shows
// it, beside the same page with Qt's drop-shadow effect on each panel, with
// and without a spinner frame on the Share button, and the sharing page
// after it (no shadow of the old text stays): outside the panels (the
// shadows and the rest) the same pixels; inside them the panels' texts are
// blended straight into the window now, as the window's other texts are,
// not into a transparent picture first, which moves glyph edges by a few
// levels and nothing else.
WINDOW_CASE(ConnectedPageLooksAsWithQtsShadowEffect)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    const QIcon frame(QStringLiteral(":/image/images/loading5.png"));
    auto shot = [&s]() {
        s.window->repaint();
        return QGuiApplication::primaryScreen()->grabWindow(s.window->winId()).toImage();
    };
    auto shots = [&s, &frame, &shot]() {
        std::vector<QImage> out;
        s.window->pushButtonStop->setIcon(QIcon());
        out.push_back(shot());
        s.window->pushButtonStop->setIcon(frame);
        out.push_back(shot());
        s.window->pushButtonStop->setIcon(QIcon());
        // "Sharing" where "Device Connected" was; the next frame is drawn.
        s.window->showSharingState();
        (void)shot();
        out.push_back(shot());
        s.window->showReadyToShare();
        return out;
    };
    const std::vector<QImage> ours = shots();
    ASSERT_EQ(s.window->findChildren<PanelShadow *>().size(), 3U);
    qDeleteAll(s.window->findChildren<PanelShadow *>());
    QRegion panels;
    for (QWidget *panel : {static_cast<QWidget *>(s.window->widgetShareBody),
                           static_cast<QWidget *>(s.window->mirrorControlBody),
                           static_cast<QWidget *>(s.window->remotoControlBody)}) {
        auto *shadow = new QGraphicsDropShadowEffect(s.window);
        shadow->setOffset(0, 0);
        shadow->setColor(QColor(0, 0, 0, 60));
        shadow->setBlurRadius(5.0);
        panel->setGraphicsEffect(shadow);
        if (panel->isVisible()) {
            panels += QRect(panel->mapTo(s.window, QPoint(0, 0)), panel->size());
        }
    }
    const std::vector<QImage> qt = shots();
    const char *const names[] = {"connected_page_shadow.png", "connected_page_shadow_spinner.png",
                                 "sharing_page_shadow.png"};
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_EQ(ours[i].size(), qt[i].size());
        int outside = 0;
        int largest = 0;
        for (int y = 0; y < ours[i].height(); ++y) {
            for (int x = 0; x < ours[i].width(); ++x) {
                const QRgb a = ours[i].pixel(x, y);
                const QRgb b = qt[i].pixel(x, y);
                if (a == b) {
                    continue;
                }
                if (!panels.contains(QPoint(x, y))) {
                    ++outside;
                }
                largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_EQ(outside, 0) << "pixels outside the panels differ";
        EXPECT_LE(largest, 32) << "more than glyph edges differ";
        ours[i].save(QString::fromStdString(gui_test::ArtifactDir() + names[i]));
    }
    EXPECT_NE(ours[0], ours[1]) << "the spinner frame was not painted";
}

// A monitor plugged in while the program runs, at twice the scale: the X
// server lists a second monitor, the window's list takes it without a Qt
// screen change, and with the main window moved onto it the toast, the help,
// the privacy statement and the exit question land on it, the question
// centred on the main window.
SESSION_CASE_WITH(MainWindow, WindowsLandOnAMonitorAddedWhileRunning,
                  {{gui_test::kUseDisplayEnv, "0"}, {gui_test::kDpiEnv, "192"}, {gui_test::kScreenEnv, "3840x2160"}})
{
    ASSERT_NO_FATAL_FAILURE(SetMonitors({"1920/254x2160/286+0+0"}));
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    const QRect right(1920, 0, 1920, 2160);
    ASSERT_NE(s.window->monitorAreaAt(right.center()), right);
    std::string out;
    ASSERT_TRUE(nuvi::testing::RunProgram(
        {"xrandr", "-display", std::getenv("DISPLAY"), "--setmonitor", "plugged", "1920/254x2160/286+1920+0", "none"},
        &out))
        << out;
    ASSERT_EQ(1, QGuiApplication::screens().size()) << "Qt saw the monitor as a screen";
    ASSERT_TRUE(Until([&]() { return s.window->monitorAreaAt(right.center()) == right; }))
        << "the added monitor did not reach the window's list";
    s.window->move(right.x() + 200, 200);
    s.window->resizeWindow();
    ASSERT_TRUE(right.contains(s.window->frameGeometry()));
    auto text = [](const QRect &g) {
        return std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
               std::to_string(g.height());
    };
    auto shot = [&right](const char *name) {
        QTest::qWait(50);
        QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        for (int y = 0; y < image.height(); ++y) {
            image.setPixel(right.x(), y, qRgb(255, 0, 0));
        }
        EXPECT_TRUE(image.save(QString::fromStdString(gui_test::ArtifactDir() + name)));
    };

    Report(PONTIVAR_ON_ERROR_NOTIFY, device::nuvi::SHARE_ERR_PLAY, 0, nullptr);
    QHelpDialog *tip = nullptr;
    ASSERT_TRUE(Until([&]() { return (tip = Visible<QHelpDialog>(s.window)) != nullptr; }));
    EXPECT_TRUE(right.contains(tip->frameGeometry())) << "toast at " << text(tip->frameGeometry());
    s.window->on_pushButtonHelp_clicked();
    HelpInterfaceDialog *help = nullptr;
    ASSERT_TRUE(Until([&]() { return (help = Visible<HelpInterfaceDialog>(s.window)) != nullptr; }));
    EXPECT_TRUE(right.contains(help->frameGeometry().center())) << "help at " << text(help->frameGeometry());
    shot("added_monitor_toast_and_help.png");
    help->close();
    tip->slotDisappear();

    QRect question;
    QPoint mainCentre;
    WhenShown<ExitConffirmDialog>(s.window, [&](ExitConffirmDialog *q) {
        question = q->frameGeometry();
        mainCentre = s.window->frameGeometry().center();
        shot("added_monitor_exit_question.png");
        q->reject();
    });
    QTest::mouseClick(s.window->pushButtonExit, Qt::LeftButton);
    ASSERT_TRUE(Until([&]() { return !question.isNull(); }));
    EXPECT_TRUE(right.contains(question)) << "question at " << text(question);
    EXPECT_LE(std::abs(question.center().x() - mainCentre.x()), 20) << text(question);
    EXPECT_LE(std::abs(question.center().y() - mainCentre.y()), 20) << text(question);
    EXPECT_TRUE(s.window->isVisible());

    // The statement is asked for again once the settings, read anew, know no
    // agreed version.
    ASSERT_TRUE(Config::GetInstance()->setSystemValue(QStringLiteral("user-agreed-version"),
                                                      QStringLiteral("0.0.0.0")));
    Config::ReleaseInstance();
    ASSERT_EQ(Config::GetInstance()->getDataConfig().userAgreedVersion, QStringLiteral("0.0.0.0"));
    QRect statement;
    WhenShown<privacyStatementdialog>(s.window, [&](privacyStatementdialog *d) {
        statement = d->frameGeometry();
        shot("added_monitor_privacy_statement.png");
        d->checkBoxPrivacy->setChecked(true);
        d->on_pushButtonReOK_clicked();
    });
    EXPECT_TRUE(s.window->checkPrivacyAndInit());
    EXPECT_TRUE(right.contains(statement)) << "statement at " << text(statement);
}

// In Chinese every window a user meets shows Chinese: a visible label or
// button whose text is an English source of the catalogue with a translation
// of its own is a text left untranslated (names and numbers translate to
// themselves and pass).
namespace {

std::set<std::string> TranslatedSources()
{
    std::set<std::string> sources;
    const std::string ts = ReadFile(NUVI_SOURCE_DIR "/client/resources/Pontivar_zh_CN.ts");
    auto field = [&ts](size_t from, const char *open, const char *close, size_t *end) {
        const size_t a = ts.find(open, from);
        if (a == std::string::npos) {
            return std::string();
        }
        const size_t b = ts.find(close, a);
        *end = b;
        return ts.substr(a + std::strlen(open), b - a - std::strlen(open));
    };
    size_t at = 0;
    while ((at = ts.find("<source>", at)) != std::string::npos) {
        size_t end = 0;
        const std::string source = field(at, "<source>", "</source>", &end);
        const size_t t = ts.find("<translation", end);
        const size_t gt = ts.find('>', t);
        const size_t close = ts.find("</translation>", gt);
        const std::string translation = ts.substr(gt + 1, close - gt - 1);
        const QString text = QString::fromStdString(source)
                                 .replace(QLatin1String("&amp;"), QLatin1String("&"))
                                 .replace(QLatin1String("&apos;"), QLatin1String("'"))
                                 .replace(QLatin1String("&lt;"), QLatin1String("<"))
                                 .replace(QLatin1String("&gt;"), QLatin1String(">"))
                                 .replace(QLatin1String("&quot;"), QLatin1String("\""))
                                 .trimmed();
        if (translation != source && !text.isEmpty()) {
            sources.insert(text.toStdString());
        }
        at = end;
    }
    return sources;
}

// The English texts the visible windows show, each with the window's name.
std::vector<std::string> EnglishOnScreen(const std::set<std::string> &english)
{
    std::vector<std::string> found;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        std::vector<QString> texts;
        for (QLabel *l : top->findChildren<QLabel *>()) {
            if (l->isVisible()) {
                texts.push_back(l->text());
            }
        }
        for (QAbstractButton *b : top->findChildren<QAbstractButton *>()) {
            if (b->isVisible()) {
                texts.push_back(b->text());
            }
        }
        for (const QString &t : texts) {
            const std::string text = t.trimmed().toStdString();
            if (english.count(text) != 0) {
                found.push_back(top->objectName().toStdString() + ": " + text);
            }
        }
    }
    return found;
}

}  // namespace

WINDOW_CASE(EveryWindowInChineseShowsNoEnglishText)
{
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(QStringLiteral(":/qm/Pontivar_zh_CN.qm")));
    ASSERT_TRUE(qApp->installTranslator(&chinese));
    const std::set<std::string> english = TranslatedSources();
    ASSERT_GT(english.size(), 100u);
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(false));
    std::vector<std::string> found;
    auto walk = [&](const char *shot) {
        QTest::qWait(100);
        for (const std::string &f : EnglishOnScreen(english)) {
            found.push_back(std::string(shot) + " " + f);
        }
        ScreenShot(s.window, shot);
    };
    walk("zh_CN-code-page.png");

    s.window->on_pushButtonMore_clicked();
    walk("zh_CN-menu.png");
    s.window->slotHideSettingMenu();
    SettingDialog *settings = s.window->findChild<SettingDialog *>();
    ASSERT_NE(settings, nullptr);
    s.window->slotSetting();
    ASSERT_TRUE(Until([&]() { return settings->isVisible(); }));
    walk("zh_CN-settings.png");
    settings->on_pushButtonCancel_clicked();

    s.window->dealUpGrade(QStringLiteral("V9.0.0.0"));
    ASSERT_TRUE(Until([&]() { return Visible<Upgradedialog>(s.window) != nullptr; }));
    walk("zh_CN-upgrade.png");
    Visible<Upgradedialog>(s.window)->close();

    Report(PONTIVAR_ON_ERROR_NOTIFY, device::nuvi::SHARE_ERR_PLAY, 0, nullptr);
    ASSERT_TRUE(Until([&]() { return Visible<QHelpDialog>(s.window) != nullptr; }));
    walk("zh_CN-share-toast.png");
    Visible<QHelpDialog>(s.window)->slotDisappear();

    Report(PONTIVAR_ON_ERROR_NOTIFY, device::nuvi::SHARE_ERR_CONNECT, 0, nullptr);
    ASSERT_TRUE(Until([&]() { return Visible<FailurePromptForm>(s.window) != nullptr; }));
    walk("zh_CN-failure-prompt.png");
    Visible<FailurePromptForm>(s.window)->close();

    bool prompted = false;
    WhenShown<CertUpdateDialog>(s.window, [&](CertUpdateDialog *d) {
        prompted = true;
        walk("zh_CN-trust-prompt.png");
        d->reject();
    });
    s.Type(s.code());
    ASSERT_TRUE(Until([&]() { return prompted; }));
    for (const std::string &f : found) {
        ADD_FAILURE() << "English in Chinese: " << f;
    }
    qApp->removeTranslator(&chinese);
}

SESSION_TEST_MAIN()
