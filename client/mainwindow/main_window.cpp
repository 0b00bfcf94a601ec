/*
 * The main window's construction, the start-up that follows the privacy
 * statement, and the connection flow: from a complete code, a code found by
 * the ultrasound scan, an endpoint address or a reconnect to the connected
 * state, with the connect time-out and the page states and their texts.
 */
#include "main_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTransform>
#include <QtConcurrent>

#include <new>

#include "audio_recognition_dialog.h"
#include "config.h"
#include "control_windows.h"
#include "help_windows.h"
#include "main_window_events.h"
#include "monitor_watch.h"
#include "open_wifi_dialog.h"
#include "share_request_worker.h"
#include "share_spinner.h"
#include "tray_icon.h"

using device::nuvi::ShareServiceController;

namespace {

// Underline of a code cell once setProjectionCode() has filled it. The height limit is a fixed
// pixel and is not multiplied by the window's rate.
const char *const kLineGrey = "QFrame{background-color:#B7B7B7;border:none;max-height:1px;border-radius: 1.09px;}";
// A single picture; slotTimerConnectingUpdate() makes the animation by turning it.
const char *const kSpinnerPicture = ":/image/images/31.png";

}  // namespace

// The order matters. The request worker and the tray icon exist before initTimers(), because
// resetToCodeEntry() uses both, and before initSignalSlot(), which hands the worker to the
// settings dialog. Objects made with nothrow may be null, so later code tests them before use.
MainWindow::MainWindow(ShareServiceController *controller, QWidget *parent)
    : QZDialog(parent), mShareServiceController(controller)
{
    RegisterMainWindowEventTypes();
    m_requests = new (std::nothrow) ShareRequestWorker(this);
    // From here on QZDialog can place other windows on the monitor under this window's centre.
    QZDialog::setPlacementAnchor(this);
    setupUi(this);
    m_trayIcon = new (std::nothrow) TrayIcon(this);
    initMainWindowStyle(widgetWindow);
    setWindowIcon(QIcon(QStringLiteral(":image/images/100.ico")));
    initShadowEffects();
    horizontalSliderVolume->installEventFilter(this);
    initTimers();
    setTlsInfo(true);
    // Only records the unscaled sizes. The resizeWindow() call further down applies the rate, so
    // it has to come after this one.
    initScale();
    pushButtonTest->hide();
    initSignalSlot();
    // Hidden before the first scaling, so a window fitted to its screen does
    // not keep room for it.
    ultrasonicWave->hide();
    resizeWindow();
    // What the code page takes.
    const QString codeTip = tr("The projection code the endpoint shows: 8 letters or digits, or 6.\n"
                               "An IP address is not taken here.");
    labelTipEnterCode->setToolTip(codeTip);
    widgetPasswordShow->setToolTip(codeTip);
    // The screen list is kept from the last answer and read again when the
    // X server's monitors change.
    auto watchScreen = [this](QScreen *screen) {
        // The screen is the sender and this window the receiver, so the connection ends by itself
        // when either is destroyed.
        connect(screen, &QScreen::geometryChanged, this, &MainWindow::refreshScreens);
    };
    for (QScreen *screen : QGuiApplication::screens()) {
        watchScreen(screen);
    }
    // A screen plugged in later needs its own geometry connection as well. The helper is captured
    // by value because the local one is gone when this runs.
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen *screen) {
        watchScreen(screen);
        refreshScreens();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &MainWindow::refreshScreens);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &MainWindow::refreshScreens);
    // A monitor added to one output is no Qt screen: the X server's notice.
    m_monitorWatch = std::make_unique<MonitorWatch>([this]() { refreshScreens(); });
    // First reading of the list; from now on the connections above and the monitor watch repeat
    // it.
    refreshScreens();
    // With translucency the window keeps its flexible size. Without it the code below fixes the
    // window tightly around its box.
    if (Config::isTranslucentSupported()) {
        return;
    }
    adjustSize();
    qInfo() << "showDialog" << size() << widgetWindow->size();
    const QMargins m = gridLayoutMain->contentsMargins();
    // The height is the box plus the layout's top and bottom margins: a box of 500 with margins of
    // 10 and 10 gives 520. adjustSize() must run first, or the box would still have its height
    // from before the layout.
    setFixedSize(width(), widgetWindow->height() + m.top() + m.bottom());
    qInfo() << "setFixedSize" << size() << widgetWindow->size();
}

// Needs the widgets of setupUi(), the worker and the tray icon. It also fills the cell arrays,
// which setProjectionCode() and connectionProcess() dereference without a test.
void MainWindow::initTimers()
{
    // Limits how soon the share button can be used again: its time-out enables the button.
    m_sendTimer = new (std::nothrow) QTimer(this);
    if (m_sendTimer != nullptr) {
        m_sendTimer->setSingleShot(true);
        m_sendTimer->setInterval(MAIN_WINDOW_SEND_LOCK_MS);
        connect(m_sendTimer, &QTimer::timeout, this, &MainWindow::slotTimerSendTimeout);
    }
    // Started with each code lookup and stopped by dealOnConnect(). If it runs out,
    // slotTimerConnectTimeout() gives the attempt up.
    m_connectTimer = new (std::nothrow) QTimer(this);
    if (m_connectTimer != nullptr) {
        m_connectTimer->setSingleShot(true);
        m_connectTimer->setInterval(MAIN_WINDOW_CONNECT_TIMEOUT_MS);
        connect(m_connectTimer, &QTimer::timeout, this, &MainWindow::slotTimerConnectTimeout);
    }
    QLabel *labels[8] = {labelNumShow1, labelNumShow2, labelNumShow3, labelNumShow4,
                         labelNumShow5, labelNumShow6, labelNumShow7, labelNumShow8};
    // The names skip lineNumShow5, so from the fifth cell on the numbers differ by one: index 4
    // pairs labelNumShow5 with lineNumShow6. Keep the pairs by index, not by name.
    QFrame *lines[8] = {lineNumShow1, lineNumShow2, lineNumShow3, lineNumShow4,
                        lineNumShow6, lineNumShow7, lineNumShow8, lineNumShow9};
    for (int i = 0; i < 8; ++i) {
        m_codeLabels[i] = labels[i];
        m_codeLines[i] = lines[i];
    }
    // The DOVI tip's link opens the help at the DOVI-error question; one
    // connection for the window's life.
    connect(labelDOVITips, &QLabel::linkActivated, this, [this](const QString &) {
        // Opens the help first and then calls the slots of its own buttons, so the dialog goes
        // through the same steps as by hand. The test covers a dialog that does not exist.
        on_pushButtonHelp_clicked();
        if (m_helpDialog != nullptr) {
            m_helpDialog->on_pushButtonFAQSList_clicked();
            m_helpDialog->on_pushButtonQSBYOMError_clicked();
        }
    });
    // Brings the pages, flags and stored connection state to their unconnected start values, and
    // may already post the start of the ultrasound scan.
    resetToCodeEntry();
    on_pushButtonClear_clicked();
    pushButtonLeaveTheMeeting->hide();
    stopConnectingWait();
    if (m_inputAssociationList == nullptr) {
        m_inputAssociationList = new (std::nothrow) InputAssociationDialog(this);
        if (m_inputAssociationList != nullptr) {
            connect(m_inputAssociationList, &InputAssociationDialog::codePreview, this, &MainWindow::showCodePreview);
            connect(m_inputAssociationList, &InputAssociationDialog::placeRequested, this,
                    &MainWindow::moveAssociationDialog);
            // A chosen row counts as fully typed.
            connect(m_inputAssociationList, &InputAssociationDialog::codeChosen, this, [this](const QString &code) {
                // setProjectionCode() ignores a code while m_codeIndex differs from m_codeLength,
                // so the index is raised before the call.
                m_codeIndex = m_codeLength;
                setProjectionCode(code);
            });
            m_inputAssociationList->hide();
        }
    }
}

// Events are reported on other threads, so most connections are explicitly queued: the arguments
// are copied and the slot runs later in the receiver's event loop, even when the signal was
// emitted on the GUI thread.
void MainWindow::initSignalSlot()
{
    if (m_settingDialog == nullptr) {
        m_settingDialog = new (std::nothrow) SettingDialog(this, mShareServiceController);
        if (m_settingDialog != nullptr) {
            // Registers the short alias too, so that a lookup by name finds the type. Registering
            // a type again does no harm.
            qRegisterMetaType<ShareAppScreenType>("ShareAppScreenType");
            connect(this, &MainWindow::signalQuit, m_settingDialog, &SettingDialog::slotDisconnect);
            connect(this, &MainWindow::signalDeviceTypeIsSupportMouse, m_settingDialog,
                    &SettingDialog::slotDeviceTypeIsSupportMouse, Qt::QueuedConnection);
            connect(this, &MainWindow::signalMouseSupportChoice, m_settingDialog,
                    &SettingDialog::slotSetIsSupportMouseChoice, Qt::QueuedConnection);
            connect(this, &MainWindow::signalSnapshotFinish, m_settingDialog, &SettingDialog::slotUpdateSnapshot,
                    Qt::QueuedConnection);
            connect(this, &MainWindow::signalSnapshotFailed, m_settingDialog, &SettingDialog::slotSnapshotFailed,
                    Qt::QueuedConnection);
            // dealOnConnect() emits this signal, so an open settings dialog closes when a
            // connection is made.
            connect(this, &MainWindow::signalCloseWndows, m_settingDialog, &QWidget::close);
            // The dialog shares the window's worker, which may be null when its allocation failed.
            m_settingDialog->setRequestWorker(m_requests);
            connect(m_settingDialog, &SettingDialog::screensWanted, this, &MainWindow::refreshScreens);
            m_settingDialog->hide();
        }
    }
    // The screen thumbnails live as long as the window: every normal exit
    // of the program ends the window's life.
    connect(this, &QObject::destroyed, []() { RemoveSettingThumbnails(); });
    // Each of these slots changes widgets, which is allowed on the GUI thread only; a direct
    // connection would run them on the emitting thread.
    connect(this, &MainWindow::signalMuteIsOpen, this, &MainWindow::slotShowMuteWindow, Qt::QueuedConnection);
    connect(this, &MainWindow::signalVideoIsOpen, this, &MainWindow::slotShowVideoWindow, Qt::QueuedConnection);
    connect(this, &MainWindow::signalVoiceIsOpen, this, &MainWindow::slotShowMuteVoiceWindow, Qt::QueuedConnection);
    connect(this, &MainWindow::signalSetVolume, this, &MainWindow::slotSetValumeValue, Qt::QueuedConnection);
    connect(this, &MainWindow::signalRemoteControlWindow, this, &MainWindow::slotShowRemoteControlWindow,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signalRemoteDeviceCapabilitys, this, &MainWindow::slotRemoteDeviceCapabilitys,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signalRemoteMirrorControlStatusChange, this,
            &MainWindow::slotControlStatusChangecloseMirror, Qt::QueuedConnection);

    qRegisterMetaType<ViewSize>("ViewSize");
    qRegisterMetaType<ShareAppCastClientInfo>("ShareAppCastClientInfo");
    // The list is a type of its own for Qt, so registering its element is not enough.
    qRegisterMetaType<QList<ShareAppCastClientInfo>>("QList<ShareAppCastClientInfo>");
    qRegisterMetaType<ShareAppCastAuthInfo>("ShareAppCastAuthInfo");

    connect(this, &MainWindow::signalStartReverseShareingResult, this, &MainWindow::slotStartReverseShareingResult,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signalStopReverseSharingResult, this, &MainWindow::slotStopReverseSharingResult,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signalOnMirrorControlAuthResult, this, &MainWindow::slotOnMirrorControlAuthResult,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signalOnOnMirrorStatusChanged, this, &MainWindow::slotOnMirrorStatusChanged,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signalOnUltrasoundScanResult, this, &MainWindow::slotOnUltrasoundScanResult,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signalOnMirrorAuth, this, &MainWindow::slotOnMirrorAuth, Qt::QueuedConnection);
    connect(this, &MainWindow::signalOnMirrorAuthList, this, &MainWindow::slotOnMirrorAuthList, Qt::QueuedConnection);
    connect(this, &MainWindow::signalShowMirrorControlWindow, this, &MainWindow::slotShowMirrorControlWindow,
            Qt::QueuedConnection);
}

// Returns true when the start-up has run, at once or after the statement was accepted, and false
// when it was not.
bool MainWindow::checkPrivacyAndInit()
{
    const ConfigData data = Config::GetInstance()->getDataConfig();
    if (data.agreedVersion < 2 && data.userAgreedVersion != QLatin1String("0.0.0.0")) {
        initAll();
        return true;
    }
    return showPrivacyStatementdialog();
}

// Blocks in exec() until the user decides. Only acceptance leads to initAll(); after a refusal or
// a failed creation none of the start-up has run.
bool MainWindow::showPrivacyStatementdialog()
{
    privacyDialog = new (std::nothrow) privacyStatementdialog(this);
    if (privacyDialog == nullptr || privacyDialog->isVisible()) {
        qInfo() << "Create privacyStatementdialog  Filed";
        return false;
    }
    privacyDialog->showPage(2);
    privacyDialog->setAgreeButtonsVisible(true);
    privacyDialog->hide();
    // getBoxSize() returns the centre of the box, not its size, so the difference is the window's
    // position: a screen centre of (960, 540) and a box centre of (300, 200) give (660, 340).
    auto centre = [this]() {
        const QPoint target = getCurrentScreenRect();
        privacyDialog->move(target - privacyDialog->getBoxSize());
    };
    centre();
    privacyDialog->resizeWindow();
    privacyDialog->setAttribute(Qt::WA_ShowModal, true);
    // Shown before exec() so that the second centring works with the geometry left by scaling and
    // layout; the first one was computed before resizeWindow() could change the box.
    privacyDialog->show();
    centre();
    if (m_trayIcon != nullptr) {
        // While the statement is open, clicks on the tray icon go to a slot of their own and the
        // menu is empty, so the main window's functions cannot be reached from there.
        connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::systray_activated_privacy);
        m_trayIcon->setMenuType(0);
        m_trayIcon->show();
    }
    if (privacyDialog->exec() != QDialog::Accepted) {
        return false;
    }
    // exec() has returned, so the dialog can be deleted directly; clearing the pointer keeps later
    // code from using it.
    delete privacyDialog;
    privacyDialog = nullptr;
    if (m_trayIcon != nullptr) {
        m_trayIcon->setMenuType(1);
    }
    initAll();
    return true;
}

// The start-up proper, reached from both privacy paths: it shows the window, starts the network
// check in the background and updates the stored versions.
void MainWindow::initAll()
{
    if (m_trayIcon != nullptr) {
        // Drops every connection from the icon's signals, including the one made for the privacy
        // statement; otherwise one click would run both slots. A connection to the icon made
        // before this point has to be made again afterwards.
        m_trayIcon->disconnect();
        connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::systray_activated);
    }
    showNormal();
    activateWindow();
    qInfo() << " CheckWifiInterfaceStatus init";
    // Created and connected before the check below starts, so a signalOpenWifiDialog raised from
    // then on finds its receiver.
    if (openWifiDialog == nullptr) {
        openWifiDialog = new (std::nothrow) OpenWifiDialog(this);
        if (openWifiDialog != nullptr) {
            connect(this, &MainWindow::signalOpenWifiDialog, this, &MainWindow::slotOpenWifiDialog);
        }
    }
    // Runs on a pool thread and uses this window, so the window must outlive the task. The stored
    // future is the means to wait for its end.
    m_wifiCheck = QtConcurrent::run([this]() {
        qInfo() << " CheckWifiInterfaceStatus start";
        CheckWifiInterfaceStatus();
    });

    Config *config = Config::GetInstance();
    const StateData state = config->getStateData();
    // When the stored version does not count as newer, it is set to the running client's and the
    // checked mark is cleared with it, so the mark does not outlast the version it was set for.
    if (!isVersionNewer(state.upgradeVersion, QStringLiteral(MAIN_WINDOW_CLIENT_VERSION))) {
        config->setUpgradeVersion(QStringLiteral(MAIN_WINDOW_CLIENT_VERSION));
        config->setUpgradeChecked(false);
    }
    // A stored 0 becomes 1 and a 1 stays 1; values from 2 up are left alone.
    if (config->getDataConfig().agreedVersion < 2) {
        config->setSystemValue(QStringLiteral("agreed-version"), 1);
    }
    // Only logged. The icon is shown regardless, since Qt adds it by itself when a tray appears
    // later.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qWarning() << "system tray is unavailable";
    }
    if (m_trayIcon != nullptr) {
        m_trayIcon->show();
    }
}

// Common end of typing a code and choosing one: collects the cells, shows the waiting state and
// starts the lookup.
void MainWindow::connectionProcess()
{
    // The threshold is compared with the index, not with the number of characters: in six-digit
    // mode an index of 6 still returns and 7 goes on.
    const int end = m_isSixDigitCode ? 7 : 8;
    if (m_codeIndex < end) {
        return;
    }
    QString code;
    for (QLabel *label : m_codeLabels) {
        // Tests the label's own hidden flag, which unlike isVisible() does not depend on the page
        // or window being shown. An unused cell holds a NUL character, so it must be hidden to
        // stay out of the code.
        if (!label->isHidden()) {
            code += label->text();
        }
    }
    // Kept for slotReconnect(), which repeats the lookup after the cells have been cleared.
    m_lastCode = code;
    startConnectingWait();
    if (m_inputAssociationList != nullptr) {
        m_inputAssociationList->hide();
    }
    setTlsInfo(true);
    qInfo() << "start discover";
    if (mShareServiceController == nullptr) {
        return;
    }
    // Puts back the start values before the new endpoint reports its own; a leftover
    // mirror-control flag would make showReadyToShare() choose the wrong page.
    m_maxRangeValue = 21;
    m_remoteDevCap.isSupportDOVI = 0;
    m_remoteDevCap.isSupportMirrorControl = 0;
    discoverCode(code);
    updateCodeLengthView();
}

// The controller must not be null; both callers test it first. Without a configured lookup address
// the service gets an empty address and port 0.
void MainWindow::discoverCode(const QString &code)
{
    const ZwuData zwu = Config::GetInstance()->getZwuData();
    if (zwu.zwuAddress.isEmpty()) {
        qInfo() << "Enter the online projection screen[Not support ZWU].";
        mShareServiceController->Discover(code.toStdString(), std::string(), 0);
    } else {
        qInfo() << "Enter the online projection screen.";
        mShareServiceController->Discover(code.toStdString(), zwu.zwuAddress.toStdString(),
                                          static_cast<int>(zwu.zwuPort));
    }
    if (m_connectTimer != nullptr) {
        // Starting a running timer restarts it, so a repeated lookup gets the full time again.
        m_connectTimer->start();
    }
}

// Fills all eight cells and connects at once. Does nothing unless the index says the code is
// complete.
void MainWindow::setProjectionCode(const QString &code)
{
    if (m_codeIndex != m_codeLength) {
        return;
    }
    const QString style = QStringLiteral("font-family:") + m_fontFamily +
                          QStringLiteral(";font-size:%1px;").arg(static_cast<int>(m_codeFontSize * m_currentRate));
    // Cells beyond the code's end get a NUL character: for a code of six, cells 0 to 5 show it and
    // 6 and 7 are blanked. The font size is truncated, so 30 at a rate of 1.25 gives 37.
    for (int i = 0; i < 8; ++i) {
        m_codeLabels[i]->setText(i < code.size() ? QString(code.at(i)) : QString(QChar(0)));
        m_codeLabels[i]->setStyleSheet(style);
        m_codeLines[i]->setStyleSheet(QString::fromLatin1(kLineGrey));
    }
    connectionProcess();
}

// Connects with the code heard by the scan and bypasses the cells, so it does its own waiting
// state, lookup and timer start.
void MainWindow::on_projectionCode_clicked()
{
    qInfo() << "on_projectionCode_clicked.";
    // A running animation means an attempt is under way; a second click must not start another
    // lookup.
    if (m_connectingTimer != nullptr && m_connectingTimer->isActive()) {
        qInfo() << "Connectting...";
        return;
    }
    startConnectingWait();
    if (m_inputAssociationList != nullptr) {
        m_inputAssociationList->hide();
    }
    // Makes a later reconnect use this code and not the one typed before.
    m_lastCode = m_ultrasoundCode;
    if (mShareServiceController != nullptr) {
        const ZwuData zwu = Config::GetInstance()->getZwuData();
        mShareServiceController->Discover(m_ultrasoundCode.toStdString(), zwu.zwuAddress.toStdString(),
                                          static_cast<int>(zwu.zwuPort));
        if (m_connectTimer != nullptr) {
            m_connectTimer->start();
        }
    }
    qInfo() << "Ultrasound connect!";
}

// Path for an endpoint address, resolved instead of looked up as a code. An empty address still
// sets the network mode and then ends.
void MainWindow::slotStartDiscover(QString address)
{
    if (mShareServiceController == nullptr) {
        qInfo() << "mShareServiceController is null";
        return;
    }
    mShareServiceController->NuviSetNetWorkMode(0);
    if (address.isEmpty()) {
        return;
    }
    const ZwuData zwu = Config::GetInstance()->getZwuData();
    if (!zwu.zwuAddress.isEmpty()) {
        qInfo() << "Enter projection screen.";
        mShareServiceController->ResolveIP(address.toStdString(), zwu.zwuAddress.toStdString(),
                                           static_cast<int>(zwu.zwuPort));
    } else {
        mShareServiceController->ResolveIP(address.toStdString(), std::string(), 0);
    }
}

void MainWindow::slotReconnect(bool withoutCertificateCheck)
{
    qInfo() << " slotReconnect isSetSTL : " << withoutCertificateCheck;
    if (mShareServiceController == nullptr) {
        qInfo() << "mShareServiceController is null";
        return;
    }
    // Trusting a certificate pins it for its endpoint's address; checking
    // stays on.
    if (withoutCertificateCheck && !m_trustFingerprint.empty()) {
        // The result is only logged: the retry goes ahead either way and the certificate check
        // decides again. With no stored fingerprint nothing is pinned.
        const int ret = mShareServiceController->SetTrustedCertificate(m_trustAddress, m_trustFingerprint);
        qInfo() << "pin the trusted certificate, ret =" << ret;
    }
    // The same lookup as the first attempt: a code that only the lookup
    // service resolves would otherwise lead to another address. The page
    // says so until the result.
    startConnectingWait();
    discoverCode(m_lastCode);
}

// Ends the attempt at the service before dealError() changes the page. Stopping the single-shot
// timer matters only when the slot is called directly.
void MainWindow::slotTimerConnectTimeout()
{
    if (m_connectTimer != nullptr) {
        m_connectTimer->stop();
    }
    if (mShareServiceController != nullptr) {
        mShareServiceController->Disconnect();
    }
    qInfo() << "connect error";
    dealError(device::nuvi::SHARE_ERR_CONNECT);
}

void MainWindow::slotTimerSendTimeout()
{
    pushButtonStop->setEnabled(true);
}

// Moves from waiting to connected. The attempt's timer and animation end here, and the name and
// flags are set before the page is drawn from them.
void MainWindow::dealOnConnect(const std::string &deviceText)
{
    emit signalCloseWndows();
    Config *config = Config::GetInstance();
    config->setConnected(true);
    if (checkUltrasonicWaveCapability()) {
        if (mShareServiceController != nullptr && m_requests != nullptr) {
            ShareServiceController *c = mShareServiceController;
            // Posted to the worker so that the GUI thread does not wait for the call. The job
            // holds only the controller's pointer, so the controller must outlive it.
            // resetToCodeEntry() starts the scan again.
            m_requests->post([c]() { (void)c->StopUltrasoundScan(); });
        }
        dismissUltrasonicShareCode();
    }
    qInfo() << "recv msg from EvtHandler";
    stopConnectingWait();
    if (m_connectTimer != nullptr) {
        // Left running, it would later disconnect the connection just made.
        m_connectTimer->stop();
    }
    on_pushButtonClear_clicked();
    if (mShareServiceController != nullptr) {
        const bool choice = config->getDataConfig().cursorChoice != 0;
        // A stored cursor choice of 0 sends 255, any other value sends 252.
        mShareServiceController->SetMouseShape(static_cast<device::nuvi::ShareMouseShape>(choice ? 252 : 255));
    }
    m_deviceName = QString::fromStdString(deviceText);
    // Cleared before showReadyToShare(), which would otherwise write the reconnecting text over
    // the connected one.
    m_isReconnecting = false;
    showReadyToShare();
    m_isSharing = false;
    m_isMirror = false;
}

// The ready and the sharing state use the same widgets; only their texts and object names change,
// and the style sheet picks the look by name.
void MainWindow::showReadyToShare()
{
    stopShareLoadingTimer();
    stackedWidget_2->setCurrentIndex(m_remoteDevCap.isSupportMirrorControl != 0 ? 1 : 0);
    stackedWidget->setCurrentIndex(1);
    labelShowResultStop->setText(tr("Device Connected"));
    setLookState(labelShowResultStop, "labelShowResultShare");
    setLookState(labelStop, "labelShare");
    pushButtonStop->setText(tr("Share"));
    setLookState(pushButtonStop, "pushButtonShare");
    checkBoxMusic->setChecked(Config::GetInstance()->getDataConfig().clientplay);
    updateConnectLabel();
    // Must follow the normal text and precede updateTrayToolTip(), which copies the label.
    if (m_isReconnecting) {
        labelShowResultStop->setText(tr("Reconnecting..."));
    }
    updateTrayToolTip();
    update();
}

// Leaves m_isSharing to the caller; showReconnectState() relies on that flag to restore the right
// text after a reconnect.
void MainWindow::showSharingState()
{
    stopShareLoadingTimer();
    stackedWidget->setCurrentIndex(1);
    stackedWidget_2->setCurrentIndex(m_remoteDevCap.isSupportMirrorControl != 0 ? 1 : 0);
    pushButtonStop->setText(tr("Stop Share"));
    setLookState(pushButtonStop, "pushButtonStop");
    labelShowResultStop->setText(tr("Sharing"));
    setLookState(labelShowResultStop, "labelShowResultStop");
    setLookState(labelStop, "labelStop");
    checkBoxMusic->setChecked(Config::GetInstance()->getDataConfig().clientplay);
    updateConnectLabel();
    if (m_isReconnecting) {
        labelShowResultStop->setText(tr("Reconnecting..."));
    }
    updateTrayToolTip();
    update();
    m_isMirror = false;
}

// Returns to the unconnected state from any other, and is also used once during construction.
void MainWindow::resetToCodeEntry()
{
    stopShareLoadingTimer();
    stackedWidget_2->setCurrentIndex(0);
    m_isSharing = false;
    // Set before updateTrayToolTip(), which takes page 0 as not connected.
    stackedWidget->setCurrentIndex(0);
    widgetDOVITips->hide();
    m_isMirror = false;
    // Called directly, as if the answer to a stop request had arrived, so reverse sharing is
    // closed along the same path.
    slotStopReverseSharingResult(0);
    m_castAuthInfo = ShareAppCastAuthInfo{};
    m_isReconnecting = false;
    updateTrayToolTip();
    Config::GetInstance()->setConnected(false);
    // No scan is started while the program is exiting; otherwise it resumes, since dealOnConnect()
    // stopped it.
    if (!exiting() && checkUltrasonicWaveCapability() && mShareServiceController != nullptr && m_requests != nullptr) {
        ShareServiceController *c = mShareServiceController;
        m_requests->post([c]() { (void)c->StartUltrasoundScan(); });
    }
}

void MainWindow::showReconnectState(bool reconnecting)
{
    qInfo() << "showReconnectState reconnecting =" << reconnecting;
    // Repeated notices change nothing, and a late one cannot write over the code page's state.
    if (stackedWidget->currentIndex() == 0 || reconnecting == m_isReconnecting) {
        return;  // not connected, or no change
    }
    m_isReconnecting = reconnecting;
    if (reconnecting) {
        labelShowResultStop->setText(tr("Reconnecting..."));
    } else {
        labelShowResultStop->setText(m_isSharing ? tr("Sharing") : tr("Device Connected"));
    }
    updateTrayToolTip();
}

// Takes the state from the page and the label, so it has to be called after both are up to date.
void MainWindow::updateTrayToolTip()
{
    if (m_trayIcon == nullptr) {
        return;
    }
    const QString state = stackedWidget->currentIndex() == 0 ? tr("Not connected") : labelShowResultStop->text();
    m_trayIcon->setToolTip(QCoreApplication::translate("TrayIcon", "Pontivar") + QStringLiteral(" - ") + state);
}

// Shows the device name shortened to the label's width, with the full name as a tool tip when it
// was cut.
void MainWindow::updateConnectLabel()
{
    const QString title = tr("Connect: %1").arg(m_deviceName);
    QFont font = labelConnectID->font();
    // Measured at the scaled size: 16 at a rate of 1.25 is 20 pixels.
    font.setPixelSize(static_cast<int>(16 * m_currentRate));
    const QFontMetrics metrics(font);
    const int width = labelConnectID->width();
    QString shown = title;
    QString tip;
    // The extra letter is a reserve. With a title of 200 pixels and a letter of 10, a label of 210
    // shortens the text and one of 211 shows it whole.
    if (width <= metrics.horizontalAdvance(title + QLatin1Char('A'))) {
        shown = metrics.elidedText(title, Qt::ElideRight, width);
        QString line;
        for (const QChar c : title) {
            line += c;
            // Breaks the tip into lines of about the label's width. With a width of 100 and
            // letters of 10 a line ends after 9 characters, so 25 characters give lines of 9, 9
            // and 7.
            if (metrics.horizontalAdvance(line + QLatin1Char('A')) >= width) {
                tip += line + QLatin1Char('\n');
                line.clear();
            }
        }
        tip += line;
        labelConnectID->setStyleSheet(
            QStringLiteral("QToolTip{border:0px solid #CCCCCC;background-color: #F3F3F3;font-size:%1px;}")
                .arg(static_cast<int>(12 * m_currentRate)));
    }
    // An empty tip removes the one left by an earlier, longer name.
    labelConnectID->setToolTip(tip);
    repolish(labelConnectID);
    // Set after repolishing, because applying the style sheet again can replace the font.
    labelConnectID->setFont(font);
    labelConnectID->setText(shown);
}

void MainWindow::slotTimerConnectingUpdate()
{
    const QPixmap picture(QString::fromLatin1(kSpinnerPicture));
    QPixmap scaled = picture.scaled(labelWaitSign->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QTransform turn;
    // Frames 0 to 3 stand for 0, 90, 180 and 270 degrees. Each turn starts from the unturned
    // picture, so no loss builds up.
    turn.rotate(90.0 * m_connectingFrame);
    labelWaitSign->setPixmap(scaled.transformed(turn, Qt::SmoothTransformation));
    m_connectingFrame = (m_connectingFrame + 1) % 4;
}

void MainWindow::updateLoadingIcon()
{
    // The frames are read once and shown by a child of the button, so a
    // frame repaints only the icon's place.
    if (m_shareSpinner == nullptr) {
        QStringList paths;
        for (int i = 0; i < MAIN_WINDOW_LOADING_FRAMES; ++i) {
            paths.append(QStringLiteral(":/image/images/loading%1.png").arg(i));
        }
        // The button is the parent and deletes the spinner. If the allocation fails, the frame
        // stays where it is and the next call tries again.
        m_shareSpinner = new (std::nothrow) ShareSpinner(pushButtonStop, paths);
        if (m_shareSpinner == nullptr) {
            return;
        }
    }
    m_shareSpinner->showFrame(m_shareLoadingFrame);
    m_shareLoadingFrame = (m_shareLoadingFrame + 1) % MAIN_WINDOW_LOADING_FRAMES;
}

// Qt does not evaluate style rules again when an object name changes; removing and applying the
// style forces it.
void MainWindow::repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// Uses the object name as the state that style rules select on. After a change the widget can no
// longer be found under its former name, only through its pointer. An unchanged name returns early
// and saves the repolish.
void MainWindow::setLookState(QWidget *w, const char *name)
{
    if (w->objectName() == QLatin1String(name)) {
        return;
    }
    w->setObjectName(QLatin1String(name));
    repolish(w);
}
