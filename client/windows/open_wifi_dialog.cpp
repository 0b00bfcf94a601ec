/*
 * Prompt whose three buttons each log the press and hide the window; the two queries return fixed
 * values.
 */
#include "open_wifi_dialog.h"

#include <QDebug>

bool wifiQueryStub()
{
    return false;
}

int wifiInterfaceQueryStub()
{
    return 0;
}

OpenWifiDialog::OpenWifiDialog(QWidget *parent) : QZDialog(parent)
{
    setupUi(this);
    initWindowStyle(widgetWindow, gridLayoutMain);
    initScale();
}

OpenWifiDialog::~OpenWifiDialog() = default;

void OpenWifiDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    hide();
}

void OpenWifiDialog::on_pushButtonOpenWifi_clicked()
{
    qInfo() << "on_pushButtonOpenWifi_clicked";
    // Hiding comes before the query, so the prompt is gone whatever the answer. The object itself
    // survives and can be shown again.
    hide();
    // The platform answers false here; nothing follows either way.
    (void)wifiQueryStub();
}

void OpenWifiDialog::on_pushButtonCancelOpenWifi_clicked()
{
    qInfo() << "on_pushButtonCancelOpenWifi_clicked";
    hide();
}
