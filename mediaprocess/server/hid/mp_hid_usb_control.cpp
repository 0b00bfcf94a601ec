// USBcontrol: the process-wide USB HID link to the projection key. Opening
// and closing, the receive thread "HidRecvTask", reassembly of the key's
// media fragments into the stream layer's receive queue, the read queue and
// the 5-second traffic statistics. HidSender (mp_hid_sender.cpp) does the
// report framing; mp_hid_interface.cpp is the only caller.
#include "mp_hid_usb_control.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <new>

#include "media_process_log.h"
#include "nuvi_bytes.h"
#include "os_thread.h"
#include "os_time.h"

#define MP_LOG_SOURCE "USBcontrol"

OsMutex USBcontrol::m_usbIOmutex = OS_MUTEX_INITIALIZER;
OsMutex USBcontrol::m_instanceMutex = OS_MUTEX_INITIALIZER;
HidDeviceTag *USBcontrol::m_usbDev = nullptr;
std::atomic<u32> USBcontrol::m_devModel{USB_DEV_MODEL_NONE};
std::atomic<UsbMsgNotifyFn> USBcontrol::m_notifyCallback{nullptr};
std::atomic<UsbSwitchStatusNotifyFn> USBcontrol::m_switchStatusNotifyCallback{nullptr};
// The queue owns the messages in it. The pointer is null before construction, after
// DeleteReadQueue or when the allocation failed, so its users check it under m_readQMutex.
std::deque<USB_MSG *> *USBcontrol::m_readQueue = nullptr;
std::mutex USBcontrol::m_readQMutex;

namespace {

// Traffic counters, never reset, and their history at the statistics ticks.
struct Counters {
    std::atomic<u32> recv{0};
    std::atomic<u32> sendData{0};
    std::atomic<u32> sendSignal{0};
    std::atomic<u32> writeQueue{0};
    std::atomic<u32> recvStream{0};
};
Counters g_counters;
std::atomic<u32> g_keyNoticeCount{0};
// Newest first; touched only by the statistics timer.
USBcontrol::Statistics g_history[USB_STATISTIC_HISTORY];

// Tells StopRecvThread that the receive thread has ended.
std::mutex g_recvEndMutex;
std::condition_variable g_recvEnded;
// Far longer than an idle pass of the receive loop, which is a 1 ms read and a 5 ms sleep.
constexpr auto kRecvStopBound = std::chrono::seconds(2);

// Scope guard for OsMutex, so that early returns release the lock too. The mutexes it is used on
// are made recursive in the USBcontrol constructor, which lets a holder call another method that
// locks the same one.
class RecursiveGuard {
public:
    explicit RecursiveGuard(OsMutex *mutex) : m_mutex(mutex) { (void)OsMutexLock(m_mutex); }
    ~RecursiveGuard() { (void)OsMutexUnLock(m_mutex); }
    RecursiveGuard(const RecursiveGuard &) = delete;
    RecursiveGuard &operator=(const RecursiveGuard &) = delete;

private:
    OsMutex *m_mutex;
};

}  // namespace

USBcontrol *USBcontrol::GetInstance()
{
    static USBcontrol instance;
    return &instance;
}

USBcontrol::USBcontrol()
    : m_sender(nullptr), m_vendorId(USB_KEY_VENDOR_ID), m_state(NOT_OPEN), m_monitorThread(), m_recvThread(),
      m_statisticTimer(nullptr), m_recvRunning(false), m_recvStop(false), m_recvQueueId(0), m_packetLen(0),
      m_discarding(false)
{
    memset(m_packet, 0, sizeof(m_packet));
    // Made before the instance is complete, so it outlives the instance at exit.
    (void)HidSender::IoMutex();
    (void)OsMutexInitRecursive(&m_usbIOmutex);
    (void)OsMutexInitRecursive(&m_recvMutex);
    m_usbDev = nullptr;
    m_devModel = USB_DEV_MODEL_NONE;
    {
        std::lock_guard<std::mutex> guard(m_readQMutex);
        m_readQueue = new (std::nothrow) std::deque<USB_MSG *>();
    }
    // A failed allocation leaves null here. Both send methods then return USB_SEND_FAIL, and the
    // receive thread ends without reading.
    m_sender = new (std::nothrow) HidSender();
    (void)InitHidMonitorThread();
}

// CloseHid has to come first: it stops the receive thread, which uses m_sender, and closes the
// device. The messages are freed before the queue that holds them is deleted.
USBcontrol::~USBcontrol()
{
    MP_LOG(MP_LOG_INFO, "IN.");
    CloseHid();
    ClearReadQueue();
    DeleteReadQueue();
    delete m_sender;
    m_sender = nullptr;
    MP_LOG(MP_LOG_INFO, "OUT.");
}

// The table covers states 0 to 2. CAN_REOPEN is 3, so it gives an empty string and its change is
// logged with empty brackets.
const char *USBcontrol::StateName(u32 state)
{
    static const char *const kNames[] = {"NOT_OPEN", "OPENED", "END"};
    return state < sizeof(kNames) / sizeof(kNames[0]) ? kNames[state] : "";
}

// Swaps the state in one atomic step, so the logged old state is the one really replaced. It does
// not check whether the change makes sense; callers do that.
void USBcontrol::ChangeState(State to)
{
    u32 from = m_state.exchange(to);
    MP_LOG(MP_LOG_INFO, "USBcontrol state change: [%s] - > [%s]", StateName(from), StateName(to));
}

USBcontrol::State USBcontrol::GetUSBcontrolState() const
{
    return static_cast<State>(m_state.load());
}

void USBcontrol::SetUSBcontrolState(State state)
{
    ChangeState(state);
}

bool USBcontrol::CanSetReOpenUSBcontrol() const
{
    return m_state.load() == END;
}

bool USBcontrol::CanUseUSBcontrol() const
{
    return m_state.load() == OPENED;
}

// The only state this accepts is END, which is left by a close or a failed open. Open does nothing
// in END, so this call must come between a close and the next Open.
void USBcontrol::SetCanReOpen()
{
    if (!CanSetReOpenUSBcontrol()) {
        MP_LOG(MP_LOG_ERROR, "usb state is not End, can not set re open.");
        return;
    }
    ChangeState(CAN_REOPEN);
}

u32 USBcontrol::DevModel()
{
    return m_devModel.load();
}

void *USBcontrol::HidMonitorTask(void *arg)
{
    (void)arg;
    return nullptr;
}

// The thread is detached because nobody joins it; its task returns at once. On failure the device
// is closed and hidapi is shut down.
u32 USBcontrol::InitHidMonitorThread()
{
    if (OsPthreadCreate(&m_monitorThread, nullptr, HidMonitorTask, nullptr) != 0) {
        MP_LOG(MP_LOG_ERROR, "recv Thread create failed.");
        RecursiveGuard guard(&m_usbIOmutex);
        CloseDevice();
        (void)hid_exit();
        return 1;
    }
    (void)OsPthreadDetach(m_monitorThread);
    MP_LOG(MP_LOG_INFO, "InitHidMonitorThread");
    return 0;
}

// Holding the sender's mutex means no read or write is using the handle while it is closed.
// Clearing the pointer makes a second call harmless and lets later reads and writes fail on the
// null device.
void USBcontrol::CloseDevice()
{
    std::lock_guard<std::recursive_mutex> guard(HidSender::IoMutex());
    if (m_usbDev != nullptr) {
        hid_close(m_usbDev);
        m_usbDev = nullptr;
    }
}

// Opens from NOT_OPEN or CAN_REOPEN and holds m_usbIOmutex throughout, so opens and closes do not
// overlap. It also returns 0 when it does nothing because the state is OPENED or END; a caller
// that needs a usable link should ask CanUseUSBcontrol.
u32 USBcontrol::Open()
{
    RecursiveGuard guard(&m_usbIOmutex);
    MP_LOG(MP_LOG_INFO, "start open hid");
    u32 state = m_state.load();
    if (state == OPENED || state == END) {
        MP_LOG(MP_LOG_ERROR, "state is %d return", static_cast<int>(state));
        return 0;
    }
    int ret = hid_init();
    if (ret < 0) {
        MP_LOG(MP_LOG_ERROR, "HidInit failed, ret %d", ret);
        ChangeState(END);
        return 1;
    }
    // Set before the receive thread starts, because ReadHidDataCallBack picks the report layout by
    // this value.
    m_devModel = USB_DEV_MODEL_KEY;
    HidDeviceTag *dev = hid_open(m_vendorId, USB_KEY_PRODUCT_ID, nullptr);
    if (dev == nullptr) {
        m_devModel = USB_DEV_MODEL_NONE;
        MP_LOG(MP_LOG_ERROR, "open usb device gen2 failed.");
        ChangeState(END);
        return 1;
    }
    {
        std::lock_guard<std::recursive_mutex> io(HidSender::IoMutex());
        m_usbDev = dev;
    }
    if (InitRecvThread() != 0) {
        MP_LOG(MP_LOG_ERROR, "InitThread failed");
        ChangeState(END);
        return 1;
    }
    // Must precede NotifyAppInitResult, whose message WriteDataToSendQueue refuses in any other
    // state.
    ChangeState(OPENED);
    (void)InitStatisticTimer();
    NotifyAppInitResult();
    MP_LOG(MP_LOG_INFO, "Open USB Device Successed.");
    return 0;
}

// Tells the key that the application is up, with the local time as text and the zone offset behind
// it. The result is only logged; a failed send does not make Open fail.
void USBcontrol::NotifyAppInitResult()
{
    time_t now = static_cast<time_t>(OsGetSysTimeSec());
    struct tm local;
    memset(&local, 0, sizeof(local));
    (void)OsLocalTimeS(&local, &now);
    // Divides by 60 and turns the sign round: a time zone value of -28800 gives a zone of 480.
    int zone = -(OsGetTimezone() / 60);
    MP_LOG(MP_LOG_INFO, "sec %d min %d hour %d mday %d mon %d year %d wday %d yday %d isdst %d gmtoff %d zone %d",
           local.tm_sec, local.tm_min, local.tm_hour, local.tm_mday, local.tm_mon, local.tm_year, local.tm_wday,
           local.tm_yday, local.tm_isdst, static_cast<int>(local.tm_gmtoff), zone);

    USB_MSG msg;
    memset(&msg, 0, sizeof(msg));
    msg.msgId = USB_MSG_ID_APP_INIT_RESULT;
    msg.result = 1;
    char date[USB_APP_INIT_DATE_LEN];
    memset(date, 0, sizeof(date));
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as 2000-01. The usual text
    // has 19 characters and fits the 32-byte field with its terminator.
    int n = snprintf(date, sizeof(date), "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(date)) {
        MP_LOG(MP_LOG_ERROR, "sprintf_s failed %d", n);
        return;
    }
    // Copies the whole field, not just the text, so the bytes behind the terminator are sent as
    // zeros and the zone word starts at body byte 32.
    memcpy(msg.body, date, sizeof(date));
    i32 zoneWord = zone;
    memcpy(msg.body + USB_APP_INIT_DATE_LEN, &zoneWord, sizeof(zoneWord));
    MP_LOG(MP_LOG_INFO, "date:%s, zone:%d", date, zone);
    u32 ret = WriteDataToSendQueue(&msg);
    MP_LOG(MP_LOG_INFO, "notify key, app init ok ret %d.", static_cast<int>(ret));
}

// Closes only an opened link; in other states it leaves everything as it is. END is set first so
// that new sends are refused, then the receive thread is stopped, and only then is the device
// closed.
void USBcontrol::Try2Close()
{
    RecursiveGuard guard(&m_usbIOmutex);
    MP_LOG(MP_LOG_INFO, "IN");
    if (m_state.load() != OPENED) {
        MP_LOG(MP_LOG_INFO, "OUT current usb state is not opened.");
        return;
    }
    ChangeState(END);
    StopRecvThread();
    CloseDevice();
    ClearReadQueue();
    MP_LOG(MP_LOG_INFO, "OUT");
}

// Closes from any state, unlike Try2Close. Neither may be called from the notify callback: that
// runs on the receive thread, which cannot end while it waits for itself, so the full two seconds
// would pass.
void USBcontrol::CloseHid()
{
    ChangeState(END);
    StopRecvThread();
    RecursiveGuard guard(&m_usbIOmutex);
    CloseDevice();
    ClearReadQueue();
}

// The timer is made once and kept when the link closes, so a later Open finds it running.
// m_statisticTimer is set only after a successful start, which lets the next Open try again after
// a failure.
u32 USBcontrol::InitStatisticTimer()
{
    if (m_statisticTimer != nullptr) {
        return 0;
    }
    OsRelTimer timer = OsCreateRelTimerM(UpdateStatisticInfo, OS_REL_TIMER_PERIODIC, __LINE__, MP_LOG_SOURCE);
    if (timer == nullptr) {
        MP_LOG(MP_LOG_ERROR, "createreltimer statisticTimer fail");
        return 1;
    }
    MP_LOG(MP_LOG_INFO, "create statisticTimer timer success");
    u32 ret = OsStartRelTimer(timer, USB_STATISTIC_PERIOD_MS, nullptr);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "StartRelTimer statisticTimer fail: %#x", ret);
        (void)OsFreeRelTimer(timer);
        return 1;
    }
    m_statisticTimer = timer;
    MP_LOG(MP_LOG_INFO, "StartRelTimer statisticTimer success");
    return 0;
}

// The counters are loaded one by one, so the values can be slightly apart in time while traffic
// runs.
USBcontrol::Statistics USBcontrol::CurrentStatistics()
{
    Statistics s;
    s.recv = g_counters.recv.load();
    s.sendData = g_counters.sendData.load();
    s.sendSignal = g_counters.sendSignal.load();
    s.writeQueue = g_counters.writeQueue.load();
    s.recvStream = g_counters.recvStream.load();
    return s;
}

void USBcontrol::UpdateStatisticInfo(void *arg)
{
    (void)arg;
    // Shifts from the oldest entry down, 2 to 3, 1 to 2, 0 to 1; going upwards would copy the
    // newest entry over all the others.
    for (u32 i = USB_STATISTIC_HISTORY - 1; i > 0; i--) {
        g_history[i] = g_history[i - 1];
    }
    g_history[0] = CurrentStatistics();
    for (u32 i = 0; i < USB_STATISTIC_HISTORY; i++) {
        const Statistics &s = g_history[i];
        // The lines are labelled 0, 5, 10 and 15 seconds. They show running totals, so the traffic
        // of one period is the difference between two neighbouring lines. Until four ticks have
        // passed, the older entries are zero.
        MP_LOG(MP_LOG_INFO, "last %d second recv %u sendData %u sendSignal %u recv stream %u writeQueuNum %u",
               static_cast<int>(i * (USB_STATISTIC_PERIOD_MS / 1000)), s.recv, s.sendData, s.sendSignal, s.recvStream,
               s.writeQueue);
    }
}

u32 USBcontrol::InitRecvThread()
{
    // Both flags are set before the thread exists. Set afterwards, they could hide a thread that
    // had already ended, or a new thread could see the old stop request and quit.
    m_recvStop = false;
    m_recvRunning = true;
    int ret = OsPthreadCreate(&m_recvThread, nullptr, HidRecvTask, this);
    if (ret != 0) {
        m_recvRunning = false;
        MP_LOG(MP_LOG_ERROR, "recv Thread create failed, ret %d.", ret);
        CloseDevice();
        (void)hid_exit();
        return 1;
    }
    MP_LOG(MP_LOG_INFO, "StartCustomThread");
    return 0;
}

// Ends the receive thread: asks it to stop and waits (bounded) until it has;
// a thread cancelled inside a read would leave the sender's mutex locked.
void USBcontrol::StopRecvThread()
{
    m_recvStop = true;
    std::unique_lock<std::mutex> lock(g_recvEndMutex);
    // The condition is tested before waiting, so this returns at once if the thread has already
    // ended or was never started.
    if (!g_recvEnded.wait_for(lock, kRecvStopBound, [this] { return !m_recvRunning.load(); })) {
        MP_LOG(MP_LOG_ERROR, "recv thread does not stop.");
    }
}

void *USBcontrol::HidRecvTask(void *arg)
{
    USBcontrol *self = static_cast<USBcontrol *>(arg);
    (void)OsPthreadDetach(OsPthreadSelf());
    (void)OsPthreadSetName("HidRecvTask");
    if (self->m_sender == nullptr) {
        MP_LOG(MP_LOG_ERROR, "sender is null.");
    } else {
        self->RecvLoop();
    }
    // Clearing the flag under the mutex keeps the wake-up from falling between the waiter's test
    // and its sleep. The object must not be touched after this, since the destructor may go on as
    // soon as the flag is seen.
    std::lock_guard<std::mutex> lock(g_recvEndMutex);
    self->m_recvRunning = false;
    g_recvEnded.notify_all();
    return nullptr;
}

void USBcontrol::RecvLoop()
{
    u8 report[USB_REPORT_LEN];
    while (!m_recvStop.load()) {
        memset(report, 0, sizeof(report));
        int n;
        {
            // Taken here although Pull locks it too, because m_usbDev is read for the argument:
            // otherwise CloseDevice could free the handle between that read and the call. The lock
            // is released before the sleep and the callback, so senders get their turn.
            std::lock_guard<std::recursive_mutex> io(HidSender::IoMutex());
            n = m_sender->Pull(m_usbDev, report, sizeof(report));
        }
        // A failed read pauses like a short one, so a key that went away
        // does not keep the thread spinning.
        if (n < static_cast<int>(USB_REPORT_MIN_READ)) {
            (void)OsSleepMs(USB_SHORT_READ_SLEEP_MS);
            continue;
        }
        if (n > static_cast<int>(USB_REPORT_LEN)) {
            continue;
        }
        ReadHidDataCallBack(report, static_cast<u32>(n));
        g_counters.recv++;
    }
}

// Undoes the shift that HidSender::Push makes: the report id is dropped and report byte 1 becomes
// message byte 0. Message byte 23 is not carried by the report, so it is set to 0. The report must
// be full size, whatever length was read.
void USBcontrol::ConvertUSBRecvData(const u8 *report, u8 *msg)
{
    memcpy(msg, report + 1, USB_REPORT_HEADER_LEN);
    msg[USB_REPORT_HEADER_LEN] = 0;
    memcpy(msg + USB_MSG_BODY_OFFSET, report + USB_REPORT_PAYLOAD_OFFSET, USB_MSG_LEN - USB_MSG_BODY_OFFSET);
}

// Turns one report into a message and routes it: stream data goes to ReadStream, other valid ids
// to the notify callback. It runs on the receive thread, so a slow callback delays the next read.
void USBcontrol::ReadHidDataCallBack(const u8 *report, u32 length)
{
    if (report == nullptr || length == 0) {
        MP_LOG(MP_LOG_ERROR, "hid data is null.");
        return;
    }
    u8 msg[USB_MSG_LEN];
    memset(msg, 0, sizeof(msg));
    const u32 n = length < USB_MSG_LEN ? length : USB_MSG_LEN;
    if (m_devModel.load() == USB_DEV_MODEL_KEY) {
        // A read may be as short as 24 bytes while ConvertUSBRecvData copies fixed lengths, so the
        // report is first padded with zeros to its full size.
        u8 full[USB_REPORT_LEN];
        memset(full, 0, sizeof(full));
        memcpy(full, report, n);
        ConvertUSBRecvData(full, msg);
    } else {
        memcpy(msg, report, n);
    }
    u16 id = 0;
    (void)NuviByteReader(msg, sizeof(msg)).Le16At(0, id);
    // An id of 0 is what an all-zero report gives, or what remains if the reader could not fetch
    // it.
    if (id == 0 || id > USB_MSG_ID_MAX) {
        return;
    }
    if (id == USB_MSG_ID_STREAM_DATA) {
        ReadStream(msg);
        return;
    }
    // Key notices are counted only here, and the log shows the 1st, 13th, 25th and so on. The
    // others are still passed to the callback.
    if (id != USB_MSG_ID_KEY_NOTICE || g_keyNoticeCount.fetch_add(1) % USB_KEY_NOTICE_LOG_EVERY == 0) {
        MP_LOG(MP_LOG_INFO, "usb data msgID %d", static_cast<int>(id));
    }
    // Loaded once, so a callback cleared by another thread after the test cannot turn the call
    // into one through null. The message is on this stack, so the callback must copy what it wants
    // to keep.
    UsbMsgNotifyFn notify = m_notifyCallback.load();
    if (notify != nullptr) {
        notify(msg, USB_MSG_LEN);
    }
}

// Joins fragments in m_packet until one is marked last, then hands the packet to WriteDateToQueue.
// The mutex is held all the way, so StartHidStreamRecv and StopHidStreamRecv cannot change the
// queue in the middle of a fragment.
void USBcontrol::ReadStream(const u8 *msg)
{
    RecursiveGuard guard(&m_recvMutex);
    if (m_recvQueueId == 0) {
        return;
    }
    g_counters.recvStream++;
    NuviByteReader reader(msg, USB_MSG_LEN);
    u32 lastWord = 0;
    u16 fragWord = 0;
    (void)reader.Le32At(offsetof(USB_MSG, lastFragment), lastWord);
    (void)reader.Le16At(offsetof(USB_MSG, fragmentLen), fragWord);
    const bool last = lastWord == 1;
    // Read as signed, so a length word of 0xFFFF becomes -1 and is refused below.
    const i16 fragLen = static_cast<i16>(fragWord);
    if (m_discarding) {
        // The rest of a packet whose fragment was dropped.
        m_discarding = !last;
        return;
    }
    // The sum must stay below 2048: with 2000 bytes collected, 47 more are taken and 48 are
    // refused.
    if (fragLen < 0 || fragLen > static_cast<i16>(USB_MSG_BODY_LEN) ||
        m_packetLen + static_cast<u32>(fragLen) >= USB_REASSEMBLY_LEN) {
        MP_LOG(MP_LOG_ERROR, "drop fragment len %d, packetLen %u.", fragLen, m_packetLen);
        // The packet is lost; the next one starts clean.
        m_packetLen = 0;
        // If the refused fragment was itself the last one, there is nothing left to skip and the
        // next fragment begins a new packet.
        m_discarding = !last;
        return;
    }
    memcpy(m_packet + m_packetLen, msg + USB_MSG_BODY_OFFSET, static_cast<u32>(fragLen));
    m_packetLen += static_cast<u32>(fragLen);
    if (last) {
        WriteDateToQueue(m_packet, m_packetLen);
        m_packetLen = 0;
    }
}

// Copies one whole packet into a shared-memory buffer and queues it. The queue id also names where
// the buffer is allocated from. Failures drop the packet and are only logged.
void USBcontrol::WriteDateToQueue(const u8 *data, u32 length)
{
    RecursiveGuard guard(&m_recvMutex);
    const u32 queueId = m_recvQueueId;
    if (queueId == 0) {
        return;
    }
    OsShmBuffer *buffer = OsShmAdvancedMemAllocBuffer(queueId, 0);
    if (buffer == nullptr) {
        MP_LOG(MP_LOG_ERROR, "alloc buffer error %#x.", queueId);
        return;
    }
    (void)OSBufferSeek(buffer, -static_cast<i32>(buffer->headRoom));
    // At this point dataLen is taken as the room in the buffer; after the copy it is set to the
    // real packet length.
    if (length > buffer->dataLen) {
        MP_LOG(MP_LOG_ERROR, "memcpy failed.");
        (void)OsShmAdvancedMemFreeBuffer(buffer);
        return;
    }
    memcpy(buffer->pData, data, length);
    buffer->dataLen = length;
    // Once the queue has accepted the buffer, it must not be touched or freed here.
    if (OsShmAdvancedWriteBulkQueue(queueId, &buffer, 1) != 0) {
        MP_LOG(MP_LOG_ERROR, "WriteBulkBufferQue error %#x", queueId);
        // A buffer the queue did not take is still ours.
        (void)OsShmAdvancedMemFreeBuffer(buffer);
        return;
    }
    g_counters.writeQueue++;
}

u32 USBcontrol::CollectedBytes()
{
    RecursiveGuard guard(&m_recvMutex);
    return m_packetLen;
}

// Makes queueId the target for stream packets in place of any earlier one and drops a
// half-collected packet, so that bytes meant for the old queue do not reach the new one.
void USBcontrol::StartHidStreamRecv(u32 queueId)
{
    MP_LOG(MP_LOG_INFO, "StartHidStreamRecv %#x", queueId);
    RecursiveGuard guard(&m_recvMutex);
    m_recvQueueId = queueId;
    m_packetLen = 0;
    m_discarding = false;
    memset(m_packet, 0, sizeof(m_packet));
}

// Acts only on the current queue: after starts for 5 and then 7, a late stop for 5 leaves 7
// running. When it returns, no packet is still being written to the stopped queue, since writing
// holds the same mutex.
void USBcontrol::StopHidStreamRecv(u32 queueId)
{
    MP_LOG(MP_LOG_INFO, "StopHidStreamRecv %#x enter", queueId);
    RecursiveGuard guard(&m_recvMutex);
    if (queueId != m_recvQueueId) {
        return;
    }
    MP_LOG(MP_LOG_INFO, "StopHidStreamRecv %#x packetLen %d end", queueId, static_cast<int>(m_packetLen));
    m_recvQueueId = 0;
    m_packetLen = 0;
    m_discarding = false;
}

// Sends at once on the caller's thread, with no queue in between. Push frames the message in
// place, so msg is changed afterwards and must be filled again before a retry.
u32 USBcontrol::WriteDataToSendQueue(USB_MSG *msg)
{
    if (m_state.load() != OPENED || msg == nullptr) {
        return USB_SEND_FAIL;
    }
    // Ids of 0x8000 and above are negative as 16-bit values and are refused.
    if (static_cast<i16>(msg->msgId) < 0) {
        MP_LOG(MP_LOG_ERROR, "error msg id = %d", static_cast<int>(static_cast<i16>(msg->msgId)));
        return USB_SEND_FAIL;
    }
    if (m_sender == nullptr) {
        MP_LOG(MP_LOG_ERROR, "m_sender is null.");
        return USB_SEND_FAIL;
    }
    u32 written;
    {
        // If the link closes after the state test above, m_usbDev is null by the time it is read
        // under this lock; Push then returns 0 and the send fails cleanly.
        std::lock_guard<std::recursive_mutex> io(HidSender::IoMutex());
        written = m_sender->Push(m_usbDev, reinterpret_cast<u8 *>(msg), USB_MSG_LEN, true, 0);
    }
    if (written == 0) {
        MP_LOG(MP_LOG_ERROR, "Hid send 0 error.");
        return USB_SEND_FAIL;
    }
    g_counters.sendSignal++;
    return 0;
}

u32 USBcontrol::WriteDataToSendQueue(const u8 *data, u32 length, u32 mediaType)
{
    if (m_state.load() != OPENED) {
        return USB_SEND_FAIL;
    }
    if (m_sender == nullptr) {
        MP_LOG(MP_LOG_ERROR, "m_sender is null.");
        return USB_SEND_FAIL;
    }
    u32 written;
    {
        std::lock_guard<std::recursive_mutex> io(HidSender::IoMutex());
        // The cast does not expose the caller's data to changes: with isMsg false, Push copies it
        // into the sender's own report buffer.
        written = m_sender->Push(m_usbDev, const_cast<u8 *>(data), length, false, mediaType);
    }
    if (written == 0) {
        MP_LOG(MP_LOG_ERROR, "Hid send 0 error.");
        return USB_SEND_FAIL;
    }
    // Counts packets, not reports: 2000 bytes go out as two reports but add 1.
    g_counters.sendData++;
    return 0;
}

void USBcontrol::SetMsgNotifyCallback(UsbMsgNotifyFn callback)
{
    m_notifyCallback = callback;
}

void USBcontrol::SetHidSwitchStatusMsgNotifyCallback(UsbSwitchStatusNotifyFn callback)
{
    m_switchStatusNotifyCallback = callback;
}

// Returns the callback's own result, or 1 if none is set.
u32 USBcontrol::SwitchStatusNotify(bool on)
{
    UsbSwitchStatusNotifyFn notify = m_switchStatusNotifyCallback.load();
    return notify != nullptr ? notify(on) : 1;
}

// Passes ownership of msg to the queue. It must come from malloc, because GetMsgFromQueue and
// ClearReadQueue release it with free.
void USBcontrol::PushReadQueue(USB_MSG *msg)
{
    std::lock_guard<std::mutex> guard(m_readQMutex);
    if (m_readQueue != nullptr) {
        m_readQueue->push_back(msg);
    }
}

// The caller owns the returned message and has to free it; null means there was nothing to take.
USB_MSG *USBcontrol::PopReadQueue()
{
    std::lock_guard<std::mutex> guard(m_readQMutex);
    if (m_readQueue == nullptr || m_readQueue->empty()) {
        return nullptr;
    }
    USB_MSG *msg = m_readQueue->front();
    m_readQueue->pop_front();
    return msg;
}

// Copies the oldest message to out and frees the queued one. Returns 1 without touching out if the
// link is not open or the queue is empty.
u32 USBcontrol::GetMsgFromQueue(USB_MSG *out)
{
    if (m_state.load() != OPENED || out == nullptr) {
        return 1;
    }
    USB_MSG *msg = PopReadQueue();
    if (msg == nullptr) {
        return 1;
    }
    memcpy(out, msg, sizeof(*out));
    free(msg);
    return 0;
}

// Frees the messages but keeps the queue itself, so it can be used again after a reopen.
void USBcontrol::ClearReadQueue()
{
    std::lock_guard<std::mutex> guard(m_readQMutex);
    if (m_readQueue == nullptr) {
        return;
    }
    while (!m_readQueue->empty()) {
        USB_MSG *msg = m_readQueue->front();
        m_readQueue->pop_front();
        if (msg == nullptr) {
            MP_LOG(MP_LOG_ERROR, "read queue front data is null.");
            continue;
        }
        free(msg);
    }
    MP_LOG(MP_LOG_INFO, "read queue is empty.");
}

// Deletes only the container; the messages are plain pointers, so ClearReadQueue must run first.
// With the pointer null, the other queue methods find nothing to do.
void USBcontrol::DeleteReadQueue()
{
    std::lock_guard<std::mutex> guard(m_readQMutex);
    delete m_readQueue;
    m_readQueue = nullptr;
}
