// The mirror cast panel over the real share-service facade, connected to the
// endpoint stand-in: the requests that reach the endpoint are read from the
// stand-in's recorded conference-control frames, the ones that only log
// from the facade's log. Each case runs in a child of this program
// (window_session.h).
#include "gui_test_support.h"
#include "test_home.h"
#include "window_session.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "endpoint_standin.h"
#include "help_windows.h"
#include "mirror_cast_dialog.h"
#include "mirror_show_dialog.h"
#include "nuvi_testing.h"
#include "om_log_client.h"
#include "pc_dispatch.h"
#include "pc_test_support.h"
#include "perssion_menu_item_dialog.h"
#include "pontivar_sdk_log.h"
#include "re_confirmation.h"

TEST_HOME_PREINIT();

namespace {

using namespace window_session;
using nuvi::testing::ReadFile;

// Conference-control types of the 40001 request, as the endpoint reads them.
constexpr uint32_t kCtrlMic = 0;
constexpr uint32_t kCtrlCamera = 1;
constexpr uint32_t kCtrlVolume = 2;
constexpr uint32_t kCtrlLeave = 3;
constexpr uint32_t kCtrlEnd = 5;

uint32_t U32At(const std::vector<uint8_t> &b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

struct ConfCtrl {
    uint32_t type;
    uint32_t value;
};

// The endpoint's next conference-control request after skip others:
// its control type and value.
bool NextConfCtrl(Session &s, size_t skip, ConfCtrl *out)
{
    endpoint::ControlFrame frame;
    if (!s.ep->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ, std::chrono::milliseconds(kBoundMs), &frame,
                         skip)) {
        return false;
    }
    if (frame.body.size() < 12) {
        ADD_FAILURE() << "short 40001 body: " << frame.body.size();
        return false;
    }
    *out = {U32At(frame.body, 0), U32At(frame.body, 8)};
    return true;
}

size_t ConfCtrlCount(Session &s)
{
    return s.ep->FrameCount(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ);
}

// Lines of the facade's log that contain text, counted from the whole log.
size_t SdkCount(Session &s, const std::string &text)
{
    return pc_test::Occurrences(s.SdkLog(), text);
}

RemoteServiceStatus Status(int32_t screens, int32_t mirrored, const std::vector<std::pair<int32_t, int32_t>> &entries)
{
    RemoteServiceStatus st{};
    st.screenNum = screens;
    st.mirrorProjectScreen = mirrored;
    for (size_t i = 0; i < entries.size() && i < static_cast<size_t>(device::nuvi::REMOTE_SCREEN_PROPERTY_MAX); ++i) {
        st.screenProperty[i].index = entries[i].first;
        st.screenProperty[i].screenProperty = entries[i].second;
    }
    return st;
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

// A connected session and a panel built with its controller; host stands in
// for the mirror show window that parents the panel and its confirmations.
struct Room {
    Session s;
    std::unique_ptr<QWidget> host;
    MirrorCastDialog *panel = nullptr;

    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(s.Start(true));
        ASSERT_NO_FATAL_FAILURE(s.Connect());
        host = std::make_unique<QWidget>();
        panel = new MirrorCastDialog(s.controller, host.get());
        panel->show();
        ASSERT_TRUE(gui_test::WaitExposed(panel));
    }
};

}  // namespace

#define PANEL_CASE(name) SESSION_CASE(MirrorCastPanel, name)

// Microphone and camera clicks flip the stored state and ask the endpoint
// (the microphone's "on" is 1 on the wire); the looks follow only the
// endpoint's notices.
PANEL_CASE(DeviceButtonsAskTheEndpointAndFollowItsNotice)
{
    Room r;
    ASSERT_NO_FATAL_FAILURE(r.Start());
    MirrorCastDialog *p = r.panel;
    struct Row {
        const char *what;
        QPushButton *button;
        uint32_t type;
        uint32_t first, second;  // wire values of two clicks
        std::function<void()> notice;  // the endpoint reports muted / off
        const char *offPicture;
    };
    const Row rows[] = {
        {"microphone", p->pushButtonMirrorMic, kCtrlMic, 0, 1, [p]() { p->HandleUpdateMicMuteNotify(true); },
         "146_2_4x.png"},
        {"camera", p->pushButtonMirrorCamera, kCtrlCamera, 1, 0, [p]() { p->HandleUpdateCameraMuteNotfiy(false); },
         "147_2_4x.png"},
    };
    size_t sent = ConfCtrlCount(r.s);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QString look = row.button->styleSheet();
        for (uint32_t wire : {row.first, row.second}) {
            QTest::mouseClick(row.button, Qt::LeftButton);
            ConfCtrl c{};
            ASSERT_TRUE(NextConfCtrl(r.s, sent, &c));
            ++sent;
            EXPECT_EQ(c.type, row.type);
            EXPECT_EQ(c.value, wire);
            EXPECT_EQ(row.button->styleSheet(), look) << "a click changes no look";
        }
        row.notice();
        EXPECT_TRUE(row.button->styleSheet().contains(QLatin1String(row.offPicture)));
    }
    Shot(p, "cast-panel-muted.png");
}

// A left release on a slider asks for the value under the pointer, limited
// to the range; the slider itself waits for the endpoint's report.
PANEL_CASE(SliderReleaseSendsTheValueUnderThePointer)
{
    Room r;
    ASSERT_NO_FATAL_FAILURE(r.Start());
    QSlider *volume = r.panel->horizontalSliderVolumes;
    const int w = volume->width();
    ASSERT_GT(w, 100);
    struct Row {
        const char *what;
        int x;
        uint32_t value;
    };
    const Row rows[] = {
        {"right end", w - 1, 15},
        {"left end", 0, 0},
        {"middle", (w + 1) / 2, 8},
        {"past the right end", w + 40, 15},
        {"past the left end", -40, 0},
    };
    size_t sent = ConfCtrlCount(r.s);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QTest::mouseClick(volume, Qt::LeftButton, Qt::NoModifier, QPoint(row.x, volume->height() / 2));
        ConfCtrl c{};
        ASSERT_TRUE(NextConfCtrl(r.s, sent, &c));
        ++sent;
        EXPECT_EQ(c.type, kCtrlVolume);
        EXPECT_EQ(c.value, row.value);
        EXPECT_EQ(r.s.log.Count("set volume value = "), static_cast<int>(sent));
        EXPECT_EQ(volume->value(), 0);
    }

    // Brightness only reaches the facade's log on this platform; a right
    // release asks for nothing.
    QSlider *luma = r.panel->horizontalSliderMirrorLuma;
    QTest::mouseClick(luma, Qt::RightButton, Qt::NoModifier, QPoint(luma->width() - 1, luma->height() / 2));
    QTest::mouseClick(luma, Qt::LeftButton, Qt::NoModifier, QPoint((luma->width() + 1) / 2, luma->height() / 2));
    EXPECT_EQ(SdkCount(r.s, "SetRemoteBrightness 50 "), 1u);
    EXPECT_EQ(SdkCount(r.s, "SetRemoteBrightness 100 "), 0u);
    EXPECT_EQ(r.s.log.Count("set Brightness value = "), 1);
    EXPECT_EQ(luma->value(), 0);
    EXPECT_EQ(ConfCtrlCount(r.s), sent);
}

// A status record refreshes looks and sliders, shows the screen choice for
// two screens or more, and hands the touch, annotation, home and back states
// on; a record with more than 32 screens is refused.
PANEL_CASE(StatusRecordRefreshesTheControls)
{
    Room r;
    ASSERT_NO_FATAL_FAILURE(r.Start());
    MirrorCastDialog *p = r.panel;
    QSignalSpy enabled(p, &MirrorCastDialog::signalReverseControlEnabled);
    QSignalSpy touch(p, &MirrorCastDialog::signalReverseControlClicked);
    QSignalSpy unavailable(p, &MirrorCastDialog::setReverseControlStyleSheet);
    QSignalSpy mark(p, &MirrorCastDialog::signalMark);
    QSignalSpy home(p, &MirrorCastDialog::signalHome);
    QSignalSpy back(p, &MirrorCastDialog::signalBack);

    // One screen, microphone muted: no screen choice, touch offered.
    RemoteServiceStatus one = Status(1, 10, {{10, 0}});
    one.isMute = 1;
    one.volume = 9;
    one.brightness = 60;
    one.annotationState = 1;
    p->SetRemoteSericeStatusResultMirror(one);
    EXPECT_FALSE(p->widgetMirrorTool3Screens->isVisibleTo(p));
    EXPECT_TRUE(p->pushButtonMirrorMic->styleSheet().contains(QLatin1String("146_2_4x.png")));
    EXPECT_TRUE(p->pushButtonMirrorCamera->styleSheet().contains(QLatin1String("147_4x.png")));
    EXPECT_EQ(p->horizontalSliderVolumes->value(), 9);
    EXPECT_EQ(p->horizontalSliderMirrorLuma->value(), 60);
    ASSERT_EQ(enabled.size(), 1);
    EXPECT_TRUE(enabled.last().at(0).toBool());
    ASSERT_EQ(touch.size(), 1);
    EXPECT_TRUE(touch.last().at(0).toBool());
    EXPECT_EQ(unavailable.size(), 0);
    EXPECT_TRUE(mark.last().at(0).toBool());
    EXPECT_FALSE(home.last().at(0).toBool());
    EXPECT_FALSE(back.last().at(0).toBool());
    EXPECT_TRUE(p->radioButtonMianScreen->isChecked());

    // Two screens, the secondary mirrored: touch control unavailable.
    RemoteServiceStatus two = Status(2, 11, {{10, 0}, {11, 1}});
    two.volume = 4;
    two.homePageState = 1;
    two.rollBackState = 1;
    p->SetRemoteSericeStatusResultMirror(two);
    EXPECT_TRUE(p->widgetMirrorTool3Screens->isVisibleTo(p));
    EXPECT_TRUE(p->radioButtonAuxinliaryScreen->isChecked());
    EXPECT_FALSE(p->radioButtonMianScreen->isChecked());
    EXPECT_FALSE(enabled.last().at(0).toBool());
    EXPECT_EQ(unavailable.size(), 1);
    EXPECT_EQ(touch.size(), 1) << "no touch state while it is unavailable";
    EXPECT_FALSE(mark.last().at(0).toBool());
    EXPECT_TRUE(home.last().at(0).toBool());
    EXPECT_TRUE(back.last().at(0).toBool());
    EXPECT_EQ(SdkCount(r.s, "PontivarMirrorTouchSwitch 0 "), 1u);
    Shot(p, "cast-panel-main.png");

    // 33 screens: refused; the controls and radios keep their state, and the
    // screen requests and notices refuse to work.
    RemoteServiceStatus many = Status(33, 10, {{10, 0}, {11, 1}});
    many.volume = 12;
    const int signalsBefore = enabled.size();
    p->SetRemoteSericeStatusResultMirror(many);
    EXPECT_TRUE(r.s.log.Contains("SetRemoteSericeStatusResultMirror error: "));
    EXPECT_EQ(p->horizontalSliderVolumes->value(), 4);
    EXPECT_TRUE(p->radioButtonAuxinliaryScreen->isChecked());
    EXPECT_EQ(enabled.size(), signalsBefore);
    QTest::mouseClick(p->radioButtonMianScreen, Qt::LeftButton);
    EXPECT_TRUE(r.s.log.Contains("on_radioButtonMianScreen_clicked error: "));
    p->HandleRemoteScreenSwitchStatusNotify(10);
    EXPECT_TRUE(r.s.log.Contains("HandleRemoteScreenSwitchStatusNotify error: "));
    EXPECT_EQ(enabled.size(), signalsBefore);
    EXPECT_EQ(SdkCount(r.s, "MirrorSwitchScreen start"), 0u);
}

// The endpoint's screen switch moves the radios and, while the panel is
// shown, names the screen and the touch state in a tip; the touch switch is
// refused while the secondary screen is mirrored.
PANEL_CASE(ScreenSwitchMovesTheRadiosAndShowsItsTip)
{
    Room r;
    ASSERT_NO_FATAL_FAILURE(r.Start());
    MirrorCastDialog *p = r.panel;
    p->SetRemoteSericeStatusResultMirror(Status(2, 10, {{10, 0}, {11, 1}}));
    QSignalSpy tips(p, &MirrorCastDialog::signalShowHelpDialog);
    QSignalSpy enabled(p, &MirrorCastDialog::signalReverseControlEnabled);

    enum Action { Switch, Toggle, Hide };
    struct Step {
        const char *what;
        Action action;
        int screen;
        int tip;  // -1: none
        bool primaryChecked;
        bool touchOn;
        bool touchAvailable;
    };
    const Step steps[] = {
        {"to the secondary", Switch, 11, HELP_TIP_SECONDARY_TOUCH_OFF, false, true, false},
        {"touch on the secondary", Toggle, 0, -1, false, true, false},
        {"back to the primary", Switch, 10, HELP_TIP_PRIMARY_TOUCH_ON, true, true, true},
        {"touch off", Toggle, 0, HELP_TIP_TOUCH_DISABLED, true, false, true},
        {"secondary, touch off", Switch, 11, HELP_TIP_SECONDARY_SHOWN, false, false, false},
        {"primary, touch off", Switch, 10, HELP_TIP_PRIMARY_SHOWN, true, false, true},
        {"the same screen again", Switch, 10, -1, true, false, true},
        {"an unknown screen", Switch, 42, -1, true, false, true},
        {"touch on", Toggle, 0, HELP_TIP_TOUCH_ENABLED, true, true, true},
        {"hidden panel", Hide, 11, -1, false, true, false},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.what);
        const int before = tips.size();
        const int enabledBefore = enabled.size();
        r.s.log.Clear();
        switch (st.action) {
            case Switch:
                p->HandleRemoteScreenSwitchStatusNotify(st.screen);
                break;
            case Toggle:
                p->ReverseControlClicked();
                break;
            case Hide:
                p->hide();
                p->HandleRemoteScreenSwitchStatusNotify(st.screen);
                break;
        }
        if (st.tip < 0) {
            EXPECT_EQ(tips.size(), before);
        } else {
            ASSERT_EQ(tips.size(), before + 1);
            EXPECT_EQ(tips.last().at(0).toInt(), st.tip);
        }
        EXPECT_EQ(p->radioButtonMianScreen->isChecked(), st.primaryChecked);
        EXPECT_EQ(p->radioButtonAuxinliaryScreen->isChecked(), !st.primaryChecked);
        EXPECT_EQ(p->m_touchControlOn, st.touchOn);
        if (st.action != Toggle && enabled.size() > enabledBefore) {
            EXPECT_EQ(enabled.last().at(0).toBool(), st.touchAvailable);
        }
        if (st.action == Toggle && !st.touchAvailable) {
            EXPECT_TRUE(r.s.log.Contains("The secondary screen status cannot be controlled reversely."));
        }
    }
}

// The radios ask to switch to a screen of their kind; the mirrored one
// gives the "too many attempts" tip instead.
PANEL_CASE(RadioRequestsSwitchOnlyToAnotherScreen)
{
    Room r;
    ASSERT_NO_FATAL_FAILURE(r.Start());
    MirrorCastDialog *p = r.panel;
    const std::vector<std::pair<int32_t, int32_t>> screens = {{10, 0}, {11, 1}, {12, 2}};
    QSignalSpy tips(p, &MirrorCastDialog::signalShowHelpDialog);
    struct Row {
        const char *what;
        int32_t mirrored;
        QRadioButton *radio;
        const char *request;  // facade log line, or nullptr for the tip
    };
    const Row rows[] = {
        {"primary while the primary is mirrored", 10, p->radioButtonMianScreen, nullptr},
        {"secondary while the primary is mirrored", 10, p->radioButtonAuxinliaryScreen, "MirrorSwitchScreen start 11"},
        {"secondary while the secondary is mirrored", 11, p->radioButtonAuxinliaryScreen, nullptr},
        {"primary while the secondary is mirrored", 11, p->radioButtonMianScreen, "MirrorSwitchScreen start 10"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        p->SetRemoteSericeStatusResultMirror(Status(3, row.mirrored, screens));
        const size_t before = SdkCount(r.s, "MirrorSwitchScreen start");
        const int tipsBefore = tips.size();
        QTest::mouseClick(row.radio, Qt::LeftButton);
        if (row.request == nullptr) {
            ASSERT_EQ(tips.size(), tipsBefore + 1);
            EXPECT_EQ(tips.last().at(0).toInt(), HELP_TIP_TOO_MANY_ATTEMPTS);
            EXPECT_EQ(SdkCount(r.s, "MirrorSwitchScreen start"), before);
        } else {
            EXPECT_EQ(tips.size(), tipsBefore);
            EXPECT_EQ(SdkCount(r.s, row.request), 1u);
            EXPECT_EQ(SdkCount(r.s, "MirrorSwitchScreen start"), before + 1) << "the kind-2 screen is not asked for";
        }
    }
}

// The host sees the permissions entry; the list shows one row per client;
// releasing the host role asks first and names the host of the last list.
PANEL_CASE(PermissionsListAndHostRelease)
{
    Room r;
    ASSERT_NO_FATAL_FAILURE(r.Start());
    MirrorCastDialog *p = r.panel;

    struct AuthRow {
        uint32_t mirrorAuthValue;
        bool host;
    };
    for (const AuthRow &a : {AuthRow{5, true}, AuthRow{1, false}, AuthRow{4, false}, AuthRow{7, true}}) {
        SCOPED_TRACE(a.mirrorAuthValue);
        p->setCurrentPage(MirrorCastDialog::PagePermissions);
        ShareAppCastAuthInfo info{0, 0, a.mirrorAuthValue, 0};
        p->SetAuthInfo(info);
        // Explicitly shown or hidden; one of them sits on the page not shown.
        EXPECT_EQ(!p->widgetPermission->isHidden(), a.host);
        EXPECT_EQ(!p->pushButtonHostEnd->isHidden(), a.host);
        EXPECT_EQ(p->currentPage(), a.host ? MirrorCastDialog::PagePermissions : MirrorCastDialog::PageMain);
    }
    ShareAppCastAuthInfo self{0, 0, 5, 0};
    p->SetAuthInfo(self);
    p->setCurrentPage(MirrorCastDialog::PageMain);

    // On this platform the fetched list is empty.
    QTest::mouseClick(p->pushButtonPermission, Qt::LeftButton);
    EXPECT_EQ(p->currentPage(), MirrorCastDialog::PagePermissions);
    EXPECT_EQ(p->labelToolInfo->text().toStdString(), "Connected Device (0)");
    EXPECT_EQ(p->listWidgetInfoList->count(), 0);
    EXPECT_EQ(SdkCount(r.s, "GetCastClientAuthList called"), 1u);

    QList<ShareAppCastClientInfo> list = {Client(41, "Anna's phone", 1, 3, 4), Client(42, "Meeting Room PC", 0, 5, 1),
                                          Client(43, "Touch board", 7, 0, 0)};
    p->freshListInfo(list);
    EXPECT_EQ(p->labelToolInfo->text().toStdString(), "Connected Device (3)");
    ASSERT_EQ(p->listWidgetInfoList->count(), 3);
    const char *names[] = {"Anna's phone", "Meeting Room PC", "Touch board"};
    for (int i = 0; i < 3; ++i) {
        QListWidgetItem *item = p->listWidgetInfoList->item(i);
        EXPECT_EQ(item->data(Qt::AccessibleTextRole).toString().toStdString(), names[i]);
        EXPECT_NE(qobject_cast<PerssionMenuItemDialog *>(p->listWidgetInfoList->itemWidget(item)), nullptr);
    }
    EXPECT_TRUE(p->pushButtonHostEnd->styleSheet().contains(QLatin1String("background-color:#4D4D4D")));
    Shot(p, "cast-panel-permissions.png");

    // A list without a host keeps the host of the last one.
    QList<ShareAppCastClientInfo> none = {Client(44, "Guest", 2, 1, 0)};
    p->freshListInfo(none);
    EXPECT_EQ(p->labelToolInfo->text().toStdString(), "Connected Device (1)");

    struct ReleaseRow {
        const char *what;
        bool accept;
        size_t sent;
    };
    for (const ReleaseRow &rel : {ReleaseRow{"Cancel", false, 0}, ReleaseRow{"OK", true, 1}}) {
        SCOPED_TRACE(rel.what);
        bool asked = false;
        WhenShown<ReConfirmation>(r.host.get(), [&](ReConfirmation *d) {
            asked = true;
            EXPECT_EQ(d->labelTitle->text().toStdString(),
                      "After the host role is released, you will automatically exit Permissions. Continue?");
            QTest::mouseClick(rel.accept ? d->pushButtonReOK : d->pushButtonReCancel, Qt::LeftButton);
        });
        QTest::mouseClick(p->pushButtonHostEnd, Qt::LeftButton);
        EXPECT_TRUE(asked);
        // Host bit set in this client's record: the role is given up (0).
        EXPECT_EQ(SdkCount(r.s, "SetCastAuth called 42, 1, 0"), rel.sent);
    }

    QTest::mouseClick(p->pushButtonBack, Qt::LeftButton);
    EXPECT_EQ(p->currentPage(), MirrorCastDialog::PageMain);
}

// "Leave meeting" shows while the endpoint is in a conference or this
// client is chairman; its request goes through the mirror show window's
// question, which offers the chairman to end the meeting.
PANEL_CASE(LeaveMeetingAsksThroughTheMirrorWindow)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    MirrorShowDialog mirror(s.controller, nullptr);
    mirror.initToolDialogs();
    MirrorCastDialog *p = mirror.findChild<MirrorCastDialog *>();
    ASSERT_NE(p, nullptr);
    p->show();
    ASSERT_TRUE(gui_test::WaitExposed(p));
    QPushButton *leave = p->pushButtonLeaveMeeting;

    struct Visibility {
        std::function<void()> notice;
        bool shown;
    };
    const Visibility visibility[] = {
        {[&]() { mirror.slotDevConfStatusNotify(1); }, true},
        {[&]() { mirror.slotDevConfStatusNotify(0); }, false},
        {[&]() { mirror.slotUpdateChairManNotify(1); }, true},
        {[&]() { mirror.slotUpdateChairManNotify(0); }, true},
        {[&]() { mirror.slotDevConfStatusNotify(2); }, false},
        {[&]() { mirror.slotDevConfStatusNotify(1); }, true},
    };
    for (const Visibility &v : visibility) {
        v.notice();
        EXPECT_EQ(leave->isVisibleTo(p), v.shown);
    }

    struct Row {
        const char *what;
        int chairman;
        bool endTicked;
        bool accept;
        uint32_t type;  // request sent when accepted
    };
    const Row rows[] = {
        {"chairman cancels", 1, true, false, 0},
        {"chairman ends", 1, true, true, kCtrlEnd},
        {"chairman leaves", 1, false, true, kCtrlLeave},
        {"member leaves", 0, false, true, kCtrlLeave},
    };
    size_t sent = ConfCtrlCount(s);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        mirror.slotUpdateChairManNotify(row.chairman);
        bool asked = false;
        WhenShown<ReConfirmation>(&mirror, [&](ReConfirmation *d) {
            asked = true;
            EXPECT_EQ(d->labelTitle->text().toStdString(), "Are you sure you want to leave the meeting? ");
            EXPECT_EQ(d->widgetIsChair->isVisibleTo(d), row.chairman != 0);
            d->leavecheckBox->setChecked(row.endTicked);
            QTest::mouseClick(row.accept ? d->pushButtonReOK : d->pushButtonReCancel, Qt::LeftButton);
        });
        QTest::mouseClick(leave, Qt::LeftButton);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(s.log.Contains("TheMeeting_clicked:hoststatus:"));
        if (row.accept) {
            ConfCtrl c{};
            ASSERT_TRUE(NextConfCtrl(s, sent, &c));
            ++sent;
            EXPECT_EQ(c.type, row.type);
        }
    }
    // The cancelled question sent nothing: one request per accepted row.
    EXPECT_EQ(ConfCtrlCount(s), sent);
}

// Single notices: the speaker state shows 0 without losing the volume;
// the brightness, annotation, home and back states.
PANEL_CASE(SingleNoticesUpdateTheirControl)
{
    Room r;
    ASSERT_NO_FATAL_FAILURE(r.Start());
    MirrorCastDialog *p = r.panel;
    QSlider *volume = p->horizontalSliderVolumes;
    p->HandleUpdateSpeakerVolumeNotify(9);
    EXPECT_EQ(volume->value(), 9);
    p->HandleUpdateSpeakerMuteNotify(false);
    EXPECT_EQ(volume->value(), 0);
    p->HandleUpdateSpeakerMuteNotify(true);
    EXPECT_EQ(volume->value(), 9);
    p->HandleRemoteBrightnessStatusNotify(70);
    EXPECT_EQ(p->horizontalSliderMirrorLuma->value(), 70);

    struct Row {
        const char *what;
        void (MirrorCastDialog::*handler)(int);
        void (MirrorCastDialog::*signal)(bool);
    };
    const Row rows[] = {
        {"annotation", &MirrorCastDialog::HandleRemoteAnnotationStatusNotify, &MirrorCastDialog::signalMark},
        {"home", &MirrorCastDialog::HandleRemoteHomeStatusNotify, &MirrorCastDialog::signalHome},
        {"back", &MirrorCastDialog::HandleRemoteBackStatusNotify, &MirrorCastDialog::signalBack},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QSignalSpy spy(p, row.signal);
        for (int value : {1, 0, 2}) {
            (p->*row.handler)(value);
            ASSERT_FALSE(spy.isEmpty());
            EXPECT_EQ(spy.takeLast().at(0).toBool(), value != 0);
        }
    }
}

// Escape asks the mirror window to leave full screen; the panel stays.
PANEL_CASE(EscapeOnlyAsksToLeaveFullScreen)
{
    Room r;
    ASSERT_NO_FATAL_FAILURE(r.Start());
    QSignalSpy normal(r.panel, &MirrorCastDialog::signalShowNormal);
    QTest::keyClick(r.panel, Qt::Key_A);
    EXPECT_EQ(normal.size(), 0);
    QTest::keyClick(r.panel, Qt::Key_Escape);
    EXPECT_EQ(normal.size(), 1);
    EXPECT_TRUE(r.panel->isVisible());
}

SESSION_TEST_MAIN()
