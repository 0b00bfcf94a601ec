/*
 * Stand-in of the mirror and control window.
 * Replaced by the real window when it is built.
 */
#ifndef MIRROR_STANDIN_H
#define MIRROR_STANDIN_H

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

#include "qz_dialog.h"
#include "share_event_types.h"
#include "share_service_controller.h"

class MainWindow;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

/* The mirror and control window. The endpoint's picture would be rendered
 * into its view; its cast panel is not built, so the forwarders only keep
 * what they were given. */
class NUVI_API MirrorShowDialog : public QZDialog {
    Q_OBJECT
public:
    explicit MirrorShowDialog(device::nuvi::ShareServiceController *controller, QWidget *parent = nullptr);
    ~MirrorShowDialog() override;

    void initToolDialogs();
    void startMirrorShow();
    unsigned long getShowWinId();
    void setAuthInfo(ShareAppCastAuthInfo *info);
    void setRemoteDeviceCapabilitys(RemoteDeviceCapabilitys caps);
    void HandleUpdateMicMuteNotify(bool muted);
    void HandleUpdateSpeakerMuteNotify(bool speakerOpen);
    void HandleUpdateCameraMuteNotfiy(bool cameraOpen);
    void HandleUpdateSpeakerVolumeNotify(int volume);
    void freshListInfo(QList<ShareAppCastClientInfo> list);
    void hideMirrorCastDialog();
    void HandleOnMirrorControlAuthResult(int result, QWidget *mainWindow);
    void HandleOnMirrorStatusChanged(MainWindow *mainWindow, int code);
    void HandleControlStatusCloseMirror(MainWindow *mainWindow);

    // The window was last laid out maximised.
    bool m_isMaximized = false;

public slots:
    void slotUpdateChairManNotify(int isChairMan);
    void slotDevConfStatusNotify(int confState);
    void slotSetRemoteSericeStatusResultMirror(RemoteServiceStatus status);
    void slotRemoteBrightnessStatusNotify(int brightness);
    void slotRemoteAnnotationStatusNotify(int state);
    void slotRemoteScreenSwitchStatusNotify(int screen);
    void slotRemoteHomeStatusNotify(int state);
    void slotRemoteBackStatusNotify(int state);

private:
    // Stops reverse sharing and tells the main window.
    void stopMirror(MainWindow *mainWindow);

    device::nuvi::ShareServiceController *m_controller;
    QWidget *m_view;
    ShareAppCastAuthInfo m_authInfo{};
    RemoteDeviceCapabilitys m_caps{};
    RemoteServiceStatus m_status{};
    int m_isChairMan = 0;
    int m_confState = 0;
};

#endif /* MIRROR_STANDIN_H */
