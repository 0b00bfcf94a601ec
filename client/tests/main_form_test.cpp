// The main window's form under an Xvfb of the test's own: the widgets and
// their first state right after setupUi, the window built the way every
// window is built (setupUi, initWindowStyle, initScale) with the
// application style sheet, a screenshot of each page at rate 1.0 and 1.5
// (the 1.5 cases run in a child of this program with QT_FONT_DPI 144),
// the Chinese catalogue and the pictures the form's looks name.
#include "gui_test_support.h"
#include "qz_dialog.h"
#include "test_home.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTextStream>
#include <QTranslator>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Checks the form in two ways: bare in a QDialog, for what setupUi alone leaves, and inside
// MainFormHost, whose constructor adds the window style and the scale, for what is drawn.
// ShootPages walks the pages of stackedWidget, saves a picture of each and hands the page to
// ExpectNoClippedText, which measures its texts. PagesAtRate10 does this in its own process, while
// PagesAtRate15 starts the program again so that MainFormChild can do it at 144 dpi. The style
// sheet and the translator belong to the whole application, so a case puts them on before it
// builds a host and takes them off after the host is gone.
TEST_HOME_PREINIT();

namespace {

using gui_test::InChild;
using gui_test::kChildEnv;

// Built the way the main window builds itself, without its behaviour.
class MainFormHost : public QZDialog, public Ui::MainWindow {
public:
    // setupUi has to come first: it creates widgetWindow and gridLayoutMain, and until then the
    // pointers passed to initWindowStyle point at nothing usable.
    MainFormHost()
    {
        setupUi(this);
        initWindowStyle(widgetWindow, gridLayoutMain);
        initScale();
    }
};

// Installs the application style sheet for one test.
class StyledApp {
public:
    // The sheet is application-wide and would stay on for later cases in the same process, so the
    // destructor clears it. Declare this object before the form: the form is then built under the
    // sheet and, as locals die in reverse order, destroyed before the sheet goes.
    StyledApp() { qApp->setStyleSheet(gui_test::AppStyleSheet()); }
    ~StyledApp() { qApp->setStyleSheet(QString()); }
    // A copy would clear the sheet when it died, while the first object still counted on it.
    StyledApp(const StyledApp &) = delete;
    StyledApp &operator=(const StyledApp &) = delete;
};

template <typename T>
T *Find(QWidget *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

// Every visible text widget of page shows its whole text at its geometry.
void ExpectNoClippedText(QWidget *page, const std::string &where)
{
    // A page squeezed below its layout's minimum lays text over text.
    std::vector<std::pair<QWidget *, QRect>> texts;
    // The search goes through all levels below page and takes in labels and buttons alike. A
    // widget class without a "text" property gives an invalid QVariant, which turns into an empty
    // string and drops out at the check below.
    for (QWidget *w : page->findChildren<QWidget *>()) {
        const QString t = w->property("text").toString();
        // isVisibleTo leaves out widgets inside a hidden row, such as ultrasonicWave, which keep a
        // text but take no room on the page.
        if (w->isVisibleTo(page) && !t.isEmpty()) {
            // Positions are moved into page coordinates, since geometry() is relative to each
            // widget's own parent and could not be compared across parents.
            const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
            EXPECT_TRUE(page->rect().contains(r)) << where << " " << w->objectName().toStdString();
            for (const auto &other : texts) {
                // Each rectangle is held against those collected before it, so a pair is tested
                // once. Neighbours that only touch pass: one 10 wide at x 0 ends at column 9, and
                // one starting at x 10 does not intersect it.
                EXPECT_FALSE(other.second.intersects(r))
                    << where << " " << w->objectName().toStdString() << " over "
                    << other.first->objectName().toStdString();
            }
            texts.emplace_back(w, r);
        }
    }
    // Counts the labels and buttons that were really measured. Without the check at the end, a
    // page with no visible text would pass with nothing tested.
    int checked = 0;
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(page) || label->text().isEmpty()) {
            continue;
        }
        ++checked;
        const QSize hint = label->sizeHint();
        // A wrapping label may be narrower than its text on one line, so its width proves nothing;
        // what counts is whether the lines it breaks into at its present width fit its height.
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << where << " " << label->objectName().toStdString();
        } else {
            EXPECT_LE(hint.width(), label->width()) << where << " " << label->objectName().toStdString();
            EXPECT_LE(label->fontMetrics().height(), label->height())
                << where << " " << label->objectName().toStdString();
        }
    }
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(page) || button->text().isEmpty()) {
            continue;
        }
        ++checked;
        QString shown = button->text();
        // A button draws "&&" as a single "&", so the stored text is longer than the drawn one:
        // the 17 characters of "Mirror && Control" appear as 16. Measuring the stored text would
        // ask for too much width.
        shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
        const QFontMetrics fm = button->fontMetrics();
        EXPECT_LE(fm.horizontalAdvance(shown), button->contentsRect().width())
            << where << " " << button->objectName().toStdString();
        // The ink of the text, not the font's line height: the installed
        // CJK family has a taller line than the UI font.
        EXPECT_LE(fm.tightBoundingRect(shown).height(), button->height())
            << where << " " << button->objectName().toStdString();
    }
    EXPECT_GT(checked, 0) << where;
}

// Shows each page of the hosted form, saves main-page-<n>-<rate>.png and
// checks the texts fit.
void ShootPages(const char *rateName, double rate)
{
    StyledApp styled;
    MainFormHost host;
    // As the main window starts: no code found by the ultrasound scan yet.
    host.ultrasonicWave->hide();
    host.show();
    // A failed ASSERT leaves only this helper, not the test that called it. Both callers make the
    // call their last statement, so nothing runs on after a failure here.
    ASSERT_TRUE(gui_test::WaitExposed(&host));
    // The form is 360 wide at rate 1.0, so 540 is expected at 1.5. Rounding keeps a product that
    // falls just under a whole number from being cut down by one.
    EXPECT_EQ(static_cast<int>(std::lround(360 * rate)), host.width());
    for (int page = 0; page < host.stackedWidget->count(); ++page) {
        host.stackedWidget->setCurrentIndex(page);
        QWidget *current = host.stackedWidget->currentWidget();
        // Layout and painting of a newly chosen page go through the event loop, so the page is
        // given up to 5 seconds to get a width before it is grabbed and measured.
        ASSERT_TRUE(QTest::qWaitFor([&] { return current->isVisible() && current->width() > 0; }, 5000));
        QApplication::processEvents();
        const QImage shot = host.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        const std::string name =
            gui_test::ArtifactDir() + "main-page-" + std::to_string(page) + "-" + rateName + ".png";
        EXPECT_TRUE(shot.save(QString::fromStdString(name))) << name;
        ExpectNoClippedText(current, name);
        // The window's box is white where nothing is drawn: the top of the
        // title bar between the menu button and the right-hand buttons.
        const QPoint blank = host.widgetHead->mapTo(&host, QPoint(host.widgetHead->width() / 2, 3));
        // The point is in Qt's logical pixels but the image is indexed in device pixels, hence the
        // multiplication: at a ratio of 2, (180, 3) is read at (360, 6).
        EXPECT_EQ(QColor(Qt::white), shot.pixelColor(blank * shot.devicePixelRatio())) << name;
    }
}

// Reads lines of the form "name width height" into a map; further fields are ignored, and a name
// listed twice keeps its last size. A list that cannot be opened gives an empty map rather than a
// failure, so the caller has to check for that.
std::map<QString, QSize> PictureSizes()
{
    std::map<QString, QSize> sizes;
    QFile f(QStringLiteral(NUVI_SOURCE_DIR "/client/resources/pictures.txt"));
    if (!f.open(QIODevice::ReadOnly)) {
        return sizes;
    }
    QTextStream in(&f);
    while (!in.atEnd()) {
        // simplified() trims the line and turns runs of blanks into one space, so columns lined up
        // with several spaces do not produce empty parts. An empty line still gives one empty part
        // and is dropped by the size check.
        const QStringList parts = in.readLine().simplified().split(QLatin1Char(' '));
        if (parts.size() < 3 || parts[0].startsWith(QLatin1Char('#'))) {
            continue;
        }
        sizes[parts[0]] = QSize(parts[1].toInt(), parts[2].toInt());
    }
    return sizes;
}

}  // namespace

// The first state of the form right after setupUi, before any window code.
TEST(MainForm, FirstStateAfterSetupUi)
{
    // A plain QDialog, so that the values below come from the form alone and not from QZDialog,
    // the window style or the scale.
    QDialog dialog;
    Ui::MainWindow ui;
    ui.setupUi(&dialog);

    EXPECT_EQ(QStringLiteral("MainWindow"), dialog.objectName());
    EXPECT_EQ(QStringLiteral("Pontivar"), dialog.windowTitle());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(Qt::NoContextMenu, dialog.contextMenuPolicy());
    EXPECT_EQ(QSize(360, 590), dialog.size());
    EXPECT_EQ(QSize(360, 590), dialog.minimumSize());
    EXPECT_EQ(QSize(360, 704), dialog.maximumSize());

    EXPECT_EQ(0, ui.stackedWidget->currentIndex());
    EXPECT_EQ(ui.pageIdentify, ui.stackedWidget->widget(0));
    EXPECT_EQ(ui.pageShare, ui.stackedWidget->widget(1));
    EXPECT_EQ(ui.pageRemote, ui.stackedWidget->widget(2));
    EXPECT_EQ(1, ui.stackedWidget_2->currentIndex());
    EXPECT_EQ(ui.widgetOpenRemotoControl, ui.stackedWidget_2->widget(0));
    EXPECT_EQ(ui.mirrorControlPage, ui.stackedWidget_2->widget(1));
    // The stack may grow by 113, from 498 to 611, which fits within the 114 between the window's
    // least height of 590 and its greatest of 704.
    EXPECT_EQ(498, ui.stackedWidget->minimumHeight());
    EXPECT_EQ(611, ui.stackedWidget->maximumHeight());

    // Eight empty digit places in place order, each with its line.
    QLabel *places[] = { ui.labelNumShow1, ui.labelNumShow2, ui.labelNumShow3, ui.labelNumShow4,
                         ui.labelNumShow5, ui.labelNumShow6, ui.labelNumShow7, ui.labelNumShow8 };
    // The numbering of the lines skips 5, so from the fifth place on the names are one apart:
    // labelNumShow5 goes with lineNumShow6, and labelNumShow8 with lineNumShow9. lineNumShow5
    // belongs to no place and is checked by itself after the loop.
    QFrame *lines[] = { ui.lineNumShow1, ui.lineNumShow2, ui.lineNumShow3, ui.lineNumShow4,
                        ui.lineNumShow6, ui.lineNumShow7, ui.lineNumShow8, ui.lineNumShow9 };
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(places[i]->text().isEmpty()) << i;
        EXPECT_EQ(ui.widgetPasswordShow, places[i]->parentWidget()) << i;
        EXPECT_EQ(QFrame::HLine, lines[i]->frameShape()) << i;
        EXPECT_EQ(1, lines[i]->maximumHeight()) << i;
    }
    EXPECT_EQ(QSize(8, 2), ui.lineNumShow5->maximumSize());

    EXPECT_FALSE(ui.widgetMacHead->isEnabled());
    EXPECT_FALSE(ui.labelStop->isEnabled());
    EXPECT_FALSE(ui.checkBoxMusic->isChecked());
    EXPECT_FALSE(ui.checkBoxMusic->isTristate());
    EXPECT_EQ(Qt::RightToLeft, ui.pushButtonChooseKeyNum->layoutDirection());
    EXPECT_FALSE(ui.lblFind->wordWrap());
    EXPECT_TRUE(ui.labelTipGainCode->wordWrap());
    EXPECT_TRUE(ui.labelTipEnterEnglish->wordWrap());

    // The volume slider as the form gives it; the behaviour reads maximum().
    QSlider *volume = ui.horizontalSliderVolume;
    EXPECT_EQ(0, volume->minimum());
    EXPECT_EQ(201, volume->maximum());
    EXPECT_EQ(0, volume->value());
    // With both steps at 0, the arrow and Page Up or Page Down keys add nothing to the value.
    EXPECT_EQ(0, volume->singleStep());
    EXPECT_EQ(0, volume->pageStep());
    EXPECT_TRUE(volume->hasTracking());
    EXPECT_EQ(QSlider::NoTicks, volume->tickPosition());
    EXPECT_EQ(Qt::Horizontal, volume->orientation());
    EXPECT_EQ(QRect(12, 15, 199, 14), volume->geometry());

    for (QPushButton *b : { ui.pushButtonMute, ui.pushButtonOpenVideo, ui.pushButtonMuter }) {
        EXPECT_EQ(Qt::NoFocus, b->focusPolicy()) << b->objectName().toStdString();
    }

    struct Fixed {
        QWidget *w;
        QSize size;
    };
    const Fixed fixedSizes[] = {
        { ui.labelLogo, { 96, 96 } },       { ui.labelWaitSign, { 20, 20 } },
        { ui.projectionCode, { 142, 83 } }, { ui.pushButtonMute, { 100, 100 } },
        { ui.pushButtonOpenVideo, { 100, 100 } }, { ui.pushButtonmirrorControl, { 40, 40 } },
        { ui.pushButtonremotoControl, { 40, 40 } }, { ui.pushButtonHelpMac, { 20, 20 } },
        { ui.labelID, { 60, 10 } },
    };
    // Equal minimum and maximum sizes are what fix a widget's size in a layout. Both are checked
    // because either one alone would still let the layout shrink or stretch it.
    for (const Fixed &f : fixedSizes) {
        EXPECT_EQ(f.size, f.w->minimumSize()) << f.w->objectName().toStdString();
        EXPECT_EQ(f.size, f.w->maximumSize()) << f.w->objectName().toStdString();
    }

    struct Text {
        QWidget *w;
        const char *text;
    };
    const Text texts[] = {
        { ui.labelTipEnterCode, "Enter a projection code" },
        { ui.labelTipGainCode, "Connect the computer and endpoint to the same network" },
        { ui.lblFind, "Nearby endpoints found" },
        { ui.pushButtonClear, "Clear" },
        { ui.pushButtonDelete, "<" },
        { ui.labelTipEnterEnglish, "Enter from the computer keyboard if the projection code contains letters." },
        { ui.labelShowResultStop, "Sharing" },
        { ui.pushButtonStop, "Stop Share" },
        { ui.checkBoxMusic, "Cast audio" },
        { ui.labelDOVITips, "Support DOVI function" },
        { ui.pushButtonDisConnect, "  Disconnect  " },
        { ui.pushButtonOpenRemoteControl, "Remote control" },
        { ui.pushButtonmirrorControlLabel, "Mirror && Control" },
        { ui.pushButtonremotoControlLabel, "Controller" },
        { ui.pushButtonCloseRemoteControl, "Remote control" },
        { ui.labelMicrophone, "Microphone" },
        { ui.labelCamera, "Camera" },
        { ui.pushButtonLeaveTheMeeting, "Leave meeting" },
        { ui.labelConnectID, "" },
        { ui.pushButtonChooseKeyNum, "" },
        { ui.projectionCode, "" },
    };
    for (const Text &t : texts) {
        // Labels and buttons have no common base class with a text() method, so the text is read
        // as a property. It gives the stored string, not the drawn one: the doubled ampersand and
        // the blanks around "Disconnect" are part of what is compared.
        const QString shown = t.w->property("text").toString();
        EXPECT_EQ(QString::fromUtf8(t.text), shown) << t.w->objectName().toStdString();
    }

    // Keypad: rows "1 2 3", "4 5 6", "7 8 9", "Clear 0 <".
    const char *keypad[4][3] = { { "1", "2", "3" }, { "4", "5", "6" }, { "7", "8", "9" }, { "Clear", "0", "<" } };
    auto *grid = qobject_cast<QGridLayout *>(ui.frameKeys->layout());
    // The cast gives null when the frame has no layout or one of another kind, and the loop would
    // then dereference it.
    ASSERT_NE(nullptr, grid);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            // An empty cell gives a null item and a spacer an item without a widget; each is
            // caught by its own assertion before the text is read. Row 3, column 0, for example,
            // must hold "Clear".
            QLayoutItem *it = grid->itemAtPosition(r, c);
            ASSERT_NE(nullptr, it);
            auto *b = qobject_cast<QPushButton *>(it->widget());
            ASSERT_NE(nullptr, b);
            EXPECT_EQ(QString::fromLatin1(keypad[r][c]), b->text()) << r << "," << c;
        }
    }
}

// "Mirror && Control" is drawn with one ampersand and no mnemonic.
TEST(MainForm, MirrorLabelShowsOneAmpersand)
{
    StyledApp styled;
    MainFormHost host;
    // The page has to be the current one before the window is shown, or the button under test
    // would lie on a hidden page.
    host.stackedWidget->setCurrentIndex(1);
    host.show();
    ASSERT_TRUE(gui_test::WaitExposed(&host));
    QPushButton *b = host.pushButtonmirrorControlLabel;
    // A lone "&" would make the next character an Alt shortcut; a doubled one stands for the
    // character itself and gives an empty key sequence.
    EXPECT_TRUE(QKeySequence::mnemonic(b->text()).isEmpty());

    // The same button with the single-ampersand text as plain text draws
    // the same pixels; with a double ampersand it would not.
    auto twin = [b](const QString &text) {
        // The twin takes over everything that can change its look: the parent, the object name
        // that style rules may select by, its own sheet, the font and the geometry. Only the text
        // is left to make a difference. The parent owns it, and it needs its own show() because
        // that parent is already visible.
        auto *t = new QPushButton(text, b->parentWidget());
        t->setObjectName(b->objectName());
        t->setStyleSheet(b->styleSheet());
        t->setFont(b->font());
        t->setGeometry(b->geometry());
        t->show();
        return t;
    };
    QPushButton *single = twin(QStringLiteral("Mirror && Control"));
    // Four ampersands draw as two. Together with the twin that has none, this proves that the
    // picture comparison notices a single changed character; without them, equal pictures could
    // also mean that no text was drawn.
    QPushButton *doubled = twin(QStringLiteral("Mirror &&&& Control"));
    QPushButton *none = twin(QStringLiteral("Mirror  Control"));
    QApplication::processEvents();
    const QImage shown = b->grab().toImage();
    // grab() renders a widget with its children but not its siblings, so it does not matter that
    // the twins lie on top of the button and of each other.
    EXPECT_EQ(single->grab().toImage(), shown);
    EXPECT_NE(doubled->grab().toImage(), shown);
    EXPECT_NE(none->grab().toImage(), shown);
}

// With the Chinese catalogue installed before setupUi the form's texts are
// the catalogue's; the digits, "<" and the title keep their source texts.
TEST(MainForm, ChineseTexts)
{
    // Declared outside the inner block, so it outlives the form. If an assertion leaves the test
    // early, the form goes first and QTranslator's destructor then takes the catalogue off the
    // application.
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/qm/Pontivar_zh_CN.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    {
        StyledApp styled;
        MainFormHost host;
        // Without this row the first page needs a height of 498; with it, 611.
        host.ultrasonicWave->hide();
        struct Case {
            QWidget *w;
            const char *text;
        };
        const Case cases[] = {
            { host.labelTipEnterCode, "请输入投屏码" },
            { host.labelTipGainCode, "将电脑与终端连接至同一网络" },
            { host.lblFind, "发现附近终端" },
            { host.pushButtonClear, "清除" },
            { host.labelTipEnterEnglish, "显示字母投屏码时，请使用电脑键盘输入。" },
            { host.labelShowResultStop, "屏幕共享中" },
            { host.pushButtonStop, "停止共享" },
            { host.checkBoxMusic, "投放音频" },
            { host.labelDOVITips, "支持分布式会议功能" },
            { host.pushButtonDisConnect, "  断开连接  " },
            { host.pushButtonOpenRemoteControl, "遥控器" },
            { host.pushButtonmirrorControlLabel, "镜像控制" },
            { host.pushButtonremotoControlLabel, "遥控器" },
            { host.pushButtonCloseRemoteControl, "遥控器" },
            { host.labelMicrophone, "麦克风" },
            { host.labelCamera, "摄像机" },
            { host.pushButtonLeaveTheMeeting, "离开会议" },
            { host.pushButtonNum7, "7" },
            { host.pushButtonDelete, "<" },
        };
        for (const Case &c : cases) {
            EXPECT_EQ(QString::fromUtf8(c.text), c.w->property("text").toString())
                << c.w->objectName().toStdString();
        }
        EXPECT_EQ(QStringLiteral("Pontivar"), host.windowTitle());
        host.show();
        ASSERT_TRUE(gui_test::WaitExposed(&host));
        for (int page = 0; page < host.stackedWidget->count(); ++page) {
            host.stackedWidget->setCurrentIndex(page);
            QApplication::processEvents();
            const std::string name = gui_test::ArtifactDir() + "main-page-" + std::to_string(page) + "-zh_CN.png";
            EXPECT_TRUE(host.grab().save(QString::fromStdString(name)));
            // Measured after the picture is saved, so a text that does not fit can be looked at in
            // the file named by the failure.
            ExpectNoClippedText(host.stackedWidget->currentWidget(), name);
        }
    }
    QCoreApplication::removeTranslator(&translator);
}

// Every picture the form's looks name is built in at its size.
TEST(MainForm, PicturesLoadAtTheirSizes)
{
    const std::map<QString, QSize> sizes = PictureSizes();
    ASSERT_FALSE(sizes.empty());
    QStringList names = { "100.png", "101.png", "13.png", "14.png", "15.png", "help.png", "helpHover.png",
                          "help_tip.png", "menu_reddot.png", "menu_reddot_hover.png", "42.png", "43.png",
                          "44.png", "21.png", "22.png", "23.png", "97.png", "ultrasonicWave.png",
                          "ultrasonicWave_p2p.png", "31.png", "103_4x.png", "104_4x.png", "89.png", "90.png",
                          "110.png", "111.png", "136_4x.png", "137_4x.png", "105.png", "106.png", "107.png",
                          "108.png", "109.png", "112.png", "113.png", "114.png" };
    for (const QString &name : names) {
        auto it = sizes.find(name);
        // Stops before the iterator is read: a picture missing from the list would otherwise
        // dereference end().
        ASSERT_NE(sizes.end(), it) << name.toStdString();
        const QImage image(QStringLiteral(":/image/images/") + name);
        // A picture that is not built in loads as a null image of size 0 by 0, so a missing file
        // shows up here as a wrong size.
        EXPECT_EQ(it->second, image.size()) << name.toStdString();
    }
    // The frames are numbered from 0, so the 72 of them end at loading71.png; the check after the
    // loop makes sure that there is no loading72.png.
    for (int frame = 0; frame < 72; ++frame) {
        const QString path = QStringLiteral(":/image/images/loading%1.png").arg(frame);
        EXPECT_EQ(QSize(160, 160), QImage(path).size()) << path.toStdString();
    }
    EXPECT_TRUE(QImage(QStringLiteral(":/image/images/loading72.png")).isNull());
    // The path here has no slash after the colon. Both spellings have to find the same resource.
    EXPECT_EQ(QSize(1024, 1024), QPixmap(QStringLiteral(":image/images/100.png")).size());
    EXPECT_EQ(QSize(1024, 1024), QImage(QStringLiteral(":/image/images/100.png")).size());
    EXPECT_FALSE(QIcon(QStringLiteral(":/image/images/100.ico")).isNull());
    // QImage decodes the file at once, so this needs Qt's ICO image plugin as well as the built-in
    // file.
    EXPECT_FALSE(QImage(QStringLiteral(":/image/images/100.ico")).isNull());
}

// The window at rate 1.0: 360 wide; with the ultrasound row hidden 590
// high, with it shown 703 (inside the 704 maximum). Then each page.
TEST(MainForm, PagesAtRate10)
{
    // The pixel sizes below hold at rate 1.0 only; in the child the width would be 540 instead of
    // 360.
    if (InChild()) {
        GTEST_SKIP();
    }
    StyledApp styled;
    {
        MainFormHost host;
        host.ultrasonicWave->hide();
        host.show();
        ASSERT_TRUE(gui_test::WaitExposed(&host));
        // The layout settles the height through events after the window is shown, so it is waited
        // for rather than read once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.height() == 590; }, 5000)) << host.height();
        EXPECT_EQ(360, host.width());
        EXPECT_EQ(498, host.stackedWidget->height());
        const QMargins frame = host.gridLayoutMain->contentsMargins();
        EXPECT_EQ(360 - frame.left() - frame.right(), host.widgetWindow->width());
        EXPECT_EQ(498, host.pageIdentify->sizeHint().height());
        host.ultrasonicWave->show();
        // The row adds 113 to the hint, and 590 plus 113 is the 703 named above. The hint is
        // checked, not the window's own height.
        EXPECT_EQ(611, host.pageIdentify->sizeHint().height());
        EXPECT_EQ(611, host.stackedWidget->maximumHeight());
        EXPECT_EQ(QSize(20, 20), host.pushButtonMore->size());
        host.stackedWidget->setCurrentIndex(2);
        // The button lies on the third page, so its size and position are read only once that page
        // is on show.
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.pushButtonMuter->isVisible(); }, 5000));
        QApplication::processEvents();
        EXPECT_EQ(QSize(24, 24), host.pushButtonMuter->size());
        EXPECT_EQ(50, host.pushButtonMuter->x());
        EXPECT_EQ(QSize(22, 22), host.pushButtonCloseRemote->size());
        EXPECT_EQ(QSize(100, 100), host.pushButtonMute->size());
    }
    // ShootPages puts on a StyledApp of its own, whose destructor clears the sheet for this case
    // as well, so anything that needs the sheet has to come before this call.
    ShootPages("1.0", 1.0);
}

TEST(MainForm, PagesAtRate15)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    // The font resolution has to be in the environment before the application object exists, so it
    // takes a new process. 144 over the usual 96 dpi gives the rate of 1.5, and the filter keeps
    // the child to the one case meant for it.
    const int status = gui_test::RunSelf({ "--gtest_filter=MainFormChild.*" },
                                         { { "QT_FONT_DPI", "144" }, { kChildEnv, "1" }, { gui_test::kUseDisplayEnv, "1" } });
    // The exit code means something only if the child ended by itself; a child killed by a signal
    // stops the test here.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << "a case failed in the child (its output is above)";
}

TEST(MainFormChild, PagesAtRate15)
{
    // In an ordinary run of the whole program this case is found too, and it steps aside because
    // the resolution is not the one it needs.
    if (!InChild()) {
        GTEST_SKIP() << "runs in a child with 144 dpi";
    }
    // Confirms that the setting reached Qt before anything is measured; otherwise each size below
    // would fail without showing why.
    ASSERT_DOUBLE_EQ(144.0, QGuiApplication::primaryScreen()->logicalDotsPerInch());
    ShootPages("1.5", 1.5);
}

GUI_TEST_MAIN()
