/*
 * The engine's streams: the four exported stream functions, the AUDMCTRL
 * handler that opens and closes streams, the stream table and the per-type
 * operations (nae_stream.h).
 */
#include <cstring>

#include "aud_xml_cfg.h"
#include "auds_codec_stream_process.h"
#include "audm_site.h"
#include "audm_swh_forward.h"
#include "nae_internal.h"
#include "nae_stream.h"
#include "nae_stream_internal.h"
#include "os_msg.h"

namespace {

const char *const kTypeNames[NAE_STREAM_TYPE_NUM] = {"raw", "rtp", "vad", "android", "rtcp", "submix"};
const char *const kDirectNames[NAE_STREAM_DIRECT_NUM] = {"rcv", "snd"};

// Every entry starts free with its send flag set. An entry's slot is its
// index within its type and direction, for every type: rtp allocates
// entries, rtcp takes its rtp stream's slot, android and submix their
// stream index. It never changes, so any thread reads it.
struct StreamTable {
    NAEStream entry[NAE_STREAM_DIRECT_NUM][NAE_STREAM_TYPE_NUM][NAE_STREAM_SLOT_NUM];
    StreamTable()
    {
        for (auto &direct : entry) {
            for (auto &type : direct) {
                for (u32 slot = 0; slot < NAE_STREAM_SLOT_NUM; slot++) {
                    NAEStream &stream = type[slot];
                    stream.inUse.store(0);
                    stream.sendStopped.store(1);
                    std::memset(&stream.attr, 0, sizeof(stream.attr));
                    stream.slot = slot;
                    stream.channel.store(0);
                    stream.traceCounter = AudPeriodTraceCounter{};
                }
            }
        }
    }
};

StreamTable g_table;

NAEStream *First()
{
    return &g_table.entry[0][0][0];
}

u32 IndexOf(const NAEStream *stream)
{
    return static_cast<u32>(stream - First());
}

void FreeEntry(NAEStream *stream)
{
    stream->inUse.store(0, std::memory_order_release);
    stream->sendStopped.store(1, std::memory_order_release);
    std::lock_guard<std::mutex> guard(stream->lock);
    std::memset(&stream->attr, 0, sizeof(stream->attr));
}

NAEStreamAttr AttrOf(NAEStream *stream)
{
    std::lock_guard<std::mutex> guard(stream->lock);
    return stream->attr;
}

// A message through NAESendSimpMsgToAudmCtrl with two parameters.
u32 PostToMaster(u32 msgId, u64 param1, u64 param2)
{
    AudioMsg msg{};
    msg.msgId = static_cast<u16>(msgId);
    msg.sdwParam1 = param1;
    msg.sdwParam2 = param2;
    return NAESendSimpMsgToAudmCtrl(&msg);
}

// The channel's delete, posted to the master: the channel is held back from
// new opens until the delete is handled.
u32 PostChannelDelete(bool send, u32 channel)
{
    const u32 direct = send ? AUDM_SITE_DIRECT_SEND : AUDM_SITE_DIRECT_RECV;
    AudChannelDeletePosted(direct, channel);
    const u32 ret = PostToMaster(send ? MSG_DEL_SEND_CHANNEL : MSG_DEL_RCV_CHANNEL, channel, 0);
    if (ret != 0) {
        AudChannelDeleteHandled(direct, channel);
    }
    return ret;
}

// The synchronous stop message of a send stream to AUDSWH; only logged.
void StopSendStream(u32 type, u32 channel)
{
    AudioMsg msg{};
    msg.taskId = AUD_TASK_AUDMCTRL;
    msg.msgId = static_cast<u16>(AUD_MSG_STOP_SEND_STREAM);
    msg.sdwParam1 = channel;
    msg.sdwParam2 = type;
    TagMsgBlock *response = nullptr;
    const u32 ret = AudioTransferSynMsg(AUD_MSG_PROC_NAME, AUD_TASK_AUDSWH, &msg, &response, 0);
    NAE_LOG_INFO("Stop Send Stream[type:%s  channel:%d] AudioTransferSynMsg ret:0x%x", NAEStreamTypeName(type),
                 static_cast<int>(channel), ret);
    if (response != nullptr) {
        OsMsgSynRespFree(response);
    }
}

/* ---- rtp: the codec stream ---- */

AudCodecInfo CodecInfoOf(const NAEStreamAttr &attr)
{
    static_assert(sizeof(AudCodecInfo) == 14 * sizeof(u32), "words 3 to 16");
    AudCodecInfo info{};
    std::memcpy(&info, &attr.protocol, sizeof(info));
    return info;
}

NAEStream *OpenCodecStream(const NAEStreamAttr *attr)
{
    const u32 direct = attr->direction;
    const AudCodecInfo info = CodecInfoOf(*attr);
    u32 channel = 0xFFFFFFFFu;
    const u32 siteDirect = direct == NAE_STREAM_SEND ? AUDM_SITE_DIRECT_SEND : AUDM_SITE_DIRECT_RECV;
    const u32 created = AudCreateChannel(siteDirect, attr->track, &channel);
    NAE_TRACE_INFO("[%s]create channel %d, return: %d", __func__, static_cast<int>(channel), static_cast<int>(created));
    if (created != 0 || channel >= NAE_STREAM_SLOT_NUM) {
        NAE_LOG_ERR("create channel failed: %d, channel: %d", static_cast<int>(created), static_cast<int>(channel));
        if (created == 0) {
            (void)AudDeleteChannel(siteDirect, channel);
        }
        return nullptr;
    }
    NAEStream *stream = NAEStreamCreate(attr->type, direct);
    if (stream == nullptr) {
        NAE_LOG_ERR("request nae stream failed, type:%s, direct:%s", NAEStreamTypeName(attr->type),
                    NAEStreamDirectName(direct));
        // No stream carries the channel: it goes again.
        (void)AudDeleteChannel(siteDirect, channel);
        return nullptr;
    }
    NAEStreamInit(stream, attr);
    stream->channel.store(channel, std::memory_order_release);
    const u32 announced = NAESendUpdateStreamInfoMsg(direct, attr->track, channel, 1);
    if (announced != 0) {
        NAE_LOG_ERR("codec stream info update failed: %d", static_cast<int>(announced));
    }
    const u32 set = direct == NAE_STREAM_SEND ? AudmSetSendCodec(channel, &info) : AudmSetRcvCodec(channel, &info);
    if (set != 0) {
        NAE_LOG_ERR("set codec failed: %d", static_cast<int>(set));
        (void)NAEStreamDoClose(stream);
        NAE_LOG_ERR("NAEStreamDoClose");
        return nullptr;
    }
    const u32 hold = PostToMaster(direct == NAE_STREAM_SEND ? MSG_ENC_HOLD : MSG_DEC_HOLD, channel, 0);
    if (hold != 0) {
        NAE_LOG_ERR("set hold failed: %d", static_cast<int>(hold));
        (void)NAEStreamDoClose(stream);
        NAE_LOG_ERR("NAEStreamDoClose");
        return nullptr;
    }
    return stream;
}

i32 CloseCodecStream(NAEStream *stream)
{
    const u32 direct = NAEStreamDirectOf(stream);
    const u32 channel = stream->channel.load(std::memory_order_acquire);
    const bool send = direct == NAE_STREAM_SEND;
    const u32 track = AttrOf(stream).track;
    const u32 announced = NAESendUpdateStreamInfoMsg(direct, track, channel, 0);
    if (announced != 0) {
        NAE_LOG_ERR("codec stream info update failed: %d", static_cast<int>(announced));
    }
    if (send) {
        StopSendStream(NAE_STREAM_RTP, channel);
    } else {
        for (u32 msgId : {static_cast<u32>(MSG_DEL_DEC_CAP), static_cast<u32>(MSG_DEL_CODEC_CAP)}) {
            const u32 ret = PostToMaster(msgId, channel, 0);
            NAE_TRACE_INFO("[%s]err: %d for channel: %d  msgId:%d", "AudDelDecCap", static_cast<int>(ret),
                           static_cast<int>(channel), static_cast<int>(msgId));
        }
    }
    const u32 hold = PostToMaster(send ? MSG_ENC_HOLD : MSG_DEC_HOLD, channel, 1);
    NAE_TRACE_INFO("[%s]stop codec: %d for channel: %d", __func__, static_cast<int>(hold), static_cast<int>(channel));
    const u32 codec = PostToMaster(send ? MSG_DEL_SEND_CODEC : MSG_DEL_RCV_CODEC, channel, 0);
    NAE_TRACE_INFO("[%s]delete codec: %d", __func__, static_cast<int>(codec));
    const u32 deleted = PostChannelDelete(send, channel);
    const bool ok = hold == 0 && codec == 0 && deleted == 0;
    NAE_TRACE_INFO("[%s]delete codec channel: %d, close result: %d", __func__, static_cast<int>(channel),
                   ok ? 1 : 0);
    return ok ? 0 : NAE_STREAM_FAILED;
}

/* ---- rtcp ---- */

NAEStream *OpenRtcpStream(const NAEStreamAttr *attr)
{
    NAE_TRACE_INFO("[%s]rtcp stream, direct:%s type:%s track:0x%x", __func__, NAEStreamDirectName(attr->direction),
                   NAEStreamTypeName(attr->type), attr->track);
    NAEStream *stream = NAEStreamRtcpRequest(attr->direction, attr->track);
    if (stream == nullptr) {
        NAE_TRACE_ERR("[%s]request rtcp stream by [direct:%s type:%s track:0x%x] failed", __func__,
                      NAEStreamDirectName(attr->direction), NAEStreamTypeName(attr->type), attr->track);
        return nullptr;
    }
    NAEStreamInit(stream, attr);
    // A send rtcp stream carries the feedback of a receive stream's decode
    // site; no start message ever names it, so it carries from its open
    // until its close (or the switch task's stop) stops it again.
    if (attr->direction == NAE_STREAM_SEND) {
        stream->sendStopped.store(0, std::memory_order_release);
    }
    return stream;
}

i32 CloseRtcpStream(NAEStream *stream)
{
    if (NAEStreamDirectOf(stream) == NAE_STREAM_SEND) {
        StopSendStream(NAE_STREAM_RTCP, stream->channel.load(std::memory_order_acquire));
    }
    return 0;
}

/* ---- android and submix: the slot is the request's stream index ---- */

NAEStream *OpenIndexedStream(const NAEStreamAttr *attr)
{
    NAEStream *stream = NAEStreamEntry(attr->direction, attr->type, attr->streamIndex);
    if (stream == nullptr) {
        NAE_LOG_ERR("open stream, invalid direct:%d type:%d streamId:%d", static_cast<int>(attr->direction),
                    static_cast<int>(attr->type), static_cast<int>(attr->streamIndex));
        return nullptr;
    }
    NAEStreamInit(stream, attr);
    stream->channel.store(attr->streamIndex, std::memory_order_release);
    return stream;
}

NAEStream *OpenPrimHal(const NAEStreamAttr *attr)
{
    NAEStream *stream = OpenIndexedStream(attr);
    if (stream != nullptr) {
        NAE_LOG_INFO("OpenPrimHal [direct %d][type %d][streamId %d][init: %d] [channel:%d]",
                     static_cast<int>(attr->direction), static_cast<int>(attr->type),
                     static_cast<int>(attr->streamIndex), static_cast<int>(stream->inUse.load()),
                     static_cast<int>(stream->channel.load()));
    }
    return stream;
}

NAEStream *OpenSubmix(const NAEStreamAttr *attr)
{
    NAEStream *stream = OpenIndexedStream(attr);
    if (stream == nullptr) {
        return nullptr;
    }
    NAE_LOG_INFO("OpenSubmixHal stream direct: %s:%d, type: %s:%d, streamId: %d, channel:%d, channels:%d,         "
                 "sampleFreq:%d",
                 NAEStreamDirectName(attr->direction), static_cast<int>(attr->direction),
                 NAEStreamTypeName(attr->type), static_cast<int>(attr->type), static_cast<int>(attr->streamIndex),
                 static_cast<int>(stream->channel.load()), static_cast<int>(attr->channels),
                 static_cast<int>(attr->sampleFreq));
    NAESubmixOutputs(1);
    return stream;
}

i32 ClosePrimHal(NAEStream *stream)
{
    NAE_LOG_INFO("android close, type:%d direct:%d  streamId:%d init:%d", static_cast<int>(NAEStreamTypeOf(stream)),
                 static_cast<int>(NAEStreamDirectOf(stream)), static_cast<int>(stream->slot),
                 static_cast<int>(stream->inUse.load()));
    return 0;
}

i32 CloseSubmix(NAEStream *stream)
{
    NAESubmixOutputs(0);
    NAE_LOG_INFO("Submix close, type:%d direct:%d  streamId:%d init:%d", static_cast<int>(NAEStreamTypeOf(stream)),
                 static_cast<int>(NAEStreamDirectOf(stream)), static_cast<int>(stream->slot),
                 static_cast<int>(stream->inUse.load()));
    return 0;
}

/* ---- the handle the caller holds ---- */

// The entry a caller's handle names, with the words a write or read checks.
struct Checked {
    NAEStream *stream;
    u32 type;
    u32 direct;
    u32 channel;
};

bool CheckHandle(void *handle, Checked *out)
{
    NAEStream *stream = NAEStreamFromHandle(handle);
    if (stream == nullptr || stream->inUse.load(std::memory_order_acquire) != 1) {
        return false;
    }
    out->stream = stream;
    out->type = NAEStreamTypeOf(stream);
    out->direct = NAEStreamDirectOf(stream);
    out->channel = stream->channel.load(std::memory_order_acquire);
    return out->channel < NAE_STREAM_SLOT_NUM;
}

}  // namespace

extern "C" {

const char *NAEStreamTypeName(u32 type)
{
    return type < NAE_STREAM_TYPE_NUM ? kTypeNames[type] : "Unknow";
}

const char *NAEStreamDirectName(u32 direct)
{
    return direct < NAE_STREAM_DIRECT_NUM ? kDirectNames[direct] : "Unknow";
}

void NAEStreamFreeAll(void)
{
    for (auto &direct : g_table.entry) {
        for (auto &type : direct) {
            for (NAEStream &stream : type) {
                FreeEntry(&stream);
                stream.channel.store(0, std::memory_order_release);
            }
        }
    }
}

NAEStream *NAEStreamEntry(u32 direct, u32 type, u32 slot)
{
    if (direct >= NAE_STREAM_DIRECT_NUM || type >= NAE_STREAM_TYPE_NUM || slot >= NAE_STREAM_SLOT_NUM) {
        return nullptr;
    }
    return &g_table.entry[direct][type][slot];
}

NAEStream *NAEStreamFromHandle(const void *handle)
{
    const auto address = reinterpret_cast<uintptr_t>(handle);
    const auto first = reinterpret_cast<uintptr_t>(First());
    if (address < first) {
        return nullptr;
    }
    const uintptr_t offset = address - first;
    if (offset % sizeof(NAEStream) != 0 || offset / sizeof(NAEStream) >= NAE_STREAM_ENTRY_NUM) {
        return nullptr;
    }
    return First() + offset / sizeof(NAEStream);
}

u32 NAEStreamTypeOf(const NAEStream *stream)
{
    return (IndexOf(stream) / NAE_STREAM_SLOT_NUM) % NAE_STREAM_TYPE_NUM;
}

u32 NAEStreamDirectOf(const NAEStream *stream)
{
    return IndexOf(stream) / (NAE_STREAM_SLOT_NUM * NAE_STREAM_TYPE_NUM);
}

i32 NAEStreamGetAttr(const NAEStream *stream, NAEStreamAttr *out)
{
    if (stream == nullptr || out == nullptr) {
        return NAE_STREAM_FAILED;
    }
    *out = AttrOf(const_cast<NAEStream *>(stream));
    return 0;
}

void NAEStreamInit(NAEStream *stream, const NAEStreamAttr *attr)
{
    if (stream == nullptr || attr == nullptr) {
        NAE_LOG_ERR("init stream attr data err");
        return;
    }
    if (stream->inUse.load(std::memory_order_acquire) != 0) {
        NAE_TRACE_WARN("[%s]NAEStreamInit stream is init before", __func__);
    }
    const u32 type = NAEStreamTypeOf(stream);
    const u32 direct = NAEStreamDirectOf(stream);
    {
        std::lock_guard<std::mutex> guard(stream->lock);
        stream->attr = *attr;
        stream->attr.type = type;
        stream->attr.direction = direct;
    }
    __atomic_store_n(&stream->traceCounter.period, NAE_STREAM_TRACE_PERIOD, __ATOMIC_RELAXED);
    stream->inUse.store(1, std::memory_order_release);
    NAECallStreamOpenHook();
    const u32 ret = AudSwhResetStreamForwardRecord(direct, type, stream->slot);
    if (ret != 0) {
        NAE_LOG_ERR("init stream swh status faied, ret:0x%x, direct:%s:%d type %s:%d, channel: %d", ret,
                    NAEStreamDirectName(direct), static_cast<int>(direct), NAEStreamTypeName(type),
                    static_cast<int>(type), static_cast<int>(stream->slot));
    }
}

NAEStream *NAEStreamCreate(u32 type, u32 direct)
{
    if (type != NAE_STREAM_RTP || direct >= NAE_STREAM_DIRECT_NUM) {
        NAE_LOG_ERR("rtp stream, invalid streamType:%u, direct:%u", type, direct);
        return nullptr;
    }
    for (u32 slot = NAE_STREAM_RTP_FIRST_SLOT; slot < NAE_STREAM_SLOT_NUM; slot++) {
        NAEStream *stream = &g_table.entry[direct][type][slot];
        if (stream->inUse.load(std::memory_order_acquire) == 0) {
            stream->channel.store(slot, std::memory_order_release);
            NAE_LOG_INFO("get usable rtp stream %d", static_cast<int>(slot));
            return stream;
        }
    }
    NAE_LOG_ERR("no usable rtp stream");
    return nullptr;
}

NAEStream *NAEStreamRtpRequest(u32 direct, u32 track)
{
    if (direct >= NAE_STREAM_DIRECT_NUM) {
        NAE_LOG_ERR("invalid streamDirect: %d, track:0x%x", static_cast<int>(direct), track);
        return nullptr;
    }
    for (u32 slot = NAE_STREAM_RTP_FIRST_SLOT; slot < NAE_STREAM_SLOT_NUM; slot++) {
        NAEStream *stream = &g_table.entry[direct][NAE_STREAM_RTP][slot];
        if (stream->inUse.load(std::memory_order_acquire) == 1 && AttrOf(stream).track == track) {
            return stream;
        }
    }
    return nullptr;
}

NAEStream *NAEStreamRtcpRequest(u32 direct, u32 track)
{
    if (direct >= NAE_STREAM_DIRECT_NUM) {
        NAE_LOG_ERR("invalid streamDirect: %d, track:0x%x", static_cast<int>(direct), track);
        return nullptr;
    }
    NAEStream *rtp = NAEStreamRtpRequest(1 - direct, track);
    if (rtp == nullptr) {
        NAE_LOG_ERR("no match rtp stream for rtcp stream track[%d]", static_cast<int>(track));
        return nullptr;
    }
    NAEStream *rtcp = &g_table.entry[direct][NAE_STREAM_RTCP][rtp->slot];
    rtcp->channel.store(rtp->channel.load(std::memory_order_acquire), std::memory_order_release);
    NAE_LOG_INFO("get rtcp stream %d", static_cast<int>(rtcp->slot));
    return rtcp;
}

u32 IsNAEStreamInit(u32 type, u32 direct, u32 slot)
{
    NAEStream *stream = NAEStreamEntry(direct, type, slot);
    return stream != nullptr && stream->inUse.load(std::memory_order_acquire) == 1 ? 1u : 0u;
}

i32 NAEGetStreamSample(u32 direct, u32 type, u32 slot)
{
    NAEStream *stream = NAEStreamEntry(direct, type, slot);
    if (stream == nullptr) {
        NAE_TRACE_ERR("[%s]invalid rtp stream direct: %d, type: %d, channel: %d", __func__, static_cast<int>(direct),
                      static_cast<int>(type), static_cast<int>(slot));
        return NAE_STREAM_FAILED;
    }
    return static_cast<i32>(AttrOf(stream).sampleFreq);
}

i32 NAEGetStreamChannelNums(u32 direct, u32 type, u32 slot)
{
    NAEStream *stream = NAEStreamEntry(direct, type, slot);
    if (stream == nullptr) {
        NAE_TRACE_ERR("[%s]invalid stream direct: %d, type: %d, channel: %d", __func__, static_cast<int>(direct),
                      static_cast<int>(type), static_cast<int>(slot));
        return NAE_STREAM_FAILED;
    }
    return static_cast<i32>(AttrOf(stream).channels);
}

u32 NAESendUpdateStreamInfoMsg(u32 direct, u32 track, u32 channel, u32 add)
{
    const u32 info[2] = {track, channel};
    AudioMsg msg{};
    msg.msgId = static_cast<u16>(direct == NAE_STREAM_SEND ? MSG_ENC_SITE_STREAM_INFO : MSG_DEC_SITE_STREAM_INFO);
    msg.uwSubMsgID = static_cast<u16>(add);
    msg.sdwParam1 = reinterpret_cast<uintptr_t>(info);
    msg.sdwParam2 = sizeof(info);
    return NAESendSimpMsgToAudmCtrl(&msg);
}

NAEStream *NAEStreamDoOpen(const NAEStreamAttr *attr)
{
    if (attr == nullptr) {
        return nullptr;
    }
    if (attr->type >= NAE_STREAM_TYPE_NUM || attr->direction >= NAE_STREAM_DIRECT_NUM) {
        NAE_LOG_ERR("NAEStreamDoOpen invalid param, direct: %s:%d, type: %s:%d, track: 0x%x",
                    NAEStreamDirectName(attr->direction), static_cast<int>(attr->direction),
                    NAEStreamTypeName(attr->type), static_cast<int>(attr->type), attr->track);
        return nullptr;
    }
    switch (attr->type) {
        case NAE_STREAM_RTP:
            return OpenCodecStream(attr);
        case NAE_STREAM_ANDROID:
            return OpenPrimHal(attr);
        case NAE_STREAM_RTCP:
            return OpenRtcpStream(attr);
        case NAE_STREAM_SUBMIX:
            return OpenSubmix(attr);
        default:  // raw and vad open nothing
            return nullptr;
    }
}

i32 NAEStreamDoClose(NAEStream *stream)
{
    if (stream == nullptr) {
        return NAE_STREAM_FAILED;
    }
    i32 ret = 0;
    switch (NAEStreamTypeOf(stream)) {
        case NAE_STREAM_RTP:
            ret = CloseCodecStream(stream);
            break;
        case NAE_STREAM_ANDROID:
            ret = ClosePrimHal(stream);
            break;
        case NAE_STREAM_RTCP:
            ret = CloseRtcpStream(stream);
            break;
        case NAE_STREAM_SUBMIX:
            ret = CloseSubmix(stream);
            break;
        default:
            break;
    }
    FreeEntry(stream);
    return ret;
}

u32 NAEStreamOpenPro(TagMsgBlock *block, const AudioMsg *msg)
{
    const auto *attr = static_cast<const NAEStreamAttr *>(AudioMsgGetData(msg, sizeof(NAEStreamAttr)));
    if (attr == nullptr) {
        NAE_TRACE_ERR("[%s]NAEStreamOpenPro attr null", __func__);
        return OsMsgSynSendResp(block, nullptr, 0);
    }
    NAEStream *stream = NAEStreamDoOpen(attr);
    if (stream == nullptr) {
        // Answered at once: the caller need not wait out its time-out.
        NAE_LOG_ERR("resp for open stream[type:%s direct:%s track:0x%x] pro, stream is null",
                    NAEStreamTypeName(attr->type), NAEStreamDirectName(attr->direction), attr->track);
        return OsMsgSynSendResp(block, nullptr, 0);
    }
    const u64 handle = reinterpret_cast<uintptr_t>(stream);
    const u32 ret = OsMsgSynSendResp(block, &handle, sizeof(handle));
    if (ret != 0) {
        (void)NAEStreamDoClose(stream);
        NAE_LOG_ERR("resp for open stream[type:%s direct:%s track:0x%x] pro, ret: 0x%x", NAEStreamTypeName(attr->type),
                    NAEStreamDirectName(attr->direction), attr->track, ret);
    }
    return ret;
}

u32 NAEStreamClosePro(TagMsgBlock *block, const AudioMsg *msg)
{
    const auto handle = static_cast<uintptr_t>(msg->sdwParam1);
    NAEStream *stream = NAEStreamFromHandle(reinterpret_cast<const void *>(handle));
    // A stream closed already keeps its old channel: closing it again would
    // delete a channel that another stream may hold by now.
    if (stream != nullptr && stream->inUse.load(std::memory_order_acquire) != 0) {
        (void)NAEStreamDoClose(stream);
    } else if (handle != 0) {
        NAE_TRACE_ERR("[%s]close of a handle that names no open stream", __func__);
    }
    return OsMsgSynSendResp(block, nullptr, 0);
}

u32 NAEStreamMsgPro(TagMsgBlock *block)
{
    AudioMsg msg{};
    const u32 ret = AudioParseOsMsgBlock(block, &msg);
    if (ret != 0) {
        return ret;
    }
    switch (msg.uwSubMsgID) {
        case NAE_STREAM_SUB_OPEN:
            return NAEStreamOpenPro(block, &msg);
        case NAE_STREAM_SUB_CLOSE:
            return NAEStreamClosePro(block, &msg);
        default:
            NAE_TRACE_ERR("[%s]NAEStreamMsgPro unmatched sub msg: %d", __func__, static_cast<int>(msg.uwSubMsgID));
            (void)OsMsgSynSendResp(block, nullptr, 0);
            return static_cast<u32>(NAE_STREAM_FAILED);
    }
}

u32 NAEReleaseAllCodecStream(void)
{
    NAE_LOG_INFO("Release AllCodecStream enter");
    for (u32 direct : {NAE_STREAM_RECEIVE, NAE_STREAM_SEND}) {
        const bool send = direct == NAE_STREAM_SEND;
        const u32 siteDirect = send ? AUDS_CODEC_DIRECT_ENCODE : AUDS_CODEC_DIRECT_DECODE;
        for (u32 site = 0; site < NAE_STREAM_SLOT_NUM; site++) {
            const AudsCodecSiteUser *user = AudsCodecGetSiteUser(site, siteDirect);
            if (user == nullptr || __atomic_load_n(&user->InUsed, __ATOMIC_ACQUIRE) == 0) {
                continue;
            }
            const u32 port = __atomic_load_n(&user->CodecPort, __ATOMIC_ACQUIRE);
            const u32 channel = __atomic_load_n(&user->Channel, __ATOMIC_ACQUIRE);
            u32 ret = NAESendUpdateStreamInfoMsg(direct, port, channel, 0);
            NAE_LOG_INFO("codec stream info delete direct[%s] codecPort[%x] channel[%d]: ret[%d]",
                         NAEStreamDirectName(direct), port, static_cast<int>(channel), static_cast<int>(ret));
            ret = PostToMaster(send ? MSG_ENC_HOLD : MSG_DEC_HOLD, channel, 1);
            NAE_LOG_INFO("stop codec: ret[%d] for direct[%s] channel[%d]", static_cast<int>(ret),
                         NAEStreamDirectName(direct), static_cast<int>(channel));
            ret = PostToMaster(send ? MSG_DEL_SEND_CODEC : MSG_DEL_RCV_CODEC, channel, 0);
            NAE_LOG_INFO("delete codec: ret[%d] for direct[%d] channel[%d]", static_cast<int>(ret),
                         static_cast<int>(direct), static_cast<int>(channel));
            ret = PostChannelDelete(send, channel);
            NAE_LOG_INFO("delete codec channel: ret[%d] for direct[%s] channel[%d]", static_cast<int>(ret),
                         NAEStreamDirectName(direct), static_cast<int>(channel));
        }
    }
    for (u32 i = 0; i < NAE_STREAM_ENTRY_NUM; i++) {
        FreeEntry(First() + i);
    }
    NAE_LOG_INFO("Release AllCodecStream end");
    return 0;
}

/* ---- exported ---- */

NUVI_API void *NAEStreamOpen(const NAEStreamAttr *attr)
{
    if (attr == nullptr) {
        NAE_TRACE_ERR("[%s]NAEStreamOpen null attr", __func__);
        return nullptr;
    }
    NAE_TRACE_INFO("[%s]open stream [type:%s:%d direct:%s:%d track:0x%x]", __func__, NAEStreamTypeName(attr->type),
                   static_cast<int>(attr->type), NAEStreamDirectName(attr->direction),
                   static_cast<int>(attr->direction), attr->track);
    if (NAEWaitForReady() == 0) {
        NAE_LOG_ERR("NAEStreamOpen wait for ready failed");
    }
    NAEStreamAttr copy = *attr;
    AudioMsg msg{};
    msg.taskId = AUD_TASK_AUDMCTRL;
    msg.msgId = static_cast<u16>(MSG_NAE_STREAM);
    msg.uwSubMsgID = static_cast<u16>(NAE_STREAM_SUB_OPEN);
    msg.sdwParam1 = reinterpret_cast<uintptr_t>(&copy);
    msg.sdwParam2 = sizeof(copy);
    TagMsgBlock *response = nullptr;
    const u32 ret = AudioTransferSynMsg(AUD_MSG_PROC_NAME, AUD_TASK_AUDMCTRL, &msg, &response, 1);
    void *handle = nullptr;
    if (ret == 0 && response != nullptr) {
        u64 word = 0;
        if (response->data != nullptr && response->dataLen >= sizeof(word)) {
            std::memcpy(&word, response->data, sizeof(word));
        }
        // Only an entry of the table counts as an answer.
        handle = NAEStreamFromHandle(reinterpret_cast<const void *>(static_cast<uintptr_t>(word)));
    }
    if (response != nullptr) {
        OsMsgSynRespFree(response);
    }
    NAE_LOG_INFO("open stream [type:%s:%d direct:%s:%d track:0x%x] end, ret:0x%x", NAEStreamTypeName(attr->type),
                 static_cast<int>(attr->type), NAEStreamDirectName(attr->direction),
                 static_cast<int>(attr->direction), attr->track, ret);
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    if (xml != nullptr && xml->terminal.softType == 2) {
        if (attr->type == NAE_STREAM_RTCP) {
            NAEStream *found = NAEStreamRtcpRequest(attr->direction, attr->track);
            if (found != nullptr && found != handle) {
                NAE_LOG_INFO("correct rtcp stream, dir:%d port:0x%x stream addr:%p->%p",
                             static_cast<int>(attr->direction), attr->track, handle, static_cast<void *>(found));
                return found;
            }
        } else if (attr->type == NAE_STREAM_RTP) {
            NAEStream *found = NAEStreamRtpRequest(attr->direction, attr->track);
            if (found != nullptr && found != handle) {
                NAE_LOG_INFO("correct rtp stream, dir:%d port:0x%x stream addr:%p->%p",
                             static_cast<int>(attr->direction), attr->track, handle, static_cast<void *>(found));
                return found;
            }
        }
    }
    return handle;
}

NUVI_API void *NAEStreamClose(void *stream)
{
    if (stream == nullptr) {
        NAE_LOG_ERR("NAEStreamClose null stream");
        return nullptr;
    }
    NAEStream *entry = NAEStreamFromHandle(stream);
    NAEStreamAttr attr{};
    u32 channel = 0;
    if (entry != nullptr) {
        attr = AttrOf(entry);
        channel = entry->channel.load(std::memory_order_acquire);
    }
    AudioMsg msg{};
    msg.taskId = AUD_TASK_AUDMCTRL;
    msg.msgId = static_cast<u16>(MSG_NAE_STREAM);
    msg.uwSubMsgID = static_cast<u16>(NAE_STREAM_SUB_CLOSE);
    msg.sdwParam1 = reinterpret_cast<uintptr_t>(stream);
    TagMsgBlock *response = nullptr;
    const u32 ret = AudioTransferSynMsg(AUD_MSG_PROC_NAME, AUD_TASK_AUDMCTRL, &msg, &response, 0);
    if (response != nullptr) {
        OsMsgSynRespFree(response);
    }
    NAE_LOG_INFO("close stream[type:%s:%d direct:%s:%d track:0x%x channel:%d] end, ret:0x%x",
                 NAEStreamTypeName(attr.type), static_cast<int>(attr.type), NAEStreamDirectName(attr.direction),
                 static_cast<int>(attr.direction), attr.track, static_cast<int>(channel), ret);
    return nullptr;
}

NUVI_API i32 NAEStreamWrite(void *stream, const void *data, u32 len)
{
    Checked c{};
    if (!CheckHandle(stream, &c) || data == nullptr || len < 1) {
        NAE_TRACE_ERR("[%s]NAEStreamWrite invalid param", __func__);
        return NAE_STREAM_FAILED;
    }
    switch (c.type) {
        case NAE_STREAM_RTP: {
            const u32 pcm = AttrOf(c.stream).protocol == NAE_STREAM_PCM_PROTOCOL ? 1u : 0u;
            (void)AudmSwhForwardStreamData(c.type, c.direct, c.stream->slot, data, len, AusSwhRecvDecoderPkt, pcm);
            return 0;
        }
        case NAE_STREAM_RTCP:
            (void)AudmSwhForwardStreamData(c.type, c.direct, c.stream->slot, data, len, AusSwhRecvRtcpPkt, 0);
            return 0;
        case NAE_STREAM_VAD:
            NAE_TRACE_ERR("[%s]NAEDataToAI is not supported", "NAEDataToAI");
            return NAE_STREAM_FAILED;
        case NAE_STREAM_ANDROID:
            return NAEPrimHalDataToAIQue(data, len);
        default:  // raw and submix take no data
            return NAE_STREAM_FAILED;
    }
}

NUVI_API i32 NAEStreamRead(void *stream, void *buf, u32 size)
{
    Checked c{};
    if (!CheckHandle(stream, &c) || buf == nullptr || size < 1) {
        NAE_TRACE_ERR("[%s]NAEStreamRead invalid param", __func__);
        return NAE_STREAM_FAILED;
    }
    switch (c.type) {
        case NAE_STREAM_ANDROID:
            return NAEStreamReadToPrimHal(buf, size);
        case NAE_STREAM_SUBMIX:
            return NAEStreamReadToSubmixHal(buf, size);
        default:
            return NAEReadFromCache(buf, size, c.type, c.channel);
    }
}

}  // extern "C"
