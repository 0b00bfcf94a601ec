/*
 * MainWindow: the program's one top-level window. It takes the projection
 * code, drives the share-service controller (connect, share, stop, the
 * endpoint's devices and meeting, mirror and control), and implements
 * INotifyUI, the interface through which the share event handler reports.
 *
 * Threads. The INotifyUI operations run on the projection client's notify
 * thread. They read nothing of the window but the atomic exiting flag and
 * the pointers fixed at construction, and write nothing: what they report
 * travels as copies, in a posted event, a queued signal or a queued call
 * (runOnGui), so every member is read and written on the GUI thread only.
 * Posted events, queued signals and queued calls share the GUI thread's
 * queue, so they are handled in the order the reports arrived.
 *
 * The sources follow the window's concerns:
 *   main_window.cpp           construction, start-up and the connection flow
 *   main_window_device.cpp    the endpoint's devices and the volume slider
 *   main_window_handlers.cpp  meeting, mirror-status and hand-over handlers
 *   main_window_code.cpp      the projection-code entry and the ultrasound tile
 *   main_window_tools.cpp     tool windows, sound sharing, Wi-Fi check, style
 *   main_window_events.cpp    posted events, sharing, disconnect and errors
 *   main_window_prompts.cpp   the certificate and upgrade prompts
 *   main_window_exit.cpp      window events, keys, closing and exit protection
 *   main_window_mirror.cpp    mirror control, found code, other notifications
 */
#ifndef MAIN_WINDOW_H
#define MAIN_WINDOW_H

#include <QFuture>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "inotify_ui.h"
#include "qz_dialog.h"
#include "share_service_controller.h"
#include "ui_mainwindow.h"

class AboutDialog;
class AudioRecognitionDialog;
class CertUpdateDialog;
class CheckDeviceInfoDialog;
class CollectLogDialog;
class ErrorDialog;
class FailurePromptForm;
class HelpInterfaceDialog;
class InputAssociationDialog;
class MirrorShowDialog;
class NotifyUIEvent;
class OpenWifiDialog;
class QHelpDialog;
class QLabel;
class QFrame;
class QSlider;
class QTimer;
class SettingDialog;
class ShareRequestWorker;
class ShareSpinner;
class MonitorWatch;
class SettingMenuDialog;
class TrayIcon;
class Upgradedialog;
class UploadingLogsDialog;
class privacyStatementdialog;

/* The program's own version; the upgrade check compares with it. */
#define MAIN_WINDOW_CLIENT_VERSION "V7.06.1.51"

/* Timers of the window, in milliseconds. */
#define MAIN_WINDOW_SEND_LOCK_MS 2000
#define MAIN_WINDOW_CONNECT_TIMEOUT_MS 25000
#define MAIN_WINDOW_CONNECTING_FRAME_MS 200
#define MAIN_WINDOW_SHARE_FRAME_MS 16
#define MAIN_WINDOW_MIRROR_FRAME_MS 18
#define MAIN_WINDOW_EXIT_WAIT_MS 3000
#define MAIN_WINDOW_AUDIO_HINT_DELAY_MS 100

/* Frames of the loading animations: loading0.png ... loading71.png. */
#define MAIN_WINDOW_LOADING_FRAMES 72

class NUVI_API MainWindow : public QZDialog, public INotifyUI, public Ui::MainWindow {
    Q_OBJECT

public:
    explicit MainWindow(device::nuvi::ShareServiceController *controller, QWidget *parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    // The bridge that forwards the facade's events here; the destructor
    // unlinks it before anything of the window is released. Not owned.
    void setNotifyBridge(NotifyUIEvent *bridge) { m_bridge = bridge; }

    /* ---- INotifyUI: notify thread ---- */
    void HandleConnectResult(device::nuvi::DeviceInfo *deviceInfo) override;
    void HandleDisConnectResult() override;
    void HandleStartSharingResult() override;
    void HandleStopSharingResult() override;
    void HandleGetRemoteSericeStatusResult(device::nuvi::RemoteServiceStatus *status) override;
    void HandleUpdateMicMuteNotify(bool isMute) override;
    void HandleUpdateSpeakerMuteNotify(bool isSpeakerMute) override;
    void HandleUpdateCameraMuteNotfiy(bool isCameraMute) override;
    void HandleUpdateSpeakerVolumeNotify(int volume) override;
    void HandleUpdateChairManNotify(bool isChairMan) override;
    void HandleDevConfStatusNotify(device::nuvi::ConfSate confState, device::nuvi::AuxState auxState) override;
    void HandleServerStopShare(device::nuvi::ShareAppErr code) override;
    void HandleServerDisconnect(device::nuvi::ShareAppErr code) override;
    void HandleDisconnectbyNetwork(device::nuvi::ShareAppErr code) override;
    void HandleError(device::nuvi::ShareAppErr code) override;
    bool HandleDiscoverResult(device::nuvi::DiscoverResult *result) override;
    bool HandleResolveIPResult(device::nuvi::DiscoverResult *result) override;
    void HandleLeaveConference() override;
    void HandleEndConference() override;
    void HandleMouseStyleCapability(int style) override;
    void HandleMouseSupportCapability(int support) override;
    void HandRemoteDeviceCapability(device::nuvi::RemoteDeviceCapabilitys *caps) override;
    void HandVersionResult(std::string version) override;
    void HandSetTLSFailed(device::nuvi::ShareAppErr code, std::string text) override;
    void HandCheckTLSFailed(device::nuvi::CertInfo *cert) override;
    void HandUpdateCodeList(std::vector<std::string> codes) override;
    void HandleStartReverseShareingResult(int result, device::nuvi::ViewSize size) override;
    void HandleStopReverseSharingResult(int result) override;
    void HandleOnMirrorControlAuthResult(int result) override;
    void HandleOnMirrorStatusChanged(int errCode) override;
    void HandleOnMirrorControlStatusResult(device::nuvi::RemoteServiceStatus *status) override;
    void HandleOnMirrorControlSetRemoteBrightnessResult(int brightness) override;
    void HandleOnMirrorControlSetRemoteAnnotationResult(int annotationState) override;
    void HandleOnMirrorControlSetRemoteScreenSwitchResult(int projectedScreen) override;
    void HandleOnUltrasoundScanResult(std::string code) override;
    void HandleScreenPlugStatusChange(device::nuvi::ShareAppScreenInfo info) override;
    void HandleSnapshotFinish(device::nuvi::ShareAppSnapshot *snapshot) override;
    void HandleSnapshotFailed(device::nuvi::ShareAppScreenType type) override;
    void HandleOnDecodeFirstFrameNotify() override;
    void HandleOnMirrorControlToolBarStatusNotify(std::string status) override;
    void HandleOnCastClientAuthListChangeNotify(std::vector<device::nuvi::ShareAppCastClientInfo> list) override;
    void HandleOnCastAuthChangeNotify(device::nuvi::ShareAppCastAuthInfo info) override;
    void HandleOnAudioDeviceStatusNotify(bool available, std::string name) override;
    void HandleReconnectStatusNotify(bool reconnecting) override;

    /* ---- GUI thread ---- */
    // Digit entry (main_window_code.cpp).
    void updateCodeLengthView();
    void inputCodeDigit(const QString &digit);
    void showCodePreview(const QString &code);
    void moveAssociationDialog();
    // Gives the history drop-down the characters typed so far.
    void updateAssociationPrefix();
    void startConnectingWait();
    void stopConnectingWait();
    bool checkUltrasonicWaveCapability();
    void dismissUltrasonicShareCode();
    bool showErrorDialog(device::nuvi::ShareAppErr code);
    bool showCustomErrorDialog(int code);

    // Connection flow (main_window.cpp).
    void connectionProcess();
    // Discover by code, through the lookup service when one is set, with
    // the connect time-out running.
    void discoverCode(const QString &code);
    void setProjectionCode(const QString &code);
    void dealOnConnect(const std::string &deviceText);
    void showReadyToShare();
    void showSharingState();
    void resetToCodeEntry();
    void updateConnectLabel();
    // While the session is lost and being re-established the connected page
    // reads "Reconnecting..."; back to its state when it returns.
    void showReconnectState(bool reconnecting);
    // The tray's tool tip: the program's name and the connection state.
    void updateTrayToolTip();

    // Device control (main_window_device.cpp).
    uint32_t valueRangeConversion(uint32_t value, uint32_t direction);
    void showRemotePage();
    static bool isPointInCircle(const QPoint &a, const QPoint &b, double radius);
    void setSliderToClickPos(QSlider *slider, QMouseEvent *event);

    // Mirror loading (main_window_handlers.cpp).
    void startMirrorLoading();
    void stopMirrorLoading();

    // Tools (main_window_tools.cpp).
    bool showTipsByCode(device::nuvi::ShareAppErr code);
    void setMoreButtonRedDot(bool on);
    void AudioRecognitionChange(bool on);
    void CheckWifiInterfaceStatus();
    void initMainWindowStyle(QWidget *box);
    void initShadowEffects();
    bool isScreenLargeEnough();
    void moveToScreenCenter();
    QPoint currentScreenCenter();
    // The desktop's linked monitors as the share service last listed them
    // (the list of the settings' screen choice and of the share), the
    // primary first. The list is read on the request thread.
    std::vector<QRect> linkedMonitors();
    // Reads the share service's screen list again on the request thread;
    // the answer replaces the kept list and goes to the settings.
    void refreshScreens();
    // A screen list of the share service: the monitors the window and its
    // dialogs are placed on.
    void takeScreens(const std::vector<ShareAppScreenInfo> &screens);
    // The request thread of the share-service requests that can wait.
    ShareRequestWorker *requests() const { return m_requests; }
    // The linked monitor that holds point, else the primary one; Qt's
    // screen there (or the desktop) when the share service lists none.
    QRect monitorAreaAt(const QPoint &point);
    void startShareLoadingTimer();
    void stopShareLoadingTimer();
    // Places child over this window: box centre on box centre, plus offset;
    // rescales and shows it, and places it again.
    void placeOverWindow(QZDialog *child, QPoint offset = QPoint(), bool activate = false);

    // Errors and sharing (main_window_events.cpp).
    void dealError(device::nuvi::ShareAppErr code);
    bool showFailurePrompt(device::nuvi::ShareAppErr code);
    void keepOnScreen(QWidget *window);

    // Prompts (main_window_prompts.cpp).
    void setTlsInfo(bool verify);
    void dealVerification(device::nuvi::CertInfo *info);
    void dealUpGrade(const QString &latestVersion);
    // Whether version a is newer than b, part by part as numbers.
    static bool isVersionNewer(const QString &a, const QString &b);

    // Exit (main_window_exit.cpp).
    void exitProtect();

    // Mirror and found code (main_window_mirror.cpp).
    bool CheckShowMirror();
    void showUltrasonicShareCode(const QString &code);
    void updateUltrasoundBackground();
    void dealUpdateCodeList(const QStringList &list);

    // The next digit place; a row chosen in the drop-down of earlier codes
    // sets it to m_codeLength.
    int m_codeIndex = 0;

signals:
    void signalCloseWndows();
    void closeCollectLogDialog();
    void signalQuit();
    void signalMuteIsOpen(bool isOpen);
    void signalVideoIsOpen(bool isOpen);
    void signalVoiceIsOpen(bool isOpen);
    void signalSetVolume(int value);
    void signalRemoteControlWindow();
    void signalRemoteDeviceCapabilitys();
    void signalMouseSupportChoice(bool support);
    void signalDisCoverIP(QStringList addresses);
    void signalDeviceTypeIsSupportMouse(bool support);
    void signalSnapshotFinish(ShareAppScreenType type);
    void signalSnapshotFailed(ShareAppScreenType type);
    void signalRemoteMirrorControlStatusChange();
    void signalStartReverseShareingResult(int result, ViewSize size);
    void signalStopReverseSharingResult(int result);
    void signalOnMirrorControlAuthResult(int result);
    void signalOnOnMirrorStatusChanged(int code);
    void signalOnMirrorControlStatusResult(RemoteServiceStatus status);
    void signalOnMirrorControlSetRemoteConfStateResult(int value);
    void signalOnMirrorControlSetRemoteMeetingResult(int value);
    void signalOnMirrorControlSetRemoteBrightnessResult(int value);
    void signalOnMirrorControlSetRemoteAnnotationResult(int value);
    void signalOnMirrorControlSetRemoteHomeButtonResult(int value);
    void signalOnMirrorControlSetRemoteBackButtonResult(int value);
    void signalOnMirrorControlSetRemoteScreenSwitchResult(int value);
    void signalOnUltrasoundScanResult(QString code);
    void signalOnMirrorAuth(ShareAppCastAuthInfo info);
    void signalOnMirrorAuthList(QList<ShareAppCastClientInfo> list);
    void signalShowMirrorControlWindow();
    void signalShowInfoDialog(QString deviceName);
    void signalMulticastDiagnostics();
    void signalOpenWifiDialog();

public slots:
    void systray_activated(QSystemTrayIcon::ActivationReason reason);
    void systray_activated_privacy(QSystemTrayIcon::ActivationReason reason);
    void slotTimerConnectTimeout();
    void slotTimerSendTimeout();
    void slotTimerConnectingUpdate();
    void slotTimerMirrorUpdate();
    void slotStartDiscover(QString address);
    void slotShowMuteVoiceWindow(bool on);
    void slotShowMuteWindow(bool isOpen);
    void slotShowVideoWindow(bool isOpen);
    void slotSetValumeValue(int value);
    void slotShowRemoteControlWindow();
    void slotRemoteDeviceCapabilitys();
    void slotSetting();
    void slotLogInfo();
    void slotUploadLog();
    void slotCustomService();
    void slotAbout();
    void slotExit();
    void slotReconnect(bool withoutCertificateCheck);
    // Whether the window holds a share-service controller (the certificate
    // dialog's update runs only then).
    bool hasShareServiceController() const;
    void slotHideSettingMenu();
    void slotCheckDeviceInfo();
    void slotControlStatusChangecloseMirror();
    void slotStartReverseShareingResult(int result, ViewSize size);
    void slotStopReverseSharingResult(int result);
    void slotOnMirrorControlAuthResult(int result);
    void slotOnMirrorStatusChanged(int errCode);
    void slotOnMirrorAuth(ShareAppCastAuthInfo info);
    void slotOnMirrorAuthList(QList<ShareAppCastClientInfo> list);
    void slotOpenWifiDialog();
    void slotShowCoustomErrorToast(int errCode);
    void slotOnUltrasoundScanResult(QString code);
    void slotShowMirrorControlWindow();
    void slotMulticastDiagnostics();

    // Slots of the form, connected by name.
    void on_pushButtonMore_clicked();
    void on_pushButtonExit_clicked();
    void on_pushButtonMin_clicked();
    void on_pushButtonHelp_clicked();
    void on_pushButtonHelpMac_clicked();
    void on_pushButtonTest_clicked();
    void on_pushButtonNum0_clicked();
    void on_pushButtonNum1_clicked();
    void on_pushButtonNum2_clicked();
    void on_pushButtonNum3_clicked();
    void on_pushButtonNum4_clicked();
    void on_pushButtonNum5_clicked();
    void on_pushButtonNum6_clicked();
    void on_pushButtonNum7_clicked();
    void on_pushButtonNum8_clicked();
    void on_pushButtonNum9_clicked();
    void on_pushButtonDelete_clicked();
    void on_pushButtonClear_clicked();
    void on_pushButtonChooseKeyNum_clicked();
    void on_pushButtonStop_clicked();
    void on_pushButtonDisConnect_clicked();
    void on_pushButtonMute_clicked();
    void on_pushButtonOpenVideo_clicked();
    void on_pushButtonMuter_clicked();
    void on_pushButtonLeaveTheMeeting_clicked();
    void on_pushButtonCloseRemoteControl_clicked();
    void on_pushButtonCloseRemote_clicked();
    void on_pushButtonremotoControl_clicked();
    void on_pushButtonremotoControlLabel_clicked();
    void on_pushButtonOpenRemoteControl_clicked();
    void on_pushButtonRemote_clicked();
    void on_pushButtonmirrorControl_clicked();
    void on_pushButtonmirrorControlLabel_clicked();
    void on_checkBoxMusic_clicked(bool on);
    void on_horizontalSliderVolume_sliderPressed();
    void on_horizontalSliderVolume_sliderMoved();
    void on_horizontalSliderVolume_sliderReleased();

    void resizeWindow() override;
    bool checkPrivacyAndInit();
    void on_projectionCode_clicked();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    // Runs f on the GUI thread, after everything queued before it.
    template <typename F>
    void runOnGui(F &&f)
    {
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
    }
    bool exiting() const { return m_isExiting.load(); }
    // The error toast, made on first use; null when it cannot be made.
    ErrorDialog *errorToast();
    // The tip pop-up, made on first use; null when it cannot be made.
    QHelpDialog *tipsDialog();

    void initTimers();
    void initSignalSlot();
    void initAll();
    bool showPrivacyStatementdialog();
    void updateLoadingIcon();
    bool CustomEventA(QEvent *e);
    bool CustomEventB(QEvent *e);
    // A report that may show a modal prompt (and returns while it shows) is
    // held until the next loop turn, so a click the X server queued before
    // it reaches the window instead of the prompt; a report or queued call
    // that comes first runs it before itself, so reports keep their order.
    static bool isNotice(const QEvent *e);
    void holdNotice(std::function<void()> notice);
    void runHeldNotice();
    void dealOnSharingDisplay();
    void dealOnSharingStop();
    void dealServerStopShare();
    // Back from sharing to the connected page, the button locked briefly.
    void leaveSharingState();
    void dealDisconnect();
    void dealServerDisconnect();
    void dealNeworkDisconnect();
    // One key of the keypad, sent through keyPressEvent.
    void sendKeypadKey(int key);
    // Repolishes w after an object-name change and repaints it.
    static void repolish(QWidget *w);
    static void setLookState(QWidget *w, const char *name);
    // A click on a disc-shaped button counts inside its circle only.
    bool clickInsideDisc(QWidget *button);
    void restyleSlider(double rateFactor);

    // GUI-thread halves of the notify-thread handlers (copies in).
    void applyRemoteServiceStatus(const RemoteServiceStatus &status);
    void applyChairMan(bool isChairMan);
    void applyConfState(int32_t confState);
    void applyRemoteDeviceCapability(const RemoteDeviceCapabilitys &caps);
    void applyMeetingResult(const char *logText);
    void applyMirrorControlStatus(const RemoteServiceStatus &status);
    void applyDiscoverResult(const device::nuvi::DiscoverResult &result);
    void applySnapshot(int32_t screenType, const QImage &image);

    /* Constant after construction (read by the notify thread). */
    device::nuvi::ShareServiceController *mShareServiceController;
    ShareRequestWorker *m_requests = nullptr;
    NotifyUIEvent *m_bridge = nullptr;
    SettingDialog *m_settingDialog = nullptr;

    /* Set by slotExit; the notify-thread handlers drop reports then. */
    std::atomic<bool> m_isExiting{false};

    /* GUI thread only from here on. */
    TrayIcon *m_trayIcon = nullptr;
    QLabel *m_codeLabels[8] = {};
    QFrame *m_codeLines[8] = {};
    bool m_isSixDigitCode = false;
    QString m_lastCode;
    QString m_deviceName;
    bool m_isClosing = false;
    bool m_isSharing = false;
    bool m_isMirror = false;
    bool m_isReconnecting = false;
    bool m_isInConference = false;
    bool m_openRemotePending = false;
    bool m_isChairMan = false;
    uint32_t m_speakerVolume = 0;
    uint32_t m_maxRangeValue = 21;
    int32_t m_confState = 0;
    RemoteDeviceCapabilitys m_remoteDevCap{};
    RemoteServiceStatus m_mirrorServiceStatus{};
    ShareAppCastAuthInfo m_castAuthInfo{};
    device::nuvi::DiscoverResult m_discoverResult;
    // The certificate the prompt shows; trusting pins it.
    std::string m_trustFingerprint;
    std::string m_trustAddress;

    QTimer *m_connectingTimer = nullptr;
    QTimer *m_sendTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    QTimer *m_shareLoadingTimer = nullptr;
    QTimer *m_mirrorLoadingTimer = nullptr;
    // Frame counters of the animations, kept for the window's life.
    int m_shareLoadingFrame = 0;
    // The share spinner, made on its first frame.
    ShareSpinner *m_shareSpinner = nullptr;
    int m_connectingFrame = 0;
    int m_mirrorLoadingFrame = 0;

    int m_codeLength = 8;
    int m_ultrasoundFontPx = 18;
    int m_codeFontSize = 25;
    QString m_ultrasoundCode;
    bool m_firstUltrasoundShow = true;
    bool m_multicastPending = false;

    InputAssociationDialog *m_inputAssociationList = nullptr;
    ErrorDialog *m_errorDialog = nullptr;
    AboutDialog *m_aboutDialog = nullptr;
    SettingMenuDialog *m_settingMenuDialog = nullptr;
    CertUpdateDialog *m_certDialog = nullptr;
    FailurePromptForm *m_failurePromptForm = nullptr;
    Upgradedialog *m_upgradeDialog = nullptr;
    MirrorShowDialog *m_mirrorShowDialog = nullptr;
    OpenWifiDialog *openWifiDialog = nullptr;
    privacyStatementdialog *privacyDialog = nullptr;
    HelpInterfaceDialog *m_helpDialog = nullptr;
    CollectLogDialog *m_collectLogDialog = nullptr;
    UploadingLogsDialog *m_uploadingLogsDialog = nullptr;
    QHelpDialog *m_tipsDialog = nullptr;
    CheckDeviceInfoDialog *m_checkDeviceInfoDialog = nullptr;
    AudioRecognitionDialog *m_audioRecognitionDialog = nullptr;

    // The screen list of the last answer, and the read under way (one at a
    // time; a wish for another while it runs is kept in m_screensAgain).
    std::vector<ShareAppScreenInfo> m_screens;
    bool m_screensKnown = false;
    // The reverse-control notice was shown: it is not shown again.
    bool m_reverseCtrlNoticeShown = false;
    bool m_screensReading = false;
    bool m_screensAgain = false;
    // The report held by holdNotice; empty when none is.
    std::function<void()> m_heldNotice;
    // Reads the list again when the X server's monitors change.
    std::unique_ptr<MonitorWatch> m_monitorWatch;

    // The start-up Wi-Fi check; the destructor waits for it.
    QFuture<void> m_wifiCheck;
};

#endif /* MAIN_WINDOW_H */
