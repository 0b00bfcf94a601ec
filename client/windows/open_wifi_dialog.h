/*
 * OpenWifiDialog: the modeless prompt that asks the user to switch the
 * computer's Wi-Fi on. Every button hides it; "Enable" then asks the
 * platform to switch Wi-Fi on.
 */
#ifndef OPEN_WIFI_DIALOG_H
#define OPEN_WIFI_DIALOG_H

#include "qz_dialog.h"

#include "ui_open_wifi_dialog.h"

// The platform's Wi-Fi operation: does nothing here and answers false.
NUVI_API bool wifiQueryStub();
// The platform's Wi-Fi interface query: answers 0 here.
NUVI_API int wifiInterfaceQueryStub();

class NUVI_API OpenWifiDialog : public QZDialog, public Ui::OpenWifiDialog {
    Q_OBJECT
public:
    explicit OpenWifiDialog(QWidget *parent = nullptr);
    ~OpenWifiDialog() override;

private slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOpenWifi_clicked();
    void on_pushButtonCancelOpenWifi_clicked();
};

#endif /* OPEN_WIFI_DIALOG_H */
