// The help, about, privacy and upgrade dialogs under a real X server (Xvfb)
// with openbox. The top cases build an installation tree (the legal
// documents, ZWUConfig.ini), a fresh HOME and a stand-in "xdg-open" first on
// PATH that records its arguments, and run the window cases in a child of
// this program at 96 and at 144 DPI; the install root is read while the
// libraries start, so only a child can be given one. Screenshots go to the
// test's artifacts folder, one per window and DPI.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "app_constants.h"
#include "config.h"
#include "gui_test_support.h"
#include "help_windows.h"
#include "nuvi_testing.h"
#include "test_home.h"
#include "web_address.h"

TEST_HOME_PREINIT();

namespace {

using nuvi::testing::FileExists;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WriteFile;

// Upper bound for waiting on an event, not a delay. It has to stay above QHelpDialog::kHideMs
// (5000), because one case waits with it for the strip to hide by itself.
constexpr int kWaitMs = 10000;
// Where the child finds the tree the parent built.
constexpr char kRootEnv[] = "HELP_TEST_ROOT";
// Carries the same value as QT_FONT_DPI, so the expected sizes and the screenshot names follow the
// scale Qt was started with.
constexpr char kDpiTagEnv[] = "HELP_TEST_DPI";

std::string Root()
{
    const char *r = std::getenv(kRootEnv);
    return r != nullptr ? r : std::string();
}

std::string Tag()
{
    // Without the variable the tag is "96", which makes Rate() 1.0.
    const char *d = std::getenv(kDpiTagEnv);
    return d != nullptr ? d : std::string("96");
}

double Rate()
{
    // 144 / 96 = 1.5. The tag is compared as text, so any value other than "144" counts as 1.0;
    // another DPI in the parent's loop needs a branch here too.
    return Tag() == "144" ? 1.5 : 1.0;
}

// The stand-in opener's record: one line with the argument count, then one
// line per argument, for every run.
std::string OpenerRecord()
{
    return ReadFile(Root() + "/opener-record");
}

void ClearOpenerRecord()
{
    // Truncates the file. The opener only appends, so without this a later comparison would also
    // see the runs of earlier cases.
    WriteFile(Root() + "/opener-record", "");
}

std::string UserSettings()
{
    // Returns the raw text of the user's settings file, so that comparing two snapshots finds any
    // written key, not only the expected ones. HOME must be set, since a std::string cannot be
    // built from a null pointer; the parent passes it to the child.
    return ReadFile(std::string(std::getenv("HOME")) + "/.config/" PONTIVAR_APPLICATION_ID "/APConfig.ini");
}

void SetUpgradeUrl(const std::string &url)
{
    {
        // The inner block ends the life of zwu before Config is released: the QSettings destructor
        // writes pending changes to the file, and the next Config::GetInstance() has to find the
        // new address there.
        QSettings zwu(QString::fromStdString(Root() + "/install/config/ZWUConfig.ini"), QSettings::IniFormat);
        zwu.setValue(QStringLiteral("SYSTEM/upgrade-url"), QString::fromStdString(url));
    }
    // Drops the instance that still holds the previous address. Call SetUpgradeUrl before building
    // the dialog under test and before setting values on the Config instance.
    Config::ReleaseInstance();
}

// The whole screen, grabbed here: xwd walks every window and fails when
// one of them (a closing tip) goes in that moment.
void Screenshot(const std::string &name)
{
    // Runs the event loop for a moment so that pending paint events are done before the grab.
    QTest::qWait(100);
    // The tag keeps the two children from overwriting each other's pictures: "tip_popup" becomes
    // tip_popup-96dpi.png and tip_popup-144dpi.png.
    const QString file = QString::fromStdString(gui_test::ArtifactDir() + name + "-" + Tag() + "dpi.png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file, "PNG")) << name;
}

void UseAppStyle()
{
    // The style sheet belongs to the application and stays set for the later cases of the process,
    // so it is loaded just once.
    if (qApp->styleSheet().isEmpty()) {
        qApp->setStyleSheet(gui_test::AppStyleSheet());
    }
}

template <typename T>
int CountChildren(QObject *o)
{
    // Looks at direct children only, so a strip owned by a nested dialog is not counted. Comparing
    // the count with 1 is how the cases prove that a window reuses its strip instead of creating
    // another.
    return o->findChildren<T *>(QString(), Qt::FindDirectChildrenOnly).size();
}

// Clicks the anchor whose visible text is text in browser.
bool ClickLink(QTextBrowser *browser, const QString &text)
{
    // find() gives a null cursor when the text is absent; the caller then gets false instead of a
    // click somewhere else in the page.
    const QTextCursor found = browser->document()->find(text);
    if (found.isNull()) {
        return false;
    }
    QTextCursor at(browser->document());
    // Two characters into the match, so the click lands inside the anchor and not on its edge. The
    // text must therefore be longer than two characters.
    at.setPosition(found.selectionStart() + 2);
    // cursorRect() is in viewport coordinates, which is why the click goes to the viewport and not
    // to the browser itself. The text has to be scrolled into view for the point to hit it.
    const QPoint p = browser->cursorRect(at).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    return true;
}

// A window the test owns as the dialogs' parent, on the primary screen.
struct Owner {
    // Dialogs that take this window as parent must be declared after the Owner. Locals are
    // destroyed in reverse order, so each dialog then leaves its parent's child list before the
    // parent goes; the other way round the parent would delete an object that lives on the stack.
    QWidget window;
    Owner()
    {
        window.resize(400, 300);
        window.move(200, 150);
        window.show();
        // An EXPECT, because a fatal gtest assertion returns from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(gui_test::WaitExposed(&window));
    }
};

}  // namespace

// ---- the parent: one child per DPI -------------------------------------------

TEST(HelpDialogsAtDpi, EveryWindowCaseRunsAt96And144Dpi)
{
    if (gui_test::InChild()) {
        GTEST_SKIP() << "the parent's case";
    }
    // One window manager serves both children; it is declared outside the loop and so lives until
    // the second child has ended.
    gui_test::WindowManager wm;
    ASSERT_TRUE(wm.Start());
    for (const char *dpi : {"96", "144"}) {
        // A new tree for each DPI, so settings written by the 96 DPI child cannot change what the
        // 144 DPI child reads.
        TempDir tmp;
        // mkdir() does not create missing parent folders, so "install" has to come before
        // "install/config".
        ASSERT_EQ(0, mkdir(tmp.file("home").c_str(), 0755));
        ASSERT_EQ(0, mkdir(tmp.file("install").c_str(), 0755));
        ASSERT_EQ(0, mkdir(tmp.file("install/config").c_str(), 0755));
        ASSERT_EQ(0, mkdir(tmp.file("bin").c_str(), 0755));
        for (const char *f :
             {"OpenSourceLicense.txt", "data_processing_information_cn.html", "data_processing_information_en.html",
              "privacy_statement_varnok_device_cn.html", "privacy_statement_varnok_device_en.html",
              "user_agreement_cn.html", "user_agreement_en.html"}) {
            const std::string text = ReadFile(std::string(NUVI_SOURCE_DIR) + "/client/resources/legal/" + f);
            // Stops here when a source document is missing or empty; otherwise the viewer cases
            // would fail later in the child with a less clear message.
            ASSERT_FALSE(text.empty()) << f;
            WriteFile(tmp.file(std::string("install/config/") + f), text);
        }
        // Must be the same path that OpenerRecord() builds from Root(): the script below writes it
        // and the child reads it.
        const std::string record = tmp.file("opener-record");
        WriteFile(tmp.file("bin/xdg-open"),
                  "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> '" + record + "'\n");
        // The PATH search runs only executable files, so the script would be passed over without
        // this mode.
        ASSERT_EQ(0, chmod(tmp.file("bin/xdg-open").c_str(), 0755));
        const char *path = std::getenv("PATH");
        const int status = gui_test::RunSelf(
            {"--gtest_filter=-HelpDialogsAtDpi.*"},
            {{"QT_FONT_DPI", dpi},
             {gui_test::kChildEnv, "1"},
             {gui_test::kUseDisplayEnv, "1"},
             {kRootEnv, tmp.path()},
             {kDpiTagEnv, dpi},
             {"HOME", tmp.file("home")},
             {TEST_HOME_ENV, tmp.file("home")},
             {PONTIVAR_INSTALL_ROOT_ENV, tmp.file("install")},
             {"PATH", tmp.file("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin")}});
        // The status is in wait() form. A child that died from a signal has no exit code and ends
        // the case here; a child that ran through with failed cases only fails the EXPECT below,
        // so the other DPI still gets its run.
        ASSERT_TRUE(WIFEXITED(status)) << dpi << " dpi: child ended with status " << status;
        EXPECT_EQ(0, WEXITSTATUS(status)) << dpi << " dpi: a case failed in the child (output above)";
    }
}

// ---- web addresses -------------------------------------------------------------

TEST(WebAddress, OnlyAbsoluteHttpAndHttpsAddressesWithAHostPass)
{
    struct Row {
        const char *address;
        bool web;    // http or https allowed
        bool https;  // https only
    };
    const Row rows[] = {
        {"https://pontivar.example/download", true, true},
        {"HTTPS://pontivar.example/x", true, true},
        {"http://pontivar.example/download", true, false},
        {"", false, false},
        {"-x", false, false},
        {"--help", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"/usr/bin/xterm", false, false},
        {"pontivar.example/download", false, false},
        {"https:///path-only", false, false},
        {"ftp://pontivar.example/", false, false},
    };
    for (const Row &r : rows) {
        // Tolerant parsing accepts sloppy input, so the refusals have to come from IsWebAddress
        // and not from a failed parse.
        const QUrl url(QString::fromLatin1(r.address), QUrl::TolerantMode);
        EXPECT_EQ(IsWebAddress(url, false), r.web) << r.address;
        EXPECT_EQ(IsWebAddress(url, true), r.https) << r.address;
    }
}

// ---- the hint strip ---------------------------------------------------------------

TEST(TipPopUp, UnknownIdsAndCodesShowNothingAndKnownOnesShowTheirText)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    Owner owner;
    QHelpDialog tip(&owner.window);
    // Code 0 has no text. The return value and the still hidden strip are both checked, since a
    // caller may depend on either.
    EXPECT_FALSE(tip.showTipsByCode(0));
    tip.SetTipsID(HELP_TIP_NONE);
    EXPECT_FALSE(tip.isVisible());

    struct Row {
        int code;
        const char *text;
    };
    // The two tables are apart: code 3 is not tip 3.
    const Row codes[] = {
        {41, "Applying for terminal authorization..."},
        {3, "Projection failed. Please try again later."},
        {433, "The Mirror & Control permission has been canceled."},
    };
    for (const Row &r : codes) {
        EXPECT_TRUE(tip.showTipsByCode(r.code)) << r.code;
        EXPECT_TRUE(tip.isVisible());
        EXPECT_EQ(tip.labelDockCode->text().toStdString(), r.text);
    }
    tip.SetTipsID(HELP_TIP_TOO_MANY_ATTEMPTS);
    EXPECT_EQ(tip.text().toStdString(), "Too many attempts. Try again later.");
    // An id without text leaves a shown strip as it was.
    tip.SetTipsID(HELP_TIP_NONE);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.text().toStdString(), "Too many attempts. Try again later.");
    // Called directly, so the strip hides at once and the case does not have to wait for the
    // timer.
    tip.slotDisappear();
    EXPECT_FALSE(tip.isVisible());
}

TEST(TipPopUp, SizedAndPlacedByTheParentsRateAndNotDraggable)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    Owner owner;
    QHelpDialog tip(&owner.window);
    tip.showTipsByCode(41);
    ASSERT_TRUE(gui_test::WaitExposed(&tip));
    // With r = 1.5 the limits below become 120 (80 * 1.5) for the maximum height, 60 (40 * 1.5)
    // for the least height and 24px (16 * 1.5) for the font.
    const double r = Rate();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = tip.frameGeometry();
    EXPECT_EQ(tip.maximumHeight(), static_cast<int>(80 * r));
    EXPECT_GE(tip.height(), static_cast<int>(40 * r));
    EXPECT_LE(tip.height(), static_cast<int>(80 * r));
    EXPECT_NE(tip.labelDockCode->styleSheet().indexOf(QStringLiteral("font-size:%1px").arg(16 * r)), -1)
        << tip.labelDockCode->styleSheet().toStdString();
    // QRect::bottom() is the last row inside the rectangle, so 1 is added on both sides to compare
    // real edges. On a screen 1000 pixels high the strip ends at 860 at 96 DPI and at 790 at 144
    // DPI.
    EXPECT_EQ(frame.bottom() + 1, screen.bottom() + 1 - static_cast<int>(140 * r));
    // Halving an odd width rounds, so the two centres may differ by one pixel.
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
    Screenshot("tip_popup");

    const QPoint before = tip.pos();
    QTest::mousePress(tip.labelDockCode, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Built by hand and sent to the strip itself, so that the strip's own mouseMoveEvent gets a
    // move with the left button held. The press above went to the label, as a user's press would.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 30), QPointF(tip.mapToGlobal(QPoint(60, 30))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tip, &move);
    QTest::mouseRelease(tip.labelDockCode, Qt::LeftButton, Qt::NoModifier, QPoint(60, 30));
    EXPECT_EQ(tip.pos(), before);
}

TEST(TipPopUp, TwoRequestsThreeSecondsApartKeepOneStripThatHidesFiveSecondsAfterTheSecond)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    Owner owner;
    QHelpDialog tip(&owner.window);
    tip.SetTipsID(HELP_TIP_TOUCH_ENABLED);
    ASSERT_TRUE(gui_test::WaitExposed(&tip));
    const QRect first = tip.frameGeometry();
    QElapsedTimer sinceSecond;
    QRect second;
    // Fires from the event loop that qWaitFor runs below. 3000 ms is inside the 5000 ms of the
    // first request, so the second text arrives while the strip is still shown.
    QTimer::singleShot(3000, &tip, [&]() {
        tip.SetTipsID(HELP_TIP_TOUCH_DISABLED);
        second = tip.frameGeometry();
        sinceSecond.start();
    });
    // The elapsed timer is invalid until start() is called, so it doubles as the flag that the
    // second request was made and its geometry taken.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return sinceSecond.isValid(); }, kWaitMs));
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.text().toStdString(), "Touch Control Disabled");
    // The strip is fitted to a text only while hidden, so a shorter or longer second text must
    // leave the frame alone.
    EXPECT_EQ(second, first) << "the second text moved or resized the strip";
    // If the timer still counted from the first request, the strip would go about 2000 ms after
    // the second one and the check below would fail. The clock starts just after SetTipsID returns
    // and so may read a little under 5000, which the 50 ms allow for.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !tip.isVisible(); }, kWaitMs));
    // The hide timer cannot fire early: it ran from the second request.
    EXPECT_GE(sinceSecond.elapsed(), QHelpDialog::kHideMs - 50);
    EXPECT_EQ(CountChildren<QHelpDialog>(&owner.window), 1);
}

// ---- the document viewer -------------------------------------------------------

TEST(DocumentViewer, FontSizesGrowByTheRateAndKeepTheirUnit)
{
    GUI_CHILD_ONLY();
    Owner owner;
    privacyStatementdialog viewer(&owner.window);
    const double r = viewer.getCurrentRate(&viewer);
    // Both rates, 1.0 and 1.5, are exact in binary, so comparing doubles with == is sound here.
    // The check is fatal because the expected strings are all built from r.
    ASSERT_EQ(r, Rate());
    // Formats the scaled number without trailing zeros: at 1.5, 14 gives "21" and 13.5 gives
    // "20.25".
    auto size = [r](double px) { return QString::number(r * px); };
    struct Row {
        QString in, out;
    };
    // The replacement brings its own semicolon and leaves the one already in the text, hence ";;"
    // in the first row: at 1.5 "font-size:14px;" becomes "font-size: 21px;;". A size without a
    // number and a number without "font-size:" stay as they are.
    const Row rows[] = {
        {"<p style=\"font-size:14px;\">a</p>", "<p style=\"font-size: " + size(14) + "px;;\">a</p>"},
        {"<p style=\"font-size: 10pt\">a</p>", "<p style=\"font-size: " + size(10) + "pt;\">a</p>"},
        {"font-size:13.5px", "font-size: " + size(13.5) + "px;"},
        {"font-size:12px font-size:16px", "font-size: " + size(12) + "px; font-size: " + size(16) + "px;"},
        {"<p>no sizes, font-size:large, 12em</p>", "<p>no sizes, font-size:large, 12em</p>"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(viewer.adaptFontSize(row.in).toStdString(), row.out.toStdString());
    }
}

TEST(DocumentViewer, PagesLoadTheirFileForTheStartLanguageAndMissingOrEmptyFilesChangeNothing)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    Owner owner;
    privacyStatementdialog viewer(&owner.window);
    EXPECT_EQ(viewer.pageType(), privacyStatementdialog::kNoPage);
    EXPECT_EQ(viewer.stackedWidget->currentIndex(), 0);
    // The viewer has not been shown yet, so isVisible() would be false for any child.
    // isVisibleTo() tells whether the buttons would appear together with the viewer.
    EXPECT_FALSE(viewer.widgetChoose->isVisibleTo(&viewer));
    struct Row {
        // The lambdas hold the viewer by reference, so it must outlive the rows.
        std::function<void()> show;
        int type;
        const char *title;
        const char *text;  // in the document
    };
    const Row rows[] = {
        {[&]() { viewer.showDataCollectionList(); }, 0, "Personal Data Collection List", "Application id"},
        {[&]() { viewer.showPrivacyStatement(); }, 1, "Statement About Varnok Pontivar and Privacy",
         "A problem report leaves the computer"},
        {[&]() { viewer.showUserAgreement(); }, 2, "Varnok Pontivar User Agreement", "placeholder of the Pontivar"},
        {[&]() { viewer.showOpenSourceLicense(); }, 3, "Open Source License", "Qt 5 (LGPL-3.0)"},
    };
    for (const Row &r : rows) {
        r.show();
        EXPECT_EQ(viewer.pageType(), r.type);
        EXPECT_EQ(viewer.stackedWidget->currentIndex(), 2);
        EXPECT_EQ(viewer.labelTitle->text().toStdString(), r.title);
        EXPECT_NE(viewer.EnglishVersionWin->toPlainText().indexOf(QString::fromLatin1(r.text)), -1) << r.title;
    }
    EXPECT_EQ(viewer.checkBoxPrivacy->text().toStdString(),
              "I have read and agree to the Varnok Pontivar User Agreement.");

    // Chinese at start-up: the Chinese files; the licence has one file.
    Config::GetInstance()->setCurrentLanguage(1);
    viewer.showUserAgreement();
    EXPECT_NE(viewer.EnglishVersionWin->toPlainText().indexOf(QStringLiteral("占位文本")), -1);
    // The Config instance is shared with the later cases, which expect the English texts.
    Config::GetInstance()->setCurrentLanguage(2);

    // Kept to prove that a failed load leaves the last good document in place instead of blanking
    // the page.
    const QString shown = viewer.EnglishVersionWin->toPlainText();
    gui_test::MessageCapture log;
    // The missing and the empty file are told apart only by their log messages; the page looks the
    // same after both.
    viewer.setLabelTextFromFile(QString::fromStdString(Root() + "/no-such.html"), viewer.EnglishVersionWin);
    EXPECT_TRUE(log.Contains("File Doesn't exist"));
    WriteFile(Root() + "/empty.html", "");
    viewer.setLabelTextFromFile(QString::fromStdString(Root() + "/empty.html"), viewer.EnglishVersionWin);
    EXPECT_TRUE(log.Contains("File reading error"));
    EXPECT_EQ(viewer.EnglishVersionWin->toPlainText(), shown);
    // A type outside the four: empty title, nothing loaded.
    viewer.showPage(7);
    EXPECT_TRUE(viewer.labelTitle->text().isEmpty());
    EXPECT_EQ(viewer.EnglishVersionWin->toPlainText(), shown);
}

TEST(DocumentViewer, OkWithoutTheTickShowsTipOneStaysOpenAndKeepsOneTipPopUp)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    Owner owner;
    privacyStatementdialog viewer(&owner.window);
    viewer.showUserAgreement();
    viewer.setAgreeButtonsVisible(true);
    viewer.show();
    ASSERT_TRUE(gui_test::WaitExposed(&viewer));
    EXPECT_EQ(viewer.size(), QSize(static_cast<int>(620 * Rate()), static_cast<int>(660 * Rate())));
    EXPECT_TRUE(viewer.widgetChooseWin->isVisible());
    EXPECT_FALSE(viewer.widgetChooseMac->isVisible());
    Screenshot("viewer_agreement");
    // Taken after the viewer is open and before the first OK, so only a write caused by the clicks
    // can make a difference.
    const std::string before = UserSettings();
    // Three clicks, because creating a strip per click would pass with one; the child count after
    // the loop then has to be 1.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(viewer.pushButtonReOK, Qt::LeftButton);
        ASSERT_NE(viewer.tipDialog(), nullptr);
        EXPECT_TRUE(viewer.tipDialog()->isVisible());
        EXPECT_EQ(viewer.tipDialog()->text().toStdString(), "Logs can be uploaded only after approval is selected.");
        EXPECT_TRUE(viewer.isVisible());
    }
    Screenshot("viewer_tip_one");
    EXPECT_EQ(CountChildren<QHelpDialog>(&viewer), 1);
    EXPECT_EQ(UserSettings(), before) << "an unticked OK wrote settings";
    // Rejected is 0, the result a QDialog starts with, so this shows that accept() was not called.
    EXPECT_EQ(viewer.result(), QDialog::Rejected);
}

TEST(DocumentViewer, TickedOkOnThePrivacyStatementWritesNoKeyAndOnTheAgreementWritesThree)
{
    GUI_CHILD_ONLY();
    Owner owner;
    {
        privacyStatementdialog viewer(&owner.window);
        viewer.showPrivacyStatement();
        viewer.setAgreeButtonsVisible(true);
        viewer.show();
        ASSERT_TRUE(gui_test::WaitExposed(&viewer));
        const std::string before = UserSettings();
        // Sets the tick directly; only the OK click is part of what is tested. With the box left
        // unticked the viewer would stay open.
        viewer.checkBoxPrivacy->setChecked(true);
        QTest::mouseClick(viewer.pushButtonReOK, Qt::LeftButton);
        EXPECT_EQ(viewer.result(), QDialog::Accepted);
        EXPECT_FALSE(viewer.isVisible());
        EXPECT_TRUE(viewer.isAgreed());
        EXPECT_EQ(UserSettings(), before);
    }
    privacyStatementdialog viewer(&owner.window);
    viewer.showUserAgreement();
    viewer.setAgreeButtonsVisible(true);
    viewer.show();
    ASSERT_TRUE(gui_test::WaitExposed(&viewer));
    viewer.checkBoxPrivacy->setChecked(true);
    QTest::mouseClick(viewer.pushButtonReOK, Qt::LeftButton);
    EXPECT_EQ(viewer.result(), QDialog::Accepted);
    EXPECT_FALSE(viewer.isAgreed()) << "the agreement page keeps the privacy flag";
    QSettings written(QString::fromStdString(std::string(std::getenv("HOME")) +
                                             "/.config/" PONTIVAR_APPLICATION_ID "/APConfig.ini"),
                      QSettings::IniFormat);
    EXPECT_EQ(written.value("SYSTEM/user-agreed-version").toString().toStdString(), CLIENT_VERSION);
    EXPECT_EQ(written.value("SYSTEM/agree-privacy").toString().toStdString(), "true");
    EXPECT_EQ(written.value("SYSTEM/agreed-version").toInt(), 1);
    // The next start knows the agreement.
    Config::ReleaseInstance();
    // The released instance is made anew here, so the two values below must come from the file and
    // not from memory.
    const ConfigData data = Config::GetInstance()->getDataConfig();
    EXPECT_EQ(data.userAgreedVersion.toStdString(), CLIENT_VERSION);
    EXPECT_EQ(data.agreedVersion, 1);

    // Cancel, its twin and the close button reject.
    for (QPushButton *b : {viewer.pushButtonReCancel, viewer.pushButtonExit}) {
        viewer.show();
        ASSERT_TRUE(gui_test::WaitExposed(&viewer));
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(viewer.result(), QDialog::Rejected) << b->objectName().toStdString();
        EXPECT_FALSE(viewer.isVisible());
    }
}

TEST(DocumentViewer, OnlyWebLinksOfADocumentReachTheOpener)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    Owner owner;
    privacyStatementdialog viewer(&owner.window);
    viewer.showUserAgreement();
    viewer.show();
    ASSERT_TRUE(gui_test::WaitExposed(&viewer));
    struct Row {
        const char *href;
        bool opened;
    };
    const Row rows[] = {
        {"https://pontivar.example/agreement", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"-x", false},
    };
    for (const Row &r : rows) {
        // Cleared for every row, so the address opened for the first row cannot be taken for an
        // opening by a refused one.
        ClearOpenerRecord();
        WriteFile(Root() + "/links.html",
                  std::string("<p style=\"font-size:14px\">Go to <a href=\"") + r.href + "\">the linked page</a> now.</p>");
        // Loads the new link into the page that is already open. This must come before ClickLink,
        // which looks the anchor up in the current document.
        viewer.setLabelTextFromFile(QString::fromStdString(Root() + "/links.html"), viewer.EnglishVersionWin);
        // A new capture per row, so a refusal logged for an earlier link cannot satisfy the wait
        // below.
        gui_test::MessageCapture log;
        ASSERT_TRUE(ClickLink(viewer.EnglishVersionWin, QStringLiteral("linked page"))) << r.href;
        if (r.opened) {
            // The opener is a separate process and may write its record after the click has
            // returned, so the case waits for it.
            ASSERT_TRUE(QTest::qWaitFor([]() { return !OpenerRecord().empty(); }, kWaitMs)) << r.href;
            EXPECT_EQ(OpenerRecord(), std::string("1\n") + r.href + "\n");
        } else {
            // For a refused link there is no record to wait for; the log message marks the point
            // from which an empty record means something.
            EXPECT_TRUE(QTest::qWaitFor([&]() { return log.Contains("document link not opened"); }, kWaitMs))
                << r.href;
            ASSERT_NE(viewer.tipDialog(), nullptr);
            EXPECT_EQ(viewer.tipDialog()->text().toStdString(), "The address is not valid.");
            EXPECT_EQ(OpenerRecord(), "") << r.href;
        }
    }
    // Three refused links, one strip: the viewer reuses it across documents.
    EXPECT_EQ(CountChildren<QHelpDialog>(&viewer), 1);
}

// ---- the help window -------------------------------------------------------------

namespace {

// The help window as the main window shows it.
void ShowHelp(HelpInterfaceDialog &help)
{
    // Follows the order of calls of the main window: hidden while it is moved and resized, then
    // shown and activated, with showDialog() last. The page and the history are not touched, so a
    // second call reopens the window where it was left.
    help.hide();
    help.move(100, 60);
    help.resizeWindow();
    help.show();
    help.activateWindow();
    help.showDialog();
    // A fatal failure here leaves only this helper; the calling case goes on.
    ASSERT_TRUE(gui_test::WaitExposed(&help));
}

}  // namespace

TEST(HelpWindow, OpensOnTheHowToPageAtItsFixedSizeWithTitlesElidedToTheRate)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    Owner owner;
    HelpInterfaceDialog help(&owner.window);
    EXPECT_EQ(help.stackedWidgetBody->currentIndex(), HelpInterfaceDialog::kPageHow);
    EXPECT_EQ(help.stackedWidgetList->currentWidget(), help.pageWin);
    EXPECT_EQ(help.currentListButton(), help.pushButtonHowToPro);
    EXPECT_EQ(help.historySize(), 0);
    ShowHelp(help);
    const double r = Rate();
    EXPECT_EQ(help.size(), QSize(static_cast<int>(780 * r), static_cast<int>(590 * r)));
    EXPECT_EQ(help.windowTitle().toStdString(), "Help");
    Screenshot("help_how_to");

    // Titles fit r x 400 pixels (measured in whole pixels, so one more may
    // show); the list buttons' text follows the rate.
    for (QLabel *title : {help.labelQS6, help.labelQS3, help.labelHelpMirrorMulticast1Title}) {
        // The limit is 401 pixels at 96 DPI and 601 at 144 DPI.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), static_cast<int>(400 * r) + 1)
            << title->objectName().toStdString();
    }
    // 0x2026 is the single ellipsis character, not three dots. This title is long enough to be cut
    // at both rates.
    EXPECT_TRUE(help.labelQS6->text().endsWith(QChar(0x2026))) << help.labelQS6->text().toStdString();
    // The style sheet carries whole numbers: 14 and 24 at 96 DPI, 21 and 36 at 144 DPI.
    EXPECT_NE(help.pushButtonFAQSList->styleSheet().indexOf(QStringLiteral("font-size:%1px").arg(int(14 * r))), -1);
    EXPECT_NE(help.pushButtonFAQSList->styleSheet().indexOf(
                  QStringLiteral("qproperty-iconSize:%1px %1px").arg(int(24 * r))),
              -1);
    // English pictures with English settings.
    EXPECT_NE(help.labelHowToProImg3->styleSheet().indexOf(QStringLiteral("helpImg3En.png")), -1);
    EXPECT_NE(help.labelQSBImg->styleSheet().indexOf(QStringLiteral("Question_img4_1k_en.png")), -1);

    // The question list offers eight questions, the feature list one.
    QTest::mouseClick(help.pushButtonFAQSList, Qt::LeftButton);
    // Lets the list page be shown and laid out before its buttons are counted.
    QTest::qWait(50);
    int questions = 0;
    for (QPushButton *b : help.widgetFAQSList->findChildren<QPushButton *>()) {
        // Only visible buttons count as offered, but the height is checked for hidden ones as
        // well, since findChildren returns both.
        questions += b->isVisible() ? 1 : 0;
        // A text with a line break needs the taller button: 64 against 50 pixels, or 96 against 75
        // at 144 DPI. Changing a button's text from one line to two therefore changes its expected
        // height.
        EXPECT_EQ(b->minimumHeight(),
                  static_cast<int>((b->text().contains(QLatin1Char('\n')) ? 64 : 50) * r))
            << b->objectName().toStdString();
    }
    EXPECT_EQ(questions, 8);
    Screenshot("help_questions");
    QTest::mouseClick(help.pushButtonNew, Qt::LeftButton);
    int features = 0;
    for (QPushButton *b : help.widgetAddList->findChildren<QPushButton *>()) {
        features += b->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(features, 1);
    EXPECT_EQ(help.currentListButton(), help.pushButtonNew);
}

TEST(HelpWindow, ChineseSettingsShowTheChinesePictures)
{
    GUI_CHILD_ONLY();
    ASSERT_TRUE(Config::GetInstance()->setSystemValue(QStringLiteral("default-language"), 1));
    // The language is written to the settings first and the instance dropped after, so the value
    // checked next has been read back as it would be at a start. The help window is built only
    // then.
    Config::ReleaseInstance();
    ASSERT_EQ(Config::GetInstance()->getDataConfig().language, 1);
    Owner owner;
    HelpInterfaceDialog help(&owner.window);
    ShowHelp(help);
    struct Row {
        QLabel *label;
        const char *picture;
    };
    const Row rows[] = {
        {help.labelHowToProImg3, "helpImg3.png"},
        {help.labelQS2Img, "Question_img1_1k_ch.png"},
        {help.labelQSAImg, "Question_img3_1k_ch.png"},
        {help.labelQSBImg, "Question_img4_1k_ch.png"},
        {help.labelQSBImgSelectScreen1, "selectscreen1_ch.png"},
        {help.labelQSBImgSelectScreen2, "selectscreen2_ch.png"},
        {help.labelQSBImgSelectScreen3, "selectscreen3_ch.png"},
        {help.labelHowToProImg1, "helpImg1.png"},
    };
    for (const Row &r : rows) {
        EXPECT_NE(r.label->styleSheet().indexOf(QLatin1String(r.picture)), -1)
            << r.label->objectName().toStdString() << ": " << r.label->styleSheet().toStdString();
    }
    // The settings file outlives this case, and the other help cases expect English texts and
    // pictures.
    ASSERT_TRUE(Config::GetInstance()->setSystemValue(QStringLiteral("default-language"), 2));
    Config::ReleaseInstance();
}

TEST(HelpWindow, EntriesAndLinksGoForwardAndBackReturnsAlongTheHistory)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    Owner owner;
    HelpInterfaceDialog help(&owner.window);
    ShowHelp(help);
    QTest::mouseClick(help.pushButtonFAQSList, Qt::LeftButton);
    EXPECT_EQ(help.stackedWidgetBody->currentWidget(), help.pageList);
    QTest::mouseClick(help.pushButtonQS1, Qt::LeftButton);
    EXPECT_EQ(help.stackedWidgetBody->currentWidget(), help.pageQS1);
    Screenshot("help_question_one");
    // Emits the label's signal directly, so the case does not depend on where the link is drawn.
    emit help.labelQS1TextA->linkActivated(QStringLiteral("2"));
    EXPECT_EQ(help.stackedWidgetBody->currentWidget(), help.pageQS2);
    // The history now holds the list and then question one. Back takes the latest entry first,
    // which gives question one and then the list, and leaves the history empty.
    QTest::mouseClick(help.pushButtonBackQS2, Qt::LeftButton);
    EXPECT_EQ(help.stackedWidgetBody->currentWidget(), help.pageQS1);
    QTest::mouseClick(help.pushButtonBackQS1, Qt::LeftButton);
    EXPECT_EQ(help.stackedWidgetBody->currentWidget(), help.pageList);
    EXPECT_EQ(help.historySize(), 0);
    // A third Back changes nothing.
    help.on_pushButtonBackQS1_clicked();
    EXPECT_EQ(help.stackedWidgetBody->currentWidget(), help.pageList);

    // Whatever a link says, its label opens its one page.
    struct Row {
        QLabel *label;
        QWidget *from;
        QWidget *opens;
    };
    // The how-to row has to stay last: choosing a list entry empties the history that forward
    // steps leave, and the checks after the loop expect it empty and the how-to button current.
    const Row links[] = {
        {help.labelHowLink1, help.pageHow, help.pageQS2},
        {help.labelQS1TextA, help.pageQS1, help.pageQS2},
        {help.labelQS1Text9, help.pageQS1, help.pageQS3},
        {help.labelQS1Text2, help.pageQS1, help.pageQS4},
        {help.labelQS1Text6, help.pageQS1, help.pageQSA},
        {help.labelQS1Text7, help.pageQS1, help.pageQSB},
        {help.labelQS6Text2, help.pageQS6, help.pageQS2},
        {help.labelQS6Text6, help.pageQS6, help.pageQS7},
        {help.labelFunc1Text2, help.pageNewFuc1, help.pageQS9},
        {help.labelP2P9, help.pageNewFuc2, help.pageHow},
    };
    for (const Row &r : links) {
        // Puts the starting page up without going through the window's own navigation, so no
        // history entry is made for it.
        help.stackedWidgetBody->setCurrentWidget(r.from);
        emit r.label->linkActivated(QStringLiteral("7"));
        EXPECT_EQ(help.stackedWidgetBody->currentWidget(), r.opens) << r.label->objectName().toStdString();
    }
    // The how-to link is a list choice: no way back, the list follows.
    EXPECT_EQ(help.historySize(), 0);
    EXPECT_EQ(help.currentListButton(), help.pushButtonHowToPro);

    // The main window's way to the hidden driver page; the page and history
    // stay while the window is hidden.
    help.on_pushButtonFAQSList_clicked();
    help.on_pushButtonQSBYOMError_clicked();
    EXPECT_EQ(help.stackedWidgetBody->currentWidget(), help.pageQSBYOMError);
    EXPECT_EQ(help.currentListButton(), help.pushButtonFAQSList);
    QTest::mouseClick(help.pushButtonExit, Qt::LeftButton);
    EXPECT_FALSE(help.isVisible());
    ShowHelp(help);
    // Closing only hides the window, so the page survives, and the Back click below shows that the
    // history survived too.
    EXPECT_EQ(help.stackedWidgetBody->currentWidget(), help.pageQSBYOMError);
    Screenshot("help_driver_page");
    QTest::mouseClick(help.pushButtonBackQSBYOMError, Qt::LeftButton);
    EXPECT_EQ(help.stackedWidgetBody->currentWidget(), help.pageList);
}

TEST(HelpWindow, DraggingInsideAScrollAreaScrollsByTheDistanceFromThePressAndKeepsTheWindow)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    Owner owner;
    HelpInterfaceDialog help(&owner.window);
    ShowHelp(help);
    help.on_pushButtonFAQSList_clicked();
    help.on_pushButtonQS4_clicked();
    // The scroll range is known only after the page has been laid out.
    QTest::qWait(50);
    QScrollBar *bar = help.scrollAreaQS4->verticalScrollBar();
    // With a shorter range the bar could stop at its end before 15 and the check below would say
    // nothing about the dragging.
    ASSERT_GT(bar->maximum(), 30) << "the page is too short to scroll";
    bar->setValue(0);
    QWidget *target = help.labelQS4Text3;
    // Positions are kept in global coordinates because the label moves under the pointer as the
    // area scrolls; a fixed local point would drift with it.
    const QPoint start = target->mapToGlobal(QPoint(10, 10));
    const QPoint windowAt = help.pos();
    auto send = [&](QEvent::Type type, const QPoint &global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // The local point is worked out anew for each event, from where the label is at that
        // moment.
        QMouseEvent e(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(0, 5), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(0, 10), Qt::NoButton, Qt::LeftButton);
    // Each move adds the whole distance from the press: 0 + 5 + 10 = 15. Adding only the step
    // since the last move would give 10.
    EXPECT_EQ(bar->value(), 15);
    send(QEvent::MouseButtonRelease, start + QPoint(0, 10), Qt::LeftButton, Qt::NoButton);
    // The window can be dragged elsewhere, so the scroll area must consume the gesture.
    EXPECT_EQ(help.pos(), windowAt);
    Screenshot("help_question_four");
}

// ---- the about dialog and the upgrade prompt ----------------------------------------

TEST(AboutDialog, ShowsTheIdsLastEightCharactersAndOkOpensNothing)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    // A valid address is set on purpose: that OK opens nothing must come from the missing update,
    // not from a missing address.
    SetUpgradeUrl("https://pontivar.example/download");
    Owner owner;
    AboutDialog about(&owner.window);
    about.setUpgradeInfo(false);
    about.showDialog();
    ASSERT_TRUE(gui_test::WaitExposed(&about));
    const QString id = Config::GetInstance()->getDataConfig().uuid;
    ASSERT_EQ(id.size(), 32);
    // Characters 24 to 31 of the 32. The ">" and "<" are the markup around the value, so the match
    // also fails when more characters stand directly before or after the eight.
    EXPECT_NE(about.labelAppId->text().indexOf(QStringLiteral(">") + id.mid(24, 8) + QStringLiteral("<")), -1)
        << about.labelAppId->text().toStdString();
    // Characters 16 to 24, which reach one character into the part that is shown. If, say, the
    // last sixteen were displayed, this piece would be found.
    EXPECT_EQ(about.labelAppId->text().indexOf(id.mid(16, 9)), -1) << "more than the last eight characters";
    EXPECT_NE(about.labelVersionValue->text().indexOf(QStringLiteral(CLIENT_VERSION)), -1);
    EXPECT_EQ(about.pushButtonOK->text().toStdString(), "OK");
    EXPECT_FALSE(about.labelUpdat->isVisible());
    Screenshot("about");
    ClearOpenerRecord();
    QTest::mouseClick(about.pushButtonOK, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(OpenerRecord(), "");
}

TEST(AboutDialog, UpdateOpensTheHttpsAddressAndLinksShowTheirDocumentInOneViewer)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    SetUpgradeUrl("https://pontivar.example/download");
    // Comes after SetUpgradeUrl, which releases the instance; the version then sits in the
    // instance the dialog reads.
    Config::GetInstance()->setUpgradeVersion(QStringLiteral("V7.06.2.1"));
    Owner owner;
    AboutDialog about(&owner.window);
    about.setUpgradeInfo(true);
    about.showDialog();
    ASSERT_TRUE(gui_test::WaitExposed(&about));
    EXPECT_EQ(about.pushButtonOK->text().toStdString(), "Update");
    EXPECT_TRUE(about.labelUpdat->isVisible());
    EXPECT_NE(about.labelUpdat->text().indexOf(QStringLiteral("V7.06.2.1")), -1);
    Screenshot("about_update");

    struct Row {
        QPushButton *button;
        int type;
    };
    const Row links[] = {
        {about.pushbuttonPrivacy, privacyStatementdialog::kDataCollectionList},
        {about.pushButtonAgreement, privacyStatementdialog::kUserAgreement},
        {about.pushButtonOpenSource, privacyStatementdialog::kOpenSourceLicense},
    };
    privacyStatementdialog *first = nullptr;
    for (const Row &r : links) {
        QTest::mouseClick(r.button, Qt::LeftButton);
        privacyStatementdialog *viewer = about.viewer();
        ASSERT_NE(viewer, nullptr);
        // Remembers the viewer of the first link; the other two links must reuse that object.
        first = first != nullptr ? first : viewer;
        EXPECT_EQ(viewer, first) << "a second viewer";
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(viewer->pageType(), r.type);
        EXPECT_FALSE(viewer->widgetChoose->isVisible()) << "viewer mode has no agreement buttons";
        // Centred on the about dialog, unless that would leave the screen.
        const QRect area = viewer->screen()->availableGeometry();
        QRect centred = viewer->frameGeometry();
        centred.moveCenter(about.frameGeometry().center());
        // Moves the expected place back onto the screen. With an area from 0 to 999 and a viewer
        // 620 wide the largest left edge is 999 - 620 + 1 = 380. The maximum is taken last, so a
        // window wider than the area keeps its left edge visible.
        centred.moveLeft(std::max(area.left(), std::min(centred.left(), area.right() - centred.width() + 1)));
        centred.moveTop(std::max(area.top(), std::min(centred.top(), area.bottom() - centred.height() + 1)));
        EXPECT_TRUE(area.contains(viewer->frameGeometry()));
        // Sum of the horizontal and vertical offsets, with some room for where the window manager
        // finally puts the frame.
        EXPECT_LE((viewer->frameGeometry().center() - centred.center()).manhattanLength(), 24);
    }
    Screenshot("about_licence");
    QTest::mouseClick(first->pushButtonExit, Qt::LeftButton);
    EXPECT_FALSE(first->isVisible());

    ClearOpenerRecord();
    QTest::mouseClick(about.pushButtonOK, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    // Read without waiting, unlike the document links: the opener must have finished by the time
    // the click returns.
    EXPECT_EQ(OpenerRecord(), "1\nhttps://pontivar.example/download\n");
}

TEST(UpgradePrompt, DownloadOpensOnlyAnHttpsAddressOnceAndChangesNoSetting)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    struct Row {
        const char *address;
        bool opened;
        const char *tip;  // shown when nothing opens
    };
    const char *const invalid = "The address is not valid.";
    // The empty address has its own tip and log message, because nothing configured is a different
    // case from a refused address. The http row shows that the prompt is stricter than the links
    // of a document.
    const Row rows[] = {
        {"https://pontivar.example/download/pontivar.deb", true, ""},
        {"http://pontivar.example/download", false, invalid},
        {"file:///etc/passwd", false, invalid},
        {"javascript:alert(1)", false, invalid},
        {"", false, "No download address is configured."},
        {"-x", false, invalid},
    };
    Owner owner;
    for (const Row &r : rows) {
        SetUpgradeUrl(r.address);
        // A new prompt for every row, built after the address is set. It also makes the null check
        // on tipDialog() below meaningful, as no earlier row can have created a strip.
        Upgradedialog prompt(&owner.window);
        EXPECT_EQ(prompt.labelUpdateLogoTips->text().toStdString(), "A new version is detected. Download now?");
        prompt.show();
        prompt.showDialog();
        ASSERT_TRUE(gui_test::WaitExposed(&prompt));
        // The square logo keeps its shape at every scale.
        EXPECT_EQ(prompt.labelUpdateLogo->width(), prompt.labelUpdateLogo->height());
        if (r.opened) {
            Screenshot("upgrade_prompt");
        }
        ClearOpenerRecord();
        // Taken after the prompt is open, so the comparison covers the click on OK alone.
        const std::string settings = UserSettings();
        gui_test::MessageCapture log;
        QTest::mouseClick(prompt.pushButtonOK, Qt::LeftButton);
        EXPECT_FALSE(prompt.isVisible()) << r.address;
        EXPECT_EQ(UserSettings(), settings) << r.address;
        if (r.opened) {
            EXPECT_EQ(OpenerRecord(), std::string("1\n") + r.address + "\n");
            EXPECT_EQ(prompt.tipDialog(), nullptr);
        } else {
            EXPECT_EQ(OpenerRecord(), "") << r.address;
            // The first character being the terminator picks out the row with the empty address.
            EXPECT_TRUE(log.Contains(*r.address == '\0' ? "no download address is configured"
                                                         : "upgrade address not opened"))
                << r.address;
            ASSERT_NE(prompt.tipDialog(), nullptr) << r.address;
            // The prompt is already hidden here, so the strip has to stay on screen without it for
            // the user to learn why nothing opened.
            EXPECT_TRUE(prompt.tipDialog()->isVisible());
            EXPECT_EQ(prompt.tipDialog()->text().toStdString(), r.tip);
            if (std::string(r.address) == "-x") {
                Screenshot("upgrade_invalid_address_tip");
            } else if (*r.address == '\0') {
                Screenshot("upgrade_no_address_tip");
            }
        }
        // Cancel and the close button open nothing.
        for (QPushButton *b : {prompt.pushButtonCancel, prompt.pushButtonExit}) {
            ClearOpenerRecord();
            prompt.show();
            QTest::mouseClick(b, Qt::LeftButton);
            EXPECT_FALSE(prompt.isVisible());
            EXPECT_EQ(OpenerRecord(), "");
        }
    }
}

// Every window opened, driven through its buttons and closed again and
// again: the sanitizer builds report nothing, the viewer keeps one tip.
TEST(HelpDialogsRepeated, EachWindowDrivenAndClosedTwentyTimes)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    // An address that is refused, so the many clicks on Update and OK launch nothing and the
    // record can be checked once at the end.
    SetUpgradeUrl("javascript:alert(1)");
    Owner owner;
    // The five windows are built once and reused in all twenty rounds, so state left over from one
    // round meets the next.
    QHelpDialog tip(&owner.window);
    privacyStatementdialog viewer(&owner.window);
    HelpInterfaceDialog help(&owner.window);
    AboutDialog about(&owner.window);
    Upgradedialog prompt(&owner.window);
    for (int i = 0; i < 20; ++i) {
        // Runs through ids 0 to 13, including 12, which has no text, and starts again at 0 in
        // round 14.
        tip.SetTipsID(static_cast<HELPDIALOGBYOMTIPS>(i % 14));
        tip.showTipsByCode(i % 2 == 0 ? 41 : 0);
        tip.slotDisappear();

        // Types 0 to 3 are real pages; 4 is outside them and takes the branch with the empty
        // title.
        viewer.showPage(i % 5);
        viewer.setAgreeButtonsVisible(true);
        viewer.show();
        // Unticked, so OK shows the tip and leaves the viewer open for the Cancel click that
        // follows.
        viewer.checkBoxPrivacy->setChecked(false);
        QTest::mouseClick(viewer.pushButtonReOK, Qt::LeftButton);
        QTest::mouseClick(viewer.pushButtonReCancel, Qt::LeftButton);
        viewer.show();
        QTest::mouseClick(viewer.pushButtonExit, Qt::LeftButton);

        ShowHelp(help);
        for (QPushButton *b : help.findChildren<QPushButton *>()) {
            // Visibility is tested at the moment of each click, because earlier clicks change the
            // page and with it the buttons on show. The exit button is left out since it would
            // hide the window and end the round early.
            if (b->isVisible() && b != help.pushButtonExit) {
                QTest::mouseClick(b, Qt::LeftButton);
            }
        }
        QTest::mouseClick(help.pushButtonExit, Qt::LeftButton);

        // Even rounds offer an update, so OK goes down the path of the refused address; in odd
        // rounds it only closes.
        about.setUpgradeInfo(i % 2 == 0);
        about.showDialog();
        for (QPushButton *b : {about.pushbuttonPrivacy, about.pushButtonAgreement, about.pushButtonOpenSource}) {
            QTest::mouseClick(b, Qt::LeftButton);
        }
        QTest::mouseClick(about.pushButtonOK, Qt::LeftButton);
        // The click on OK hid the dialog, so it is opened again for the close button.
        about.showDialog();
        QTest::mouseClick(about.pushButtonExit, Qt::LeftButton);

        prompt.showDialog();
        QTest::mouseClick(prompt.pushButtonOK, Qt::LeftButton);
        prompt.showDialog();
        QTest::mouseClick(prompt.pushButtonCancel, Qt::LeftButton);
        prompt.showDialog();
        QTest::mouseClick(prompt.pushButtonExit, Qt::LeftButton);
    }
    // Twenty unticked OKs on the same viewer still leave a single strip.
    EXPECT_EQ(CountChildren<QHelpDialog>(&viewer), 1);
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_FALSE(help.isVisible());
    EXPECT_FALSE(about.isVisible());
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(OpenerRecord(), "") << "an address that is not https was opened";
}

GUI_TEST_MAIN()
