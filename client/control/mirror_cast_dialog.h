/*
 * MirrorCastDialog: the "More" panel of mirror & control, docked along the
 * right edge of the mirror show window. It mutes the endpoint's microphone
 * and camera, sets its speaker volume and brightness, picks the mirrored
 * screen, leaves the meeting and, for the host, lists the connected cast
 * clients and releases the host role. Its controls follow the endpoint's
 * notifications only; a request never changes them by itself. Touch-control,
 * annotation, home and back states go out as signals to the mirror show
 * window, which passes them to the tool bar.
 */
#ifndef MIRROR_CAST_DIALOG_H
#define MIRROR_CAST_DIALOG_H

#include <QList>
#include <QPoint>

#include <cstdint>

#include "qz_dialog.h"
#include "share_event_types.h"
#include "share_service_controller.h"
#include "ui_mirror_cast_dialog.h"

class QKeyEvent;
class QSlider;

class NUVI_API MirrorCastDialog : public QZDialog, public Ui::MirrorCastDialogClass {
    Q_OBJECT
public:
    // Pages of the panel.
    enum Page { PageMain = 0, PagePermissions = 1 };
    // Screen entries accepted from a status record.
    static constexpr int kMaxScreens = 32;

    MirrorCastDialog(device::nuvi::ShareServiceController *controller, QWidget *parent);
    ~MirrorCastDialog() override;
    MirrorCastDialog(const MirrorCastDialog &) = delete;
    MirrorCastDialog &operator=(const MirrorCastDialog &) = delete;

    void setCurrentPage(int page);
    int currentPage() const;
    // Spans height against the left of bottomRight: the mirror window's
    // bottom-right corner and its height.
    void dockToWindow(const QPoint &bottomRight, int height);

    void SetRemoteSericeStatusResultMirror(RemoteServiceStatus status);
    void setRemoteDeviceCapabilitys(RemoteDeviceCapabilitys caps);
    void HandleUpdateMicMuteNotify(bool muted);
    void HandleUpdateCameraMuteNotfiy(bool cameraOpen);
    void HandleUpdateSpeakerMuteNotify(bool speakerOpen);
    void HandleUpdateSpeakerVolumeNotify(int volume);
    void HandleRemoteBrightnessStatusNotify(int brightness);
    void HandleDevConfStatusNotify(int confState);
    void HandleUpdateChairManNotify(int isChairman);
    void HandleRemoteAnnotationStatusNotify(int annotationState);
    void HandleRemoteHomeStatusNotify(int homeState);
    void HandleRemoteBackStatusNotify(int backState);
    void HandleRemoteScreenSwitchStatusNotify(int mirrorProjectScreen);
    void SetAuthInfo(ShareAppCastAuthInfo &info);
    void freshListInfo(QList<ShareAppCastClientInfo> &list);
    // The touch-control switch of the tool bar.
    void ReverseControlClicked();

    // Empty: the panel keeps its pixel size on every screen.
    void resizeWindow() override;

    // Touch control switched on by the user; the mirror show window sets it
    // again at every start of mirroring.
    bool m_touchControlOn = true;

signals:
    void signalShowNormal(QKeyEvent *event);
    void signalShowHelpDialog(int State);
    void signalLeaveMeeting(int Status);
    void signalReverseControlClicked(bool Status);
    void signalMark(bool Status);
    void signalHome(bool Status);
    void signalBack(bool Status);
    void signalReverseControlEnabled(bool Status);
    void setReverseControlStyleSheet();

public slots:
    void on_pushButtonMirrorCamera_clicked();
    void on_pushButtonMirrorMic_clicked();
    void on_radioButtonMianScreen_clicked();
    void on_radioButtonAuxinliaryScreen_clicked();
    void on_pushButtonLeaveMeeting_clicked();
    void on_pushButtonPermission_clicked();
    void on_pushButtonBack_clicked();
    void on_pushButtonHostEnd_clicked();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void setPanelBackground();
    void applyMicLook();
    void applyCameraLook();
    void syncRemoteSericeStatus();
    void syncTouchControlState();
    void showScreenSwitchTip(bool primary);
    // Sends MirrorSwitchScreen for the stored screens of one kind; the
    // mirrored one ends the walk with tip 3.
    void requestScreen(bool primary, const char *errorLog, const char *log);
    // The value a left release at x asks of slider.
    static int sliderValueAt(const QSlider *slider, int x);

    RemoteServiceStatus m_remoteStatus{};
    device::nuvi::ShareServiceController *m_shareServiceController = nullptr;
    uint32_t m_hostClientId = 0;
    ShareAppCastAuthInfo m_authInfo{};
};

#endif /* MIRROR_CAST_DIALOG_H */
