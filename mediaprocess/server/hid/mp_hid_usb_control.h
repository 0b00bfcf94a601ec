/*
 * USB HID link to the projection key (internal to the server library).
 * USBcontrol is the process-wide link: it opens the key through hidapi, runs
 * the receive thread "HidRecvTask", frames control messages and media packets
 * into 1024-byte reports through its HidSender, hands the key's messages to
 * the notify callback and reassembles media fragments from the key into a
 * stream-layer queue. mp_hid_interface.cpp drives it; nothing else does.
 *
 * Lock order: m_usbIOmutex, then m_recvMutex, then HidSender's mutex.
 */
#ifndef MP_HID_USB_CONTROL_H
#define MP_HID_USB_CONTROL_H

#include <hidapi/hidapi.h>
#include <pthread.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "mp_hid_interface.h"
#include "os_lock.h"
#include "os_timer.h"

typedef hid_device HidDeviceTag;

#define USB_REPORT_LEN 1024u
#define USB_REPORT_ID 1u
#define USB_REPORT_HEADER_LEN 23u /* report bytes 1..23 carry message bytes 0..22 */
#define USB_REPORT_PAYLOAD_OFFSET 24u
#define USB_REPORT_FRAGMENT_MAX 1000u
#define USB_REPORT_MIN_READ 24u /* shorter reads are ignored */
#define USB_MEDIA_MAX_LEN 2000u /* two reports */
#define USB_RTP_HEADER_LEN 12u  /* not sent for media type 2 */
#define USB_KEY_PRODUCT_ID 0xF001u
#define USB_KEY_VENDOR_ID 0x3C5Au
#define USB_DEV_MODEL_KEY 1u /* the key with product id 0xF001 is open */
#define USB_DEV_MODEL_NONE 2u
#define USB_REASSEMBLY_LEN 2048u
#define USB_READ_TIMEOUT_MS 1
#define USB_SHORT_READ_SLEEP_MS 5u
#define USB_NULL_WRITE_SLEEP_MS 2u
#define USB_STATISTIC_PERIOD_MS 5000u
#define USB_STATISTIC_HISTORY 4u
#define USB_KEY_NOTICE_LOG_EVERY 12u
#define USB_SEND_FAIL 0xFFFFFFFFu
#define USB_APP_INIT_DATE_LEN 32u /* date text field of the app-init result body */

typedef void (*UsbMsgNotifyFn)(const u8 *msg, u32 length);
typedef u32 (*UsbSwitchStatusNotifyFn)(bool on);

class HidSender {
public:
    HidSender();
    HidSender(const HidSender &) = delete;
    HidSender &operator=(const HidSender &) = delete;

    // Control message (isMsg): frames the caller's 1024 bytes in place and
    // writes them. Media packet: one or two reports from the sender's own
    // buffer. The bytes written, 0 on failure.
    u32 Push(HidDeviceTag *dev, u8 *data, u32 length, bool isMsg, u32 mediaType);
    // One report of the key; bytes read, negative on error.
    int Pull(HidDeviceTag *dev, u8 *buffer, u32 length);
    // Serialises every write and read of all senders and the closing of the
    // device; recursive, so the link can hold it while it reads m_usbDev.
    static std::recursive_mutex &IoMutex();

private:
    u32 PushMedia(HidDeviceTag *dev, const u8 *data, u32 length, u32 mediaType);
    static int Write(HidDeviceTag *dev, const u8 *buffer, u32 length);
    static int Read(HidDeviceTag *dev, u8 *buffer, u32 length);

    u8 *m_header;   // report byte 1
    u8 *m_payload;  // report byte 24
    u8 m_report[USB_REPORT_LEN];
};

class USBcontrol {
public:
    enum State : u32 {
        NOT_OPEN = 0,
        OPENED = 1,
        END = 2,
        CAN_REOPEN = 3
    };

    static USBcontrol *GetInstance();
    virtual ~USBcontrol();
    USBcontrol(const USBcontrol &) = delete;
    USBcontrol &operator=(const USBcontrol &) = delete;

    u32 Open();
    void Try2Close();
    void CloseHid();
    void SetCanReOpen();
    bool CanSetReOpenUSBcontrol() const;
    bool CanUseUSBcontrol() const;
    State GetUSBcontrolState() const;
    void SetUSBcontrolState(State state);

    u32 WriteDataToSendQueue(USB_MSG *msg);
    u32 WriteDataToSendQueue(const u8 *data, u32 length, u32 mediaType);

    void StartHidStreamRecv(u32 queueId);
    void StopHidStreamRecv(u32 queueId);

    static void SetMsgNotifyCallback(UsbMsgNotifyFn callback);
    static void SetHidSwitchStatusMsgNotifyCallback(UsbSwitchStatusNotifyFn callback);
    u32 SwitchStatusNotify(bool on);

    // Read queue for a polling reader; nothing fills it in this system.
    void PushReadQueue(USB_MSG *msg);
    USB_MSG *PopReadQueue();
    u32 GetMsgFromQueue(USB_MSG *out);
    void ClearReadQueue();
    void DeleteReadQueue();

    // Receive side: one report of the key, its message, stream fragments.
    void ReadHidDataCallBack(const u8 *report, u32 length);
    static void ConvertUSBRecvData(const u8 *report, u8 *msg);
    void ReadStream(const u8 *msg);
    void WriteDateToQueue(const u8 *data, u32 length);

    // Collected stream bytes of the packet under reassembly.
    u32 CollectedBytes();
    static u32 DevModel();
    static const char *StateName(u32 state);

    struct Statistics {
        u32 recv;        // reports received
        u32 sendData;    // media sends
        u32 sendSignal;  // control-message sends
        u32 writeQueue;  // packets written to the receive queue
        u32 recvStream;  // media fragments from the key
    };
    static Statistics CurrentStatistics();
    static void UpdateStatisticInfo(void *arg);

private:
    USBcontrol();
    u32 InitHidMonitorThread();
    u32 InitRecvThread();
    void StopRecvThread();
    u32 InitStatisticTimer();
    void NotifyAppInitResult();
    void ChangeState(State to);
    void CloseDevice();
    static void *HidMonitorTask(void *arg);
    static void *HidRecvTask(void *arg);
    void RecvLoop();

    HidSender *m_sender;
    const u16 m_vendorId;
    std::atomic<u32> m_state;
    pthread_t m_monitorThread;
    pthread_t m_recvThread;
    OsRelTimer m_statisticTimer;
    // The receive thread runs until m_recvStop; it clears m_recvRunning as it
    // ends, which StopRecvThread waits for.
    std::atomic<bool> m_recvRunning;
    std::atomic<bool> m_recvStop;

    OsMutex m_recvMutex;
    u32 m_recvQueueId;                // guarded by m_recvMutex; 0: no queue
    u32 m_packetLen;                  // guarded by m_recvMutex
    bool m_discarding;                // guarded by m_recvMutex: rest of a dropped packet
    u8 m_packet[USB_REASSEMBLY_LEN];  // guarded by m_recvMutex

    static OsMutex m_usbIOmutex;
    static OsMutex m_instanceMutex;
    static HidDeviceTag *m_usbDev;  // set and cleared under m_usbIOmutex and the sender's mutex
    static std::atomic<u32> m_devModel;
    static std::atomic<UsbMsgNotifyFn> m_notifyCallback;
    static std::atomic<UsbSwitchStatusNotifyFn> m_switchStatusNotifyCallback;
    static std::deque<USB_MSG *> *m_readQueue;  // guarded by m_readQMutex
    static std::mutex m_readQMutex;
};

#endif /* MP_HID_USB_CONTROL_H */
