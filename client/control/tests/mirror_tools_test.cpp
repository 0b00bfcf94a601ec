// The mirror tool bar and the home tool under a real X server: what each
// button does, the click gate after a drag, placement inside the bounds, the
// keys, and the looks (screenshots under the artifact folder). Mouse input
// goes through the tool's QWindow, as the X server delivers it: the press
// grabs the button, the moves reach it with the left button held.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "gui_test_support.h"
#include "mirror_tool_dialog.h"
#include "mirror_tool_home.h"
#include "share_service_controller.h"
#include "test_home.h"

// Checks both floating mirror tools from the outside: a test builds a tool, places it, waits until
// it is exposed, feeds it mouse or key events and then compares position, signals and log lines.
// Two fixtures hold a ready tool for the click and drag tests, while function templates run the
// same placement and key checks on either tool type. Much of it turns on a click gate inside the
// tools: a long enough drag closes it, and the next click is swallowed and opens it again. That
// state outlives a single click, so the order of clicks within a test matters.
TEST_HOME_PREINIT();

namespace {

using device::nuvi::ShareServiceController;

// The mirror window's area on the 1920 x 1080 screen.
const QRect kBounds(100, 50, 1600, 900);
// The centre of kBounds. A 92 x 520 bar placed here has its top-left at (854, 240), which leaves
// room for the short drags below to move it without touching the bounds.
const QPoint kAnchor(900, 500);

// Runs before a tool is built, so that sizes and looks come from the application's style. The
// ASSERT leaves only this helper; the calling SetUp or test goes on, already marked as failed.
void UseAppStyleSheet()
{
    const QString sheet = gui_test::AppStyleSheet();
    ASSERT_FALSE(sheet.isEmpty());
    qApp->setStyleSheet(sheet);
}

// Saves a picture of w for a person to look at. Only the saving is checked, and with EXPECT, so a
// failed save does not cut the test short. The name is appended to the folder as it is, with no
// separator added.
void Shot(QWidget *w, const char *name)
{
    EXPECT_TRUE(w->grab().save(QString::fromStdString(gui_test::ArtifactDir() + name))) << name;
}

// Mouse input at global points, through the window that shows w.
struct Mouse {
    // The window handle exists only once the native window has been created, so w must belong to a
    // tool that has been shown.
    static QWindow *Window(QWidget *w) { return w->window()->windowHandle(); }
    static QPoint Local(QWidget *w, const QPoint &global) { return Window(w)->mapFromGlobal(global); }
    static QPoint Centre(QWidget *w) { return w->mapToGlobal(w->rect().center()); }

    // Presses on w at from, moves the mouse in steps to from + delta and
    // releases there.
    static void Drag(QWidget *w, const QPoint &from, const QPoint &delta)
    {
        QTest::mousePress(Window(w), Qt::LeftButton, {}, Local(w, from));
        const int steps = 4;
        // The tool moves along with the mouse, so each global point is mapped to window
        // coordinates afresh; local points computed before the loop would be off by the distance
        // already moved. For a delta of 20 the steps lie at 5, 10, 15 and 20, and the last one
        // always equals the release point.
        for (int i = 1; i <= steps; ++i) {
            const QPoint to = from + delta * i / steps;
            QTest::mouseMove(Window(w), Local(w, to));
        }
        // As long as the tool followed the whole way, this release lands on the same spot of the
        // widget as the press, so a button sees a complete click. That is the click the gate has
        // to swallow after a long drag.
        QTest::mouseRelease(Window(w), Qt::LeftButton, {}, Local(w, from + delta));
    }
    static void DragFromCentre(QWidget *w, const QPoint &delta) { Drag(w, Centre(w), delta); }
    static void Click(QWidget *w)
    {
        QTest::mouseClick(Window(w), Qt::LeftButton, {}, Local(w, Centre(w)));
    }
};

// Places and shows a tool as the mirror show window does: placeAt, then
// m_lastPos takes the position.
template <typename Tool>
void PlaceAndShow(Tool &tool, const QRect &bounds = kBounds, const QPoint &anchor = kAnchor)
{
    tool.placeAt(bounds, anchor, true);
    tool.m_lastPos = tool.pos();
    tool.show();
    // Input sent before the window is exposed could get lost, so the helper waits here and then
    // handles what is still queued. On failure only this helper returns, not the test that called
    // it.
    ASSERT_TRUE(gui_test::WaitExposed(&tool));
    QApplication::processEvents();
}

// What one button of the tool bar does when it acts: a signal, or the log
// line of its controller request.
struct BarButton {
    const char *button;
    // Kept as the string form made by SIGNAL(), so that buttons with different signals fit in one
    // table and a spy can be built from the entry.
    const char *signal;   // signal it emits, or nullptr
    const char *logLine;  // line it logs, or nullptr
};

// The order counts. The layout test expects the buttons from top to bottom in this order, and
// other tests pick entries by index: 1 to 3 are the buttons that only log, 4 is the more button
// and 6 the exit button.
const BarButton kBarButtons[] = {
    { "pushButtonMirrorShrinking", SIGNAL(signalShrinkButton()), nullptr },
    { "pushButtonMirrorHome", nullptr, " on_pushButtonMirrorHome_clicked " },
    { "pushButtonMirrorBack", nullptr, " on_pushButtonMirrorBack_clicked " },
    { "pushButtonMirrorMark", nullptr, " on_pushButtonMirrorMark_clicked " },
    { "pushButtonMirrorMore", SIGNAL(signalMoreButton()), nullptr },
    { "pushButtonReverseControl", SIGNAL(signalReverseControlButton()), nullptr },
    { "pushButtonMirrorExit", SIGNAL(signalExitMirror()), " on_pushButtonMirrorExit_clicked " },
};

// Gives each test a freshly placed and shown bar with the real controller. The log is declared
// before the bar, so it already captures while the bar is built and is destroyed after it.
class ToolBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseAppStyleSheet();
        bar = std::make_unique<MirrorToolDialog>(ShareServiceController::GetInstance(), nullptr);
        PlaceAndShow(*bar);
    }

    QPushButton *Button(const char *name) { return bar->findChild<QPushButton *>(QLatin1String(name)); }

    // Number of times the button acted since the spy and log were made.
    struct Watch {
        std::unique_ptr<QSignalSpy> spy;
        // Both references must outlive the Watch: b points into the button table and log is the
        // fixture's member.
        const BarButton &b;
        const gui_test::MessageCapture &log;
        // The signal wins where there is one, so the exit button, which also logs, is counted by
        // its signal. A spy counts from its creation, but the log counts from its last Clear(), so
        // clear it first when watching a button that only logs.
        int Acted() const { return spy ? spy->count() : log.Count(b.logLine); }
    };
    Watch Observe(const BarButton &b)
    {
        Watch w{ nullptr, b, log };
        if (b.signal != nullptr) {
            w.spy = std::make_unique<QSignalSpy>(bar.get(), b.signal);
        }
        return w;
    }

    gui_test::MessageCapture log;
    std::unique_ptr<MirrorToolDialog> bar;
};

TEST_F(ToolBar, LaysOutItsSevenButtonsInThePanel)
{
    EXPECT_EQ(bar->size(), QSize(92, 520));
    EXPECT_TRUE(bar->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(bar->testAttribute(Qt::WA_TranslucentBackground));
    const QRect panel = bar->widgetMirrorToolChoose->geometry();
    // Starts below zero so that a first button at top 0 would still pass the strict comparison.
    int lastTop = -1;
    for (const BarButton &b : kBarButtons) {
        QPushButton *button = Button(b.button);
        ASSERT_NE(button, nullptr) << b.button;
        EXPECT_TRUE(button->isVisible()) << b.button;
        EXPECT_TRUE(button->text().isEmpty()) << b.button;
        // mapTo gives the position in the bar's own coordinates however deeply the button is
        // nested, so the tops can be compared with each other.
        const QRect r(button->mapTo(bar.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(panel.contains(r)) << b.button;
        EXPECT_GT(r.top(), lastTop) << b.button << " is below the one before";
        lastTop = r.top();
    }
    EXPECT_EQ(Button("pushButtonMirrorShrinking")->size(), QSize(40, 40));
    EXPECT_EQ(Button("pushButtonMirrorHome")->size(), QSize(60, 60));
    // The form's title is a class name: shown, the window takes the product's name.
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Pontivar"));
    Shot(bar.get(), "tool_bar.png");
}

TEST_F(ToolBar, EachButtonActsOnAPlainClick)
{
    for (const BarButton &b : kBarButtons) {
        SCOPED_TRACE(b.button);
        // Cleared for each button, since a button without a signal is counted by its log lines
        // alone.
        log.Clear();
        Watch w = Observe(b);
        Mouse::Click(Button(b.button));
        EXPECT_EQ(w.Acted(), 1);
        if (b.logLine != nullptr) {
            EXPECT_EQ(log.Count(b.logLine), 1);
        }
    }
}

// Pins the limit at 20 pixels on either axis, not along the path: (-19, 19) is about 27 pixels
// long and still clicks, while (20, 0) does not.
TEST_F(ToolBar, ADragOfTwentyPixelsSwallowsTheClickThatEndsIt)
{
    struct Case {
        QPoint delta;
        bool acts;
    };
    const Case cases[] = {
        { { 19, 0 }, true },   { { 0, 19 }, true },    { { -19, 19 }, true }, { { 20, 0 }, false },
        { { 0, 20 }, false },  { { -20, 0 }, false },  { { 0, -30 }, false }, { { 25, 25 }, false },
    };
    // Both entries have a signal, so Acted() uses the spy and the log needs no clearing between
    // cases.
    const BarButton &exit = kBarButtons[6];
    const BarButton &more = kBarButtons[4];
    for (const Case &c : cases) {
        for (const BarButton *b : { &exit, &more }) {
            SCOPED_TRACE(std::string(b->button) + " by " + std::to_string(c.delta.x()) + "," +
                         std::to_string(c.delta.y()));
            // Puts the bar back at the anchor, as the previous case moved it. The spies are made
            // afterwards, so the signalPos sent by this placement is not counted.
            PlaceAndShow(*bar);
            const QPoint before = bar->pos();
            QSignalSpy pos(bar.get(), &MirrorToolDialog::signalPos);
            Watch w = Observe(*b);
            Mouse::DragFromCentre(Button(b->button), c.delta);
            // The bar follows the mouse and reports where it is.
            EXPECT_EQ(bar->pos(), before + c.delta);
            ASSERT_GE(pos.count(), 1);
            // signalPos carries the bar's centre, not its top-left corner. After a drag by (19, 0)
            // the corner goes from (854, 240) to (873, 240) and the reported point from (900, 500)
            // to (919, 500).
            EXPECT_EQ(pos.last().at(0).toPoint(), kAnchor + c.delta);
            EXPECT_TRUE(pos.last().at(1).toBool());
            EXPECT_EQ(bar->m_lastPos, bar->pos());
            EXPECT_EQ(w.Acted(), c.acts ? 1 : 0);
            // The next click acts in every case.
            Mouse::Click(Button(b->button));
            // A swallowed click opens the gate again, so this second click adds one in both cases:
            // 1 to 2 after a short drag, 0 to 1 after a long one.
            EXPECT_EQ(w.Acted(), c.acts ? 2 : 1);
        }
    }
}

// A drag on the panel ends without a button click, so nothing uses up the closed gate. The first
// button clicked later pays for it, even though that button was never dragged.
TEST_F(ToolBar, ADragOnThePanelSwallowsTheNextButtonClick)
{
    // The panel's left margin, beside the back button.
    QPushButton *back = Button("pushButtonMirrorBack");
    const QPoint onPanel = back->mapToGlobal(QPoint(-8, back->height() / 2));
    // The widget handed to Drag only selects the window; the point decides which child gets the
    // press. This makes sure the point hits the panel itself and not a button.
    ASSERT_EQ(QApplication::widgetAt(onPanel), bar->widgetMirrorToolChoose);
    QSignalSpy more(bar.get(), &MirrorToolDialog::signalMoreButton);
    const QPoint before = bar->pos();
    Mouse::Drag(bar->widgetMirrorToolChoose, onPanel, QPoint(40, -30));
    EXPECT_EQ(bar->pos(), before + QPoint(40, -30));
    Mouse::Click(Button("pushButtonMirrorMore"));
    EXPECT_EQ(more.count(), 0);
    Mouse::Click(Button("pushButtonMirrorMore"));
    EXPECT_EQ(more.count(), 1);
}

TEST_F(ToolBar, AButtonWhoseFlagIsOffNeitherActsNorRearms)
{
    struct Case {
        const char *button;
        const char *logLine;
        // Pointer to the int member that enables the button, so one loop can switch a different
        // flag in each case.
        int MirrorToolDialog::*flag;
    };
    const Case cases[] = {
        { "pushButtonMirrorHome", " on_pushButtonMirrorHome_clicked ", &MirrorToolDialog::m_homeEnabled },
        { "pushButtonMirrorBack", " on_pushButtonMirrorBack_clicked ", &MirrorToolDialog::m_backEnabled },
        { "pushButtonMirrorMark", " on_pushButtonMirrorMark_clicked ", &MirrorToolDialog::m_markEnabled },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        PlaceAndShow(*bar);
        bar.get()->*c.flag = 0;
        log.Clear();
        Mouse::Click(Button(c.button));
        EXPECT_EQ(log.Count(c.logLine), 0);
        // A drag that ends on it leaves the gate closed for the next button.
        Mouse::DragFromCentre(Button(c.button), QPoint(0, 24));
        EXPECT_EQ(log.Count(c.logLine), 0);
        QSignalSpy exit(bar.get(), &MirrorToolDialog::signalExitMirror);
        Mouse::Click(Button("pushButtonMirrorExit"));
        EXPECT_EQ(exit.count(), 0);
        Mouse::Click(Button("pushButtonMirrorExit"));
        EXPECT_EQ(exit.count(), 1);
        // Back on: it acts.
        bar.get()->*c.flag = 1;
        Mouse::Click(Button(c.button));
        EXPECT_EQ(log.Count(c.logLine), 1);
    }
}

// The status setters change looks only: the enable flag stays 1 and the three buttons still act
// when clicked, although they are drawn as off.
TEST_F(ToolBar, StatusLooksLeaveTheFlagsAlone)
{
    bar->SetMarkStatus(false);
    bar->SetHomeStatus(false);
    bar->SetBackStatus(false);
    bar->setReverseControlStyle(true);
    // These counts must come before the loop below, which clears the log.
    EXPECT_EQ(log.Count(" SetMarkStatus Status = false"), 1);
    EXPECT_EQ(log.Count(" SetHomeStatus Status = false"), 1);
    EXPECT_EQ(log.Count(" SetBackStatus Status = false"), 1);
    EXPECT_TRUE(bar->pushButtonMirrorMark->styleSheet().contains(QLatin1String("141_2_4x.png")));
    EXPECT_EQ(bar->m_markEnabled, 1);
    QApplication::processEvents();
    Shot(bar.get(), "tool_bar_states_off.png");
    for (const BarButton &b : { kBarButtons[1], kBarButtons[2], kBarButtons[3] }) {
        SCOPED_TRACE(b.button);
        log.Clear();
        Mouse::Click(Button(b.button));
        EXPECT_EQ(log.Count(b.logLine), 1);
    }
    bar->setReverseControlUnavailableStyle();
    QApplication::processEvents();
    Shot(bar.get(), "tool_bar_reverse_unavailable.png");
}

// Unlike the status looks, setReverseControlEnabled does change behaviour: the signal stops and
// comes back with it.
TEST_F(ToolBar, DisabledReverseControlDoesNotSignal)
{
    QSignalSpy reverse(bar.get(), &MirrorToolDialog::signalReverseControlButton);
    bar->setReverseControlEnabled(false);
    Mouse::Click(Button("pushButtonReverseControl"));
    EXPECT_EQ(reverse.count(), 0);
    bar->setReverseControlEnabled(true);
    Mouse::Click(Button("pushButtonReverseControl"));
    EXPECT_EQ(reverse.count(), 1);
}

// A null controller must be harmless: the three request buttons still write their log line once
// per click. The lone bar opens over the fixture's bar, but the clicks go to its own window.
TEST_F(ToolBar, WithoutAControllerTheRequestButtonsOnlyLog)
{
    MirrorToolDialog lone(nullptr, nullptr);
    PlaceAndShow(lone);
    for (const BarButton &b : { kBarButtons[1], kBarButtons[2], kBarButtons[3] }) {
        SCOPED_TRACE(b.button);
        log.Clear();
        Mouse::Click(lone.findChild<QPushButton *>(QLatin1String(b.button)));
        EXPECT_EQ(log.Count(b.logLine), 1);
    }
}

TEST_F(ToolBar, EveryEventOfAButtonRestartsTheMirrorTimer)
{
    QSignalSpy timer(bar.get(), &MirrorToolDialog::signalStartMirrorTime);
    Mouse::Click(Button("pushButtonMirrorMore"));
    // Press and release are separate events and each restarts the timer, which gives at least two.
    // How many further events a click brings is not fixed, hence a lower bound.
    EXPECT_GE(timer.count(), 2);
    const int afterClick = timer.count();
    // update() only schedules a repaint; the paint event arrives in processEvents(), and it counts
    // as an event of the button too.
    Button("pushButtonMirrorMore")->update();
    QApplication::processEvents();
    EXPECT_GT(timer.count(), afterClick);
}

// Placement of both tools: the bar is 92 x 520, the home tool 84 x 64.
struct PlaceCase {
    const char *what;
    QRect bounds;
    QPoint anchor;
    QPoint topLeft;
    // The point expected in signalPos, which differs from the anchor when the tool had to be
    // pushed back inside.
    QPoint reported;
};

// Places a visible tool once per case and flag value. The flag must come back unchanged as the
// second signal argument and must not affect the position. A new spy for each call lets the count
// be exactly one.
template <typename Tool>
void ExpectPlacements(Tool &tool, const std::vector<PlaceCase> &cases)
{
    tool.show();
    ASSERT_TRUE(gui_test::WaitExposed(&tool));
    for (const PlaceCase &c : cases) {
        for (bool flag : { true, false }) {
            SCOPED_TRACE(std::string(c.what) + (flag ? " (true)" : " (false)"));
            QSignalSpy pos(&tool, &Tool::signalPos);
            tool.placeAt(c.bounds, c.anchor, flag);
            EXPECT_EQ(tool.pos(), c.topLeft);
            ASSERT_EQ(pos.count(), 1);
            EXPECT_EQ(pos.at(0).at(0).toPoint(), c.reported);
            EXPECT_EQ(pos.at(0).at(1).toBool(), flag);
        }
    }
}

// QRect::right() is left + width - 1, so on the 1920 wide screen the bar stops at 1919 - 92 = 1827
// and reports its centre, 1827 + 46 = 1873. Pushed back from the left or top, the expected point
// lies halfway between anchor and centre: anchor x 10 and centre 46 give 28, anchor y 10 and
// centre 260 give 135.
TEST(ToolPlacement, TheBarStaysInsideItsBounds)
{
    MirrorToolDialog bar(nullptr, nullptr);
    const QRect screen(0, 0, 1920, 1080);
    ExpectPlacements(bar, {
        { "centred", screen, { 500, 500 }, { 454, 240 }, { 500, 500 } },
        { "right edge", screen, { 1900, 500 }, { 1827, 240 }, { 1873, 500 } },
        { "bottom edge", screen, { 500, 1000 }, { 454, 559 }, { 500, 819 } },
        { "top-left corner", screen, { 10, 10 }, { 0, 0 }, { 28, 135 } },
        { "beyond the bottom-right of offset bounds", { 200, 150, 800, 600 }, { 1100, 800 }, { 907, 229 },
          { 953, 489 } },
        // Left and top win: the top-left corner sits on the bounds' one.
        { "bounds smaller than the bar", { 100, 100, 50, 50 }, { 125, 125 }, { 100, 100 }, { 125, 125 } },
        // A screen left of the primary one; -1892.5 rounds up.
        { "negative coordinates", { -1920, 0, 1920, 1080 }, { -1911, 500 }, { -1920, 240 }, { -1892, 500 } },
    });
}

// The same arithmetic with half sizes 42 and 32. In the corner case x is 1919 - 84 = 1835 with
// centre 1877. In the small bounds the tool sits at (300, 300) with its centre at (342, 332), and
// halfway from anchor (0, 0) is (171, 166).
TEST(ToolPlacement, TheHomeToolStaysInsideItsBounds)
{
    MirrorToolHome home(nullptr);
    const QRect screen(0, 0, 1920, 1080);
    ExpectPlacements(home, {
        { "centred", screen, { 500, 500 }, { 458, 468 }, { 500, 500 } },
        { "bottom-right corner", screen, { 1919, 1079 }, { 1835, 1015 }, { 1877, 1047 } },
        { "bounds smaller than the tool", { 300, 300, 40, 40 }, { 0, 0 }, { 300, 300 }, { 171, 166 } },
    });
}

template <typename Tool>
void ExpectOnlyEscapeShowsNormal(Tool &tool)
{
    PlaceAndShow(tool);
    gui_test::MessageCapture log;
    QSignalSpy spy(&tool, &Tool::signalShowNormal);
    for (Qt::Key key : { Qt::Key_Return, Qt::Key_A, Qt::Key_F11, Qt::Key_Space }) {
        QTest::keyClick(&tool, key);
    }
    EXPECT_EQ(spy.count(), 0);
    // Each of the four keys reached the handler, so the missing signal means they were ignored
    // there, not that they never arrived.
    EXPECT_EQ(log.Count(" keyPressEvent "), 4);
    QKeyEvent *seen = nullptr;
    QObject::connect(&tool, &Tool::signalShowNormal, [&seen](QKeyEvent *e) { seen = e; });
    // Sent directly instead of through keyClick so that the test owns the event and can check that
    // the signal passes on this very object. sendEvent returns after the handler has run, so an
    // event on the stack is enough.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&tool, &escape);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(seen, &escape);
    // Escape does not close the tool.
    EXPECT_TRUE(tool.isVisible());
}

TEST(ToolKeys, EscapeAsksToLeaveFullScreenAndOtherKeysDoNothing)
{
    UseAppStyleSheet();
    {
        SCOPED_TRACE("tool bar");
        MirrorToolDialog bar(nullptr, nullptr);
        ExpectOnlyEscapeShowsNormal(bar);
    }
    {
        SCOPED_TRACE("home tool");
        MirrorToolHome home(nullptr);
        ExpectOnlyEscapeShowsNormal(home);
    }
}

// Holds a placed home tool with one spy for each thing its single button can do. The spies live as
// long as the test, so their counts add up unless a test clears them.
class HomeTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseAppStyleSheet();
        home = std::make_unique<MirrorToolHome>(nullptr);
        PlaceAndShow(*home);
        side = std::make_unique<QSignalSpy>(home.get(), &MirrorToolHome::signalHomeButton);
        exit = std::make_unique<QSignalSpy>(home.get(), &MirrorToolHome::signalExitMirror);
    }

    // Uses the member pointer because applyExitMode renames the button; a lookup by object name
    // would fail in exit mode.
    QPushButton *Button() { return home->pushButtonMirrorSide; }

    std::unique_ptr<MirrorToolHome> home;
    std::unique_ptr<QSignalSpy> side;
    std::unique_ptr<QSignalSpy> exit;
};

// Two calls take part in a mode change: setExitMode switches the signal at once, and applyExitMode
// later brings the object name and the look in line. Going back to the side look needs both calls
// again.
TEST_F(HomeTool, TheClickFollowsTheModeAndTheLookFollowsApplyExitMode)
{
    EXPECT_EQ(home->size(), QSize(84, 64));
    EXPECT_EQ(home->widgetMirrorToolHome->size(), QSize(64, 64));
    EXPECT_EQ(Button()->size(), QSize(40, 40));
    // Reference picture taken before any click, compared below to tell an unchanged look from a
    // changed one.
    const QImage sideLook = Button()->grab().toImage();
    Shot(home.get(), "home_tool_side.png");
    Mouse::Click(Button());
    EXPECT_EQ(side->count(), 1);
    EXPECT_EQ(exit->count(), 0);

    // The mode alone changes what the click does, not the look.
    home->setExitMode(true);
    QApplication::processEvents();
    EXPECT_EQ(Button()->objectName(), QStringLiteral("pushButtonMirrorSide"));
    EXPECT_EQ(Button()->grab().toImage(), sideLook);
    Mouse::Click(Button());
    EXPECT_EQ(side->count(), 1);
    EXPECT_EQ(exit->count(), 1);

    home->applyExitMode();
    QApplication::processEvents();
    EXPECT_EQ(Button()->objectName(), QStringLiteral("pushButtonMirrorExit"));
    EXPECT_NE(Button()->grab().toImage(), sideLook);
    Shot(home.get(), "home_tool_exit.png");

    home->setExitMode(false);
    home->applyExitMode();
    QApplication::processEvents();
    EXPECT_EQ(Button()->objectName(), QStringLiteral("pushButtonMirrorSide"));
    EXPECT_EQ(Button()->grab().toImage(), sideLook);
    Mouse::Click(Button());
    EXPECT_EQ(side->count(), 2);
}

TEST_F(HomeTool, ADragOfTwentyPixelsSwallowsTheClickThatEndsIt)
{
    struct Case {
        QPoint delta;
        bool acts;
    };
    const Case cases[] = { { { 19, -19 }, true }, { { 20, 0 }, false }, { { 0, -20 }, false } };
    for (bool exitMode : { false, true }) {
        home->setExitMode(exitMode);
        // Picks the spy that fits the mode, so the same cases run for either signal.
        QSignalSpy &acted = exitMode ? *exit : *side;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(exitMode ? "exit" : "side") + " by " + std::to_string(c.delta.x()) + "," +
                         std::to_string(c.delta.y()));
            PlaceAndShow(*home);
            // The spy still holds the signals of the previous case, and the counts below start
            // from zero.
            acted.clear();
            const QPoint before = home->pos();
            Mouse::DragFromCentre(Button(), c.delta);
            EXPECT_EQ(home->pos(), before + c.delta);
            EXPECT_EQ(acted.count(), c.acts ? 1 : 0);
            Mouse::Click(Button());
            EXPECT_EQ(acted.count(), c.acts ? 2 : 1);
        }
    }
}

TEST_F(HomeTool, ADragOnTheDiscAroundTheButtonSwallowsTheNextClick)
{
    const QPoint onDisc = home->widgetMirrorToolHome->mapToGlobal(QPoint(32, 5));
    // Confirms that the point near the top edge of the disc lies outside the button; otherwise the
    // drag would end in a button click that uses up the gate.
    ASSERT_EQ(QApplication::widgetAt(onDisc), home->widgetMirrorToolHome);
    const QPoint before = home->pos();
    Mouse::Drag(home->widgetMirrorToolHome, onDisc, QPoint(-30, 40));
    EXPECT_EQ(home->pos(), before + QPoint(-30, 40));
    Mouse::Click(Button());
    EXPECT_EQ(side->count(), 0);
    Mouse::Click(Button());
    EXPECT_EQ(side->count(), 1);
}

TEST_F(HomeTool, ADragStaysInsideTheBounds)
{
    // From the anchor's tool, 900 px to the right: the tool stops at the
    // right edge of the bounds.
    Mouse::DragFromCentre(Button(), QPoint(900, 0));
    // right() is 100 + 1600 - 1 = 1699, so the tool stops at x = 1699 - 84 = 1615. Following the
    // mouse all the way from 858 would have put it at 1758.
    EXPECT_EQ(home->pos().x(), kBounds.right() - home->width());
    // The tool stops 143 pixels short of the mouse, so the release falls outside the 40 pixel
    // button, and a drag this long closes the gate as well.
    EXPECT_EQ(side->count(), 0);
}

}  // namespace

GUI_TEST_MAIN()
