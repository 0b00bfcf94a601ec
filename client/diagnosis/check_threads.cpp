#include "check_threads.h"

#include <QCoreApplication>

#include "check_device_info.h"
#include "config.h"

CheckWorker::CheckWorker(QObject *parent) : QZThread(parent)
{
}

void CheckWorker::start(QThread::Priority pri)
{
    m_step = 0;
    m_isStop = false;
    QThread::start(pri);
}

void CheckWorker::step()
{
    if (m_step > lastStep()) {
        // Nothing more to report: the run ends.
        m_isStop = true;
        return;
    }
    const QStringList list = resultOf(m_step);
    if (!m_isStop) {
        emit signalInfoResult(m_step, list);
    }
    waitStep(10);
    ++m_step;
    if (m_step > lastStep()) {
        stop();
    }
}

CheckNetInfoThead::CheckNetInfoThead(QObject *parent) : CheckWorker(parent)
{
    setObjectName(QStringLiteral("CheckNetInfoThead "));
}

void CheckNetInfoThead::setIpList(const QStringList &list)
{
    m_ipList = list;
}

QStringList CheckNetInfoThead::resultOf(int index)
{
    QStringList list;
    switch (index) {
    case 0: {
        const QStringList local = CheckDeviceInfo::GetInstance()->GetLocalIp();
        if (!local.isEmpty()) {
            list << local;
        }
        break;
    }
    case 1:
        list = m_ipList;
        break;
    default:
        for (const QString &address : m_ipList) {
            if (m_isStop) {
                break;
            }
            if (!CheckDeviceInfo::GetInstance()
                     ->CheckTcpConnect(address, CHECK_ENDPOINT_PORT, CHECK_ENDPOINT_TIMEOUT_MS)
                     .isEmpty()) {
                list << QCoreApplication::translate("CheckDeviceInfoDialog", "Normal");
            }
        }
        break;
    }
    return list;
}

CheckUltrasoundInfoThead::CheckUltrasoundInfoThead(QObject *parent) : CheckWorker(parent)
{
    setObjectName(QStringLiteral("CheckUltrasoundInfoThead "));
}

QStringList CheckUltrasoundInfoThead::resultOf(int)
{
    return QStringList{CheckDeviceInfo::GetInstance()->GetMicrophonePickUp()};
}

CheckMulticast::CheckMulticast(QObject *parent) : CheckWorker(parent)
{
    setObjectName(QStringLiteral("CheckMulticast "));
}

QStringList CheckMulticast::resultOf(int)
{
    return CheckDeviceInfo::GetInstance()->GetMulticastCapability();
}

CheckBasicInfoThead::CheckBasicInfoThead(QObject *parent) : CheckWorker(parent)
{
    setObjectName(QStringLiteral("CheckBasicInfoThead "));
}

QStringList CheckBasicInfoThead::resultOf(int index)
{
    CheckDeviceInfo *info = CheckDeviceInfo::GetInstance();
    switch (index) {
    case 0: {
        const QString os = info->GetOsVersion();
        if (os == QLatin1String("Windows 10 or later")) {
            return QStringList{QCoreApplication::translate("CheckDeviceInfoDialog", "Windows 10 or later")};
        }
        return QStringList{os};
    }
    case 1: {
        QStringList list;
        for (const std::string &card : info->GetNetworkCardInfo()) {
            list << QString::fromUtf8(card.data(), static_cast<int>(card.size()));
        }
        return list;
    }
    case 2:
        return info->GetGraphicsCardInfo();
    default:
        return QStringList{info->GetClientVersion()};
    }
}

CheckDOVIInfoThead::CheckDOVIInfoThead(QObject *parent) : CheckWorker(parent)
{
    setObjectName(QStringLiteral("CheckDOVIInfoThead "));
}

QStringList CheckDOVIInfoThead::resultOf(int index)
{
    CheckDeviceInfo *info = CheckDeviceInfo::GetInstance();
    const StateData state = Config::GetInstance()->getStateData();
    switch (index) {
    case 0:
        return QStringList{info->IsSupportDOVI() ? QStringLiteral("0") : QStringLiteral("1"), info->GetOsVersion()};
    case 1:
        return QStringList{QString::number(info->GetDOVIDriverStatus())};
    case 2:
        return QStringList{state.supportDOVI ? QStringLiteral("0") : QStringLiteral("1")};
    default:
        return QStringList{state.doviSwitchOn ? QStringLiteral("0") : QStringLiteral("1")};
    }
}
