/*
 * Stand-ins for the projection control windows that the main window opens
 * and feeds (the projection-code history, the settings window and menu, the
 * mirror and control window), until those windows are built. Each carries
 * exactly the operations the main window uses, with small real behaviour
 * where the main window depends on it, and no feature beyond that.
 */
#ifndef CONTROL_WINDOWS_H
#define CONTROL_WINDOWS_H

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

/* The drop-down of earlier projection codes under the digit places. */
class NUVI_API InputAssociationDialog : public QZDialog {
    Q_OBJECT
public:
    // mainWindow is the Qt parent too.
    explicit InputAssociationDialog(MainWindow *mainWindow);
    ~InputAssociationDialog() override;

    // Replaces the history and refreshes the matches.
    void setCodeList(const QStringList &codes);
    // The typed prefix the history is matched against; refreshes.
    void setInputText(const QString &text);
    // Codes of the history that start with the typed prefix, in order.
    QStringList matches() const { return m_matchList; }
    // Takes a code as chosen: the main window fills all places with it.
    void chooseCode(const QString &code);

    // True while the list shows matches, and after a row was chosen.
    std::atomic<bool> m_hasMatches{false};
    // The row selected with the keyboard; the main window clears it.
    QString m_selectedCode;

public slots:
    void resizeWindow() override;

private:
    void refreshMatches();

    MainWindow *m_mainWindow;
    QStringList m_codeList;
    QStringList m_matchList;
    QString m_inputText;
    QListWidget *m_list;
};

/* The settings window. */
class NUVI_API SettingDialog : public QZDialog {
    Q_OBJECT
public:
    SettingDialog(MainWindow *mainWindow, device::nuvi::ShareServiceController *controller);
    ~SettingDialog() override;

    // Requests thumbnails of the local screens.
    void screenShot();
    // Fills the choices from the settings store.
    void initSettingData();
    // Shows the ultrasound switch only when scanning is supported.
    void initUltrasoundSwitch();
    // Shows the dialog at its fixed size.
    void showDialog();

    bool mouseChoiceRowVisible() const;
    bool ultrasoundSwitchVisible() const;

signals:
    void signalDisconnect();

public slots:
    void slotDisconnect();
    void slotSetIsSupportMouseChoice(bool support);
    void slotDeviceTypeIsSupportMouse(bool support);
    void slotUpdateSnapshot(ShareAppScreenType type);
    void slotSnapshotFailed(ShareAppScreenType type);

private:
    void refreshMouseChoice();

    MainWindow *m_mainWindow;
    device::nuvi::ShareServiceController *m_controller;
    bool m_isSupportMouseChoice = false;
    bool m_deviceTypeSupportsMouse = false;
    QWidget *m_box;
    QLabel *m_thumbnails[2];
    QCheckBox *m_cursorChoice;
    QCheckBox *m_ultrasound;
    QCheckBox *m_autoHide;
};

/* The drop-down menu of the more button. Its entries call the main
 * window's slots of the same name. */
class NUVI_API SettingMenuDialog : public QZDialog {
    Q_OBJECT
public:
    explicit SettingMenuDialog(QWidget *parent);
    ~SettingMenuDialog() override;

    // Gives the About entry the look "pushButtonAboutRed" or "pushButtonAbout".
    void setAboutRedDot(bool on);
    void showDialog();
    QPushButton *aboutEntry() const { return m_about; }

signals:
    void leaveOut();

protected:
    void leaveEvent(QEvent *e) override;

private:
    QWidget *m_box;
    QPushButton *m_about;
};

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

#endif /* CONTROL_WINDOWS_H */
