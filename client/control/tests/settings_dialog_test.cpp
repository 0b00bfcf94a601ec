// The settings window over the real facade, projection client and main
// window, against the endpoint stand-in: the screens the X server reports
// (XRandR monitors, split with xrandr --setmonitor) and the chosen one in the
// share, the stored settings and what Save stores and sends, the language
// restart and the screen thumbnails' files. Each case runs in a child with
// its own install tree and home (window_session.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bubble_dialog.h"
#include "config.h"
#include "gui_test_support.h"
#include "main_window.h"
#include "nuvi_testing.h"
#include "om_log_client.h"
#include "pc_cfg.h"
#include "pc_media_face.h"
#include "pontivar_sdk_log.h"
#include "pontivar_types.h"
#include "re_confirmation.h"
#include "setting_dialog.h"
#include "share_event_types.h"
#include "small_widgets.h"
#include "pc_media_events.h"
#include "pc_media_terminal.h"
#include "test_home.h"
#include "window_session.h"

TEST_HOME_PREINIT();

namespace {

using namespace window_session;
using nuvi::testing::RunProgram;
using nuvi::testing::WaitFor;

constexpr const char *kOwnDisplay = gui_test::kUseDisplayEnv;

// The child's cache folder lies in its own home.
void UseOwnCacheHome()
{
    const std::string cache = std::string(std::getenv("HOME")) + "/.cache";
    ASSERT_EQ(0, setenv("XDG_CACHE_HOME", cache.c_str(), 1));
}

SettingDialog *Dialog(const Session &s)
{
    return s.window->findChild<SettingDialog *>();
}

// The dialog's screen reads still to come, one per screen notice.
int PendingScreenReads(const SettingDialog *d)
{
    int n = 0;
    for (QTimer *t : d->findChildren<QTimer *>()) {
        n += t->isActive() && t->interval() == 1000 ? 1 : 0;
    }
    return n;
}

// Opens the settings as the menu's "Setting" entry does, once the screen
// notices that came before (the engine's first reports of the monitors) have
// been read.
SettingDialog *OpenSettings(Session &s)
{
    SettingDialog *d = Dialog(s);
    EXPECT_NE(d, nullptr);
    if (d == nullptr) {
        return nullptr;
    }
    EXPECT_TRUE(Until([d]() { return PendingScreenReads(d) == 0; }));
    // Shown at once with the kept screens, then with those the share
    // service lists now.
    const int applied = s.log.Count("setting screens applied");
    s.window->slotSetting();
    EXPECT_TRUE(Until([d]() { return d->isVisible(); }));
    EXPECT_TRUE(Until([&s, applied]() { return s.log.Count("setting screens applied") > applied; }));
    return d;
}

// The button's picture as it draws it at the design size.
QImage PictureOf(const QPushButton *button)
{
    return button->icon().pixmap(QSize(128, 72)).toImage();
}

QImage DefaultPicture(int screenType)
{
    return QIcon(QPixmap(QStringLiteral(":image/images/def_snapshot_%1.png").arg(screenType)))
        .pixmap(QSize(128, 72))
        .toImage();
}

// A tile's picture above and in the band along its bottom where the tile
// names its monitor (18 of 72 design pixels).
const QRect kAboveCaption(0, 0, 128, 54);
const QRect kCaption(0, 54, 128, 18);

// The tile shows the screen's default picture (above its caption).
bool ShowsDefaultPicture(const QPushButton *button, int screenType)
{
    return PictureOf(button).copy(kAboveCaption) == DefaultPicture(screenType).copy(kAboveCaption);
}

// The tile shows the default picture once its thumbnail has been asked for
// and refused (no snapshot stream takes pictures in this build).
bool ShowsDefaultPictureSoon(const QPushButton *button, int screenType)
{
    return Until([=]() { return ShowsDefaultPicture(button, screenType); });
}

// The screen the share is to show, as the settings stored it.
u32 DisplayScreen()
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    return cfg != nullptr ? __atomic_load_n(&cfg->displayScreen, __ATOMIC_RELAXED) : ~0u;
}

// The screen type the share captures: while sharing, the full-screen check
// counts the linked screens each second, and with two the display screen
// counts.
bool UntilSharedScreenType(u32 type)
{
    return Until([type]() { return ProjectionClientGetScreenType() == type; });
}

// The tile names its monitor: the tip, and a caption over the picture.
void ExpectNamesMonitor(const QPushButton *button, int screenType, const char *geometry)
{
    EXPECT_EQ(QString::fromLatin1(geometry), button->toolTip()) << button->objectName().toStdString();
    EXPECT_NE(PictureOf(button).copy(kCaption), DefaultPicture(screenType).copy(kCaption))
        << "no caption on " << button->objectName().toStdString();
}


// An Xvfb with two X screens, the first split into two monitors; Qt's
// desktop counts the X screens, XRandR lists the monitors of the first.
// Kept without a client (-noreset), so the monitors stay for the child.
class TwoScreenXServer {
public:
    ~TwoScreenXServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool Start()
    {
        const int first = 160 + static_cast<int>(getpid() % 60);
        for (int i = 0; i < 60 && m_pid <= 0; ++i) {
            const int n = 160 + (first - 160 + i) % 60;
            const std::string number = std::to_string(n);
            if (access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0 ||
                access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0) {
                continue;
            }
            m_display = ":" + number;
            m_pid = fork();
            if (m_pid == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execlp("Xvfb", "Xvfb", m_display.c_str(), "-screen", "0", "1920x1080x24", "-screen", "1",
                       "1920x1080x24", "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
                _exit(127);
            }
            std::string out;
            if (!WaitFor([&]() { return RunProgram({"xdpyinfo", "-display", m_display}, &out); },
                         std::chrono::seconds(10))) {
                kill(m_pid, SIGTERM);
                waitpid(m_pid, nullptr, 0);
                m_pid = -1;
            }
        }
        if (m_pid <= 0) {
            return false;
        }
        std::string out;
        return RunProgram({"xrandr", "-display", m_display, "--setmonitor", "left", "960/254x1080/286+0+0", "screen"},
                          &out) &&
               RunProgram({"xrandr", "-display", m_display, "--setmonitor", "right", "960/254x1080/286+960+0", "none"},
                          &out);
    }

    const std::string &display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// "key=value" lines of xdotool's --shell output.
std::map<std::string, long> ShellValues(const std::vector<std::string> &argv)
{
    std::map<std::string, long> values;
    std::string out;
    if (!RunProgram(argv, &out)) {
        return values;
    }
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            values[line.substr(0, eq)] = std::strtol(line.c_str() + eq + 1, nullptr, 10);
        }
    }
    return values;
}

// The X server's own idea of a window's place and size.
QRect XGeometry(WId window)
{
    std::map<std::string, long> g =
        ShellValues({"xdotool", "getwindowgeometry", "--shell", std::to_string(static_cast<unsigned long>(window))});
    return QRect(static_cast<int>(g["X"]), static_cast<int>(g["Y"]), static_cast<int>(g["WIDTH"]),
                 static_cast<int>(g["HEIGHT"]));
}

QPoint XPointer()
{
    std::map<std::string, long> p = ShellValues({"xdotool", "getmouselocation", "--shell"});
    return QPoint(static_cast<int>(p["X"]), static_cast<int>(p["Y"]));
}

// The X screen around area, with the pointer (which screen grabs leave out)
// drawn as a red-edged arrow whose tip is the pointer's spot.
void ScreenShotWithPointer(const QRect &area, const QPoint &pointer, const char *name)
{
    QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    QPainter painter(&shot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::red, 1.5));
    painter.setBrush(Qt::white);
    const QPointF at = pointer - area.topLeft();
    const QPointF arrow[] = {at, at + QPointF(0, 16), at + QPointF(4, 12), at + QPointF(7, 18),
                             at + QPointF(9, 17), at + QPointF(6, 11), at + QPointF(11, 11)};
    painter.drawPolygon(arrow, 7);
    painter.end();
    EXPECT_TRUE(shot.save(QString::fromStdString(gui_test::ArtifactDir() + name))) << name;
}

}  // namespace

// Under a window manager the pointer resting on the ultrasound help icon
// shows the tip once: the tip stands below the icon, its arrow at the icon's
// bottom centre, leaves the icon and the pointer uncovered and takes neither
// input nor the focus. Leaving the icon hides it.
SESSION_CASE_WITH(Settings, UltrasoundTipShownOnceUnderAWindowManager, {{kOwnDisplay, "0"}})
{
    UseOwnCacheHome();
    gui_test::WindowManager wm;
    ASSERT_TRUE(wm.Start());
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingDialog *d = OpenSettings(s);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(gui_test::WaitExposed(d));
    ASSERT_FALSE(d->ultrasonicWaveShare->isHidden());
    QLabel *icon = d->labalUltrasonicWaveHelp;
    QRect iconRect;
    QPoint onIcon;
    // Shows of the tip, as the base dialog logs them.
    const std::string shown = "name:  \"BubbleDialogClass\" QEvent::Show";
    s.log.Clear();
    // The pointer onto the icon, and again should the window manager move
    // the dialog after it was first shown.
    ASSERT_TRUE(Until([&]() {
        const QRect now(icon->mapToGlobal(QPoint(0, 0)), icon->size());
        if (now != iconRect) {
            iconRect = now;
            onIcon = iconRect.center();
            (void)RunProgram({"xdotool", "mousemove", std::to_string(onIcon.x()), std::to_string(onIcon.y())});
        }
        return s.log.Count(shown) >= 1;
    }));
    // Resting on the icon: no second show within 5 s.
    EXPECT_FALSE(Until([&]() { return s.log.Count(shown) > 1; }, 5000)) << s.log.Count(shown) << " shows";
    EXPECT_EQ(1, s.log.Count(shown));
    BubbleDialog *tip = d->findChild<BubbleDialog *>();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    const QPoint pointer = XPointer();
    EXPECT_EQ(onIcon, pointer);
    // The X window of the tip as it stands now (the widget's own id goes
    // stale when Qt makes the window anew).
    ASSERT_NE(tip->windowHandle(), nullptr);
    const WId tipWindow = tip->windowHandle()->winId();
    const QRect placed = XGeometry(tipWindow);
    EXPECT_GT(placed.top(), iconRect.bottom()) << "the tip covers the icon";
    EXPECT_FALSE(placed.contains(pointer)) << "the tip covers the pointer";
    EXPECT_EQ(QPoint(iconRect.center().x(), iconRect.bottom()), placed.topLeft() + tip->getArrowOffset());
    EXPECT_NE(std::to_string(static_cast<unsigned long>(tipWindow)), [] {
        std::string out;
        (void)RunProgram({"xdotool", "getactivewindow"}, &out);
        return out.substr(0, out.find('\n'));
    }()) << "the tip took the focus";
    ScreenShotWithPointer(d->frameGeometry().united(placed).adjusted(-20, -20, 20, 20), pointer,
                          "settings_ultrasound_tip_under_openbox.png");
    // Off the icon: hidden.
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", std::to_string(iconRect.right() + 60),
                            std::to_string(iconRect.top() - 30)}));
    EXPECT_TRUE(Until([tip]() { return !tip->isVisible(); }));
}

// The screen list is the screen-in device's: one record per screen input of
// the engine, never more than the list holds. A monitor the engine's screen
// monitor saw is linked, the first as the primary; a third monitor has no
// input; an input whose monitor went is no longer linked.
SESSION_CASE_WITH(ScreenList, EngineScreensAreListedWithinTheCapacity, {{kOwnDisplay, "0"}})
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(SetMonitors({"640/169x1080/286+0+0", "640/169x1080/286+640+0", "640/169x1080/286+1280+0"}));
    ASSERT_TRUE(UntilScreensListed({"640x1080+0+0", "640x1080+640+0"}));
    PontivarScreenCaptureInfo list[5];
    std::memset(list, 0xab, sizeof(list));
    ASSERT_EQ(0u, ProjectionClientCapGetScreenInfo(list, 1));
    const PontivarScreenCaptureInfo first{1, 0, 0, 640, 1080, 0, 1};
    EXPECT_EQ(0, std::memcmp(&list[0], &first, sizeof(first)));
    const unsigned char *past = reinterpret_cast<const unsigned char *>(&list[1]);
    for (size_t i = 0; i < 4 * sizeof(PontivarScreenCaptureInfo); ++i) {
        ASSERT_EQ(0xab, past[i]) << "written past the capacity at byte " << i;
    }
    ASSERT_EQ(0u, ProjectionClientCapGetScreenInfo(list, 5));
    const PontivarScreenCaptureInfo second{1, 640, 0, 640, 1080, 1, 1};
    EXPECT_EQ(0, std::memcmp(&list[1], &second, sizeof(second)));
    const PontivarScreenCaptureInfo zero{};
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(0, std::memcmp(&list[i], &zero, sizeof(zero))) << i;
    }
    // Back to one monitor: the second input is listed, no longer linked.
    for (const char *gone : {"monitor1", "monitor2"}) {
        std::string out;
        ASSERT_TRUE(RunProgram({"xrandr", "-display", std::getenv("DISPLAY"), "--delmonitor", gone}, &out));
    }
    ASSERT_TRUE(UntilScreensListed({"640x1080+0+0"}));
    ASSERT_EQ(0u, ProjectionClientCapGetScreenInfo(list, 5));
    EXPECT_EQ(640u, list[0].width);
    EXPECT_NE(1u, list[1].linkState);
    EXPECT_EQ(1u, list[1].screenType);
}

// The dialog lists the two monitors of the split screen with the default
// pictures; the chosen one becomes the display screen of the share.
void Settings_ChosenScreenReachesTheShareBody();
TEST(Settings, ChosenScreenReachesTheShare)
{
    if (!gui_test::InChild()) {
        TwoScreenXServer server;
        ASSERT_TRUE(server.Start());
        RunCase("Settings", "ChosenScreenReachesTheShare", {{"DISPLAY", server.display()}});
        return;
    }
    Settings_ChosenScreenReachesTheShareBody();
}
void Settings_ChosenScreenReachesTheShareBody()
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_TRUE(UntilScreensListed({"960x1080+0+0", "960x1080+960+0"}));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    SettingDialog *d = OpenSettings(s);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(s.log.Contains("primary screen geometry: "));
    EXPECT_FALSE(d->widgetScreen->isHidden());
    EXPECT_TRUE(d->pushButtonLeftScreen->isVisible());
    // The window learns of the second monitor by its plug report, which may come after the dialog opened.
    EXPECT_TRUE(Until([d]() { return d->pushButtonRightScreen->isVisible(); }));
    EXPECT_TRUE(ShowsDefaultPictureSoon(d->pushButtonLeftScreen, 0));
    EXPECT_TRUE(ShowsDefaultPictureSoon(d->pushButtonRightScreen, 1));
    ExpectNamesMonitor(d->pushButtonLeftScreen, 0, "960x1080+0+0");
    ExpectNamesMonitor(d->pushButtonRightScreen, 1, "960x1080+960+0");
    Shot(d, "settings_two_screens_1920x1080.png");

    QTest::mouseClick(d->pushButtonRightScreen, Qt::LeftButton);
    EXPECT_EQ(1u, d->chosenScreen());
    QTest::mouseClick(d->pushButtonOK, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(1u, Config::GetInstance()->getDataConfig().chooseScreen);
    EXPECT_EQ(1u, DisplayScreen());
    ASSERT_NO_FATAL_FAILURE(s.Share());
    EXPECT_TRUE(UntilSharedScreenType(1));
    // The left one, chosen while sharing.
    OpenSettings(s);
    EXPECT_EQ(1u, d->chosenScreen());
    QTest::mouseClick(d->pushButtonLeftScreen, Qt::LeftButton);
    QTest::mouseClick(d->pushButtonOK, Qt::LeftButton);
    EXPECT_EQ(0u, Config::GetInstance()->getDataConfig().chooseScreen);
    EXPECT_EQ(0u, DisplayScreen());
    EXPECT_EQ(0u, ProjectionClientGetScreenType());
}

// One output split into two monitors of their own widths: Qt counts one
// screen, the share service two. Each tile names its monitor, and the one
// chosen in the settings is the one the share's screen record names (the
// monitor to capture, with the primary's size beside it).
SESSION_CASE_WITH(Settings, MonitorChosenOnASplitOutputIsTheSharedOne, {{kOwnDisplay, "0"}})
{
    UseOwnCacheHome();
    ASSERT_NO_FATAL_FAILURE(SetMonitors({"1280/338x1080/286+0+0", "640/169x1080/286+1280+0"}));
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_TRUE(UntilScreensListed({"1280x1080+0+0", "640x1080+1280+0"}));
    ASSERT_EQ(1, QGuiApplication::screens().size());
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    SettingDialog *d = OpenSettings(s);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->pushButtonRightScreen->isVisible());
    ExpectNamesMonitor(d->pushButtonLeftScreen, 0, "1280x1080+0+0");
    ExpectNamesMonitor(d->pushButtonRightScreen, 1, "640x1080+1280+0");
    Shot(d, "settings_split_output_tiles.png");
    auto expectRecord = [](u32 screenId, u32 width) {
        ZirScreenInfoS record;
        std::memset(&record, 0xff, sizeof(record));
        CaptureScreenInfoCallback(&record);
        EXPECT_EQ(screenId, record.screenId);
        EXPECT_EQ(width, record.width);
        EXPECT_EQ(1080u, record.height);
        EXPECT_EQ(1280u, record.mainWidth);
        EXPECT_EQ(1080u, record.mainHeight);
    };

    // The second monitor, chosen before the share.
    QTest::mouseClick(d->pushButtonRightScreen, Qt::LeftButton);
    ExpectNamesMonitor(d->pushButtonLeftScreen, 0, "1280x1080+0+0");
    ExpectNamesMonitor(d->pushButtonRightScreen, 1, "640x1080+1280+0");
    Shot(d, "settings_split_output_second_chosen.png");
    QTest::mouseClick(d->pushButtonOK, Qt::LeftButton);
    ASSERT_EQ(1u, Config::GetInstance()->getDataConfig().chooseScreen);
    ASSERT_NO_FATAL_FAILURE(s.Share());
    EXPECT_TRUE(UntilSharedScreenType(1));
    expectRecord(1, 640);
    // The first, chosen while sharing.
    OpenSettings(s);
    QTest::mouseClick(d->pushButtonLeftScreen, Qt::LeftButton);
    QTest::mouseClick(d->pushButtonOK, Qt::LeftButton);
    EXPECT_EQ(0u, ProjectionClientGetScreenType());
    expectRecord(0, 1280);
}

// The right-hand monitor listed first (the share service's primary): the
// tiles still read left to right, "1" on the left monitor, and a choice
// names the same monitor as before: the default is the primary one, on the
// right; the left tile picks the extended one.
SESSION_CASE_WITH(Settings, TilesReadLeftToRightWhateverTheListOrder, {{kOwnDisplay, "0"}})
{
    UseOwnCacheHome();
    ASSERT_NO_FATAL_FAILURE(SetMonitors({"960/254x1080/286+960+0", "960/254x1080/286+0+0"}));
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_TRUE(UntilScreensListed({"960x1080+960+0", "960x1080+0+0"}));
    // The window's first list, read before the engine reported the monitors,
    // left the choice of its one screen in the dialog: an opening with the
    // engine's list settles it, the next one starts from the stored choice.
    SettingDialog *d = OpenSettings(s);
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->pushButtonCancel, Qt::LeftButton);
    ASSERT_EQ(d, OpenSettings(s));
    ASSERT_TRUE(d->pushButtonRightScreen->isVisible());
    ExpectNamesMonitor(d->pushButtonLeftScreen, 0, "960x1080+0+0");
    ExpectNamesMonitor(d->pushButtonRightScreen, 1, "960x1080+960+0");
    EXPECT_TRUE(ShowsDefaultPictureSoon(d->pushButtonLeftScreen, 0));
    EXPECT_TRUE(ShowsDefaultPictureSoon(d->pushButtonRightScreen, 1));
    EXPECT_EQ(0u, d->chosenScreen()) << "the default is the primary monitor";
    Shot(d, "settings_tiles_left_to_right.png");

    QTest::mouseClick(d->pushButtonLeftScreen, Qt::LeftButton);
    EXPECT_EQ(1u, d->chosenScreen());
    QTest::mouseClick(d->pushButtonOK, Qt::LeftButton);
    EXPECT_EQ(1u, Config::GetInstance()->getDataConfig().chooseScreen);
    EXPECT_EQ(1u, DisplayScreen());
    // Opened again: the left tile is the chosen one.
    OpenSettings(s);
    EXPECT_EQ(1u, d->chosenScreen());
    EXPECT_NE(d->pushButtonLeftScreen->styleSheet(), d->pushButtonRightScreen->styleSheet());
    EXPECT_TRUE(d->pushButtonLeftScreen->styleSheet().contains(QLatin1String("#0D94FF")));
    Shot(d, "settings_tiles_left_chosen.png");
}

// The language list, opened, lies below its box, over nothing but its own
// rows: the "Close button" row above stays uncovered, and no row of the
// window shows through the list.
SESSION_CASE(Settings, OpenLanguageListCoversNoOtherRow)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingDialog *d = OpenSettings(s);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(gui_test::WaitExposed(d));
    QComboBox *box = d->comboBoxLanguage;
    box->showPopup();
    QWidget *popup = box->view()->window();
    ASSERT_TRUE(Until([popup]() { return popup->isVisible(); }));
    QTest::qWait(100);
    const QRect list = popup->frameGeometry();
    const QRect boxRect(box->mapToGlobal(QPoint(0, 0)), box->size());
    const QRect closeRow(d->radioButtonCloseAndExit->mapToGlobal(QPoint(0, 0)), d->radioButtonCloseAndExit->size());
    EXPECT_GE(list.top(), boxRect.bottom() - 1) << "the list starts at " << list.top() << ", the box ends at "
                                                 << boxRect.bottom();
    EXPECT_FALSE(list.intersects(closeRow)) << "the list covers the close-button row";
    ScreenShot(d, "settings_language_list_open.png");
    box->hidePopup();
}

// The same split on a small desktop: both screens offered.
SESSION_CASE_WITH(Settings, SplitScreenAt1024x768, {{kOwnDisplay, "0"}, {gui_test::kScreenEnv, "1024x768"}})
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(SetMonitors({"512/135x768/203+0+0", "512/135x768/203+512+0"}));
    ASSERT_TRUE(UntilScreensListed({"512x768+0+0", "512x768+512+0"}));
    SettingDialog *d = OpenSettings(s);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Until([d]() { return d->pushButtonRightScreen->isVisible(); }));  // after the plug report
    EXPECT_TRUE(ShowsDefaultPictureSoon(d->pushButtonRightScreen, 1));
    ExpectNamesMonitor(d->pushButtonRightScreen, 1, "512x768+512+0");
    EXPECT_LE(d->frameGeometry().bottom(), 768);
    Shot(d, "settings_two_screens_1024x768.png");
    ScreenShot(d, "settings_over_main_window_1024x768.png");
}

// Screens by what the share service reports: mirrored monitors count as one,
// which is chosen at once and stored on Save.
SESSION_CASE_WITH(Settings, MirroredMonitorsCountAsOneScreen, {{kOwnDisplay, "0"}})
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(SetMonitors({"1920/508x1080/286+0+0", "1920/508x1080/286+0+0"}));
    ASSERT_TRUE(UntilScreensListed({"1920x1080+0+0", "1920x1080+0+0"}));
    Config::GetInstance()->setChooseScreen(1);
    SettingDialog *d = OpenSettings(s);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->pushButtonLeftScreen->isVisible());
    EXPECT_FALSE(d->pushButtonRightScreen->isVisible());
    EXPECT_EQ(0u, d->chosenScreen());
    EXPECT_EQ(1u, Config::GetInstance()->getDataConfig().chooseScreen) << "stored before Save";
    EXPECT_TRUE(ShowsDefaultPictureSoon(d->pushButtonLeftScreen, 0));
    ExpectNamesMonitor(d->pushButtonLeftScreen, 0, "1920x1080+0+0");
    Shot(d, "settings_one_screen.png");
    QTest::mouseClick(d->pushButtonOK, Qt::LeftButton);
    EXPECT_EQ(0u, Config::GetInstance()->getDataConfig().chooseScreen);
}

// Opening the settings and leaving them without Save writes nothing, whatever
// the screens leave to choose: APConfig.ini is not made when it was missing
// and keeps its bytes when it was there.
SESSION_CASE(Settings, OpeningWithoutSaveWritesNothing)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingDialog *d = Dialog(s);
    ASSERT_NE(d, nullptr);
    const std::string file = s.userConfig() + "APConfig.ini";
    struct Row {
        const char *name;
        int stored;  // screen choice stored first, -1: no file
    };
    const Row rows[] = {
        {"nothing stored", -1},
        {"one screen, the extended one stored", 1},
        {"the primary one stored", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        if (r.stored >= 0) {
            Config::GetInstance()->setChooseScreen(static_cast<unsigned>(r.stored));
            ASSERT_TRUE(nuvi::testing::FileExists(file));
        } else {
            // Start-up wrote the file; the store holds choice 0.
            ASSERT_EQ(0u, Config::GetInstance()->getDataConfig().chooseScreen);
            ASSERT_EQ(0, unlink(file.c_str()));
        }
        const std::string before = nuvi::testing::ReadFile(file);
        for (QPushButton *leave : {d->pushButtonCancel, d->pushButtonExit}) {
            const int applied = s.log.Count("setting screens applied");
            s.window->slotSetting();
            ASSERT_TRUE(Until([d]() { return d->isVisible(); }));
            ASSERT_TRUE(Until([&s, applied]() { return s.log.Count("setting screens applied") > applied; }));
            // One screen: the primary one is chosen, whatever was stored.
            EXPECT_EQ(0u, d->chosenScreen());
            if (r.stored < 0 && leave == d->pushButtonCancel) {
                Shot(d, "settings_opened_nothing_stored.png");
            }
            QTest::mouseClick(leave, Qt::LeftButton);
            EXPECT_FALSE(d->isVisible());
            EXPECT_EQ(r.stored >= 0, nuvi::testing::FileExists(file)) << leave->objectName().toStdString();
            EXPECT_EQ(before, nuvi::testing::ReadFile(file)) << leave->objectName().toStdString();
        }
    }
}

// The mouse display follows the endpoint's support flags. Save stores and
// sends (255 laser pointer, 252 cursor) what a shown row shows; a hidden row
// keeps the stored choice, whichever way the box was forced, and sends its
// shape.
SESSION_CASE(Settings, MouseDisplayFollowsTheEndpointsSupport)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingDialog *d = Dialog(s);
    ASSERT_NE(d, nullptr);
    struct Row {
        bool supportMouse, supportChoice;
        unsigned stored;
        bool shown;
        int index;
        bool enabled;
        unsigned saved;
        const char *sent;
    };
    const Row rows[] = {
        // Not sharing and no mouse-shape support from this build's media
        // side: the row is not offered.
        {true, true, 1, false, 1, true, 1, "SetMouseShape 252"},
        {true, true, 0, false, 0, true, 0, "SetMouseShape 255"},
        {true, false, 1, false, 0, false, 1, "SetMouseShape 252"},
        {false, true, 0, false, 1, false, 0, "SetMouseShape 255"},
        {false, false, 0, false, 1, false, 0, "SetMouseShape 255"},
        // The row shown, as with a media side that supports mouse shapes.
        {true, true, 1, true, 1, true, 1, "SetMouseShape 252"},
        {true, true, 0, true, 0, true, 0, "SetMouseShape 255"},
        {true, false, 1, true, 0, false, 0, "SetMouseShape 255"},
        {false, true, 0, true, 1, false, 1, "SetMouseShape 252"},
    };
    std::string log = s.SdkLog();
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.supportMouse) + std::to_string(r.supportChoice) + std::to_string(r.stored) +
                     (r.shown ? " shown" : " hidden"));
        Config::GetInstance()->setCursorChoice(r.stored);
        const int applied = s.log.Count(" setComboBoxCursor m_isSupportMouse ");
        emit s.window->signalDeviceTypeIsSupportMouse(r.supportMouse);
        emit s.window->signalMouseSupportChoice(r.supportChoice);
        ASSERT_TRUE(Until([&]() { return s.log.Count(" setComboBoxCursor m_isSupportMouse ") == applied + 2; }));
        s.window->slotSetting();
        ASSERT_TRUE(Until([d]() { return d->isVisible(); }));
        ASSERT_TRUE(d->widgetMouse->isHidden());
        if (r.shown) {
            d->widgetMouse->show();
            d->showDialog();
            Shot(d, "settings_mouse_display_shown.png");
        } else if (r.index != static_cast<int>(r.stored)) {
            Shot(d, "settings_mouse_display_hidden.png");
        }
        EXPECT_EQ(r.index, d->comboBoxCursor->currentIndex());
        EXPECT_EQ(r.enabled, d->comboBoxCursor->isEnabled());
        const int before = Occurrences(log, r.sent);
        QTest::mouseClick(d->pushButtonOK, Qt::LeftButton);
        EXPECT_EQ(r.saved, Config::GetInstance()->getDataConfig().cursorChoice);
        log = s.SdkLog();
        EXPECT_EQ(before + 1, Occurrences(log, r.sent));
    }
}

// The language box shows the stored language; Save stores 1 or 2; a change
// asks to restart, and "Restart later" keeps the program running.
SESSION_CASE(Settings, LanguageIsStoredAndRestartLaterKeepsRunning)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    SettingDialog *d = Dialog(s);
    ASSERT_NE(d, nullptr);
    struct Row {
        int stored;
        int shown;  // index of the box
        int chosen;
        int saved;
        bool asked;
    };
    const Row rows[] = {
        {1, 0, 0, 1, false},
        {2, 1, 1, 2, false},
        {1, 0, 1, 2, true},
        {2, 1, 0, 1, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.stored) + " -> " + std::to_string(r.saved));
        Config::GetInstance()->setLanguage(r.stored);
        s.window->slotSetting();
        ASSERT_TRUE(Until([d]() { return d->isVisible(); }));
        EXPECT_EQ(r.shown, d->comboBoxLanguage->currentIndex());
        EXPECT_EQ(QStringLiteral("  简体中文"), d->comboBoxLanguage->itemText(0));
        EXPECT_EQ(QStringLiteral("  English"), d->comboBoxLanguage->itemText(1));
        d->comboBoxLanguage->setCurrentIndex(r.chosen);
        bool asked = false;
        WhenShown<ReConfirmation>(d, [&asked](ReConfirmation *q) {
            asked = true;
            Shot(q, "settings_restart_question.png");
            q->reject();  // "Restart later"
        });
        QTest::mouseClick(d->pushButtonOK, Qt::LeftButton);
        EXPECT_EQ(r.asked, asked);
        EXPECT_EQ(r.saved, Config::GetInstance()->getDataConfig().language);
        EXPECT_FALSE(d->isVisible());
        // The poll of a question that never came goes with it.
        for (QTimer *poll : d->findChildren<QTimer *>()) {
            if (poll->interval() == 20) {
                poll->deleteLater();
            }
        }
    }
    // Still connected: no restart ran.
    EXPECT_EQ(1, s.window->stackedWidget->currentIndex());
    EXPECT_EQ(0u, s.ep->FrameCount(endpoint::kMsgQuit));
}

// An accepted language change disconnects and ends the event loop with
// 9527: once the disconnect result came, or after the bound without one.
void RestartNow(Session &s, const std::function<void(bool disconnected)> &check)
{
    SettingDialog *d = Dialog(s);
    ASSERT_NE(d, nullptr);
    Config::GetInstance()->setLanguage(2);
    s.window->slotSetting();
    ASSERT_TRUE(Until([d]() { return d->isVisible(); }));
    d->comboBoxLanguage->setCurrentIndex(0);
    WhenShown<ReConfirmation>(d, [](ReConfirmation *q) { q->accept(); });  // "Restart now"
    // The dialog outlives this call and may signal again (the session's end
    // disconnects): the flag is shared with the connection, not on this stack.
    auto disconnected = std::make_shared<bool>(false);
    QObject::connect(d, &SettingDialog::signalDisconnect, d, [disconnected]() { *disconnected = true; });
    QTimer::singleShot(0, d->pushButtonOK, [d]() { QTest::mouseClick(d->pushButtonOK, Qt::LeftButton); });
    EXPECT_EQ(9527, QApplication::exec());
    EXPECT_EQ(1, Config::GetInstance()->getDataConfig().language);
    check(*disconnected);
}

SESSION_CASE(Settings, RestartNowEndsWithTheRestartStatusAfterTheDisconnect)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    RestartNow(s, [&s](bool disconnected) {
        EXPECT_EQ(1u, s.ep->FrameCount(endpoint::kMsgQuit));
        EXPECT_TRUE(disconnected) << "ended before the disconnect result";
    });
}

SESSION_CASE(Settings, RestartNowWithoutADisconnectResultEndsByItsBound)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    // No disconnect result reaches the window.
    SettingDialog *d = Dialog(s);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QObject::disconnect(s.window, &MainWindow::signalQuit, d, &SettingDialog::slotDisconnect));
    RestartNow(s, [&s](bool disconnected) {
        EXPECT_EQ(0u, s.ep->FrameCount(endpoint::kMsgQuit));
        EXPECT_FALSE(disconnected);
    });
}

// Cancel (or the close button) keeps nothing: the next opening shows the
// stored values.
SESSION_CASE(Settings, CancelThenReopenShowsTheStoredValues)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingDialog *d = Dialog(s);
    ASSERT_NE(d, nullptr);
    Config *config = Config::GetInstance();
    config->setClosebutton(1);
    config->setAutoHide(true);
    config->setLanguage(2);
    for (QPushButton *leave : {d->pushButtonCancel, d->pushButtonExit}) {
        SCOPED_TRACE(leave->objectName().toStdString());
        s.window->slotSetting();
        ASSERT_TRUE(Until([d]() { return d->isVisible(); }));
        EXPECT_TRUE(d->radioButtonCloseToMin->isChecked());
        EXPECT_TRUE(d->checkBoxAutoHide->isChecked());
        EXPECT_EQ(1, d->comboBoxLanguage->currentIndex());
        QTest::mouseClick(d->radioButtonCloseAndExit, Qt::LeftButton);
        QTest::mouseClick(d->checkBoxAutoHide, Qt::LeftButton);
        d->comboBoxLanguage->setCurrentIndex(0);
        ASSERT_TRUE(d->radioButtonCloseAndExit->isChecked());
        QTest::mouseClick(leave, Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(1u, config->getDataConfig().closebutton);
        EXPECT_TRUE(config->getDataConfig().autohide);
        EXPECT_EQ(2, config->getDataConfig().language);
    }
    s.window->slotSetting();
    ASSERT_TRUE(Until([d]() { return d->isVisible(); }));
    EXPECT_TRUE(d->radioButtonCloseToMin->isChecked());
    // Save stores what the controls show.
    QTest::mouseClick(d->radioButtonCloseAndExit, Qt::LeftButton);
    QTest::mouseClick(d->checkBoxAutoHide, Qt::LeftButton);
    QTest::mouseClick(d->pushButtonOK, Qt::LeftButton);
    EXPECT_EQ(0u, config->getDataConfig().closebutton);
    EXPECT_FALSE(config->getDataConfig().autohide);
}

// Ultrasonic discovery: an unchanged switch calls nothing; on starts a scan
// only while no endpoint is connected; off stops it; without support the
// row is hidden and nothing is stored.
SESSION_CASE(Settings, UltrasoundSwitchStartsAScanOnlyWhileNotConnected)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingDialog *d = Dialog(s);
    ASSERT_NE(d, nullptr);
    Config *config = Config::GetInstance();
    struct Row {
        bool connect;
        bool stored, chosen;
        int starts, stops;
    };
    const Row rows[] = {
        {false, false, false, 0, 0},
        {false, false, true, 1, 0},
        {false, true, false, 0, 1},
        {true, false, true, 0, 0},
        {true, true, false, 0, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.connect) + std::to_string(r.stored) + std::to_string(r.chosen));
        if (r.connect && s.window->stackedWidget->currentIndex() != 1) {
            ASSERT_NO_FATAL_FAILURE(s.Connect());
        }
        config->setUltrasound(r.stored ? 1u : 0u);
        s.window->slotSetting();
        ASSERT_TRUE(Until([d]() { return d->isVisible(); }));
        ASSERT_FALSE(d->ultrasonicWaveShare->isHidden());
        EXPECT_EQ(r.stored, d->ultrasonicWaveOpen->isChecked());
        QTest::mouseClick(r.chosen ? d->ultrasonicWaveOpen : d->ultrasonicWaveClose, Qt::LeftButton);
        const std::string before = s.SdkLog();
        QTest::mouseClick(d->pushButtonOK, Qt::LeftButton);
        // The SDK writes its log on a thread of its own: wait for the lines expected.
        const auto count = [&s, &before](const char *line) {
            return Occurrences(s.SdkLog(), line) - Occurrences(before, line);
        };
        Until([&]() { return count("StartUltrasoundScan") >= r.starts && count("StopUltrasoundScan") >= r.stops; });
        EXPECT_EQ(r.starts, count("StartUltrasoundScan"));
        EXPECT_EQ(r.stops, count("StopUltrasoundScan"));
        EXPECT_EQ(r.chosen, config->isUltrasoundOn());
    }
}

SESSION_CASE(Settings, UltrasoundRowHiddenWithoutSupport)
{
    UseOwnCacheHome();
    // A desktop computer: no ultrasonic discovery.
    const std::string sys = std::string(std::getenv("HOME")) + "/sys";
    ASSERT_EQ(0, system(("mkdir -p '" + sys + "/sys/class/dmi/id' && echo 3 > '" + sys +
                         "/sys/class/dmi/id/chassis_type'")
                            .c_str()));
    ASSERT_EQ(0, setenv("NUVI_SYS_ROOT", sys.c_str(), 1));
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingDialog *d = OpenSettings(s);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->ultrasonicWaveShare->isHidden());
    const bool stored = Config::GetInstance()->isUltrasoundOn();
    QTest::mouseClick(stored ? d->ultrasonicWaveClose : d->ultrasonicWaveOpen, Qt::LeftButton);
    s.log.Clear();
    QTest::mouseClick(d->pushButtonOK, Qt::LeftButton);
    EXPECT_TRUE(s.log.Contains("saveUltrasound:IsSupportUltrasoundScan = false"));
    EXPECT_EQ(stored, Config::GetInstance()->isUltrasoundOn());
}

// The chosen screen's border: trunc(rate x 3) wide, radius trunc(rate x 4);
// the other one grey.
SESSION_CASE(Settings, ScreenBorderAtRateOne)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingDialog *d = OpenSettings(s);
    ASSERT_NE(d, nullptr);
    d->on_pushButtonLeftScreen_clicked();
    EXPECT_EQ(QStringLiteral("QPushButton{border:3px solid #0D94FF;border-radius: 4px;}"),
              d->pushButtonLeftScreen->styleSheet());
    EXPECT_EQ(QStringLiteral("QPushButton{border:3px solid #B7B7B7;border-radius: 4px;}"),
              d->pushButtonRightScreen->styleSheet());
}

SESSION_CASE_WITH(Settings, ScreenBorderAtRateOneAndAQuarter, {{kOwnDisplay, "0"}, {gui_test::kDpiEnv, "120"}})
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingDialog *d = OpenSettings(s);
    ASSERT_NE(d, nullptr);
    ASSERT_NO_FATAL_FAILURE(SetMonitors({"960/254x1080/286+0+0", "960/254x1080/286+960+0"}));
    ASSERT_TRUE(UntilScreensListed({"960x1080+0+0", "960x1080+960+0"}));
    s.window->slotSetting();
    ASSERT_TRUE(Until([d]() { return d->pushButtonRightScreen->isVisible(); }));
    d->on_pushButtonRightScreen_clicked();
    EXPECT_EQ(QStringLiteral("QPushButton{border:3px solid #0D94FF;border-radius: 5px;}"),
              d->pushButtonRightScreen->styleSheet());
    EXPECT_EQ(QStringLiteral("QPushButton{border:3px solid #B7B7B7;border-radius: 5px;}"),
              d->pushButtonLeftScreen->styleSheet());
    EXPECT_EQ(QSize(160, 90), d->pushButtonRightScreen->iconSize());
    Shot(d, "settings_rate_1.25.png");
}

// A screen notice with a choice reads the screens 1000 ms later, once per
// notice; a notice without one changes nothing.
SESSION_CASE(Settings, ScreenNoticeReadsTheScreensOncePerNotice)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingDialog *d = OpenSettings(s);
    ASSERT_NE(d, nullptr);
    auto pending = [d]() { return PendingScreenReads(d); };
    // The engine's own notices of the monitor at start-up are read first.
    ASSERT_TRUE(UntilScreensListed({"1920x1080+0+0"}));
    ASSERT_TRUE(Until([&]() { return pending() == 0; }));
    s.log.Clear();
    // The dialog outlives this body: the count is shared with the connection.
    auto reads = std::make_shared<int>(0);
    QObject::connect(d, &SettingDialog::screensWanted, d, [reads]() { ++*reads; });
    ShareAppScreenInfo plugged{1, 1920, 0, 1920, 1080, 1, 2};
    ShareAppScreenInfo unsupported{1, 1920, 0, 1920, 1080, 1, 0};
    ScreenStatusNotifier::GetInstance()->notifyScreenStatus(plugged);
    ScreenStatusNotifier::GetInstance()->notifyScreenStatus(unsupported);
    ScreenStatusNotifier::GetInstance()->notifyScreenStatus(plugged);
    ASSERT_TRUE(Until([&s]() { return s.log.Contains("not support to choose screen"); }));
    EXPECT_EQ(2, pending());
    ASSERT_TRUE(Until([&]() { return pending() == 0; }));
    EXPECT_EQ(2, *reads);
}

// Thumbnails: the dialog shows the file the main window saved (0600 in the
// 0700 cache folder), a failed one gives way to the default picture, and the
// files go with the main window.
SESSION_CASE(Settings, ThumbnailFilesArePrivateAndGoWithTheWindow)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingDialog *d = OpenSettings(s);
    ASSERT_NE(d, nullptr);
    const std::string folder = std::string(std::getenv("XDG_CACHE_HOME")) + "/" PONTIVAR_APPLICATION_ID "/";
    std::vector<uint32_t> pixels(512 * 288, 0xff2d8c3cu);
    auto report = [&](unsigned type) {
        PontivarSnapshotData record{3, 512, 288, 512 * 288 * 4, pixels.data()};
        Report(PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED, type, 0, &record);
    };
    auto modeOf = [](const std::string &path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777u : 0u;
    };
    // The dialog's own thumbnail requests end first, so that no late answer
    // of theirs lands on the pictures reported below.
    ASSERT_TRUE(Until([&s]() {
        return s.log.Count("snapshot failed, id: ") + s.log.Count("snapshot finish, type: ") >=
               s.log.Count("screenShootByID ");
    }));
    const int finished = s.log.Count("snapshot finish, type: ");
    report(0);
    report(1);
    ASSERT_TRUE(Until([&s, finished]() { return s.log.Count("snapshot finish, type: ") == finished + 2; }));
    EXPECT_EQ(0700u, modeOf(folder));
    EXPECT_EQ(0600u, modeOf(folder + "setting-primary.png"));
    EXPECT_EQ(0600u, modeOf(folder + "setting-extend.png"));
    // A file left with a wider mode is replaced, not reused.
    ASSERT_EQ(0, chmod((folder + "setting-extend.png").c_str(), 0644));
    report(1);
    ASSERT_TRUE(Until([&s, finished]() { return s.log.Count("snapshot finish, type: ") == finished + 3; }));
    EXPECT_EQ(0600u, modeOf(folder + "setting-extend.png"));
    EXPECT_EQ(QString::fromStdString(folder + "setting-primary.png"), SettingThumbnailPath(0));
    EXPECT_EQ(QString::fromStdString(folder + "setting-extend.png"), SettingThumbnailPath(1));
    const QImage shown = PictureOf(d->pushButtonLeftScreen);
    EXPECT_EQ(qRgb(0x2d, 0x8c, 0x3c), shown.pixel(shown.width() / 2, shown.height() / 2));
    Shot(d, "settings_thumbnails.png");
    d->slotSnapshotFailed(device::nuvi::SHARE_SCREEN_PRIMARY);
    EXPECT_TRUE(ShowsDefaultPictureSoon(d->pushButtonLeftScreen, 0));
    s.Close();
    EXPECT_NE(0, access((folder + "setting-primary.png").c_str(), F_OK));
    EXPECT_NE(0, access((folder + "setting-extend.png").c_str(), F_OK));
}

SESSION_TEST_MAIN()
