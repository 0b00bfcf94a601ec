/*
 * The posted events and their dispatch on the GUI thread, and the work they
 * start: the share button, share started and stopped, disconnection by the
 * user, the endpoint or the network, and the routing of every error code to
 * at most one of the tip pop-up, the error toast and the failure prompt.
 */
#include "main_window.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <new>

#include "config.h"
#include "control_windows.h"
#include "error_dialog.h"
#include "failure_prompt_form.h"
#include "main_window_events.h"
#include "re_confirmation.h"

using device::nuvi::ShareAppErr;

namespace {

// Types of the events that keep theirs in the table, by slot.
constexpr int kTableEvents = 9;
// Zero marks a slot with no type yet. Static storage starts at zero, and Qt hands out registered
// types from QEvent::User (1000) upwards, so a registered number cannot be mistaken for an empty
// slot.
std::atomic<int> g_eventTypes[kTableEvents];

// Returns the slot's type and registers it on first use. The load, the test and the store are
// three separate steps, so the first call for a slot has to come before several threads use it.
// RegisterMainWindowEventTypes fills the whole table for that reason, and later calls just read.
QEvent::Type TypeOf(int slot)
{
    int type = g_eventTypes[slot].load();
    if (type == 0) {
        type = QEvent::registerEventType();
        g_eventTypes[slot].store(type);
    }
    return static_cast<QEvent::Type>(type);
}

// Failure-prompt codes that stop reverse sharing first.
constexpr int kMirrorCodeFirst = 404;
// Both bounds belong to the range: 404 and 434 stop reverse sharing, 403 and 435 do not.
constexpr int kMirrorCodeLast = 434;

}  // namespace

// A slot number may be used by one class only, since two classes sharing a slot would share a type
// and be dispatched as the same event. A new class takes the next free slot, and kTableEvents
// grows with it.
#define MAIN_WINDOW_EVENT_TYPE(Name, slot) \
    QEvent::Type Name::type() { return TypeOf(slot); }

MAIN_WINDOW_EVENT_TYPE(ConnectResultEvent, 0)
MAIN_WINDOW_EVENT_TYPE(VerificationEvent, 1)
MAIN_WINDOW_EVENT_TYPE(UpGradeEvent, 2)
MAIN_WINDOW_EVENT_TYPE(UpdateCodeListEvent, 3)
MAIN_WINDOW_EVENT_TYPE(DisconnectResultEvent, 4)
MAIN_WINDOW_EVENT_TYPE(ErrorEvent, 5)
MAIN_WINDOW_EVENT_TYPE(NeworkDisConnectEvent, 6)
MAIN_WINDOW_EVENT_TYPE(ShareDisplayEvent, 7)
MAIN_WINDOW_EVENT_TYPE(ShareStopEvent, 8)

#undef MAIN_WINDOW_EVENT_TYPE

// A function-local static is initialised exactly once even when the first
// calls come from the notify thread and the GUI thread at the same time.
int ServerDisConnectEvent::eventType()
{
    static const int type = QEvent::registerEventType();
    return type;
}

// Defined here and not in the header. As the first virtual function of the class that is not
// inline, it settles, under the Itanium C++ ABI, that the vtable is emitted in this one object
// file.
ServerDisConnectEvent::~ServerDisConnectEvent() = default;

int ServerStopShareEvent::eventType()
{
    static const int type = QEvent::registerEventType();
    return type;
}

ServerStopShareEvent::~ServerStopShareEvent() = default;

// When the allocation fails, m_info is null but the event itself still exists and is posted, so
// dealVerification can be handed a null record.
VerificationEvent::VerificationEvent(const device::nuvi::CertInfo &info)
    : QEvent(type()), m_info(new (std::nothrow) device::nuvi::CertInfo(info))
{
}

VerificationEvent::~VerificationEvent()
{
    // Qt deletes the event after delivery and the record goes with it. A handler that needs the
    // certificate for longer than its own call must copy it, not keep the pointer from certInfo().
    delete m_info;
}

void RegisterMainWindowEventTypes()
{
    // TypeOf is called for its side effect. A slot that already holds a number is left as it is,
    // so a repeated call changes nothing.
    for (int slot = 0; slot < kTableEvents; ++slot) {
        (void)TypeOf(slot);
    }
    (void)ServerDisConnectEvent::eventType();
    (void)ServerStopShareEvent::eventType();
}

// Returns true when the event was consumed; MainWindow::event then asks neither CustomEventB nor
// the base class. The type is compared first and the cast confirms the class. If the cast fails,
// the function falls through to false and the event travels on like a foreign one.
bool MainWindow::CustomEventA(QEvent *e)
{
    const QEvent::Type t = e->type();
    if (t == ErrorEvent::type()) {
        if (auto *ev = dynamic_cast<ErrorEvent *>(e)) {
            qInfo() << ev->code();
            const auto code = static_cast<ShareAppErr>(ev->code());
            // An error is put off, while the other reports here are handled at once. The code is
            // captured by value because the event is deleted once this delivery ends.
            holdNotice([this, code]() { dealError(code); });
            return true;
        }
    } else if (t == ShareDisplayEvent::type()) {
        dealOnSharingDisplay();
        return true;
    } else if (t == ShareStopEvent::type()) {
        dealOnSharingStop();
        return true;
    } else if (t == ConnectResultEvent::type()) {
        if (auto *ev = dynamic_cast<ConnectResultEvent *>(e)) {
            dealOnConnect(ev->deviceText());
            return true;
        }
    }
    return false;
}

// Asked only after CustomEventA has declined the event. The types are distinct numbers, so the
// order of the tests does not affect the result.
bool MainWindow::CustomEventB(QEvent *e)
{
    const QEvent::Type t = e->type();
    if (t == DisconnectResultEvent::type()) {
        qInfo() << "disconnect Event";
        dealDisconnect();
        return true;
    }
    if (t == ServerStopShareEvent::eventType()) {
        qInfo() << "server Stop share";
        dealServerStopShare();
        return true;
    }
    if (t == ServerDisConnectEvent::eventType()) {
        qInfo() << "server disconnet";
        dealServerDisconnect();
        return true;
    }
    if (t == NeworkDisConnectEvent::type()) {
        qInfo() << "Network disconnet";
        dealNeworkDisconnect();
        return true;
    }
    if (t == UpGradeEvent::type()) {
        if (auto *ev = dynamic_cast<UpGradeEvent *>(e)) {
            qInfo() << ev->version();
            dealUpGrade(ev->version());
            return true;
        }
    } else if (t == VerificationEvent::type()) {
        if (auto *ev = dynamic_cast<VerificationEvent *>(e)) {
            dealVerification(ev->certInfo());
            return true;
        }
    } else if (t == UpdateCodeListEvent::type()) {
        if (auto *ev = dynamic_cast<UpdateCodeListEvent *>(e)) {
            dealUpdateCodeList(ev->codes());
            return true;
        }
    }
    return false;
}

// Tells which events must not overtake a held report. MetaCall stands for queued signals and
// queued calls, and that includes the call holdNotice posts itself: event() then runs the notice
// first, and the queued lambda finds nothing left to do.
bool MainWindow::isNotice(const QEvent *e)
{
    const QEvent::Type t = e->type();
    if (t == QEvent::MetaCall || t == ServerDisConnectEvent::type() || t == ServerStopShareEvent::type()) {
        return true;
    }
    for (int slot = 0; slot < kTableEvents; ++slot) {
        if (t == TypeOf(slot)) {
            return true;
        }
    }
    return false;
}

void MainWindow::holdNotice(std::function<void()> notice)
{
    // There is room for one notice. An earlier one still waiting is run now, so it is neither
    // overwritten nor delivered after the newer one.
    runHeldNotice();
    m_heldNotice = std::move(notice);
    // Posted while the queue is being sent: it comes on the next loop turn,
    // after the X input already read.
    QMetaObject::invokeMethod(this, [this]() { runHeldNotice(); }, Qt::QueuedConnection);
}

void MainWindow::runHeldNotice()
{
    if (!m_heldNotice) {
        return;
    }
    // Taken out of the member before it is called. An event delivered while the notice runs would
    // otherwise find it still held and start it a second time.
    const std::function<void()> notice = std::move(m_heldNotice);
    // A moved-from std::function is valid but may still hold something, so the member is emptied
    // explicitly; the tests for a held notice rely on that.
    m_heldNotice = nullptr;
    notice();
}

// One button both starts and stops sharing, and m_isSharing decides which. The flag is not changed
// here: it follows the reports, through dealOnSharingDisplay and leaveSharingState.
void MainWindow::on_pushButtonStop_clicked()
{
    qInfo() << "on_pushButtonStop_clicked m_isSharing = " << m_isSharing;
    if (m_sendTimer != nullptr) {
        m_sendTimer->start();
    }
    // While a start is still waiting for authorisation, the click is dropped before the button is
    // disabled, so no second request goes out.
    if (m_shareLoadingTimer != nullptr && m_shareLoadingTimer->isActive()) {
        qInfo() << "on_pushButtonStop_clicked: Waiting for authorization";
        return;
    }
    pushButtonStop->setEnabled(false);
    if (mShareServiceController == nullptr) {
        return;
    }
    if (m_isSharing) {
        mShareServiceController->StopSharing();
        return;
    }
    startShareLoadingTimer();
    // Policy and screen are set before StartSharing, so the new share begins with the current
    // settings.
    const ConfigData data = Config::GetInstance()->getDataConfig();
    device::nuvi::SharePolicy policy;
    policy.shareQuality = 1;
    policy.shareAudio = data.clientplay;
    policy.isCompatibility = true;
    mShareServiceController->SetPolicy(policy);
    // The monitors the settings offered, not Qt's screens: Qt counts one
    // screen for an output split into several monitors.
    const int screens = static_cast<int>(linkedMonitors().size());
    // With fewer than two monitors the saved choice is ignored. A chooseScreen of 1 shares the
    // second screen while two monitors are linked, and the primary one when a single monitor is
    // left.
    if (screens < 2) {
        qInfo() << " QApplication::screens " << screens;
        mShareServiceController->SetDisplayScreen(device::nuvi::SHARE_SCREEN_PRIMARY);
    } else {
        mShareServiceController->SetDisplayScreen(data.chooseScreen != 0 ? device::nuvi::SHARE_SCREEN_SECOND
                                                                         : device::nuvi::SHARE_SCREEN_PRIMARY);
    }
    const int ret = mShareServiceController->StartSharing();
    qInfo() << (ret == 0 ? "####0" : "####1");
    refreshScreens();
}

// The m_isSharing test makes a repeated start report harmless: the window is not hidden a second
// time after the user has brought it back.
void MainWindow::dealOnSharingDisplay()
{
    qInfo() << "Handler startSharing result";
    if (!m_isSharing) {
        if (m_sendTimer != nullptr) {
            m_sendTimer->start();
        }
        pushButtonStop->setEnabled(false);
        showSharingState();
        m_isSharing = true;
        const ConfigData data = Config::GetInstance()->getDataConfig();
        if (data.autohide) {
            // Only the tray brings a hidden window back; without one it
            // goes to the task bar instead.
            if (QSystemTrayIcon::isSystemTrayAvailable()) {
                hide();
            } else {
                qInfo() << "no system tray, minimising instead of hiding";
                showMinimized();
            }
        }
        AudioRecognitionChange(data.clientplay);
    }
    qInfo() << "Handler startSharing result end";
}

void MainWindow::dealOnSharingStop()
{
    qInfo() << "Handler Stop Sharing result";
    leaveSharingState();
    qInfo() << "dealOnSharingStop fun end";
}

void MainWindow::dealServerStopShare()
{
    qInfo() << "dealServerStopShare result";
    leaveSharingState();
    qInfo() << "dealServerStopShare result end";
}

// Common end for a stop of our own and a stop by the endpoint. If both are reported for one share,
// the second finds m_isSharing false and does not pull the window to the front again.
void MainWindow::leaveSharingState()
{
    if (!m_isSharing) {
        return;
    }
    AudioRecognitionChange(false);
    raise();
    // Undoes the hide or minimise that dealOnSharingDisplay performs when autohide is set.
    showNormal();
    activateWindow();
    showReadyToShare();
    m_isSharing = false;
    if (m_sendTimer != nullptr) {
        m_sendTimer->start();
    }
    pushButtonStop->setEnabled(false);
}

void MainWindow::on_pushButtonDisConnect_clicked()
{
    ReConfirmation question(this, TIP_DISCONNECT);
    // If the connection ends while the question is open, the signal closes it. A closed QDialog
    // counts as rejected by default, so no Disconnect is sent for a connection that is already
    // gone.
    connect(this, &MainWindow::signalCloseWndows, &question, &QWidget::close);
    question.setAttribute(Qt::WA_ShowModal, true);
    // Puts the centre of the question over the centre of this window. With the window at x 200,
    // its box 300 and the question's box 120, x becomes 380, and both centres lie at 500.
    question.move(pos() + getBoxSize() - question.getBoxSize());
    question.resizeWindow();
    question.showDialog();
    question.move(pos() + getBoxSize() - question.getBoxSize());
    if (question.exec() != QDialog::Accepted) {
        return;
    }
    qInfo() << "start disconnect";
    if (mShareServiceController != nullptr) {
        qInfo() << "before disconnect";
        // The window is not reset here. The answer comes back through HandleDisConnectResult as a
        // DisconnectResultEvent, and dealDisconnect does the rest.
        mShareServiceController->Disconnect();
        qInfo() << "end disconnect";
    }
}

// The end the user asked for: unlike the two handlers below, it does not call showNormal and shows
// no error dialog.
void MainWindow::dealDisconnect()
{
    AudioRecognitionChange(false);
    emit signalCloseWndows();
    qInfo() << "disconnect ret.";
    m_deviceName.clear();
    resetToCodeEntry();
}

void MainWindow::dealServerDisconnect()
{
    AudioRecognitionChange(false);
    // Passes status 0 to the mirror window if that is visible, before the other dialogs are told
    // to close.
    slotOnMirrorStatusChanged(0);
    emit signalCloseWndows();
    qInfo() << "disconnect form server";
    showNormal();
    activateWindow();
    resetToCodeEntry();
    // Comes last, when the window has been restored and reset, so the message does not precede the
    // closing of the other dialogs.
    showCustomErrorDialog(CUSTOM_ERROR_ENDPOINT_TERMINATED);
}

void MainWindow::dealNeworkDisconnect()
{
    AudioRecognitionChange(false);
    emit signalCloseWndows();
    qInfo() << "disconnect form Nework";
    showNormal();
    activateWindow();
    resetToCodeEntry();
    showCustomErrorDialog(CUSTOM_ERROR_NETWORK_DISCONNECTED);
}

void MainWindow::dealError(ShareAppErr code)
{
    // m_isClosing is true while the exit question is open. Codes that arrive then are dropped, not
    // kept for later.
    if (m_isClosing) {
        return;
    }
    qInfo() << "recevice errcode" << static_cast<int>(code);
    const int c = static_cast<int>(code);
    // Reverse control stays unavailable from share to share: told once.
    if (code == device::nuvi::SHARE_ERR_REVERSE_CTRL_UNAVAILABLE) {
        if (m_reverseCtrlNoticeShown) {
            qInfo() << "reverse control unavailable, shown before";
            return;
        }
        m_reverseCtrlNoticeShown = true;
    }
    // Notices (authorisation asked for, reverse control unavailable): the
    // share under way goes on.
    if (c != 41 && code != device::nuvi::SHARE_ERR_REVERSE_CTRL_UNAVAILABLE) {
        stopShareLoadingTimer();
        // Codes 416, 418, 421 and 427 leave the mirror loading animation as it is. A 404, for
        // example, ends both the share wait and the animation, a 416 ends just the share wait.
        if (c != 416 && c != 418 && c != 421 && c != 427) {
            stopMirrorLoading();
        }
        if (c == 426) {
            stopMirrorLoading();
        }
    }
    // Once a tip has dealt with the code, the rest is skipped: a connection attempt under way
    // keeps its wait and its timer.
    if (showTipsByCode(code)) {
        return;
    }
    stopConnectingWait();
    if (m_connectTimer != nullptr) {
        m_connectTimer->stop();
    }
    // Returns ahead of on_pushButtonClear_clicked, so a failed snapshot neither runs the clear
    // action nor opens a dialog here.
    if (code == device::nuvi::SHARE_ERR_SNAPSHOT) {
        return;
    }
    on_pushButtonClear_clicked();
    // The toast has precedence; the prompt is tried just for codes showErrorDialog turns down.
    if (showErrorDialog(code)) {
        return;
    }
    (void)showFailurePrompt(code);
}

// Returns true when the prompt is on screen. The form is built on first need, reused afterwards
// and owned by this window as its parent. If the allocation fails, the pointer stays null and the
// next code tries again.
bool MainWindow::showFailurePrompt(ShareAppErr code)
{
    const int c = static_cast<int>(code);
    if (c == 416 || c == 421) {
        return false;
    }
    if (m_failurePromptForm == nullptr) {
        m_failurePromptForm = new (std::nothrow) FailurePromptForm(this);
        if (m_failurePromptForm == nullptr) {
            return false;
        }
        m_failurePromptForm->setModal(true);
        // This connection is matched by text at run time. Renaming the signal or the slot would
        // still compile, and the help button would stop working with just a warning in the log.
        connect(m_failurePromptForm, SIGNAL(showHelpWin()), this, SLOT(on_pushButtonHelp_clicked()));
        connect(this, &MainWindow::signalCloseWndows, m_failurePromptForm, &QWidget::close);
    }
    if (!m_failurePromptForm->setErrorCode(code)) {
        // The form may still be showing an earlier code; hiding it keeps that old text from
        // standing for the new one.
        m_failurePromptForm->hide();
        return false;
    }
    // Reached just for codes the form accepted. 416 and 421 lie inside the range but have already
    // returned above.
    if (c >= kMirrorCodeFirst && c <= kMirrorCodeLast) {
        slotStopReverseSharingResult(0);
    }
    // Centred sideways on the window, with its top 4 pixels below the top edge of lineNumShow1: a
    // label at global y 300 gives 304. It runs again after showing because the rescale can change
    // the form's box.
    auto place = [this]() {
        const int x = pos().x() + getBoxSize().x() - m_failurePromptForm->getBoxSize().x();
        const int y = lineNumShow1->mapToGlobal(QPoint(0, 0)).y() + 4;
        m_failurePromptForm->move(x, y);
    };
    place();
    m_failurePromptForm->resizeWindow();
    m_failurePromptForm->show();
    m_failurePromptForm->showDialog();
    place();
    keepOnScreen(m_failurePromptForm);
    return true;
}

// Tests just the centre point, so a window that hangs partly over an edge stays where it is. One
// whose centre is on no monitor is moved: with a screen centre of (960, 540) and a box of (200,
// 150) it goes to (760, 390).
void MainWindow::keepOnScreen(QWidget *window)
{
    const QPoint centre = window->mapToGlobal(window->rect().center());
    if (onSomeMonitor(centre)) {
        return;
    }
    QPoint box = window->rect().center();
    if (auto *dialog = qobject_cast<QZDialog *>(window)) {
        box = dialog->getBoxSize();
    }
    window->move(currentScreenCenter() - box);
}
