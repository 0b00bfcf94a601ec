// The mirror show window as the program drives it: the endpoint's start of
// reverse sharing and its first decoded frame reach the real main window
// through the facade and the bridge, which create, feed and show the window
// against the endpoint stand-in. Each case runs in a child of this program
// (window_session.h).
#include "gui_test_support.h"
#include "test_home.h"
#include "window_session.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "exit_confirm_dialog.h"
#include "help_windows.h"
#include "main_window.h"
#include "mirror_cast_dialog.h"
#include "mirror_show_dialog.h"
#include "mirror_tool_dialog.h"
#include "mirror_tool_home.h"
#include "notify_ui_event.h"
#include "pontivar_types.h"
#include "re_confirmation.h"

TEST_HOME_PREINIT();

namespace {

using namespace window_session;

// The idle timer's period plus room for a loaded machine.
constexpr int kIdleBoundMs = MirrorShowDialog::kToolIdleMs + kBoundMs;

const char kHostQuestion[] = "Disabling Mirror & Control will automatically release the host role. Continue?";
const char kPlainQuestion[] = "Are you sure you want to exit the mirror & control function?";

MirrorShowDialog *FindMirror()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *m = qobject_cast<MirrorShowDialog *>(w)) {
            return m;
        }
    }
    return nullptr;
}

template <typename T>
T *Part(MirrorShowDialog *m)
{
    return m->findChild<T *>(QString(), Qt::FindDirectChildrenOnly);
}

bool Shown(QWidget *w)
{
    return w != nullptr && w->isVisible();
}

// The pointer away from the window, so that no hover keeps the tools awake.
void ParkPointer()
{
    QCursor::setPos(0, 0);
}

// The window with its visible companions drawn over it where they stand.
// Composed from the widgets themselves: the view is the media side's and
// is not painted here, and this Xvfb has no window manager to keep the
// companions above their owner.
void ShotWithCompanions(MirrorShowDialog *m, const std::string &name)
{
    QPixmap shot = m->grab();
    QPainter painter(&shot);
    for (QWidget *w : m->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() && w->isVisible()) {
            painter.drawPixmap(w->geometry().topLeft() - m->geometry().topLeft(), w->grab());
        }
    }
    painter.end();
    EXPECT_TRUE(shot.save(QString::fromStdString(gui_test::ArtifactDir() + name))) << name;
}

// The endpoint starts reverse sharing, then reports the first decoded
// frame: the main window creates (or reuses) the window and shows it.
MirrorShowDialog *StartMirror(Session &s)
{
    const uint32_t size[2] = {1920, 1080};
    Report(PONTIVAR_ON_START_MIRROR_CONTROL, 0, 0, size);
    MirrorShowDialog *m = nullptr;
    if (!Until([&]() {
            m = FindMirror();
            return m != nullptr && Part<MirrorCastDialog>(m) != nullptr;
        })) {
        ADD_FAILURE() << "no mirror window";
        return nullptr;
    }
    s.bridge->HandleOnDecodeFirstFrameNotify();
    if (!Until([&]() { return m->isVisible() && Shown(Part<MirrorToolDialog>(m)); })) {
        ADD_FAILURE() << "the mirror window or its tool bar did not show";
        return nullptr;
    }
    ParkPointer();
    return m;
}

// A cast-authorisation change as the endpoint reports it.
void Authorise(Session &s, uint32_t requestType, uint32_t mirrorAuthValue)
{
    ShareAppCastAuthInfo info{requestType, 0, mirrorAuthValue, 0};
    s.bridge->HandleOnCastAuthChangeNotify(info);
}

ShareAppCastClientInfo Client(uint32_t id, const char *name, uint32_t type, uint32_t auth, uint32_t status)
{
    ShareAppCastClientInfo c;
    c.clientID = id;
    c.clientName = name;
    c.clientType = type;
    c.mirrorAuthValue = auth;
    c.serviceStatus = status;
    return c;
}

// The window at the start of one mirroring: its geometry, the picture's
// margins, each companion in turn, and screenshots of them.
void OpensSizedToTheScreen(const QRect &expected, const QMargins &margins, const std::string &tag)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    MirrorShowDialog *m = StartMirror(s);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->geometry(), expected);
    EXPECT_EQ(m->windowTitle().toStdString(), "Mirroring Control");
    EXPECT_EQ(m->gridLayoutViewMain->contentsMargins(), margins);
    ASSERT_TRUE(Until([&]() { return m->widgetMirrorView->geometry() == m->rect().marginsRemoved(margins); }))
        << "view " << m->widgetMirrorView->geometry().width() << "x" << m->widgetMirrorView->geometry().height();

    // The tool bar stands inside the window, around the first anchor 100
    // pixels left of the right edge.
    MirrorToolDialog *bar = Part<MirrorToolDialog>(m);
    MirrorToolHome *home = Part<MirrorToolHome>(m);
    MirrorCastDialog *panel = Part<MirrorCastDialog>(m);
    ASSERT_TRUE(bar && home && panel);
    EXPECT_TRUE(m->geometry().contains(bar->geometry())) << bar->x() << "," << bar->y();
    EXPECT_LE(std::abs(bar->geometry().center().x() - (expected.right() - 100)), 1);
    EXPECT_FALSE(home->isVisible());
    EXPECT_FALSE(panel->isVisible());
    ShotWithCompanions(m, "mirror-toolbar-" + tag + ".png");

    QTest::mouseClick(bar->pushButtonMirrorShrinking, Qt::LeftButton);
    ASSERT_TRUE(Until([&]() { return home->isVisible() && !bar->isVisible(); }));
    EXPECT_TRUE(m->geometry().contains(home->geometry()));
    EXPECT_EQ(home->pushButtonMirrorSide->objectName().toStdString(), "pushButtonMirrorSide");
    ShotWithCompanions(m, "mirror-home-" + tag + ".png");

    QTest::mouseClick(home->pushButtonMirrorSide, Qt::LeftButton);
    ASSERT_TRUE(Until([&]() { return bar->isVisible() && !home->isVisible(); }));

    // The host's panel: docked along the right edge, the full height.
    Authorise(s, 0, 5);
    ASSERT_TRUE(Until([&]() { return panel->widgetPermission->isVisibleTo(panel); }));
    QTest::mouseClick(bar->pushButtonMirrorMore, Qt::LeftButton);
    ASSERT_TRUE(Until([&]() { return panel->isVisible() && !bar->isVisible(); }));
    EXPECT_EQ(panel->height(), m->height());
    EXPECT_LE(std::abs(panel->y() - m->y()), 1);
    EXPECT_LE(std::abs(panel->geometry().right() - m->geometry().right()), 1);
    EXPECT_EQ(panel->currentPage(), MirrorCastDialog::PageMain);
    ShotWithCompanions(m, "mirror-panel-main-" + tag + ".png");

    // Permissions: on this platform the fetched list is empty; the
    // endpoint's list report then fills it.
    QTest::mouseClick(panel->pushButtonPermission, Qt::LeftButton);
    ASSERT_TRUE(Until([&]() { return panel->currentPage() == MirrorCastDialog::PagePermissions; }));
    EXPECT_EQ(panel->labelToolInfo->text().toStdString(), "Connected Device (0)");
    s.bridge->HandleOnCastClientAuthListChangeNotify(
        {Client(7, "Meeting Room PC", 0, 5, 1), Client(8, "Anna's phone", 1, 3, 4), Client(9, "Touch board", 7, 0, 0)});
    ASSERT_TRUE(Until([&]() { return panel->listWidgetInfoList->count() == 3; }));
    EXPECT_EQ(panel->labelToolInfo->text().toStdString(), "Connected Device (3)");
    ShotWithCompanions(m, "mirror-panel-permissions-" + tag + ".png");
}

}  // namespace

#define MIRROR_CASE(name) SESSION_CASE(MirrorShowWindow, name)

// 2/3 of 1920 and 20/27 of 1080, centred; the picture 1280 x 720.
MIRROR_CASE(OpensAt1280x800On1920x1080)
{
    OpensSizedToTheScreen(QRect(320, 140, 1280, 800), QMargins(0, 40, 0, 40), "1920x1080");
}

// 2/3 of 1024 is below the minimum width 780; 20/27 of 768 is 568.
SESSION_CASE_WITH(MirrorShowWindow, OpensAt780x568On1024x768,
                  {{gui_test::kUseDisplayEnv, "0"}, {gui_test::kScreenEnv, "1024x768"}})
{
    OpensSizedToTheScreen(QRect(122, 100, 780, 568), QMargins(0, 64, 0, 64), "1024x768");
}

// Wider than 16:9: equal side margins; taller: equal top and bottom ones.
MIRROR_CASE(PictureKeepsSixteenToNine)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    MirrorShowDialog *m = StartMirror(s);
    ASSERT_NE(m, nullptr);
    struct Row {
        QSize size;
        QMargins margins;
    };
    const Row rows[] = {
        {QSize(1600, 700), QMargins(177, 0, 177, 0)},
        {QSize(800, 800), QMargins(0, 175, 0, 175)},
        {QSize(1280, 720), QMargins(0, 0, 0, 0)},
        {QSize(1281, 720), QMargins(0, 0, 0, 0)},
        {QSize(1280, 800), QMargins(0, 40, 0, 40)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.size.width());
        m->resize(r.size);
        ASSERT_TRUE(Until([&]() { return m->size() == r.size; }));
        EXPECT_EQ(m->gridLayoutViewMain->contentsMargins(), r.margins);
        EXPECT_TRUE(Until([&]() { return m->widgetMirrorView->geometry() == m->rect().marginsRemoved(r.margins); }));
    }
}

// Moving the window carries the tool bar along at the same offset.
MIRROR_CASE(MovingTheWindowCarriesTheTools)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    MirrorShowDialog *m = StartMirror(s);
    ASSERT_NE(m, nullptr);
    MirrorToolDialog *bar = Part<MirrorToolDialog>(m);
    const QPoint offset = bar->pos() - m->pos();
    m->move(m->pos() + QPoint(-120, -60));
    ASSERT_TRUE(Until([&]() { return bar->pos() - m->pos() == offset; }))
        << (bar->pos() - m->pos()).x() << "," << (bar->pos() - m->pos()).y();
    EXPECT_TRUE(bar->isVisible());
}

// 5000 ms without input hide the tool bar (and the home tool); a left click
// in the picture brings back the one that was hidden. The panel stays.
MIRROR_CASE(IdleTimerHidesTheToolAndAClickInThePictureBringsItBack)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    MirrorShowDialog *m = StartMirror(s);
    ASSERT_NE(m, nullptr);
    MirrorToolDialog *bar = Part<MirrorToolDialog>(m);
    MirrorToolHome *home = Part<MirrorToolHome>(m);
    MirrorCastDialog *panel = Part<MirrorCastDialog>(m);
    const QPoint picture = m->widgetMirrorView->rect().center();

    ASSERT_TRUE(Until([&]() { return !bar->isVisible(); }, kIdleBoundMs));
    QTest::mouseClick(m->widgetMirrorView, Qt::LeftButton, Qt::NoModifier, picture);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(home->isVisible());

    QTest::mouseClick(bar->pushButtonMirrorShrinking, Qt::LeftButton);
    ASSERT_TRUE(home->isVisible());
    ParkPointer();
    ASSERT_TRUE(Until([&]() { return !home->isVisible(); }, kIdleBoundMs));
    EXPECT_FALSE(bar->isVisible());
    QTest::mouseClick(m->widgetMirrorView, Qt::LeftButton, Qt::NoModifier, picture);
    EXPECT_TRUE(home->isVisible());
    EXPECT_FALSE(bar->isVisible());

    // A right click brings nothing back.
    ASSERT_TRUE(Until([&]() { return !home->isVisible(); }, kIdleBoundMs));
    QTest::mouseClick(m->widgetMirrorView, Qt::RightButton, Qt::NoModifier, picture);
    EXPECT_FALSE(home->isVisible());

    QTest::mouseClick(m->widgetMirrorView, Qt::LeftButton, Qt::NoModifier, picture);
    ASSERT_TRUE(home->isVisible());
    QTest::mouseClick(home->pushButtonMirrorSide, Qt::LeftButton);
    QTest::mouseClick(bar->pushButtonMirrorMore, Qt::LeftButton);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(QMetaObject::invokeMethod(m, "slotTimerMirrorUpdate"));
    EXPECT_TRUE(panel->isVisible()) << "the timer never hides the panel";
}

// The endpoint's authorisation record picks the companion: withdrawn
// mirror & control collapses to the home tool in exit mode, a granted
// non-host gets the tool bar, a host keeps the permissions page open.
MIRROR_CASE(AuthorisationChoosesTheCompanion)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    MirrorShowDialog *m = StartMirror(s);
    ASSERT_NE(m, nullptr);
    MirrorToolDialog *bar = Part<MirrorToolDialog>(m);
    MirrorToolHome *home = Part<MirrorToolHome>(m);
    MirrorCastDialog *panel = Part<MirrorCastDialog>(m);

    struct Row {
        const char *what;
        uint32_t requestType;
        uint32_t mirrorAuthValue;
        bool openPermissions;  // the panel shows its permissions page first
        QWidget *shown;
        bool exitMode;
    };
    const Row rows[] = {
        {"withdrawn", 2, 0, false, home, true},
        {"granted", 2, 1, false, bar, false},
        {"other request without mirror", 0, 0, false, bar, false},
        {"host on the main page", 0, 5, false, bar, false},
        {"host on the permissions page", 0, 5, true, panel, false},
        {"withdrawn again", 2, 4, false, home, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.openPermissions) {
            QTest::mouseClick(bar->pushButtonMirrorMore, Qt::LeftButton);
            ASSERT_TRUE(panel->isVisible());
            QTest::mouseClick(panel->pushButtonPermission, Qt::LeftButton);
            ASSERT_EQ(panel->currentPage(), MirrorCastDialog::PagePermissions);
        }
        s.log.Clear();
        Authorise(s, r.requestType, r.mirrorAuthValue);
        ASSERT_TRUE(Until([&]() { return s.log.Contains(" SetAuthInfo "); }));
        EXPECT_TRUE(r.shown->isVisible());
        for (QWidget *other : {static_cast<QWidget *>(bar), static_cast<QWidget *>(home),
                               static_cast<QWidget *>(panel)}) {
            if (other != r.shown) {
                EXPECT_FALSE(other->isVisible()) << other->metaObject()->className();
            }
        }
        if (r.shown == home) {
            EXPECT_EQ(home->pushButtonMirrorSide->objectName().toStdString(),
                      r.exitMode ? "pushButtonMirrorExit" : "pushButtonMirrorSide");
        }
        if (r.shown == panel) {
            EXPECT_EQ(panel->currentPage(), MirrorCastDialog::PagePermissions);
            EXPECT_TRUE(s.log.Contains("setAuthInfo is PERSSION_SINGLE_HOST"));
        }
    }

    // In exit mode the home button asks to leave; Cancel keeps mirroring.
    bool asked = false;
    WhenShown<ExitConffirmDialog>(m, [&](ExitConffirmDialog *d) {
        asked = true;
        EXPECT_EQ(d->labelExitinfo->text().toStdString(), kPlainQuestion);
        QTest::mouseClick(d->pushButtonCancel, Qt::LeftButton);
    });
    QTest::mouseClick(home->pushButtonMirrorSide, Qt::LeftButton);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(m->isVisible());
    EXPECT_TRUE(s.log.Contains("Cancel Exit "));

    // A hidden window takes the record without showing anything.
    m->hide();
    s.log.Clear();
    Authorise(s, 2, 1);
    ASSERT_TRUE(Until([&]() { return s.log.Contains("setAuthInfo MirrorShowDialog is invisible!"); }));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(home->isVisible());
}

// Each end of mirroring shows its notice, then the window stops reverse
// sharing and the main window unbinds the render and closes it. The window
// is reused by the next start.
MIRROR_CASE(EndsOfMirroringShowTheirNoticeThenStop)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    struct Row {
        const char *what;
        std::function<void(MirrorShowDialog *)> trigger;
        const char *text;
        bool twoButtons;
        bool pressCancel;
    };
    auto status = [](unsigned code) {
        return [code](MirrorShowDialog *) { Report(PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED, code, 0, nullptr); };
    };
    const char *sleep = "The endpoint is in sleep mode and screen mirroring has stopped.";
    const std::vector<Row> rows = {
        {"status 0", [&s](MirrorShowDialog *m) { m->HandleOnMirrorStatusChanged(s.window, 0); },
         "Mirroring control has been canceled.", false, false},
        {"status 421, OK", status(421), "Screen mirroring disconnected", true, false},
        {"status 421, Cancel", status(421), "Screen mirroring disconnected", true, true},
        {"status 428", status(428), "The mirror & control service is disconnected due to a network exception.", false,
         false},
        {"status 412", status(412), sleep, false, false},
        {"another status", [&s](MirrorShowDialog *m) { m->HandleOnMirrorStatusChanged(s.window, 999); }, sleep, false,
         false},
        {"authorisation canceled", [](MirrorShowDialog *) { Report(PONTIVAR_ON_AUTHORIZE_NOTIFY, 1, 0, nullptr); },
         "Authorization canceled", false, false},
        {"collaboration off",
         [&s](MirrorShowDialog *) {
             RemoteDeviceCapabilitys caps{};
             caps.isSupportMirrorControl = 1;
             caps.mirrorControlStatus = 1;
             s.bridge->HandRemoteDeviceCapability(&caps);
             caps.mirrorControlStatus = 0;
             s.bridge->HandRemoteDeviceCapability(&caps);
         },
         "Multi-device collaboration is not enabled on the endpoint. Screen mirroring has stopped.", false, false},
    };
    MirrorShowDialog *first = nullptr;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        MirrorShowDialog *m = StartMirror(s);
        ASSERT_NE(m, nullptr);
        if (first == nullptr) {
            first = m;
        }
        EXPECT_EQ(m, first) << "one window for the whole run";
        s.log.Clear();
        bool shown = false;
        WhenShown<ReConfirmation>(m, [&](ReConfirmation *d) {
            shown = true;
            EXPECT_EQ(d->labelTitle->text().toStdString(), r.text);
            EXPECT_EQ(d->pushButtonReCancel->isVisibleTo(d), r.twoButtons);
            QTest::mouseClick(r.pressCancel ? d->pushButtonReCancel : d->pushButtonReOK, Qt::LeftButton);
        });
        r.trigger(m);
        ASSERT_TRUE(Until([&]() { return shown && !m->isVisible(); }));
        EXPECT_TRUE(s.log.Contains(" m_mirrorShowDialog  UnBindRender"));
        EXPECT_TRUE(s.log.Contains("closeEvent m_states ="));
        EXPECT_FALSE(Shown(Part<MirrorToolDialog>(m)));
        EXPECT_FALSE(Shown(Part<MirrorCastDialog>(m)));
    }
}

// The main window's signalCloseWndows (the connection ended) closes an open
// notice; mirroring stops as after OK.
MIRROR_CASE(MainWindowClosesAnOpenNotice)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    MirrorShowDialog *m = StartMirror(s);
    ASSERT_NE(m, nullptr);
    bool shown = false;
    WhenShown<ReConfirmation>(m, [&](ReConfirmation *) {
        shown = true;
        emit s.window->signalCloseWndows();
    });
    Report(PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED, 421, 0, nullptr);
    ASSERT_TRUE(Until([&]() { return shown && !m->isVisible(); }));
    EXPECT_TRUE(s.log.Contains(" m_mirrorShowDialog  UnBindRender"));
}

// A close from the title bar or the window system asks first (the host is
// told about the host role); a close by the program does not.
MIRROR_CASE(ClosingAsksOnlyWhenTheUserCloses)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    enum How { TitleBar, WindowSystem, ExitButton, MainWindowStop };
    struct Row {
        const char *what;
        How how;
        uint32_t mirrorAuthValue;
        bool confirm;  // OK, else Cancel
        bool asked;
    };
    const Row rows[] = {
        {"title bar, Cancel", TitleBar, 1, false, true},
        {"title bar, OK", TitleBar, 1, true, true},
        {"window system, host, Cancel", WindowSystem, 5, false, true},
        {"window system, OK", WindowSystem, 1, true, true},
        {"tool bar exit, OK", ExitButton, 1, true, true},
        {"stop from the main window", MainWindowStop, 1, true, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        MirrorShowDialog *m = StartMirror(s);
        ASSERT_NE(m, nullptr);
        s.log.Clear();
        Authorise(s, 0, r.mirrorAuthValue);
        ASSERT_TRUE(Until([&]() { return s.log.Contains(" SetAuthInfo "); }));
        s.log.Clear();
        int asked = 0;
        WhenShown<ExitConffirmDialog>(m, [&](ExitConffirmDialog *d) {
            ++asked;
            EXPECT_EQ(d->labelExitinfo->text().toStdString(),
                      r.mirrorAuthValue == 5 ? kHostQuestion : kPlainQuestion);
            // A second request while the question is open counts as cancelled.
            m->slotExitMirror();
            EXPECT_TRUE(m->isVisible());
            EXPECT_EQ(m->findChildren<ExitConffirmDialog *>().size(), 1);
            QTest::mouseClick(r.confirm ? d->pushButtonOK : d->pushButtonCancel, Qt::LeftButton);
        });
        switch (r.how) {
            case TitleBar: {
                QMouseEvent press(QEvent::NonClientAreaMouseButtonPress, QPointF(10, -10), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(m, &press);
                m->close();
                QMouseEvent release(QEvent::NonClientAreaMouseButtonRelease, QPointF(10, -10), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(m, &release);
                break;
            }
            case WindowSystem: {
                QCloseEvent close;
                QCoreApplication::sendEvent(m->windowHandle(), &close);
                break;
            }
            case ExitButton:
                QTest::mouseClick(Part<MirrorToolDialog>(m)->pushButtonMirrorExit, Qt::LeftButton);
                break;
            case MainWindowStop:
                Report(PONTIVAR_ON_STOP_MIRROR_CONTROL, 0, 0, nullptr);
                break;
        }
        if (r.confirm) {
            ASSERT_TRUE(Until([&]() { return !m->isVisible(); }));
            EXPECT_TRUE(s.log.Contains("closeEvent m_states ="));
        } else {
            QTest::qWait(100);
            EXPECT_TRUE(m->isVisible());
            EXPECT_FALSE(s.log.Contains("closeEvent m_states ="));
            m->close();
            ASSERT_FALSE(m->isVisible());
        }
        EXPECT_EQ(asked, r.asked ? 1 : 0);
        // The nested request, and the user's Cancel.
        EXPECT_EQ(s.log.Count("Cancel Exit "), r.asked ? (r.confirm ? 1 : 2) : 0);
    }
}

// Escape, in the window or through a companion, only leaves the maximized
// state; the window stays open.
MIRROR_CASE(EscapeOnlyLeavesMaximized)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    MirrorShowDialog *m = StartMirror(s);
    ASSERT_NE(m, nullptr);
    const QRect normal = m->geometry();
    std::vector<QWidget *> targets = {m, Part<MirrorToolDialog>(m), Part<MirrorCastDialog>(m)};
    for (QWidget *target : targets) {
        SCOPED_TRACE(target->metaObject()->className());
        m->showMaximized();
        ASSERT_TRUE(Until([&]() { return (m->windowState() & Qt::WindowMaximized) != 0; }));
        EXPECT_TRUE(m->m_isMaximized);
        QTest::keyClick(target, Qt::Key_Escape);
        ASSERT_TRUE(Until([&]() { return (m->windowState() & Qt::WindowMaximized) == 0; }));
        EXPECT_FALSE(m->m_isMaximized);
        EXPECT_TRUE(m->isVisible());
        EXPECT_EQ(m->geometry(), normal);
    }
}

// Tips over the window: the sent authorisation request, and the touch
// switch of the tool bar through the panel.
MIRROR_CASE(TipsForAuthorisationAndTouchControl)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    MirrorShowDialog *m = StartMirror(s);
    ASSERT_NE(m, nullptr);
    Report(PONTIVAR_ON_AUTHORIZE_NOTIFY, 0, 0, nullptr);
    QHelpDialog *tip = nullptr;
    ASSERT_TRUE(Until([&]() {
        tip = m->findChild<QHelpDialog *>();
        return tip != nullptr && tip->isVisible();
    }));
    EXPECT_EQ(tip->text().toStdString(),
              "An authorization request has been sent to your endpoint. Go to your endpoint and authorize the request.");

    MirrorToolDialog *bar = Part<MirrorToolDialog>(m);
    for (const char *text : {"Touch Control Disabled", "Touch Control Enabled"}) {
        QTest::mouseClick(bar->pushButtonReverseControl, Qt::LeftButton);
        EXPECT_EQ(tip->text().toStdString(), text);
    }
    EXPECT_TRUE(s.log.Contains("on_pushButtonReverseControl_clicked"));
}

SESSION_TEST_MAIN()
