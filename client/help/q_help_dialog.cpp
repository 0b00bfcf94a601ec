/*
 * The hint strip: tip tables, showing and hiding, and the size and place it
 * takes from its parent's scale rate and screen.
 */
#include "q_help_dialog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <new>

namespace {

// Pairs a number with an untranslated text. The key is a tip id in kTipTexts and a result code in
// kCodeTexts; the two number ranges are looked up separately.
struct TipText {
    int key;
    const char *text;
};

// Source of m_tips, used by SetTipsID. An id without a row here, such as HELP_TIP_NONE, shows
// nothing.
const TipText kTipTexts[] = {
    {HELP_TIP_OPEN_IN_BROWSER, QT_TRANSLATE_NOOP("QObject", "The page will be displayed in the browser")},
    {HELP_TIP_UPLOAD_NEEDS_APPROVAL,
     QT_TRANSLATE_NOOP("QObject", "Logs can be uploaded only after approval is selected.")},
    {HELP_TIP_AUTHORIZATION_SENT,
     QT_TRANSLATE_NOOP("QObject", "An authorization request has been sent to your endpoint. Go to your endpoint and "
                                  "authorize the request.")},
    {HELP_TIP_TOO_MANY_ATTEMPTS, QT_TRANSLATE_NOOP("QObject", "Too many attempts. Try again later.")},
    {HELP_TIP_PRIMARY_TOUCH_ON,
     QT_TRANSLATE_NOOP("QObject", "The primary screen is now being displayed, and touch control is enabled")},
    {HELP_TIP_SECONDARY_TOUCH_OFF,
     QT_TRANSLATE_NOOP("QObject", "The secondary screen is now being displayed, and touch control is disabled")},
    {HELP_TIP_TOUCH_ENABLED, QT_TRANSLATE_NOOP("QObject", "Touch Control Enabled")},
    {HELP_TIP_TOUCH_DISABLED, QT_TRANSLATE_NOOP("QObject", "Touch Control Disabled")},
    {HELP_TIP_SECONDARY_SHOWN, QT_TRANSLATE_NOOP("QObject", "The secondary screen is now being displayed")},
    {HELP_TIP_PRIMARY_SHOWN, QT_TRANSLATE_NOOP("QObject", "The primary screen is now being displayed")},
    {HELP_TIP_SCREEN_TOO_SMALL,
     QT_TRANSLATE_NOOP("QObject", "Resolution less the supported 800 * 600 resolution for mirror")},
    {HELP_TIP_ULTRASOUND_OFF, QT_TRANSLATE_NOOP("QObject", "Enable Ultrasonic Discovery first")},
    {HELP_TIP_INVALID_ADDRESS, QT_TRANSLATE_NOOP("QObject", "The address is not valid.")},
    {HELP_TIP_NO_DOWNLOAD_ADDRESS, QT_TRANSLATE_NOOP("QObject", "No download address is configured.")},
};

// Source of m_codeTips, used by showTipsByCode. The SHARE_ERR_PLAY row holds the wording for a
// running reconnection; kPlayFailedText covers the other case.
const TipText kCodeTexts[] = {
    {device::nuvi::SHARE_ERR_PLAY,
     QT_TRANSLATE_NOOP("QObject", "Projection failed, reconnecting to the network, please try again later.")},
    {31, QT_TRANSLATE_NOOP("QObject", "The current network is poor. Please try again later.")},
    {34, QT_TRANSLATE_NOOP("QObject",
                           "The screen is mirroring & control. The shared function is not currently supported.")},
    {35, QT_TRANSLATE_NOOP("QObject", "Failed to use DOVI. The mirroring is being processed. Disable the mirroring "
                                      "and try again.")},
    {36, QT_TRANSLATE_NOOP("QObject", "The DOVI speaker fails to play the sound.Disable the mirroring or switch to "
                                      "another speaker.")},
    {41, QT_TRANSLATE_NOOP("QObject", "Applying for terminal authorization...")},
    {device::nuvi::SHARE_ERR_REVERSE_CTRL_UNAVAILABLE,
     QT_TRANSLATE_NOOP("QObject", "Reverse control is unavailable: the endpoint cannot control this computer.")},
    {200, QT_TRANSLATE_NOOP("QObject", "The endpoint's devices are in use. Release them and try again.")},
    {201, QT_TRANSLATE_NOOP("QObject", "A meeting is in progress on the endpoint. End it and try again.")},
    {202, QT_TRANSLATE_NOOP("QObject", "You have not obtained authorization from the endpoint. Connect and try again.")},
    {203, QT_TRANSLATE_NOOP("QObject",
                            "The multi-device collaboration function is not enabled on the terminal. Enable it.")},
    {417, QT_TRANSLATE_NOOP("QObject", "Mirror Failed")},
    {418, QT_TRANSLATE_NOOP("QObject", "Reconnecting for screen mirroring...")},
    {419, QT_TRANSLATE_NOOP("QObject", "Network is reconnecting for screen mirroring.")},
    {425, QT_TRANSLATE_NOOP("QObject", "Mirror & control failed. Reconnecting... Please try again later.")},
    {426, QT_TRANSLATE_NOOP("QObject", "Image & control is unavailable because DOVI has not been authorized.")},
    {427, QT_TRANSLATE_NOOP("QObject", "DOVI is unavailable because image & control has not been authorized.")},
    {433, QT_TRANSLATE_NOOP("QObject", "The Mirror & Control permission has been canceled.")},
};

// A failed play while no reconnection runs.
const char *const kPlayFailedText = QT_TRANSLATE_NOOP("QObject", "Projection failed. Please try again later.");

// These sizes are pixels at rate 1; resizeWindow multiplies them by the rate.
constexpr int kHeight = 80;
constexpr int kFontPx = 16;
constexpr int kSideMargin = 16;
constexpr int kLabelMinHeight = 40;
constexpr int kBottomGap = 140;

// The cast drops the fraction: 16 px at rate 1.3 is 20.8 and gives 20.
int Scaled(double r, int px)
{
    return static_cast<int>(r * px);
}

// Makes the style work out the widget's look again after its style sheet has changed.
void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace

// Builds a hidden strip that is reused for each tip. The parent is also kept in m_parent, because
// the scale rate and the target screen are taken from it.
QHelpDialog::QHelpDialog(QWidget *parent) : QZDialog(parent), m_timer(nullptr), m_parent(parent)
{
    setupUi(this);
    // setWindowFlags hides a visible widget, so this belongs here, before the first show.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setStyleSheet(QStringLiteral("QWidget{border-radius: 0px;}"));
    // The one-pixel spacers beside the box show the body: the box's grey.
    widgetBodyForMac->setStyleSheet(QStringLiteral("background-color: rgb(77, 77, 77);"));
    gridLayout->setAlignment(widgetBodyForMac, Qt::AlignTop);
    gridLayoutDock->setAlignment(widgetWindowDock, Qt::AlignTop);
    gridLayoutCode->setAlignment(labelDockCode, Qt::AlignTop);
    for (QWidget *w : {static_cast<QWidget *>(widgetBodyForMac), static_cast<QWidget *>(widgetWindowDock),
                       static_cast<QWidget *>(labelDockCode), static_cast<QWidget *>(this)}) {
        // Maximum makes the size hint the upper limit in width, so the strip stays as wide as its
        // text needs and does not stretch.
        w->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    }
    SetCode(QCoreApplication::translate("QHelpDialog", " "));
    // The texts are translated once, at this point, so the application's translator has to be
    // installed before the strip is made.
    initTipTexts();
    initScale();
    m_timer = new (std::nothrow) QTimer(this);
    // The allocation may yield null, which is why each later use of m_timer tests it. Without a
    // timer tips still appear, but nothing here hides them.
    if (m_timer != nullptr) {
        m_timer->setInterval(kHideMs);
        // A coarse timer may fire up to 5 % early.
        m_timer->setTimerType(Qt::PreciseTimer);
        // The timer is a repeating one; slotDisappear stops it after its first timeout.
        connect(m_timer, &QTimer::timeout, this, &QHelpDialog::slotDisappear);
    }
}

QHelpDialog::~QHelpDialog() = default;

void QHelpDialog::initTipTexts()
{
    for (const TipText &t : kTipTexts) {
        m_tips.insert(static_cast<HELPDIALOGBYOMTIPS>(t.key), QCoreApplication::translate("QObject", t.text));
    }
    for (const TipText &t : kCodeTexts) {
        m_codeTips.insert(t.key, QCoreApplication::translate("QObject", t.text));
    }
}

// With an unknown id nothing changes: a tip already on view keeps its text and its remaining time.
void QHelpDialog::SetTipsID(HELPDIALOGBYOMTIPS id)
{
    const auto it = m_tips.constFind(id);
    if (it == m_tips.constEnd()) {
        return;
    }
    showChosen(it.value());
}

// Returns whether a tip was shown, so the caller can deal with a code that has no text.
bool QHelpDialog::showTipsByCode(int code, bool reconnecting)
{
    // Checked before the table, whose row for this code promises a reconnection. With reconnecting
    // true the code falls through to that row.
    if (code == device::nuvi::SHARE_ERR_PLAY && !reconnecting) {
        showChosen(QCoreApplication::translate("QObject", kPlayFailedText));
        return true;
    }
    const auto it = m_codeTips.constFind(code);
    if (it == m_codeTips.constEnd()) {
        return false;
    }
    showChosen(it.value());
    return true;
}

// Both lookups end here. It stores the text, lays the strip out or just swaps the wording, shows
// it and starts the hide timer.
void QHelpDialog::showChosen(const QString &text)
{
    m_text = text;
    qInfo() << "QHelpDialog" << text;
    // A visible strip only gets new wording and keeps its place. A hidden one goes through
    // resizeWindow, which also picks up a changed rate or a parent moved to another screen.
    if (isVisible()) {
        SetCode(m_text);
    } else {
        resizeWindow();
    }
    show();
    if (m_timer != nullptr) {
        // Starting a running timer restarts it, so a second tip gets the full kHideMs and not the
        // rest of the first one's time.
        m_timer->start();
    }
}

void QHelpDialog::SetCode(const QString &text)
{
    labelDockCode->setText(text);
    // Sizes are fitted only while hidden, from the label outwards to the dialog, since each
    // container's size depends on what it holds.
    if (!isVisible()) {
        labelDockCode->adjustSize();
        widgetWindowDock->adjustSize();
        widgetBodyForMac->adjustSize();
        adjustSize();
    }
    qInfo() << "SetCode" << text << size() << widgetBodyForMac->size() << widgetWindowDock->size()
            << labelDockCode->size();
}

// Sets limits, margins and fonts from the parent's rate, then the text, then the position. The
// position comes last because it needs the final size.
void QHelpDialog::resizeWindow()
{
    double r = getCurrentRate(m_parent);
    int maxHeight = Scaled(r, kHeight);
    // The strip never goes below its size at rate 1: at 0.8 the height limit would be 64, but is
    // put back to 80. At 1.5 it is 120. A rate of 0 is caught here as well.
    if (r < 1.0) {
        r = 1.0;
        maxHeight = kHeight;
    }
    setMaximumHeight(maxHeight);
    // Lets the strip shrink to a shorter text after a taller one.
    setMinimumHeight(0);
    gridLayoutCode->setContentsMargins(Scaled(r, kSideMargin), 0, Scaled(r, kSideMargin), 0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayoutDock->setContentsMargins(0, 0, 0, 0);
    // The font size keeps its fraction, unlike the scaled margins: at rate 1.5 it is 24px, at 1.3
    // it is 20.8px.
    labelDockCode->setStyleSheet(QStringLiteral("background-color:transparent;border-radius: 0px;font-size:%1px; ")
                                     .arg(r * kFontPx) +
                                 QStringLiteral("font-family:") + m_fontFamily + QStringLiteral(";color:#FFFFFF;"));
    Repolish(labelDockCode);
    labelDockCode->setMinimumHeight(Scaled(r, kLabelMinHeight));
    widgetWindowDock->setStyleSheet(QStringLiteral("border-radius: 0x;background-color: #DC4D4D4D;"));
    Repolish(widgetWindowDock);
    // Fits the strip to the text under the new font, so that rect() and height() below are
    // current.
    SetCode(m_text);
    const QRect area = targetArea();
    // Centres the strip, with its lower edge kBottomGap times the rate above the screen's bottom.
    // On a 1920 x 1080 screen at (0, 0), a 400 x 80 strip at rate 1 goes to x = 959 - 199 = 760
    // and y = 1080 - 80 - 140 = 860.
    const int x = area.center().x() - rect().center().x();
    const int y = static_cast<int>(area.top() + area.height() - height() - r * kBottomGap);
    move(x, y);
    qInfo() << "QHelpDialog resizeWindow rate" << r << size();
}

// Chooses the screen area in which resizeWindow places the strip, in global coordinates, so its
// left and top need not be 0.
QRect QHelpDialog::targetArea() const
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    // With no parent to follow, the primary screen is used; with no screen at all, a fixed 1024 x
    // 768 area still gives resizeWindow something to compute with.
    if (m_parent == nullptr || primary == nullptr) {
        return primary != nullptr ? primary->geometry() : QRect(0, 0, 1024, 768);
    }
    const QRect parent = m_parent->frameGeometry();
    const QList<QScreen *> screens = QGuiApplication::screens();
    // True only when no part of the parent's frame lies on the primary screen. The size test keeps
    // at(1) within the list.
    if (!parent.intersects(primary->geometry()) && screens.size() > 1) {
        return screens.at(1)->geometry();
    }
    // One screen (or the parent on the primary one): the monitor that holds
    // the parent.
    return monitorAreaAt(parent.center());
}

void QHelpDialog::mouseMoveEvent(QMouseEvent *e)
{
    // No window dragging: the strip stays where it was placed.
    QWidget::mouseMoveEvent(e);
}

// Stops the repeating timer, then hides without closing or deleting, so the next tip can use the
// same object.
void QHelpDialog::slotDisappear()
{
    if (m_timer != nullptr) {
        m_timer->stop();
    }
    hide();
}
