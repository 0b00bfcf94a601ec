/*
 * Window-system events of the main window (its posted events first, state
 * and activation changes, keys, the keypad, mouse moves, showing and
 * rescaling), its event filters, closing with the exit question, and the
 * shut-down: the exit protection that takes the endpoint connection down
 * within a bound, and the destructor.
 */
#include "main_window.h"
#include "monitor_watch.h"

#include <QCloseEvent>
#include <QDebug>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTimer>

#include "audio_recognition_dialog.h"
#include "config.h"
#include "control_windows.h"
#include "check_device_info_dialog.h"
#include "error_dialog.h"
#include "exit_confirm_dialog.h"
#include "notify_ui_event.h"
#include "open_wifi_dialog.h"
#include "share_request_worker.h"
#include "tray_icon.h"

// The order matters: the held report first, then the window's own posted events, then Qt's. A
// posted event that was handled ends here, while state changes and activation are acted on and
// still passed to the base class.
bool MainWindow::event(QEvent *e)
{
    // A held report runs before any report or call queued after it.
    if (m_heldNotice && isNotice(e)) {
        runHeldNotice();
    }
    if (CustomEventA(e) || CustomEventB(e)) {
        return true;
    }
    if (e->type() == QEvent::WindowStateChange) {
        qInfo() << "Current States" << windowState();
        // The title has text just while the window is minimised, where the task bar shows it;
        // otherwise it is a single blank.
        setWindowTitle((windowState() & Qt::WindowMinimized) ? QStringLiteral("Pontivar") : QStringLiteral(" "));
        // When the main window returns to its normal state, a visible mirror window is restored
        // and raised along with it.
        if (windowState() == Qt::WindowNoState && m_mirrorShowDialog != nullptr && m_mirrorShowDialog->isVisible()) {
            m_mirrorShowDialog->showNormal();
            m_mirrorShowDialog->raise();
        }
    } else if (e->type() == QEvent::WindowActivate) {
        // An activation still on its way when the window was hidden to the
        // tray does not bring it back.
        if (isVisible()) {
            showNormal();
        }
        if (!checkUltrasonicWaveCapability()) {
            dismissUltrasonicShareCode();
        }
    }
    return QZDialog::event(e);
}

// Keys are ignored during a connection attempt, while the error toast is visible and on pages
// other than the first. The on-screen keypad obeys the same conditions, because its buttons arrive
// here as key events.
void MainWindow::keyPressEvent(QKeyEvent *e)
{
    if ((m_connectingTimer != nullptr && m_connectingTimer->isActive()) ||
        (m_errorDialog != nullptr && m_errorDialog->isVisible()) || stackedWidget->currentIndex() != 0) {
        return;
    }
    qInfo() << " keyPressEvent ";
    const int key = e->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        // An empty string asks inputCodeDigit to delete. connectionProcess is not called on this
        // path, so deleting does not trigger a connection.
        inputCodeDigit(QString());
        return;
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        // Qt numbers these keys by their Latin-1 upper-case characters, so the key converts
        // directly: Key_A is 0x41 and gives "A", whether or not Shift was held.
        inputCodeDigit(QString(QChar(key)));
        connectionProcess();
    }
}

// The event can live on the stack because sendEvent delivers it before returning and does not take
// ownership, as postEvent would.
void MainWindow::sendKeypadKey(int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1);
    QCoreApplication::sendEvent(this, &press);
}

void MainWindow::on_pushButtonNum0_clicked() { sendKeypadKey(Qt::Key_0); }
void MainWindow::on_pushButtonNum1_clicked() { sendKeypadKey(Qt::Key_1); }
void MainWindow::on_pushButtonNum2_clicked() { sendKeypadKey(Qt::Key_2); }
void MainWindow::on_pushButtonNum3_clicked() { sendKeypadKey(Qt::Key_3); }
void MainWindow::on_pushButtonNum4_clicked() { sendKeypadKey(Qt::Key_4); }
void MainWindow::on_pushButtonNum5_clicked() { sendKeypadKey(Qt::Key_5); }
void MainWindow::on_pushButtonNum6_clicked() { sendKeypadKey(Qt::Key_6); }
void MainWindow::on_pushButtonNum7_clicked() { sendKeypadKey(Qt::Key_7); }
void MainWindow::on_pushButtonNum8_clicked() { sendKeypadKey(Qt::Key_8); }
void MainWindow::on_pushButtonNum9_clicked() { sendKeypadKey(Qt::Key_9); }
void MainWindow::on_pushButtonDelete_clicked() { sendKeypadKey(Qt::Key_Backspace); }

void MainWindow::mouseMoveEvent(QMouseEvent *e)
{
    // The base class goes first, since it may move the window; the toast and the association list
    // are then placed against the new position.
    QZDialog::mouseMoveEvent(e);
    if (m_errorDialog != nullptr && m_errorDialog->isVisible()) {
        m_errorDialog->showOnParent(this, getCurrentRate(this));
    }
    moveAssociationDialog();
}

void MainWindow::resizeWindow()
{
    QZDialog::resizeWindow();
    // During a drag the window is not recentred, for example when it is rescaled on reaching
    // another monitor, as that would tear it away from the pointer.
    if (!m_mousePressed) {
        moveToScreenCenter();
    }
    if (m_errorDialog != nullptr && m_errorDialog->isVisible()) {
        m_errorDialog->showOnParent(this, getCurrentRate(this));
    }
    if (stackedWidget->currentIndex() == 1) {
        updateConnectLabel();
    }
    moveAssociationDialog();
    update();
}

void MainWindow::showEvent(QShowEvent *e)
{
    if (stackedWidget->currentIndex() == 0 && Config::GetInstance()->isUltrasoundOn() && ultrasonicWave->isVisible()) {
        adjustToParent(ultrasonicWave->parentWidget());
    }
    QZDialog::showEvent(e);
}

// Calls QWidget's version directly, so a nativeEvent in the classes between is bypassed.
bool MainWindow::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    return QWidget::nativeEvent(eventType, message, result);
}

// Watches without consuming: after its own work it hands the event to the base filter and returns
// that answer.
bool MainWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == horizontalSliderVolume && e->type() == QEvent::MouseButtonRelease) {
        // The slider is moved to the click first, so that value() below reads the new position.
        // The volume is sent on release, not for each step of a drag.
        setSliderToClickPos(horizontalSliderVolume, static_cast<QMouseEvent *>(e));
        const uint32_t level = valueRangeConversion(static_cast<uint32_t>(horizontalSliderVolume->value()), 1);
        qInfo() << "set volume value = " << level;
        if (mShareServiceController != nullptr) {
            mShareServiceController->SetRemoteSpeakerVolume(static_cast<int>(level));
        }
    } else if (m_checkDeviceInfoDialog != nullptr && watched == m_checkDeviceInfoDialog &&
               e->type() == QEvent::WindowActivate) {
        qInfo() << "deviceInfoDialog QEvent::WindowActivate ";
        if (m_multicastPending) {
            // Cleared before the two calls, so another activation of the dialog that they cause
            // does not start the diagnosis again.
            m_multicastPending = false;
            m_checkDeviceInfoDialog->on_pushButtonNew_clicked();
            m_checkDeviceInfoDialog->on_multicastDiagnosis_clicked();
        }
    }
    return QZDialog::eventFilter(watched, e);
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    qInfo() << "closeEvent: ";
    // A hidden window is reached again through the tray; without one the
    // close button asks as if it were set to exit.
    const bool toTray = Config::GetInstance()->getDataConfig().closebutton != 0;
    if (toTray && !QSystemTrayIcon::isSystemTrayAvailable()) {
        qInfo() << "closeEvent: no system tray, asking instead of hiding";
    } else if (toTray) {
        // An accepted close would let Qt finish closing the window; ignoring it keeps the window
        // alive behind the tray icon.
        e->ignore();
        m_isClosing = false;
        hide();
        return;
    }
    ExitConffirmDialog question(this);
    // The end of a connection closes the question as well. That counts as no, and the window stays
    // open.
    connect(this, &MainWindow::signalCloseWndows, &question, &QWidget::close);
    // Placed again once shown: the rescale changes its size.
    auto place = [this, &question]() { question.move(pos() + getBoxSize() - question.getBoxSize()); };
    question.m_rateByCenter = true;
    place();
    question.resizeWindow();
    question.setAttribute(Qt::WA_ShowModal, true);
    question.show();
    question.showDialog();
    place();
    question.m_rateByCenter = false;
    qInfo() << "closeEvent exitdialog size = " << question.size();
    // Set before the question opens, so error codes arriving meanwhile are dropped by dealError. A
    // refusal clears it below.
    m_isClosing = true;
    if (question.exec() == QDialog::Accepted) {
        qInfo() << "exitdialog.exec()";
        slotExit();
        e->accept();
        return;
    }
    e->ignore();
    m_isClosing = false;
}

// Takes the connection down in order: mirror, ultrasound scan, sharing, connection, and last the
// controller's Destory, which follows the wait for the disconnect report.
void MainWindow::exitProtect()
{
    qInfo() << "start protect ";
    if (mShareServiceController == nullptr) {
        qInfo() << " mShareServiceController protect ";
        return;
    }
    if (m_mirrorShowDialog != nullptr) {
        m_mirrorShowDialog->hideMirrorCastDialog();
        m_mirrorShowDialog->hide();
        // The render target is released while the mirror window still exists; the destructor
        // deletes that window later.
        mShareServiceController->UnBindRender(m_mirrorShowDialog->getShowWinId());
        mShareServiceController->StopReverseShareing();
    }
    // The scan stops on every way out, an explicit exit included.
    if (checkUltrasonicWaveCapability() && m_requests != nullptr) {
        // The job captures the controller, not the window. It runs on the worker, and the
        // destructor deletes the worker before the controller, so the pointer outlives the job.
        device::nuvi::ShareServiceController *c = mShareServiceController;
        m_requests->post([c]() { (void)c->StopUltrasoundScan(); });
    }
    // On the first page, where the code is entered, there is no connection to end, so the wait is
    // skipped.
    if (stackedWidget->currentIndex() == 0) {
        qInfo() << " needn't protect ";
        return;
    }
    QEventLoop loop;
    // Queued on purpose: the report may come while Disconnect is still running, and a direct quit
    // before exec would be lost. Queued, it is delivered once the loop turns.
    connect(this, &MainWindow::signalQuit, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // Bounds the wait. If no disconnect report comes, the loop ends after
    // MAIN_WINDOW_EXIT_WAIT_MS.
    QTimer::singleShot(MAIN_WINDOW_EXIT_WAIT_MS, &loop, &QEventLoop::quit);
    mShareServiceController->StopSharing();
    device::nuvi::SharePolicy policy;
    policy.shareQuality = 1;
    policy.shareAudio = false;
    policy.isCompatibility = false;
    mShareServiceController->SetPolicy(policy);
    mShareServiceController->Disconnect();
    loop.exec();
    mShareServiceController->Destory();
}

MainWindow::~MainWindow()
{
    m_monitorWatch.reset();
    // Must run while the bridge still knows the window: the disconnect report that ends the wait
    // would otherwise not arrive, and the exit would last the full bound.
    exitProtect();
    // No report reaches the window from here on.
    if (m_bridge != nullptr) {
        m_bridge->setMainWindow(nullptr);
    }
    m_wifiCheck.waitForFinished();
    // The requests handed over run to their end before the controller goes.
    delete m_requests;
    m_requests = nullptr;
    qInfo() << "MainWindow deconstruction......";
    Config::ReleaseInstance();
    if (m_trayIcon != nullptr) {
        m_trayIcon->hide();
        delete m_trayIcon;
        m_trayIcon = nullptr;
    }
    delete mShareServiceController;
    mShareServiceController = nullptr;
    delete openWifiDialog;
    openWifiDialog = nullptr;
    delete m_inputAssociationList;
    m_inputAssociationList = nullptr;
    delete m_mirrorShowDialog;
    m_mirrorShowDialog = nullptr;
    // The hint has no parent; it goes with the window that made it.
    delete m_audioRecognitionDialog;
    m_audioRecognitionDialog = nullptr;
    qInfo() << "MainWindow deconstruction......end";
}
