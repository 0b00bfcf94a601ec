// Video client start-up, callback registration and notifications.
//
// NuviVideoInit registers the receive task "VAPI" (its loop on a detached
// thread for the life of the process) and announces the process and task
// names to the engine, which sends every notification there. The receive
// thread splits each message into head and body and dispatches it by kind
// through a constant table to one handler, which calls the registered
// notification callback. Port notifications (kinds 100 to 103) that come
// before a callback exists wait in the resend list and are delivered, in
// arrival order, by the NuviVideoSetCallback that registers one. The list
// keeps the latest notification per kind and port only: a newer one of the
// same kind and port takes the older one's place at the end, so an engine
// that reports before the callback exists cannot grow it without bound.
//
// g_clientMutex guards the resend list and is held while the callback
// pointer is stored and the list delivered, so that no entry is appended
// after the delivery emptied the list. The callback pointer itself is atomic.
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "jvqv_trace.h"
#include "nuvi_video_notify.h"
#include "os_msg.h"
#include "os_thread.h"
#include "secbnd.h"
#include "os_log.h"

namespace {

// Both the smallest payload accepted and the offset of the body: NuviProcDealToNorthInterfaceMsg
// takes the first kHeadLen bytes as the head and whatever follows as the body.
constexpr u32 kHeadLen = NUVI_VIDEO_MSG_HEAD_LEN;
// Length of one name slot, used for the names in a message block and for the two slots of the init
// announcement.
constexpr u32 kNameLen = OS_MSG_NAME_LEN;
constexpr u32 kMsgLogLevel = 2;
constexpr u32 kMsgLogErrorLevel = 3;
// SysCtrlTaskSetSchedMask looks at this many low bits of a CPU mask and ignores the higher ones.
constexpr u32 kSchedCpuCount = 6;
constexpr u32 kDisplayInfoLen = NUVI_VIDEO_DISPLAY_INFO_SIZE;
constexpr u32 kCamCtrlStatusLen = sizeof(NuviVideoCamCtrlStatus);

// Filled by NuviVideoInit and handed out by address through NuviVideoGetServiceName, so a pointer
// obtained earlier shows the new name after another init.
char g_procName[NUVI_VIDEO_PROC_NAME_MAX] = "";
std::atomic<NuviVideoEventFunc> g_nuviVideoCallBackPtr{nullptr};
std::mutex g_clientMutex;
// Each entry owns a malloc'ed copy of its body. The copy is freed when a newer entry replaces it
// or once NuviVideoSetCallback has delivered it, so whoever removes an entry must also free its
// data.
std::deque<NorthMsgResendInfo> g_cbResendQueue;  // guarded by g_clientMutex

// Acquire pairs with the release in StoreCallback: a thread that sees the new pointer also sees
// what the registering thread wrote before storing it. Callers load once and then test and call
// that one local value, so a concurrent store cannot turn the pointer null between test and call.
// The replaced function may still be entered by a delivery that loaded it earlier, so it has to
// stay callable.
NuviVideoEventFunc LoadCallback() { return g_nuviVideoCallBackPtr.load(std::memory_order_acquire); }

void StoreCallback(NuviVideoEventFunc callback) { g_nuviVideoCallBackPtr.store(callback, std::memory_order_release); }

// A u32 of the body at offset, or 0 where the body is too short for it.
u32 BodyWord(const void *body, u32 bodyLen, u32 offset)
{
    // The 0 for a missing word looks the same as a stored 0. Callers that must tell the two apart
    // check the length themselves, as PortOf does.
    u32 value = 0;
    // The word has to fit completely: with an 8-byte body, offset 4 needs 8 bytes and is read,
    // while offset 8 needs 12 and yields 0. The bytes are copied out rather than read through a
    // u32 pointer, so the body needs no particular alignment.
    if (body != nullptr && bodyLen >= offset + sizeof(u32)) {
        (void)memcpy_s(&value, sizeof(value), static_cast<const u8 *>(body) + offset, sizeof(value));
    }
    return value;
}

// One notification as the callback gets it.
struct Delivery {
    u32 kind;
    // Borrowed, not owned: it points into the received message or at a local of the handler. The
    // callback has to copy what it wants to keep after it returns.
    void *data;
    u32 length;
};

// Path for the kinds that are not worth keeping: without a callback the notification is logged as
// an error and lost, whereas DeliverOrQueue stores it. The callback runs on the thread that
// handles the message, so a slow callback holds up the messages behind it.
void Deliver(const Delivery &d)
{
    NuviVideoEventFunc callback = LoadCallback();
    if (callback == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s is nullptr!", "callback");
        return;
    }
    callback(d.kind, d.data, d.length);
}

// The port a queued notification is about: the body's first word; a body
// too short for it has no port and counts as one port of its own.
constexpr u64 kNoPort = 1ull << 32;

// The result is 64 bits wide so that kNoPort, 4294967296, lies one above the largest u32 and
// cannot match a real port, not even 4294967295.
u64 PortOf(const void *data, u32 length)
{
    // The length is tested here because BodyWord would return 0 for a short body, which would then
    // be taken for port 0 and replace that port's entry.
    return length >= sizeof(u32) ? BodyWord(data, length, 0) : kNoPort;
}

// Kinds 100 to 103: without a callback the body waits in the resend list,
// replacing an older one of the same kind and port. g_clientMutex is held.
void QueueLatest(const Delivery &d)
{
    // The message body is only borrowed, so the entry needs its own copy. The length is not zero
    // here, since the handlers that lead here have passed HasBody. The copy is made before the
    // list is touched: if malloc fails, the new notification is dropped and an older one for the
    // port stays queued.
    void *copy = malloc(d.length);
    if (copy == nullptr) {
        return;
    }
    (void)memcpy_s(copy, d.length, d.data, d.length);
    const u64 port = PortOf(d.data, d.length);
    // Example: the list holds kind 100 for port 0, then kind 100 for port 1, and a new kind 100
    // for port 0 arrives. The first entry is freed and erased and the new one is appended, which
    // leaves port 1 followed by port 0. Kind 101 for port 0 would not match and would simply be
    // added.
    for (auto it = g_cbResendQueue.begin(); it != g_cbResendQueue.end(); ++it) {
        if (it->kind == d.kind && PortOf(it->data, it->dataLen) == port) {
            free(it->data);
            g_cbResendQueue.erase(it);
            // Leaving the loop is also required because erase has invalidated the iterator.
            break;  // at most one per kind and port is ever kept
        }
    }
    g_cbResendQueue.push_back(NorthMsgResendInfo{d.kind, copy, d.length});
}

// Used by the four port handlers. The callback test and the append happen under one lock, so a
// registration cannot slip between them and leave an entry behind in a list that was already
// delivered.
void DeliverOrQueue(const Delivery &d)
{
    NuviVideoEventFunc callback = nullptr;
    {
        // If NuviVideoSetCallback is delivering the list, this waits until it is done. The queued
        // notifications therefore reach the callback before this newer one does.
        std::lock_guard<std::mutex> lock(g_clientMutex);
        callback = LoadCallback();
        if (callback == nullptr) {
            QueueLatest(d);
            return;
        }
    }
    // Called after the lock is released, so on this path the callback may itself call functions
    // that take g_clientMutex.
    callback(d.kind, d.data, d.length);
}

// Accepts a body of any length but zero; the handlers that use it read fields through BodyWord,
// which copes with short bodies.
bool HasBody(const void *body, u32 bodyLen)
{
    if (body == nullptr || bodyLen == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s is nullptr!", "data");
        return false;
    }
    return true;
}

// A body that must have exactly len bytes.
bool BodyOfLength(const void *body, u32 bodyLen, u32 len)
{
    // Longer bodies are refused as well as shorter ones, so a sender built with another record
    // layout is rejected instead of being read with shifted fields.
    if (body == nullptr || bodyLen != len) {
        JVQV_LOG(JVQV_LOG_ERROR, "dataLen error");
        JVQV_TRACE(JVQV_TRACE_ERROR, "dataLen error");
        return false;
    }
    return true;
}

using NotifyHandler = void (*)(JVQV_S_MESSAGE *head, void *body, u32 bodyLen);

void MsgOnLocalLoopStateNotify(JVQV_S_MESSAGE *head, void *, u32)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnLocalLoopStateNotify NUVI_VIDEO_ON_LOCAL_LOOP_STATE_NOTIFY\n");
    // The callback gets a record built from the two head parameters, not the message body. It
    // lives on this stack frame and is gone when the handler returns.
    NuviVideoLocalLoopState state{static_cast<u32>(head->ulParam1), head->ulParam2};
    JVQV_TRACE(JVQV_TRACE_INFO, "loop action=%u result=%u", state.action, state.result);
    Deliver({NUVI_VIDEO_ON_LOCAL_LOOP_STATE_NOTIFY, &state, sizeof(state)});
}

void MsgOnEncResourceInsufficient(JVQV_S_MESSAGE *head, void *, u32)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnEncResourceInsufficient NUVI_VIDEO_ON_ENCODE_RESOURCE_INSUFFICIENT\n");
    JVQV_TRACE(JVQV_TRACE_INFO, "Enc Resource Insufficient[%u]", static_cast<unsigned>(head->ulParam1));
    // Passes four bytes starting at ulParam1. On a little-endian target these are its low 32 bits,
    // the same value that the trace line above prints.
    Deliver({NUVI_VIDEO_ON_ENCODE_RESOURCE_INSUFFICIENT, &head->ulParam1, sizeof(u32)});
}

void MsgOnEncodeOverloadStatusNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnEncodeOverloadStatusNotify NUVI_VIDEO_ON_ENCODE_STATUS_NOTIFY\n");
    if (!HasBody(body, bodyLen)) {
        return;
    }
    // The two words at offsets 0 and 4 must both be present: a 4-byte body would pass HasBody but
    // report the second word as 0. A body longer than 8 bytes is accepted and passed on at its
    // full length.
    if (bodyLen < 2 * sizeof(u32)) {
        JVQV_LOG(JVQV_LOG_ERROR, "dataLen error");
        return;
    }
    // An encoder that stays overloaded is told so at every check.
    OS_LOG_EVERY(JVQV_LOG, OS_LOG_STEADY_PERIOD_MS, JVQV_LOG_INFO, "MsgOnEncodeOverloadStatusNotify data: encStmNo-%u,rts-%u.",
                 BodyWord(body, bodyLen, 0), BodyWord(body, bodyLen, 4));
    Deliver({NUVI_VIDEO_ON_ENCODE_STATUS_NOTIFY, body, bodyLen});
}

void MsgOnReCreateDecNotify(JVQV_S_MESSAGE *head, void *, u32)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnReCreateDecNotify NUVI_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY\n");
    JVQV_TRACE(JVQV_TRACE_INFO, "Notify ReCreate Dec[%u]", head->ulParam2);
    // The callback receives the address of ulParam2 inside the message head, so a write through it
    // would change the received message.
    Deliver({NUVI_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY, &head->ulParam2, sizeof(u32)});
}

void MsgOnDecodeStateNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnDecodeStateNotify NUVI_VIDEO_ON_DECODE_STATUS_NOTIFY\n");
    // There is no body check: for a message that consists of a head only, the callback is called
    // with a null pointer and length 0 and must cope with that.
    Deliver({NUVI_VIDEO_ON_DECODE_STATUS_NOTIFY, body, bodyLen});
}

// The head lies at the start of the payload, so bodyLen bytes from ulParam1
// stay inside it.
void MsgOnIFrameRequestNotify(JVQV_S_MESSAGE *head, void *, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnIFrameRequestNotify NUVI_VIDEO_ON_IFREAME_REQUEST\n");
    Deliver({NUVI_VIDEO_ON_IFREAME_REQUEST, &head->ulParam1, bodyLen});
}

// Works like the I-frame handler: the data starts at ulParam1 in the head, and only the length
// comes from the body. With a 4-byte body the callback gets four bytes of ulParam1, not the body
// itself. This relies on head and body being one contiguous payload, so neither may be moved to a
// separate buffer.
void MsgOnWallPaperDecOkNotify(JVQV_S_MESSAGE *head, void *, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnWallPaperDecOkNotify NUVI_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY\n");
    Deliver({NUVI_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY, &head->ulParam1, bodyLen});
}

void MsgOnVoPortPlugStateNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnVoPortPlugStateNotify NUVI_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY\n");
    if (!HasBody(body, bodyLen)) {
        return;
    }
    // The traced words sit at offsets 0 and 84, so a body under 88 bytes traces val as 0 but is
    // still delivered or queued.
    JVQV_TRACE(JVQV_TRACE_INFO, "vo in notify port = %d, val = %d", static_cast<int>(BodyWord(body, bodyLen, 0)),
               static_cast<int>(BodyWord(body, bodyLen, 84)));
    DeliverOrQueue({NUVI_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY, body, bodyLen});
}

void MsgOnVoPortDdcInfoNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnVoPortDdcInfoNotify NUVI_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY\n");
    if (!HasBody(body, bodyLen)) {
        return;
    }
    // The last word traced ends at byte 112. The length is not enforced, so a callback that reads
    // these fields must check the length it is given.
    JVQV_TRACE(JVQV_TRACE_INFO, "ddcInfo:port[%u] Width[%u] height[%u] fr[%u]", BodyWord(body, bodyLen, 0),
               BodyWord(body, bodyLen, 100), BodyWord(body, bodyLen, 104), BodyWord(body, bodyLen, 108));
    DeliverOrQueue({NUVI_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY, body, bodyLen});
}

void MsgOnViPortPlusStateNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnViPortPlusStateNotify NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY\n");
    if (!HasBody(body, bodyLen)) {
        return;
    }
    // The value is read at offset 132 here, against 84 in the output-port handler: the two plug
    // records have different layouts although their handlers look alike.
    JVQV_LOG(JVQV_LOG_INFO, "%s:vi in notify port = %u, val = %u", "MsgOnViPortPlusStateNotify",
             BodyWord(body, bodyLen, 0), BodyWord(body, bodyLen, 132));
    DeliverOrQueue({NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY, body, bodyLen});
}

void MsgOnViPortPixelInfoNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    constexpr u32 kNetCameraPortType = 16;
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnViPortPixelInfoNotify NUVI_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY\n");
    if (!HasBody(body, bodyLen)) {
        return;
    }
    u32 port = BodyWord(body, bodyLen, 0);
    // A body shorter than 76 bytes gives port type 0, which is not kNetCameraPortType, so the net
    // camera line below is skipped for it.
    u32 portType = BodyWord(body, bodyLen, 72);
    JVQV_TRACE(JVQV_TRACE_INFO, "VI[%d]:Width=%d, height=%d, fr=%d, portType=%d", static_cast<int>(port),
               static_cast<int>(BodyWord(body, bodyLen, 176)), static_cast<int>(BodyWord(body, bodyLen, 180)),
               static_cast<int>(BodyWord(body, bodyLen, 184)), static_cast<int>(portType));
    if (portType == kNetCameraPortType) {
        // The stream number at offset 68 lies directly before the port type at 72, so it is
        // certainly present once the type has been read as 16.
        JVQV_LOG(JVQV_LOG_INFO, "net camera decoder in, stmNo is [%u], port is %u", BodyWord(body, bodyLen, 68), port);
    }
    // The port type affects logging only; net cameras and other inputs are delivered or queued in
    // the same way.
    DeliverOrQueue({NUVI_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY, body, bodyLen});
}

// Shared by the first-frame and destroy-link handlers, which differ in the kind they report. Both
// demand the exact record length, and neither waits in the resend list, so without a callback they
// are lost.
void DisplayNotify(u32 kind, void *body, u32 bodyLen)
{
    if (!BodyOfLength(body, bodyLen, kDisplayInfoLen)) {
        return;
    }
    // Copied to a local so the fields can be read by name whatever the alignment of the body. The
    // copy serves the trace alone; the callback gets the original body.
    NuviVideoDisplayInfo info;
    (void)memcpy_s(&info, sizeof(info), body, sizeof(info));
    // The precision in %.*s stops the output at the size of portName, so a name that fills the
    // whole array without a terminator is not read past its end.
    JVQV_TRACE(JVQV_TRACE_INFO, "VI[%d]:portName[%.*s] isDec[%d] surfaceId[%u] dataLen[%u]",
               static_cast<int>(info.portId), static_cast<int>(sizeof(info.portName)), info.portName,
               static_cast<int>(info.isDecoder), info.surfaceId, bodyLen);
    Deliver({kind, body, bodyLen});
}

void MsgOnDisplayFirstFrameNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnDisplayFirstFrameNotify NUVI_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY\n");
    DisplayNotify(NUVI_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY, body, bodyLen);
}

void MsgOnDisplayDestroyLinkNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnDisplayDestroyLinkNotify NUVI_VIDEO_ON_DISPLAY_DESTROY_LINK_NOTIFY\n");
    DisplayNotify(NUVI_VIDEO_ON_DISPLAY_DESTROY_LINK_NOTIFY, body, bodyLen);
}

void MsgOnCameraCtrlResultNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnCameraCtrlResultNotify NUVI_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY\n");
    if (!BodyOfLength(body, bodyLen, kCamCtrlStatusLen)) {
        return;
    }
    // After the exact length check the words are read by offset: port at 0, command at 4, error
    // code at 8. Inserting a field at the start of NuviVideoCamCtrlStatus would change what is
    // traced here.
    JVQV_TRACE(JVQV_TRACE_INFO, "viPort[%u] camCtrlCmd[%d] errCode[%d] dataLen[%u]", BodyWord(body, bodyLen, 0),
               static_cast<int>(BodyWord(body, bodyLen, 4)), static_cast<int>(BodyWord(body, bodyLen, 8)), bodyLen);
    Deliver({NUVI_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY, body, bodyLen});
}

void MsgOnVideoAnnotationReadyNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO,
               "MsgOnVideoAnnotationReadyNotify NUVI_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY\n");
    Deliver({NUVI_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY, body, bodyLen});
}

// Like the restart, annotation and capability handlers, this adds only a trace line to plain
// forwarding. The body may be null with length 0, and the event is lost if no callback is
// registered.
void MsgOnVideoproxyDieNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnVideoproxyDieNotify NUVI_VIDEO_ON_VIDEO_DIE_NOTIFY\n");
    Deliver({NUVI_VIDEO_ON_VIDEO_DIE_NOTIFY, body, bodyLen});
}

void MsgOnVideoproxyRestartNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnVideoproxyRestartNotify NUVI_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY\n");
    Deliver({NUVI_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY, body, bodyLen});
}

void MsgOnVideoBgResourceInitReadyNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnVideoBgResourceInitReadyNotify NUVI_VIDEO_ON_VIDEO_CAPABILITY_UPDATE\n");
    Deliver({NUVI_VIDEO_ON_VIDEO_CAPABILITY_UPDATE, body, bodyLen});
}

// The codec adapter's zir auxiliary notices carry one u32, the data auxiliary format four.
void MsgOnZirAuxBitRateNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnZirAuxBitRateNotify NUVI_VIDEO_ON_ZIR_AUX_BITRATE_NOTIFY\n");
    if (BodyOfLength(body, bodyLen, sizeof(u32))) {
        Deliver({NUVI_VIDEO_ON_ZIR_AUX_BITRATE_NOTIFY, body, bodyLen});
    }
}

void MsgOnZirAuxMaxNaluNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnZirAuxMaxNaluNotify NUVI_VIDEO_ON_ZIR_AUX_MAX_NALU_NOTIFY\n");
    if (BodyOfLength(body, bodyLen, sizeof(u32))) {
        Deliver({NUVI_VIDEO_ON_ZIR_AUX_MAX_NALU_NOTIFY, body, bodyLen});
    }
}

void MsgOnDataAuxFormatNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnDataAuxFormatNotify NUVI_VIDEO_ON_DATA_AUX_FORMAT_NOTIFY\n");
    if (BodyOfLength(body, bodyLen, NUVI_VIDEO_DATA_AUX_FORMAT_LEN)) {
        Deliver({NUVI_VIDEO_ON_DATA_AUX_FORMAT_NOTIFY, body, bodyLen});
    }
}

// A share request the engine's input/output control accepted and then failed: its 12-byte record.
void MsgOnVioRequestFailedNotify(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "MsgOnVioRequestFailedNotify NUVI_VIDEO_ON_VIO_REQUEST_FAILED_NOTIFY\n");
    if (BodyOfLength(body, bodyLen, sizeof(NuviVideoVioRequestFailedInfo))) {
        Deliver({NUVI_VIDEO_ON_VIO_REQUEST_FAILED_NOTIFY, body, bodyLen});
    }
}

// Kinds forwarded with their body and no line of their own.
template <u32 Kind>
void ForwardBody(JVQV_S_MESSAGE *, void *body, u32 bodyLen)
{
    // NotifyHandler has no parameter for the kind, so each instance carries it as a template
    // argument. In the table that argument has to equal the kind of its row: a row {104,
    // ForwardBody<105>} would report kind 104 to the callback as 105.
    Deliver({Kind, body, bodyLen});
}

struct NotifyEntry {
    u64 kind;
    NotifyHandler handler;
};

// Rows are not sorted by kind (205 is followed by 16), so the lookup must stay a linear scan. No
// kind appears twice, and with duplicates only the first row would be used. A kind without a row,
// such as 114, ends in the "no handle!" trace and never reaches the callback.
constexpr NotifyEntry kNotifyHandlers[] = {
    {0, MsgOnLocalLoopStateNotify},
    {1, MsgOnEncResourceInsufficient},
    {2, MsgOnEncodeOverloadStatusNotify},
    {3, MsgOnReCreateDecNotify},
    {4, MsgOnDecodeStateNotify},
    {5, MsgOnIFrameRequestNotify},
    {6, MsgOnWallPaperDecOkNotify},
    {100, MsgOnVoPortPlugStateNotify},
    {101, MsgOnVoPortDdcInfoNotify},
    {102, MsgOnViPortPlusStateNotify},
    {103, MsgOnViPortPixelInfoNotify},
    {104, ForwardBody<104>},
    {105, ForwardBody<105>},
    {106, MsgOnDisplayFirstFrameNotify},
    {107, MsgOnCameraCtrlResultNotify},
    {108, MsgOnDisplayDestroyLinkNotify},
    {200, ForwardBody<200>},
    {201, ForwardBody<201>},
    {202, ForwardBody<202>},
    {203, ForwardBody<203>},
    {204, ForwardBody<204>},
    {205, ForwardBody<205>},
    {16, ForwardBody<16>},
    {17, ForwardBody<17>},
    {18, ForwardBody<18>},
    {31, ForwardBody<31>},
    {206, MsgOnVideoproxyDieNotify},
    {207, MsgOnVideoproxyRestartNotify},
    {109, MsgOnVideoAnnotationReadyNotify},
    {208, MsgOnVideoBgResourceInitReadyNotify},
    {110, MsgOnVioRequestFailedNotify},
    {111, MsgOnZirAuxBitRateNotify},
    {112, MsgOnZirAuxMaxNaluNotify},
    {113, ForwardBody<113>},
    {115, MsgOnDataAuxFormatNotify},
};
// Catches a row lost or doubled by an edit. Whoever adds a handler raises this count along with
// it.
static_assert(sizeof(kNotifyHandlers) / sizeof(kNotifyHandlers[0]) == 35, "35 notification handlers");

// Returns null for an unknown kind, which the caller has to test before calling.
NotifyHandler FindHandler(u32 kind)
{
    for (const NotifyEntry &entry : kNotifyHandlers) {
        if (entry.kind == kind) {
            return entry.handler;
        }
    }
    return nullptr;
}

// A terminator within the 16 bytes and no line break before it.
bool NameIsSafe(const char *name)
{
    // The scan never goes beyond the slot, so a name that fills all its bytes is rejected instead
    // of being followed into the next field. An empty name passes, since its first byte is the
    // terminator.
    for (u32 i = 0; i < kNameLen; ++i) {
        if (name[i] == '\0') {
            return true;
        }
        if (name[i] == '\r' || name[i] == '\n') {
            return false;
        }
    }
    return false;
}

// Receives the log text of the message layer once the receive thread has registered it. Only level
// 3 goes to the error log; other levels go to the trace. The text is passed as an argument to
// "%s", so percent signs in it are printed and not interpreted.
void MsgLogSink(u32 level, const char *text)
{
    if (text == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s is nullptr!", "logStr");
        return;
    }
    if (level == kMsgLogErrorLevel) {
        JVQV_LOG(JVQV_LOG_ERROR, "msg log=%s", text);
    } else {
        JVQV_TRACE(JVQV_TRACE_INFO, "msg log=%s", text);
    }
}

// Thread entry of the receive task. The log level and sink are set before the message loop starts,
// so that output from the loop already goes through MsgLogSink. The loop finds its task by name,
// which works because the task is registered before this thread is created. The argument is
// ignored.
void *NuviVideoToNorthInterfaceHandler(void *)
{
    (void)OsMsgSetLogLevel(kMsgLogLevel);
    (void)OsMsgRegLogFunc(MsgLogSink);
    JVQV_TRACE(JVQV_TRACE_INFO, "OsMsgTaskRoutine task[%d]", static_cast<int>(NUVI_VIDEO_API_TASK_ID));
    (void)OsMsgTaskRoutineByName(NUVI_VIDEO_API_TASK_NAME);
    return nullptr;
}

// Priority 0 selects normal scheduling, and any other value selects real-time SCHED_FIFO. A
// priority of 10, for example, gives SCHED_FIFO with sched_priority 10. The policy is set first
// because the valid priorities depend on it: Linux accepts only 0 for SCHED_OTHER and 1 to 99 for
// SCHED_FIFO.
u32 SetSchedPolicy(pthread_attr_t *attr, u32 priority)
{
    if (OsPthreadAttrSetSchedpolicy(attr, priority != 0 ? SCHED_FIFO : SCHED_OTHER) != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "set schedpolicy fail");
        return NUVI_VIDEO_ERR;
    }
    struct sched_param param;
    // Cleared as a whole because some platforms have further fields in sched_param, which would
    // otherwise hold stack garbage.
    memset(&param, 0, sizeof(param));
    param.sched_priority = static_cast<int>(priority);
    if (OsPthreadAttrSetSchedparam(attr, &param) != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "set schedparam");
        return NUVI_VIDEO_ERR;
    }
    return NUVI_VIDEO_OK;
}

}  // namespace

extern "C" {

const char *NuviVideoGetServiceName(void) { return g_procName; }

NuviVideoEventFunc NuviVideoGetCallbackPtr(void) { return LoadCallback(); }

u32 GetSelfProcName(char *out)
{
    (void)out;
    return NUVI_VIDEO_ERR;
}

// Binds a thread to the CPUs whose bits are set in mask. NUVI_VIDEO_SCHED_MASK_ALL leaves the
// thread's affinity untouched.
u32 SysCtrlTaskSetSchedMask(pthread_t thread, u32 mask)
{
    if (mask == NUVI_VIDEO_SCHED_MASK_ALL) {
        return NUVI_VIDEO_OK;
    }
    OsCpuSet set;
    memset(&set, 0, sizeof(set));
    for (u32 cpu = 0; cpu < kSchedCpuCount; ++cpu) {
        if ((mask & (1u << cpu)) != 0) {
            // Bit n of the mask becomes bit n % 8 of byte n / 8. Mask 0x25 selects CPUs 0, 2 and 5
            // and gives 0x25 in byte 0; with six CPUs no other byte is ever set.
            set.bits[cpu / 8] = static_cast<u8>(set.bits[cpu / 8] | (1u << (cpu % 8)));
        }
    }
    int ret;
    // Thread id 0 stands for the caller, so this branch is right only when the thread to bind is
    // the one that is running.
    if (pthread_equal(thread, pthread_self()) != 0) {
        ret = OsSetProcessAffinity(0, &set);
    } else {
        // The affinity call of the OS layer binds by thread id; another
        // thread is bound through its handle with the same set.
        cpu_set_t cpus;
        memcpy(&cpus, set.bits, sizeof(cpus) < sizeof(set.bits) ? sizeof(cpus) : sizeof(set.bits));
        // pthread_setaffinity_np returns a positive error number on failure, so it is mapped to -1
        // here to suit the common test below.
        ret = pthread_setaffinity_np(thread, sizeof(cpus), &cpus) == 0 ? 0 : -1;
    }
    return ret == -1 ? NUVI_VIDEO_ERR : NUVI_VIDEO_OK;
}

// Sets up the thread attributes, registers the task and then starts its thread. The steps form one
// else-if chain: the first failure sets the result and skips the rest, and all paths after a
// successful attribute init meet at the destroy call. A step added with an early return would leak
// the attributes.
u32 NuviVideoRegOneMsgTask(const NuviVideoMsgTaskInfo *task)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "going reg one task");
    if (task == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "task is null");
        return NUVI_VIDEO_ERR;
    }
    pthread_attr_t attr;
    if (OsPthreadAttrInit(&attr) != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "attr init fail");
        return NUVI_VIDEO_ERR;
    }
    u32 ret = NUVI_VIDEO_OK;
    // A stack size of 0 keeps the default of the platform.
    if (task->stackSize != 0 && OsPthreadAttrSetStackSize(&attr, task->stackSize) != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "set stack size fail");
        ret = NUVI_VIDEO_ERR;
    } else if (SetSchedPolicy(&attr, task->priority) != NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "NuviVideoSetThreadSchedparam fail");
        ret = NUVI_VIDEO_ERR;
    } else if (OsMsgRegTask(task->taskName, NUVI_VIDEO_API_TASK_DEPTH,
                            task->handler) != OS_MSG_OK) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "reg msg fail");
        // Registration comes before thread creation because the new thread looks its task up by
        // name as soon as it runs.
        ret = NUVI_VIDEO_ERR;
    } else if (task->entry != nullptr) {
        pthread_t thread;
        // The thread is given the caller's own record, not a copy. CreateRecvMsgProcEntry passes a
        // local, which may be gone by the time the thread runs, so an entry function must not rely
        // on its argument unless the caller keeps the record alive.
        if (OsPthreadCreate(&thread, &attr, task->entry, const_cast<NuviVideoMsgTaskInfo *>(task)) != 0) {
            JVQV_TRACE(JVQV_TRACE_ERROR, "create new task fail");
            ret = NUVI_VIDEO_ERR;
        } else {
            // By now the thread is running, so a failed binding or detach gives a warning and
            // leaves the result at success.
            if (SysCtrlTaskSetSchedMask(thread, task->cpuMask) != NUVI_VIDEO_OK) {
                JVQV_TRACE(JVQV_TRACE_WARNING, "it is not set mask ok");
            }
            // Nobody joins the thread; detaching lets the system reclaim its resources when it
            // ends.
            if (OsPthreadDetach(thread) != 0) {
                JVQV_TRACE(JVQV_TRACE_WARNING, "detach not OK\n");
            }
        }
    }
    if (OsPthreadAttrDestroy(&attr) != 0 && ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_WARNING, "destroy attr fail");
    }
    return ret;
}

// Describes and starts the receive task. It returns nothing, so a failure shows only in the log
// and trace, and NuviVideoInit carries on with its announcement.
void CreateRecvMsgProcEntry(void)
{
    NuviVideoMsgTaskInfo task;
    // Clearing the record gives any field not assigned below a defined value of zero.
    memset(&task, 0, sizeof(task));
    task.taskId = NUVI_VIDEO_API_TASK_ID;
    if (strcpy_s(task.taskName, sizeof(task.taskName), NUVI_VIDEO_API_TASK_NAME) != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "memcpy_s fail, taskName[%s]", NUVI_VIDEO_API_TASK_NAME);
        return;
    }
    task.handler = NuviProcDealToNorthInterfaceMsg;
    task.cpuMask = 0;
    task.priority = 0;
    task.stackSize = 0;
    task.entry = NuviVideoToNorthInterfaceHandler;
    if (NuviVideoRegOneMsgTask(&task) != NUVI_VIDEO_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "Reg One Msg Task Fail");
        JVQV_TRACE(JVQV_TRACE_ERROR, "Reg One Msg Task Fail");
    } else {
        JVQV_TRACE(JVQV_TRACE_INFO, "NuviVideoRegOneMsgTask SUCCESS");
    }
}

// Handler that the message layer calls for each block of the receive task. It returns success once
// the message was split and dispatched, even if its kind has no handler or no callback was
// registered.
u32 NuviProcDealToNorthInterfaceMsg(struct TagMsgBlock *msg)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "##### NorthInterfaceMsg enter #####");
    if (msg == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "recv msg pstMsg is null");
        return NUVI_VIDEO_ERR;
    }
    // This test has to precede the subtraction below: the lengths are unsigned, so a payload
    // shorter than the head would wrap to a huge body length.
    if (msg->data == nullptr || msg->dataLen < kHeadLen) {
        // A payload without a whole head is not a video message.
        JVQV_LOG(JVQV_LOG_ERROR, "%s: %s is NULL!", "NuviProcDealToNorthInterfaceMsg", "pstMsg->data");
        return NUVI_VIDEO_ERR;
    }
    auto *head = static_cast<JVQV_S_MESSAGE *>(msg->data);
    u32 bodyLen = msg->dataLen - kHeadLen;
    // A payload of kHeadLen + 12 bytes gives a 12-byte body, and one of exactly kHeadLen bytes
    // gives a null body with length 0. Head and body both point into the message block and are
    // valid only as long as it is.
    void *body = bodyLen != 0 ? static_cast<u8 *>(msg->data) + kHeadLen : nullptr;
    NuviVideoCtrlToNorthMsg(msg, head, body, bodyLen);
    JVQV_TRACE(JVQV_TRACE_INFO, "##### NorthInterfaceMsg end #####");
    return NUVI_VIDEO_OK;
}

void NuviVideoCtrlToNorthMsg(struct TagMsgBlock *msg, JVQV_S_MESSAGE *head, void *body, u32 bodyLen)
{
    if (msg == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s is nullptr!", "inMsg");
        return;
    }
    if (head == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s is nullptr!", "jvqvMsg");
        return;
    }
    bool namesSafe = NameIsSafe(msg->sendProcName) && NameIsSafe(msg->recvProcName) &&
                     NameIsSafe(msg->sendTaskName) && NameIsSafe(msg->recvTaskName);
    // The kind comes from the message block's msgId; the id inside the head is not consulted.
    NotifyHandler handler = FindHandler(msg->msgId);
    if (handler != nullptr) {
        handler(head, body, bodyLen);
    } else {
        JVQV_TRACE(JVQV_TRACE_WARNING, "no handle!");
    }
    // Names are printed only if all four passed the check, since "%s" would read on past a name
    // without a terminator and a line break would split the trace record. The handler has already
    // run at this point, so its output comes before this summary.
    if (namesSafe) {
        JVQV_TRACE(JVQV_TRACE_INFO,
                   "recv video msg: type=%d, msgId=%d, sendCpuId=%d, sendProcName=%s, sendTaskName=%s\n\t"
                   "recvCpuId=%d, recvProcName=%s, recvTaskName=%s, dataLen=%d\n",
                   static_cast<int>(msg->kind), static_cast<int>(msg->msgId), static_cast<int>(msg->sendCpuId),
                   msg->sendProcName, msg->sendTaskName, static_cast<int>(msg->recvCpuId), msg->recvProcName,
                   msg->recvTaskName, static_cast<int>(msg->dataLen));
    } else {
        JVQV_TRACE(JVQV_TRACE_INFO, "recv video msg: type=%d, msgId=%d, sendCpuId=%d, recvCpuId=%d,  dataLen=%d",
                   static_cast<int>(msg->kind), static_cast<int>(msg->msgId), static_cast<int>(msg->sendCpuId),
                   static_cast<int>(msg->recvCpuId), static_cast<int>(msg->dataLen));
    }
}

u32 NuviVideoInit(void)
{
    const char *name = NUVI_VIDEO_DEFAULT_PROC_NAME;
    // One byte larger than the longest name that can be stored, so that an overlong name can be
    // recognised by its length and not silently cut.
    char own[NUVI_VIDEO_PROC_NAME_MAX + 1] = {0};
    u32 got = GetSelfProcName(own);
    size_t len = strnlen(own, sizeof(own));
    // The name must leave room for its terminator in g_procName, hence at most
    // NUVI_VIDEO_PROC_NAME_MAX - 1 characters. Otherwise the default name is kept and the init
    // goes on.
    if (got != NUVI_VIDEO_OK || len > NUVI_VIDEO_PROC_NAME_MAX - 1) {
        JVQV_LOG(JVQV_LOG_ERROR, "Get procName faild. ret=%d, len=%zu", static_cast<int>(got), len);
    } else {
        name = own;
    }
    (void)strcpy_s(g_procName, sizeof(g_procName), name);
    JVQV_LOG(JVQV_LOG_INFO, "%s:procName[%s]", "NuviVideoInit", g_procName);
    // Cleared before the receive task starts, so notifications of this session do not go to a
    // callback left from an earlier one. Port notifications wait in the resend list until
    // NuviVideoSetCallback is called.
    StoreCallback(nullptr);
    CreateRecvMsgProcEntry();

    // Layout of the announcement with 16-byte slots: process name in bytes 0 to 15, task name in
    // bytes 16 to 31. "VAPI" thus fills bytes 16 to 19 and zeros follow.
    u8 data[2 * kNameLen];
    memset(data, 0, sizeof(data));
    // At most kNameLen - 1 characters are copied into the cleared slot, so the process name is
    // always terminated, cut short if necessary.
    if (memcpy_s(data, kNameLen, g_procName, strnlen(g_procName, kNameLen - 1)) != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "memcpy_s fail, procName[%s]", g_procName);
        JVQV_LOG(JVQV_LOG_ERROR, "memcpy_s fail, procName[%s]", g_procName);
        return NUVI_VIDEO_ERR;
    }
    if (memcpy_s(data + kNameLen, kNameLen, NUVI_VIDEO_API_TASK_NAME, strlen(NUVI_VIDEO_API_TASK_NAME)) != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "memcpy_s fail, taskName[%s]", NUVI_VIDEO_API_TASK_NAME);
        JVQV_LOG(JVQV_LOG_ERROR, "memcpy_s fail, taskName[%s]", NUVI_VIDEO_API_TASK_NAME);
        return NUVI_VIDEO_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "after init north proc_name[%s] task_name[%s]", g_procName, NUVI_VIDEO_API_TASK_NAME);
    JVQV_S_MESSAGE head{};
    head.usMsgID = NUVI_VIDEO_MSG_INIT;
    // Sent last because the engine may start notifying as soon as it knows the names, and the
    // receive task should exist by then. The status of this send is the result of the init.
    u32 ret = NuviVideoSendSyncMsgWithoutResponse(&head, data, sizeof(data));
    if (ret != NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "NUVI_VIDEO_MSG_INIT fail[%d].", static_cast<int>(ret));
        JVQV_LOG(JVQV_LOG_ERROR, "NUVI_VIDEO_MSG_INIT fail[%d].", static_cast<int>(ret));
    } else {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_INIT msg[%d]#####\n", static_cast<int>(ret));
    }
    return ret;
}

u32 NuviVideoExit(void)
{
    JVQV_LOG(JVQV_LOG_INFO, "#####send NuviVideoExit start#####\n");
    JVQV_LOG(JVQV_LOG_INFO, "Nuvi video interface exit");
    // From here on port notifications collect in the resend list again and other kinds are dropped
    // with an error log, until a callback is registered anew. This happens before the engine is
    // told, so it holds even if the send fails.
    StoreCallback(nullptr);
    JVQV_S_MESSAGE head{};
    head.usMsgID = NUVI_VIDEO_MSG_EXIT;
    u32 ret = NuviVideoSendAsyncMsg(&head);
    if (ret != NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "NUVI_VIDEO_MSG_EXIT fail[%d].", static_cast<int>(ret));
    } else {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_EXIT msg[%d]#####\n", static_cast<int>(ret));
    }
    return ret;
}

// Works in two ways: a table with an event callback is handled entirely in this process and the
// engine is not contacted, while a table without one is sent to the engine and leaves the
// registered pointer as it was.
u32 NuviVideoSetCallback(const NuviVideoCallback *callbacks)
{
    JVQV_LOG(JVQV_LOG_INFO, "##### NuviVideoSetCallback #####");
    JVQV_LOG(JVQV_LOG_INFO, "set nuvi video callback start");
    if (callbacks == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s: %s is NULL!", "NuviVideoSetCallback", "callbacks");
        return NUVI_VIDEO_ERR;
    }
    if (callbacks->eventCallback != nullptr) {
        // Held through the whole delivery, during which the callback is running. The callback must
        // therefore not call NuviVideoGetMsgResendQ or register a callback from the same thread,
        // because std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(g_clientMutex);
        StoreCallback(callbacks->eventCallback);
        while (!g_cbResendQueue.empty()) {
            // The entry leaves the list before its delivery and the local copy takes over its
            // data. The body is freed right after the callback returns, so the callback must copy
            // anything it wants to keep.
            NorthMsgResendInfo entry = g_cbResendQueue.front();
            g_cbResendQueue.pop_front();
            callbacks->eventCallback(entry.kind, entry.data, entry.dataLen);
            free(entry.data);
        }
        return NUVI_VIDEO_OK;
    }
    JVQV_S_MESSAGE head{};
    head.usMsgID = NUVI_VIDEO_MSG_SET_CALLBACK;
    u32 ret = NuviVideoSendSyncMsgWithoutResponse(&head, callbacks, sizeof(*callbacks));
    if (ret != NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s failed[%d].", "NuviVideoSetCallback", static_cast<int>(ret));
        JVQV_LOG(JVQV_LOG_ERROR, "%s failed[%d].", "NuviVideoSetCallback", static_cast<int>(ret));
    } else {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_SET_CALLBACK msg[%d]#####\n", static_cast<int>(ret));
    }
    return ret;
}

}  // extern "C"

// Gives the caller a snapshot of the waiting notifications, oldest first, without removing them;
// they are still delivered when a callback is registered. Earlier contents of out are discarded,
// and a null out counts as success. The std::vector parameter makes this a C++ interface, so it
// stands outside the extern "C" block.
u32 NuviVideoGetMsgResendQ(std::vector<NuviVideoResendEntry> *out)
{
    if (out == nullptr) {
        return NUVI_VIDEO_OK;
    }
    std::lock_guard<std::mutex> lock(g_clientMutex);
    out->clear();
    for (const NorthMsgResendInfo &entry : g_cbResendQueue) {
        NuviVideoResendEntry copy;
        copy.kind = entry.kind;
        const auto *bytes = static_cast<const u8 *>(entry.data);
        // The bytes are copied while the lock is held, because the entry's buffer can be freed by
        // the receive or registering thread as soon as the lock is released.
        copy.data.assign(bytes, bytes + entry.dataLen);
        out->push_back(std::move(copy));
    }
    return NUVI_VIDEO_OK;
}
