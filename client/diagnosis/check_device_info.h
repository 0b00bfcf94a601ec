/*
 * CheckDeviceInfo: the one collector of the facts behind the diagnosis
 * results: answers of inspection items owned by other services of the
 * process, the local address, a timed TCP connection test and the system
 * tools of the basic diagnosis. It is called only from the diagnosis
 * workers, so every operation may block; none of them blocks without a
 * bound, and a wait for an inspection answer ends early when the calling
 * thread is asked to stop (QThread::requestInterruption).
 */
#ifndef CHECK_DEVICE_INFO_H
#define CHECK_DEVICE_INFO_H

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "nuvi_base.h"

/* The inspection items the collector asks for. */
#define CHECK_ITEM_ULTRASOUND "aud_ultraSoundHighFreExist_ft"
#define CHECK_ITEM_MULTICAST "dp_client_multicast_detect_ft"
/* Longest wait for an inspection answer; the items themselves time out
 * after a few seconds and the inspection service then answers "fail". */
#define CHECK_INSPECT_WAIT_MS 20000
/* Longest run of one system tool of the basic diagnosis. */
#define CHECK_TOOL_LIMIT_MS 30000
/* Folder of the record files of the system tools. */
#define CHECK_RECORD_DIR "/var/log/com.varnok.pontivar/logout/"

class NUVI_API CheckDeviceInfo {
public:
    static CheckDeviceInfo *GetInstance();

    // Answer of the ultrasonic microphone item, or "Abnormal".
    QString GetMicrophonePickUp();
    // detectAbi, multicastAbi and networkAbi of the multicast item, or empty.
    QStringList GetMulticastCapability();
    // The local IPv4 address text (at most one), or empty.
    QStringList GetLocalIp();
    // "<elapsed>ms" when the connection succeeded within timeoutMs, else empty.
    QString CheckTcpConnect(const QString &host, int port, int timeoutMs);

    QString GetOsVersion();
    QString GetClientVersion();
    std::vector<std::string> GetNetworkCardInfo();
    QStringList GetGraphicsCardInfo();
    bool IsSupportDOVI();
    int GetDOVIDriverStatus();

    // Inspection client handler: takes the final answers of the items.
    static void InspectModuleCallBack(uint32_t msgId, uint32_t p1, uint32_t p2, void *data);

    CheckDeviceInfo(const CheckDeviceInfo &) = delete;
    CheckDeviceInfo &operator=(const CheckDeviceInfo &) = delete;

private:
    CheckDeviceInfo();
    ~CheckDeviceInfo() = default;

    // Sends the item's request and waits (bounded) for its final answer.
    // 0 with *answer set; the request's error code; or -1 when no answer
    // came in time or the calling thread was asked to stop.
    int askItem(const char *item, QString *answer);
    void takeAnswer(const std::string &item, const QString &text);

    std::mutex m_lock;
    std::condition_variable m_cond;
    // Item names of the requests waiting; the answer names its item.
    std::vector<std::string> m_waiting;
    std::vector<std::pair<std::string, QString>> m_answers;
    QString m_osName;
};

/* The system probes of the basic diagnosis (no shell; each run bounded). */
// Runs cmd as a program without arguments; the lines of its standard output,
// also written to the record file CHECK_RECORD_DIR + cmd + ".txt".
NUVI_API QStringList ExecuteShellCmd(const QString &cmd);
NUVI_API QStringList GetNetworkInfoInLinux();
NUVI_API QStringList GetGraphicsCardinfoInLinux();
NUVI_API QStringList getLshwInfo(const QStringList &sections, const QRegularExpression &match,
                                 const QRegularExpression &exclude);
NUVI_API QString getCapturedText(const QString &text, const QRegularExpression &expression);
// The entries of gpuinfo's output lines: "<vendor> <type>" per "GPU type: ".
NUVI_API QStringList ParseGpuInfo(const QStringList &lines);

#endif /* CHECK_DEVICE_INFO_H */
