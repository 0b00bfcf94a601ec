/*
 * The notify-thread handlers that only hand a report over to the GUI thread
 * (a posted event, a queued signal or a queued call, each with copies),
 * leaving and ending the endpoint's meeting, the mirror-control reports,
 * and the main window's side of the mirror window: showing it, its loading
 * animation and closing it when the endpoint withdraws control.
 */
#include "main_window.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <new>

#include "control_windows.h"
#include "main_window_events.h"
#include "re_confirmation.h"
#include "share_event_types.h"
#include "small_widgets.h"

namespace {

// Mirror status codes.
constexpr int kMirrorMulticastAbnormal = 438;
// Codes that HandleOnMirrorStatusChanged sends to the mirror window instead of into the error
// routing.
constexpr int kMirrorEnded[] = {412, 421, 428};

}  // namespace

// The device name travels inside the event as a copy, so deviceInfo is not needed after the
// return. With a null deviceInfo the mouse signal is still sent but no connect result is posted.
void MainWindow::HandleConnectResult(device::nuvi::DeviceInfo *deviceInfo)
{
    if (exiting()) {
        return;
    }
    emit signalDeviceTypeIsSupportMouse(true);
    if (deviceInfo != nullptr) {
        PostMainWindowEvent<ConnectResultEvent>(this, deviceInfo->siteName);
    }
}

void MainWindow::HandleDisConnectResult()
{
    // Sent ahead of the exiting test on purpose. exitProtect waits for this signal during
    // shut-down; behind the test it would be suppressed exactly then, and the exit would wait out
    // its full time.
    emit signalQuit();
    if (!exiting()) {
        PostMainWindowEvent<DisconnectResultEvent>(this);
    }
}

void MainWindow::HandleStartSharingResult()
{
    if (exiting()) {
        return;
    }
    qInfo() << "HandleStartSharingResult start";
    PostMainWindowEvent<ShareDisplayEvent>(this);
}

void MainWindow::HandleStopSharingResult()
{
    qInfo() << "HandleStopSharingResult start";
    // Stands before the exiting test, so the audio hint is withdrawn even when the stop report
    // itself is no longer passed on.
    runOnGui([this]() { AudioRecognitionChange(false); });
    if (exiting()) {
        return;
    }
    emit signalDeviceTypeIsSupportMouse(true);
    PostMainWindowEvent<ShareStopEvent>(this);
}

// The reason code is not used: the window reacts in the same way whatever made the endpoint stop.
void MainWindow::HandleServerStopShare(device::nuvi::ShareAppErr)
{
    if (exiting()) {
        return;
    }
    emit signalDeviceTypeIsSupportMouse(true);
    PostMainWindowEvent<ServerStopShareEvent>(this);
}

// Here too the reason is dropped; dealServerDisconnect shows one fixed message for it.
void MainWindow::HandleServerDisconnect(device::nuvi::ShareAppErr)
{
    if (!exiting()) {
        PostMainWindowEvent<ServerDisConnectEvent>(this);
    }
}

void MainWindow::HandleDisconnectbyNetwork(device::nuvi::ShareAppErr)
{
    if (!exiting()) {
        PostMainWindowEvent<NeworkDisConnectEvent>(this);
    }
}

void MainWindow::HandleReconnectStatusNotify(bool reconnecting)
{
    if (!exiting()) {
        runOnGui([this, reconnecting]() { showReconnectState(reconnecting); });
    }
}

// The code crosses as a plain int and CustomEventA turns it back into the enum. Mirror status
// codes take the same road, so dealError handles both kinds.
void MainWindow::HandleError(device::nuvi::ShareAppErr code)
{
    if (!exiting()) {
        PostMainWindowEvent<ErrorEvent>(this, static_cast<int>(code));
    }
}

void MainWindow::HandleMouseStyleCapability(int style)
{
    if (exiting()) {
        return;
    }
    qInfo() << "in HandleMouseStyleCapability fun = " << style;
    // Just the value 1 counts as support; 0, 2 or a negative number gives false.
    emit signalMouseSupportChoice(style == 1);
}

void MainWindow::HandleMouseSupportCapability(int support)
{
    if (exiting()) {
        return;
    }
    qInfo() << "in HandleMouseSupportCapability fun = " << support;
    emit signalDeviceTypeIsSupportMouse(support == 1);
}

void MainWindow::HandVersionResult(std::string version)
{
    qInfo() << "HandVersionResult " << QString::fromStdString(version);
    PostMainWindowEvent<UpGradeEvent>(this, QString::fromStdString(version));
}

// The failure is written to the log and has no effect on the window; the text argument is not
// read.
void MainWindow::HandSetTLSFailed(device::nuvi::ShareAppErr code, std::string)
{
    qInfo() << "HandSetTLSFailed  " << static_cast<int>(code);
}

void MainWindow::HandCheckTLSFailed(device::nuvi::CertInfo *cert)
{
    qInfo() << "HandCheckTLSFailed  ";
    if (cert != nullptr) {
        // Dereferenced on this thread so that the event can make its own copy; the caller's record
        // may go after the return.
        PostMainWindowEvent<VerificationEvent>(this, *cert);
    }
}

void MainWindow::HandleStartReverseShareingResult(int result, device::nuvi::ViewSize size)
{
    if (!exiting()) {
        emit signalStartReverseShareingResult(result, size);
    }
}

void MainWindow::HandleStopReverseSharingResult(int result)
{
    if (!exiting()) {
        emit signalStopReverseSharingResult(result);
    }
}

void MainWindow::HandleOnMirrorControlAuthResult(int result)
{
    if (!exiting()) {
        emit signalOnMirrorControlAuthResult(result);
    }
}

void MainWindow::HandleOnMirrorControlSetRemoteBrightnessResult(int brightness)
{
    if (exiting()) {
        return;
    }
    // The status record is written on the GUI thread, as in the other handlers here, so it needs
    // no lock. The field is set before the signal, and a receiver that reads the record sees the
    // new value.
    runOnGui([this, brightness]() {
        m_mirrorServiceStatus.brightness = brightness;
        emit signalOnMirrorControlSetRemoteBrightnessResult(brightness);
    });
}

void MainWindow::HandleOnMirrorControlSetRemoteAnnotationResult(int annotationState)
{
    if (exiting()) {
        return;
    }
    runOnGui([this, annotationState]() {
        m_mirrorServiceStatus.annotationState = annotationState;
        emit signalOnMirrorControlSetRemoteAnnotationResult(annotationState);
    });
}

void MainWindow::HandleOnMirrorControlSetRemoteScreenSwitchResult(int projectedScreen)
{
    if (exiting()) {
        return;
    }
    runOnGui([this, projectedScreen]() {
        m_mirrorServiceStatus.mirrorProjectScreen = projectedScreen;
        emit signalOnMirrorControlSetRemoteScreenSwitchResult(projectedScreen);
    });
}

void MainWindow::HandleOnUltrasoundScanResult(std::string code)
{
    emit signalOnUltrasoundScanResult(QString::fromStdString(code));
}

void MainWindow::HandleScreenPlugStatusChange(device::nuvi::ShareAppScreenInfo info)
{
    qInfo() << "HandleScreenPlugStatusChange, screenType: " << info.screenType << " x: " << info.x
            << " y: " << info.y << " width: " << info.width << " height: " << info.height
            << " link state: " << info.linkState << " screenTypeChoice: " << info.screenTypeChoice;
    // Runs on the reporting thread, while the refresh of the window's own list is queued to the
    // GUI thread.
    ScreenStatusNotifier::GetInstance()->notifyScreenStatus(info);
    // The engine's monitors changed: the window's list follows at once.
    QMetaObject::invokeMethod(this, [this]() { refreshScreens(); }, Qt::QueuedConnection);
}

void MainWindow::HandleSnapshotFailed(device::nuvi::ShareAppScreenType type)
{
    // The failure is of interest to the settings dialog alone; without one it is logged and
    // dropped.
    if (m_settingDialog != nullptr) {
        emit signalSnapshotFailed(type);
    } else {
        qWarning() << "HandleSnapshotFailed, setting dialog is null";
    }
}

void MainWindow::HandleOnDecodeFirstFrameNotify()
{
    emit signalShowMirrorControlWindow();
}

void MainWindow::HandleOnCastAuthChangeNotify(device::nuvi::ShareAppCastAuthInfo info)
{
    emit signalOnMirrorAuth(info);
}

void MainWindow::on_pushButtonLeaveTheMeeting_clicked()
{
    // Fixed at the click. A meeting report can clear m_isChairMan while the question is open, and
    // the decision below must match the question the user was shown.
    const TIPTYPE_E type = m_isChairMan ? TIP_LEAVE_MEETING_HOST : TIP_LEAVE_MEETING;
    qInfo() << "TheMeeting_clicked:hoststatus:" << m_isChairMan;
    ReConfirmation question(this, type);
    connect(this, &MainWindow::signalCloseWndows, &question, &QWidget::close);
    auto place = [this, &question]() { question.move(pos() + getBoxSize() - question.getBoxSize()); };
    place();
    question.resizeWindow();
    question.setAttribute(Qt::WA_ShowModal, true);
    question.showDialog();
    place();
    if (mShareServiceController == nullptr) {
        return;
    }
    if (question.exec() != QDialog::Accepted) {
        return;
    }
    // The meeting ends for everyone just when the host's question was shown and its box is ticked.
    // A host who leaves the box unticked merely leaves, as a guest does.
    if (type == TIP_LEAVE_MEETING_HOST && question.isLeaveAndEndChecked()) {
        mShareServiceController->EndConference();
    } else {
        mShareServiceController->LeaveConference();
    }
}

void MainWindow::HandleLeaveConference()
{
    if (!exiting()) {
        // The text is a string literal, which lives as long as the program, so its pointer may be
        // carried to the GUI thread without a copy.
        runOnGui([this]() { applyMeetingResult("Handler leave conference"); });
    }
}

void MainWindow::HandleEndConference()
{
    if (!exiting()) {
        runOnGui([this]() { applyMeetingResult("Handler end conference"); });
    }
}

// Leaving and ending have the same effect on this side; the log text is the one difference. The
// members are reset before the signals, so receivers find the meeting already over.
void MainWindow::applyMeetingResult(const char *logText)
{
    qInfo() << logText;
    m_isChairMan = false;
    m_confState = 0;
    m_mirrorServiceStatus.isChairman = 0;
    emit signalOnMirrorControlSetRemoteConfStateResult(0);
    emit signalOnMirrorControlSetRemoteMeetingResult(0);
}

// Sorts a code into one of three ways: 438 starts the multicast diagnosis, 412, 421 and 428 go to
// the mirror window, and any other, such as 404, becomes an ErrorEvent and is routed by dealError.
void MainWindow::HandleOnMirrorStatusChanged(int errCode)
{
    if (exiting()) {
        return;
    }
    if (errCode == kMirrorMulticastAbnormal) {
        qInfo() << "HandleOnMirrorStatusChanged errorCode =" << errCode;
        emit signalMulticastDiagnostics();
        return;
    }
    if (std::find(std::begin(kMirrorEnded), std::end(kMirrorEnded), errCode) != std::end(kMirrorEnded)) {
        emit signalOnOnMirrorStatusChanged(errCode);
        return;
    }
    PostMainWindowEvent<ErrorEvent>(this, errCode);
}

void MainWindow::slotOnMirrorStatusChanged(int errCode)
{
    qInfo() << "slot On Mirror Status Changed " << errCode;
    // A hidden mirror window is not told; the status is then dropped, not stored.
    if (m_mirrorShowDialog != nullptr && m_mirrorShowDialog->isVisible()) {
        m_mirrorShowDialog->HandleOnMirrorStatusChanged(this, errCode);
    }
}

void MainWindow::HandleOnMirrorControlStatusResult(device::nuvi::RemoteServiceStatus *status)
{
    qDebug() << "HandleOnMirrorControlStatusResult";
    if (exiting() || status == nullptr) {
        return;
    }
    // Copied before returning, because the lambda runs later, when the caller's record may have
    // changed or gone.
    const RemoteServiceStatus copy = *status;
    runOnGui([this, copy]() { applyMirrorControlStatus(copy); });
}

void MainWindow::applyMirrorControlStatus(const RemoteServiceStatus &status)
{
    RemoteServiceStatus &s = m_mirrorServiceStatus;
    CopyServiceStatusWords(s, status);
    // The reported count is limited to the size of the array, so the copy cannot run past either
    // end: -1 copies nothing, 2 copies two entries, and a count above REMOTE_SCREEN_PROPERTY_MAX
    // copies exactly that maximum. Entries beyond the count are not touched by this copy.
    const int pairs = std::min(std::max(status.screenNum, 0), static_cast<int32_t>(device::nuvi::REMOTE_SCREEN_PROPERTY_MAX));
    std::copy(status.screenProperty, status.screenProperty + pairs, s.screenProperty);
    qDebug() << "HandleOnMirrorControlStatusResult";
    emit signalOnMirrorControlStatusResult(m_mirrorServiceStatus);
}

void MainWindow::slotOnMirrorAuth(ShareAppCastAuthInfo info)
{
    qInfo() << "slotOnMirrorAuth ";
    if (m_mirrorShowDialog != nullptr) {
        m_mirrorShowDialog->setAuthInfo(info);
    }
    // Kept even when there is no mirror window yet; slotShowMirrorControlWindow applies it when
    // the window is shown.
    m_castAuthInfo = info;
}

// Unlike the authorisation, the list is not kept: without a mirror window it is lost, and the next
// report has to bring it again.
void MainWindow::slotOnMirrorAuthList(QList<ShareAppCastClientInfo> list)
{
    qInfo() << "slotOnMirrorAuthList ";
    if (m_mirrorShowDialog != nullptr) {
        m_mirrorShowDialog->freshListInfo(list);
    }
}

void MainWindow::slotShowMirrorControlWindow()
{
    qInfo() << "slotShowMirrorControlWindow ";
    if (m_mirrorShowDialog == nullptr) {
        qInfo() << "slotShowMirrorControlWindow error:m_mirrorShowDialog is null!";
        return;
    }
    if (mShareServiceController != nullptr) {
        // The render target is bound before the window starts showing. exitProtect undoes this
        // with the same window id.
        mShareServiceController->BindRender(m_mirrorShowDialog->getShowWinId());
    }
    // Ends the loading animation and enables the mirror buttons again, as the wait for the picture
    // is over.
    stopMirrorLoading();
    m_mirrorShowDialog->startMirrorShow();
    m_mirrorShowDialog->setAuthInfo(m_castAuthInfo);
    m_mirrorShowDialog->repaint();
    m_mirrorShowDialog->raise();
}

// Closes the mirror only if mirroring is on, its window exists and the endpoint now reports mirror
// control as 0.
void MainWindow::slotControlStatusChangecloseMirror()
{
    if (m_isMirror && m_mirrorShowDialog != nullptr && m_remoteDevCap.mirrorControlStatus == 0) {
        m_mirrorShowDialog->HandleControlStatusCloseMirror(this);
    }
}

// The timer is made once and reused. If it cannot be allocated, the function returns before
// disabling the buttons, so they are not left greyed out with no animation running.
void MainWindow::startMirrorLoading()
{
    if (m_mirrorLoadingTimer == nullptr) {
        m_mirrorLoadingTimer = new (std::nothrow) QTimer(this);
        if (m_mirrorLoadingTimer == nullptr) {
            return;
        }
        m_mirrorLoadingTimer->setInterval(MAIN_WINDOW_MIRROR_FRAME_MS);
        connect(m_mirrorLoadingTimer, &QTimer::timeout, this, &MainWindow::slotTimerMirrorUpdate);
    }
    if (m_mirrorLoadingTimer->isActive()) {
        m_mirrorLoadingTimer->stop();
    }
    m_mirrorLoadingTimer->start();
    // Both buttons stay disabled during the animation, which prevents a second request;
    // stopMirrorLoading enables them again.
    pushButtonmirrorControl->setEnabled(false);
    pushButtonmirrorControlLabel->setEnabled(false);
}

void MainWindow::slotTimerMirrorUpdate()
{
    pushButtonmirrorControl->setStyleSheet(
        QStringLiteral("QPushButton{border-image:url(:/image/images/loading%1.png);}").arg(m_mirrorLoadingFrame));
    repolish(pushButtonmirrorControl);
    pushButtonmirrorControl->repaint();
    // Counts from 0 to MAIN_WINDOW_LOADING_FRAMES - 1 and starts over; frame 0 shows loading0.png.
    // Stopping does not reset the counter, so the next animation continues from the frame where
    // the last one ended.
    m_mirrorLoadingFrame = (m_mirrorLoadingFrame + 1) % MAIN_WINDOW_LOADING_FRAMES;
}

// The buttons and the picture are restored even when no animation was running. It can therefore be
// called more than once, and dealError calls it for codes that have nothing to do with the mirror.
void MainWindow::stopMirrorLoading()
{
    if (m_mirrorLoadingTimer != nullptr && m_mirrorLoadingTimer->isActive()) {
        m_mirrorLoadingTimer->stop();
    }
    pushButtonmirrorControl->setEnabled(true);
    pushButtonmirrorControlLabel->setEnabled(true);
    pushButtonmirrorControl->setStyleSheet(QStringLiteral("border-image:url(:/image/images/137_4x.png);"));
}
