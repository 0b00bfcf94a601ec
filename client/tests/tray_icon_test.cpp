// The tray icon's menu against a recording main window, under an Xvfb of the
// test's own (no tray host runs there, so the menu and the item table are
// driven directly), and the built-in resources: pictures at their sizes, the
// style sheet and the translation. Cases that need another time zone, UI
// language or DPI run this program again with that environment and the
// filter TrayChild.*; those child cases do nothing in a plain run.
#include "gui_test_support.h"
#include "tray_icon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QFontMetrics>
#include <QFont>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <QTranslator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Stands where the main window stands: it owns the tray icon and records
// which of its slots the menu reached.
class RecordingMainWindow : public QWidget {
    Q_OBJECT
public:
    // Names in call order. A case compares the whole list, so a slot called twice or an extra one
    // shows up as well.
    QStringList calls;
    // Kept as plain integers, so the list can be compared with one built from the enumerators.
    QList<int> reasons;

public slots:
    void slotSetting() { calls << QStringLiteral("slotSetting"); }
    void slotLogInfo() { calls << QStringLiteral("slotLogInfo"); }
    void slotCustomService() { calls << QStringLiteral("slotCustomService"); }
    void slotUploadLog() { calls << QStringLiteral("slotUploadLog"); }
    void slotCheckDeviceInfo() { calls << QStringLiteral("slotCheckDeviceInfo"); }
    void slotAbout() { calls << QStringLiteral("slotAbout"); }
    void slotExit() { calls << QStringLiteral("slotExit"); }
    // The signature has to stay as it is written, since ActivationReachesTheConnectedHandler
    // connects to it by string and a mismatch is noticed only at run time.
    void systray_activated(QSystemTrayIcon::ActivationReason reason) { reasons << static_cast<int>(reason); }
};

namespace {

// The expected texts in menu order, joined by commas. Without this variable the child case that
// reads it skips itself, which also keeps it quiet in a plain run.
constexpr const char *kExpectItems = "TRAY_EXPECT_ITEMS";
constexpr const char *kExpectMetrics = "TRAY_EXPECT_METRICS";  // "rate,width,height,font,padding"
// File name of a picture to save in the artifact folder. It is optional: when it is not set, the
// checks run and nothing is saved.
constexpr const char *kShotName = "TRAY_SHOT";

// Keeps the menu's order, which the expected lists rely on. A separator would appear as an empty
// text, so these comparisons also notice one that was added.
QStringList MenuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *a : menu->actions()) {
        texts << a->text();
    }
    return texts;
}

// QIcon cannot be compared for equality, so icons are drawn and compared by pixels. The common
// format matters because QImage treats pictures of different formats as different.
QImage IconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(40, 40)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The file takes the same way through QIcon as the icon under test, so scaling to 40 by 40 changes
// both sides alike.
QImage FileImage(const char *path)
{
    return IconImage(QIcon(QString::fromLatin1(path)));
}

// Opens the menu on the screen and waits until it is shown.
bool OpenMenu(QMenu *menu)
{
    // popup returns at once, whereas exec would block here until the menu is closed.
    menu->popup(QPoint(200, 200));
    return gui_test::WaitExposed(menu);
}

// The filter starts both child cases, and the environment decides which one works: the one whose
// variable is missing skips itself.
int RunChild(const std::vector<std::pair<std::string, std::string>> &env)
{
    return gui_test::RunSelf({"--gtest_filter=TrayChild.*"}, env);
}

void ExpectChildPassed(int status)
{
    ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
    // A skipped case does not count as failed, so the child still exits with 0 although one of its
    // two cases did nothing.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- Child cases (run again with their environment) -------------------------

// The menu items for the time zone and UI language this run has.
TEST(TrayChild, MenuItemsForThisZoneAndLanguage)
{
    const char *expected = std::getenv(kExpectItems);
    // The variable is checked before anything is built, because constructing a std::string from a
    // null pointer is undefined.
    if (expected == nullptr) {
        GTEST_SKIP() << "runs only as a child";
    }
    RecordingMainWindow window;
    TrayIcon tray(&window);
    // The expected texts are the English source texts even for a Chinese UI language: here the
    // zone and language decide which entries are offered, not how they read.
    EXPECT_EQ(MenuTexts(tray.menu()).join(QLatin1Char(',')).toStdString(), std::string(expected));
    ASSERT_TRUE(OpenMenu(tray.menu()));
    const char *shot = std::getenv(kShotName);
    if (shot != nullptr) {
        EXPECT_TRUE(tray.menu()->grab().save(QString::fromStdString(gui_test::ArtifactDir() + shot)));
    }
    tray.menu()->hide();
}

// The menu's metrics at the DPI of this run's screen.
TEST(TrayChild, MenuMetricsForThisScreen)
{
    const char *metrics = std::getenv(kExpectMetrics);
    if (metrics == nullptr) {
        GTEST_SKIP() << "runs only as a child";
    }
    // For example "1.25,150,50,17,6" gives rate 1.25, items of 150 by 50, a 17 pixel font and a
    // padding of 6.
    const QStringList m = QString::fromLatin1(metrics).split(QLatin1Char(','));
    // Asserted because the fields are read by index below; a shorter list would be read past its
    // end.
    ASSERT_EQ(m.size(), 5);
    RecordingMainWindow window;
    TrayIcon tray(&window);
    EXPECT_DOUBLE_EQ(tray.rate(), m[0].toDouble());
    const QString style = tray.menu()->styleSheet();
    // Compared as text, so blanks count: "font-size: 17px;" has one after the colon, while the
    // padding rule has none. Reformatting the menu's style string means changing these patterns
    // too.
    EXPECT_TRUE(style.contains(QStringLiteral("font-size: %1px;").arg(m[3]))) << style.toStdString();
    EXPECT_TRUE(style.contains(QStringLiteral("padding-left:%1px;margin-left:%1px;").arg(m[4]))) << style.toStdString();
    ASSERT_TRUE(OpenMenu(tray.menu()));
    const QSize item(m[1].toInt(), m[2].toInt());
    for (QAction *a : tray.menu()->actions()) {
        SCOPED_TRACE(a->text().toStdString());
        const QRect g = tray.menu()->actionGeometry(a);
        // The height is fixed and has to match exactly. The width is only a minimum, since a long
        // text may widen the menu.
        EXPECT_EQ(g.height(), item.height());
        EXPECT_GE(g.width(), item.width());
    }
    // Every text of the table ("Customer Service" the longest) fits beside
    // the icon column with its padding on both sides.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // Uses the pixel size from the style sheet, so that the widths measured below are those of the
    // scaled menu font.
    font.setPixelSize(m[3].toInt());
    const QFontMetrics textMetrics(font);
    const int icon = tray.menu()->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tray.menu());
    // The items of a one-column menu share one width, so the first stands for all of them.
    const int width = tray.menu()->actionGeometry(tray.menu()->actions().first()).width();
    for (auto it = tray.itemTable().constBegin(); it != tray.itemTable().constEnd(); ++it) {
        // The table is checked and not the menu, so texts that this zone does not offer must fit
        // too. Padding and margin on two sides make four times the value: with a padding of 5, the
        // text and icon need 20 pixels more.
        EXPECT_GE(width, textMetrics.horizontalAdvance(it.key()) + icon + 4 * m[4].toInt()) << it.key().toStdString();
    }
    const QImage shot = tray.menu()->grab().toImage();
    const char *name = std::getenv(kShotName);
    if (name != nullptr) {
        EXPECT_TRUE(shot.save(QString::fromStdString(gui_test::ArtifactDir() + name)));
    }
    // White menu, the item text in grey somewhere on the first item's row.
    const QRect first = tray.menu()->actionGeometry(tray.menu()->actions().first());
    // Three pixels in from the right edge lies past the item text, so the plain background is seen
    // there.
    EXPECT_EQ(shot.pixelColor(shot.width() - 3, first.center().y()), QColor(Qt::white));
    bool text = false;
    // Scans the first item's row column by column; the flag stands in both loop conditions, so the
    // search ends at the first hit.
    for (int x = first.left(); x < first.right() && !text; ++x) {
        for (int y = first.top(); y < first.bottom() && !text; ++y) {
            const QColor c = shot.pixelColor(x, y);
            // Grey here means darker than 0xC0 with red and blue less than 16 apart. A dark grey
            // (0x33, 0x33, 0x33) passes, white fails the first test, and a strong blue such as
            // (0x0D, 0x94, 0xFF) the second.
            text = c.red() < 0xC0 && qAbs(c.red() - c.blue()) < 16;
        }
    }
    EXPECT_TRUE(text) << "no grey item text drawn";
    tray.menu()->hide();
}

// --- Cases that start the children -----------------------------------------

TEST(TrayMenuTest, ItemsFollowWhetherLogUploadIsOffered)
{
    struct Case {
        const char *zone;
        const char *language;
        const char *items;
        const char *shot;
    };
    // "Customer Service" and "Upload Logs" take the place of "Logs" when zone and language both
    // fit. The rows vary one at a time: Shanghai with English and Berlin with Chinese both get the
    // short menu, and so does Hong Kong with its own Chinese locale.
    const Case cases[] = {
        {"Asia/Shanghai", "zh_CN", "Setting,Customer Service,Upload Logs,Diagnosis,About,Exit", "menu-shanghai-zh_CN.png"},
        {"Asia/Shanghai", "zh_TW", "Setting,Customer Service,Upload Logs,Diagnosis,About,Exit", nullptr},
        {"Asia/Shanghai", "en_US", "Setting,Logs,Diagnosis,About,Exit", nullptr},
        {"Europe/Berlin", "zh_CN", "Setting,Logs,Diagnosis,About,Exit", "menu-berlin-zh_CN.png"},
        {"Asia/Hong_Kong", "zh_HK", "Setting,Logs,Diagnosis,About,Exit", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.language);
        std::vector<std::pair<std::string, std::string>> env{
            {"TZ", c.zone}, {"LANGUAGE", c.language}, {kExpectItems, c.items}};
        // The variable is left out for rows without a picture, as the child takes its mere
        // presence as the wish to save one.
        if (c.shot != nullptr) {
            env.emplace_back(kShotName, c.shot);
        }
        // The helper's ASSERT ends only the helper, so the remaining rows still run after a failed
        // child, and the trace names the row.
        ExpectChildPassed(RunChild(env));
    }
}

TEST(TrayMenuTest, ItemsAreScaledForTheScreensDpi)
{
    struct Case {
        const char *dpi;
        const char *metrics;  // rate, item width, item height, font px, padding px
        const char *shot;
    };
    // The rate is dpi / 96 and the base values are 120, 40, 14 and 5. Font and padding drop the
    // fraction: at 120 dpi 14 * 1.25 = 17.5 gives 17, and at 144 dpi 5 * 1.5 = 7.5 gives 7.
    const Case cases[] = {
        {"96", "1,120,40,14,5", "menu-rate-1.0.png"},
        {"120", "1.25,150,50,17,6", nullptr},
        {"144", "1.5,180,60,21,7", "menu-rate-1.5.png"},
        {"192", "2,240,80,28,10", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("dpi ") + c.dpi);
        std::vector<std::pair<std::string, std::string>> env{{gui_test::kDpiEnv, c.dpi}, {kExpectMetrics, c.metrics}};
        if (c.shot != nullptr) {
            env.emplace_back(kShotName, c.shot);
        }
        ExpectChildPassed(RunChild(env));
    }
}

// --- In this process (96 dpi) ------------------------------------------------

class TrayIconTest : public ::testing::Test {
protected:
    // A member of the fixture, so it outlives the tray icon that each case keeps as a local. The
    // icon is then destroyed first and leaves its parent; in the other order the parent would
    // delete an object on the stack.
    RecordingMainWindow window;
};

TEST_F(TrayIconTest, StartsWithTipIconAndTheFullMenuHidden)
{
    TrayIcon tray(&window);
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Pontivar"));
    EXPECT_FALSE(tray.icon().isNull());
    EXPECT_EQ(IconImage(tray.icon()), FileImage(":/image/images/100.png"));
    EXPECT_FALSE(tray.isVisible()) << "the main window shows it";
    ASSERT_NE(tray.menu(), nullptr);
    EXPECT_EQ(tray.contextMenu(), tray.menu());
    // This run has no zone of its own set, so the menu may have five entries or six, depending on
    // the machine.
    EXPECT_GE(tray.menu()->actions().size(), 5);
    for (const QAction *a : tray.menu()->actions()) {
        EXPECT_TRUE(a->isEnabled());
        EXPECT_FALSE(a->isCheckable());
    }
}

// Every entry of the table: its object name and icon, and that its action
// reaches its own main window slot and no other.
TEST_F(TrayIconTest, EveryItemCallsItsMainWindowSlot)
{
    struct Row {
        const char *text;
        const char *objectName;
        const char *icon;
        const char *slot;
    };
    const Row rows[] = {
        {"Setting", "pushButtonSetting", ":/image/images/76.png", "slotSetting"},
        {"Logs", "pushButtonLogInfo", ":/image/images/71.png", "slotLogInfo"},
        {"Customer Service", "pushButtonCustomer", ":/image/images/online_customer_service_on.png", "slotCustomService"},
        {"Upload Logs", "pushButtonUpdateLogs", ":/image/images/71.png", "slotUploadLog"},
        {"Diagnosis", "pushButtonDeviceInfo", ":/image/images/DisEnter.png", "slotCheckDeviceInfo"},
        {"About", "pushButtonAbout", ":/image/images/67.png", "slotAbout"},
        {"Exit", "pushButtonMinExit", ":/image/images/130.png", "slotExit"},
    };
    TrayIcon tray(&window);
    // The table holds the seven entries of both menu forms, while a menu shows only those its zone
    // and language offer.
    ASSERT_EQ(tray.itemTable().size(), 7);
    // Items not in the menu of this zone are added to it here.
    for (const Row &r : rows) {
        // Adding an entry that is already there would give two actions with the same text and
        // spoil the count of seven below.
        if (MenuTexts(tray.menu()).contains(QString::fromLatin1(r.text))) {
            continue;
        }
        tray.createMenuItem(QString::fromLatin1(r.text));
    }
    ASSERT_EQ(tray.menu()->actions().size(), 7);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        QAction *action = nullptr;
        // Searched by text and not by position, since entries added above stand in a different
        // place depending on which ones the menu had at the start.
        for (QAction *a : tray.menu()->actions()) {
            if (a->text() == QLatin1String(r.text)) {
                action = a;
            }
        }
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->objectName(), QLatin1String(r.objectName));
        EXPECT_EQ(IconImage(action->icon()), FileImage(r.icon));
        // Cleared for each row, so that the comparison sees the calls of this one trigger. A
        // second connection to the same slot would make the list two long and fail.
        window.calls.clear();
        action->trigger();
        EXPECT_EQ(window.calls, QStringList{QString::fromLatin1(r.slot)});
    }
    const int before = tray.menu()->actions().size();
    // A text that is not in the table must be ignored and not become an entry without icon and
    // slot.
    tray.createMenuItem(QStringLiteral("Not an item"));
    EXPECT_EQ(tray.menu()->actions().size(), before);
}

TEST_F(TrayIconTest, MenuTypeSwitchesBetweenEmptyAndFull)
{
    TrayIcon tray(&window);
    // A QPointer turns null when its menu is destroyed, so the end of the case can tell whether
    // the replaced menu was freed. A plain pointer would dangle.
    QPointer<QMenu> full = tray.menu();
    tray.setMenuType(0);
    ASSERT_NE(tray.menu(), nullptr);
    EXPECT_NE(tray.menu(), full.data());
    EXPECT_EQ(tray.contextMenu(), tray.menu());
    EXPECT_TRUE(tray.menu()->actions().isEmpty()) << "nothing to open before the privacy statement";
    // The empty menu has no About entry, so the accessor must give null and not the action of the
    // menu that was replaced.
    EXPECT_EQ(tray.aboutAction(), nullptr);
    tray.setAboutRedDot(true);  // no About action: nothing happens

    QPointer<QMenu> empty = tray.menu();
    tray.setMenuType(1);
    EXPECT_EQ(tray.contextMenu(), tray.menu());
    // The replaced menu may be gone by now, so its number of entries is read only while the
    // pointer still holds.
    EXPECT_EQ(tray.menu()->actions().size(), full.isNull() ? tray.menu()->actions().size() : full->actions().size());
    ASSERT_NE(tray.aboutAction(), nullptr);
    EXPECT_EQ(tray.aboutAction()->objectName(), QStringLiteral("pushButtonAbout")) << "a new menu has no red dot";

    QMenu *current = tray.menu();
    // Only 0 and 1 are menu types. Other values, negative ones included, must leave the present
    // menu in place and not build a new one.
    for (int other : {-1, 2, 7}) {
        tray.setMenuType(other);
        EXPECT_EQ(tray.menu(), current);
    }
    // Replaced menus are freed, not left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A menu released through deleteLater lives until its deferred delete event is delivered. No
    // event loop runs inside this case, which is why those events are sent by hand just before.
    EXPECT_TRUE(full.isNull());
    EXPECT_TRUE(empty.isNull());
}

TEST_F(TrayIconTest, RedDotOnAboutIsSetOnceAndCleared)
{
    TrayIcon tray(&window);
    QAction *about = tray.aboutAction();
    ASSERT_NE(about, nullptr);
    // Setting an icon on an action emits changed even if it is the same icon, so a count that
    // stays put shows that the repeated call returned without touching the action.
    QSignalSpy changed(about, &QAction::changed);
    tray.setAboutRedDot(true);
    EXPECT_EQ(about->objectName(), QStringLiteral("pushButtonAboutRed"));
    EXPECT_EQ(IconImage(about->icon()), FileImage(":/image/images/About_reddot_hover.png"));
    const int afterFirst = changed.count();
    EXPECT_GE(afterFirst, 1);
    tray.setAboutRedDot(true);
    EXPECT_EQ(changed.count(), afterFirst) << "the second call changes nothing";
    tray.setAboutRedDot(false);
    EXPECT_EQ(about->objectName(), QStringLiteral("pushButtonAbout"));
    EXPECT_EQ(IconImage(about->icon()), FileImage(":/image/images/67.png"));
    // Guards the checks above: if both pictures looked the same, comparing icons would not show
    // whether the dot was set or cleared.
    EXPECT_NE(FileImage(":/image/images/67.png"), FileImage(":/image/images/About_reddot_hover.png"));
}

// The main window connects the icon's activation by signature.
TEST_F(TrayIconTest, ActivationReachesTheConnectedHandler)
{
    TrayIcon tray(&window);
    // SIGNAL and SLOT are matched as strings at run time, and connect returns false when a
    // signature differs; the ASSERT turns that into a failure.
    ASSERT_TRUE(QObject::connect(&tray, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), &window,
                                 SLOT(systray_activated(QSystemTrayIcon::ActivationReason))));
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context}) {
        // No tray host is there to report clicks, so the signal is emitted by hand.
        emit tray.activated(reason);
    }
    EXPECT_EQ(window.reasons, (QList<int>{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick,
                                          QSystemTrayIcon::Context}));
    // Without a tray host the icon can still be shown and hidden; it is
    // only not drawn anywhere.
    tray.show();
    EXPECT_TRUE(tray.isVisible());
    tray.hide();
    EXPECT_FALSE(tray.isVisible());
}

// With no screen under the menu and no rate applied before, the menu is
// drawn unscaled instead of with items of no size.
TEST_F(TrayIconTest, MenuOffEveryScreenIsStyledUnscaled)
{
    TrayIcon tray(&window);
    tray.menu()->move(-20000, -20000);
    // Confirms the precondition: with a screen under this point the case would test the ordinary
    // path instead.
    ASSERT_EQ(QGuiApplication::screenAt(tray.menu()->pos()), nullptr);
    tray.setMenuStyle();
    EXPECT_DOUBLE_EQ(tray.rate(), 1.0);
    // The base height of 40 and font of 14 at rate 1. With a rate left at 0, these rules would
    // read 0px and the items would vanish.
    EXPECT_TRUE(tray.menu()->styleSheet().contains(QStringLiteral("height:40px;")));
    EXPECT_TRUE(tray.menu()->styleSheet().contains(QStringLiteral("font-size: 14px;")));
}

TEST(TrayScaledSizeTest, RoundsEachSideToTheNearestPixel)
{
    struct Case {
        QSize in;
        double rate;
        QSize out;
    };
    // Halves go up on each side separately: 13 * 1.5 = 19.5 gives 20 and 5 * 1.5 = 7.5 gives 8,
    // while the menu's font and padding drop the fraction. An empty size stays empty at any rate.
    const Case cases[] = {
        {{120, 40}, 1.0, {120, 40}},   {{120, 40}, 1.25, {150, 50}}, {{120, 40}, 1.5, {180, 60}},
        {{120, 40}, 1.75, {210, 70}},  {{13, 5}, 1.5, {20, 8}},      {{3, 1}, 2.5, {8, 3}},
        {{0, 0}, 3.5, {0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TrayIcon::scaledSize(c.in, c.rate), c.out) << c.in.width() << "x" << c.in.height() << " at " << c.rate;
    }
}

// --- Built-in resources --------------------------------------------------

struct Picture {
    // Name below :/image/images/, without the folder.
    QString file;
    QSize size;
};

// Every picture of the picture list, animation frames expanded.
std::vector<Picture> PictureList()
{
    std::vector<Picture> list;
    QFile f(QStringLiteral(NUVI_SOURCE_DIR "/client/resources/pictures.txt"));
    // An unreadable list gives an empty result and no failure here; the minimum count in the
    // calling test catches it.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return list;
    }
    QTextStream in(&f);
    while (!in.atEnd()) {
        QString line = in.readLine();
        if (line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        // A remark after an entry needs a blank on both sides of the hash sign, so a hash inside a
        // file name does not cut the line.
        const int hash = line.indexOf(QLatin1String(" # "));
        if (hash >= 0) {
            line.truncate(hash);
        }
        const QStringList t = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // An entry has at least four fields: name, width, height and one that is not used here. A
        // fifth gives the number of animation frames. Blank and shorter lines are passed over.
        if (t.size() < 4) {
            continue;
        }
        const QSize size(t[1].toInt(), t[2].toInt());
        if (t[0].contains(QLatin1String("%d"))) {
            // value(4) gives an empty string when the field is missing, which converts to 0 and
            // adds no frames.
            for (int i = 0; i < t.value(4).toInt(); ++i) {
                // replace works in place, so it is done on a copy of the name. Frames count from
                // 0: a name with %d and a count of 72 gives 0 to 71.
                list.push_back({QString(t[0]).replace(QLatin1String("%d"), QString::number(i)), size});
            }
        } else {
            list.push_back({t[0], size});
        }
    }
    return list;
}

TEST(ResourcesTest, EveryListedPictureIsBuiltInAtItsSize)
{
    const std::vector<Picture> list = PictureList();
    // Without this minimum, a missing or reformatted list would leave the loop with little or
    // nothing to check, and the test would pass.
    ASSERT_GT(list.size(), 150u);
    for (const Picture &p : list) {
        const QImage img(QStringLiteral(":/image/images/") + p.file);
        // A picture that is missing or cannot be decoded loads as a null image of size 0 by 0, so
        // the size check covers that case too.
        EXPECT_EQ(img.size(), p.size) << p.file.toStdString();
    }
}

// Sizes that the windows' descriptions fix, and every picture the tray and
// the windows of this shell name.
TEST(ResourcesTest, PicturesHaveTheSizesTheWindowsExpect)
{
    // Written out here independently of the picture list, so a wrong size entered in both the list
    // and the resource is still noticed for these pictures.
    const std::vector<Picture> fixed = {
        {"100.png", {1024, 1024}},     {"100.ico", {256, 256}},        {"101.png", {132, 20}},
        {"13.png", {60, 60}},          {"menu_reddot.png", {80, 80}},  {"menu_reddot_hover.png", {40, 40}},
        {"21.png", {60, 60}},          {"44.png", {60, 60}},           {"help_tip.png", {20, 20}},
        {"97.png", {32, 32}},          {"89.png", {32, 32}},           {"90.png", {32, 32}},
        {"113.png", {24, 24}},         {"103_4x.png", {600, 232}},     {"104_4x.png", {600, 232}},
        {"105.png", {200, 200}},       {"108.png", {200, 200}},        {"112.png", {48, 48}},
        {"114.png", {48, 48}},         {"109.png", {40, 40}},          {"111.png", {40, 40}},
        {"136_4x.png", {192, 192}},    {"137_4x.png", {320, 320}},     {"ultrasonicWave.png", {576, 360}},
        {"ultrasonicWave_p2p.png", {576, 322}}, {"31.png", {92, 96}},  {"loading0.png", {160, 160}},
        {"loading71.png", {160, 160}}, {"96.png", {104, 104}},         {"124.png", {52, 52}},
        {"uptips.png", {500, 34}},     {"midtips.png", {500, 59}},     {"downtips.png", {500, 49}},
        {"helpImg1.png", {460, 290}},  {"helpImg3En.png", {360, 200}}, {"Question_img3_1k_en.png", {240, 144}},
        {"selectscreen3_ch.png", {360, 200}}, {"From.png", {24, 24}},
    };
    for (const Picture &p : fixed) {
        EXPECT_EQ(QImage(QStringLiteral(":/image/images/") + p.file).size(), p.size) << p.file.toStdString();
    }
    EXPECT_TRUE(QImage(QStringLiteral(":/image/images/loading72.png")).isNull()) << "72 frames: 0 to 71";
    // Some windows name their pictures without the slash after the colon.
    for (const char *path : {":image/images/100.png", ":image/images/100.ico", ":image/images/def_snapshot_1.png"}) {
        EXPECT_FALSE(QImage(QString::fromLatin1(path)).isNull()) << path;
    }
    for (const char *name : {"76.png", "71.png", "online_customer_service_on.png", "DisEnter.png", "67.png", "130.png",
                             "About_reddot_hover.png", "30.png", "def_snapshot_0.png", "def_snapshot_1.png"}) {
        EXPECT_FALSE(QImage(QStringLiteral(":/image/images/") + QLatin1String(name)).isNull()) << name;
    }
}

QString ReadStyleSheet()
{
    QFile f(QStringLiteral(":/qss/Pontivar.qss"));
    // A missing resource ends as an empty string, which the caller asserts against.
    if (!f.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromLatin1(f.readAll());
}

// Global because a Qt message handler is a plain function without a context argument.
QStringList g_styleWarnings;
// Collects messages of all types and passes none on, so while it is installed nothing reaches the
// usual output.
void CatchStyleWarnings(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_styleWarnings << msg;
}

// The style sheet as start-up installs it: every rule parses, the rules
// reach widgets by object name, and every picture it names is built in.
TEST(ResourcesTest, StyleSheetLoadsAndStylesWidgetsByName)
{
    QString qss = ReadStyleSheet();
    ASSERT_FALSE(qss.isEmpty());
    // The replacement that follows would silently do nothing if the family were spelled
    // differently in the style sheet, so the exact text is checked first.
    EXPECT_TRUE(qss.contains(QStringLiteral("font-family:Microsoft YaHei UI;")));
    qss.replace(QStringLiteral("font-family:Microsoft YaHei UI;"), QStringLiteral("font-family:Noto Sans CJK SC;"));

    // The capture leaves out the surrounding url( ) and gives a path that QImage can open as it
    // is.
    QRegularExpression url(QStringLiteral("url\\((:/image/images/[^)]+)\\)"));
    int pictures = 0;
    for (auto it = url.globalMatch(qss); it.hasNext();) {
        const QString path = it.next().captured(1);
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
        ++pictures;
    }
    // Makes sure the pattern still matches the way the style sheet writes its pictures; with no
    // match, the loop above would check nothing.
    EXPECT_GT(pictures, 40);

    g_styleWarnings.clear();
    // Installed before setStyleSheet and kept until the picture is taken, because Qt reports a
    // rule it cannot parse only as a message and goes on.
    const QtMessageHandler previous = qInstallMessageHandler(CatchStyleWarnings);
    QWidget box;
    box.setStyleSheet(qss);
    auto *layout = new QVBoxLayout(&box);
    auto *title = new QLabel(QStringLiteral("Enter a projection code"));
    title->setObjectName(QStringLiteral("labelTipEnterCode"));
    auto *status = new QLabel(QStringLiteral("Sharing"));
    status->setObjectName(QStringLiteral("labelShowResultShare"));
    auto *stop = new QPushButton(QStringLiteral("Stop Share"));
    stop->setObjectName(QStringLiteral("pushButtonStop"));
    auto *music = new QCheckBox(QStringLiteral("Cast audio"));
    music->setObjectName(QStringLiteral("checkBoxMusic"));
    // Adding the widgets to the layout makes box their parent, so they are freed with it. The list
    // type is spelled out because the four pointers have different types.
    for (QWidget *w : std::initializer_list<QWidget *>{title, status, stop, music}) {
        layout->addWidget(w);
    }
    box.show();
    ASSERT_TRUE(gui_test::WaitExposed(&box));
    const QImage shot = box.grab().toImage();
    // The handler is put back before the collected messages are examined, so later output is
    // printed as usual again.
    qInstallMessageHandler(previous);
    shot.save(QString::fromStdString(gui_test::ArtifactDir() + "stylesheet-sample.png"));

    for (const QString &w : g_styleWarnings) {
        // Only messages about parsing count; others that Qt may print while showing the window say
        // nothing about the rules.
        EXPECT_FALSE(w.contains(QStringLiteral("parse"), Qt::CaseInsensitive)) << w.toStdString();
    }
    // Sizes and colour are read back from the widgets after they were shown, which proves that the
    // rules found them by the object names set above.
    EXPECT_EQ(title->font().pixelSize(), 20);
    EXPECT_EQ(status->font().pixelSize(), 20);
    EXPECT_EQ(stop->font().pixelSize(), 16);
    EXPECT_EQ(music->font().pixelSize(), 12);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0x33, 0x33, 0x33));
    // The share button is filled blue.
    const QPoint inStop = stop->geometry().topLeft() + QPoint(6, stop->height() / 2);
    // Sampled six pixels in from the left edge at half height, on the fill and clear of the border
    // and the centred caption.
    EXPECT_EQ(shot.pixelColor(inStop), QColor(0x0D, 0x94, 0xFF));
}

TEST(ResourcesTest, TranslationLoadsAndTranslatesItsContexts)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/qm/Pontivar_zh_CN.qm")));
    struct Case {
        const char *context;
        const char *source;
        const char *chinese;
    };
    // The source texts are lookup keys and must match exactly: the blanks around Disconnect and
    // the doubled ampersand belong to them, even where the translation has no ampersand.
    const Case cases[] = {
        {"MainWindow", "Stop Share", "停止共享"},
        {"MainWindow", "  Disconnect  ", "  断开连接  "},
        {"MainWindow", "Mirror && Control", "镜像控制"},
        {"OpenWifiDialog", "Enable WLAN for a better projection experience?", "开启WLAN将获得更好的投屏体验"},
        {"OpenWifiDialog", "Cancel", "取消"},
        {"TrayIcon", "Setting", "设置"},
        {"TrayIcon", "Exit", "退出"},
        {"ReConfirmation", "Disconnect?", "是否断开连接？"},
        {"FailurePromptForm", "Screen sharing request rejected.", "屏幕共享请求被拒绝。"},
        {"QObject", "Client for screen mirroring does not exist", "镜像客户端不存在"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(translator.translate(c.context, c.source).toStdString(), std::string(c.chinese))
            << c.context << " / " << c.source;
    }
    // Texts the catalogue leaves alone, and a context mix-up.
    EXPECT_TRUE(translator.translate("MainWindow", "Pontivar").isEmpty());
    // This source text is translated under MainWindow above, so an empty result here shows that
    // the context is part of the key.
    EXPECT_TRUE(translator.translate("TrayIcon", "Stop Share").isEmpty());
}

// The tray menu reads in the language installed when the icon is made.
TEST_F(TrayIconTest, MenuIsBuiltInTheInstalledLanguage)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/qm/Pontivar_zh_CN.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    {
        // Made after the translator is installed, as the texts are looked up while the menu is
        // being built.
        TrayIcon tray(&window);
        const QStringList texts = MenuTexts(tray.menu());
        // Taken out before the first ASSERT, which could leave the case early. The checks below
        // also show that the finished menu keeps its Chinese texts.
        QCoreApplication::removeTranslator(&translator);
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first(), QString::fromUtf8("设置"));
        EXPECT_EQ(texts.last(), QString::fromUtf8("退出"));
        ASSERT_NE(tray.aboutAction(), nullptr);
        EXPECT_EQ(tray.aboutAction()->text(), QString::fromUtf8("关于"));
        // The table is keyed by the translated text, while the object name stays the same in each
        // language. Code that looks up an entry has to use the text as it is shown.
        EXPECT_EQ(tray.itemTable().value(QString::fromUtf8("设置")).objectName, QStringLiteral("pushButtonSetting"));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // No session bus runs beside the test's Xvfb. Qt asks the session bus
    // for a tray host; unset, libdbus tries to autolaunch one and leaks on
    // that path. An address that names no bus makes the question fail plainly
    // (the children inherit it).
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    // Runs after the variable is set, since Qt reads the bus address from the environment once it
    // asks for a tray host. An address already given from outside is kept.
    return gui_test::RunGuiTests(argc, argv);
}

#include "tray_icon_test.moc"
