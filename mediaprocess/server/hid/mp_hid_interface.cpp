// HID stream interface ("hid_interface_linux"): decides when the USB HID
// link may open, passes the client's control messages to the key and keeps
// the failed ones for a resend after a reload of the key, forwards messages
// from the key to the server's event callback, and carries the media packets
// of HID channels. The link itself is USBcontrol (mp_hid_usb_control.cpp).
#include <string.h>

#include <atomic>
#include <mutex>

#include "media_process_log.h"
#include "mp_hid_interface_internal.h"
#include "mp_hid_usb_control.h"
#include "os_time.h"

// Connects the message task, the server callbacks and the USB link. The link is opened once a
// notify callback is set, the stream task has reported and the client's app-init message has
// arrived; whichever comes last triggers it. Client messages go through HidDispatchMsg to the
// link's send queue, and failed ones may be kept in a ring. The on/off status decides the fate of
// that ring: a quick off and on sends a reload and then the kept messages, other changes to on
// clear it. Media packets go straight to the link.
#define MP_LOG_SOURCE "hid_interface_linux"

namespace {

std::atomic<HidEventNotifyFn> g_notifyCallback{nullptr};
std::atomic<HidSwitchStatusNotifyFn> g_switchStatusCallback{nullptr};
std::atomic<u8> g_streamTaskResult{0};
std::atomic<u8> g_appInit{0};
std::mutex g_openMutex;

// Touched only on the message task.
u8 g_switchStatus = 0;
u32 g_statusTime = 0;
HidResendCache g_cache;

// Little-endian: bytes 34 12 give 0x1234. Reading byte by byte also works on unaligned buffers.
u32 MsgId(const u8 *msg)
{
    return static_cast<u32>(msg[0]) | (static_cast<u32>(msg[1]) << 8);
}

u32 SubMsgId(const u8 *msg)
{
    return MsgId(msg + 2);
}

void TryToOpen()
{
    // Keeps the state check and Open together, since the three triggers may come from different
    // threads.
    std::lock_guard<std::mutex> guard(g_openMutex);
    USBcontrol *link = USBcontrol::GetInstance();
    USBcontrol::State state = link->GetUSBcontrolState();
    if (state != USBcontrol::NOT_OPEN) {
        MP_LOG(MP_LOG_INFO, "state %d, return", static_cast<int>(state));
        return;
    }
    // Called after each condition is set, so the calls that come too early just log which part is
    // still lacking and return.
    const bool callback = g_notifyCallback.load() != nullptr;
    if (callback && g_streamTaskResult.load() != 0 && g_appInit.load() != 0) {
        u32 res = link->Open();
        MP_LOG(MP_LOG_INFO, "usb open res %d", static_cast<int>(res));
        return;
    }
    MP_LOG(MP_LOG_INFO, "usb open failed %s %d %d", callback ? "not null" : "null",
           static_cast<int>(g_streamTaskResult.load()), static_cast<int>(g_appInit.load()));
}

void NotifyFromKey(const u8 *msg, u32 length)
{
    (void)length;
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // replaces the callback in between.
    HidEventNotifyFn notify = g_notifyCallback.load();
    if (notify != nullptr) {
        // The callback gets the link's own buffer with const cast away, not a copy.
        notify(STREAM_NOTIFY_HID, 0, const_cast<u8 *>(msg));
    }
}

u32 SwitchStatusFromKey(bool on)
{
    HidSwitchStatusNotifyFn notify = g_switchStatusCallback.load();
    if (notify == nullptr) {
        return 1;
    }
    notify(on ? 1 : 0);
    return 0;
}

void ClearCache()
{
    memset(&g_cache, 0, sizeof(g_cache));
}

void HidDispatchCheckWriteDataRet(u32 ret, const u8 *msg, u32 length)
{
    if (ret == 0) {
        return;
    }
    const u32 id = MsgId(msg);
    const u32 subId = SubMsgId(msg);
    MP_LOG(MP_LOG_INFO, "msg:%d, submsgid:%d.", static_cast<int>(id), static_cast<int>(subId));
    // While the key is on, a failed message is dropped unless it is the reload message marked
    // keep-for-resend. While it is off, every failed message is kept.
    if (g_switchStatus != 0 && !(id == USB_MSG_ID_RELOAD && subId == USB_SUB_ID_KEEP_FOR_RESEND)) {
        return;
    }
    HidResendEntry *entry = &g_cache.entries[g_cache.writeIndex];
    // Holds the return value of the failed write: the message's own id when the queue refused it,
    // or 1 when the input check failed.
    entry->msgId = ret;
    memcpy(entry->msg, msg, USB_MSG_LEN);
    entry->length = length;
    g_cache.count = static_cast<u8>(g_cache.count + 1);
    // Wraps to 0 at the end of the ring, so a new message then overwrites the oldest.
    g_cache.writeIndex = static_cast<u8>((g_cache.writeIndex + 1) % HID_RESEND_CACHE_NUM);
    MP_LOG(MP_LOG_INFO, "save nums:%d, index:%d, msgId:%d, dataLen:%d.", static_cast<int>(g_cache.count),
           static_cast<int>(g_cache.writeIndex), static_cast<int>(ret), static_cast<int>(length));
}

void HandleReload()
{
    MP_LOG(MP_LOG_ERROR, "Handle hid reload.");
    const u32 saved = g_cache.count;
    // Saving does not stop count at the ring size, so the number of entries to walk is capped
    // here.
    const u32 held = saved < HID_RESEND_CACHE_NUM ? saved : HID_RESEND_CACHE_NUM;
    if (saved != 0) {
        for (u32 i = 0; i < held; i++) {
            const u8 *msg = g_cache.entries[i].msg;
            if (MsgId(msg) == USB_MSG_ID_RELOAD && SubMsgId(msg) == USB_SUB_ID_KEEP_FOR_RESEND) {
                MP_LOG(MP_LOG_INFO, "Set sendHidReload");
                break;
            }
        }
    }
    USB_MSG reload;
    memset(&reload, 0, sizeof(reload));
    reload.msgId = USB_MSG_ID_RELOAD;
    reload.subMsgId = USB_SUB_ID_RELOAD;
    // The reload goes out ahead of the kept messages. If it fails, that is logged and the resend
    // still takes place.
    u32 ret = HidDispatchWriteData(reinterpret_cast<const u8 *>(&reload), sizeof(reload));
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "Send hid reload error! ret:%d", static_cast<int>(ret));
    }
    if (saved == 0) {
        return;
    }
    // Oldest first: once the cache went round, the oldest is at the write index.
    const u32 start = saved > HID_RESEND_CACHE_NUM - 1 ? g_cache.writeIndex : 0;
    // With a ring of 4 and 6 saves, the write index is 2 and the order is 2, 3, 0, 1. With 3 saves
    // it starts at 0 and sends 0, 1, 2.
    for (u32 k = 0; k < held; k++) {
        const u32 index = (start + k) % HID_RESEND_CACHE_NUM;
        const HidResendEntry *entry = &g_cache.entries[index];
        MP_LOG(MP_LOG_INFO, "Resend index:%d, nums:%d, datalen:%d, msgid:%d.", static_cast<int>(index),
               static_cast<int>(saved), static_cast<int>(entry->length), static_cast<int>(entry->msgId));
        // Uses the plain write and not HidDispatchMsg, which would save a failed message into the
        // ring being walked. A message that fails again is logged and then lost when the caller
        // clears the ring.
        ret = HidDispatchWriteData(entry->msg, entry->length);
        if (ret != 0) {
            MP_LOG(MP_LOG_ERROR, "Call HidDispatchMsg failed! ret:%d", static_cast<int>(ret));
        }
    }
    MP_LOG(MP_LOG_INFO, "Resend finish.");
}

}  // namespace

const HidResendCache *HidGetResendCache(void)
{
    // Returns the live ring, not a copy; later saves and clears change what the pointer shows.
    return &g_cache;
}

void HidSetNotifyCallback(HidEventNotifyFn callback)
{
    MP_LOG(MP_LOG_INFO, "set callback");
    // Has to be stored before TryToOpen, which checks it. Setting null later does not close a link
    // that is already open.
    g_notifyCallback = callback;
    USBcontrol::SetMsgNotifyCallback(NotifyFromKey);
    TryToOpen();
}

void SetHidSwitchStatusNotifyCallback(HidSwitchStatusNotifyFn callback)
{
    MP_LOG(MP_LOG_INFO, "set SetHidSwitchStatusNotifyCallback");
    g_switchStatusCallback = callback;
    USBcontrol::SetHidSwitchStatusMsgNotifyCallback(SwitchStatusFromKey);
}

u32 HidSetStreamTaskResult(void)
{
    MP_LOG(MP_LOG_INFO, "set stream task res");
    g_streamTaskResult = 1;
    TryToOpen();
    return 0;
}

u32 HidDispatchWriteData(const u8 *data, u32 length)
{
    if (data == nullptr || length < USB_MSG_LEN) {
        MP_LOG(MP_LOG_ERROR, "check data failed, %d", static_cast<int>(length));
        return 1;
    }
    const u32 id = MsgId(data);
    MP_LOG(MP_LOG_INFO, "usb HidDispatchMsg %d, submsgid:%d.", static_cast<int>(id), static_cast<int>(SubMsgId(data)));
    // App-init is consumed here and not sent to the key. The result is 0 whether or not the link
    // could be opened.
    if (id == USB_MSG_ID_APP_INIT) {
        g_appInit = 1;
        TryToOpen();
        return 0;
    }
    // The link frames the message in place: send an aligned copy of it.
    USB_MSG msg;
    memcpy(&msg, data, sizeof(msg));
    if (USBcontrol::GetInstance()->WriteDataToSendQueue(&msg) != 0) {
        // The message id serves as the error code, so callers should test for non-zero and not for
        // one particular value.
        return id;
    }
    return 0;
}

u32 HidDispatchMsg(const u8 *data, u32 length)
{
    // A zero-padded copy of full length, so that saving can read the ids and copy USB_MSG_LEN
    // bytes even when data is null or short.
    u8 copy[USB_MSG_LEN];
    memset(copy, 0, sizeof(copy));
    if (data != nullptr) {
        memcpy(copy, data, length < USB_MSG_LEN ? length : USB_MSG_LEN);
    }
    u32 ret = HidDispatchWriteData(data, length);
    if (ret != 0) {
        HidDispatchCheckWriteDataRet(ret, copy, length);
    }
    return ret;
}

u32 HidHandleSwitchStatus(u8 status, u32 nowMs)
{
    MP_LOG(MP_LOG_INFO, "Get status[%d:%d], times[%d:%d]", static_cast<int>(status), static_cast<int>(g_switchStatus),
           static_cast<int>(nowMs), static_cast<int>(g_statusTime));
    // Was on: a further on refreshes the time and empties the ring, while an off keeps the ring,
    // as a reload may follow.
    if (g_switchStatus != 0) {
        g_switchStatus = status;
        g_statusTime = nowMs;
        if (status != 0) {
            ClearCache();
        }
        return 0;
    }
    // Another off report restarts the time window, so it is measured from the latest one.
    if (status == 0) {
        g_statusTime = nowMs;
        return 0;
    }
    // Unsigned subtraction stays right when the millisecond counter wraps: 0x10 - 0xfffffff0 is
    // 0x20, or 32 ms. A gap of exactly the window still counts as a reload.
    if (nowMs - g_statusTime > HID_RELOAD_WINDOW_MS) {
        g_switchStatus = 1;
        g_statusTime = nowMs;
        ClearCache();
        return 0;
    }
    // Off and on again quickly: the key reloaded.
    HandleReload();
    g_switchStatus = 1;
    g_statusTime = nowMs;
    // Must follow HandleReload, which reads the ring; cleared earlier, there would be nothing to
    // resend.
    ClearCache();
    return 0;
}

u32 HidSwitchStatusMsg(const u8 *msg)
{
    if (msg == nullptr) {
        MP_LOG(MP_LOG_ERROR, "check data null.");
        return 1;
    }
    // Reads just the first byte, so one byte is enough for msg.
    return HidHandleSwitchStatus(msg[0], OsGetSysRunTime());
}

u32 HidSendBuffer(u32 strmNo, RTP_BUFFER *buffer)
{
    // A missing buffer gives the send failure code. This function does not free the buffer on any
    // path.
    if (buffer == nullptr || buffer->pData == nullptr) {
        return USB_SEND_FAIL;
    }
    return USBcontrol::GetInstance()->WriteDataToSendQueue(buffer->pData, buffer->dataLen, MP_STRM_TYPE(strmNo));
}

i32 HidApiFreeBuffer(RTP_BUFFER *buffer)
{
    return OsShmAdvancedMemFreeBuffer(buffer);
}

void HidStartHidStreamRecv(u32 queueId)
{
    USBcontrol::GetInstance()->StartHidStreamRecv(queueId);
}

void HidStopHidStreamRecv(u32 queueId)
{
    USBcontrol::GetInstance()->StopHidStreamRecv(queueId);
}
