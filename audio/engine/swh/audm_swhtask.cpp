/*
 * The switch task AUDSWH: the send direction of the engine's RTP and RTCP
 * packets to the audio server, and the channels' encoder and decoder
 * reports raised as server events.
 */
#include <stddef.h>
#include <string.h>

#include <atomic>

#include "aud_log.h"
#include "aud_msg.h"
#include "audm_swhtask.h"
#include "auds_enc_rtp.h"
#include "os_msg.h"
#include "os_thread.h"
#include "secbnd.h"

namespace {

constexpr u32 kTaskId = AUD_TASK_AUDSWH;
// An RTCP message has the head of a stream record: the channel and the length.
constexpr u32 kStreamHeadBytes = offsetof(AudRtpStreamPkt, packet);
// Stream kinds given to onData as its type argument, so the receiver can tell RTP from RTCP.
constexpr u32 kNaeStreamRtp = 1;
constexpr u32 kNaeStreamRtcp = 4;

// Indexed directly by channel number. Updates accept channels from 1 to AUD_SWH_CHANNEL_NUM - 1,
// so row 0 stays zeroed in both tables.
AudEncReportInfo g_encReports[AUD_SWH_CHANNEL_NUM];
AudDecReportInfo g_decReports[AUD_SWH_CHANNEL_NUM];
// The counters are plain tallies that order no other data, so relaxed access is enough.
std::atomic<u32> g_msgCount{0};
std::atomic<u32> g_msgCount2{0};
std::atomic<u32> g_encStreamCount{0};
// Callback table set through AudSwhSetStreams. Only the pointer is kept, so the table must outlive
// its use here. Each user loads it once into a local, so the null checks and the call see the same
// table even if another thread swaps it in between.
std::atomic<const AudSwhStreams *> g_streams{nullptr};

// With no table or no onData installed, the packet is dropped silently.
void ToStreams(const void *data, u32 length, u32 type, u32 channel)
{
    const AudSwhStreams *streams = g_streams.load(std::memory_order_acquire);
    if (streams != nullptr && streams->onData != nullptr) {
        streams->onData(data, length, type, channel);
    }
}

void StopSendStream(const AudioMsg *msg)
{
    const AudSwhStreams *streams = g_streams.load(std::memory_order_acquire);
    if (streams != nullptr && streams->stopSendStream != nullptr) {
        (void)streams->stopSendStream(msg);
    }
}

void SetOutStreamStart(const AudioMsg *msg)
{
    const AudSwhStreams *streams = g_streams.load(std::memory_order_acquire);
    if (streams != nullptr && streams->setOutStreamStart != nullptr) {
        (void)streams->setOutStreamStart(msg);
    }
}

// A macro rather than a function, so that the file and line logged are those of the caller.
#define SWH_TRACE(level, ...) AudmTraceInfoPrintf((level), __FILE__, __LINE__, __VA_ARGS__)
// Only logs: the caller does the null test and the return itself.
#define SWH_CHECK_PTR(name) \
    SWH_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, (name))

// Copies the word out instead of casting the pointer, so the offset need not be aligned. The
// caller must have checked that offset + 4 bytes are there.
u32 Word(const u8 *data, u32 offset)
{
    u32 v = 0;
    memcpy(&v, data + offset, sizeof(v));
    return v;
}

// The padding Normalise took off the message in hand (the switch task's
// thread only).
u32 g_pad = 0;

// The exact data length: the high byte of the sub id is padding.
void Normalise(AudioMsg *msg)
{
    // Example: sub id 0x0302 with length 103 becomes sub id 2, length 100 and g_pad 3.
    const u32 pad = static_cast<u32>(msg->uwSubMsgID) >> 8;
    msg->uwSubMsgID = static_cast<u16>(msg->uwSubMsgID & 0xFFu);
    g_pad = 0;
    // A pad larger than the length would wrap the subtraction, so the length then stays as it came
    // and g_pad stays 0.
    if (msg->sdwParam2 >= pad) {
        msg->sdwParam2 -= pad;
        g_pad = pad;
    }
}

// The data of a normalised message of exactly length bytes: the message
// layer hands it out by the length it carried, padding included.
const u8 *ExactData(const AudioMsg *msg, u32 length)
{
    if (msg->sdwParam2 != length) {
        return nullptr;
    }
    // Works on a copy, so the message in hand keeps its normalised length. With length 100 and
    // g_pad 3, the copy asks for 103 bytes, and the caller may use the first 100.
    AudioMsg carried = *msg;
    carried.sdwParam2 = msg->sdwParam2 + g_pad;
    return static_cast<const u8 *>(AudioMsgGetData(&carried, static_cast<u32>(carried.sdwParam2)));
}

// The message must carry a whole AudRtpStreamPkt, however short the packet inside it is.
u32 AudSwhSendEncStream(const AudioMsg *msg)
{
    const void *data = AudioMsgGetData(msg, sizeof(AudRtpStreamPkt));
    if (data == nullptr) {
        SWH_CHECK_PTR("pstSendRtpStream");
        return AUD_SWH_ERR_INDEX;
    }
    const auto *record = static_cast<const AudRtpStreamPkt *>(data);
    // Counted before the length check, so oversized records are included in the count.
    g_encStreamCount.fetch_add(1, std::memory_order_relaxed);
    // Stays the result when the record's own length field exceeds the packet limit; such a record
    // is not forwarded.
    u32 ret = AUD_SWH_ERR_OVERFLOW;
    if (record->length <= AUD_RTP_PKT_MAX_BYTES) {
        ret = AudmSwhForwardStreamData(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_SND, record->channel, record->packet,
                                       record->length, AusSwhSendEncoderPkt, 0);
    }
    if (ret != 0) {
        SWH_TRACE(AUD_TRACE_ERROR, "[%s]AudSwhSendEncStream failed! ret = %d", __func__, static_cast<int>(ret));
    }
    return ret;
}

u32 AudSwhSendRtcp(const AudioMsg *msg)
{
    // The lower bound guarantees that the head can be read and that the subtraction below cannot
    // wrap. The upper bound keeps length plus g_pad within 32 bits, since ExactData narrows that
    // sum to u32.
    const u8 *data = msg->sdwParam2 >= kStreamHeadBytes && msg->sdwParam2 <= 0xFFFFFFFFu - g_pad
                         ? ExactData(msg, static_cast<u32>(msg->sdwParam2))
                         : nullptr;
    if (data == nullptr) {
        SWH_CHECK_PTR("pstRtcpStream");
        return AUD_SWH_ERR_INDEX;
    }
    const u32 channel = Word(data, 0);
    const u32 length = Word(data, 4);
    // The length in the head is the sender's claim; it may be less than the bytes that follow the
    // head, but not more.
    if (length > msg->sdwParam2 - kStreamHeadBytes) {
        return AUD_SWH_ERR_OVERFLOW;
    }
    return AudmSwhForwardStreamData(AUD_SWH_TYPE_RTCP, AUD_SWH_DIRECT_SND, channel, data + kStreamHeadBytes, length,
                                    AusSwhSendRtcpPkt, 0);
}

// Stores the report in the channel's row, then raises the event. The order matters: a listener
// that reads the row back during the event finds the new report.
u32 AudSwnDoUpdateSiteReport(bool enc, void *data, u32 channel, u32 port)
{
    if (data == nullptr) {
        SWH_CHECK_PTR("reportInfoPtr");
        return AUD_SWH_ERR_INDEX;
    }
    if (channel < 1 || channel >= AUD_SWH_CHANNEL_NUM) {
        return AUD_SWH_ERR_BAD_CHANNEL;
    }
    const u32 bytes = enc ? sizeof(AudEncReportInfo) : sizeof(AudDecReportInfo);
    void *row = enc ? static_cast<void *>(&g_encReports[channel]) : static_cast<void *>(&g_decReports[channel]);
    if (memcpy_s(row, bytes, data, bytes) != 0) {
        return AUD_SWH_ERR_COPY;
    }
    NAEEvent event = {};
    event.type = enc ? NAE_EVENT_ENC_CHANNEL_STATUS : NAE_EVENT_DEC_CHANNEL_STATUS;
    event.subType = 0;
    // Channel in the low half, port in the high half: channel 3 with port 0x11 gives
    // 0x0000001100000003.
    event.value = static_cast<u64>(channel) | (static_cast<u64>(port) << 32);
    // Points at the report inside the message, not at the stored row.
    event.data = data;
    event.dataLen = static_cast<i32>(bytes);
    NAEOnEvent(&event);
    return 0;
}

// Handles report and reset messages alike: either one carries a full report that overwrites the
// channel's row.
u32 AudSwnUpdateSiteReport(const AudioMsg *msg, bool enc)
{
    const u32 bytes = enc ? sizeof(AudEncReportInfo) : sizeof(AudDecReportInfo);
    u8 *data = static_cast<u8 *>(AudioMsgGetData(msg, bytes));
    if (data == nullptr) {
        SWH_CHECK_PTR(enc ? "encReportParamsPtr" : "decReportParamsPtr");
        return AUD_SWH_ERR_INDEX;
    }
    // Both reports keep the port and the site at the same offsets.
    static_assert(offsetof(AudEncReportInfo, codecPort) == offsetof(AudDecReportInfo, portId), "port");
    static_assert(offsetof(AudEncReportInfo, siteIndex) == offsetof(AudDecReportInfo, siteIndex), "site");
    // The asserts above let the decoder's offsets serve for encoder reports too.
    const u32 channel = Word(data, offsetof(AudDecReportInfo, siteIndex));
    const u32 port = Word(data, offsetof(AudDecReportInfo, portId));
    if (channel < 1 || channel >= AUD_SWH_CHANNEL_NUM) {
        SWH_TRACE(AUD_TRACE_ERROR, "[%s]invalid report info msg, channel[%d], portId[0x%x]", __func__,
                  static_cast<int>(channel), port);
        return AUD_SWH_ERR_BAD_CHANNEL;
    }
    const u32 ret = AudSwnDoUpdateSiteReport(enc, data, channel, port);
    if (ret != 0) {
        SWH_TRACE(AUD_TRACE_ERROR, "[%s]save report info failed, ret[0x%x] channel[%d], portId[0x%x]", __func__, ret,
                  static_cast<int>(channel), port);
    }
    return ret;
}

// Shared by three source tasks of the table below, so any of them may send any of these messages.
void AudSwhTskHandleEncStream(const AudioMsg *msg)
{
    switch (msg->msgId) {
        case MSG_ENC_STREAM:
            (void)AudSwhSendEncStream(msg);
            break;
        case AUDM_MSG_RTCP_STREAM:
            (void)AudSwhSendRtcp(msg);
            break;
        case MSG_REPORT_ENC_INFO:
        case MSG_RESET_ENC_INFO:
            (void)AudSwnUpdateSiteReport(msg, true);
            break;
        case MSG_OUT_STREAM_START:
            SetOutStreamStart(msg);
            break;
        default:
            SWH_TRACE(AUD_TRACE_ERROR, "[%s]AudSwhTsk rcv invalid msg, msgid:[%d]", __func__,
                      static_cast<int>(msg->msgId));
            break;
    }
}

void AudSwhTskHandleDecMsg(const AudioMsg *msg)
{
    if (msg->msgId == MSG_REPORT_DEC_INFO || msg->msgId == MSG_RESET_DEC_INFO) {
        (void)AudSwnUpdateSiteReport(msg, false);
        return;
    }
    SWH_TRACE(AUD_TRACE_ERROR, "[%s]AudSwhTsk rcv invalid msg[%d]", __func__, static_cast<int>(msg->msgId));
}

void AudSwhTskHandleCtrl(const AudioMsg *msg)
{
    if (msg->msgId == AUD_MSG_STOP_SEND_STREAM) {
        StopSendStream(msg);
        return;
    }
    SWH_TRACE(AUD_TRACE_ERROR, "[%s]AudSwhTsk rcv invalid ctrl msg.", __func__);
}

// Messages from the API task are accepted and ignored; the table row keeps them from being logged
// as coming from an unknown task.
void AudSwhTskHandleApi(const AudioMsg *msg)
{
    (void)msg;
}

struct SwhAsynMsgFunc {
    u32 srcTask;
    void (*handler)(const AudioMsg *msg);
};

// Maps the sending task to its handler. AudSwhMsgHandler takes the first match, so a second row
// for the same task would not be reached.
const SwhAsynMsgFunc g_swhTskAsynMsgFunc[] = {
    {AUD_TASK_AUDAM, AudSwhTskHandleEncStream},   {AUD_TASK_MSC, AudSwhTskHandleEncStream},
    {AUD_TASK_MCMSG, AudSwhTskHandleEncStream},   {AUD_TASK_AUDDEC, AudSwhTskHandleDecMsg},
    {AUD_TASK_AUDMCTRL, AudSwhTskHandleCtrl},     {AUD_TASK_API, AudSwhTskHandleApi},
};
// Adding or removing a row means changing this count as well.
static_assert(sizeof(g_swhTskAsynMsgFunc) / sizeof(g_swhTskAsynMsgFunc[0]) == 6, "six source tasks");

}  // namespace

extern "C" {

void AudSwhInit(void)
{
    (void)memset_s(g_encReports, sizeof(g_encReports), 0, sizeof(g_encReports));
    (void)memset_s(g_decReports, sizeof(g_decReports), 0, sizeof(g_decReports));
}

// Returns the live row, which the next report for the channel overwrites, or null when the channel
// is out of range. Channel 0 is in range here, but its row holds only zeros.
const AudEncReportInfo *AudSwhGetEncReport(u32 channel)
{
    return channel < AUD_SWH_CHANNEL_NUM ? &g_encReports[channel] : nullptr;
}

const AudDecReportInfo *AudSwhGetDecReport(u32 channel)
{
    return channel < AUD_SWH_CHANNEL_NUM ? &g_decReports[channel] : nullptr;
}

u32 AudSwhGetMsgCount(void)
{
    return g_msgCount.load(std::memory_order_relaxed);
}

u32 AudSwhGetEncStreamCount(void)
{
    return g_encStreamCount.load(std::memory_order_relaxed);
}

// The release store pairs with the acquire loads, so a thread that sees the pointer also sees the
// table filled in before this call. Null turns the callbacks off.
void AudSwhSetStreams(const AudSwhStreams *streams)
{
    g_streams.store(streams, std::memory_order_release);
}

// Channel 0 is looped back: its packet is forwarded again, this time with the decoder's receive
// function. Other channels go out through onData. The result is 0 even if the packet was dropped.
u32 AusSwhSendEncoderPkt(u32 channel, const void *data, u32 length)
{
    if (channel == 0) {
        (void)AudmSwhForwardStreamData(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_SND, 0, data, length, AusSwhRecvDecoderPkt, 0);
    } else {
        ToStreams(data, length, kNaeStreamRtp, channel);
    }
    return 0;
}

// The RTCP twin of AusSwhSendEncoderPkt, with the same loopback for channel 0.
u32 AusSwhSendRtcpPkt(u32 channel, const void *data, u32 length)
{
    if (channel == 0) {
        (void)AudmSwhForwardStreamData(AUD_SWH_TYPE_RTCP, AUD_SWH_DIRECT_SND, 0, data, length, AusSwhRecvRtcpPkt, 0);
    } else {
        ToStreams(data, length, kNaeStreamRtcp, channel);
    }
    return 0;
}

// Parses the block, strips the padding, then dispatches by source task. Handlers return nothing,
// so 0 means the message was parsed, not that it was carried out or even recognised.
u32 AudSwhMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        SWH_CHECK_PTR("osMsg");
        return 1;
    }
    AudioMsg msg = {};
    const u32 ret = AudioParseOsMsgBlockSafely(osMsg, &msg);
    if (ret != 0) {
        // The names are printed with a bounded width, so they need no terminating zero.
        SWH_TRACE(AUD_TRACE_ERROR, "[%s]Permission deny! check uid[%u] failed for msgid[%u] sender[%.*s %.*s]",
                  __func__, osMsg->uid, osMsg->msgId, static_cast<int>(OS_MSG_NAME_LEN), osMsg->sendProcName,
                  static_cast<int>(OS_MSG_NAME_LEN), osMsg->sendTaskName);
        return ret;
    }
    // Reached only after a successful parse, so refused messages are not counted.
    g_msgCount.fetch_add(1, std::memory_order_relaxed);
    g_msgCount2.fetch_add(1, std::memory_order_relaxed);
    // Must come before dispatch: the handlers rely on the exact length, and g_pad must belong to
    // this message.
    Normalise(&msg);
    bool found = false;
    for (const SwhAsynMsgFunc &row : g_swhTskAsynMsgFunc) {
        if (row.srcTask == msg.taskId) {
            row.handler(&msg);
            found = true;
            break;
        }
    }
    if (!found) {
        SWH_TRACE(AUD_TRACE_ERROR, "[%s]%s() rcv invalid msg. udwTaskID(%u) uwMsgID(%u).", __func__, __func__,
                  msg.taskId, static_cast<u32>(msg.msgId));
    }
    // The stop request is answered after its handler has run, so the sender hears back once the
    // stop callback has returned. The test looks at the message id alone, so a reply goes out even
    // when no row matched the source task.
    if (msg.msgId == AUD_MSG_STOP_SEND_STREAM) {
        const u32 respRet = OsMsgSynSendResp(osMsg, nullptr, 0);
        SWH_TRACE(AUD_TRACE_INFO, "OsMsgSynSendResp respRet:0x%x", respRet);
    }
    return 0;
}

void *AudSwhTaskEntry(void *arg)
{
    (void)arg;
    // Clears the reports before the message routine starts, so no report received by this task is
    // wiped.
    AudSwhInit();
    const char *name = AudGetTaskName(kTaskId);
    (void)OsPthreadSetName(name);
    SWH_TRACE(AUD_TRACE_INFO, "[%s]Enter Aud Swh Ok..........................", __func__);
    (void)OsMsgTaskRoutineByName(name);
    SWH_TRACE(AUD_TRACE_INFO, "[%s]Exit Aud Swh Ok...........................", __func__);
    return nullptr;
}

}  // extern "C"
