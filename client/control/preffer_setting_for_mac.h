/*
 * PrefferSettingForMac: the permission guide page. It lists the operating-
 * system permissions the client needs (screen capture, microphone, input
 * control for reverse control; the camera row stays hidden), shows for each
 * whether it is granted, and polls every 100 ms until all are, then closes.
 * This platform's test never reports them granted, so the page polls as
 * long as it lives; its buttons only log. It stores nothing.
 *
 * GUI thread only.
 */
#ifndef PREFFER_SETTING_FOR_MAC_H
#define PREFFER_SETTING_FOR_MAC_H

#include "qz_dialog.h"
#include "ui_preffer_setting_for_mac.h"

class QLabel;
class QPushButton;
class QTimer;

class NUVI_API PrefferSettingForMac : public QZDialog, public Ui::PrefferSettingForMac {
    Q_OBJECT
public:
    // owner is not kept; parent is the Qt parent.
    PrefferSettingForMac(QObject *owner, QWidget *parent);
    ~PrefferSettingForMac() override;
    PrefferSettingForMac(const PrefferSettingForMac &) = delete;
    PrefferSettingForMac &operator=(const PrefferSettingForMac &) = delete;

    // Shows one row's state from its button: a disabled button is a granted
    // permission. Renames icon and button so that the style sheet's rules
    // for the state apply.
    void setPermissionState(QLabel *icon, QPushButton *button);
    // Whether every permission the page lists is granted; never here.
    bool isAllPermissionGranted();

private slots:
    void on_pushButtonAssitant_clicked();
    void on_pushButtonECave_clicked();
    void on_pushButtonSetAudio_clicked();
    void slotQueryPermission();

public slots:
    void resizeWindow() override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    // The poll; owned, null when it could not be made.
    QTimer *m_pollTimer = nullptr;
};

#endif /* PREFFER_SETTING_FOR_MAC_H */
