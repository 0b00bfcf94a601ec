// Base dialog and screen scaling under a real X server (Xvfb). Cases that
// need another logical DPI run in a child of this program with QT_FONT_DPI
// set: Qt then reports exactly that DPI, whereas Xvfb's -dpi goes through
// whole millimetres (307 becomes 307.47 and crosses a step).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopWidget>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpacerItem>
#include <QTest>
#include <QVBoxLayout>

#include "gui_test_support.h"
#include "test_home.h"
#include "nuvi_testing.h"
#include "qz_dialog.h"

namespace {

using gui_test::InChild;
using gui_test::kChildEnv;
// RateChild.Report reads this variable to learn which file to write its rate to. The other child
// cases report through gtest alone and never look at it.
constexpr const char *kOutEnv = "GUI_TEST_OUT";
// One constant feeds both the box's style sheet and the pixel checks, so the two cannot drift
// apart. name() gives the style sheet form, rgb() the opaque value that QImage::pixel() is
// compared with.
const QColor kBoxColour(208, 48, 48);



// Runs the cases matching filter in a child whose screens report dpi.
int RunAtDpi(const std::string &filter, int dpi, const std::string &outFile = std::string())
{
    // Qt takes QT_FONT_DPI from the environment of the starting program, so the DPI has to be in
    // place before the child runs and cannot be switched inside a running test process.
    std::vector<std::pair<std::string, std::string>> env = {
        { "QT_FONT_DPI", std::to_string(dpi) },
        { kChildEnv, "1" },
        { gui_test::kUseDisplayEnv, "1" },
    };
    if (!outFile.empty()) {
        env.emplace_back(kOutEnv, outFile);
    }
    return gui_test::RunSelf({ "--gtest_filter=" + filter }, env);
}

// status is a raw wait status, not an exit code. WEXITSTATUS means something only after a normal
// exit, so WIFEXITED is asserted first; a child killed by a signal is then reported as such and
// not as a failed case.
void ExpectChildPassed(int status, const std::string &what)
{
    ASSERT_TRUE(WIFEXITED(status)) << what << ": child ended with status " << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << what << ": a case failed in the child (its output is above)";
}

// Guards the At cases against running at a DPI other than the one their numbers were worked out
// for. The null check must come first, as the second line dereferences the screen. A fatal failure
// here leaves this helper only, so the calling case runs on but is still marked failed.
void ExpectScreenDpi(double dpi)
{
    ASSERT_NE(nullptr, QGuiApplication::primaryScreen());
    ASSERT_DOUBLE_EQ(dpi, QGuiApplication::primaryScreen()->logicalDotsPerInch());
}

// A dialog that counts its slot calls and shows its drag state.
class TestDialog : public QZDialog {
public:
    explicit TestDialog(QWidget *parent = nullptr) : QZDialog(parent) {}

    void resizeWindow() override
    {
        // The call is counted before the base class runs, and the base behaviour is kept in all
        // three overrides, so the counters observe the dialog without changing it.
        ++resizeCalls;
        QZDialog::resizeWindow();
    }
    void onLogicalDPIChanged(qreal dpi) override
    {
        ++dpiCalls;
        QZDialog::onLogicalDPIChanged(dpi);
    }
    void screenCountChange(int count) override
    {
        ++countCalls;
        QZDialog::screenCountChange(count);
    }

    using QZDialog::m_boxLayout;
    using QZDialog::m_boxWidget;
    using QZDialog::m_dragOffset;
    using QZDialog::m_mousePressed;

    // Showing a dialog may already raise these counters, so a test that expects exact numbers sets
    // them to zero first, as ScreenSignalsReachTheDialogOnce does.
    int resizeCalls = 0;
    int dpiCalls = 0;
    int countCalls = 0;
};

// Sets a pixel size and not a point size: a point size would grow with the DPI by itself and
// pixelSize() would return -1, which would hide what the dialog's own scaling did to the font.
QFont PixelFont(int px)
{
    QFont f;
    f.setPixelSize(px);
    return f;
}

// A form built in the base dialog's construction order, with widgets at
// fixed places (no layout moves them) and one grid layout in a host widget.
class ScaleForm : public TestDialog {
public:
    // The default position puts the window's corner on the screen, which the dialog needs to find
    // a rate. Tests that want the rate unknown during recording pass a point far to the right,
    // such as 3000, 100.
    explicit ScaleForm(QPoint at = QPoint(25, 60))
    {
        setObjectName("ScaleForm");
        move(at);
        resize(400, 300);
        widgetWindow = new QWidget(this);
        widgetWindow->setObjectName("widgetWindow");
        widgetWindow->setGeometry(0, 0, 10, 10);
        gridLayoutMain = new QGridLayout(widgetWindow);

        box = new QWidget(this);
        box->setObjectName("box");
        // Odd numbers make truncation visible. At rate 1.5 they become 16.5, 31.5, 151.5 and 49.5,
        // and the tests expect 16, 31, 151 and 49, so rounding up anywhere would show.
        box->setGeometry(11, 21, 101, 33);
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("background-color: %1;").arg(kBoxColour.name()));

        // Has no maximum size of its own, so it carries Qt's 16777215 limit. That value means
        // unlimited and must come through a rescale unmultiplied.
        tall = new QWidget(this);
        tall->setGeometry(300, 10, 20, 20);

        label = new QLabel("Label", this);
        label->setFont(PixelFont(14));
        label->setGeometry(150, 10, 100, 20);
        // The two margin labels form a pair: margins on the left side only stay 5, 0, 0, 0 at rate
        // 1.5, while margins on all four sides are scaled from 2, 2, 4, 4 to 3, 3, 6, 6.
        leftOnlyMargins = new QLabel("left", this);
        leftOnlyMargins->setContentsMargins(5, 0, 0, 0);
        leftOnlyMargins->setGeometry(150, 40, 60, 20);
        boxedMargins = new QLabel("boxed", this);
        boxedMargins->setContentsMargins(2, 2, 4, 4);
        boxedMargins->setGeometry(220, 40, 60, 20);

        combo = new QComboBox(this);
        combo->setFont(PixelFont(14));
        combo->addItems({ "one", "two", "three" });
        // Starts editable on purpose: resizeWindow() turns this off, whereas initScale() alone
        // leaves it on, and separate tests check both.
        combo->setEditable(true);
        combo->setGeometry(50, 100, 120, 24);

        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::blue);
        button = new QPushButton("OK", this);
        button->setFont(PixelFont(14));
        button->setIcon(QIcon(pixmap));
        button->setIconSize(QSize(16, 16));
        button->setGeometry(200, 100, 80, 30);
        roundButton = new QPushButton("Go", this);
        roundButton->setFont(PixelFont(12));
        roundButton->setIcon(QIcon(pixmap));
        roundButton->setIconSize(QSize(20, 20));
        // This property replaces the button's ordinary corner radius as the base for scaling. At
        // rate 1.75 the 6 gives 10.5, written as 10px, while the button without the property gets
        // 7px.
        roundButton->setProperty("RADIOBTN", 6);
        roundButton->setGeometry(290, 100, 80, 30);

        check = new QCheckBox("check", this);
        check->setFont(PixelFont(14));
        check->setGeometry(10, 150, 100, 20);

        // Keeps QSlider's default range of 0 to 99. A rescale changes the range as well as the
        // value, so the starting value of 50 matters to the test at rate 2.0.
        slider = new QSlider(Qt::Horizontal, this);
        slider->setGeometry(10, 60, 120, 20);
        slider->setValue(50);

        gridHost = new QWidget(this);
        gridHost->setGeometry(150, 200, 200, 80);
        grid = new QGridLayout(gridHost);
        grid->setContentsMargins(9, 9, 9, 9);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(5);
        // The labels are made without a parent; the grid already belongs to gridHost, so
        // addWidget() hands them over to it and they are destroyed with the form.
        grid->addWidget(new QLabel("a"), 0, 0);
        grid->addWidget(new QLabel("b"), 1, 1);

        // These calls come after all widgets and layouts are built. initScale() stands last
        // because it records the geometry, fonts, margins and icon sizes that later rescales start
        // from; a widget added after it has no record and is not scaled.
        initWindowStyle(widgetWindow, gridLayoutMain);
        initComboBoxView(combo);
        initScale();
    }

    QWidget *widgetWindow;
    QGridLayout *gridLayoutMain;
    QWidget *box;
    QWidget *tall;
    QLabel *label;
    QLabel *leftOnlyMargins;
    QLabel *boxedMargins;
    QComboBox *combo;
    QPushButton *button;
    QPushButton *roundButton;
    QCheckBox *check;
    QSlider *slider;
    QWidget *gridHost;
    QGridLayout *grid;
};

// Renders the widget and its children into an image and reads one pixel in the widget's own
// coordinates. Nothing is read back from the X server's screen, so windows lying on top do not
// matter.
QRgb PixelAt(QWidget *w, int x, int y)
{
    const QImage image = w->grab().toImage();
    return image.pixel(x, y);
}

// --- the Xvfb fixture -------------------------------------------------------

TEST(GuiFixture, ProgramRunsOnItsOwnServer)
{
    // In a child the environment was set up by the parent run, so the checks on this program's own
    // display apply to the parent only.
    if (InChild()) {
        GTEST_SKIP();
    }
    EXPECT_FALSE(gui_test::Display().empty());
    EXPECT_EQ(QString::fromStdString(gui_test::Display()), qgetenv("DISPLAY"));
    EXPECT_EQ(QStringLiteral("xcb"), QGuiApplication::platformName());
    // Drops the leading colon of the display name, so that :99 becomes 99 and the socket is looked
    // up as X99.
    const std::string number = gui_test::Display().substr(1);
    // A server that reports its readiness through -displayfd takes no lock
    // file; its socket names the display.
    EXPECT_TRUE(nuvi::testing::FileExists("/tmp/.X11-unix/X" + number));
    const std::string dir = gui_test::ArtifactDir();
    EXPECT_NE(std::string::npos, dir.find("/artifacts/client_dialog_test/"));
    EXPECT_TRUE(nuvi::testing::FileExists(dir));
}

// --- scale rate -------------------------------------------------------------

TEST(RateChild, Report)
{
    GUI_CHILD_ONLY();
    TestDialog dialog;
    // The rate is looked up from the window's position, so the dialog must lie on a screen before
    // it is asked; off the screen it would answer with its last rate, 0.0 here.
    dialog.move(100, 100);
    dialog.initScale();
    // The stream is a temporary, destroyed at the end of the statement. That flushes and closes
    // the file, so the number is complete on disk before the child exits and the parent reads it.
    std::ofstream(qgetenv(kOutEnv).toStdString()) << dialog.getCurrentRate(&dialog);
}

TEST(Scale, RateFollowsTheLogicalDpiSteps)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    // Neighbouring values sit on both sides of a step: 105 / 96 is 1.09 and still counts as 1.0,
    // while 106 / 96 is 1.10 and gives 1.25. The rate does not follow the DPI exactly, and it
    // stays at 3.5 for 400 although 400 / 96 is over 4.
    const struct {
        int dpi;
        double rate;
    } cases[] = {
        { 96, 1.0 },   { 105, 1.0 },  { 106, 1.25 }, { 134, 1.25 }, { 135, 1.5 },  { 144, 1.5 },
        { 154, 1.75 }, { 168, 1.75 }, { 173, 2.0 },  { 192, 2.0 },  { 202, 2.25 }, { 221, 2.5 },
        { 240, 2.5 },  { 269, 3.0 },  { 288, 3.0 },  { 307, 3.0 },  { 308, 3.5 },  { 400, 3.5 },
    };
    nuvi::testing::TempDir tmp;
    // One child for each DPI, each with its own output file, so a rate left behind by an earlier
    // child can never be read for a later one.
    for (const auto &c : cases) {
        const std::string out = tmp.file("rate-" + std::to_string(c.dpi));
        ExpectChildPassed(RunAtDpi("RateChild.Report", c.dpi, out), "dpi " + std::to_string(c.dpi));
        // Both sides go through std::to_string and are cut to four characters, so 1.25 compares as
        // 1.25 and 3 as 3.00. The leading 0 lets an empty file parse as 0 instead of making
        // std::stod throw, and leaves 1.25 unchanged as 01.25.
        EXPECT_EQ(std::to_string(c.rate).substr(0, 4), std::to_string(std::stod("0" + nuvi::testing::ReadFile(out))).substr(0, 4))
            << "dpi " << c.dpi << " gave " << nuvi::testing::ReadFile(out);
    }
}

TEST(Scale, ProbePointOfTheRootWindow)
{
    // An expected rate of 0.0 is the value m_currentRate holds before any rescale, returned
    // because no screen was found. The last case has the same corner as the one before it, but its
    // 400 x 200 window has its centre near 50, 200, which is on the screen.
    const struct {
        const char *name;
        QPoint pos;
        bool byCentre;
        double rate;
        bool nullScreenLogged;
    } cases[] = {
        { "corner on the screen", { 100, 100 }, false, 1.0, false },
        { "corner below the screen is probed at y 720", { 100, 1200 }, false, 1.0, false },
        { "corner right of the screen keeps the last rate", { 2500, 100 }, false, 0.0, true },
        { "corner left of the screen keeps the last rate", { -150, 100 }, false, 0.0, true },
        { "centre on the screen when probing by centre", { -150, 100 }, true, 1.0, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog root;
        root.resize(400, 200);
        root.move(c.pos);
        // Marks the dialog as the root for scaling, so that asking for the child's rate climbs to
        // this dialog and probes its position and not the child's.
        root.initScale();
        QWidget *child = new QWidget(&root);
        root.m_rateByCenter = c.byCentre;
        // Installed after the setup, directly before the call under test, so the message looked
        // for can only come from getCurrentRate().
        gui_test::MessageCapture log;
        EXPECT_DOUBLE_EQ(c.rate, root.getCurrentRate(child));
        EXPECT_EQ(c.nullScreenLogged, log.Contains("screen is null pt= "));
    }
    // Without a widget there is nothing to probe, so the last known rate comes back. 2.25 is
    // neither the starting value nor the rate of this screen, which rules out both as the source.
    TestDialog none;
    none.m_currentRate = 2.25;
    EXPECT_DOUBLE_EQ(2.25, none.getCurrentRate(nullptr));
}

TEST(Scale, RootDialogIsTheNearestMarkedAncestor)
{
    // A plain widget that is never marked. It shows the fallback: with no marked widget on the way
    // up, the topmost one is returned, while a null widget gives null.
    QWidget top;
    auto *outer = new TestDialog(&top);
    auto *middle = new QWidget(outer);
    auto *inner = new TestDialog(middle);
    auto *leaf = new QWidget(inner);
    // initScale() sets the RootDialog property that the search looks for. Being a dialog is not
    // enough, so both dialogs must go through it before the lookups below.
    outer->initScale();
    inner->initScale();
    EXPECT_EQ(inner, CommenMethod::findRootDialog(leaf));
    EXPECT_EQ(inner, CommenMethod::findRootDialog(inner));
    EXPECT_EQ(outer, CommenMethod::findRootDialog(middle));
    EXPECT_EQ(&top, CommenMethod::findRootDialog(&top));
    EXPECT_EQ(nullptr, CommenMethod::findRootDialog(nullptr));
    // The property's value counts, not its presence: a widget carrying false is passed over and
    // the search goes on to outer.
    middle->setProperty("RootDialog", false);
    EXPECT_EQ(outer, CommenMethod::findRootDialog(middle));
}

// --- rescaling --------------------------------------------------------------

TEST(Scale, BaseDpiKeepsTheFormAndItsScreenshot)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    ScaleForm form;
    form.resizeWindow();
    EXPECT_DOUBLE_EQ(1.0, form.m_currentRate);
    EXPECT_EQ(QRect(11, 21, 101, 33), form.box->geometry());
    EXPECT_EQ(QSize(400, 300), form.size());
    // The style sheet is written even at rate 1.0, where the size stays 14. A rescale therefore
    // has visible effects on a form whose geometry does not change.
    EXPECT_EQ(QStringLiteral("font-size: 14px;"), form.label->styleSheet());
    EXPECT_FALSE(form.combo->isEditable());
    form.show();
    ASSERT_TRUE(gui_test::WaitExposed(&form));
    EXPECT_TRUE(form.grab().save(QString::fromStdString(gui_test::ArtifactDir() + "rescaled-dialog-1.0.png")));
    // The box covers x 11 to 111 and y 21 to 53, so the first point is inside and the second
    // outside. The second point, 150, 70, is probed again at rate 1.5, where the enlarged box must
    // have reached it.
    EXPECT_EQ(kBoxColour.rgb(), PixelAt(&form, 50, 30));
    EXPECT_NE(kBoxColour.rgb(), PixelAt(&form, 150, 70));
}

TEST(At150, RescalesGeometryLimitsFontsAndStyles)
{
    GUI_CHILD_ONLY();
    ExpectScreenDpi(144);
    ScaleForm form;
    form.resizeWindow();
    EXPECT_DOUBLE_EQ(1.5, form.m_currentRate);

    EXPECT_EQ(QRect(16, 31, 151, 49), form.box->geometry());
    EXPECT_EQ(QPoint(25, 60), form.pos()) << "the window keeps its position";
    // The size is scaled, 400 x 300 times 1.5, while the position above is not. Scaling the
    // position too would make the window wander with every rescale.
    EXPECT_EQ(QSize(600, 450), form.size());
    // Multiplying the unlimited value by 1.5 would go past the largest size Qt accepts for a
    // widget, so it has to stay exactly as it was.
    EXPECT_EQ(16777215, form.tall->maximumHeight());
    EXPECT_EQ(16777215, form.tall->maximumWidth());

    EXPECT_EQ(21, form.label->font().pixelSize());
    EXPECT_EQ(QStringLiteral("font-size: 21px;"), form.label->styleSheet());
    EXPECT_EQ(QMargins(5, 0, 0, 0), form.leftOnlyMargins->contentsMargins());
    EXPECT_EQ(QMargins(3, 3, 6, 6), form.boxedMargins->contentsMargins());

    EXPECT_FALSE(form.combo->isEditable());
    // The unscaled row height depends on the font and style in use, so it is read from the
    // property the dialog recorded and not written as a number. The cast truncates, which is the
    // way the dialog arrives at the height in its style sheet.
    const int itemHeight = static_cast<int>(form.combo->property("ITEMHEIGHT").toInt() * 1.5);
    const QString comboStyle = form.combo->styleSheet();
    EXPECT_TRUE(comboStyle.startsWith("QComboBox{background-color: #FFFFFF;font-size:21px;border-radius: 6px;"
                                      "color: #333333;padding: 1px 3px 1px 3px;}QComboBox:disabled{"))
        << comboStyle.toStdString();
    EXPECT_TRUE(comboStyle.contains("QComboBox::down-arrow{padding-right: 15px;width: 30px;height:30px;}"));
    EXPECT_TRUE(comboStyle.endsWith(QStringLiteral("QAbstractItemView::item{height: %1px;}").arg(itemHeight)));

    form.show();
    ASSERT_TRUE(gui_test::WaitExposed(&form));
    EXPECT_DOUBLE_EQ(1.5, form.m_currentRate) << "showing changes no rate";
    EXPECT_TRUE(form.grab().save(QString::fromStdString(gui_test::ArtifactDir() + "rescaled-dialog-1.5.png")));
    // The scaled box covers x 16 to 166 and y 31 to 79. This point lies inside it and was outside
    // at rate 1.0; the next one, 170, 84, lies just past the lower right corner.
    EXPECT_EQ(kBoxColour.rgb(), PixelAt(&form, 150, 70)) << "the box is drawn at its scaled size";
    EXPECT_NE(kBoxColour.rgb(), PixelAt(&form, 170, 84));

    // The combo box stands at global x 100; its pop-up opens 30 x 1.5 further.
    ASSERT_EQ(100, form.mapToGlobal(form.combo->pos()).x());
    form.combo->showPopup();
    // Qt keeps the list view in a container widget that is the real pop-up window. It has no
    // public accessor and is reached as the view's parent.
    QWidget *popup = form.combo->view()->parentWidget();
    ASSERT_NE(nullptr, popup);
    EXPECT_EQ(QStringLiteral("ParentBox"), popup->objectName());
    // The wait keeps running the event loop, giving the pop-up up to five seconds to be shown
    // before its position is read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));
    EXPECT_EQ(145, popup->x());
    form.combo->hidePopup();
}

TEST(Scale, RescalesAt150)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    ExpectChildPassed(RunAtDpi("At150.*", 144), "rate 1.5");
}

TEST(At125, GridLayoutMarginsAndSpacing)
{
    GUI_CHILD_ONLY();
    ExpectScreenDpi(120);
    ScaleForm form;
    form.resizeWindow();
    EXPECT_DOUBLE_EQ(1.25, form.m_currentRate);
    // Spacing and margins are converted differently: the spacing is rounded, 12.5 to 13 and 6.25
    // to 6, while the margins below are cut off, 11.25 to 11. Using one rule for both would break
    // one of these checks.
    EXPECT_EQ(13, form.grid->horizontalSpacing()) << "12.5 rounds up";
    EXPECT_EQ(6, form.grid->verticalSpacing());
    EXPECT_EQ(QMargins(11, 11, 11, 11), form.grid->contentsMargins()) << "11.25 truncates";
}

TEST(At175, PushButtonAndCheckBoxStyles)
{
    GUI_CHILD_ONLY();
    ExpectScreenDpi(168);
    ScaleForm form;
    form.resizeWindow();
    EXPECT_DOUBLE_EQ(1.75, form.m_currentRate);
    // Icon 16 x 1.75 is 28, and font 14 x 1.75 is 24.5, cut to 24.
    EXPECT_EQ(QStringLiteral("qproperty-iconSize:28px 28px;font-size: 24px;border-radius: 7px;"),
              form.button->styleSheet());
    // The text of the style sheet alone proves little; this reads the button's real property,
    // which the qproperty entry sets when Qt applies the sheet.
    EXPECT_EQ(QSize(28, 28), form.button->iconSize()) << "the style sheet's icon size is in force";
    // Icon 20 x 1.75 is 35, font 12 x 1.75 is 21, and the radius comes from the RADIOBTN value of
    // 6.
    EXPECT_EQ(QStringLiteral("qproperty-iconSize:35px 35px;font-size: 21px;border-radius: 10px;"),
              form.roundButton->styleSheet());
    // The indicator's unscaled size is kept in this property. 12 x 1.75 gives the 21px in the
    // style sheet below.
    EXPECT_DOUBLE_EQ(12.0, form.check->property("INDICATORC").toDouble());
    EXPECT_EQ(QStringLiteral("QCheckBox{font-size:24px;}QCheckBox::indicator{width: 21px;height: 21px;}"),
              form.check->styleSheet());
}

TEST(At200, HorizontalSliderRecordedAtRateOne)
{
    GUI_CHILD_ONLY();
    ExpectScreenDpi(192);
    // Recorded off every screen: the rate is unknown there and counts as 1.0.
    ScaleForm form(QPoint(3000, 100));
    EXPECT_DOUBLE_EQ(1.0, form.slider->property("LASTRATE").toDouble());
    // The window must be back on the screen before the rescale, since off every screen no new rate
    // is found and the last one would be kept.
    form.move(25, 60);
    form.resizeWindow();
    EXPECT_DOUBLE_EQ(2.0, form.m_currentRate);
    EXPECT_EQ(QStringLiteral("QSlider::groove:horizontal{ height: 4px; left: 18px; right: 18px; }"
                             "QSlider::handle:horizontal{ width: 44px; margin: -20px -20px -20px -20px; }"),
              form.slider->styleSheet());
    // The scaled rectangle is 20, 120, 240 x 40. It is then widened by the 18px groove inset on
    // each side: x is 20 - 18 = 2 and the width 240 + 36 = 276.
    EXPECT_EQ(QRect(2, 120, 276, 40), form.slider->geometry());
    // The maximum becomes the slider's new width in pixels, and the value grows by the ratio of
    // the new rate to the recorded one, 50 x 2.0 / 1.0 = 100. LASTRATE is then brought up to 2.0,
    // so the next rescale starts from there.
    EXPECT_EQ(276, form.slider->maximum());
    EXPECT_EQ(100, form.slider->value());
    EXPECT_DOUBLE_EQ(2.0, form.slider->property("LASTRATE").toDouble());
}

TEST(Scale, RescalesAtOtherRates)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    ExpectChildPassed(RunAtDpi("At125.*", 120), "rate 1.25");
    ExpectChildPassed(RunAtDpi("At175.*", 168), "rate 1.75");
    ExpectChildPassed(RunAtDpi("At200.*", 192), "rate 2.0");
}

TEST(Scale, InitScaleRecordsAndTakesFocus)
{
    ScaleForm form;
    EXPECT_TRUE(form.property("RootDialog").toBool());
    EXPECT_EQ(QRect(11, 21, 101, 33), form.box->property("ALLRECTWIN").toRect());
    EXPECT_EQ(14, form.label->property("ALLWINFONTH").toInt());
    // The rectangle and the point are only carriers here: four margins are stored as a QRect, and
    // the spacing as a QPoint with the horizontal value in x and the vertical one in y.
    EXPECT_EQ(QRect(9, 9, 9, 9), form.grid->property("QMARGINS").toRect());
    EXPECT_EQ(QPoint(10, 5), form.grid->property("HVSPACING").toPoint());
    EXPECT_EQ(QSize(16, 16), form.button->property("ICONSIZE").toSize());
    // The search goes down all levels, so it also covers widgets inside others, such as the labels
    // in the grid's host.
    for (QWidget *w : form.findChildren<QWidget *>()) {
        EXPECT_EQ(Qt::NoFocus, w->focusPolicy()) << w->metaObject()->className();
    }
    // Nothing is scaled until the first rescale.
    EXPECT_DOUBLE_EQ(0.0, form.m_currentRate);
    EXPECT_TRUE(form.combo->isEditable());
}

TEST(Scale, LateWidgetsAreLeftAlone)
{
    ScaleForm form(QPoint(3000, 100));  // recorded off screen, rescaled on it
    // Added after initScale(), so it has no recorded rectangle. A missing property reads as an
    // empty QRect, and scaling from that would collapse the widget to nothing; the rescale has to
    // skip it, and this shows even at rate 1.0.
    auto *late = new QWidget(&form);
    late->setGeometry(5, 6, 70, 80);
    form.move(25, 60);
    form.resizeWindow();
    EXPECT_EQ(QRect(5, 6, 70, 80), late->geometry());
}

// --- base dialog --------------------------------------------------------------

TEST(BaseDialog, WindowStyleMakesAFramelessBox)
{
    TestDialog dialog;
    auto *box = new QWidget(&dialog);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(box);
    auto *head = new QWidget(box);
    head->setObjectName("widgetHead");
    // Hidden beforehand, so that finding it shown afterwards proves initWindowStyle() did it. The
    // other head starts out not hidden for the same reason. The checks use isHidden() because the
    // dialog itself is never shown, and isVisible() would be false for both.
    head->hide();
    auto *macHead = new QWidget(box);
    macHead->setObjectName("widgetMacHead");
    dialog.initWindowStyle(box, layout);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(Qt::Dialog, dialog.windowType());
    EXPECT_EQ(QStringLiteral("QWidget{border-radius: 0px;}"), dialog.styleSheet());
    EXPECT_EQ(QMargins(1, 1, 1, 1), layout->contentsMargins());
    EXPECT_FALSE(head->isHidden());
    EXPECT_TRUE(macHead->isHidden());
    EXPECT_EQ(box, dialog.m_boxWidget);
    EXPECT_EQ(layout, dialog.m_boxLayout);
}

TEST(BaseDialog, BoxCentre)
{
    // 100 x 30 is the size Qt gives a child widget before any layout, and the dialog takes it as a
    // sign that the box is not laid out yet. QRect::center() rounds down, so 400 x 300 gives 199,
    // 149. The 201 x 101 box gives 100, 50, and the left and top margins of 3 and 4 move that to
    // 103, 54.
    const struct {
        const char *name;
        QSize box;
        bool withLayout;
        QPoint centre;
    } cases[] = {
        { "box never laid out: centre of the dialog", { 100, 30 }, true, { 199, 149 } },
        { "laid-out box, moved by the layout's margins", { 201, 101 }, true, { 103, 54 } },
        { "laid-out box without layout", { 201, 101 }, false, { 100, 50 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dialog;
        dialog.resize(400, 300);
        auto *box = new QWidget(&dialog);
        box->resize(c.box);
        // Belongs to no widget, so nothing else destroys it and the loop deletes it at the end of
        // each round.
        auto *layout = new QHBoxLayout;
        layout->setContentsMargins(3, 4, 5, 6);
        dialog.m_boxWidget = box;
        dialog.m_boxLayout = c.withLayout ? layout : nullptr;
        EXPECT_EQ(c.centre, dialog.getBoxSize());
        delete layout;
    }
    TestDialog noBox;
    noBox.resize(51, 41);
    noBox.m_boxWidget = nullptr;
    EXPECT_EQ(QPoint(25, 20), noBox.getBoxSize());
}

TEST(BaseDialog, DialogFollowsItsBoxOnceLaidOut)
{
    TestDialog dialog;
    dialog.setObjectName("follower");
    auto *box = new QWidget(&dialog);
    box->setObjectName("box");
    box->setGeometry(0, 0, 100, 30);
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(2, 3, 4, 5);
    dialog.resize(250, 150);
    dialog.initMac(box, layout);
    EXPECT_EQ(QMargins(0, 0, 0, 0), layout->contentsMargins());
    // The layout's margins of 2 + 4 across and 3 + 5 down are taken off the box's unlimited
    // maximum before they are set to zero. Minimum and maximum end up equal, which fixes the
    // dialog's size.
    EXPECT_EQ(QSize(16777215 - 6, 16777215 - 8), dialog.maximumSize());
    EXPECT_EQ(dialog.maximumSize(), dialog.minimumSize());
    EXPECT_EQ(QStringLiteral(" "), dialog.windowTitle());
    // initMac() left the dialog at a huge fixed size. Both limits have to be opened again, or the
    // resize below would be clamped to that size before the window is shown.
    dialog.setMinimumSize(0, 0);
    dialog.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    dialog.resize(250, 150);
    dialog.show();
    ASSERT_TRUE(gui_test::WaitExposed(&dialog));

    box->resize(101, 30);
    box->resize(100, 30);  // the size of a box never laid out
    // The dialog followed the box to 101 x 30 but ignored the step to 100 x 30. One pixel of
    // difference is enough to separate a real size from the default one.
    EXPECT_EQ(QSize(101, 30), dialog.size());
    box->resize(320, 240);
    EXPECT_EQ(QSize(320, 240), dialog.size());
    // Following the box also fixes the dialog at the new size, so the limits opened above are
    // closed again.
    EXPECT_EQ(QSize(320, 240), dialog.minimumSize());
    EXPECT_EQ(QSize(320, 240), dialog.maximumSize());
    delete layout;
}

TEST(BaseDialog, TextLinesForLabel)
{
    // A text whose advance divides by 10, so the widths below are exact.
    QLabel label;
    const QString text = QString(10, QChar('M'));
    int advance = 0;
    for (int px = 8; px < 64; ++px) {
        label.setFont(PixelFont(px));
        advance = QFontMetrics(label.font()).horizontalAdvance(text);
        if (advance % 10 == 0) {
            break;
        }
    }
    // The loop may run out without finding a suitable font size, so the condition is asserted
    // before the table relies on it.
    ASSERT_EQ(0, advance % 10);
    const struct {
        const char *name;
        int width;  // label width, 0 for none
        int lines;
    } cases[] = {
        { "advance 250 at width 100", advance * 100 / 250, 3 },
        { "advance 200 at width 100", advance * 100 / 200, 2 },
        { "exactly one width", advance, 1 },
        { "one pixel short", advance - 1, 2 },
        { "zero width", 0, 1 },
    };
    TestDialog dialog;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        label.resize(c.width, 20);
        EXPECT_EQ(c.lines, dialog.getTextLinesForLabel(&label, text));
    }
    EXPECT_EQ(1, dialog.getTextLinesForLabel(nullptr, text));
    // With the narrowest usable label an empty text has an advance of 0, which would round to no
    // lines at all; the result is still one.
    label.resize(1, 20);
    gui_test::MessageCapture log;
    EXPECT_EQ(1, dialog.getTextLinesForLabel(&label, QString()));
    EXPECT_TRUE(log.Contains("label  lines :"));
}

TEST(BaseDialog, AdjustToParentClimbsToTheWindow)
{
    const struct {
        const char *windowName;
        bool windowResized;
    } cases[] = {
        { "SomeDialog", false },
        { "MainWindow", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.windowName);
        TestDialog dialog;
        dialog.setObjectName(c.windowName);
        auto *outer = new QWidget(&dialog);
        outer->setObjectName("outer");
        auto *inner = new QWidget(outer);
        inner->setObjectName("inner");
        auto *content = new QWidget(inner);
        // The only real content, 40 high. With margins and spacing at zero on every level, each
        // widget that is fitted to its content must come out at exactly 40.
        content->setFixedSize(50, 40);
        for (QWidget *w : { static_cast<QWidget *>(&dialog), outer, inner }) {
            auto *layout = new QVBoxLayout(w);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
        inner->layout()->addWidget(content);
        outer->layout()->addWidget(inner);
        dialog.layout()->addWidget(outer);
        // Start heights of 500, 400 and 300 are all larger than the content and differ from one
        // another, so each level that was adjusted, or left alone, can be told apart.
        dialog.setGeometry(10, 10, 300, 500);
        outer->setGeometry(0, 0, 300, 400);
        inner->setGeometry(0, 0, 300, 300);

        dialog.adjustToParent(inner);
        EXPECT_EQ(40, inner->height());
        EXPECT_EQ(40, outer->height());
        // The climb ends at the window, whose height is changed only when its object name is
        // MainWindow; any other window keeps its 500.
        EXPECT_EQ(c.windowResized ? 40 : 500, dialog.height());
        // Only heights are fitted. The content is 50 wide, yet the width stays at 300.
        EXPECT_EQ(300, inner->width());
    }
    // A null widget and a widget without a layout are both accepted and leave everything as it is.
    TestDialog dialog;
    dialog.adjustToParent(nullptr);
    auto *noLayout = new QWidget(&dialog);
    noLayout->setObjectName("bare");
    noLayout->resize(10, 10);
    dialog.adjustToParent(noLayout);
    EXPECT_EQ(QSize(10, 10), noLayout->size());
}

TEST(BaseDialog, ScreenSignalsReachTheDialogOnce)
{
    TestDialog dialog;
    dialog.show();
    ASSERT_TRUE(gui_test::WaitExposed(&dialog));
    // Painting and window events that follow the showing of a dialog are worked off first, so that
    // the counters, set to zero below, see only the signals sent by this test.
    for (int i = 0; i < 20; ++i) {
        dialog.update();
        QApplication::processEvents();
    }
    dialog.resizeCalls = dialog.dpiCalls = dialog.countCalls = 0;
    gui_test::MessageCapture log;
    // Invoking a signal through the meta-object emits it. Everything runs on one thread, so
    // directly connected slots have finished when the call returns and the counters can be read at
    // once.
    QMetaObject::invokeMethod(QApplication::desktop(), "resized", Q_ARG(int, 0));
    EXPECT_EQ(1, dialog.resizeCalls);
    QMetaObject::invokeMethod(QApplication::desktop(), "screenCountChanged", Q_ARG(int, 1));
    EXPECT_EQ(1, dialog.countCalls);
    // One call came from the resized signal and the second from the change of the screen count,
    // which rescales as well. A signal connected twice would push the number higher.
    EXPECT_EQ(2, dialog.resizeCalls);
    // Emitting the signal leaves the screen's real DPI alone. One slot call for each screen shows
    // that every screen is connected, and none of them twice.
    for (QScreen *screen : QGuiApplication::screens()) {
        emit screen->logicalDotsPerInchChanged(120.0);
    }
    EXPECT_EQ(QGuiApplication::screens().size(), dialog.dpiCalls);
    EXPECT_TRUE(log.Contains("onLogicalDPIChanged Logical DPI changed to:"));
    EXPECT_TRUE(log.Contains("screenCountChange screenCount ="));
}

TEST(BaseDialog, LeftButtonDragsTheWindow)
{
    ScaleForm dialog(QPoint(100, 100));
    // Gives the form its rate and applies it once, so that any later change of rate or of the
    // box's place would have to come from dragging.
    dialog.resizeWindow();
    dialog.box->move(0, 0);  // a rescale would put it back at its recorded place
    // Events go straight to the dialog and not through the X server, so each step is handled
    // before the next line runs. The local position is worked out from the window's position at
    // that moment, because the window moves between steps.
    auto send = [&](QEvent::Type type, Qt::MouseButton button, QPoint global) {
        const QPoint local = global - dialog.pos();
        // Moves carry a held left button (the form tracks no bare moves).
        const Qt::MouseButtons held = type == QEvent::MouseMove ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons();
        QMouseEvent e(type, local, local, global, button, held, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &e);
    };
    // The steps share one dialog and depend on their order. The press at 150, 150 on a window at
    // 100, 100 sets an offset of 50, 50; the new position is then the global point minus that
    // offset, so 200, 180 gives 150, 130 and 170, 300 gives 120, 250.
    const struct {
        const char *step;
        QEvent::Type type;
        Qt::MouseButton button;
        QPoint global;
        bool dragging;
        QPoint pos;
    } steps[] = {
        { "a move before any press does nothing", QEvent::MouseMove, Qt::NoButton, { 400, 400 }, false, { 100, 100 } },
        { "right press starts no drag", QEvent::MouseButtonPress, Qt::RightButton, { 150, 150 }, false, { 100, 100 } },
        { "so a move does nothing", QEvent::MouseMove, Qt::NoButton, { 300, 300 }, false, { 100, 100 } },
        { "left press starts a drag", QEvent::MouseButtonPress, Qt::LeftButton, { 150, 150 }, true, { 100, 100 } },
        { "the window follows", QEvent::MouseMove, Qt::NoButton, { 200, 180 }, true, { 150, 130 } },
        { "right release keeps dragging", QEvent::MouseButtonRelease, Qt::RightButton, { 200, 180 }, true, { 150, 130 } },
        { "and the window follows again", QEvent::MouseMove, Qt::NoButton, { 170, 300 }, true, { 120, 250 } },
        { "left release ends the drag", QEvent::MouseButtonRelease, Qt::LeftButton, { 170, 300 }, false, { 120, 250 } },
        { "the window stays", QEvent::MouseMove, Qt::NoButton, { 500, 500 }, false, { 120, 250 } },
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        send(s.type, s.button, s.global);
        EXPECT_EQ(s.dragging, dialog.m_mousePressed);
        EXPECT_EQ(s.pos, dialog.pos());
    }
    // The offset survives the end of the drag; m_mousePressed alone decides whether a move counts.
    EXPECT_EQ(QPoint(50, 50), dialog.m_dragOffset);
    EXPECT_EQ(QPoint(0, 0), dialog.box->pos()) << "dragging on one screen applies no rescale";
    EXPECT_DOUBLE_EQ(1.0, dialog.m_currentRate);
}

TEST(BaseDialog, CurrentScreenCentre)
{
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    const QPoint desktopCentre = QApplication::desktop()->geometry().center();
    const struct {
        const char *name;
        QRect geometry;
        QPoint centre;
    } cases[] = {
        { "dialog on the screen", { 100, 100, 200, 100 }, screenCentre },
        { "dialog off every screen: the desktop", { 5000, 5000, 200, 100 }, desktopCentre },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dialog;
        dialog.setGeometry(c.geometry);
        EXPECT_EQ(c.centre, dialog.getCurrentScreenRect());
    }
}

TEST(BaseDialog, ComboPopupIsFramelessAndNamed)
{
    TestDialog dialog;
    auto *combo = new QComboBox(&dialog);
    combo->addItem("x");
    dialog.initComboBoxView(combo);
    QListView *view = qobject_cast<QListView *>(combo->view());
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(QStringLiteral("boxView"), view->objectName());
    QWidget *container = view->parentWidget();
    ASSERT_NE(nullptr, container);
    EXPECT_EQ(QStringLiteral("ParentBox"), container->objectName());
    const Qt::WindowFlags flags = container->windowFlags();
    EXPECT_EQ(Qt::Popup, container->windowType());
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
}

TEST(BaseDialog, PaintsWithoutPainterWarnings)
{
    TestDialog dialog;
    dialog.resize(200, 100);
    dialog.show();
    ASSERT_TRUE(gui_test::WaitExposed(&dialog));
    // Starts after the window is on screen, so warnings from the first showing are not counted.
    // grab() draws into a pixmap and repaint() draws the window at once, which covers both ways of
    // painting.
    gui_test::MessageCapture log;
    dialog.grab();
    dialog.repaint();
    EXPECT_FALSE(log.Contains("QPainter"));
}

TEST(BaseDialog, RegistersTheScreenRecordType)
{
    TestDialog dialog;
    // The lookup is by name and yields UnknownType until the type has been registered at run time.
    // Qt needs such a registration to pass the type through queued signals.
    EXPECT_NE(QMetaType::UnknownType, QMetaType::type("ShareAppScreenInfo"));
}

// A row of buttons in a box or grid layout, in the order given; the first
// takes minimum and maximum size first, the others second.
struct ButtonRow {
    const char *name;
    // In a grid the row starts with a stretching spacer in column 0 and its buttons begin at
    // column 1, so moving a button must leave the spacer's place alone.
    bool grid;
    std::vector<const char *> buttons;  // object names, in the row's order
    QSize first;
    QSize second;
    std::vector<const char *> order;  // object names after arranging
    // An invalid QSize means the limits are not checked, as for a row without Cancel.
    QSize size;                       // every button's size limits after arranging
};

// Returns the buttons from left to right. In a box layout the item index is the place. In a grid
// the index only tells when an item was added, so the column is asked for; otherwise a Cancel
// moved to column 1 could still be listed after OK.
std::vector<QPushButton *> ButtonsInOrder(QLayout *layout)
{
    std::vector<std::pair<int, QPushButton *>> placed;
    for (int i = 0; i < layout->count(); ++i) {
        // A spacer item has no widget, and qobject_cast turns that null into null, so spacers drop
        // out of the list.
        if (auto *b = qobject_cast<QPushButton *>(layout->itemAt(i)->widget())) {
            int place = i;
            if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
                int row = 0, span = 0, rowSpan = 0;
                grid->getItemPosition(i, &row, &place, &rowSpan, &span);
            }
            placed.emplace_back(place, b);
        }
    }
    std::sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<QPushButton *> buttons;
    for (const auto &p : placed) {
        buttons.push_back(p.second);
    }
    return buttons;
}

// Every button row puts its Cancel first and gives all its buttons one size
// (a Cancel drawn smaller than OK gets OK's); rows without Cancel stay.
TEST(BaseDialog, CancelComesFirstInItsRowAndEveryButtonHasOneSize)
{
    const QSize fixed(120, 32);
    const ButtonRow rows[] = {
        { "OK before a smaller Cancel", false, { "pushButtonOK", "pushButtonCancel" }, fixed, QSize(120, 30),
          { "pushButtonCancel", "pushButtonOK" }, fixed },
        { "Save before Cancel in a grid", true, { "pushButtonOK", "pushButtonCancel" }, QSize(88, 32), QSize(88, 32),
          { "pushButtonCancel", "pushButtonOK" }, QSize(88, 32) },
        { "Trust and Update before Cancel", false, { "pushButtonTrust", "pushButtonUpdate", "pushButtonCancel" },
          fixed, fixed, { "pushButtonCancel", "pushButtonTrust", "pushButtonUpdate" }, fixed },
        { "Cancel first already", false, { "pushButtonReCancel", "pushButtonReOK" }, QSize(120, 30), fixed,
          { "pushButtonReCancel", "pushButtonReOK" }, fixed },
        { "no Cancel", false, { "pushButtonOK", "pushButtonMore" }, fixed, QSize(60, 20),
          { "pushButtonOK", "pushButtonMore" }, QSize() },
    };
    for (const ButtonRow &r : rows) {
        SCOPED_TRACE(r.name);
        TestDialog dialog;
        auto *row = new QWidget(&dialog);
        QLayout *layout = nullptr;
        QGridLayout *grid = nullptr;
        if (r.grid) {
            grid = new QGridLayout(row);
            grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding), 0, 0);
            layout = grid;
        } else {
            layout = new QHBoxLayout(row);
        }
        for (size_t i = 0; i < r.buttons.size(); ++i) {
            auto *b = new QPushButton(QString::fromLatin1(r.buttons[i]), row);
            b->setObjectName(QString::fromLatin1(r.buttons[i]));
            const QSize limits = i == 0 ? r.first : r.second;
            // A size that differs from the two common ones is first held in width only: the
            // smaller Cancel gets limits of 120 x 0 to 120 x 30. The first button and those with a
            // common size are then fixed in both directions, so the rows cover both ways of
            // limiting a button.
            b->setMinimumSize(QSize(limits.width(), 0));
            b->setMaximumSize(limits);
            if (i == 0 || limits == fixed || limits == QSize(88, 32)) {
                b->setMinimumSize(limits);
            }
            if (grid != nullptr) {
                grid->addWidget(b, 0, static_cast<int>(i) + 1);
            } else {
                layout->addWidget(b);
            }
        }
        // Reordering and evening out the sizes are part of initScale(); no rescale is needed. The
        // buttons must be in their layout before this call.
        dialog.initScale();
        const std::vector<QPushButton *> buttons = ButtonsInOrder(layout);
        // A fatal check, because the loop below uses one index for both lists.
        ASSERT_EQ(r.order.size(), buttons.size());
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(QString::fromLatin1(r.order[i]), buttons[i]->objectName()) << i;
            if (r.size.isValid()) {
                EXPECT_EQ(r.size, buttons[i]->minimumSize()) << r.order[i];
                EXPECT_EQ(r.size, buttons[i]->maximumSize()) << r.order[i];
            }
        }
    }
}

// A dialog of a fixed size larger than the screen (a form scaled past it):
// shrunk to the screen's available area, its layout sharing out the rest,
// and wherever it is moved while it shows, back inside; one that fits keeps
// its size and the place it was given.
TEST(BaseDialog, AWindowLargerThanItsScreenIsShrunkAndKeptInside)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char *name;
        QSize size;
        QPoint to;
        bool shrunk;
    };
    // Sizes and targets are derived from the screen's available area, so the cases hold on a test
    // screen of another size. The last two rows differ only in whether the requested place lets
    // the whole window fit.
    const Case cases[] = {
        { "taller than the screen, asked above it", { 600, area.height() + 300 }, { 100, -50 }, true },
        { "wider than the screen, asked right of it", { area.width() + 200, 400 }, { 300, 100 }, true },
        { "fits, asked past the right edge", { 400, 300 }, { area.right() - 100, 200 }, false },
        { "fits, asked inside", { 400, 300 }, { 100, 120 }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *head = new QWidget(&dialog);
        head->setFixedHeight(40);
        auto *body = new QLabel(QStringLiteral("body"), &dialog);
        // The body may shrink down to 10 and has all the stretch, so it gives up the height while
        // the fixed head stays at 40.
        body->setMinimumHeight(10);
        layout->addWidget(head);
        layout->addWidget(body, 1);
        dialog.setFixedSize(c.size);
        dialog.initScale();
        dialog.resizeWindow();
        EXPECT_LE(dialog.height(), area.height());
        EXPECT_LE(dialog.width(), area.width());
        EXPECT_EQ(c.shrunk, dialog.size() != c.size) << dialog.width() << "x" << dialog.height();
        // The same place is asked for twice, before and after showing. The first request settles
        // where the window appears, the second tests the correction of a window already on screen.
        dialog.move(c.to);
        dialog.show();
        ASSERT_TRUE(gui_test::WaitExposed(&dialog));
        dialog.move(c.to);
        EXPECT_TRUE(area.contains(dialog.frameGeometry()))
            << dialog.x() << "," << dialog.y() << " " << dialog.width() << "x" << dialog.height();
        EXPECT_EQ(40, head->height()) << "the fixed head keeps its size";
        // Uses the size asked for and not the one the dialog ended with, so an oversized window
        // never qualifies; only the last case does, and there the dialog must not be moved at all.
        if (area.contains(QRect(c.to, c.size))) {
            EXPECT_EQ(c.to, dialog.pos()) << "a window inside stays where it was put";
        }
    }
}

// A form whose boxes held at a height add up to more than the screen (a
// main window at twice the scale): its margins, spacing and boxes shrink
// together so that the last line of text shows whole; buttons, a drawn line
// and the text keep their heights.
TEST(BaseDialog, AFormTallerThanItsScreenShrinksItsBoxesAndKeepsItsText)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    TestDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(10, 40, 10, 40);
    layout->setSpacing(20);
    auto *head = new QWidget(&dialog);
    head->setFixedHeight(80);
    auto *headRow = new QHBoxLayout(head);
    auto *close = new QPushButton(QStringLiteral("x"), head);
    close->setFixedSize(40, 40);
    headRow->addWidget(close);
    auto *gap = new QWidget(&dialog);
    gap->setFixedHeight(area.height() / 3);
    auto *body = new QWidget(&dialog);
    body->setFixedHeight(area.height() / 2);
    auto *bodyColumn = new QVBoxLayout(body);
    // The body's own margins take 120 of its height. If the box shrank and they did not, its title
    // would be the part squeezed.
    bodyColumn->setContentsMargins(20, 60, 20, 60);
    auto *title = new QLabel(QStringLiteral("Enter a projection code"), body);
    bodyColumn->addWidget(title);
    auto *line = new QFrame(&dialog);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(2);
    auto *hint = new QLabel(QStringLiteral("Enter from the computer keyboard"), &dialog);
    for (QWidget *w : std::vector<QWidget *>{head, gap, body, line, hint}) {
        layout->addWidget(w);
    }
    dialog.setFixedSize(400, area.height() + 200);
    dialog.initScale();
    dialog.resizeWindow();
    dialog.show();
    ASSERT_TRUE(gui_test::WaitExposed(&dialog));
    // Lets pending layout requests run, so the heights measured below are the final ones.
    QApplication::processEvents();
    EXPECT_LE(dialog.height(), area.height());
    // Checks the sum of the parts and not only the window: a window cut to the screen with
    // contents that need more height would pass the line above and still lose its last text.
    EXPECT_LE(layout->totalMinimumSize().height(), dialog.height()) << "the parts fit the window";
    EXPECT_LT(gap->height(), area.height() / 3);
    EXPECT_LT(body->height(), area.height() / 2);
    for (QWidget *w : std::vector<QWidget *>{title, hint, close}) {
        SCOPED_TRACE(w->metaObject()->className());
        // Converts each widget's rectangle to window coordinates, since the title and the button
        // sit inside other boxes. Being within the window is not enough, so the height is also
        // compared with what the text needs.
        const QRect inWindow(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        EXPECT_TRUE(dialog.rect().contains(inWindow)) << inWindow.y() << "+" << inWindow.height();
        EXPECT_GE(w->height(), w->minimumSizeHint().height());
    }
    EXPECT_EQ(40, close->height());
    EXPECT_EQ(2, line->height());
}

}  // namespace

// The shell library opens its client log below HOME before main.
TEST_HOME_PREINIT();

GUI_TEST_MAIN()
