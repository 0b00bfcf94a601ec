// Request tables of the control task "AUDIOCTRL": the API table (requests of
// task API), the internal table (the server's own tasks) and forwarding to
// the engine for every id without a row. Channel and queue rows drive the
// stream tasks (aud_stream_task.cpp) and queue bindings (aud_queue.cpp).
#include <stddef.h>

#include <algorithm>
#include <cstring>

#include "aud_config.h"
#include "aud_engine_bridge.h"
#include "aud_queue.h"
#include "aud_server_main_internal.h"
#include "aud_stream_task.h"
#include "os_queue.h"
#include "secbnd.h"

namespace {

// Routes the control task's messages to handlers or on to the audio engine. AudProApiMsg and
// AudProInternalMsg each search their own table through Dispatch; the first matching row runs, and
// an id without a row goes to AudTransparentMsgPro, which turns it into an NAEControl call.
// Handlers take ports, queue ids or payloads from the message, act on stream tasks and queues, and
// answer through Reply when the sender is waiting. Channel rows look up usage and direction by
// message id in kStreamInfo, so table and lookup must be kept in step. The engine's main output
// record and the projection code are stored here between messages.
bool IsSynRequest(const TagMsgBlock &block) { return block.kind == OS_MSG_KIND_SYN_REQ; }

// ---- forwarding ----

// One forwarded request while the engine runs it.
struct ForwardCtx {
    TagMsgBlock *block;
    // Set once the sender has been answered, either by a handler before forwarding or by Answer,
    // so that no second answer follows.
    bool answered;
};

// Sends the data when there is some, otherwise the value as a single 4-byte word.
void Answer(ForwardCtx *ctx, u32 value, const void *data, u32 len)
{
    u32 ret = data != nullptr && len > 0 ? OsMsgSynSendResp(ctx->block, data, len)
                                         : OsMsgSynSendResp(ctx->block, &value, sizeof(value));
    // Set even when sending fails, so a failed answer is logged and not tried again by
    // AudTransparentMsgPro.
    ctx->answered = true;
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR,
                  "transparent msg, send resp[value1:%d, value2:0x%x, dataLen:%d] for msg[0x%x] failed, ret:0x%x",
                  static_cast<int>(value), 0u, static_cast<int>(len), ctx->block->msgId, ret);
    }
}

// Completion of a forwarded request: the answered ids go back to a waiting sender.
void OnForwardDone(void *context, u32 value, u32 result, const void *data, i32 dataLen)
{
    (void)result;
    auto *ctx = static_cast<ForwardCtx *>(context);
    // An id outside the response set is left unanswered here on purpose of the flag: answered
    // stays false, and AudTransparentMsgPro then sends a status word.
    if (ctx == nullptr || ctx->answered || !IsSynRequest(*ctx->block) || IsApiResponseMsg(ctx->block->msgId) == 0) {
        return;
    }
    // A zero or negative length becomes 0, which makes Answer send the value word instead of the
    // data.
    Answer(ctx, value, data, dataLen > 0 ? static_cast<u32>(dataLen) : 0u);
}

// ---- replies of the server's own rows ----

// Answers a waiting sender; false when nobody waits or the answer failed.
bool Reply(TagMsgBlock *block, const void *data, u32 len)
{
    // False is also the normal result for a sender that does not wait. The create handlers rely on
    // it: whatever they made that nobody learned of is released.
    if (!IsSynRequest(*block)) {
        return false;
    }
    u32 ret = OsMsgSynSendResp(block, data, len);
    if (ret != 0) {
        AUD_LOG_ERR("[%s] send resp for msg[%u] failed, ret:0x%x", __func__, block->msgId, ret);
        return false;
    }
    return true;
}

bool ReplyWord(TagMsgBlock *block, u32 value) { return Reply(block, &value, sizeof(value)); }

// ---- stream information of the channel messages ----

constexpr u32 kDirectBoth = 2;  // input first, then output

struct StreamInfo {
    u16 msgId;
    u32 usage;
    u32 direction;
};

// ProCreateChannel, ProDelChannel, ProBufId and ProStreamStart use the looked-up entry without a
// null check, so each id routed to them needs an entry here. The two active rows name both
// directions, but ProBufActive reads just their usage and tries the directions itself.
const StreamInfo kStreamInfo[] = {
    { MSG_CREATE_SEND_CHANNEL, AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT },
    { MSG_DEL_SEND_CHANNEL, AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT },
    { MSG_RTP_ENC_BUF_ID, AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT },
    { MSG_SET_SEND_CODEC, AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT },
    { MSG_OUT_STREAM_START, AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT },
    { MSG_CREATE_RCV_CHANNEL, AUD_USAGE_CONF, AUD_PORT_DIRECT_IN },
    { MSG_DEL_RCV_CHANNEL, AUD_USAGE_CONF, AUD_PORT_DIRECT_IN },
    { MSG_RTP_DEC_BUF_ID, AUD_USAGE_CONF, AUD_PORT_DIRECT_IN },
    { MSG_RTP_BUF_CREATE, AUD_USAGE_CONF, AUD_PORT_DIRECT_IN },
    { MSG_RTP_BUF_DESOTRY, AUD_USAGE_CONF, AUD_PORT_DIRECT_IN },
    { MSG_SET_RCV_CODEC, AUD_USAGE_CONF, AUD_PORT_DIRECT_IN },
    { MSG_IN_STREAM_START, AUD_USAGE_CONF, AUD_PORT_DIRECT_IN },
    { MSG_RTP_BUF_ACTIVE_ON, AUD_USAGE_CONF, kDirectBoth },
    { MSG_RTP_BUF_ACTIVE_OFF, AUD_USAGE_CONF, kDirectBoth },
};

const StreamInfo *FindStreamInfo(u32 msgId)
{
    for (const StreamInfo &info : kStreamInfo) {
        if (info.msgId == msgId) {
            return &info;
        }
    }
    return nullptr;
}

const char *UsageName(const StreamInfo &info) { return AudGetStreamUsageName(info.usage); }
const char *DirectName(const StreamInfo &info) { return AudSerGetStreamDirectName(info.direction); }

// Keeps the low 32 bits of a 64-bit parameter; 0x100000005 becomes port 5.
u32 PortOf(u64 param) { return static_cast<u32>(param); }

// Deletes the RTP task of a channel, then its RTCP partner; 0 or -1. Only
// the channel's own side with a conference slot is released.
u32 DeleteChannel(const StreamInfo &info, u32 port)
{
    const u32 tag = info.direction == AUD_PORT_DIRECT_IN ? AUD_PORT_IN_TAG : AUD_PORT_OUT_TAG;
    const u32 slot = AUD_PORT_SLOT(port);
    AudStreamTask *rtp = nullptr;
    AudStreamTask *rtcp = nullptr;
    // A port of the other direction or outside the conference slots is not looked up at all; both
    // tasks stay null and the call ends in the error below.
    if (AUD_PORT_TAG(port) == tag && slot >= AUD_CONF_SLOT_MIN && slot <= AUD_CONF_SLOT_MAX) {
        rtp = AudioGetStreamTask(info.usage, info.direction, port);
        rtcp = AudioGetRtcpStreamTask(info.usage, info.direction, port);
    }
    if (rtp == nullptr) {
        AUD_LOG_ERR("get rtp streamtask failed, [usage:%s direct:%s portId:0x%x]", UsageName(info), DirectName(info),
                    port);
        return static_cast<u32>(-1);
    }
    // Both tasks must be found before either is deleted, so a missing partner leaves the RTP task
    // in place.
    if (rtcp == nullptr) {
        AUD_LOG_ERR("get rtcp streamtask failed, [usage:%s direct:%s portId:0x%x]", UsageName(info), DirectName(info),
                    port);
        return static_cast<u32>(-1);
    }
    u32 ret = AudioStreamDelete(rtp);
    if (ret != 0) {
        AUD_LOG_ERR("rtp stream delete failed, ret:0x%x", ret);
        return static_cast<u32>(-1);
    }
    // The RTP task is already gone at this point; a failure here still returns -1, so -1 does not
    // mean that nothing was deleted.
    ret = AudioStreamDelete(rtcp);
    if (ret != 0) {
        AUD_LOG_ERR("rtcp stream delete failed, ret:0x%x", ret);
        return static_cast<u32>(-1);
    }
    return 0;
}

// ---- channel rows ----

void ProRcvCodecCap(TagMsgBlock *block, const AudioMsg &msg)
{
    (void)block;
    // The port comes from the payload: in a message with data, the two parameters hold the data's
    // address and length.
    const auto *data = static_cast<const AudCodecMsgData *>(AudSerMsgGetData(&msg, sizeof(AudCodecMsgData)));
    if (data == nullptr) {
        AUD_LOG_ERR("get CodecParams failed, msg[0x%x]", msg.msgId);
        return;
    }
    if (!AUD_PORT_ID_ACCEPTED(data->port)) {
        AUD_LOG_ERR("[%s] invalid portId[0x%x]", __func__, data->port);
        return;
    }
    AudStreamTask *task = AudioGetStreamTask(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN, data->port);
    u32 ret = AudioSetStreamCodecParams(task, &data->param);
    if (ret != 0) {
        AUD_LOG_ERR("[%s] store capability for portId[0x%x] failed, ret:0x%x", __func__, data->port, ret);
    }
}

void ProSetCodec(TagMsgBlock *block, const AudioMsg &msg)
{
    (void)block;
    const StreamInfo *info = FindStreamInfo(msg.msgId);
    const void *data = AudSerMsgGetData(&msg, sizeof(AudCodecMsgData));
    if (info == nullptr || data == nullptr) {
        AUD_LOG_ERR("get CodecParams failed, msg[0x%x]", msg.msgId);
        return;
    }
    u32 port = 0;
    // The first word of the codec data is the port; it is copied out because the data is handled
    // here as untyped bytes.
    std::memcpy(&port, data, sizeof(port));
    AudStreamTask *rtp = AUD_PORT_ID_ACCEPTED(port) ? AudioGetStreamTask(info->usage, info->direction, port) : nullptr;
    AudStreamTask *rtcp = rtp != nullptr ? AudioGetRtcpStreamTask(info->usage, info->direction, port) : nullptr;
    // Both tasks are required before either is touched, so the codec is not set on one half of a
    // missing pair.
    if (rtp == nullptr || rtcp == nullptr) {
        AUD_LOG_ERR("get stream task failed, [usage:%s direct:%s portId:0x%x]", UsageName(*info), DirectName(*info),
                    port);
        return;
    }
    AudioMsg parsed = msg;
    // Both control calls run even when the first fails, so the log shows both results. They share
    // one copy, which keeps the caller's message unchanged.
    u32 ret1 = AudioStreamTaskCtrl(rtp, AUD_STREAM_CTRL_SET_CODEC, &parsed);
    u32 ret2 = AudioStreamTaskCtrl(rtcp, AUD_STREAM_CTRL_SET_CODEC, &parsed);
    if (ret1 != 0 || ret2 != 0) {
        AUD_LOG_ERR("set stream codec info failed, [usage:%s direct:%s portId:0x%x] ret1:0x%x, ret2:0x%x",
                    UsageName(*info), DirectName(*info), port, ret1, ret2);
        return;
    }
    // The stream types are set only after both tasks took the codec, with the data task as RTP and
    // its partner as RTCP.
    ret1 = AudioStreamSetStreamType(rtp, NAE_STREAM_RTP);
    ret2 = AudioStreamSetStreamType(rtcp, NAE_STREAM_RTCP);
    if (ret1 != 0 || ret2 != 0) {
        AUD_LOG_ERR("set stream nae type failed, [usage:%s direct:%s portId:0x%x] ret1:0x%x, ret2:0x%x",
                    UsageName(*info), DirectName(*info), port, ret1, ret2);
    }
}

// The engine's latest report of the port's channel, or false.
bool ReportOfPort(u32 port, u32 direction, u8 *out, u32 len)
{
    const u32 slot = AUD_PORT_SLOT(port);
    u32 reported = 0;
    if (direction == AUD_PORT_DIRECT_OUT) {
        AudEncReportInfo rec = AudioGetEncReportInfo(slot);
        // The copy is limited by the shorter of the caller's buffer and the record.
        std::memcpy(out, &rec, std::min(len, AUD_ENC_REPORT_LEN));
        reported = rec.codecPort;
    } else {
        AudDecReportInfo rec = AudioGetDecReportInfo(slot);
        std::memcpy(out, &rec, std::min(len, AUD_DEC_REPORT_LEN));
        reported = rec.portId;
    }
    // The report must name the very port that was asked for; one left by another port in the same
    // slot gives false. The output buffer has been filled by then, so callers may use it only when
    // this returns true.
    return slot >= AUD_CONF_SLOT_MIN && slot <= AUD_CONF_SLOT_MAX && reported == port;
}

// What clients get starts at the protocol of a report.
constexpr u32 kReportFrom = offsetof(AudDecReportInfo, protocol);
// ProGetCodec and ProGetParam cut both kinds of report at kReportFrom, which works only while this
// holds.
static_assert(offsetof(AudEncReportInfo, protocol) == kReportFrom, "both reports put the protocol at one offset");

// 153, 154: five words of the encoder or decoder report.
void ProGetCodec(TagMsgBlock *block, const AudioMsg &msg)
{
    const u32 port = PortOf(msg.sdwParam1);
    const u32 direction = msg.msgId == MSG_GET_ENC_CODEC ? AUD_PORT_DIRECT_OUT : AUD_PORT_DIRECT_IN;
    // Stays zero when the port is refused or has no report, and is sent all the same, so a waiting
    // sender gets 20 bytes in every case.
    u8 answer[20] = {};
    u8 report[AUD_DEC_REPORT_LEN] = {};
    if (!AUD_PORT_ID_ACCEPTED(port)) {
        AUD_LOG_ERR("query encodec info failed, invalid portId[0x%x]", port);
    } else if (!ReportOfPort(port, direction, report, sizeof(report))) {
        AUD_LOG_ERR("query codec info failed, no match channel for portId[0x%x] direct[%s]", port,
                    AudSerGetStreamDirectName(direction));
    } else {
        std::memcpy(answer, report + kReportFrom, sizeof(answer));
    }
    (void)Reply(block, answer, sizeof(answer));
}

// 76, 77: the report from offset 12 with the protocol as clients know it.
void ProGetParam(TagMsgBlock *block, const AudioMsg &msg)
{
    const bool enc = msg.msgId == MSG_GET_ENC_PARAM;
    const u32 port = PortOf(msg.sdwParam1);
    const u32 direction = enc ? AUD_PORT_DIRECT_OUT : AUD_PORT_DIRECT_IN;
    // The answer's length depends on the direction: the encoder's or the decoder's report length
    // less the part before the protocol.
    const u32 len = (enc ? AUD_ENC_REPORT_LEN : AUD_DEC_REPORT_LEN) - kReportFrom;
    // Both arrays are sized for the decoder report, so the encoder report must not become longer
    // than that one or the copy below would overrun.
    u32 words[(AUD_DEC_REPORT_LEN - kReportFrom) / sizeof(u32)] = {};
    u8 report[AUD_DEC_REPORT_LEN] = {};
    if (AUD_PORT_ID_ACCEPTED(port) && ReportOfPort(port, direction, report, sizeof(report))) {
        std::memcpy(words, report + kReportFrom, len);
        u32 protocol = words[0];
        // If the translation fails, the protocol goes out as the engine reported it.
        if ((enc ? AudEncProtocolTrans(port, &protocol) : AudDecProtocolTrans(port, &protocol)) == 0) {
            words[0] = protocol;
        }
    } else {
        AUD_LOG_ERR("[%s] no codec param for portId[0x%x] direct[%s]", __func__, port,
                    AudSerGetStreamDirectName(direction));
        // Without a report, a decoder query is answered with these two fixed words and zeros
        // elsewhere; an encoder query gets zeros throughout.
        if (!enc) {
            words[2] = 129;
            words[3] = 7;
        }
    }
    (void)Reply(block, words, len);
}

void ProCreateChannel(TagMsgBlock *block, const AudioMsg &msg)
{
    const StreamInfo *info = FindStreamInfo(msg.msgId);
    const u32 port = AudioStreamCreate(info->usage, info->direction);
    // A failed creation is logged, and the invalid port id is still sent as the answer, which is
    // how the sender learns of it.
    if (port == AUD_INVALID_PORT_ID) {
        AUD_LOG_ERR("create port[0x%x] failed for usage:%u direct:%u", port, info->usage, info->direction);
    }
    // A port nobody learns of is released again.
    if (!ReplyWord(block, port) && port != AUD_INVALID_PORT_ID) {
        (void)DeleteChannel(*info, port);
    }
}

void ProDelChannel(TagMsgBlock *block, const AudioMsg &msg)
{
    (void)block;
    const StreamInfo *info = FindStreamInfo(msg.msgId);
    const u32 port = PortOf(msg.sdwParam1);
    if (AUD_PORT_ID_ACCEPTED(port) && DeleteChannel(*info, port) == 0) {
        AUD_LOG_INFO("delete port success, portId[0x%x] [usage:%s direct:%s]", port, UsageName(*info),
                     DirectName(*info));
    } else {
        AUD_LOG_ERR("delete port failed, portId[0x%x] [usage:%s direct:%s]", port, UsageName(*info),
                    DirectName(*info));
    }
}

void ProShmServerName(TagMsgBlock *block, const AudioMsg &msg)
{
    (void)block;
    const u32 len = static_cast<u32>(msg.sdwParam2);
    const auto *data = static_cast<const char *>(AudSerMsgGetData(&msg, len));
    // One more than a name may hold, so an overlong name stays overlong.
    char name[AUD_OS_SERVICE_NAME_LEN + 1] = {};
    // At most 64 bytes go into the 65-byte array, so a zero always remains at the end. A 70-byte
    // name gives n = 64 and missing data gives n = 0; AudOsStreamServiceClientInit refuses both,
    // while 20 characters pass.
    if (data != nullptr) {
        std::memcpy(name, data, std::min<size_t>(len, sizeof(name) - 1));
    }
    const u32 n = static_cast<u32>(strnlen(name, sizeof(name)));
    const u32 ret = AudOsStreamServiceClientInit(name, n);
    AUD_LOG_INFO("init os que service[%s, %d] client, ret:%d", name, static_cast<int>(n), static_cast<int>(ret));
}

void ProBufId(TagMsgBlock *block, const AudioMsg &msg)
{
    const StreamInfo *info = FindStreamInfo(msg.msgId);
    // The queue id is in the first parameter and the port in the second; the sub id selects which
    // of the port's tasks the queue is bound to.
    u32 queId = static_cast<u32>(msg.sdwParam1);
    const u32 port = PortOf(msg.sdwParam2);
    AudStreamTask *task = AudioGetSpeficTypeStreamTask(info->usage, info->direction, port, msg.uwSubMsgID);
    // A missing task becomes AUD_ERR_NO_STREAM, and the sender gets the result word whether or not
    // binding worked.
    u32 ret = task != nullptr ? AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_QUE_ID, &queId) : AUD_ERR_NO_STREAM;
    if (ret != 0) {
        AUD_LOG_ERR("[%s] bind queid[0x%x] to streamtask[usage:%s direct:%s portId:0x%x queType:%s] failed, ret:0x%x",
                    __func__, queId, UsageName(*info), DirectName(*info), port, AudGetQueTypeName(msg.uwSubMsgID),
                    ret);
    }
    (void)ReplyWord(block, ret);
}

void ProBufCreate(TagMsgBlock *block, const AudioMsg &msg)
{
    // No stream is bound here. The id goes back to the sender, 0 meaning failure, and a later
    // buffer id message ties a queue to a task through ProBufId.
    const u32 queId = AudioStreamRequestOsQue();
    if (queId == 0) {
        AUD_LOG_ERR("create msg[%u], create failed", msg.msgId);
    }
    // A queue nobody learns of is destroyed again: the server attaches to
    // it, so that its own detach is the last one.
    if (!ReplyWord(block, queId) && queId != 0 && OsShmAdvancedInitQueue(queId, AUD_OS_QUE_OWNER) == 0) {
        (void)OsShmAdvancedDestroyQueue(queId, AUD_OS_QUE_OWNER);
    }
}

void ProBufDestroy(TagMsgBlock *block, const AudioMsg &msg)
{
    // Here the queue id is in the second parameter, unlike in ProBufId and ProBufActive, which
    // read it from the first.
    const u32 queId = static_cast<u32>(msg.sdwParam2);
    // The queue service's own error code is not passed on; the sender sees either AUD_OK or
    // AUD_ERR_NULL.
    const u32 ret = OsShmAdvancedDestroyQueue(queId, AUD_OS_QUE_OWNER) == 0 ? AUD_OK : AUD_ERR_NULL;
    if (ret != 0) {
        AUD_LOG_ERR("[%s] destroy queid[0x%x] failed", __func__, queId);
    }
    (void)ReplyWord(block, ret);
}

void ProBufActive(TagMsgBlock *block, const AudioMsg &msg)
{
    const StreamInfo *info = FindStreamInfo(msg.msgId);
    const u32 queId = static_cast<u32>(msg.sdwParam1);
    const u32 port = PortOf(msg.sdwParam2);
    u8 on = msg.msgId == MSG_RTP_BUF_ACTIVE_ON ? 1 : 0;
    // This start value is answered only when the id has no entry in kStreamInfo; otherwise one of
    // the branches below replaces it.
    u32 ret = AUD_ERR_UNKNOWN_CMD;
    if (info != nullptr) {
        AudStreamTask *task = nullptr;
        // The message does not say which direction is meant, so the input task is tried first,
        // then the output task. A task counts only when it is also bound to the given queue id, so
        // a request with an outdated queue switches nothing.
        for (u32 direction : { AUD_PORT_DIRECT_IN, AUD_PORT_DIRECT_OUT }) {
            AudStreamTask *t = AudioGetSpeficTypeStreamTask(info->usage, direction, port, msg.uwSubMsgID);
            if (t != nullptr && AudioCheckStreamTaskWithQue(t, queId) != 0) {
                task = t;
                break;
            }
        }
        if (task == nullptr) {
            AUD_LOG_ERR("activate msg[%u], activate[%u] streamtask[usage:%s portId:0x%x queType:%s] queid[0x%x] not "
                        "match",
                        msg.msgId, static_cast<u32>(on), UsageName(*info), port, AudGetQueTypeName(msg.uwSubMsgID),
                        queId);
            ret = AUD_ERR_NO_STREAM;
        } else {
            ret = AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &on);
        }
    }
    (void)ReplyWord(block, ret);
}

void ProEncSendGain(TagMsgBlock *block, const AudioMsg &msg)
{
    const u32 port = PortOf(msg.sdwParam1);
    AudStreamTask *task = AUD_PORT_ID_ACCEPTED(port) ? AudioGetStreamTask(AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT, port)
                                                     : nullptr;
    if (task == nullptr) {
        AUD_LOG_ERR("[%s] no stream task for portId[0x%x]", __func__, port);
        return;
    }
    // For a task that is not in use, the gain is neither stored nor forwarded to the engine.
    if (!task->used) {
        AUD_LOG_ERR("[%s] set gain of portId[0x%x] failed, ret:0x%x", __func__, port, AUD_ERR_STREAM_UNUSED);
        return;
    }
    (void)AudioSetEncStreamGain(task, static_cast<u32>(msg.sdwParam2));
    // The gain is applied to the server's own task first; the engine then gets the same request
    // whatever that call returned.
    AudTransparentMsgPro(block, msg);
}

void ProStreamStart(TagMsgBlock *block, const AudioMsg &msg)
{
    const StreamInfo *info = FindStreamInfo(msg.msgId);
    const u32 port = PortOf(msg.sdwParam1);
    // Any non-zero second parameter starts the pair of tasks, and 0 stops it.
    const bool start = msg.sdwParam2 != 0;
    AudStreamTask *rtp = AUD_PORT_ID_ACCEPTED(port) ? AudioGetStreamTask(info->usage, info->direction, port) : nullptr;
    AudStreamTask *rtcp = rtp != nullptr ? AudioGetRtcpStreamTask(info->usage, info->direction, port) : nullptr;
    if (rtp == nullptr || rtcp == nullptr) {
        AUD_LOG_ERR("get stream task failed, [usage:%s direct:%s portId:0x%x]", UsageName(*info), DirectName(*info),
                    port);
    } else if (start) {
        u32 ret = AudioStreamTaskStart(rtp, 1);
        if (ret == 0) {
            // The RTCP task starts only after the RTP task is running. If it fails, the RTP task
            // is stopped again so that no half pair stays active.
            ret = AudioStreamTaskStart(rtcp, 1);
            if (ret != 0) {
                // The stop call is an argument of the log line, so taking the line out would also
                // take out the rollback.
                AUD_LOG_ERR("stop on failed_out, ret:0x%x", AudioStreamTaskStop(rtp));
            }
        }
        if (ret != 0) {
            AUD_LOG_ERR("[%s] start streamtask of portId[0x%x] failed, ret:0x%x", __func__, port, ret);
        }
    } else {
        // Both stops are carried out even when the first fails, so one error does not leave the
        // partner running untried.
        const u32 ret1 = AudioStreamTaskStop(rtp);
        const u32 ret2 = AudioStreamTaskStop(rtcp);
        if (ret1 != 0 || ret2 != 0) {
            AUD_LOG_ERR("[%s] stop streamtask of portId[0x%x] failed, ret1:0x%x, ret2:0x%x", __func__, port, ret1,
                        ret2);
        }
    }
    // A stop is answered with 0 before the engine is called, so the sender need not wait for it.
    // For a start this is false, and the answer comes from the forwarding below, which runs even
    // when the tasks were missing or failed.
    const bool answered = !start && ReplyWord(block, 0);
    AudTransparentMsgPro(block, msg, answered);
}

void ProConnectPort(TagMsgBlock *block, const AudioMsg &msg)
{
    const u8 disconnect = msg.msgId == MSG_DEV_STREAM_DISCONNECT ? 1 : 0;
    // A failure is only logged; the engine gets the connect or disconnect request either way.
    if (AudSetConnectPort(PortOf(msg.sdwParam1), PortOf(msg.sdwParam2), disconnect) != 0) {
        AUD_LOG_ERR("[%s] no stream task for ports[0x%x, 0x%x]", __func__, PortOf(msg.sdwParam1),
                    PortOf(msg.sdwParam2));
    }
    AudTransparentMsgPro(block, msg);
}

// ---- other rows ----

// The engine's capability record of the main output (port 0).
constexpr u32 kMainOutCapsLen = 17052;
constexpr u32 kQueryMainOut = 5;
u8 g_mainOutCaps[kMainOutCapsLen] = {};
// Set by AudStoreMainOutCaps after the record is filled and not cleared again, so a later report
// just replaces the stored bytes.
bool g_mainOutCapsOk = false;

constexpr u32 kProjectionCodeLen = 10;  // up to 9 characters and the zero
char g_projectionCode[kProjectionCodeLen] = {};
constexpr u32 kOutputModeMax = 5;
constexpr u32 kOutputModeWireless = 5;

// Query type 5 for port 0 is answered from the stored record once the
// engine has reported it; before that the engine is asked to report it.
void ProDeviceCaps(TagMsgBlock *block, const AudioMsg &msg)
{
    if (msg.sdwParam1 != kQueryMainOut || msg.sdwParam2 != 0) {
        AudTransparentMsgPro(block, msg);
        return;
    }
    if (g_mainOutCapsOk) {
        // The full record length is sent however short the engine's report was; bytes it did not
        // cover are zero.
        u32 ret = OsMsgSynSendResp(block, g_mainOutCaps, kMainOutCapsLen);
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Get main out info SynSendResp, getCapsOk[%d], ret[%d]", __func__, 1,
                  static_cast<int>(ret));
        return;
    }
    // This request is answered by way of the engine. The sync call that follows asks for the
    // report that lets later queries be served from the stored record.
    AudTransparentMsgPro(block, msg);
    // The sync request is made inside the trace's argument list, so it must be moved out before
    // this line is removed or compiled away.
    AUD_TRACE(AUDIO_TRACE_INFO, "NAE send cmd SYNC_MAIN_OUTPUT_INFO end, ret[%d]",
              static_cast<int>(AudSyncMainOutInfo()));
}

// The code starts at the data's second byte; it is never logged.
void SaveProjectionCode(const AudioMsg &msg)
{
    const u32 len = static_cast<u32>(msg.sdwParam2);
    const auto *data = static_cast<const char *>(AudSerMsgGetData(&msg, len));
    // Two bytes are the least that can hold a code, as the first one is skipped. On bad data the
    // previously stored code is kept.
    if (data == nullptr || len < 2) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "cpy g_projectionCode failed");
        return;
    }
    // Takes up to 9 characters: a length of 5 allows 4, a length of 20 is held to 9. An earlier
    // zero ends the code sooner, and the buffer is cleared first so no tail of a longer old code
    // remains.
    const size_t n = std::min(static_cast<size_t>(len - 1), static_cast<size_t>(kProjectionCodeLen - 1));
    (void)memset_s(g_projectionCode, sizeof(g_projectionCode), 0, sizeof(g_projectionCode));
    (void)memcpy_s(g_projectionCode, sizeof(g_projectionCode), data + 1, strnlen(data + 1, n));
}

void ProUltraProjection(TagMsgBlock *block, const AudioMsg &msg)
{
    SaveProjectionCode(msg);
    AudTransparentMsgPro(block, msg);
}

void ProOutDeviceGain(TagMsgBlock *block, const AudioMsg &msg)
{
    // The engine is told first, then the server sets its own main output volume. Forwarding
    // returns no result, so the volume is set even if the engine refused the gain.
    AudTransparentMsgPro(block, msg);
    AudSetMainOutVolume(PortOf(msg.sdwParam1), static_cast<u32>(msg.sdwParam2));
}

// The request does not reach the engine; a waiting sender simply gets 0 as success.
void ProDelCodec(TagMsgBlock *block, const AudioMsg &msg)
{
    AUD_TRACE(AUDIO_TRACE_INFO, "[%s] unnecessarily message %d will be ignored, type: %d", __func__,
              static_cast<int>(msg.msgId), static_cast<int>(msg.taskId));
    (void)ReplyWord(block, 0);
}

// A row with this handler swallows its message. Without the row, Dispatch would forward the id to
// the engine.
void ProNothing(TagMsgBlock *block, const AudioMsg &msg)
{
    (void)block;
    (void)msg;
}

void ProSetOutputMode(TagMsgBlock *block, const AudioMsg &msg)
{
    // Values 0 to 4 reach the engine. 5 is in range but ends here without a forward, and anything
    // above is logged and dropped. The whole 64-bit parameter is compared, so stray high bits
    // count as out of range.
    if (msg.sdwParam1 > kOutputModeMax) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "SetOutPutMode fail, outputType out off range, outputType[%d]",
                  static_cast<int>(msg.sdwParam1));
    } else if (msg.sdwParam1 != kOutputModeWireless) {
        // The mode goes to the engine first; the main output volume is then set on it again.
        AudTransparentMsgPro(block, msg);
        (void)AudSetEngineVolume(AudGetMainOutVolume(0));
    }
}

using RowFn = void (*)(TagMsgBlock *block, const AudioMsg &msg);

// Several ids may share one handler, which then tells them apart by msg.msgId.
struct Row {
    u16 msgId;
    RowFn pro;
};

// Requests of task API that the server handles itself; first match wins.
const Row kApiTable[] = {
    { MSG_SET_RCV_CODEC_CAP, ProRcvCodecCap },
    { MSG_SET_SEND_CODEC, ProSetCodec },
    { MSG_SET_RCV_CODEC, ProSetCodec },
    { MSG_DEL_SEND_CODEC, ProDelCodec },
    { MSG_DEL_RCV_CODEC, ProDelCodec },
    { MSG_GET_ENC_CODEC, ProGetCodec },
    { MSG_GET_DEC_CODEC, ProGetCodec },
    { MSG_GET_ENC_PARAM, ProGetParam },
    { MSG_GET_DEC_PARAM, ProGetParam },
    { MSG_CREATE_SEND_CHANNEL, ProCreateChannel },
    { MSG_CREATE_RCV_CHANNEL, ProCreateChannel },
    { MSG_DEL_SEND_CHANNEL, ProDelChannel },
    { MSG_DEL_RCV_CHANNEL, ProDelChannel },
    { MSG_RTP_SHM_SERVER_NAME, ProShmServerName },
    { MSG_RTP_ENC_BUF_ID, ProBufId },
    { MSG_RTP_DEC_BUF_ID, ProBufId },
    { MSG_RTP_BUF_CREATE, ProBufCreate },
    { MSG_RTP_BUF_DESOTRY, ProBufDestroy },
    { MSG_RTP_BUF_ACTIVE_ON, ProBufActive },
    { MSG_RTP_BUF_ACTIVE_OFF, ProBufActive },
    { MSG_SET_ENC_SEND_GAIN, ProEncSendGain },
    { MSG_OUT_STREAM_START, ProStreamStart },
    { MSG_IN_STREAM_START, ProStreamStart },
    { MSG_SET_ULTRA_PROJECTION_INFO, ProUltraProjection },
    { MSG_DEV_STREAM_CONNECT, ProConnectPort },
    { MSG_DEV_STREAM_DISCONNECT, ProConnectPort },
    { MSG_BT_ENABLE, ProNothing },
    { MSG_SET_OUTPUT_MODE, ProSetOutputMode },
    { MSG_GET_OUTPUT_MODE_NUM, ProNothing },
    { MSG_GET_OUTPUT_MODE_LIST, ProNothing },
    { MSG_SET_OUT_DEVICE_GAIN, ProOutDeviceGain },
    { MSG_SYS_GET_DEVICE_CAPS, ProDeviceCaps },
};
// Adding or removing a row breaks the build until this count is changed with it.
static_assert(sizeof(kApiTable) / sizeof(kApiTable[0]) == 32, "the API table has 32 rows");

void ProQuit(TagMsgBlock *block, const AudioMsg &msg)
{
    (void)msg;
    // Unregistering ends the task's own loop after this handler, so the
    // loop leaves no lock or queue behind as a cancelled thread would.
    char task[OS_MSG_NAME_LEN + 1] = {};
    // The task name may fill its field without a closing zero; the extra byte of the local array
    // supplies one.
    std::memcpy(task, block->recvTaskName, OS_MSG_NAME_LEN);
    const u32 ret = OsMsgUnregTask(nullptr, 0, task);
    AUD_TRACE(AUDIO_TRACE_INFO, "Os Pthread Cancel task[%s] ret:%d\r\n", task, static_cast<int>(ret));
}

void ProNaeEventRow(TagMsgBlock *block, const AudioMsg &msg)
{
    (void)block;
    AudProNaeEvent(msg);
}

void ProRetrySetup(TagMsgBlock *block, const AudioMsg &msg)
{
    (void)block;
    (void)msg;
    (void)AudioStartEngineSetup(nullptr);
}

// Gives the same result as having no row, but states in the table that the id is meant for the
// engine.
void ProForward(TagMsgBlock *block, const AudioMsg &msg) { AudTransparentMsgPro(block, msg); }

// Messages of the server's own tasks.
const Row kInternalTable[] = {
    { MSG_NAE_EVENT, ProNaeEventRow },
    { MSG_QUIT, ProQuit },
    { MSG_SET_RCV_CODEC_CAP, ProForward },
    { MSG_SLAVE_SSH_RECOVERY, ProNothing },
    { MSG_SYS_GET_DEVICE_CAPS, ProDeviceCaps },
    { MSG_RETRY_SETUP_ENGINE, ProRetrySetup },
};

void Dispatch(const Row *table, size_t rows, TagMsgBlock *block, const AudioMsg &msg)
{
    for (size_t i = 0; i < rows; i++) {
        if (table[i].msgId == msg.msgId) {
            table[i].pro(block, msg);
            // Returning here keeps a handled message from the forward below; a handler that also
            // wants the engine calls AudTransparentMsgPro itself.
            return;
        }
    }
    AudTransparentMsgPro(block, msg);
}

}  // namespace

void AudTransparentMsgPro(TagMsgBlock *block, const AudioMsg &msg, bool answered)
{
    // Lives on this call's stack and is handed to the engine by address, so the completion has to
    // run before NAEControl returns.
    ForwardCtx ctx{ block, answered };
    NAEControlInfo info{};
    info.cmd = AudSerMsg2NAEMsg(msg.msgId);
    info.subCmd = msg.uwSubMsgID;
    // Data messages pass the block's pointer and length; the rest pass two 32-bit numbers. The
    // pointer is dropped when the length is 0, because such a block carries no data.
    if (IsApiDataMsg(msg.msgId) != 0) {
        info.extArgs = block->dataLen != 0 ? block->data : nullptr;
        info.extLen = static_cast<i32>(block->dataLen);
    } else {
        // Only the low half of each parameter goes through, with its bits kept: 0xFFFFFFFF arrives
        // as -1.
        info.arg1 = static_cast<i32>(static_cast<u32>(msg.sdwParam1));
        info.arg2 = static_cast<i32>(static_cast<u32>(msg.sdwParam2));
    }
    info.context = &ctx;
    info.done = OnForwardDone;
    u32 ret = NAEControl(&info);
    if (ret == AUD_ERR_NO_ENGINE) {
        // said once when the library was looked for; a waiting sender learns it now
        if (IsSynRequest(*block) && !ctx.answered) {
            // Without an engine the sender gets a marked status record with the error and the
            // message id, not the bare status word used further down.
            const AudStatusAnswer answer = { AUD_STATUS_ANSWER_MARK, AUD_ERR_NO_ENGINE, msg.msgId, 0 };
            (void)Reply(block, &answer, sizeof(answer));
        }
        return;
    }
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR,
                  "transparent msg[id:%u uwSubMsgID:%u sdwParam1:0x%x, sdwParam2:0x%x], NAEControl[cmd:%d subCmd:%d "
                  "arg1:0x%x arg2:0x%x] failed, ret:0x%x",
                  msg.msgId, msg.uwSubMsgID, static_cast<u32>(msg.sdwParam1), static_cast<u32>(msg.sdwParam2),
                  static_cast<int>(info.cmd), static_cast<int>(info.subCmd), static_cast<u32>(info.arg1),
                  static_cast<u32>(info.arg2), ret);
        AudioTraceInfoPrintfEx(15701, __FILE__, __LINE__, "transparent msg[%u] NAEControl failed, ret:0x%x",
                               msg.msgId, ret);
    }
    // A waiting sender that got no answer (an id without an engine answer, or
    // an engine that never completed) is answered now, not at its time-out.
    if (IsSynRequest(*block) && !ctx.answered) {
        // A failed call passes its own error on. If the call worked but no answer was produced, as
        // for an id outside the response set, the sender gets AUD_ERR_UNKNOWN_CMD.
        const u32 status = ret != 0 ? ret : AUD_ERR_UNKNOWN_CMD;
        AUD_TRACE(AUDIO_TRACE_WARN, "transparent msg[%u] has no engine answer, answered with 0x%x", msg.msgId,
                  status);
        Answer(&ctx, status, nullptr, 0);
    }
}

void AudProApiMsg(TagMsgBlock *block, const AudioMsg &msg)
{
    if (AudioIsConfigMsg(msg.msgId)) {
        // The setting is applied inside the trace's arguments, so this line does real work. It
        // runs before Dispatch, and the message then still goes to its row or to the engine.
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] AudioApplyConfig %d", __func__, static_cast<int>(AudioApplyConfig(&msg)));
    }
    Dispatch(kApiTable, sizeof(kApiTable) / sizeof(kApiTable[0]), block, msg);
}

void AudProInternalMsg(TagMsgBlock *block, const AudioMsg &msg)
{
    Dispatch(kInternalTable, sizeof(kInternalTable) / sizeof(kInternalTable[0]), block, msg);
}

void AudStoreMainOutCaps(const void *data, i32 len)
{
    // Eight bytes are needed at least, because the port is read from bytes 4 to 7.
    if (data == nullptr || len < 8) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "Onsync main out caps is null");
        return;
    }
    u32 port = 0;
    std::memcpy(&port, static_cast<const u8 *>(data) + 4, sizeof(port));
    // Reports for other ports are ignored, so they cannot overwrite the main output's record.
    if (port != 0) {
        return;
    }
    (void)memset_s(g_mainOutCaps, sizeof(g_mainOutCaps), 0, sizeof(g_mainOutCaps));
    (void)memcpy_s(g_mainOutCaps, sizeof(g_mainOutCaps), data, std::min(static_cast<u32>(len), kMainOutCapsLen));
    // Ensures that the name printed from offset 8 below ends inside the record, even when a report
    // fills all 17052 bytes or more.
    g_mainOutCaps[kMainOutCapsLen - 1] = 0;
    // Set after the copy, since from then on ProDeviceCaps answers from the record.
    g_mainOutCapsOk = true;
    AUD_TRACE(AUDIO_TRACE_INFO, "Init MainOutCaps capOk:%u outCaps:{portId:%#x, name:%s, gainLevel:%u}.", 1u, port,
              reinterpret_cast<const char *>(g_mainOutCaps + 8), 0u);
}

// Points at the stored buffer itself, not a copy: the text is empty until a code arrives and
// changes when SaveProjectionCode stores the next one.
const char *AudioGetProjectionCode(void) { return g_projectionCode; }
