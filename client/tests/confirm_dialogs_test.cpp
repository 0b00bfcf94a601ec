// The re-confirmation box and the exit question under a real X server:
// what each tip type shows, how each way out ends the modal run, and the
// look at the rates 1.0 and 1.5 (screenshots under the artifact folder).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "exit_confirm_dialog.h"
#include "gui_test_support.h"
#include "re_confirmation.h"
#include "test_home.h"

// Builds real dialogs, shows them or runs them modally, and compares their widgets, results and
// log lines with tables of expected values. Checks of appearance go through ShowLikeCaller and
// then read visible state, while checks of closing go through RunModal, which clicks or types from
// inside the modal loop. The style sheet set by UseAppStyleSheet belongs to the one application
// object, so it stays in force for dialogs built later in the same process. The tests skip
// themselves in a child process, except At150, which runs only there: Look starts this same
// program again at a higher font resolution to repeat the screenshots.
TEST_HOME_PREINIT();

namespace {

using gui_test::InChild;
using gui_test::kChildEnv;


void UseAppStyleSheet()
{
    const QString sheet = gui_test::AppStyleSheet();
    // ASSERT leaves only this helper, not the calling test, so after an empty sheet the caller
    // goes on with the application's style sheet unchanged.
    ASSERT_FALSE(sheet.isEmpty());
    qApp->setStyleSheet(sheet);
}

// Shows the dialog as the main window does and waits until it is mapped.
template <typename D>
void ShowLikeCaller(D &dialog)
{
    // Sizing comes before showing, and the exposure wait before processEvents, so layout is done
    // when the caller reads sizes and isVisible(). Because of the ASSERT this has to return void,
    // and a failure here does not stop the calling test.
    dialog.resizeWindow();
    dialog.showDialog();
    ASSERT_TRUE(gui_test::WaitExposed(&dialog));
    QApplication::processEvents();
}

// Runs dialog.exec() and does act once the modal loop runs.
int RunModal(QDialog &dialog, const std::function<void()> &act)
{
    // A zero timer started before exec() cannot fire until an event loop runs, so act meets a
    // dialog that is already modal. Passing the dialog as context drops the call if the dialog is
    // destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        if (!gui_test::WaitExposed(&dialog)) {
            ADD_FAILURE() << "dialog never shown";
            // Ends exec() with a value that is neither Accepted (1) nor Rejected (0), so the
            // caller's comparison fails too instead of the test hanging.
            dialog.done(-1);
            return;
        }
        act();
    });
    return dialog.exec();
}

// Every visible label, button and check box shows its whole text.
void ExpectNoClippedText(QWidget *dialog, const std::string &what)
{
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty()) {
            continue;
        }
        // A wrapped label can be narrower than its text and still show it all, so what counts is
        // the height the text needs at the current width. An unwrapped label must fit its size
        // hint both ways.
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << what << ": " << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\"";
        } else {
            EXPECT_LE(label->sizeHint().width(), label->width()) << what << ": " << label->objectName().toStdString();
            EXPECT_LE(label->sizeHint().height(), label->height()) << what << ": " << label->objectName().toStdString();
        }
    }
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || button->text().trimmed().isEmpty()) {
            continue;
        }
        // A check box needs room for its indicator besides the text, which its size hint includes.
        // For other buttons only the bare text width is required, so padding does not count as
        // clipping.
        const int need = qobject_cast<QCheckBox *>(button) != nullptr
                             ? button->sizeHint().width()
                             : button->fontMetrics().horizontalAdvance(button->text());
        EXPECT_LE(need, button->width()) << what << ": " << button->objectName().toStdString();
        EXPECT_LE(button->fontMetrics().height(), button->height()) << what << ": " << button->objectName().toStdString();
    }
}

// Stands for the expected picture; ExpectTip tells the two colours apart by pixmap size alone, not
// by looking at pixels.
enum class Picture { None, Red, Orange };

// One expected look of the re-confirmation box. The type is a plain int so that values outside the
// known tips can be listed as well.
struct TipCase {
    int type;
    const char *message;
    Picture picture;
    const char *cancel;  // nullptr: left button hidden
    const char *ok;
    bool checkBox;
};

// For types 0 to 22 the row index equals the type, and kTips[7], kTips[1] and kTips[3] are used
// that way below, so new rows must not shift these. Texts are compared exactly, including the
// trailing space in types 1 and 2 and the spaces in " OK ", which goes with every row that has no
// left button.
const TipCase kTips[] = {
    { 0, "", Picture::None, "Cancel", "OK", false },
    { 1, "Are you sure you want to leave the meeting? ", Picture::Red, "Cancel", "OK", true },
    { 2, "Are you sure you want to leave the meeting? ", Picture::Red, "Cancel", "OK", false },
    { 3, "To switch languages, Pontivar needs to be restarted to take effect. Should you restart it now?",
      Picture::None, "Restart later", "Restart now", false },
    { 4, "The smart projector will take effect when it is inserted into the computer next time.", Picture::None,
      "Cancel", "OK", false },
    { 5, "Disconnect?", Picture::Orange, "Cancel", "OK", false },
    { 6, "Failed to download the security certificate. The computer is on a different network from the endpoint.",
      Picture::None, "Cancel", "OK", false },
    { 7, "Authorization canceled", Picture::Orange, nullptr, " OK ", false },
    { 8, "Multi-device collaboration is not enabled on the endpoint. Screen mirroring has stopped.",
      Picture::Orange, nullptr, " OK ", false },
    { 9, "The endpoint is in sleep mode and screen mirroring has stopped.", Picture::Orange, nullptr, " OK ", false },
    { 10, "Screen mirroring disconnected", Picture::Orange, "Cancel", "OK", false },
    { 11, "Mirroring control has been canceled.", Picture::Orange, nullptr, " OK ", false },
    { 12, "Failed to check the certificate.", Picture::None, "Cancel", "OK", false },
    { 13, "Certificate update failed.", Picture::Orange, nullptr, " OK ", false },
    { 14, "Failed to update the certificate. Switch to the LAN and try again.", Picture::Orange, nullptr, " OK ",
      false },
    { 15, "DOVI is in use. Switch to the mirror & control function?", Picture::Orange, "Cancel", "OK", false },
    { 16, "The mirror & control service is disconnected due to a network exception.", Picture::Orange, nullptr,
      " OK ", false },
    { 17, "The Mirror & Control permission has been canceled.", Picture::Orange, nullptr, " OK ", false },
    { 18, "The permission to share the screen has been canceled.", Picture::Orange, nullptr, " OK ", false },
    { 19, "After the host role is released, you will automatically exit Permissions. Continue?", Picture::Orange,
      "Cancel", "OK", false },
    { 20, "Disabling Mirror & Control will automatically release the host role. Continue?", Picture::Orange,
      "Cancel", "OK", false },
    { 21, "The mirror & control service is abnormal. You are advised to diagnose the multicast environment.",
      Picture::None, "Cancel", "Go", false },
    // Unknown types: an empty question with both buttons.
    { 22, "", Picture::None, "Cancel", "OK", false },
    { -1, "", Picture::None, "Cancel", "OK", false },
    { 1000, "", Picture::None, "Cancel", "OK", false },
};

// Needs a shown dialog: isVisible() is false for any child of a hidden window, so the
// expected-visible checks would fail before ShowLikeCaller.
void ExpectTip(const TipCase &c, ReConfirmation &d)
{
    const std::string what = "type " + std::to_string(c.type);
    EXPECT_EQ(QString::fromUtf8(c.message), d.labelTitle->text()) << what;
    EXPECT_EQ(c.checkBox, d.widgetIsChair->isVisible()) << what;
    EXPECT_EQ(c.checkBox, d.leavecheckBox->isVisible()) << what;
    EXPECT_FALSE(d.leavecheckBox->isChecked()) << what;
    EXPECT_EQ(c.picture != Picture::None, d.widgetLogo->isVisible()) << what;
    // Without a picture only the hidden logo area matters; whatever pixmap the label may hold is
    // not looked at.
    if (c.picture != Picture::None) {
        const QPixmap pm = d.labelConLoge->pixmap(Qt::ReturnByValue);
        // The red picture is 52 x 52, the orange one 104 x 104.
        EXPECT_EQ(c.picture == Picture::Red ? QSize(52, 52) : QSize(104, 104), pm.size()) << what;
        // With scaled contents the label fits the pixmap to its own size, so the 52 and 104 pixel
        // pictures need not match the label.
        EXPECT_TRUE(d.labelConLoge->hasScaledContents()) << what;
    }
    EXPECT_EQ(c.cancel != nullptr, d.pushButtonReCancel->isVisible()) << what;
    if (c.cancel != nullptr) {
        EXPECT_EQ(QString::fromUtf8(c.cancel), d.pushButtonReCancel->text()) << what;
    }
    EXPECT_TRUE(d.pushButtonReOK->isVisible()) << what;
    EXPECT_EQ(QString::fromUtf8(c.ok), d.pushButtonReOK->text()) << what;
}

// ---- Re-confirmation: what each tip type shows ----

TEST(ReConfirmationTips, EveryTipTypeShowsItsTextsButtonsPictureAndCheckBox)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    UseAppStyleSheet();
    for (const TipCase &c : kTips) {
        // Created before the dialog, so that the InitPara line is caught even though it is logged
        // before anything is shown.
        gui_test::MessageCapture log;
        ReConfirmation d(nullptr, static_cast<TIPTYPE_E>(c.type));
        ShowLikeCaller(d);
        ExpectTip(c, d);
        EXPECT_TRUE(log.Contains(" InitPara " + std::to_string(c.type))) << "type " << c.type;
        ExpectNoClippedText(&d, "type " + std::to_string(c.type));
        EXPECT_TRUE(d.pushButtonExit->isVisible());
        EXPECT_FALSE(d.widgetMacHead->isVisible());
    }
}

TEST(ReConfirmationTips, ShowDialogFixesTheHeightToTheBox)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    // Three different shapes of the box: type 1 has a picture and the check box, type 7 a picture
    // and a single button, type 21 two buttons and no picture.
    for (int type : { 1, 7, 21 }) {
        gui_test::MessageCapture log;
        ReConfirmation d(nullptr, static_cast<TIPTYPE_E>(type));
        ShowLikeCaller(d);
        const QMargins m = d.gridLayoutMain->contentsMargins();
        // The dialog is exactly as tall as the inner box plus the layout's top and bottom margins,
        // and equal minimum and maximum heights mean the user cannot stretch it.
        EXPECT_EQ(d.widgetWindow->height() + m.top() + m.bottom(), d.height()) << "type " << type;
        EXPECT_EQ(d.minimumHeight(), d.maximumHeight()) << "type " << type;
        EXPECT_TRUE(log.Contains("showDialog"));
        EXPECT_TRUE(log.Contains("setFixedSize"));
    }
}

TEST(ReConfirmationTips, DialogsBuiltOneAfterTheOtherKeepTheirOwnLook)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    // All three are constructed before the first is shown. If a later constructor changed state
    // shared between instances, the earlier dialogs would show the wrong texts or buttons here.
    ReConfirmation notice(nullptr, TIP_AUTHORIZATION_CANCELED);
    ReConfirmation leave(nullptr, TIP_LEAVE_MEETING_HOST);
    ReConfirmation restart(nullptr, TIP_RESTART_FOR_LANGUAGE);
    ShowLikeCaller(notice);
    ShowLikeCaller(leave);
    ShowLikeCaller(restart);
    ExpectTip(kTips[7], notice);
    ExpectTip(kTips[1], leave);
    ExpectTip(kTips[3], restart);
}

// ---- Re-confirmation: ways out of the modal run ----

struct ExitWay {
    const char *name;
    std::function<void(ReConfirmation &)> act;
    int result;
    const char *logLine;
};

TEST(ReConfirmationRun, EachWayOutGivesItsResult)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    // The log texts are matched as the dialog writes them, "retject" included, so a change of
    // spelling there has to be made here too.
    const std::vector<ExitWay> ways = {
        { "OK", [](ReConfirmation &d) { QTest::mouseClick(d.pushButtonReOK, Qt::LeftButton); }, QDialog::Accepted,
          "on_pushButtonOK_clicked : accept ReConfirmation" },
        { "Cancel", [](ReConfirmation &d) { QTest::mouseClick(d.pushButtonReCancel, Qt::LeftButton); },
          QDialog::Rejected, "on_pushButtonReCancel_clicked : retject ReConfirmation" },
        { "close", [](ReConfirmation &d) { QTest::mouseClick(d.pushButtonExit, Qt::LeftButton); }, QDialog::Rejected,
          "on_pushButtonExit_clicked : hide ReConfirmation" },
        { "Escape", [](ReConfirmation &d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected, nullptr },
    };
    // Two types times four ways, less Cancel on the notice, gives seven modal runs, each with a
    // new dialog and a new log capture.
    for (int type : { TIP_LEAVE_MEETING, TIP_AUTHORIZATION_CANCELED }) {
        for (const ExitWay &w : ways) {
            if (type == TIP_AUTHORIZATION_CANCELED && std::string(w.name) == "Cancel") {
                continue;  // a notice has no left button
            }
            gui_test::MessageCapture log;
            ReConfirmation d(nullptr, static_cast<TIPTYPE_E>(type));
            EXPECT_EQ(w.result, RunModal(d, [&] { w.act(d); })) << w.name << " type " << type;
            if (w.logLine != nullptr) {
                EXPECT_TRUE(log.Contains(w.logLine)) << w.name;
            }
        }
    }
}

TEST(ReConfirmationRun, LeaveAndEndFollowsTheCheckBox)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    {
        ReConfirmation d(nullptr, TIP_LEAVE_MEETING_HOST);
        EXPECT_EQ(QDialog::Accepted, RunModal(d, [&] {
                      // The click goes 8 pixels in from the left edge at half height. The default
                      // target is the widget's centre, which can lie past the end of the text,
                      // where a check box does not react.
                      QTest::mouseClick(d.leavecheckBox, Qt::LeftButton, {}, QPoint(8, d.leavecheckBox->height() / 2));
                      QTest::mouseClick(d.pushButtonReOK, Qt::LeftButton);
                  }));
        // Read after exec() has returned: the answer must outlive the closing of the window,
        // because a caller can only ask for it then.
        EXPECT_TRUE(d.isLeaveAndEndChecked());
    }
    {
        // The previous dialog was closed with its box checked, so this one also shows that the
        // choice is not carried over to the next instance.
        ReConfirmation d(nullptr, TIP_LEAVE_MEETING_HOST);
        EXPECT_FALSE(d.isLeaveAndEndChecked()) << "a new dialog starts unchecked";
        EXPECT_EQ(QDialog::Accepted, RunModal(d, [&] { QTest::mouseClick(d.pushButtonReOK, Qt::LeftButton); }));
        EXPECT_FALSE(d.isLeaveAndEndChecked());
    }
    {
        // This type is accepted without touching the check box, and the answer must stay false.
        ReConfirmation d(nullptr, TIP_LEAVE_MEETING);
        EXPECT_EQ(QDialog::Accepted, RunModal(d, [&] { QTest::mouseClick(d.pushButtonReOK, Qt::LeftButton); }));
        EXPECT_FALSE(d.isLeaveAndEndChecked());
    }
}

// ---- Exit confirmation ----

TEST(ExitConfirm, QuestionDefaultsToQuitAndFollowsTheLastTip)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    const QString quit = QStringLiteral("Are you sure you want to quit?");
    const QString host = QStringLiteral("Disabling Mirror & Control will automatically release the host role. Continue?");
    const QString member = QStringLiteral("Are you sure you want to exit the mirror & control function?");
    // The calls to setExitTips in order, and the question that must be left at the end. For
    // example { true, false } first sets the host text, then replaces it with the member text.
    struct Case {
        std::vector<bool> tips;
        QString expected;
    };
    const std::vector<Case> cases = {
        { {}, quit }, { { true }, host }, { { false }, member }, { { true, false }, member }, { { false, true }, host },
    };
    UseAppStyleSheet();
    for (const Case &c : cases) {
        ExitConffirmDialog d(nullptr);
        for (bool t : c.tips) {
            d.setExitTips(t);
        }
        ShowLikeCaller(d);
        EXPECT_EQ(c.expected, d.labelExitinfo->text());
        EXPECT_EQ(QStringLiteral("Cancel"), d.pushButtonCancel->text());
        EXPECT_EQ(QStringLiteral("OK"), d.pushButtonOK->text());
        EXPECT_TRUE(d.pushButtonCancel->isVisible());
        EXPECT_TRUE(d.pushButtonOK->isVisible());
        // x() counts from the parent widget, so this comparison means left and right only while
        // both buttons share a parent.
        EXPECT_LT(d.pushButtonCancel->x(), d.pushButtonOK->x()) << "Cancel is the left button";
        ExpectNoClippedText(&d, "exit: " + c.expected.toStdString());
    }
}

TEST(ExitConfirm, BoxAloneFillsTheLayoutAndFixesTheHeight)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    gui_test::MessageCapture log;
    ExitConffirmDialog d(nullptr);
    // Counted before the dialog is shown, so the constructor alone must leave the single item in
    // the layout.
    EXPECT_EQ(1, d.gridLayoutMain->count()) << "the bottom spacer is taken out";
    ShowLikeCaller(d);
    const QMargins m = d.gridLayoutMain->contentsMargins();
    EXPECT_EQ(d.widgetWindow->height() + m.top() + m.bottom(), d.height());
    EXPECT_TRUE(log.Contains("showDialog"));
    EXPECT_TRUE(log.Contains("setFixedSize"));
}

TEST(ExitConfirm, OnlyOkAccepts)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    struct Way {
        const char *name;
        std::function<void(ExitConffirmDialog &)> act;
        int result;
        const char *logLine;
    };
    const std::vector<Way> ways = {
        { "OK", [](ExitConffirmDialog &d) { QTest::mouseClick(d.pushButtonOK, Qt::LeftButton); }, QDialog::Accepted,
          "on_pushButtonOK_clicked accept" },
        { "Cancel", [](ExitConffirmDialog &d) { QTest::mouseClick(d.pushButtonCancel, Qt::LeftButton); },
          QDialog::Rejected, "on_pushButtonCancel_clicked reject" },
        { "close", [](ExitConffirmDialog &d) { QTest::mouseClick(d.pushButtonExit, Qt::LeftButton); },
          QDialog::Rejected, "on_pushButtonExit_clicked reject" },
        { "Escape", [](ExitConffirmDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected, nullptr },
    };
    // Each way gets its own dialog and capture, so a log line from one way cannot satisfy the
    // check of the next.
    for (const Way &w : ways) {
        gui_test::MessageCapture log;
        ExitConffirmDialog d(nullptr);
        EXPECT_EQ(w.result, RunModal(d, [&] { w.act(d); })) << w.name;
        if (w.logLine != nullptr) {
            EXPECT_TRUE(log.Contains(w.logLine)) << w.name;
        }
    }
}

// ---- Translation contexts ----

// Loads the built-in Chinese translation while it lives.
class Chinese {
public:
    // If load() fails, the && keeps the translator from being installed and loaded() stays false.
    // The destructor's removal then finds nothing to remove and does no harm.
    Chinese() { loaded_ = translator_.load(QStringLiteral(":/qm/Pontivar_zh_CN.qm")) && qApp->installTranslator(&translator_); }
    ~Chinese() { qApp->removeTranslator(&translator_); }
    bool loaded() const { return loaded_; }

private:
    QTranslator translator_;
    bool loaded_ = false;
};

TEST(Translation, MessagesAndButtonsComeFromTheirContexts)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    Chinese zh;
    ASSERT_TRUE(zh.loaded());
    struct Case {
        int type;
        const char *message;
        const char *cancel;
        const char *ok;
    };
    // The same types as rows 1, 3 and 21 of kTips. The texts are read without showing the dialogs,
    // so they must be in place once construction is done.
    const Case cases[] = {
        { 1, "确定要离开会议吗？ ", "取消", "确定" },
        { 3, "切换语言需要重启Pontivar后生效，是否立即重启？", "稍后重启", "立即重启" },
        { 21, "镜像控制服务异常，建议诊断组播环境。", "取消", "前往" },
    };
    for (const Case &c : cases) {
        ReConfirmation d(nullptr, static_cast<TIPTYPE_E>(c.type));
        EXPECT_EQ(QString::fromUtf8(c.message), d.labelTitle->text()) << c.type;
        EXPECT_EQ(QString::fromUtf8(c.cancel), d.pushButtonReCancel->text()) << c.type;
        EXPECT_EQ(QString::fromUtf8(c.ok), d.pushButtonReOK->text()) << c.type;
        if (c.type == 1) {
            EXPECT_EQ(QString::fromUtf8("离开并结束会议"), d.leavecheckBox->text());
        }
    }
    ExitConffirmDialog d(nullptr);
    EXPECT_EQ(QString::fromUtf8("确定要退出吗？"), d.labelExitinfo->text());
    // The question is translated when the tip is set, so this call needs the translator installed
    // as much as the constructor did.
    d.setExitTips(false);
    EXPECT_EQ(QString::fromUtf8("确定要退出镜像控制吗？"), d.labelExitinfo->text());
    EXPECT_EQ(QString::fromUtf8("取消"), d.pushButtonCancel->text());
}

// ---- Look at the rates 1.0 and 1.5 ----

void ShootAll(const std::string &rate, int expectedWidth)
{
    UseAppStyleSheet();
    // File names are appended to this directly, so it has to end with a path separator.
    const std::string dir = gui_test::ArtifactDir();
    for (int type : { 1, 3, 7, 15, 21 }) {
        ReConfirmation d(nullptr, static_cast<TIPTYPE_E>(type));
        ShowLikeCaller(d);
        EXPECT_EQ(expectedWidth, d.width()) << "type " << type;
        ExpectNoClippedText(&d, "rate " + rate + " type " + std::to_string(type));
        const QImage shot = d.grab().toImage();
        EXPECT_TRUE(shot.save(QString::fromStdString(dir + "reconfirmation_" + std::to_string(type) + "_" + rate +
                                                      ".png")));
        // The OK button is drawn in its blue (sampled left of its text).
        const QRect okRect = d.pushButtonReOK->rect();
        // Despite its name this point is 8 pixels from the button's left edge, at mid height,
        // moved into dialog coordinates. The true centre could hit a letter instead of the
        // background.
        const QPoint okCentre = d.pushButtonReOK->mapTo(&d, QPoint(okRect.left() + 8, okRect.center().y()));
        // A grab can have more pixels than the dialog has units. With a 420 wide dialog and an 840
        // pixel image, x = 200 becomes 200 * 840 / 420 = 400; at equal sizes it stays 200.
        const QColor ok = shot.pixelColor(okCentre.x() * shot.width() / d.width(), okCentre.y() * shot.height() / d.height());
        // Both limits are needed: white has blue 255 and passes the first, but its red of 255
        // fails the second.
        EXPECT_GT(ok.blue(), 200) << "type " << type << " " << ok.name().toStdString();
        EXPECT_LT(ok.red(), 60) << "type " << type << " " << ok.name().toStdString();
    }
    // -1 leaves the default question, 0 sets the member text and 1 the host text. File names use
    // tip + 1, so they run from 0 to 2 without a minus sign.
    for (int tip : { -1, 0, 1 }) {
        ExitConffirmDialog d(nullptr);
        if (tip >= 0) {
            d.setExitTips(tip == 1);
        }
        ShowLikeCaller(d);
        EXPECT_EQ(expectedWidth, d.width());
        ExpectNoClippedText(&d, "rate " + rate + " exit " + std::to_string(tip));
        EXPECT_TRUE(d.grab().save(QString::fromStdString(dir + "exit_confirm_" + std::to_string(tip + 1) + "_" +
                                                         rate + ".png")));
    }
}

TEST(Look, ScreenshotsAt100)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    ShootAll("100", 420);
}

TEST(Look, ScreenshotsAt150)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    // Qt takes the font resolution from the environment at startup, so another rate needs a new
    // process. 144 is 1.5 times the usual 96. Both the filter and kChildEnv matter: a filter that
    // matches no suite, or a child in which At150 skips itself, would by default still exit with 0
    // and look like a pass.
    const int status = gui_test::RunSelf({ "--gtest_filter=At150.*" }, { { "QT_FONT_DPI", "144" },
                                                                           { kChildEnv, "1" },
                                                                           { gui_test::kUseDisplayEnv, "1" } });
    // A child ended by a signal has no exit code, so this must hold before WEXITSTATUS means
    // anything.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << "a case failed in the child (its output is above)";
}

TEST(At150, Screenshots)
{
    if (!InChild()) {
        GTEST_SKIP() << "runs in a child at 144 dpi";
    }
    // The width follows the rate: 420 * 1.5 = 630.
    ShootAll("150", 630);
}

}  // namespace

GUI_TEST_MAIN()
