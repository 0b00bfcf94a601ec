/*
 * The windows the main window opens from its menu, tray and title bar
 * (settings, log collection, upload, diagnosis, help, customer service,
 * tips), how a child window is placed over the main window, the more
 * button's red dot, sound sharing, the start-up Wi-Fi check, the title-bar
 * and tray slots, the window's frame and shadows, three screen helpers and
 * the share button's loading timer.
 */
#include "main_window.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <new>

#include "audio_recognition_dialog.h"
#include "config.h"
#include "control_windows.h"
#include "check_device_info_dialog.h"
#include "collect_log_dialog.h"
#include "help_windows.h"
#include "open_wifi_dialog.h"
#include "panel_shadow.h"
#include "share_spinner.h"
#include "share_request_worker.h"
#include "uploading_logs_dialog.h"

using device::nuvi::ShareServiceController;

namespace {

// A monitor of the share service's list that shows a picture.
constexpr int32_t kMonitorLinked = 1;

}  // namespace

// Shared way to open a child over the main window. Callers hide the child first, so that a reused
// one does not visibly jump, and show their own content afterwards. The child must not be null.
void MainWindow::placeOverWindow(QZDialog *child, QPoint offset, bool activate)
{
    // Evaluated afresh at each call: resizeWindow() and show() can change the child's box size, so
    // the position found before them may no longer fit.
    auto place = [this, child, offset]() { child->move(pos() + getBoxSize() - child->getBoxSize() + offset); };
    // Held true just while the child is scaled and placed, and set back at the end, so that later
    // moves of the child are not affected.
    child->m_rateByCenter = true;
    place();
    child->resizeWindow();
    child->show();
    place();
    if (activate) {
        child->activateWindow();
    }
    child->m_rateByCenter = false;
}

// Unlike most windows here, the settings window is not created on demand: without it the call has
// no effect. Its contents are filled before it shows, so that old values do not appear first.
void MainWindow::slotSetting()
{
    if (m_settingDialog == nullptr) {
        return;
    }
    showNormal();
    activateWindow();
    // The kept screen list now, the new one when the service answers.
    m_settingDialog->screenShot();
    m_settingDialog->initSettingData();
    m_settingDialog->initUltrasoundSwitch();
    // Scaled, fitted to its box and placed over the window before it shows:
    // a window manager that maps it at one place may keep it there.
    auto place = [this]() { m_settingDialog->move(pos() + getBoxSize() - m_settingDialog->getBoxSize()); };
    m_settingDialog->m_rateByCenter = true;
    place();
    m_settingDialog->resizeWindow();
    m_settingDialog->fitToBox();
    place();
    m_settingDialog->show();
    m_settingDialog->activateWindow();
    m_settingDialog->m_rateByCenter = false;
    // Placed once more after showing, since mapping the window can shift it.
    place();
    qInfo() << "settings window placed at" << m_settingDialog->geometry();
}

void MainWindow::slotLogInfo()
{
    if (m_collectLogDialog == nullptr) {
        m_collectLogDialog = new (std::nothrow) CollectLogDialog(this);
        if (m_collectLogDialog == nullptr) {
            return;
        }
    }
    showNormal();
    activateWindow();
    // The dialog is reused, so its text is put back to the starting message before it appears.
    m_collectLogDialog->setLogTips(LOG_TIPS_START);
    m_collectLogDialog->hide();
    placeOverWindow(m_collectLogDialog, QPoint(), true);
    // Collecting starts only once the window is placed and visible, so its progress can be seen
    // from the beginning.
    m_collectLogDialog->collectingLogsFun(0);
    m_collectLogDialog->showDialog();
}

// Passes a row of gates before the upload window opens: the report service, the user's consent,
// and the certificates. Each one that fails ends the call, so the order decides what the user is
// asked and when.
void MainWindow::slotUploadLog()
{
    if (m_uploadingLogsDialog == nullptr) {
        m_uploadingLogsDialog = new (std::nothrow) UploadingLogsDialog(this);
        if (m_uploadingLogsDialog == nullptr) {
            qInfo() << " m_uploadingLogsDialog is nullptr ";
            return;
        }
    }
    // Without a report service nothing can be reported: no consent, no
    // certificate check, no request.
    if (!m_uploadingLogsDialog->isVisible() && !m_uploadingLogsDialog->verifyingService()) {
        activateWindow();
        return;
    }
    if (!m_uploadingLogsDialog->readPrivacy(true)) {
        activateWindow();
        qInfo() << " readPrivacy is false";
        return;
    }
    // A window that is already open is just brought forward. Preparing it again would reset its
    // input and repeat the checks under the user's hands.
    if (m_uploadingLogsDialog->isVisible()) {
        m_uploadingLogsDialog->activateWindow();
        qInfo() << " m_uploadingLogsDialog is isVisible ";
        return;
    }
    if (!m_uploadingLogsDialog->verifyingCertificates()) {
        qInfo() << " verifyingCertificates is isVisible ";
        return;
    }
    m_uploadingLogsDialog->hide();
    // The window sits 50 scaled pixels lower than the other children: 100 at a rate of 2.
    placeOverWindow(m_uploadingLogsDialog, QPoint(0, qRound(50 * getCurrentRate(this))), true);
    m_uploadingLogsDialog->initInputAcc();
    m_uploadingLogsDialog->showDialog();
    // The network check comes last, when the window is up and can show its outcome.
    m_uploadingLogsDialog->verifyingNetwork();
}

// Opens the diagnosis window for the menu and for slotMulticastDiagnostics(), which tests
// m_checkDeviceInfoDialog afterwards because creating it can fail here.
void MainWindow::slotCheckDeviceInfo()
{
    qInfo() << "slotCheckDeviceInfo";
    if (m_checkDeviceInfoDialog == nullptr) {
        m_checkDeviceInfoDialog = new (std::nothrow) CheckDeviceInfoDialog(this, mShareServiceController);
        if (m_checkDeviceInfoDialog == nullptr) {
            return;
        }
        // The two connections form a round trip: the dialog asks for a lookup through
        // signalStartDiscoverIP, and the addresses emitted by HandleResolveIPResult() return
        // through signalDisCoverIP. Both are queued, so neither side runs inside the other's call.
        connect(this, &MainWindow::signalDisCoverIP, m_checkDeviceInfoDialog,
                &CheckDeviceInfoDialog::slotFinishDiscoverIP, Qt::QueuedConnection);
        connect(m_checkDeviceInfoDialog, &CheckDeviceInfoDialog::signalStartDiscoverIP, this,
                &MainWindow::slotStartDiscover, Qt::QueuedConnection);
    }
    // Resets the pages at each opening, since the dialog keeps those of its last run.
    m_checkDeviceInfoDialog->initDiagnosisPages();
    m_checkDeviceInfoDialog->hide();
    placeOverWindow(m_checkDeviceInfoDialog, QPoint(), true);
    m_checkDeviceInfoDialog->show();
}

void MainWindow::slotCustomService()
{
    // The toast comes first, to announce the browser before the address from the data
    // configuration is opened.
    slotShowCoustomErrorToast(HELP_TIP_OPEN_IN_BROWSER);
    asyncOpenUrl(QUrl(Config::GetInstance()->getDataConfig().supportUrl));
}

void MainWindow::on_pushButtonHelp_clicked()
{
    qInfo() << "on_pushButtonHelp_clicked";
    if (m_helpDialog == nullptr) {
        m_helpDialog = new (std::nothrow) HelpInterfaceDialog(this);
        if (m_helpDialog == nullptr) {
            return;
        }
    }
    m_helpDialog->hide();
    placeOverWindow(m_helpDialog, QPoint(), true);
    m_helpDialog->showDialog();
}

void MainWindow::on_pushButtonHelpMac_clicked()
{
    on_pushButtonHelp_clicked();
}

// Creates the tips dialog at first use, as a child of this window, which deletes it. The result
// can be null when memory runs out, so each caller tests it.
QHelpDialog *MainWindow::tipsDialog()
{
    if (m_tipsDialog == nullptr) {
        m_tipsDialog = new (std::nothrow) QHelpDialog(this);
    }
    return m_tipsDialog;
}

void MainWindow::slotShowCoustomErrorToast(int errCode)
{
    if (QHelpDialog *tips = tipsDialog()) {
        tips->SetTipsID(static_cast<HELPDIALOGBYOMTIPS>(errCode));
    }
}

// False when there is no dialog or the dialog did not take the code, so the caller can fall back
// on another message. The reconnecting flag is passed along because the dialog decides with it
// too.
bool MainWindow::showTipsByCode(device::nuvi::ShareAppErr code)
{
    QHelpDialog *tips = tipsDialog();
    return tips != nullptr && tips->showTipsByCode(static_cast<int>(code), m_isReconnecting);
}

void MainWindow::slotHideSettingMenu()
{
    // The menu may already have been closed by a second click on the button, so accept() is called
    // only while it is visible.
    if (m_settingMenuDialog != nullptr && m_settingMenuDialog->isVisible()) {
        m_settingMenuDialog->accept();
    }
}

// Changes the look of the button and nothing else: the stored upgrade flag stays as it is, which
// lets the about entry keep its own dot.
void MainWindow::setMoreButtonRedDot(bool on)
{
    setLookState(pushButtonMore, on ? "pushButtonMoreRed" : "pushButtonMore");
    update();
}

// Stores the choice, then sends a policy with sound on or off. Sound recognition runs only when
// the box is ticked during a share; ticked outside one, the policy asks for sound but recognition
// stays off.
void MainWindow::on_checkBoxMusic_clicked(bool on)
{
    qInfo() << "on_checkBoxMusic_clicked on = " << on;
    Config::GetInstance()->setClientPlay(on);
    device::nuvi::SharePolicy policy;
    policy.shareQuality = 1;
    policy.isCompatibility = true;
    if (on && m_isSharing) {
        // While sharing, the policy goes out before recognition starts; in the other cases below,
        // recognition is stopped first and the policy follows.
        policy.shareAudio = true;
        if (mShareServiceController != nullptr) {
            mShareServiceController->SetPolicy(policy);
        }
        AudioRecognitionChange(true);
        return;
    }
    AudioRecognitionChange(false);
    policy.shareAudio = on;
    if (mShareServiceController != nullptr) {
        mShareServiceController->SetPolicy(policy);
    }
}

void MainWindow::AudioRecognitionChange(bool on)
{
    if (m_audioRecognitionDialog == nullptr) {
        // Created without a parent, so this window does not delete it as a child. It is created
        // even when the call switches recognition off, and from then on it receives the audio hint
        // sent through signalShowInfoDialog.
        m_audioRecognitionDialog = new (std::nothrow) AudioRecognitionDialog(nullptr);
        if (m_audioRecognitionDialog == nullptr) {
            return;
        }
        connect(this, &MainWindow::signalShowInfoDialog, m_audioRecognitionDialog, &AudioRecognitionDialog::slotShowInfo,
                Qt::QueuedConnection);
    }
    m_audioRecognitionDialog->setAudioRecognitionThreadStates(on);
    qInfo() << "AudioRecognitionChange end";
}

void MainWindow::CheckWifiInterfaceStatus()
{
    if (!wifiQueryStub()) {
        qInfo() << "no WI_FI";
        return;
    }
    if (wifiInterfaceQueryStub() == 0) {
        qInfo() << "no WI_FI";
        return;
    }
    if (wifiQueryStub()) {
        qInfo() << "wifi close, ask for permision OPen";
        return;
    }
    qInfo() << "WifiInterface ok";
    emit signalOpenWifiDialog();
}

void MainWindow::slotOpenWifiDialog()
{
    qInfo() << "slotOpenWifiDialog ";
    // This dialog is not created on demand; without it the request is only logged.
    if (openWifiDialog == nullptr) {
        qInfo() << "openWifiDialog is Null";
        return;
    }
    auto place = [this]() { openWifiDialog->move(pos() + getBoxSize() - openWifiDialog->getBoxSize()); };
    place();
    openWifiDialog->resizeWindow();
    openWifiDialog->show();
    place();
    openWifiDialog->show();
}

void MainWindow::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    // close() passes through the window's close handling and does not end the program by itself;
    // slotExit() is the path that quits the event loop.
    close();
}

void MainWindow::on_pushButtonMin_clicked()
{
    qInfo() << "on_pushButtonMin_clicked";
    showMinimized();
}

void MainWindow::slotExit()
{
    // Set before anything else, so that code checking the flag sees the exit coming while the
    // window disappears. It is an atomic store, so other threads may read it.
    m_isExiting.store(true);
    // Gone from the screen at once; the service's stop runs after.
    hide();
    // Only asks the event loop to end: the rest of this call and its callers still finish first.
    QCoreApplication::exit(0);
}

// Trigger is a plain click. Both kinds of click restore the window, while other reasons, such as a
// request for the context menu, change nothing.
void MainWindow::systray_activated(QSystemTrayIcon::ActivationReason reason)
{
    qInfo() << "System Reason : " << reason;
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
        showNormal();
        activateWindow();
    }
}

// Counterpart of systray_activated() that brings up the privacy dialog instead and leaves the main
// window untouched.
void MainWindow::systray_activated_privacy(QSystemTrayIcon::ActivationReason reason)
{
    qInfo() << "systray_activated_privacy System Reason : " << reason;
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger) {
        return;
    }
    if (privacyDialog == nullptr) {
        qInfo() << "privacyDialog is null!";
        return;
    }
    privacyDialog->showNormal();
    privacyDialog->activateWindow();
}

// Meant for before the window is shown: setWindowFlags() hides a visible widget, which would then
// need another show().
void MainWindow::initMainWindowStyle(QWidget *box)
{
    initWindowStyle(box, gridLayoutMain);
    // The footer spacer below the box goes: the window is its box.
    removeFirstSpacer(gridLayoutMain);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Translucency is asked for only where it is supported; without that support the window keeps
    // an opaque background.
    if (Config::isTranslucentSupported()) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    pushButtonHelpMac->hide();
}

void MainWindow::initShadowEffects()
{
    // Each panel gets its own shadow. If one cannot be allocated, that panel stays without and the
    // loop goes on with the next.
    for (QWidget *panel : {widgetShareBody, mirrorControlBody, remotoControlBody}) {
        auto *shadow = new (std::nothrow) PanelShadow(panel);
        if (shadow == nullptr) {
            continue;
        }
        // With no offset the shadow spreads evenly to all sides. The colour is black with an alpha
        // of 60 out of 255, a little under a quarter opaque.
        shadow->setOffset(QPoint(0, 0));
        shadow->setColor(QColor(0, 0, 0, 60));
        shadow->setBlurRadius(5.0);
    }
}

// Judges the monitor under the window's centre, not the whole desktop. Exactly 800 x 600 still
// passes; CheckShowMirror() refuses a mirror below that.
bool MainWindow::isScreenLargeEnough()
{
    const QRect g = monitorAreaAt(geometry().center());
    return g.width() >= 800 && g.height() >= 600;
}

// Subtracting the centre of the window's own rect turns the monitor's centre into a top-left
// corner. On a 1920 x 1080 monitor at 0,0 the centre is 959,539; a window of 800 x 600 has 399,299
// and moves to 560,240.
void MainWindow::moveToScreenCenter()
{
    move(monitorAreaAt(geometry().center()).center() - rect().center());
}

QPoint MainWindow::currentScreenCenter()
{
    return monitorAreaAt(pos() + getBoxSize()).center();
}

// Lists the areas of the linked monitors with the primary one first, wherever the service put it:
// second B, primary A, third C gives A, B, C. Unlinked entries are left out, so the result can be
// empty.
std::vector<QRect> MainWindow::linkedMonitors()
{
    std::vector<QRect> monitors;
    for (const ShareAppScreenInfo &screen : m_screens) {
        if (screen.linkState != kMonitorLinked) {
            continue;
        }
        const QRect area(screen.x, screen.y, screen.width, screen.height);
        if (screen.screenType == device::nuvi::SHARE_SCREEN_PRIMARY) {
            monitors.insert(monitors.begin(), area);
        } else {
            monitors.push_back(area);
        }
    }
    return monitors;
}

// Allows one read at a time. Calls made during a read are remembered in a single flag, so five of
// them lead to one more read, which picks up the latest state.
void MainWindow::refreshScreens()
{
    if (mShareServiceController == nullptr || m_requests == nullptr) {
        return;
    }
    if (m_screensReading) {
        m_screensAgain = true;
        return;
    }
    m_screensReading = true;
    // The reading lambda captures this pointer alone and uses no member of the window; the members
    // are touched only by the second lambda, which receives the result.
    ShareServiceController *controller = mShareServiceController;
    using ScreenList = std::vector<ShareAppScreenInfo>;
    m_requests->request<ScreenList>(
        [controller]() {
            ScreenList screens;
            // A failed read may leave part of a list behind; clearing it makes the result plainly
            // empty.
            if (!controller->GetScreenInfo(screens)) {
                screens.clear();
            }
            return screens;
        },
        [this](const ScreenList &screens) {
            // Cleared before refreshScreens() can be called again below. If it were still set,
            // that call would only raise m_screensAgain and no new read would start.
            m_screensReading = false;
            takeScreens(screens);
            if (m_screensAgain) {
                m_screensAgain = false;
                refreshScreens();
            }
        });
}

void MainWindow::takeScreens(const std::vector<ShareAppScreenInfo> &screens)
{
    // Known once the engine lists a linked monitor: its first lists may
    // hold unlinked placeholders only.
    m_screens = screens;
    // Works from m_screens, so the new list has to be stored before this call.
    const std::vector<QRect> monitors = linkedMonitors();
    // True once: a first list holding only unlinked entries leaves it false, the next one with a
    // linked monitor makes it true. After that m_screensKnown stays set, even if a later list is
    // empty.
    const bool first = !m_screensKnown && !monitors.empty();
    m_screensKnown = m_screensKnown || first;
    // Handed over before the position check below, because monitorAreaAt() asks QZDialog and
    // should answer for the new monitors.
    QZDialog::setMonitorList(monitors);
    qInfo() << "screens read:" << static_cast<int>(screens.size()) << "linked:" << static_cast<int>(monitors.size());
    if (m_settingDialog != nullptr) {
        m_settingDialog->setScreens(screens);
    }
    // Onto one monitor once they are known; later, when a monitor added or
    // split leaves the window across two.
    const bool across = !monitorAreaAt(geometry().center()).contains(frameGeometry());
    // While m_mousePressed is set the window stays put, so it is not pulled away in the middle of
    // a drag.
    if ((first || across) && !m_mousePressed) {
        moveToScreenCenter();
    }
}

QRect MainWindow::monitorAreaAt(const QPoint &point)
{
    // The window and its dialogs share this one lookup, so they agree on where each monitor lies.
    return QZDialog::monitorAreaAt(point);
}

// Creates the timer at first use as a child of the window and connects it once; a second
// connection would advance the icon twice per tick.
void MainWindow::startShareLoadingTimer()
{
    if (m_shareLoadingTimer == nullptr) {
        m_shareLoadingTimer = new (std::nothrow) QTimer(this);
        if (m_shareLoadingTimer == nullptr) {
            return;
        }
        m_shareLoadingTimer->setInterval(MAIN_WINDOW_SHARE_FRAME_MS);
        connect(m_shareLoadingTimer, &QTimer::timeout, this, &MainWindow::updateLoadingIcon);
    }
    // A running timer starts over, so the next frame comes a full interval after this call.
    if (m_shareLoadingTimer->isActive()) {
        m_shareLoadingTimer->stop();
    }
    m_shareLoadingTimer->start();
}

// Without a timer no loading was ever started, so the call leaves the spinner and the icon alone.
// With one, the picture is reset even if the timer had already stopped.
void MainWindow::stopShareLoadingTimer()
{
    if (m_shareLoadingTimer == nullptr) {
        return;
    }
    if (m_shareLoadingTimer->isActive()) {
        m_shareLoadingTimer->stop();
    }
    // With a spinner, stopping it ends the animation; without one, the frame last drawn is an icon
    // on the stop button and has to be removed there.
    if (m_shareSpinner != nullptr) {
        m_shareSpinner->stop();
    } else {
        pushButtonStop->setIcon(QIcon());
    }
}
