/*
 * The pages of the diagnosis window: network, ultrasonic and multicast (the
 * ones a user reaches), basic and DOVI; their Start, Stop and Restart
 * handlers and result slots.
 */
#include <QDebug>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include "check_device_info_dialog.h"
#include "check_threads.h"
#include "config.h"

namespace {

constexpr int kLookupMs = 3000;
constexpr int kMulticastStopGuardMs = 200;

}  // namespace

void CheckDeviceInfoDialog::initResultMaps()
{
    m_ultrasoundTipsMap.insert(QStringLiteral("Normal"),
                               tr("The current microphone can pick up ultrasonic waves normally."));
    m_ultrasoundTipsMap.insert(
        QStringLiteral("UseErr"),
        tr("The microphone cannot pick up sound normally. Check whether the microphone is available."));
    m_ultrasoundTipsMap.insert(QStringLiteral("RateErr"),
                               tr("Check whether the computer is equipped with a microphone and whether the "
                                  "microphone sampling rate is set to 48 kHz."));
    m_ultrasoundTipsMap.insert(
        QStringLiteral("Warning"),
        tr("The current ultrasonic wave picked up by the microphone is weak:\n1. The microphone of the computer may "
           "be faulty. \n2. It may be due to the microphone's audio settings. \n3. There may be no large screen "
           "sending ultrasonic wave nearby."));

    const QString notSupported = tr("Not supported");
    m_multicastResultMap.insert(QStringLiteral("supported"), {tr("Supported")});
    m_multicastResultMap.insert(QStringLiteral("not_supported"), {notSupported});
    m_multicastResultMap.insert(QStringLiteral("not_connected"), {tr("Connect to endpoint first")});
    m_multicastResultMap.insert(QStringLiteral("multicast_detect_err"), {notSupported});
    m_multicastResultMap.insert(QStringLiteral("mirror_control_err"), {notSupported});
    m_multicastResultMap.insert(QStringLiteral("unicast_err"), {notSupported});
    m_multicastResultMap.insert(QStringLiteral("proj_network_err"), {notSupported, QString()});
    m_multicastResultMap.insert(QStringLiteral("network_err"), {notSupported});
    m_multicastVersionTip = tr("The current endpoint version does not support multicast environment diagnosis. Only "
                               "24.1.0 and later versions support this diagnosis.");
    m_mirrorControlTip = tr("The current endpoint does not support mirror & control the Large Screen.");

    m_doviDriverMap.insert(QStringLiteral("0"), tr("Normal"));
    m_doviDriverMap.insert(
        QStringLiteral("1"),
        tr("The DOVI driver has not been installed. Reinstall the client and select Install DOVI driver."));
    m_doviDriverMap.insert(QStringLiteral("2"), tr("DOVI service not started"));
    m_doviDriverMap.insert(QStringLiteral("3"), notSupported);

    ui.labelMulticastCapabilityTips->setText(tr(
        "1. The multicast mode is not set on the endpoint. On the Projection app, tap the gear icon in the upper right "
        "corner, choose Advanced, and set Mirror & Control to Multicast.\n2. The Projection Network of the endpoint "
        "is not set to Wired Network or Wi-Fi. On the Projection app, tap the gear icon in the upper right corner, "
        "choose Advanced, and set Projection Network to Wired Network or Wi-Fi.\n3. The device does not support "
        "mirroring in multicast mode while connected through Wi-Fi Direct or hotspot."));
}

// ---- network ----

void CheckDeviceInfoDialog::on_pushButtonStartNet_clicked()
{
    if (m_resolving) {
        return;  // a Start is already waiting for the lookup
    }
    QString code;
    for (int i = firstCodeBox(); i < endCodeBox(); ++i) {
        code += ui.labelAssociationListNum[i]->text();
    }
    qInfo() << "on_pushButtonStartNet_clicked";
    m_ipList.clear();
    // A Stop during the lookup counts from this run, not from another page's.
    m_numCheckIndex = -1;
    m_numAbnormal = 0;
    m_numWarning = 0;
    ui.stackedWidgetNetCheck->setCurrentIndex(1);
    m_codeIndex = firstCodeBox();
    refreshCodeBoxes();
    for (QLabel *icon : {ui.labelNetIconLoacl, ui.labelNetIconEndpoint, ui.labelNetIconConnect}) {
        setStatusIcon(icon, 1);
    }
    for (QLabel *value : {ui.labelNetValueLocal, ui.labelNetValueEndpoint, ui.labelNetValueConnect}) {
        value->clear();
    }
    ui.stackedWidgetNetOpr->setCurrentIndex(0);
    ui.progressBarNet->setValue(0);

    QEventLoop lookup;
    connect(this, &CheckDeviceInfoDialog::signalFinishDicover, &lookup, &QEventLoop::quit);
    QTimer::singleShot(kLookupMs, &lookup, &QEventLoop::quit);
    m_resolving = true;
    emit signalStartDiscoverIP(code);
    lookup.exec();
    // A Stop, Restart, page change or close during the wait ends the Start.
    const bool go = m_resolving;
    m_resolving = false;
    if (!go) {
        return;
    }
    stopAllThreads();
    auto *worker = static_cast<CheckNetInfoThead *>(m_workers[kNet]);
    if (worker != nullptr) {
        m_numCheckTotal = 3;
        m_numCheckIndex = -1;
        m_numAbnormal = 0;
        m_numWarning = 0;
        worker->setIpList(m_ipList);
        startWorker(kNet);
    }
}

void CheckDeviceInfoDialog::slotFinishDiscoverIP(QStringList addresses)
{
    qInfo() << "slotFinishDiscoverIP" << addresses.size();
    m_ipList = addresses;
    emit signalFinishDicover();
}

void CheckDeviceInfoDialog::slotCheckNetInfoResult(int index, QStringList list)
{
    if (index < 0 || index > 2) {
        return;
    }
    m_numCheckIndex = index;
    if (list.isEmpty()) {
        ++m_numAbnormal;
    }
    QLabel *const values[] = {ui.labelNetValueLocal, ui.labelNetValueEndpoint, ui.labelNetValueConnect};
    QLabel *const icons[] = {ui.labelNetIconLoacl, ui.labelNetIconEndpoint, ui.labelNetIconConnect};
    QWidget *const fillers[] = {ui.widgetNetLocal, ui.widgetNetEndPoint, nullptr};
    if (!setListToLabel(values[index], list)) {
        values[index]->setText(tr("Abnormal"));
    }
    if (fillers[index] != nullptr) {
        adjustRowHeight(fillers[index], values[index]);
    }
    setStatusIcon(icons[index], list.isEmpty() ? 3 : 4);
    setProgress(ui.progressBarNet, index);
    if (index == m_numCheckTotal - 1) {
        ui.progressBarNet->setValue(100);
        stopAllThreads();
        ui.stackedWidgetNetOpr->setCurrentIndex(1);
        ui.labelCheckNetResult->setText(summary(false, 0));
        ui.labelCheckNetResultTip->setText(tr("Diagnostics Completed"));
    }
}

void CheckDeviceInfoDialog::on_pushButtonStopNet_clicked()
{
    qInfo() << "on_pushButtonStopNet_clicked";
    if (m_resolving) {
        m_resolving = false;
        emit signalFinishDicover();
    }
    ui.stackedWidgetNetOpr->setCurrentIndex(1);
    ui.labelCheckNetResultTip->setText(tr("Diagnostics canceled"));
    stopAllThreads();
    ++m_runs[kNet];  // what the stopped run still sends is dropped
    const int i = m_numCheckIndex;
    QLabel *const values[] = {ui.labelNetValueLocal, ui.labelNetValueEndpoint, ui.labelNetValueConnect};
    QLabel *const icons[] = {ui.labelNetIconLoacl, ui.labelNetIconEndpoint, ui.labelNetIconConnect};
    QWidget *const fillers[] = {ui.widgetNetLocal, ui.widgetNetEndPoint, nullptr};
    for (int row = 0; row < 3; ++row) {
        if (row > i) {
            setStatusIcon(icons[row], 0);
            values[row]->setText(tr("Undiagnosed"));
            if (fillers[row] != nullptr) {
                adjustRowHeight(fillers[row], values[row]);
            }
        }
    }
    QString text = summary(false, 0);
    if (i < 2) {
        text += tr(" , Undiagnosed(%1)").arg(2 - i);
    }
    ui.labelCheckNetResult->setText(text);
}

void CheckDeviceInfoDialog::on_pushButtonReStartNet_clicked()
{
    if (m_resolving) {
        m_resolving = false;
        emit signalFinishDicover();
    }
    ui.stackedWidgetNetCheck->setCurrentIndex(0);
    m_codeIndex = firstCodeBox();
    refreshCodeBoxes();
    stopAllThreads();
    ++m_runs[kNet];
}

// ---- ultrasonic ----

void CheckDeviceInfoDialog::on_pushButtonStartUltrasonic_clicked()
{
    qInfo() << "on_pushButtonStartUltrasonic_clicked";
    if (!Config::GetInstance()->isUltrasoundOn()) {
        showErrorToast(11);
        return;
    }
    ui.scrollAreaInfoList->show();
    ui.labelCheckUltrasonicResult->hide();
    setStatusIcon(ui.labelUltrasonicMicIcon, 1);
    ui.labelUltrasonicMicResult->clear();
    ui.stackedUltrasonic->setCurrentIndex(1);
    ui.progressBarUltrasonic->setValue(0);
    ui.labelWarningDeviceTips->setWordWrap(true);
    ui.labelWarningDeviceTips->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui.widgetUltrasonicDevice->hide();
    stopAllThreads();
    if (m_workers[kUltrasound] != nullptr) {
        m_numCheckTotal = 1;
        m_numCheckIndex = -1;
        m_numAbnormal = 0;
        m_numWarning = 0;
        startWorker(kUltrasound);
    }
}

QString CheckDeviceInfoDialog::getUltrasoundInspectTips(const QStringList &list,
                                                        const QMap<QString, QString> &tips) const
{
    if (list.isEmpty()) {
        qInfo() << "getUltrasoundInspectTips error! Inspect res is isEmpty.";
        return QString();
    }
    const auto found = tips.find(list.first());
    if (found == tips.end()) {
        qInfo() << "getUltrasoundInspectTips error! tips is not exit.inspectRes =" << list.first();
        return QString();
    }
    return found.value();
}

void CheckDeviceInfoDialog::slotCheckUltrasoundInfoResult(int index, QStringList list)
{
    m_numCheckIndex = index;
    qInfo() << "slotCheckUltrasoundInfoResult m_numCheckIndex =" << index;
    if (index != 0) {
        return;
    }
    int state = 3;
    if (list.contains(QStringLiteral("Warning"))) {
        state = 5;
    } else if (list.contains(QStringLiteral("Normal"))) {
        state = 4;
    }
    setStatusIcon(ui.labelUltrasonicMicIcon, state);
    QString word = tr("Abnormal");
    if (!list.isEmpty() && list.first() == QLatin1String("Normal")) {
        word = tr("Normal");
    } else if (!list.isEmpty() && list.first() == QLatin1String("Warning")) {
        word = tr("Warning");
    }
    ui.labelUltrasonicMicResult->setText(word);
    ui.labelWarningDeviceTips->setText(getUltrasoundInspectTips(list, m_ultrasoundTipsMap));
    ui.widgetUltrasonicDevice->show();
    setProgress(ui.progressBarUltrasonic, index);
    if (index == m_numCheckTotal - 1) {
        ui.progressBarUltrasonic->setValue(100);
        ui.widgetOnlineCustomerService->show();
        stopAllThreads();
        ui.stackedUltrasonic->setCurrentIndex(2);
        ui.labelCheckUltrasonicResultTip->setText(tr("Diagnostics Completed"));
    }
}

void CheckDeviceInfoDialog::on_pushButtonStopUltrasonic_clicked()
{
    qInfo() << "on_pushButtonStopUltrasonic_clicked m_numCheckIndex =" << m_numCheckIndex;
    ui.stackedUltrasonic->setCurrentIndex(2);
    ui.labelCheckUltrasonicResultTip->setText(tr("Diagnostics canceled"));
    stopAllThreads();
    ++m_runs[kUltrasound];
    if (m_numCheckIndex < 0) {
        setStatusIcon(ui.labelUltrasonicMicIcon, 0);
        ui.labelUltrasonicMicResult->setText(tr("Undiagnosed"));
    }
}

void CheckDeviceInfoDialog::on_pushButtonReStartUltrasonic_clicked()
{
    qInfo() << "pushButtonReStartUltrasonic_clicked";
    ui.widgetOnlineCustomerService->hide();
    on_pushButtonStartUltrasonic_clicked();
}

// ---- multicast ----

void CheckDeviceInfoDialog::on_pushButtonStartMulticast_clicked()
{
    qInfo() << "on_pushButtonStartMulticast_clicked";
    ui.scrollAreaMulticastInfoList->show();
    if (!Config::GetInstance()->getStateData().connected) {
        preMulticastDiagnostics();
        return;
    }
    ui.widget_Multicast62->show();
    ui.widget_network->show();
    for (QLabel *icon : {ui.labelEndpointIcon, ui.labelMulticastIcon, ui.labelNetworkMulticastIcon}) {
        setStatusIcon(icon, 1);
    }
    for (QLabel *value : {ui.labelEndpointValue, ui.labelMulticastValue, ui.labelNetworkMulticastValue}) {
        value->clear();
    }
    for (QLabel *tip : {ui.labelEndpointCapabilityTips, ui.labelMulticastCapabilityTips, ui.labelNetworkCapabilityTips}) {
        tip->hide();
    }
    ui.stackedWidgetMulticast->setCurrentIndex(1);
    ui.progressBarMulticast->setValue(0);
    stopAllThreads();
    m_numCheckTotal = 1;
    if (m_workers[kMulticast] != nullptr) {
        m_numCheckIndex = -1;
        m_numAbnormal = 0;
        m_numWarning = 0;
        startWorker(kMulticast);
    }
}

void CheckDeviceInfoDialog::preMulticastDiagnostics()
{
    qInfo() << "preMulticastDiagnostics";
    ui.widget_Multicast62->show();
    ui.widget_network->show();
    for (QLabel *icon : {ui.labelEndpointIcon, ui.labelMulticastIcon, ui.labelNetworkMulticastIcon}) {
        setStatusIcon(icon, 0);
    }
    for (QLabel *value : {ui.labelEndpointValue, ui.labelMulticastValue, ui.labelNetworkMulticastValue}) {
        value->setText(tr("Connect to endpoint first"));
    }
    for (QLabel *tip : {ui.labelEndpointCapabilityTips, ui.labelMulticastCapabilityTips, ui.labelNetworkCapabilityTips}) {
        tip->hide();
    }
    m_numAbnormal = 0;
    m_numWarning = 0;
    ui.labelCheckMulticastResult->setText(summary(true, 3));
    ui.stackedWidgetMulticast->setCurrentIndex(2);
    ui.labelCheckMulticastResultTip->setText(tr("Diagnostics Completed"));
}

void CheckDeviceInfoDialog::showMulticastResult(const QString &e, const QString &m, const QString &n)
{
    if (e == QLatin1String("supported")) {
        ui.labelEndpointCapabilityTips->hide();
        setStatusIcon(ui.labelEndpointIcon, 4);
    } else {
        ui.labelEndpointCapabilityTips->setText(e == QLatin1String("multicast_detect_err") ? m_multicastVersionTip
                                                                                          : m_mirrorControlTip);
        ui.labelEndpointCapabilityTips->show();
        setStatusIcon(ui.labelEndpointIcon, 3);
    }
    const auto found = m_multicastResultMap.find(e);
    ui.labelEndpointValue->setText(found != m_multicastResultMap.end() && !found->isEmpty() ? found->first()
                                                                                           : tr("Not supported"));
    if (m == QLatin1String("supported")) {
        ui.labelMulticastValue->setText(tr("Supported"));
        ui.labelMulticastCapabilityTips->hide();
        setStatusIcon(ui.labelMulticastIcon, 4);
    } else {
        ui.labelMulticastValue->setText(tr("Not supported"));
        ui.labelMulticastCapabilityTips->show();
        setStatusIcon(ui.labelMulticastIcon, 3);
    }
    if (n == QLatin1String("network_err")) {
        ui.labelNetworkMulticastValue->setText(tr("Not supported"));
        ui.labelNetworkCapabilityTips->setText(
            tr("The possible cause is that the network connected to the service does not support multicast, or the "
               "firewall of the computer has been enabled to block the Pontivar."));
        setStatusIcon(ui.labelNetworkMulticastIcon, 3);
        ++m_numAbnormal;
    } else {
        ui.labelNetworkMulticastValue->setText(tr("No abnormalities were diagnosed"));
        ui.labelNetworkCapabilityTips->setText(tr("It is recommended to use the recommended router."));
        setStatusIcon(ui.labelNetworkMulticastIcon, 5);
        m_numWarning = 1;
    }
    ui.labelNetworkCapabilityTips->show();
}

void CheckDeviceInfoDialog::slotCheckMulticastInfoResult(int index, QStringList list)
{
    m_lastResultTime = QDateTime::currentDateTime();
    m_numCheckIndex = index;
    qInfo() << "slotCheckMulticastInfoResult resList =" << list;
    if (list.size() != 3) {
        for (QLabel *icon : {ui.labelEndpointIcon, ui.labelMulticastIcon, ui.labelNetworkMulticastIcon}) {
            setStatusIcon(icon, 3);
        }
        for (QLabel *value : {ui.labelEndpointValue, ui.labelMulticastValue, ui.labelNetworkMulticastValue}) {
            value->setText(tr("Not supported"));
        }
        m_numAbnormal = 3;
    } else {
        const QString &e = list.at(0);
        const QString &m = list.at(1);
        ui.widgetMulticastTips2->show();
        ui.widgetNetworkTips2->show();
        showMulticastResult(e, m, list.at(2));
        if (e == QLatin1String("not_connected")) {
            for (QLabel *tip :
                 {ui.labelEndpointCapabilityTips, ui.labelMulticastCapabilityTips, ui.labelNetworkCapabilityTips}) {
                tip->hide();
            }
        } else if (e != QLatin1String("supported")) {
            m_numAbnormal = 1;
            m_numWarning = 0;
            for (QWidget *w : {ui.widget_Multicast62, ui.widget_network, ui.widgetMulticastTips2,
                               ui.widgetNetworkTips2}) {
                w->hide();
            }
            ui.labelMulticastCapabilityTips->hide();
            ui.labelNetworkCapabilityTips->hide();
        } else if (m != QLatin1String("supported")) {
            m_numAbnormal = 1;
            m_numWarning = 0;
            ui.widget_network->hide();
            ui.widgetNetworkTips2->hide();
        }
    }
    ui.labelCheckMulticastResult->setText(summary(true, 0));
    ui.progressBarMulticast->setValue(100);
    stopAllThreads();
    ui.stackedWidgetMulticast->setCurrentIndex(2);
    ui.labelCheckMulticastResultTip->setText(tr("Diagnostics Completed"));
}

void CheckDeviceInfoDialog::on_pushButtonStopMulticast_clicked()
{
    qInfo() << "on_pushButtonStopMulticast_clicked";
    if (m_lastResultTime.msecsTo(QDateTime::currentDateTime()) < kMulticastStopGuardMs) {
        qInfo() << "on_pushButtonStopMulticast_clicked diagnostics callback!";
        return;
    }
    ui.stackedWidgetMulticast->setCurrentIndex(2);
    ui.labelCheckMulticastResultTip->setText(tr("Diagnostics canceled"));
    stopAllThreads();
    ++m_runs[kMulticast];
    if (m_numCheckIndex < 0) {
        for (QLabel *icon : {ui.labelEndpointIcon, ui.labelMulticastIcon, ui.labelNetworkMulticastIcon}) {
            setStatusIcon(icon, 0);
        }
        for (QLabel *value : {ui.labelEndpointValue, ui.labelMulticastValue, ui.labelNetworkMulticastValue}) {
            value->setText(tr("Undiagnosed"));
        }
    }
    m_numAbnormal = 0;
    m_numWarning = 0;
    ui.labelCheckMulticastResult->setText(summary(true, 3));
}

void CheckDeviceInfoDialog::on_pushButtonReStartMulticast_clicked()
{
    qInfo() << "on_pushButtonReStartMulticast_clicked";
    on_pushButtonStartMulticast_clicked();
}

// ---- basic ----

void CheckDeviceInfoDialog::on_pushButtonStartBac_clicked()
{
    qInfo() << "on_pushButtonStartBac_clicked";
    ui.scrollAreaBasicInfoList->show();
    for (QLabel *icon : {ui.labelBasicIconSys, ui.labelBasicIconNet, ui.labelBasicIconGra, ui.labelBasicIconVis}) {
        setStatusIcon(icon, 1);
    }
    for (QLabel *value : {ui.labelBasicValueSys, ui.labelBasicValueNet, ui.labelBasicValueGra, ui.labelBasicValueVis}) {
        value->clear();
    }
    ui.stackedWidgetBasicOpr->setCurrentIndex(1);
    ui.progressBarBasic->setValue(0);
    stopAllThreads();
    if (m_workers[kBasic] != nullptr) {
        m_numCheckTotal = 4;
        m_numCheckIndex = -1;
        m_numAbnormal = 0;
        m_numWarning = 0;
        startWorker(kBasic);
    }
}

void CheckDeviceInfoDialog::slotCheckBasicInfoResult(int index, QStringList list)
{
    if (index < 0 || index > 3) {
        return;
    }
    qInfo() << index << " slotCheckBasicInfoResult: list =" << list;
    m_numCheckIndex = index;
    int state = 4;
    if (list.isEmpty()) {
        state = 3;
        ++m_numAbnormal;
    }
    QLabel *const values[] = {ui.labelBasicValueSys, ui.labelBasicValueNet, ui.labelBasicValueGra,
                              ui.labelBasicValueVis};
    QLabel *const icons[] = {ui.labelBasicIconSys, ui.labelBasicIconNet, ui.labelBasicIconGra, ui.labelBasicIconVis};
    QWidget *const fillers[] = {ui.widgetBasicSys, ui.widgetBasicNet, ui.widgetBasicGra, nullptr};
    if (!setListToLabel(values[index], list)) {
        values[index]->setText(tr("Diagnose anomalies"));
    }
    if (fillers[index] != nullptr) {
        adjustRowHeight(fillers[index], values[index]);
    }
    setStatusIcon(icons[index], state);
    setProgress(ui.progressBarBasic, index);
    if (index == m_numCheckTotal - 1) {
        ui.progressBarBasic->setValue(100);
        stopAllThreads();
        ui.stackedWidgetBasicOpr->setCurrentIndex(2);
        ui.labelCheckBasicResult->setText(summary(false, 0));
        ui.labelCheckBasicResultTip->setText(tr("Diagnostics Completed"));
    }
}

void CheckDeviceInfoDialog::on_pushButtonStopBac_clicked()
{
    qInfo() << "on_pushButtonStopBac_clicked";
    ui.labelCheckBasicResultTip->setText(tr("Diagnostics canceled"));
    ui.scrollAreaBasicInfoList->show();
    ui.stackedWidgetBasicOpr->setCurrentIndex(2);
    const int i = m_numCheckIndex;
    ui.labelCheckBasicResult->setText(summary(true, 3 - i));
    stopAllThreads();
    ++m_runs[kBasic];
    QLabel *const values[] = {ui.labelBasicValueSys, ui.labelBasicValueNet, ui.labelBasicValueGra,
                              ui.labelBasicValueVis};
    QLabel *const icons[] = {ui.labelBasicIconSys, ui.labelBasicIconNet, ui.labelBasicIconGra, ui.labelBasicIconVis};
    QWidget *const fillers[] = {ui.widgetBasicSys, ui.widgetBasicNet, ui.widgetBasicGra, nullptr};
    for (int row = i + 1; row < 4; ++row) {
        setStatusIcon(icons[row], 0);
        values[row]->setText(tr("Undiagnosed"));
        if (fillers[row] != nullptr) {
            adjustRowHeight(fillers[row], values[row]);
        }
    }
}

void CheckDeviceInfoDialog::on_pushButtonReStartBac_clicked()
{
    qInfo() << "on_pushButtonReStartBac_clicked";
    on_pushButtonStartBac_clicked();
    ui.progressBarBasic->setValue(0);
}

// ---- DOVI ----

void CheckDeviceInfoDialog::on_pushButtonStartDOVI_clicked()
{
    qInfo() << "on_pushButtonStartDOVI_clicked";
    ui.scrollAreaDOVIInfoList->show();
    for (QLabel *icon : {ui.labelDOVIIconPC, ui.labelDOVIIconDriver, ui.labelDOVIIconEndPoint, ui.labelDOVIIconSwith}) {
        setStatusIcon(icon, 1);
    }
    for (QLabel *value :
         {ui.labelDOVIValuePC, ui.labelDOVIValueDriver, ui.labelDOVIValueEndPoint, ui.labelDOVIValueSwith}) {
        value->clear();
    }
    ui.stackedWidgetDOVIOpr->setCurrentIndex(1);
    ui.progressBarDOVI->setValue(0);
    stopAllThreads();
    m_numCheckTotal = 2;
    if (m_shareServiceController != nullptr && m_shareServiceController->GetShareStatus() < 3) {
        m_numCheckTotal = 4;
    }
    if (m_workers[kDovi] != nullptr) {
        m_numCheckIndex = -1;
        m_numAbnormal = 0;
        m_numWarning = 0;
        startWorker(kDovi);
    }
}

void CheckDeviceInfoDialog::slotCheckDOVIInfoResult(int index, QStringList list)
{
    if (index < 0 || index > 3) {
        return;
    }
    m_numCheckIndex = index;
    if (index >= m_numCheckTotal) {
        return;  // an endpoint row while no endpoint is connected
    }
    QLabel *const values[] = {ui.labelDOVIValuePC, ui.labelDOVIValueDriver, ui.labelDOVIValueEndPoint,
                              ui.labelDOVIValueSwith};
    QLabel *const icons[] = {ui.labelDOVIIconPC, ui.labelDOVIIconDriver, ui.labelDOVIIconEndPoint,
                             ui.labelDOVIIconSwith};
    if (list.isEmpty()) {
        ++m_numAbnormal;
    } else {
        const QString f = list.first();
        int state = 4;
        if (f != QLatin1String("0")) {
            state = 3;
            ++m_numAbnormal;
        }
        QString value;
        switch (index) {
        case 0:
            value = list.size() > 1 ? list.at(1) : tr("Abnormal");
            break;
        case 1:
            value = m_doviDriverMap.value(f, tr("Not supported"));
            break;
        case 2:
            value = f == QLatin1String("0") ? tr("Supported") : tr("Not supported");
            break;
        default:
            if (Config::GetInstance()->getStateData().supportDOVI) {
                value = f == QLatin1String("0") ? tr("Enabled") : tr("Disabled");
            } else {
                value = tr("Not supported");
            }
            break;
        }
        values[index]->setText(value);
        setStatusIcon(icons[index], state);
    }
    setProgress(ui.progressBarDOVI, index);
    if (m_numCheckTotal == 2 && index == 1) {
        for (int row : {2, 3}) {
            setStatusIcon(icons[row], 0);
            values[row]->setText(tr("Connect to endpoint first"));
        }
    }
    if (index == m_numCheckTotal - 1) {
        ui.progressBarDOVI->setValue(100);
        stopAllThreads();
        ui.stackedWidgetDOVIOpr->setCurrentIndex(2);
        QString text = summary(false, 0);
        if (m_numCheckTotal == 2) {
            text += tr(" , Undiagnosed(%1)").arg(2);
        }
        ui.labelCheckDOVIResult->setText(text);
        ui.labelCheckDOVIResultTip->setText(tr("Diagnostics Completed"));
    }
}

void CheckDeviceInfoDialog::on_pushButtonStopDOVI_clicked()
{
    qInfo() << "on_pushButtonStopDOVI_clicked";
    ui.labelCheckDOVIResultTip->setText(tr("Diagnostics canceled"));
    ui.scrollAreaDOVIInfoList->show();
    ui.stackedWidgetDOVIOpr->setCurrentIndex(2);
    const int i = m_numCheckIndex;
    ui.labelCheckDOVIResult->setText(summary(true, 3 - i));
    stopAllThreads();
    ++m_runs[kDovi];
    QLabel *const values[] = {ui.labelDOVIValuePC, ui.labelDOVIValueDriver, ui.labelDOVIValueEndPoint,
                              ui.labelDOVIValueSwith};
    QLabel *const icons[] = {ui.labelDOVIIconPC, ui.labelDOVIIconDriver, ui.labelDOVIIconEndPoint,
                             ui.labelDOVIIconSwith};
    for (int row = i + 1; row < 4; ++row) {
        setStatusIcon(icons[row], 0);
        values[row]->setText(tr("Undiagnosed"));
    }
}

void CheckDeviceInfoDialog::on_pushButtonReStartDOVI_clicked()
{
    qInfo() << "on_pushButtonReStartDOVI_clicked";
    on_pushButtonStartDOVI_clicked();
}
