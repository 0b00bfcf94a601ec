/*
 * MirrorShowDialog: the top-level window that shows the endpoint's screen
 * during mirror & control. The media side renders the picture into the
 * native window of its view; the window keeps that view at 16:9 and manages
 * its companions: the cast panel, the tool bar and the home tool (at most
 * one visible), and a help tip. It relays the endpoint's mirror
 * notifications, which the main window receives, to them and asks the user
 * before mirror & control ends. The main window creates it once, shows it on
 * the first decoded frame and closes it when reverse sharing stops; it is
 * reused, never destroyed, until the main window goes.
 */
#ifndef MIRROR_SHOW_DIALOG_H
#define MIRROR_SHOW_DIALOG_H

#include <QList>
#include <QPoint>
#include <QRect>

#include <utility>

#include "qz_dialog.h"
#include "share_event_types.h"
#include "share_service_controller.h"
#include "ui_mirror_show_dialog.h"

class MainWindow;
class MirrorCastDialog;
class MirrorToolDialog;
class MirrorToolHome;
class QHelpDialog;
class QKeyEvent;
class QTimer;

class NUVI_API MirrorShowDialog : public QZDialog, public Ui::MirrorShowDialogClass {
    Q_OBJECT
public:
    // Which tool window the idle timer hid.
    enum HiddenTool { HiddenNone = 0, HiddenHome = 1, HiddenToolBar = 2 };
    static constexpr int kToolIdleMs = 5000;

    MirrorShowDialog(device::nuvi::ShareServiceController *controller, QWidget *parent);
    ~MirrorShowDialog() override;
    MirrorShowDialog(const MirrorShowDialog &) = delete;
    MirrorShowDialog &operator=(const MirrorShowDialog &) = delete;

    // Creates the companions and sets the picture's margins.
    void initToolDialogs();
    // Shows the window with the picture; the main window binds the render
    // to getShowWinId first and calls setAuthInfo right after.
    void startMirrorShow();
    unsigned long getShowWinId();
    void setAuthInfo(ShareAppCastAuthInfo &info);

    // Forwarders to the cast panel; nothing while it does not exist.
    void setRemoteDeviceCapabilitys(RemoteDeviceCapabilitys caps);
    void HandleUpdateMicMuteNotify(bool muted);
    void HandleUpdateSpeakerMuteNotify(bool speakerOpen);
    void HandleUpdateCameraMuteNotfiy(bool cameraOpen);
    void HandleUpdateSpeakerVolumeNotify(int volume);
    void freshListInfo(QList<ShareAppCastClientInfo> &list);
    void hideMirrorCastDialog();

    // The endpoint's answers and ends, each with a notice and the stop.
    void HandleOnMirrorControlAuthResult(int result, QWidget *mainWindow);
    void HandleOnMirrorStatusChanged(MainWindow *mainWindow, int code);
    void HandleControlStatusCloseMirror(MainWindow *mainWindow);

    // The window was last laid out maximized.
    bool m_isMaximized = false;

signals:
    void signalShowHelpDialog(int id);
    void signalCloseWndows();

public slots:
    void slotExitMirror();
    void slotRemoteBrightnessStatusNotify(int brightness);
    void slotDevConfStatusNotify(int confState);
    void slotUpdateChairManNotify(int confState);
    void slotRemoteAnnotationStatusNotify(int annotationState);
    void slotRemoteHomeStatusNotify(int homeState);
    void slotRemoteBackStatusNotify(int backState);
    void slotRemoteScreenSwitchStatusNotify(int mirrorProjectScreen);
    void slotShowHelpDialog(int id);
    void slotShowNormalDialog(QKeyEvent *event);
    void slotLeaveMeeting(int status);
    void slotSetRemoteSericeStatusResultMirror(RemoteServiceStatus status);
    void resizeWindow() override;
    void slotShowHomeToolDialog();
    void slotShowMoreToolDialog();
    void slotShowRemoteDialog();
    void slotReverseControlButton();
    void slotReverseControlButtonStatus(bool Status);
    void slotMark(bool Status);
    void slotHome(bool Status);
    void slotBack(bool Status);
    void slotReverseControlEnabled(bool Status);
    void slotChangeToolHomePos(QPoint Pos, bool update);
    void slotSetReverseControlStyleSheet();
    void slotTimerMirrorUpdate();
    void slotStartMirrorTimer();

protected:
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void createMirrorCastDialog();
    void createMirrorToolHome();
    void createMirrorToolDialog();
    void restartToolTimer();
    void placeToolWindows();
    void initSize();
    void setMainLayoutContentsMargins();
    // True when the user cancelled the exit.
    bool ExitMirrorWindow();
    bool isCloseFromTitleBar() const { return m_closeFromTitleBar; }
    // The tool anchor kept at the same share of the window's size.
    QPoint anchorFromRatio() const;
    // Runs a notice of type centred on this window; closes it when
    // mainWindow emits signalCloseWndows. Then the stop sequence.
    void noticeAndStop(MainWindow *mainWindow, int type);
    void stopSequence(MainWindow *mainWindow);

    QHelpDialog *m_helpDialog = nullptr;
    MirrorCastDialog *m_mirrorCastDialog = nullptr;
    MirrorToolDialog *m_mirrorToolDialog = nullptr;
    MirrorToolHome *m_mirrorToolHome = nullptr;
    device::nuvi::ShareServiceController *m_shareServiceController = nullptr;
    const double m_viewAspect = 9.0 / 16.0;
    const double m_widthFactor = 2.0 / 3.0;
    const double m_heightFactor = 20.0 / 27.0;
    // Never holds the minimized flag.
    Qt::WindowStates m_states = Qt::WindowNoState;
    QRect m_rectNormal;
    QPoint m_toolAnchor{-1, -1};
    QPoint m_toolOffset{-1, -1};
    std::pair<double, double> m_toolRatio{-1.0, -1.0};
    int m_lastEventType = 65535;
    bool m_closeFromTitleBar = false;
    bool m_isMirrorShowing = false;
    int m_hiddenTool = HiddenNone;
    QTimer *m_toolTimer = nullptr;
    bool m_exitDialogShowing = false;
    ShareAppCastAuthInfo m_authInfo{};
    bool m_rateChanged = false;
    bool m_leftButtonDown = false;
    bool m_initializing = true;
};

#endif /* MIRROR_SHOW_DIALOG_H */
