/*
 * Stand-ins of the settings window and the more button's menu.
 * Replaced by the real window when it is built.
 */
#ifndef SETTINGS_STANDIN_H
#define SETTINGS_STANDIN_H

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

#endif /* SETTINGS_STANDIN_H */
