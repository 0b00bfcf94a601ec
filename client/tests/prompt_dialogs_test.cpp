// The failure prompt and the open Wi-Fi prompt under a real X server, with
// the application style sheet. Cases at another logical DPI run in a child
// of this program with QT_FONT_DPI set.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include "audio_recognition_dialog.h"
#include "config.h"
#include "exit_confirm_dialog.h"
#include "failure_prompt_form.h"
#include "multiple_user_tips_dialog.h"
#include "re_confirmation.h"
#include "gui_test_support.h"
#include "open_wifi_dialog.h"
#include "test_home.h"

// Drives the failure prompt, the open Wi-Fi prompt and the other message dialogs through their
// setters and through simulated keys and clicks, then compares texts, visible buttons, sizes,
// titles and single pixels with fixed expectations. Tests build their own forms, because a failure
// prompt remembers earlier connection failures and a shared one would carry that memory along.
// UseAppStyle comes first in the tests that build dialogs, since colours and measures are judged
// with the style sheet in place. CheckLooks is one body run twice: in this process at scale 1.0,
// and at 1.5 in a process started by RunSelf, where kChildEnv decides which cases run and which
// skip.
TEST_HOME_PREINIT();

namespace {

using device::nuvi::ShareAppErr;

using gui_test::InChild;
using gui_test::kChildEnv;

// Shared by codes 0, 1 and 2. For 0 and 1 it holds only for the first connection failure a form
// sees; code 2 keeps it even later, as the repeated-failure test shows.
const char *const kNetwork =
    "The projection code is incorrect, or the computer and endpoint are not on the same network.";
// Codes 18 and 28 must give this same text, so both rows of the table point here.
const char *const kLockedOut = "Too many failed attempts to connect with an incorrect projection code. The client "
                               "has been locked out. Try again in 5 minutes.";
// Expected for both 204 and 411.
const char *const kNotConfirmed =
    "Authorization is not confirmed. Apply for a new authorization and confirm it on the endpoint.";
// Expected for both 406 and 422.
const char *const kAuthFailed = "Authorization failed. Disconnect from the endpoint, reconnect to it, and try again.";

// The code is a plain int so that it can be printed in failure messages and compared with <= 1;
// Code() turns it into the enum at the call.
struct CodeText {
    int code;
    const char *text;
};

// Texts are compared character for character, and without a translator installed, so these are the
// English source strings. Rows 0 and 1 hold the first-failure text, which is right only for a form
// that has seen no connection failure yet. A message added for a code that the next test lists as
// having none, such as 17 or 403, means changing both places.
const CodeText kMessages[] = {
    { 0, kNetwork },
    { 1, kNetwork },
    { 2, kNetwork },
    { 3, "Projection failed, reconnecting to the network, please try again later." },
    { 15, "Incorrect projection code. Please try again." },
    { 16, "Connect failed. Projection code is incorrect or expired. Please check it and try again." },
    { 18, kLockedOut },
    { 19, "The number of connections has reached the maximum" },
    { 20, "The device is being upgraded. Please try again later." },
    { 21, "Connection failed or the endpoint rejected the connection request" },
    { 22, "The endpoint does not support projection. Check the endpoint projection configuration." },
    { 23, "Projection capability disabled. Check the endpoint projection configuration." },
    { 24, "Poor network conditions. Try again later." },
    { 25, "The current meeting does not support projection." },
    { 26, "The endpoint is busy. Please try again later." },
    { 27, "Connection failed due to an incorrect projection code." },
    { 28, kLockedOut },
    { 37, "The number of projection sources has exceeded the upper limit. Stop projection from some devices and try "
          "again." },
    { 38, "Screen sharing request rejected." },
    { 39, "The permission to share the screen has been canceled." },
    { 40, "The projection function is disabled." },
    { 204, kNotConfirmed },
    { 404, "The number of connected devices has exceeded the upper limit. Please disconnect some of them and try "
           "again." },
    { 405, "The screen is being shared. The mirroring & control function is not currently supported." },
    { 406, kAuthFailed },
    { 407, "Client for screen mirroring does not exist" },
    { 408, "Endpoint is being upgraded" },
    { 409, "The mirroring and control function is not currently supported. To use it, go to Settings > Smart "
           "Functions on the large screen and enable multi-device collaboration." },
    { 410, "The mirroring and control request has been rejected." },
    { 411, kNotConfirmed },
    { 412, "The endpoint is in sleep mode and screen mirroring has stopped." },
    { 421, "Screen mirroring disconnected." },
    { 422, kAuthFailed },
    { 423, "The device does not support mirroring in multicast mode while connected through a hotspot. Switch to "
           "unicast mode in the projection app on the endpoint." },
    { 424, "The device does not support mirroring in multicast mode while connected through Wi-Fi Direct. Switch to "
           "unicast mode in the projection app on the endpoint." },
    { 429, "The PC system does not support mirroring." },
    { 431, "The Mirror & Control has been rejected." },
    { 432, "The Mirror & Control permission has been canceled." },
    { 434, "The Mirror & Control is disabled." },
    { 439, "Insufficient computer performance. Reduce the computer's screen resolution or close some applications." },
};

// Lets loops feed plain numbers to the form, among them 9999 and -1, which are expected to have no
// message.
ShareAppErr Code(int c)
{
    return static_cast<ShareAppErr>(c);
}

// The application style sheet as start-up installs it, once per process.
void UseAppStyle()
{
    // The style sheet belongs to the application object and stays for the rest of the process, so
    // whichever test runs first installs it and the others return at once.
    static bool done = false;
    if (done) {
        return;
    }
    // Set before the file is opened: a failed open is reported once, and later tests go on without
    // trying again.
    done = true;
    QFile f(QStringLiteral(":/qss/Pontivar.qss"));
    // A fatal assertion leaves only this helper, not the calling test, and it needs a function
    // returning void.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(f.readAll()));
}

// Which of the three buttons the form shows, and the text of the shown ones.
struct Buttons {
    // The order of these three fields matters, because tests fill the struct by position: { true,
    // true, false } means the OK and View Help buttons without Retry.
    bool ok;
    bool viewHelp;
    bool retry;
};

// Compares all three buttons, the hidden ones too, so a button that should have gone away is
// noticed as well.
void ExpectButtons(FailurePromptForm &f, Buttons want, const std::string &what)
{
    // isVisibleTo asks whether the button would show if the form did. It therefore works on a form
    // that was never shown or has just closed, where isVisible would be false for each button.
    EXPECT_EQ(want.ok, f.pushButtonOK->isVisibleTo(&f)) << what;
    EXPECT_EQ(want.viewHelp, f.pushButtonViewHelp->isVisibleTo(&f)) << what;
    EXPECT_EQ(want.retry, f.pushButtonRetry->isVisibleTo(&f)) << what;
}

// Returns whether the window was exposed; callers assert on it, since a later check that the
// prompt is hidden would prove nothing if it had never appeared.
bool ShowAndWait(QWidget &w)
{
    w.show();
    return gui_test::WaitExposed(&w);
}

// Every listed code gives its message; 0 and 1 show " OK " on the front
// button (it only closes the prompt, so it does not offer a retry), every
// other code the single " OK " button.
TEST(FailurePromptTest, EveryListedCodeShowsItsMessageAndButton)
{
    UseAppStyle();
    for (const CodeText &c : kMessages) {
        // A new form for each code. With one form for the whole table, code 1 would be the second
        // connection failure after code 0 and would give "Connection failed" instead of its row's
        // text.
        FailurePromptForm form;
        const std::string what = "code " + std::to_string(c.code);
        ASSERT_TRUE(form.setErrorCode(Code(c.code))) << what;
        EXPECT_EQ(std::string(c.text), form.errorText->text().toStdString()) << what;
        // Asked after setErrorCode has already counted codes 0 and 1 once, and still expected to
        // give the row's text.
        EXPECT_EQ(std::string(c.text), form.getErrStr(Code(c.code)).toStdString()) << what;
        // The table has no negative codes, so this picks exactly 0 and 1.
        if (c.code <= 1) {
            ExpectButtons(form, { true, false, false }, what);
            EXPECT_EQ(" OK ", form.pushButtonOK->text().toStdString()) << what;
        } else {
            ExpectButtons(form, { false, false, true }, what);
            EXPECT_EQ(" OK ", form.pushButtonRetry->text().toStdString()) << what;
        }
    }
}

// A code without a message answers false, closes the prompt and leaves its
// text and buttons as they were.
TEST(FailurePromptTest, CodeWithoutMessageClosesAndKeepsTheLastOne)
{
    UseAppStyle();
    FailurePromptForm form;
    // Gives the form something to keep: the text of code 27 and the single Retry button, which
    // must survive the refused codes below.
    ASSERT_TRUE(form.setErrorCode(Code(27)));
    // None of these has a row in kMessages. Several sit right beside one that has: 17 lies between
    // 16 and 18, 403 comes just before 404, and 440 just after 439.
    for (int code : { 4, 5, 17, 29, 36, 200, 403, 416, 428, 440, 9999, -1 }) {
        // Shown again in each round because the refused code before it closed the form; without
        // this the visibility check would pass on a form that was already hidden.
        ASSERT_TRUE(ShowAndWait(form));
        EXPECT_FALSE(form.setErrorCode(Code(code))) << code;
        EXPECT_TRUE(form.getErrStr(Code(code)).isEmpty()) << code;
        EXPECT_FALSE(form.isVisible()) << code;
        EXPECT_EQ("Connection failed due to an incorrect projection code.", form.errorText->text().toStdString());
        ExpectButtons(form, { false, false, true }, "after code " + std::to_string(code));
    }
}

// Connection failures change the offer from the second one on, for the
// prompt's life; other codes neither count nor reset it.
TEST(FailurePromptTest, RepeatedConnectionFailuresOfferHelp)
{
    UseAppStyle();
    // One call of setErrorCode and what the form must show after it. A null text marks a code that
    // must be refused, and the remaining fields are then not read.
    struct Step {
        int code;
        const char *text;
        Buttons buttons;
        const char *frontText;  // text of the shown blue button
    };
    // Each inner list is played on one form. In the second, 27, 27 and 2 do not count and 999 is
    // refused, so the 1 after them is still the first connection failure and shows the network
    // text with " OK ". The next 2 changes nothing, and the last 1 is the second failure, giving
    // "Connection failed" with "Back" and View Help.
    const std::vector<std::vector<Step>> sequences = {
        { { 0, kNetwork, { true, false, false }, " OK " },
          { 1, "Connection failed", { true, true, false }, "Back" },
          { 27, "Connection failed due to an incorrect projection code.", { false, false, true }, " OK " },
          { 0, "Connection failed", { true, true, false }, "Back" } },
        { { 27, "Connection failed due to an incorrect projection code.", { false, false, true }, " OK " },
          { 27, "Connection failed due to an incorrect projection code.", { false, false, true }, " OK " },
          { 2, kNetwork, { false, false, true }, " OK " },
          { 999, nullptr, {}, nullptr },
          { 1, kNetwork, { true, false, false }, " OK " },
          { 2, kNetwork, { false, false, true }, " OK " },
          { 1, "Connection failed", { true, true, false }, "Back" } },
    };
    for (size_t s = 0; s < sequences.size(); ++s) {
        // One form for each sequence, not for each step: the count of failures lives in the form,
        // and a new one would start again from the first.
        FailurePromptForm form;
        for (size_t i = 0; i < sequences[s].size(); ++i) {
            const Step &step = sequences[s][i];
            const std::string what = "sequence " + std::to_string(s) + " step " + std::to_string(i);
            // Only the refusal is checked here. The steps after it show that the refused code left
            // the count alone.
            if (step.text == nullptr) {
                EXPECT_FALSE(form.setErrorCode(Code(step.code))) << what;
                continue;
            }
            ASSERT_TRUE(form.setErrorCode(Code(step.code))) << what;
            EXPECT_EQ(std::string(step.text), form.errorText->text().toStdString()) << what;
            ExpectButtons(form, step.buttons, what);
            // Where OK and View Help are both shown, OK is the blue one; where OK is hidden, Retry
            // is.
            QPushButton *front = step.buttons.ok ? form.pushButtonOK : form.pushButtonRetry;
            EXPECT_EQ(std::string(step.frontText), front->text().toStdString()) << what;
        }
    }
}

// Return and Enter close the prompt; Escape and other keys do nothing.
TEST(FailurePromptTest, OnlyReturnAndEnterClose)
{
    UseAppStyle();
    // A key and whether pressing it must close the prompt.
    struct Case {
        Qt::Key key;
        bool closes;
    };
    const Case cases[] = {
        { Qt::Key_Escape, false }, { Qt::Key_Space, false }, { Qt::Key_A, false },
        { Qt::Key_Return, true },  { Qt::Key_Enter, true },
    };
    // The same form serves all keys, which also checks that showDialog can bring it back after
    // Return has closed it.
    FailurePromptForm form;
    ASSERT_TRUE(form.setErrorCode(Code(0)));
    for (const Case &c : cases) {
        form.showDialog();
        ASSERT_TRUE(gui_test::WaitExposed(&form));
        form.activateWindow();
        // The key goes to the form itself and not to a focused button, so Space is judged as a key
        // of the prompt and not as a press on a button.
        QTest::keyClick(&form, c.key);
        EXPECT_EQ(!c.closes, form.isVisible()) << "key " << c.key;
        // Return and Enter are held to Rejected as well: they close the prompt without accepting
        // it.
        EXPECT_EQ(QDialog::Rejected, form.result()) << "key " << c.key;
    }
}

// Every button closes the prompt; only "View Help" asks for the help window.
TEST(FailurePromptTest, EveryButtonClosesAndViewHelpAsksForHelp)
{
    UseAppStyle();
    // The name is the slot's name as it must appear once in the captured log, and it also labels
    // failures.
    struct Case {
        const char *name;
        // A pointer to the form's member, not to a button: each round builds a new form, and
        // form.*c.button picks that form's own button.
        QPushButton *FailurePromptForm::*button;
        int helpSignals;
    };
    const Case cases[] = {
        { "on_pushButtonExit_clicked", &FailurePromptForm::pushButtonExit, 0 },
        { "on_pushButtonOK_clicked", &FailurePromptForm::pushButtonOK, 0 },
        { "on_pushButtonRetry_clicked", &FailurePromptForm::pushButtonRetry, 0 },
        { "on_pushButtonViewHelp_clicked", &FailurePromptForm::pushButtonViewHelp, 1 },
    };
    for (const Case &c : cases) {
        // A new form in each round, so each click happens after exactly two connection failures.
        FailurePromptForm form;
        QSignalSpy help(&form, &FailurePromptForm::showHelpWin);
        ASSERT_TRUE(form.setErrorCode(Code(0)));
        ASSERT_TRUE(form.setErrorCode(Code(1)));  // shows OK and View Help
        ASSERT_TRUE(ShowAndWait(form));
        // Capturing starts after the setup, so the count below covers the click and what it sets
        // off.
        gui_test::MessageCapture log;
        QPushButton *b = form.*c.button;
        // After two connection failures Retry is hidden; it is made visible so that it can be
        // clicked as well.
        b->setVisible(true);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_FALSE(form.isVisible()) << c.name;
        // The spy was attached before any code was set, so a help request sent by setErrorCode
        // itself would raise this count too.
        EXPECT_EQ(c.helpSignals, help.count()) << c.name;
        EXPECT_EQ(1, log.Count(c.name)) << c.name;
        // The buttons change nothing: the next failure still offers help.
        ASSERT_TRUE(form.setErrorCode(Code(0)));
        EXPECT_EQ("Connection failed", form.errorText->text().toStdString()) << c.name;
    }
}

// Without translucency the spacer under the box goes and showDialog fits the
// prompt's height to the box plus the outer margins.
TEST(FailurePromptTest, ShowDialogFitsTheBox)
{
    UseAppStyle();
    // The item count and the sizes below hold only without translucency, so the test stops here if
    // that changes.
    ASSERT_FALSE(Config::isTranslucentSupported());
    FailurePromptForm form;
    // With the spacer gone, the box is the one item left in the grid.
    EXPECT_EQ(1, form.gridLayoutMain->count());
    EXPECT_TRUE(form.widgetMacHead->isHidden());
    gui_test::MessageCapture log;
    ASSERT_TRUE(form.setErrorCode(Code(409)));
    // Parts of the log text are expected too, so rewording these messages breaks the test.
    EXPECT_TRUE(log.Contains("setErrorCode errCode"));
    EXPECT_TRUE(log.Contains("getErrStr errCode"));
    EXPECT_TRUE(log.Contains(" View help value "));
    EXPECT_TRUE(log.Contains(" OK is Front : "));
    form.showDialog();  // never shown before: the box is laid out first
    // Checked before waiting for the window, so the size must have been set inside showDialog and
    // not by a later event.
    EXPECT_TRUE(log.Contains("setFixedSize QSize(420, 240) "));
    ASSERT_TRUE(gui_test::WaitExposed(&form));
    EXPECT_EQ(QSize(420, 240), form.size());
    const QMargins m = form.gridLayoutMain->contentsMargins();
    // The 240 is derived: the box's height plus the top and bottom margins of the grid around it.
    EXPECT_EQ(form.widgetWindow->height() + m.top() + m.bottom(), form.height());
    // Equal limits are what a fixed size leaves behind; the prompt cannot be resized by hand.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
}

// The Chinese catalogue: messages of both contexts and the button texts.
TEST(FailurePromptTest, ChineseTranslation)
{
    UseAppStyle();
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/qm/Pontivar_zh_CN.qm")));
    // Installed before the form is built, so texts set while it is constructed are translated too.
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    {
        // The inner block ends the form's life before the translator is taken out, so the form
        // does not see that change of language.
        FailurePromptForm form;
        ASSERT_TRUE(form.setErrorCode(Code(18)));  // generic context
        EXPECT_EQ(QStringLiteral("投屏码错误次数过多，客户端已被锁定，请5分钟后重试。"), form.errorText->text());
        EXPECT_EQ(QStringLiteral(" 确定 "), form.pushButtonRetry->text());
        ASSERT_TRUE(form.setErrorCode(Code(38)));  // the form's own context
        EXPECT_EQ(QStringLiteral("屏幕共享请求被拒绝。"), form.errorText->text());
        // Codes 18 and 38 did not count, so this is the first connection failure and the button
        // still says OK in Chinese; code 1 below is the second and turns it into "Back".
        ASSERT_TRUE(form.setErrorCode(Code(0)));
        EXPECT_EQ(QStringLiteral(" 确定 "), form.pushButtonOK->text());
        ASSERT_TRUE(form.setErrorCode(Code(1)));
        EXPECT_EQ(QStringLiteral("连接失败"), form.errorText->text());
        EXPECT_EQ(QStringLiteral("返回"), form.pushButtonOK->text());
        EXPECT_EQ(QStringLiteral("查看帮助"), form.pushButtonViewHelp->text());
    }
    // The translator is installed for the whole application, and tests that follow in this process
    // expect English.
    QCoreApplication::removeTranslator(&translator);
}

// A text fits its widget when the label's wrapped height or the button's
// one-line width is inside the widget.
void ExpectNotClipped(QLabel *label, const std::string &what)
{
    // The measurement below wraps the text, which describes the label only if the label wraps as
    // well.
    ASSERT_TRUE(label->wordWrap());
    // The rectangle is as wide as the label and practically unlimited in height, so the result
    // tells how tall the wrapped text gets. A single word too long for a line makes the result
    // wider than the label, which the width check catches.
    const QRect need = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                                         Qt::TextWordWrap | Qt::AlignHCenter, label->text());
    EXPECT_LE(need.width(), label->contentsRect().width()) << what;
    EXPECT_LE(need.height(), label->contentsRect().height()) << what;
}

// Button texts stay on one line, so the plain advance width is enough.
void ExpectNotClipped(QPushButton *b, const std::string &what)
{
    // The blanks around " OK " are padding and are left out of the width needed.
    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text().trimmed()), b->width()) << what;
    EXPECT_LE(b->fontMetrics().height(), b->height()) << what;
}

// Looks at the screen's scale: the longest messages and every button text
// fit, the buttons carry their colours; screenshots under the artifacts.
void CheckLooks(double rate, const std::string &tag)
{
    UseAppStyle();
    ASSERT_NE(nullptr, QGuiApplication::primaryScreen());
    // A wrong DPI would make the sizes below fail for a misleading reason. Scale 1.5 needs 144,
    // the value that the parent passes in QT_FONT_DPI.
    ASSERT_DOUBLE_EQ(96.0 * rate, QGuiApplication::primaryScreen()->logicalDotsPerInch());
    struct Case {
        std::vector<int> codes;  // applied in order, the last is shot
        const char *shot;
    };
    // Back and View Help appear only at the second connection failure, so that case applies 0 and
    // then 1. The other cases need a single code.
    const Case cases[] = {
        { { 0 }, "retry" },
        { { 0, 1 }, "back-help" },
        { { 409 }, "long-409" },
        { { 424 }, "long-424" },
        { { 439 }, "long-439" },
    };
    for (const Case &c : cases) {
        FailurePromptForm form;
        for (int code : c.codes) {
            ASSERT_TRUE(form.setErrorCode(Code(code)));
        }
        form.showDialog();
        ASSERT_TRUE(gui_test::WaitExposed(&form));
        form.resizeWindow();
        // Lets pending layout and paint events finish before the size is read and the picture
        // taken.
        QApplication::processEvents();
        const std::string what = tag + " " + c.shot;
        // 420 at scale 1.0 and 630 at 1.5.
        EXPECT_EQ(static_cast<int>(420 * rate), form.width()) << what;
        const QImage shot = form.grab().toImage();
        // Saved before the checks, so there is a picture to look at when one of them fails. The
        // tag keeps the two scales from overwriting each other's files.
        shot.save(QString::fromStdString(gui_test::ArtifactDir() + "failure-prompt-" + c.shot + "-" + tag + ".png"));
        ExpectNotClipped(form.errorText, what);
        for (QPushButton *b : { form.pushButtonOK, form.pushButtonViewHelp, form.pushButtonRetry }) {
            if (b->isVisible()) {
                ExpectNotClipped(b, what + " " + b->objectName().toStdString());
                // A point halfway across and close to the top edge, where the fill is expected and
                // not the centred text. The rate is cut to a whole number first, so the distance
                // is 3 at both scales.
                const QPoint inside = b->mapTo(&form, QPoint(b->width() / 2, 3 * static_cast<int>(rate)));
                const QColor want = b == form.pushButtonViewHelp ? QColor(0xFA, 0xFA, 0xFA) : QColor(0x0D, 0x94, 0xFF);
                // The point is in widget coordinates while the grabbed image may have more pixels,
                // hence the factor.
                EXPECT_EQ(want, shot.pixelColor(inside * shot.devicePixelRatio()))
                    << what << " " << b->objectName().toStdString();
            }
        }
    }
    OpenWifiDialog wifi;
    wifi.show();
    ASSERT_TRUE(gui_test::WaitExposed(&wifi));
    wifi.resizeWindow();
    QApplication::processEvents();
    EXPECT_EQ(static_cast<int>(420 * rate), wifi.width()) << tag;
    const QImage shot = wifi.grab().toImage();
    shot.save(QString::fromStdString(gui_test::ArtifactDir() + "open-wifi-" + tag + ".png"));
    ExpectNotClipped(wifi.labelOpenWifi, tag + " wifi");
    ExpectNotClipped(wifi.pushButtonOpenWifi, tag + " enable");
    ExpectNotClipped(wifi.pushButtonCancelOpenWifi, tag + " cancel");
    // 32 at scale 1.0, 48 at 1.5.
    for (QPushButton *b : { wifi.pushButtonOpenWifi, wifi.pushButtonCancelOpenWifi }) {
        // The strip's height less its top and bottom margins.
        EXPECT_EQ(static_cast<int>(32 * rate), b->height()) << tag << " " << b->objectName().toStdString();
    }
    // Sampled near the left edge at half height, beside the text and not on it.
    const QPoint inEnable = wifi.pushButtonOpenWifi->mapTo(&wifi, QPoint(4 * static_cast<int>(rate),
                                                                           wifi.pushButtonOpenWifi->height() / 2));
    EXPECT_EQ(QColor(0x0D, 0x94, 0xFF), shot.pixelColor(inEnable)) << tag;
}

TEST(PromptLooksTest, AtScaleOne)
{
    if (qEnvironmentVariableIsSet(kChildEnv)) {
        GTEST_SKIP() << "runs in the parent";
    }
    CheckLooks(1.0, "1.0");
}

TEST(PromptLooksTest, AtScaleOneAndHalfInChild)
{
    // An ordinary run lists this case too, but skips it: its process was not started with the DPI
    // that CheckLooks asserts.
    if (!qEnvironmentVariableIsSet(kChildEnv)) {
        GTEST_SKIP() << "runs in a child with its own logical DPI";
    }
    CheckLooks(1.5, "1.5");
}

// The parent's half: it judges the 1.5 case only by how the child process ended.
TEST(PromptLooksTest, AtScaleOneAndHalf)
{
    if (qEnvironmentVariableIsSet(kChildEnv)) {
        GTEST_SKIP() << "runs in the parent";
    }
    // The filter spells out the child case's name, so renaming that test means changing this
    // string too. QT_FONT_DPI is set to 96 * 1.5 = 144, and kChildEnv keeps the child case from
    // skipping.
    const int status = gui_test::RunSelf({ "--gtest_filter=PromptLooksTest.AtScaleOneAndHalfInChild" },
                                         { { "QT_FONT_DPI", "144" }, { kChildEnv, "1" },
                                           { gui_test::kUseDisplayEnv, "1" } });
    // The exit code can be read only if the child exited by itself; one ended by a signal stops
    // here with its raw status printed.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << "a case failed in the child (its output is above)";
}

// The open Wi-Fi prompt: hidden until shown, every button hides it, and the
// platform's Wi-Fi request is made only by "Enable" (it answers false here).
TEST(OpenWifiDialogTest, ButtonsHideTheDialog)
{
    UseAppStyle();
    // Both Wi-Fi queries are called directly, to pin the answers false and 0.
    EXPECT_FALSE(wifiQueryStub());
    EXPECT_EQ(0, wifiInterfaceQueryStub());
    struct Case {
        const char *name;
        QPushButton *OpenWifiDialog::*button;
    };
    const Case cases[] = {
        { "on_pushButtonExit_clicked", &OpenWifiDialog::pushButtonExit },
        { "on_pushButtonOpenWifi_clicked", &OpenWifiDialog::pushButtonOpenWifi },
        { "on_pushButtonCancelOpenWifi_clicked", &OpenWifiDialog::pushButtonCancelOpenWifi },
    };
    // Declared before the dialog, so the dialog is destroyed first and has left its parent's list
    // of children by the time the owner goes.
    QWidget owner;
    OpenWifiDialog dialog(&owner);
    EXPECT_FALSE(dialog.isVisible());
    // The size is already set at construction, before any showing.
    EXPECT_EQ(QSize(420, 242), dialog.size());
    for (const Case &c : cases) {
        ASSERT_TRUE(ShowAndWait(dialog)) << c.name;  // the same instance serves every showing
        // One capture for each click, so each button must log its own slot once.
        gui_test::MessageCapture log;
        QTest::mouseClick(dialog.*c.button, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible()) << c.name;
        EXPECT_EQ(1, log.Count(c.name)) << c.name;
    }
}

TEST(OpenWifiDialogTest, ChineseTextsKeepTheTitle)
{
    UseAppStyle();
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/qm/Pontivar_zh_CN.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    {
        OpenWifiDialog dialog;
        EXPECT_EQ(QStringLiteral("开启WLAN将获得更好的投屏体验"), dialog.labelOpenWifi->text());
        EXPECT_EQ(QStringLiteral("开启"), dialog.pushButtonOpenWifi->text());
        EXPECT_EQ(QStringLiteral("取消"), dialog.pushButtonCancelOpenWifi->text());
        // This dialog is never shown and its title is not translated. Once shown, the test of all
        // message dialogs expects the product's name there.
        EXPECT_EQ(QStringLiteral("openwifidialog"), dialog.windowTitle());
        // The close button has no text of its own, and the catalogue must not give it one.
        EXPECT_TRUE(dialog.pushButtonExit->text().isEmpty());
    }
    QCoreApplication::removeTranslator(&translator);
}

// ---- one button order and one title rule for the message dialogs ----

struct MessageDialogCase {
    // Used only in failure messages and in screenshot names.
    const char *kind;
    // The window role expected once the dialog is shown.
    const char *className;
    // Builds the dialog in the state to be checked; the caller owns the result.
    std::function<QDialog *()> make;
    size_t buttons;  // shown, the close button aside
};

// Questions, tips and error prompts put their buttons in the order of the
// re-confirmation question: the light one(s) left, the one blue button
// (the answer that goes on) at the right; a single button is blue. Shown,
// each window is titled with the product's name, never its class, and
// keeps the class as its role.
TEST(MessageDialogs, OneButtonOrderAndTheProductAsTitle)
{
    UseAppStyle();
    const MessageDialogCase cases[] = {
        { "question", "ReConfirmation", [] { return new ReConfirmation(nullptr, TIP_DISCONNECT); }, 2 },
        { "question", "ExitConffirmDialog", [] { return new ExitConffirmDialog(); }, 2 },
        { "question", "OpenWifiDialog", [] { return new OpenWifiDialog(); }, 2 },
        { "error", "FailurePromptForm",
          [] {
              // Two connection failures in a row are what brings up two buttons; a single one
              // would leave only OK.
              auto *form = new FailurePromptForm();
              (void)form->setErrorCode(Code(0));
              (void)form->setErrorCode(Code(1));  // "Back" and "View Help"
              return form;
          },
          2 },
        { "error", "FailurePromptForm",
          [] {
              // Code 27 is not a connection failure in that sense, so this form shows the single
              // Retry button.
              auto *form = new FailurePromptForm();
              (void)form->setErrorCode(Code(27));
              return form;
          },
          1 },
        { "tip", "MultipleUserProtectionTipsDialog", [] { return new MultipleUserProtectionTipsDialog(); }, 1 },
        { "tip", "AudioRecognitionDialog", [] { return new AudioRecognitionDialog(); }, 1 },
    };
    const QColor blue(0x0D, 0x94, 0xFF);
    const QColor light(0xFA, 0xFA, 0xFA);
    // Numbers the cases from 1, which keeps the two FailurePromptForm screenshots in separate
    // files.
    int n = 0;
    for (const MessageDialogCase &c : cases) {
        const std::string what = std::string(c.kind) + " " + c.className + " #" + std::to_string(++n);
        SCOPED_TRACE(what);
        // The factories build parentless dialogs, so the pointer here is what deletes them.
        std::unique_ptr<QDialog> dialog(c.make());
        ASSERT_TRUE(ShowAndWait(*dialog));
        QApplication::processEvents();
        std::vector<QPushButton *> buttons;
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            // The close button is told apart by its object name, and buttons hidden in this state
            // are dropped. What remains must match the count in the case.
            if (b->isVisibleTo(dialog.get()) && b->objectName() != QLatin1String("pushButtonExit")) {
                buttons.push_back(b);
            }
        }
        ASSERT_EQ(buttons.size(), c.buttons);
        // findChildren follows the object tree, not the screen. Positions are mapped to the dialog
        // because a button's own x is relative to its parent.
        std::sort(buttons.begin(), buttons.end(), [&dialog](QPushButton *a, QPushButton *b) {
            return a->mapTo(dialog.get(), QPoint()).x() < b->mapTo(dialog.get(), QPoint()).x();
        });
        const QImage shot = dialog->grab().toImage();
        shot.save(QString::fromStdString(gui_test::ArtifactDir() + "button-order-" + std::to_string(n) + "-" +
                                         c.kind + "-" + c.className + ".png"));
        for (size_t i = 0; i < buttons.size(); ++i) {
            QPushButton *b = buttons[i];
            // Four pixels in from the left edge at half height, to hit the fill and not the text.
            const QPoint inside = b->mapTo(dialog.get(), QPoint(4, b->height() / 2));
            // The rightmost button after sorting. With a single button, index 0 is also the last,
            // so that button must be blue.
            const bool last = i + 1 == buttons.size();
            EXPECT_EQ(shot.pixelColor(inside), last ? blue : light)
                << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\" at " << i;
        }
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Pontivar");
        EXPECT_EQ(gui_test::XWindowName(dialog->winId()), "Pontivar");
        EXPECT_EQ(dialog->windowRole().toStdString(), c.className);
        dialog->hide();
    }
}

}  // namespace

GUI_TEST_MAIN()
