/*
 * Mirror and control from the main window (the request, its results and
 * the stop), the multicast diagnosis question, the projection code found by
 * the ultrasound scan with the list of codes behind it, and the handlers
 * that copy a report and hand it on: discover and resolve results, the
 * cast-client list, the screen snapshot, the audio-device hint and the
 * mirror tool bar's state.
 */
#include "main_window.h"

#include <QApplication>
#include <QDebug>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <new>

#include "app_constants.h"
#include "config.h"
#include "control_windows.h"
#include "check_device_info_dialog.h"
#include "help_windows.h"
#include "main_window_events.h"
#include "re_confirmation.h"
#include "tool_bar_status.h"

namespace {

// The snapshot format that carries 32-bit ARGB pixels, 4 bytes each.
constexpr int32_t kSnapshotFormatArgb = 3;
// Unscaled height limit of the window while the ultrasound panel shows. It is multiplied by
// m_currentRate and cut to whole pixels: at a rate of 1.5, 683 * 1.5 = 1024.5 gives 1024.
constexpr int kMaxUltrasoundHeight = 683;

}  // namespace

// CheckShowMirror() returns true when the click is already dealt with, and false only with a
// non-null controller, so the calls below need no null test of their own.
void MainWindow::on_pushButtonmirrorControl_clicked()
{
    qInfo() << "on_pushButtonmirrorControl_clicked";
    if (CheckShowMirror()) {
        return;
    }
    // Status 0 sends the request straight away. With another status the user has to accept the
    // switch first, and a refusal leaves everything as it was.
    if (mShareServiceController->QueryPontivarDoviStatus() == 0) {
        mShareServiceController->StartReverseShareing();
        startMirrorLoading();
        return;
    }
    ReConfirmation question(this, TIP_DOVI_SWITCH_TO_MIRROR);
    // The question lives on the stack and exec() blocks here. A signalCloseWndows that arrives
    // meanwhile closes it, exec() then returns without Accepted, and no request is sent.
    connect(this, &MainWindow::signalCloseWndows, &question, &QWidget::close);
    // Subtracting the dialog's own getBoxSize() from pos() + getBoxSize() lays the point it marks
    // in the dialog over the one it marks in this window. The other dialogs are placed by the same
    // sum.
    question.move(pos() + getBoxSize() - question.getBoxSize());
    question.hide();
    if (question.exec() == QDialog::Accepted) {
        mShareServiceController->StartReverseShareing();
        startMirrorLoading();
    }
}

void MainWindow::on_pushButtonmirrorControlLabel_clicked()
{
    qInfo() << "on_pushButtonmirrorControlLabel_clicked";
    on_pushButtonmirrorControl_clicked();
}

// Returns true when the caller must stop: the mirror window was raised, or the request is refused.
// The running mirror is tested first, so a second click brings its window back instead of meeting
// one of the refusals below.
bool MainWindow::CheckShowMirror()
{
    if (m_isMirror && m_mirrorShowDialog != nullptr) {
        m_mirrorShowDialog->setVisible(true);
        m_mirrorShowDialog->activateWindow();
        m_mirrorShowDialog->show();
        // showNormal() would drop the maximized state, so a window that was maximized gets that
        // state back explicitly.
        if (m_mirrorShowDialog->m_isMaximized) {
            m_mirrorShowDialog->setWindowState(Qt::WindowMaximized);
        } else {
            m_mirrorShowDialog->showNormal();
        }
        m_mirrorShowDialog->raise();
        return true;
    }
    if (mShareServiceController == nullptr) {
        qInfo() << "mShareServiceController is null";
        return true;
    }
    // Sharing and mirroring exclude each other at this point: while m_isSharing is set, the click
    // ends in a failure prompt.
    if (m_isSharing) {
        showFailurePrompt(static_cast<device::nuvi::ShareAppErr>(405));
        return true;
    }
    if (!isScreenLargeEnough()) {
        slotShowCoustomErrorToast(HELP_TIP_SCREEN_TOO_SMALL);
        return true;
    }
    return false;
}

// Creates the mirror window at the first result and reuses it for later ones, then switches to
// page 1 and hands the window the state remembered so far. m_isMirror is set only once the window
// exists and stays set until slotStopReverseSharingResult() clears it.
void MainWindow::slotStartReverseShareingResult(int result, ViewSize size)
{
    qInfo() << QStringLiteral("slotStartReverseShareingResult : %1 w*h : %2*%3, mirrorControlType : %4")
                   .arg(result)
                   .arg(size.width)
                   .arg(size.height)
                   .arg(m_castAuthInfo.requestType);
    // The connections belong to the creation branch. Made at each result, they would pile up on
    // the reused window and deliver every notification several times.
    if (m_mirrorShowDialog == nullptr) {
        m_mirrorShowDialog = new (std::nothrow) MirrorShowDialog(mShareServiceController, nullptr);
        if (m_mirrorShowDialog == nullptr) {
            return;
        }
        MirrorShowDialog *m = m_mirrorShowDialog;
        // Queued delivery runs the slots later, from the receiver's event loop, so a signal
        // emitted on another thread does not touch the widgets from there.
        const auto q = Qt::QueuedConnection;
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteBrightnessResult, m,
                &MirrorShowDialog::slotRemoteBrightnessStatusNotify, q);
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteConfStateResult, m,
                &MirrorShowDialog::slotUpdateChairManNotify, q);
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteMeetingResult, m,
                &MirrorShowDialog::slotDevConfStatusNotify, q);
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteAnnotationResult, m,
                &MirrorShowDialog::slotRemoteAnnotationStatusNotify, q);
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteHomeButtonResult, m,
                &MirrorShowDialog::slotRemoteHomeStatusNotify, q);
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteBackButtonResult, m,
                &MirrorShowDialog::slotRemoteBackStatusNotify, q);
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteScreenSwitchResult, m,
                &MirrorShowDialog::slotRemoteScreenSwitchStatusNotify, q);
        // A queued connection stores a copy of its arguments until delivery, and Qt can only do
        // that for a registered type, so the registration comes before the connect that needs it.
        qRegisterMetaType<RemoteServiceStatus>("RemoteServiceStatus");
        connect(this, &MainWindow::signalOnMirrorControlStatusResult, m,
                &MirrorShowDialog::slotSetRemoteSericeStatusResultMirror, q);
        // The window connects to itself, queued, so that the modal question of
        // slotMulticastDiagnostics() opens after the emitting code has returned and does not block
        // it.
        connect(this, &MainWindow::signalMulticastDiagnostics, this, &MainWindow::slotMulticastDiagnostics, q);
    }
    m_isMirror = true;
    if (mShareServiceController != nullptr) {
        mShareServiceController->GetRemoteServiceStatus();
    }
    stackedWidget->setCurrentIndex(1);
    // Notifications emitted before the connections existed never reached a new window, and a
    // reused one may hold values from its last run. The remembered capabilities, conference,
    // chairman and service states are therefore passed in directly, the two flags as 1 or 0.
    m_mirrorShowDialog->initToolDialogs();
    m_mirrorShowDialog->setRemoteDeviceCapabilitys(m_remoteDevCap);
    m_mirrorShowDialog->slotDevConfStatusNotify(m_isInConference ? 1 : 0);
    m_mirrorShowDialog->slotUpdateChairManNotify(m_isChairMan ? 1 : 0);
    m_mirrorShowDialog->slotSetRemoteSericeStatusResultMirror(m_mirrorServiceStatus);
}

// Takes the mirror down. Besides reporting a stop, it is called directly by
// slotOnMirrorControlAuthResult() after a cancelled authorization, so it copes with a missing
// controller, a missing window and a mirror that is not running.
void MainWindow::slotStopReverseSharingResult(int result)
{
    stopMirrorLoading();
    qInfo() << "slotStopReverseSharingResult" << result << "is mirror" << m_isMirror;
    if (mShareServiceController != nullptr && m_mirrorShowDialog != nullptr) {
        // The controller gives up the window's id before the window closes, so it is not left
        // bound to a window that is going away.
        mShareServiceController->UnBindRender(m_mirrorShowDialog->getShowWinId());
        qInfo() << " m_mirrorShowDialog  UnBindRender";
    }
    if (m_mirrorShowDialog != nullptr) {
        m_mirrorShowDialog->hideMirrorCastDialog();
        m_mirrorShowDialog->close();
    }
    // The page changes only when a mirror was running; a stop that arrives without one leaves the
    // current page alone. The flag is cleared afterwards because this test still needs it.
    if (m_isMirror) {
        on_pushButtonCloseRemoteControl_clicked();
    }
    m_isMirror = false;
}

// A visible mirror window handles the answer itself. Without one, 0 shows a toast, 1 during a
// mirror shows a notice and ends the mirror, and other values pass without a reaction.
void MainWindow::slotOnMirrorControlAuthResult(int result)
{
    qInfo() << "slotOnMirrorControlAuthResult " << result;
    if (m_mirrorShowDialog != nullptr && m_mirrorShowDialog->isVisible()) {
        m_mirrorShowDialog->HandleOnMirrorControlAuthResult(result, this);
        return;
    }
    if (result == 0) {
        slotShowCoustomErrorToast(HELP_TIP_AUTHORIZATION_SENT);
    } else if (result == 1 && m_isMirror) {
        ReConfirmation notice(this, TIP_AUTHORIZATION_CANCELED);
        connect(this, &MainWindow::signalCloseWndows, &notice, &QWidget::close);
        notice.move(pos() + getBoxSize() - notice.getBoxSize());
        notice.hide();
        // exec() returns once the notice is closed, by the user or by signalCloseWndows, so the
        // mirror is taken down only after that.
        notice.exec();
        slotStopReverseSharingResult(0);
    }
}

// Turns the status text into one button and its state and passes that on by signal. The mirror
// window receives it through the queued connections made in slotStartReverseShareingResult(); a
// text naming neither Home nor Back emits nothing.
void MainWindow::HandleOnMirrorControlToolBarStatusNotify(std::string status)
{
    const QString text = QString::fromStdString(status);
    qInfo() << "HandleOnMirrorControlToolBarStatusNotify qJsonStr =" << text;
    const ToolBarButtonStatus bar = ReadToolBarStatus(text);
    if (bar.button == ToolBarButtonStatus::Home) {
        qInfo() << "HandleOnMirrorControlToolBarStatusNotify homeButtonStatus value =" << bar.valid;
        emit signalOnMirrorControlSetRemoteHomeButtonResult(bar.valid);
    } else if (bar.button == ToolBarButtonStatus::Back) {
        qInfo() << "HandleOnMirrorControlToolBarStatusNotify backButtonStatus value =" << bar.valid;
        emit signalOnMirrorControlSetRemoteBackButtonResult(bar.valid);
    }
}

// Returns to the page that fits the sharing state. The buttons and the mirror's teardown both come
// through here, so the choice is made in one place.
void MainWindow::on_pushButtonCloseRemoteControl_clicked()
{
    if (m_isSharing) {
        showSharingState();
    } else {
        showReadyToShare();
    }
}

void MainWindow::on_pushButtonCloseRemote_clicked()
{
    qInfo() << "on_pushButtonCloseRemote_clicked";
    on_pushButtonCloseRemoteControl_clicked();
}

void MainWindow::on_pushButtonTest_clicked()
{
    showSharingState();
}

void MainWindow::slotMulticastDiagnostics()
{
    qInfo() << "slotMulticastDiagnostics ";
    ReConfirmation question(this, TIP_MULTICAST_ABNORMAL);
    // Called before and after resizeWindow() and showDialog(), because a changed box size moves
    // the point that has to lie on the screen's centre.
    auto place = [this, &question]() { question.move(currentScreenCenter() - question.getBoxSize()); };
    place();
    question.resizeWindow();
    question.setAttribute(Qt::WA_ShowModal, true);
    question.showDialog();
    place();
    if (question.exec() != QDialog::Accepted) {
        return;
    }
    // Set before the diagnosis window opens, so the flag already holds when that window starts to
    // produce events.
    m_multicastPending = true;
    slotCheckDeviceInfo();
    if (m_checkDeviceInfoDialog == nullptr) {
        return;
    }
    // The diagnosis window is reused, so this can run repeatedly. Qt keeps one entry per filter
    // object, and a repeated install does not make events arrive twice.
    m_checkDeviceInfoDialog->installEventFilter(this);
    // Closed and shown again before the focus left it, the window keeps the
    // focus but gets no new activation: give it the activation it holds.
    QWidget *dlg = m_checkDeviceInfoDialog;
    // windowHandle() is null for a widget without a native window. Testing focusWindow() for null
    // first keeps two null pointers from counting as a match.
    if (QGuiApplication::focusWindow() != nullptr && QGuiApplication::focusWindow() == dlg->windowHandle() &&
        !dlg->isActiveWindow()) {
        qInfo() << "slotMulticastDiagnostics: the diagnosis window kept the focus";
        QApplication::setActiveWindow(dlg);
    }
}

// A code shows or updates the panel; an empty one means there is nothing to show, so the panel is
// dismissed and the kept code forgotten.
void MainWindow::slotOnUltrasoundScanResult(QString code)
{
    if (!code.isEmpty()) {
        showUltrasonicShareCode(code);
        return;
    }
    dismissUltrasonicShareCode();
    m_ultrasoundCode.clear();
}

// Works in two independent steps. The panel opens only on page 0, with ultrasound switched on and
// the panel hidden; the code is stored and its text set even when the panel stays closed. An empty
// code can open the panel but leaves the kept code and text alone.
void MainWindow::showUltrasonicShareCode(const QString &code)
{
    if (stackedWidget->currentIndex() == 0 && Config::GetInstance()->isUltrasoundOn() && ultrasonicWave->isHidden()) {
        // Held true just for the resize and the move. takeScreens() reads the same flag and does
        // not centre the window while it is set.
        m_mousePressed = true;
        // A widget cannot grow past its maximum height, so the limit is set before the panel shows
        // and the layout asks for more room.
        setMaximumHeight(static_cast<int>(kMaxUltrasoundHeight * m_currentRate));
        ultrasonicWave->show();
        adjustToParent(ultrasonicWave->parentWidget());
        // Only the first appearance centres the window; later ones leave it where the user has put
        // it.
        if (m_firstUltrasoundShow) {
            m_firstUltrasoundShow = false;
            moveToScreenCenter();
        }
        m_mousePressed = false;
    }
    if (!code.isEmpty()) {
        // Stored before the background is chosen, since updateUltrasoundBackground() looks up this
        // member. It keeps the code without the dash, the form that is compared with the code
        // list.
        m_ultrasoundCode = code;
        updateUltrasoundBackground();
        QString shown = code;
        // The dash goes in at half the length, rounded down: "123456" becomes "123-456" and
        // "1234567" becomes "123-4567".
        shown.insert(code.size() / 2, QLatin1Char('-'));
        projectionCode->setText(shown);
    }
    qDebug() << "MainWindow showUltrasonicShareCode";
}

// Picks the picture by whether the kept code is in the configured list. It runs when the code
// changes and when the list changes, so the picture is right whichever arrives first. A hidden
// panel is skipped and styled once it is shown with a code.
void MainWindow::updateUltrasoundBackground()
{
    if (ultrasonicWave->isHidden()) {
        qInfo() << "ultrasonicWave is not visible";
        return;
    }
    const bool p2p = Config::GetInstance()->getStateData().codeList.contains(m_ultrasoundCode, Qt::CaseSensitive);
    // setStyleSheet() replaces the whole sheet, so font, colour and picture are written together.
    // The font size follows the scale, cut to whole pixels: 20 at a rate of 1.25 gives 25px.
    projectionCode->setStyleSheet(
        QStringLiteral("QPushButton {font-weight: bold;color: #0D94FF;margin-top: 3px;") + QStringLiteral("font-family:") +
        m_fontFamily + QStringLiteral(";font-size:%1px;").arg(static_cast<int>(m_ultrasoundFontPx * m_currentRate)) +
        (p2p ? QStringLiteral("border-image:url(:/image/images/ultrasonicWave_p2p.png);}")
             : QStringLiteral("border-image:url(:/image/images/ultrasonicWave.png);}")));
}

// Converts the codes and posts them to the window as an event instead of changing widgets in the
// caller's context. The length is passed along, so the conversion does not depend on a terminating
// zero.
void MainWindow::HandUpdateCodeList(std::vector<std::string> codes)
{
    QStringList list;
    for (const std::string &code : codes) {
        list << QString::fromUtf8(code.data(), static_cast<int>(code.size()));
    }
    PostMainWindowEvent<UpdateCodeListEvent>(this, list);
}

void MainWindow::dealUpdateCodeList(const QStringList &list)
{
    if (m_inputAssociationList == nullptr) {
        qInfo() << "m_inputAssociationList is null";
        return;
    }
    // The configured list is replaced before the background is redrawn, because that lookup reads
    // it back from Config.
    Config::GetInstance()->setCodeList(list);
    updateUltrasoundBackground();
    // In six-digit mode no suggestions are offered, yet Config above still receives the full list,
    // which the background choice needs.
    const QStringList offered = m_isSixDigitCode ? QStringList() : list;
    // Suggestions change only while a code is partly typed. With m_codeLength 8, an index of 3
    // refreshes them, while 0 (nothing typed) and 8 (complete) do not.
    if (m_codeIndex > 0 && m_codeIndex < m_codeLength) {
        m_inputAssociationList->setCodeList(offered);
        m_inputAssociationList->selectMatchingItem();
    }
}

// Copies status and addresses while the caller's record is at hand; the lambda holds its own copy
// and never the pointer. A null record is ignored, and the return value is false either way.
bool MainWindow::HandleDiscoverResult(device::nuvi::DiscoverResult *result)
{
    if (result == nullptr) {
        return false;
    }
    device::nuvi::DiscoverResult copy;
    copy.status = result->status;
    copy.addressList = result->addressList;
    runOnGui([this, copy]() { applyDiscoverResult(copy); });
    return false;
}

void MainWindow::applyDiscoverResult(const device::nuvi::DiscoverResult &result)
{
    // dealVerification() later reads the address list from here to give the certificate dialog its
    // hosts.
    m_discoverResult = result;
}

// Drops empty addresses and emits the rest. The signal goes out even when none remain, so the
// diagnosis window, connected in slotCheckDeviceInfo(), still learns that the lookup has ended.
bool MainWindow::HandleResolveIPResult(device::nuvi::DiscoverResult *result)
{
    if (result == nullptr) {
        return false;
    }
    QStringList addresses;
    for (const std::string &address : result->addressList) {
        if (!address.empty()) {
            addresses << QString::fromStdString(address);
        }
    }
    emit signalDisCoverIP(addresses);
    return false;
}

// Repacks the entries into the QList that the signal carries, so receivers do not depend on the
// caller's vector.
void MainWindow::HandleOnCastClientAuthListChangeNotify(std::vector<device::nuvi::ShareAppCastClientInfo> list)
{
    QList<ShareAppCastClientInfo> copy;
    for (const auto &entry : list) {
        copy.append(entry);
    }
    emit signalOnMirrorAuthList(copy);
}

// Checks the record, copies its pixels and leaves saving and notifying to applySnapshot() on the
// GUI thread.
void MainWindow::HandleSnapshotFinish(device::nuvi::ShareAppSnapshot *snapshot)
{
    if (snapshot == nullptr || snapshot->data == nullptr) {
        qWarning() << "snapshot is null";
        return;
    }
    qInfo() << "HandleSnapshotFinish, screen type: " << snapshot->screenType;
    // The pixels are read only when the record's size matches what its
    // format and dimensions need.
    const int64_t need = static_cast<int64_t>(snapshot->width) * snapshot->height * 4;
    // A 1920 x 1080 picture needs 1920 * 1080 * 4 = 8294400 bytes, and a dataLen above or below
    // that drops the record. The sum is done in 64 bits because large pictures pass the 32-bit
    // range: 30000 x 20000 needs 2400000000.
    if (snapshot->format != kSnapshotFormatArgb || snapshot->width <= 0 || snapshot->height <= 0 ||
        snapshot->dataLen < 0 || need != snapshot->dataLen) {
        qWarning() << "snapshot dropped: format" << snapshot->format << "size" << snapshot->width << "x"
                   << snapshot->height << "length" << snapshot->dataLen;
        return;
    }
    // A deep copy: the record's pixels are valid only during this call.
    const QImage image = QImage(static_cast<const uchar *>(snapshot->data), snapshot->width, snapshot->height,
                                snapshot->width * 4, QImage::Format_ARGB32)
                             .copy();
    // copy() yields a null image when it cannot get memory, and such an image must not reach the
    // file.
    if (image.isNull()) {
        qWarning() << "snapshot dropped: no memory for the picture";
        return;
    }
    // Read out here so that the lambda captures the value and not the record, which may be gone
    // when it runs.
    const int32_t type = snapshot->screenType;
    runOnGui([this, type, image]() { applySnapshot(type, image); });
}

void MainWindow::applySnapshot(int32_t screenType, const QImage &image)
{
    // The settings window reads it from the same place (SettingThumbnailPath).
    if (!SaveSettingThumbnail(screenType, image)) {
        qWarning() << "snapshot not saved";
    }
    // Emitted after the save, so a receiver that reads the file finds the new picture. It is also
    // emitted when saving failed, so that nobody waits for an answer in vain.
    emit signalSnapshotFinish(static_cast<ShareAppScreenType>(screenType));
}

void MainWindow::HandleOnAudioDeviceStatusNotify(bool available, std::string name)
{
    // The name is converted once and captured by value, so it outlives the delay. An available
    // device sends an empty text; an unavailable one sends its name.
    const QString device = QString::fromStdString(name);
    qInfo() << "HandleOnAudioDeviceStatusNotify:isAvalible =" << available << ",devName =" << device;
    // The hint follows 100 ms later, on the GUI thread; a window destroyed
    // meanwhile takes the pending hint with it.
    runOnGui([this, available, device]() {
        QTimer::singleShot(MAIN_WINDOW_AUDIO_HINT_DELAY_MS, this,
                           [this, available, device]() { emit signalShowInfoDialog(available ? QString() : device); });
    });
}
