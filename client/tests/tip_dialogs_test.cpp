// The error toast, the bubble tip, the audio output hint and the
// multiple-user notice under a real X server (Xvfb). Cases that need another
// logical DPI run in a child of this program with QT_FONT_DPI set.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include "audio_recognition_dialog.h"
#include "bubble_dialog.h"
#include "error_dialog.h"
#include "gui_test_support.h"
#include "multiple_user_tips_dialog.h"
#include "test_home.h"

using device::nuvi::ShareAppErr;

namespace {

using gui_test::InChild;
using gui_test::kChildEnv;
// Bound for every wait on a timer or a window.
constexpr int kWaitMs = 10000;



// Returns the raw wait status, which ExpectChildPassed decodes. The scale needs a new process
// because Qt reads QT_FONT_DPI while the application object is being set up; changing the variable
// later would not rescale the running one.
int RunAtDpi(const std::string &filter, int dpi)
{
    return gui_test::RunSelf({ "--gtest_filter=" + filter },
                             { { "QT_FONT_DPI", std::to_string(dpi) },
                               { kChildEnv, "1" },
                               { gui_test::kUseDisplayEnv, "1" } });
}

// The exit code has a meaning only if the child ended by itself, so WIFEXITED is asserted first
// and a child killed by a signal is reported with its raw status. GoogleTest also exits with 0
// when a filter matches nothing, so a renamed child case needs its filter string changed too.
void ExpectChildPassed(int status, const std::string &what)
{
    ASSERT_TRUE(WIFEXITED(status)) << what << ": child ended with status " << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << what << ": a case failed in the child (output above)";
}

// The application style sheet, as the program loads it.
void UseAppStyle()
{
    // The style sheet belongs to the one QApplication that all cases of a process share. The first
    // caller loads it and it stays for the cases that follow; later calls return here and spare
    // the widgets another restyling.
    if (!qApp->styleSheet().isEmpty()) {
        return;
    }
    QFile f(QStringLiteral(":/qss/Pontivar.qss"));
    // In a helper, ASSERT returns from the helper only: the failure is recorded, but the calling
    // case goes on without the style.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(f.readAll()));
}

// Finds a descendant at any depth by type and object name. A missing one is recorded as a failure
// and null is returned; ASSERT cannot be used here, as it needs a function returning void.
template <typename T>
T *Child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, c) << name;
    return c;
}

QString Text(const std::string &s)
{
    return QString::fromStdString(s);
}

// Press at (20, 20), move by (60, 40) with the left button held, release.
void Drag(QWidget *w)
{
    // The events are sent synchronously, so a window that follows the mouse has moved by the time
    // this returns and its position can be read at once.
    const QPoint from(20, 20);
    const QPoint to(80, 60);
    // The last button argument is the state after the event: a press already includes the left
    // button, a move has no causing button but still lists the left one as held, and a release
    // lists none. A drag handler that looks at the held buttons depends on this.
    QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The global point is given explicitly, as the start plus (60, 40), because code that moves a
    // window works from screen coordinates; the local ones shift with the window.
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(from) + (to - from), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(from) + (to - from),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Every label with text shows all of it: a wrapped label is high enough for
// its lines, any other label wide enough for its text.
void ExpectNoClippedText(QWidget *root, const std::string &what)
{
    for (QLabel *l : root->findChildren<QLabel *>()) {
        // isVisibleTo(root) tells whether the label would show if root were shown. Labels hidden
        // on purpose are left out, while a root that is not on the screen yet does not hide all of
        // them from the check.
        if (l->text().isEmpty() || !l->isVisibleTo(root)) {
            continue;
        }
        const QRect r = l->contentsRect();
        if (l->wordWrap()) {
            // heightForWidth gives the height the wrapped text needs at the present width with the
            // label's margins included, so it is compared with the full height and not with the
            // contents rectangle.
            EXPECT_LE(l->heightForWidth(l->width()), l->height())
                << what << ": " << l->objectName().toStdString() << " cut at the bottom";
        } else {
            // Blanks around a text are only padding and may be cut, hence trimmed(). The text has
            // to fit the contents rectangle, since margins take room from it.
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text().trimmed()), r.width())
                << what << ": " << l->objectName().toStdString() << " cut at the side";
        }
        // The label lies inside the window.
        const QRect inRoot(l->mapTo(root, QPoint(0, 0)), l->size());
        // mapTo turns the label's corner into root's coordinates, so labels nested in inner frames
        // are judged against the window and not against their direct parent.
        EXPECT_TRUE(root->rect().contains(inRoot))
            << what << ": " << l->objectName().toStdString() << " outside the window";
    }
}

// The bounds are a range, so slightly different shades of the button pass. For example (13, 148,
// 255) is accepted, white fails on red and green, and a pure blue (0, 0, 255) fails on green.
bool IsBlue(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 80 && qGreen(c) > 100 && qGreen(c) < 190;
}

const QString kLongText = QStringLiteral(
    "A rather long error text that cannot fit on one line of the toast and has to wrap "
    "over several lines, so that the toast grows taller while its width stays the same.");

// ---------------------------------------------------------------- error toast

TEST(ErrorToast, TextsPerCode)
{
    struct Case {
        bool custom;
        int code;
        const char *text;  // nullptr: refused
    };
    // Among the share codes tried, only 19 has a text; 18 and 20 are its direct neighbours. The
    // same number 19 is refused as a custom code and 0 and 1 are refused as share codes, which
    // shows that the two setters keep separate sets.
    const Case cases[] = {
        { false, 19, "The number of connections has reached the maximum" },
        { false, 0, nullptr },
        { false, 1, nullptr },
        { false, 17, nullptr },
        { false, 18, nullptr },
        { false, 20, nullptr },
        { false, 439, nullptr },
        { false, -1, nullptr },
        { true, 0, "The connection is terminated by the endpoint" },
        { true, 1, "Pontivar is disconnected. Check your network connection." },
        { true, 2, nullptr },
        { true, 19, nullptr },
        { true, -1, nullptr },
    };
    // Each code gets a new dialog, so a refused one must be found hidden, without a running timer
    // and with an empty text. A shared dialog would still carry the state of the case before.
    for (const Case &c : cases) {
        const std::string what = std::string(c.custom ? "custom " : "share ") + std::to_string(c.code);
        ErrorDialog dlg;
        gui_test::MessageCapture log;
        const bool shown = c.custom ? dlg.setErrorCodeCustom(static_cast<CUSTOMERROR>(c.code))
                                    : dlg.setErrorCode(static_cast<ShareAppErr>(c.code));
        EXPECT_EQ(c.text != nullptr, shown) << what;
        EXPECT_EQ(c.text != nullptr, dlg.isVisible()) << what;
        EXPECT_EQ(c.text != nullptr, dlg.isTimerActive()) << what;
        EXPECT_EQ(c.text != nullptr ? QString::fromLatin1(c.text) : QString(), dlg.text()) << what;
        // The log line with the number is expected for refused codes as well, so an unknown code
        // can still be found in the log.
        const std::string line =
            std::string(c.custom ? "setErrorCodeCustom " : "setErrorCode ") + std::to_string(c.code);
        EXPECT_TRUE(log.Contains(line)) << what;
    }
}

TEST(ErrorToast, RefusedCodeLeavesAShowingToastAlone)
{
    ErrorDialog dlg;
    QSignalSpy cleared(&dlg, &ErrorDialog::signalClearCode);
    ASSERT_TRUE(dlg.setErrorCodeCustom(CUSTOM_ERROR_NETWORK_DISCONNECTED));
    const QString shown = dlg.text();
    // Lets the countdown drop below 2500 ms first. A restart would put it back near 3000 ms, which
    // the later comparison with the remaining time can then tell from a countdown that simply went
    // on. qWaitFor keeps the event loop running meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.remainingMs() < 2500; }, kWaitMs));
    const int before = dlg.remainingMs();
    EXPECT_FALSE(dlg.setErrorCode(static_cast<ShareAppErr>(20)));
    EXPECT_FALSE(dlg.setErrorCodeCustom(static_cast<CUSTOMERROR>(5)));
    EXPECT_EQ(shown, dlg.text());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_LE(dlg.remainingMs(), before) << "a refused code restarted the display time";
    // The signal announces that a shown error is over, so a refusal while the toast is still up
    // must not emit it.
    EXPECT_EQ(0, cleared.count());
}

TEST(ErrorToast, HidesAfterItsTimeWithOneClear)
{
    ErrorDialog dlg;
    QSignalSpy cleared(&dlg, &ErrorDialog::signalClearCode);
    // Started before the toast is shown, so the measured time can only be longer than the display
    // time by this order, not shorter.
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(dlg.setErrorCode(static_cast<ShareAppErr>(19)));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(ErrorDialog::kShowMs, 3000);
    EXPECT_GT(dlg.remainingMs(), 2500);
    // The spy returns as soon as the signal arrives. The lower bound that follows is 3000 * 95 /
    // 100 = 2850 ms.
    ASSERT_TRUE(cleared.wait(kWaitMs));
    // a coarse timer may fire up to 5% early
    EXPECT_GE(t.elapsed(), ErrorDialog::kShowMs * 95 / 100);
    EXPECT_EQ(1, cleared.count());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.isTimerActive());
}

TEST(ErrorToast, SecondErrorRestartsTheFullTime)
{
    ErrorDialog dlg;
    QSignalSpy cleared(&dlg, &ErrorDialog::signalClearCode);
    ASSERT_TRUE(dlg.setErrorCode(static_cast<ShareAppErr>(19)));
    // About two seconds in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.remainingMs() <= 1000; }, kWaitMs));
    // Makes sure the first display time has not run out during the wait; otherwise the second
    // error would open a new toast instead of extending the showing one.
    ASSERT_EQ(0, cleared.count());
    // Timed from the second error. Had the first countdown gone on, the clear would come after
    // about 1000 ms at the latest, well below the 2850 ms required further down.
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(dlg.setErrorCodeCustom(CUSTOM_ERROR_ENDPOINT_TERMINATED));
    EXPECT_EQ(QStringLiteral("The connection is terminated by the endpoint"), dlg.text());
    EXPECT_GT(dlg.remainingMs(), 2500);
    ASSERT_TRUE(cleared.wait(kWaitMs));
    EXPECT_GE(t.elapsed(), ErrorDialog::kShowMs * 95 / 100); // coarse timer
    EXPECT_EQ(1, cleared.count());
    EXPECT_FALSE(dlg.isVisible());
}

TEST(ErrorToast, DirectHideClearsAndStops)
{
    ErrorDialog dlg;
    QSignalSpy cleared(&dlg, &ErrorDialog::signalClearCode);
    dlg.showError(QStringLiteral("any text"));
    EXPECT_EQ(QStringLiteral("any text"), dlg.text());
    dlg.hideError();
    // Hiding by hand gives the same single signal as running out of time, and it has been emitted
    // by the time hideError returns, without an event loop.
    EXPECT_EQ(1, cleared.count());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.isTimerActive());
}

TEST(ErrorToast, LongTextWrapsTallerNotWider)
{
    // The width and wrapping checked here are those of the styled toast, so the style has to be in
    // place before the dialog is made.
    UseAppStyle();
    ErrorDialog dlg;
    dlg.showError(QStringLiteral("Short"));
    ASSERT_TRUE(gui_test::WaitExposed(&dlg));
    const int shortHeight = dlg.height();
    EXPECT_EQ(300, dlg.width());

    dlg.showError(kLongText);
    // Layout changes are posted as events. They have to be delivered before the new size is read,
    // or the height would still be that of the short text.
    QCoreApplication::processEvents();
    EXPECT_EQ(300, dlg.width());
    EXPECT_GT(dlg.height(), shortHeight);
    ExpectNoClippedText(&dlg, "long text");

    // Going back to a short text checks the other direction: a layout can grow a window for a long
    // text and then leave it tall.
    dlg.showError(QStringLiteral("Short"));
    QCoreApplication::processEvents();
    EXPECT_EQ(shortHeight, dlg.height()) << "the toast kept the height of the long text";
    dlg.hideError();
}

TEST(ErrorToast, PlacedOverTheParentsCentre)
{
    QWidget parent;
    parent.setGeometry(400, 300, 800, 600);
    parent.show();
    ASSERT_TRUE(gui_test::WaitExposed(&parent));
    // QRect::center halves with integers: for the requested 800 by 600 at (400, 300) it gives
    // (799, 599). The geometry is read after the window is exposed, as it may have been changed on
    // showing.
    const QPoint pc = parent.geometry().center();
    for (double rate : { 1.0, 1.5, 1.75 }) {
        ErrorDialog dlg(&parent);
        ASSERT_TRUE(dlg.setErrorCode(static_cast<ShareAppErr>(19)));
        dlg.showOnParent(&parent, rate);
        QWidget *box = Child<QWidget>(&dlg, "widgetWindowForMac");
        ASSERT_NE(nullptr, box);
        // The visible box is what must be centred, not the dialog around it. Its position is
        // relative to the dialog, so the dialog's own position is added to get screen coordinates.
        const QRect boxRect(dlg.pos() + box->pos(), box->size());
        EXPECT_LE(std::abs(boxRect.center().x() - pc.x()), 1) << rate;
        // The box starts 10 scaled pixels above the parent's centre: 15 at rate 1.5, and 18 at
        // 1.75, where 17.5 is rounded up. One pixel of slack covers the integer halving.
        EXPECT_LE(std::abs(boxRect.top() - (pc.y() - qRound(10 * rate))), 1) << rate;
        dlg.hideError();
    }
}

TEST(ErrorToast, FramelessOnTopAndHiddenAtFirst)
{
    ErrorDialog dlg;
    EXPECT_FALSE(dlg.isVisible());
    const Qt::WindowFlags f = dlg.windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
    // The window type is a group of bits, so it is masked and compared as a whole. Testing for the
    // Dialog bits alone would also accept Qt::Tool, which contains them.
    EXPECT_EQ(Qt::Dialog, f & Qt::WindowType_Mask);
    EXPECT_EQ(0, dlg.findChildren<QPushButton *>().size());
}

// ------------------------------------------------------- dragging the tips

TEST(TipDrag, ToastAndBubbleStayPut)
{
    struct Case {
        const char *name;
        std::function<QZDialog *()> make;
        bool moves;
    };
    // The plain base dialog is the control: it has to move under the same events. Without that
    // row, a Drag that reached no window would let the two tips pass as well.
    const Case cases[] = {
        { "plain base dialog", [] { return new QZDialog; }, true },
        { "error toast", [] { return new ErrorDialog; }, false },
        { "bubble", [] { return new BubbleDialog; }, false },
    };
    for (const Case &c : cases) {
        std::unique_ptr<QZDialog> d(c.make());
        d->resize(300, 120);
        d->move(200, 200);
        d->show();
        ASSERT_TRUE(gui_test::WaitExposed(d.get())) << c.name;
        // Read after the window is exposed, so that a position change made while showing is not
        // taken for a drag.
        const QPoint before = d->pos();
        Drag(d.get());
        EXPECT_EQ(c.moves, d->pos() != before) << c.name;
    }
}

// ------------------------------------------------------------------- bubble

TEST(Bubble, ArrowOffsetPerRate)
{
    BubbleDialog b;
    EXPECT_EQ(QPoint(0, 0), b.getArrowOffset()) << "before any rescale";
    // The offset is (70, -1) times the rate, rounded with halves going up: 70 * 1.25 = 87.5
    // becomes 88, while -1.5 becomes -1 and -3.5 becomes -3. Plain truncation would give 87 for
    // the first, and rounding away from zero -2 for the second.
    const struct {
        double rate;
        QPoint offset;
    } cases[] = {
        { 1.0, { 70, -1 } },  { 1.25, { 88, -1 } }, { 1.5, { 105, -1 } },
        { 1.75, { 123, -2 } }, { 2.0, { 140, -2 } }, { 3.5, { 245, -3 } },
    };
    for (const auto &c : cases) {
        // The rate is set directly, so that many scales can be tried without a screen of each DPI.
        // RescaledAt175InChild covers the path through resizeWindow.
        b.m_currentRate = c.rate;
        EXPECT_EQ(c.offset, b.getArrowOffset()) << c.rate;
    }
}

TEST(Bubble, FormAndText)
{
    BubbleDialog b;
    EXPECT_TRUE(b.text().startsWith(QStringLiteral("After this function is enabled")));
    const QString ultrasonic =
        QStringLiteral("When enabled, nearby endpoints that support ultrasonic wave can be detected.");
    b.setText(ultrasonic);
    EXPECT_EQ(ultrasonic, b.text());
    EXPECT_TRUE(b.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Equal minimum and maximum sizes fix the bubble at 420 by 200, so a longer text cannot
    // stretch it.
    EXPECT_EQ(QSize(420, 200), b.minimumSize());
    EXPECT_EQ(QSize(420, 200), b.maximumSize());
    EXPECT_EQ(0, b.findChildren<QPushButton *>().size());
}

TEST(Bubble, RescaledAt175InChild)
{
    GUI_CHILD_ONLY();
    // 168 dpi is 96 * 1.75. If the child did not get its DPI, the case stops here instead of
    // failing on sizes that look wrong.
    ASSERT_DOUBLE_EQ(168.0, QGuiApplication::primaryScreen()->logicalDotsPerInch());
    UseAppStyle();
    BubbleDialog b;
    // A new bubble has no arrow offset, even on a scaled screen; the rate takes effect with
    // resizeWindow, so the offset may be used only after that.
    EXPECT_EQ(QPoint(0, 0), b.getArrowOffset());
    b.resizeWindow();
    EXPECT_DOUBLE_EQ(1.75, b.m_currentRate);
    EXPECT_EQ(QPoint(123, -2), b.getArrowOffset());
    b.setText(kLongText + QLatin1Char(' ') + kLongText);
    b.show();
    ASSERT_TRUE(gui_test::WaitExposed(&b));
    // 420 * 1.75 = 735. The doubled long text would show a width that follows the contents.
    EXPECT_EQ(qRound(420 * 1.75), b.width()) << "a long text widened the bubble";
}

TEST(Bubble, RescaledAt175)
{
    // The filter names the child case in full. A pattern such as Bubble.Rescaled* would match this
    // case too, and the child would start children of its own.
    ExpectChildPassed(RunAtDpi("Bubble.RescaledAt175InChild", 168), "dpi 168");
}

// ------------------------------------------------------- audio output hint

class AudioHint : public ::testing::Test {
protected:
    void SetUp() override { UseAppStyle(); }

    // Whether the hint sits in the bottom-right corner of the primary screen.
    static bool Pinned(const QWidget &w)
    {
        // Both corners come from QRect, whose bottomRight is the last pixel inside, so they can be
        // compared directly. The available geometry leaves out areas that panels reserve.
        return w.geometry().bottomRight() ==
               QGuiApplication::primaryScreen()->availableGeometry().bottomRight();
    }
    static QString HintFor(const QString &name)
    {
        return QStringLiteral(
                   "The audio output is abnormal. You are advised to set the audio adapter to %1.")
            .arg(name);
    }
};

TEST_F(AudioHint, ReportsIgnoredWhileDisarmed)
{
    AudioRecognitionDialog d;
    EXPECT_FALSE(d.isArmed());
    d.slotShowInfo(QStringLiteral("Speaker A"));
    EXPECT_FALSE(d.isVisible()) << "shown before the first arming";

    d.setAudioRecognitionThreadStates(true);
    d.slotShowInfo(QStringLiteral("Speaker A"));
    ASSERT_TRUE(d.isVisible());
    gui_test::MessageCapture log;
    // Disarming has to do two things: take down a hint that is showing and ignore the reports that
    // come after it.
    d.setAudioRecognitionThreadStates(false);
    EXPECT_TRUE(log.Contains("setAudioRecognitionThreadStates"));
    EXPECT_FALSE(d.isVisible()) << "disarming hides";
    d.slotShowInfo(QStringLiteral("Speaker B"));
    EXPECT_FALSE(d.isVisible()) << "shown after disarming";
}

TEST_F(AudioHint, ShowsNamePinnedAndHidesOnEmpty)
{
    AudioRecognitionDialog d;
    d.setAudioRecognitionThreadStates(true);
    EXPECT_FALSE(d.isVisible()) << "arming hides";
    d.slotShowInfo(QStringLiteral("Speaker A"));
    ASSERT_TRUE(gui_test::WaitExposed(&d));
    EXPECT_EQ(HintFor(QStringLiteral("Speaker A")), d.hintText());
    EXPECT_TRUE(Pinned(d)) << d.geometry().x() << "," << d.geometry().y();
    EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // A report that arrives while the hint is open replaces the name in place, without arming
    // again.
    d.slotShowInfo(QStringLiteral("HDMI Out"));
    EXPECT_EQ(HintFor(QStringLiteral("HDMI Out")), d.hintText());

    // An empty name withdraws the hint but leaves it armed, so a later report can show it again.
    d.slotShowInfo(QString());
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.isArmed());
}

TEST_F(AudioHint, ButtonsCloseButStayArmed)
{
    for (const char *button : { "pushButtonOK", "pushButtonExit" }) {
        AudioRecognitionDialog d;
        d.setAudioRecognitionThreadStates(true);
        d.slotShowInfo(QStringLiteral("Speaker A"));
        ASSERT_TRUE(gui_test::WaitExposed(&d)) << button;
        QPushButton *b = Child<QPushButton>(&d, button);
        ASSERT_NE(nullptr, b);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible()) << button;
        // OK ends in Rejected just like the close button, so the result does not tell which button
        // was used.
        EXPECT_EQ(QDialog::Rejected, d.result()) << button;
        EXPECT_TRUE(d.isArmed()) << button;
        d.slotShowInfo(QStringLiteral("Speaker B"));
        EXPECT_TRUE(d.isVisible()) << button << ": the next report did not show it";
    }
}

TEST_F(AudioHint, DraggedAwayUntilTheNextRescale)
{
    AudioRecognitionDialog d;
    d.setAudioRecognitionThreadStates(true);
    d.slotShowInfo(QStringLiteral("Speaker A"));
    ASSERT_TRUE(gui_test::WaitExposed(&d));
    ASSERT_TRUE(Pinned(d));
    Drag(&d);
    EXPECT_FALSE(Pinned(d)) << "the hint could not be dragged";
    const QPoint dropped = d.pos();
    // Gives pending events the chance to pull the window back to its corner; it must stay where it
    // was dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(dropped, d.pos());
    d.resizeWindow();
    EXPECT_TRUE(Pinned(d)) << "a rescale did not pin it again";
}

// ------------------------------------------------------ multiple-user notice

TEST(MultipleUserTip, OkAcceptsEscapeRejects)
{
    UseAppStyle();
    {
        MultipleUserProtectionTipsDialog d;
        EXPECT_EQ(QStringLiteral("Other user is in use"),
                  Child<QLabel>(&d, "labelExitinfo")->text());
        EXPECT_EQ(1, d.findChildren<QPushButton *>().size()) << "only the OK button";
        d.showDialog();
        ASSERT_TRUE(gui_test::WaitExposed(&d));
        gui_test::MessageCapture log;
        // showDialog returns while the notice is still open, so the click can be sent from here; a
        // blocking exec would hold the case at that call.
        QTest::mouseClick(Child<QPushButton>(&d, "pushButtonOK"), Qt::LeftButton);
        EXPECT_EQ(QDialog::Accepted, d.result());
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(log.Contains("on_pushButtonOK_clicked"));
    }
    {
        // A new dialog, because the first one already holds Accepted as its result.
        MultipleUserProtectionTipsDialog d;
        d.showDialog();
        ASSERT_TRUE(gui_test::WaitExposed(&d));
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_EQ(QDialog::Rejected, d.result());
        EXPECT_FALSE(d.isVisible());
    }
}

// ------------------------------------------------------------ translations

TEST(TipTranslations, EveryTextHasItsChineseForm)
{
    QTranslator zh;
    ASSERT_TRUE(zh.load(QStringLiteral(":/qm/Pontivar_zh_CN.qm")));
    const struct {
        const char *context;
        const char *source;
    } cases[] = {
        { "ErrorDialog", "The number of connections has reached the maximum" },
        { "ErrorDialog", "The connection is terminated by the endpoint" },
        { "ErrorDialog", "Pontivar is disconnected. Check your network connection." },
        { "BubbleDialogClass",
          "After this function is enabled, the device performs projection in hardcoding mode, "
          "which increases the projection resolution and frame rate and improves projection "
          "experience. After this function is disabled, the projection resolution and frame "
          "rate will decrease." },
        { "AudioRecognitionDialogClass", "No Sound" },
        { "AudioRecognitionDialogClass", " OK " },
        { "AudioRecognitionDialog",
          "The audio output is abnormal. You are advised to set the audio adapter to %1." },
        { "MultipleUserProtectionTipsDialogClass", "OK" },
        { "QObject", "Other user is in use" },
    };
    // translate returns an empty string for a pair that is not in the catalogue. Context and
    // source have to match exactly, blanks included: " OK " and "OK" are two entries.
    for (const auto &c : cases) {
        EXPECT_FALSE(zh.translate(c.context, c.source).isEmpty()) << c.context << ": " << c.source;
    }

    // The windows look their texts up under those contexts.
    ASSERT_TRUE(QCoreApplication::installTranslator(&zh));
    {
        // The windows are made after the translator is installed, so the texts they set while
        // being built go through it as well.
        ErrorDialog toast;
        ASSERT_TRUE(toast.setErrorCode(static_cast<ShareAppErr>(19)));
        EXPECT_EQ(zh.translate("ErrorDialog", cases[0].source), toast.text());
        toast.hideError();
        MultipleUserProtectionTipsDialog tip;
        EXPECT_EQ(zh.translate("QObject", "Other user is in use"),
                  Child<QLabel>(&tip, "labelExitinfo")->text());
        AudioRecognitionDialog hint;
        hint.setAudioRecognitionThreadStates(true);
        hint.slotShowInfo(QStringLiteral("X"));
        // Row 6 is the pattern with %1, counted from 0. A row put in before it shifts the index.
        // The pattern is translated first and the name filled in afterwards.
        EXPECT_EQ(zh.translate("AudioRecognitionDialog", cases[6].source).arg(QStringLiteral("X")),
                  hint.hintText());
        EXPECT_EQ(zh.translate("AudioRecognitionDialogClass", " OK "),
                  Child<QPushButton>(&hint, "pushButtonOK")->text());
    }
    // The block above has ended, so the windows are gone before the translator is taken out. Left
    // installed, it would turn the texts of later cases Chinese.
    QCoreApplication::removeTranslator(&zh);
}

// ------------------------------------------------------ looks at two scales

TEST(TipLooks, ScreenshotsInChild)
{
    GUI_CHILD_ONLY();
    UseAppStyle();
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    // ScreenshotsAtTwoScales starts this case at 96 and 144 dpi, so 100 separates the two. The tag
    // is part of the file names and keeps the second run from overwriting the first run's
    // pictures.
    const QString tag = dpi > 100 ? QStringLiteral("1.5") : QStringLiteral("1.0");
    // The file names are appended directly, so the folder has to end with a slash.
    const QString dir = Text(gui_test::ArtifactDir());

    ErrorDialog toast;
    toast.showError(kLongText);
    ASSERT_TRUE(gui_test::WaitExposed(&toast));
    QCoreApplication::processEvents();
    ExpectNoClippedText(&toast, "error toast");
    EXPECT_TRUE(toast.grab().save(dir + "error-toast-" + tag + ".png"));
    toast.hideError();

    BubbleDialog bubble;
    bubble.resizeWindow();
    bubble.show();
    ASSERT_TRUE(gui_test::WaitExposed(&bubble));
    QCoreApplication::processEvents();
    ExpectNoClippedText(&bubble, "bubble");
    EXPECT_TRUE(bubble.grab().save(dir + "bubble-" + tag + ".png"));

    AudioRecognitionDialog hint;
    hint.setAudioRecognitionThreadStates(true);
    hint.slotShowInfo(QStringLiteral("Built-in Audio Analog Stereo"));
    ASSERT_TRUE(gui_test::WaitExposed(&hint));
    QCoreApplication::processEvents();
    ExpectNoClippedText(&hint, "audio hint");
    const QImage hintImage = hint.grab().toImage();
    EXPECT_TRUE(hintImage.save(dir + "audio-hint-" + tag + ".png"));
    QPushButton *ok = Child<QPushButton>(&hint, "pushButtonOK");
    // Four pixels in from the left edge at half height lies on the button's fill, away from a
    // centred caption whose pixels would spoil the colour check.
    const QPoint okLeft = ok->mapTo(&hint, QPoint(4, ok->height() / 2));
    EXPECT_TRUE(IsBlue(hintImage.pixel(okLeft))) << "OK button not blue";

    MultipleUserProtectionTipsDialog tip;
    tip.resizeWindow();
    tip.showDialog();
    ASSERT_TRUE(gui_test::WaitExposed(&tip));
    QCoreApplication::processEvents();
    ExpectNoClippedText(&tip, "multiple-user tip");
    const QImage tipImage = tip.grab().toImage();
    EXPECT_TRUE(tipImage.save(dir + "multiple-user-tip-" + tag + ".png"));
    QPushButton *tipOk = Child<QPushButton>(&tip, "pushButtonOK");
    EXPECT_TRUE(IsBlue(tipImage.pixel(tipOk->mapTo(&tip, QPoint(4, tipOk->height() / 2)))));
    EXPECT_TRUE(Child<QLabel>(&tip, "labelExitinfo")->geometry().bottom() <
                tipOk->mapTo(&tip, QPoint(0, 0)).y());
}

TEST(TipLooks, ScreenshotsAtTwoScales)
{
    // 96 dpi is rate 1 and 144 / 96 = 1.5. A failure in the first child does not keep the second
    // from running, as the helper's ASSERT leaves only the helper.
    ExpectChildPassed(RunAtDpi("TipLooks.ScreenshotsInChild", 96), "scale 1.0");
    ExpectChildPassed(RunAtDpi("TipLooks.ScreenshotsInChild", 144), "scale 1.5");
}

}  // namespace

// Has to stand once in the program itself: the dynamic linker honours .preinit_array only in an
// executable, not in a shared library.
TEST_HOME_PREINIT();

GUI_TEST_MAIN()
