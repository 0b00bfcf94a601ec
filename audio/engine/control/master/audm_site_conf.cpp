/*
 * The conference-channel messages of the master (ids 1802 to 1999): the
 * receive-codec capabilities of each site, the local and remote test loops,
 * the channel volume scales and the remote packet-loss reports, on top of
 * the channels and sites of audm_site.cpp.
 *
 * Everything runs on the AUDMCTRL thread.
 */
#include <atomic>
#include <cstdint>
#include <cstring>

#include "audm_ctrl_internal.h"
#include "audm_site.h"
#include "audm_swh_forward.h"

namespace {

// A scale as the log line's whole number, saturated: the scale comes from a
// message and may be far outside an int.
int ScaleForLog(float scale)
{
    // NaN is the one value that differs from itself. It is taken out first because both range
    // tests below are false for NaN, and casting it to an int is undefined.
    if (!(scale == scale)) {
        return 0;
    }
    // The float constant rounds up to 2147483648, so >= catches every value the cast could not
    // hold; the next float below it, 2147483520, still fits.
    if (scale >= 2147483647.0f) {
        return INT32_MAX;
    }
    if (scale <= -2147483648.0f) {
        return INT32_MIN;
    }
    // The cast drops the fraction towards zero: 1.9 logs as 1 and -1.9 as -1.
    return static_cast<int>(scale);
}

// Guarded by the AUDMCTRL thread.
AudmDecCodecCap g_audmDecCodecCap[AUDM_SITE_NUM][AUDM_DEC_CAP_NUM];
// The last loop request that AudmSetAudioLoop recorded. It tells what was asked for and does not
// confirm that a loop is running.
AudLoopStatus g_audLoopStatus = {0, LOOP_NONE};
// Read when AudConfStartLocalLoop builds an Opus loop, so a change counts from the next start.
u32 g_audConfLoopOpusBitrate = AUDM_LOOP_OPUS_BITRATE;
// The encode sites' conference parameters (AudmSetConfEncParamQuery).
std::atomic<AudmConfEncParamFn> g_confEncParamQuery{nullptr};

// The extra last slot is the name for out-of-range types; AudGetLoopTypeName maps them to
// LOOP_BUTT, so a new loop type needs its name inserted before that slot.
const char *const kLoopNames[LOOP_BUTT + 1] = {"LOOP_NONE", "LOOP_LOCAL_DIRECT", "LOOP_LOCAL_CODE",
                                                "LOOP_REMOTE_CODE", "LOOP_BUTT"};
// Stream directions of the switch task: 0 receive, 1 send.
const char *const kStreamDirectNames[2] = {"rcv", "snd"};
// Copied whole into both the encoder and the decoder message of an Opus loop. The encoder copy
// takes its size from the destination field, so this table must not be shorter than that field.
const u32 kZovEveLoop[AUDM_ZOVEVE_WORDS] = {1, 64000, 7000, 120000, 320, 320, 0, 10, 950, 50};

constexpr u32 kLoopSampleRateIndex = 5;
constexpr u32 kSwhStreamRtp = 1;
constexpr u32 kSwhStreamRtcp = 4;
// The set and delete paths for receive capabilities refuse index 0, so they do not touch the table
// row of the loop's site.
constexpr u32 kLoopSite = 0;
constexpr u32 kMaxConfMsgData = 4096;

// A parameter as a 32-bit index; anything wider is no index.
u32 Index32(u64 value)
{
    // A plain cast would alias a wide value to a real index: 0x100000001 would turn into 1.
    return value <= UINT32_MAX ? static_cast<u32>(value) : AUDM_SITE_INVALID;
}

// The data the message system delivered with msg, at least minLength bytes.
const void *DeliveredData(const AudioMsg *msg, u32 minLength, u32 *length)
{
    // The checks run on the full 64-bit parameter, before the cast below can cut it down. On
    // refusal *length keeps the caller's value.
    if (msg->sdwParam2 < minLength || msg->sdwParam2 == 0 || msg->sdwParam2 > kMaxConfMsgData) {
        return nullptr;
    }
    *length = static_cast<u32>(msg->sdwParam2);
    // The result is passed on as it is, so callers have to test for null even when the length was
    // acceptable.
    return AudioMsgGetData(msg, *length);
}

// A range test, so it depends on the G.722 protocol numbers staying next to each other in order of
// rate.
bool IsG722(u32 protocol)
{
    return protocol >= PROTOCOL_G722_48K && protocol <= PROTOCOL_G722_64K;
}

// The capability as the decoder takes it: a protocol specialised by its
// bit rate, one channel except for AAC-LD, PCM at fixed settings.
AudCodecInfo SpecialiseCap(const AudCodecInfo &in, bool *specialised)
{
    // Works on a copy: the caller keeps the codec type as received and stores it beside the
    // specialised one.
    AudCodecInfo c = in;
    *specialised = true;
    // Rates here are in bit/s. G722_48K at 64000 becomes G722_64K and sets *specialised; at 48000
    // no branch matches, the type stays and *specialised ends up false.
    if (c.codecType == PROTOCOL_G722_48K && c.bitRate == 56000) {
        c.codecType = PROTOCOL_G722_56K;
    } else if (c.codecType == PROTOCOL_G722_48K && c.bitRate == 64000) {
        c.codecType = PROTOCOL_G722_64K;
    } else if (c.codecType == PROTOCOL_G7221_C && c.bitRate == 24000) {
        c.codecType = PROTOCOL_G7221_B24;
    } else if (c.codecType == PROTOCOL_G7221_C && c.bitRate == 32000) {
        c.codecType = PROTOCOL_G7221_B32;
    } else {
        *specialised = false;
    }
    // Must come before the PCM block, which sets two channels; in the other order PCM would be cut
    // back to one.
    if (c.codecType != PROTOCOL_AAC_LD) {
        c.channels = 1;
    }
    // For PCM these fields replace whatever the message carried; the remaining fields, such as
    // zovEveFlag, pass through unchanged.
    if (c.codecType == PROTOCOL_PCM) {
        c.redPayloadType = AUDM_RED_PT_NONE;
        c.payloadType = 116;
        c.sampleFreq = 48000; // rate index 5
        c.channels = 2;
        c.bitRate = 64000;
        c.fecFlag = 0;
    }
    return c;
}

// Rebuilds a table record from scratch. c is the specialised capability, while before is the codec
// type as it was received. The used flag lies outside the record and is left to the caller.
void FillCapDesc(AudmDecCodecDesc *d, u32 channel, u32 entry, const AudCodecInfo &c, u32 word16, u32 before,
                 bool specialised)
{
    memset(d, 0, sizeof(*d));
    d->siteIndex = channel;
    d->payloadType = c.payloadType;
    d->fecFlag = c.fecFlag;
    d->fecPayloadType = AUDM_FEC_PT;
    d->fecVersion = 2;
    d->zovEveFlag = c.zovEveFlag;
    d->word16 = word16;
    d->redPayloadType = c.redPayloadType;
    // The protocol is looked up from the received type and the rate in kbit/s, so G722_48K at
    // 64000 is looked up with 64. The division drops any remainder.
    d->protocol = AudGetAudioProtocolNum(before, c.bitRate / 1000u);
    d->sampleRateIndex = AudGetSampleRateNumber(c.sampleFreq);
    d->channels = c.channels;
    d->bitRate = c.bitRate / 1000u;
    d->payloadMode = 1;
    d->packTimeMs = 20.0f;
    d->aacLdSubFrameNum = c.aacLdSubFrameNum;
    d->aacLdWinType = EnumTranslateWinTypeJVQ2Audio(c.aacLdWinType);
    d->aacLdPktMode = EnumTranslatePktModeJVQ2Audio(c.aacLdPktMode);
    d->aacLdLatmBand = EnumTranslateLatmJVQ2Audio(c.aacLdLatmBand);
    d->g7221CCodeMode = EnumTranslateG7221CCodeModeJVQ2Audio(c.g7221CCodeMode);
    d->codecTypeBefore = before;
    d->specialised = specialised ? 1 : 0;
    d->entryIndex = entry;
    // Logs the record's values, that is the AAC-LD settings after translation, which may differ
    // from the numbers in the message.
    if (c.codecType == PROTOCOL_AAC_LD) {
        AUDM_LOG("[%s]NuviAudioSetRcvCodecCap latm:%u, pkmode:%u, wintype:%u, subframe:%u", __func__,
                 d->aacLdLatmBand, d->aacLdPktMode, d->aacLdWinType, d->aacLdSubFrameNum);
    }
    AUDM_LOG("[%s]cap_name:%s rate:%d,", __func__, AudmProtocolName(d->protocol), static_cast<int>(d->bitRate));
}

// Sends the whole table entry, used flag included, so the caller must have finished filling it
// before the call.
u32 PostCap(const AudmDecCodecCap *entry)
{
    u32 ret = AudmSitePostData(AUD_TASK_API, MSG_ADD_CODEC_CAP, 0, entry, sizeof(*entry));
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]Set DecCodec Cap Failed! lRet[0x%x]", __func__, ret);
    }
    return ret;
}

// param1 carries the loop type and param2 the loop parameter; src differs between a local loop or
// stop and a remote loop.
u32 PostSetLoop(u32 src, u64 param1, u64 param2)
{
    return AudmSitePost(src, MSG_SET_LOOP, 0, param1, param2);
}

// The first parameter is a port and is turned into a channel for the given direction. The second
// is read as a signed whole number: 3 gives 3.0, and all bits set gives -1.0. An unusable channel
// is refused later, when its handle is looked up.
u32 SetConfChannelScale(u32 direction, const AudioMsg *msg)
{
    const u32 channel = AudGetChannelByPort(direction, Index32(msg->sdwParam1));
    const float scale = static_cast<float>(static_cast<i64>(msg->sdwParam2));
    return AudEngineRunSetChannelVolumeScale(direction, channel, scale);
}

// Data longer than the structure is accepted and only its leading part is read. The port is turned
// into a receive channel here; the range check on that channel is left to AudmSetRcvCodecCap.
u32 ProRcvCodecCapMsg(const AudioMsg *msg)
{
    u32 length = 0;
    const void *data = DeliveredData(msg, sizeof(AudRcvCodecCapMsg), &length);
    if (data == nullptr) {
        AUDM_ERR("[%s]invalid rcv codec cap msg, len[%llu]", __func__, static_cast<unsigned long long>(msg->sdwParam2));
        return AUDM_SITE_ERR_PARAM;
    }
    AudRcvCodecCapMsg request;
    memcpy(&request, data, sizeof(request));
    return AudmSetRcvCodecCap(AudGetChannelByPort(AUDM_SITE_DIRECT_RECV, request.portId), &request.cap);
}

// Unlike the capability message, the length must match exactly. Bad data goes on as a null
// pointer, so AudmSetAudioLoop does the logging and supplies the error code.
u32 ProSetAudioLoopMsg(const AudioMsg *msg)
{
    u32 length = 0;
    const void *data = DeliveredData(msg, sizeof(AudLoopParam), &length);
    if (data == nullptr || length != sizeof(AudLoopParam)) {
        return AudmSetAudioLoop(nullptr);
    }
    AudLoopParam loop;
    memcpy(&loop, data, sizeof(loop));
    return AudmSetAudioLoop(&loop);
}

// The site stream messages go on to the local cpu's slave, with their
// data when the engine interface sends them with data.
u32 ForwardSiteStreamInfo(const AudioMsg *msg)
{
    AudioMsg copy = *msg;
    const u32 withData = AudIsApiDataMsg(msg->msgId);
    if (withData != 0) {
        u32 length = 0;
        // Only the presence of data is tested here; the pointer is dropped, and the copied message
        // still carries the original parameters to the transfer.
        if (DeliveredData(msg, 1, &length) == nullptr) {
            AUDM_ERR("[%s]Msg[%u] has no data of its own, not sent", __func__, static_cast<u32>(msg->msgId));
            return AUD_ENG_ERR_NULL_HANDLE;
        }
    }
    return AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &copy, withData);
}

// AudChannelDeleteHandled runs whether or not the deletion succeeded, and the caller gets the
// result of the deletion itself.
u32 DelSendChannel(const AudioMsg *msg)
{
    const u32 ret = AudDeleteChannel(AUDM_SITE_DIRECT_SEND, Index32(msg->sdwParam1));
    AudChannelDeleteHandled(AUDM_SITE_DIRECT_SEND, Index32(msg->sdwParam1));
    return ret;
}

// Same sequence as DelSendChannel, for the receive direction.
u32 DelRcvChannel(const AudioMsg *msg)
{
    const u32 ret = AudDeleteChannel(AUDM_SITE_DIRECT_RECV, Index32(msg->sdwParam1));
    AudChannelDeleteHandled(AUDM_SITE_DIRECT_RECV, Index32(msg->sdwParam1));
    return ret;
}

// The parameter is used directly as the index, with no port lookup as in the volume scale
// messages.
u32 DelSendCodec(const AudioMsg *msg)
{
    return AudEngineDelSite(AUDM_SITE_DIRECT_SEND, Index32(msg->sdwParam1));
}

u32 DelRcvCodec(const AudioMsg *msg)
{
    return AudEngineDelSite(AUDM_SITE_DIRECT_RECV, Index32(msg->sdwParam1));
}

u32 SetInputScale(const AudioMsg *msg)
{
    return SetConfChannelScale(AUDM_SITE_DIRECT_SEND, msg);
}

u32 SetOutputScale(const AudioMsg *msg)
{
    return SetConfChannelScale(AUDM_SITE_DIRECT_RECV, msg);
}

// Takes nothing from the message, so the request cannot be narrowed to one site or channel.
u32 ResetCodec(const AudioMsg *)
{
    return NAEReleaseAllCodecStream();
}

u32 SetLoopOpusBitRate(const AudioMsg *msg)
{
    return AudmSetLoopOpusBitRate(Index32(msg->sdwParam1));
}

u32 ProNetAdaptability(const AudioMsg *msg)
{
    return AudmCtrlProConfNetAdaptabilityMsg(msg);
}

u32 ProDelCodecCap(const AudioMsg *msg)
{
    return AudmProDelCodecCap(msg);
}

// Handlers may use msg without a null test, because AudmCtrlProConfChannelMsg checks it before it
// searches the table.
struct ConfChannelRow {
    u32 msgId;
    u32 (*handler)(const AudioMsg *msg);
};

// The ids of 1802 to 1999 the master handles; every other one gives 15.
const ConfChannelRow kConfChannelTable[] = {
    {MSG_SET_RCV_CODEC_CAP, ProRcvCodecCapMsg},
    {MSG_DEL_SEND_CHANNEL, DelSendChannel},
    {MSG_DEL_RCV_CHANNEL, DelRcvChannel},
    {MSG_DEL_SEND_CODEC, DelSendCodec},
    {MSG_DEL_RCV_CODEC, DelRcvCodec},
    {MSG_SET_AUDIO_LOOP, ProSetAudioLoopMsg},
    {MSG_SET_CHANNEL_INPUT_VOL_SCALE, SetInputScale},
    {MSG_SET_CHANNEL_OUTPUT_VOL_SCALE, SetOutputScale},
    {MSG_REMOTE_PKT_LOSS, ProNetAdaptability},
    {MSG_DEC_SITE_STREAM_INFO, ForwardSiteStreamInfo},
    {MSG_ENC_SITE_STREAM_INFO, ForwardSiteStreamInfo},
    {MSG_RESET_CODEC, ResetCodec},
    {MSG_DEL_DEC_CAP, ProDelCodecCap},
    {AUDM_MSG_LOOP_OPUS_BITRATE, SetLoopOpusBitRate},
};

}  // namespace

extern "C" {

/* ---- receive capabilities ---- */

AudmDecCodecCap *GetAudmDecCodecCap(u32 site, u32 entry)
{
    // Site 0 is valid here, although setting and deleting capabilities refuse it. The result
    // points into the live table, so an entry may be unused and may change with later messages.
    if (site > AUDM_SITE_MAX_INDEX || entry >= AUDM_DEC_CAP_NUM) {
        return nullptr;
    }
    return &g_audmDecCodecCap[site][entry];
}

// Stores a capability in two passes. The first looks for an entry of the same protocol and payload
// type and refreshes it in place; the second takes the lowest free entry. Either way the entry is
// then posted.
u32 AudmSetRcvCodecCap(u32 channel, const AudRcvCodecCap *cap)
{
    if (cap == nullptr) {
        AUDM_NULL_TRACE("codecCapPtr");
        return AUDM_SITE_ERR_PARAM;
    }
    if (channel < 1 || channel > AUDM_SITE_MAX_INDEX) {
        AUDM_ERR("invalid Channel,channel=%u codecType=%s payloadType=%d", channel,
                 AudmProtocolName(cap->codec.codecType), static_cast<int>(cap->codec.payloadType));
        return AUDM_SITE_ERR_PARAM;
    }
    bool specialised = false;
    // Kept from before specialisation: the record needs the received type as well as the
    // specialised one.
    const u32 before = cap->codec.codecType;
    const AudCodecInfo c = SpecialiseCap(cap->codec, &specialised);
    AudmDecCodecCap *caps = g_audmDecCodecCap[channel];

    for (u32 i = 0; i < AUDM_DEC_CAP_NUM; i++) {
        AudmDecCodecDesc *d = &caps[i].desc;
        // The comparison uses the specialised type. G722_48K received at 64000 therefore looks for
        // an entry holding G722_64K.
        if (caps[i].used == 0 || d->protocol != c.codecType || d->payloadType != c.payloadType) {
            continue;
        }
        // G.722 entries must also agree in rate, compared in kbit/s as stored. For other protocols
        // a new rate simply overwrites the matching entry.
        if (IsG722(d->protocol) && d->bitRate != c.bitRate / 1000u) {
            continue;
        }
        // The entry keeps its place, so entryIndex in the record stays the same across a refresh.
        FillCapDesc(d, channel, i, c, cap->extra[2], before, specialised);
        if (PostCap(&caps[i]) == AUD_ENG_OK) {
            return AUD_ENG_OK;
        }
        break;  // not sent: taken as a new entry below
    }

    for (u32 i = 0; i < AUDM_DEC_CAP_NUM; i++) {
        if (caps[i].used != 0) {
            continue;
        }
        FillCapDesc(&caps[i].desc, channel, i, c, cap->extra[2], before, specialised);
        // Set before posting, because the message carries the flag along with the record. It stays
        // set if the post fails, so the slot remains taken.
        caps[i].used = 1;
        return PostCap(&caps[i]) == AUD_ENG_OK ? AUD_ENG_OK : AUDM_SITE_ERR_CAP_SEND;
    }
    return AUD_ENG_OK;  // every entry used: nothing stored
}

// Deletes all capabilities of one site, not a single codec. The parameter is the site index
// itself, not a port, and no message is posted from here.
u32 AudmProDelCodecCap(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return AUDM_SITE_ERR_PARAM;
    }
    const u32 site = Index32(msg->sdwParam1);
    if (site < 1 || site > AUDM_SITE_MAX_INDEX) {
        AUDM_ERR("[%s]Invalid Site Index, Pro Del Codec Cap Failed. siteIndex[%d]", __func__, static_cast<int>(site));
        return AUDM_SITE_ERR_PARAM;
    }
    // Zeroing also clears the used flags, which is what makes the entries free for
    // AudmSetRcvCodecCap again.
    memset(g_audmDecCodecCap[site], 0, sizeof(g_audmDecCodecCap[site]));
    AUDM_LOG("[%s]del codec cap of siteIndex[%u]", __func__, site);
    return AUD_ENG_OK;
}

/* ---- test loops ---- */

const char *AudGetLoopTypeName(u32 loopType)
{
    // The index is clamped to LOOP_BUTT, so an unknown type gives that name and never reads past
    // the table.
    return kLoopNames[loopType < LOOP_BUTT ? loopType : static_cast<u32>(LOOP_BUTT)];
}

u32 AudioGetLoopStatus(void)
{
    return g_audLoopStatus.loopType;
}

u32 AudmSetLoopOpusBitRate(u32 bitRate)
{
    g_audConfLoopOpusBitrate = bitRate;
    return AUD_ENG_OK;
}

// Stopping is a set-loop message with type LOOP_NONE. Success means the message was posted; any
// posting error is logged with its code and returned as AUDM_SITE_ERR_PARAM.
u32 AudConfStopLoop(u32 loopParam)
{
    u32 ret = PostSetLoop(AUD_TASK_AUDMCTRL, LOOP_NONE, loopParam);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("send set loop msg for stop loop failed, ret:0x%x", ret);
        return AUDM_SITE_ERR_PARAM;
    }
    return AUD_ENG_OK;
}

void AudmSetConfEncParamQuery(AudmConfEncParamFn fn)
{
    // Pairs with the acquire load in AudConfStartLocalLoop, so whatever the registering thread
    // wrote before this call is visible when the function is used. Storing null returns the
    // G.722.1 C loop to its built-in values.
    g_confEncParamQuery.store(fn, std::memory_order_release);
}

// Runs in two stages: the switch picks rate index, bit rate and channel count for the protocol,
// then matching encoder and decoder messages for site 0 are built and posted. The channels
// argument counts only for AAC-LD, and sampleRateIndex and zovEveOn only for Opus.
u32 AudConfStartLocalLoop(u32 protocol, u32 channels, u32 sampleRateIndex, u32 zovEveOn, u32 loopWord)
{
    u32 rateIndex = 0;
    u32 bitRate = 0;
    u32 chn = 1;
    bool aacLd = false;
    // The fixed bit rates below are in kbit/s, 64 and not 64000, unlike the rates in a received
    // capability.
    switch (protocol) {
        case PROTOCOL_G711U:
        case PROTOCOL_G711A:
            rateIndex = 0;
            bitRate = 64;
            break;
        case PROTOCOL_G722_48K:
            rateIndex = 1;
            bitRate = 48;
            break;
        case PROTOCOL_G722_56K:
        case PROTOCOL_G722_64K:
            rateIndex = 1;
            bitRate = 64;
            break;
        case PROTOCOL_G728:
            rateIndex = 0;
            bitRate = 16;
            break;
        case PROTOCOL_G729A:
            rateIndex = 0;
            bitRate = 8;
            break;
        case PROTOCOL_AAC_LD:
            rateIndex = 5;
            bitRate = 64;
            chn = channels;
            aacLd = true;
            break;
        case PROTOCOL_G7221_C:
        case PROTOCOL_G7221_B24:
        case PROTOCOL_G7221_B32: {
            rateIndex = 1;
            // The plain G7221_C type starts from 32, like the B32 one; only B24 starts from 24.
            bitRate = protocol == static_cast<u32>(PROTOCOL_G7221_B24) ? 24u : 32u;
            u32 confRate = 0;
            u32 confBitRate = 0;
            const AudmConfEncParamFn confEncParam = g_confEncParamQuery.load(std::memory_order_acquire);
            // The query writes to separate locals, so one that fails after a partial write leaves
            // the defaults intact. On a return of 0 both values are replaced together.
            if (confEncParam != nullptr && confEncParam(&confRate, &confBitRate) == 0) {
                rateIndex = confRate;
                bitRate = confBitRate;
            }
            break;
        }
        case PROTOCOL_OPUS:
            rateIndex = sampleRateIndex;
            bitRate = g_audConfLoopOpusBitrate;
            break;
        // Leaves before anything is posted, so an unsupported protocol has no effect on the
        // encoder or decoder.
        default:
            AUDM_ERR("[%s]local loop does not support protocol %s", __func__, AudmProtocolName(protocol));
            return AUDM_SITE_FAIL;
    }
    // One payload type serves both directions, because the decoder has to recognise the packets
    // that the loop's own encoder sends.
    const u32 pt = AudConfGetLoopSendPt(protocol);

    // Zero initialised, so each field not set below is sent as 0. Encoder and decoder get the same
    // protocol, rate, channels and bit rate, since one consumes what the other produces.
    AudmAddEncoderMsg enc = {};
    enc.siteIndex = kLoopSite;
    enc.enc.one = 1;
    enc.enc.payloadType = pt;
    enc.enc.fecPayloadType = AUDM_FEC_PT;
    enc.enc.fecVersion = 2;
    enc.enc.redPayloadType = AUDM_RED_PT_NONE;
    enc.enc.loopWord = loopWord;
    enc.enc.protocol = protocol;
    enc.enc.sampleRateIndex = rateIndex;
    enc.enc.channels = chn;
    enc.enc.bitRate = bitRate;
    AudmAddDecoderMsg dec = {};
    dec.siteIndex = kLoopSite;
    dec.dec.one = 1;
    dec.dec.payloadType = pt;
    dec.dec.fecPayloadType = AUDM_FEC_PT;
    dec.dec.fecVersion = 2;
    dec.dec.redPayloadType = AUDM_RED_PT_NONE;
    dec.dec.protocol = protocol;
    dec.dec.sampleRateIndex = rateIndex;
    dec.dec.channels = chn;
    dec.dec.bitRate = bitRate;
    dec.dec.payloadMode = 1;
    dec.dec.packTimeMs = 20.0f;
    // The AAC-LD settings have to be changed in pairs; a decoder set up differently from the
    // encoder would not fit its stream.
    if (aacLd) {
        enc.enc.aacLdObjectType = AUDM_AACLD_OBJECT_TYPE;
        enc.enc.aacLdSubFrameNum = 2;
        enc.enc.aacLdWinType = 1;
        enc.enc.aacLdPktMode = 3;
        enc.enc.aacLdLatmBand = 1;
        dec.dec.aacLdObjectType = AUDM_AACLD_OBJECT_TYPE;
        dec.dec.aacLdSubFrameNum = 2;
        dec.dec.aacLdWinType = 1;
        dec.dec.aacLdPktMode = 3;
        dec.dec.aacLdLatmBand = 1;
    }
    // zovEveOn steers the encoder only; the decoder has it on in every Opus loop. With loopWord 1
    // the decoder also runs at index 5 whatever the encoder uses: sampleRateIndex 3 gives 3 for
    // the encoder and 5 for the decoder.
    if (protocol == PROTOCOL_OPUS) {
        enc.enc.zovEveOn = zovEveOn;
        memcpy(enc.enc.zovEve, kZovEveLoop, sizeof(enc.enc.zovEve));
        dec.dec.zovEveOn = 1;
        if (loopWord == 1) {
            dec.dec.sampleRateIndex = kLoopSampleRateIndex;
        }
        memcpy(dec.dec.tail, kZovEveLoop, sizeof(kZovEveLoop));
    }
    // The order matters: encoder and decoder are added before the loop is set on them, and the two
    // hold messages come last. The || chain stops at the first failed post, so later messages are
    // not sent without the earlier ones.
    if (AudmSitePostData(AUD_TASK_AUDMCTRL, MSG_ADD_ENCODER, 0, &enc, sizeof(enc)) != AUD_ENG_OK ||
        AudmSitePostData(AUD_TASK_AUDMCTRL, MSG_ADD_DECODER, 0, &dec, sizeof(dec)) != AUD_ENG_OK ||
        PostSetLoop(AUD_TASK_AUDMCTRL, LOOP_LOCAL_CODE, 0) != AUD_ENG_OK ||
        AudmSitePost(AUD_TASK_AUDMCTRL, MSG_ENC_HOLD, 0, 0, 0) != AUD_ENG_OK ||
        AudmSitePost(AUD_TASK_AUDMCTRL, MSG_DEC_HOLD, 0, 0, 0) != AUD_ENG_OK) {
        AUDM_ERR("[%s]local loop of %s not started", __func__, AudmProtocolName(protocol));
        return AUDM_SITE_FAIL;
    }
    return AUD_ENG_OK;
}

u32 AudConfSetLocalLoop(const AudLoopParam *loop)
{
    if (loop == nullptr) {
        AUDM_NULL_TRACE("loopParaPtr");
        return AUDM_SITE_FAIL;
    }
    // A loop started by message takes only protocol and channels from the request; rate index 5,
    // zovEveOn 1 and loopWord 1 are fixed.
    return AudConfStartLocalLoop(loop->protocol, loop->channels, kLoopSampleRateIndex, 1, 1);
}

// Called with 1 when a local codec loop starts and with 0 when loops are stopped. The posts depend
// on each other, so the first failure ends the function, and since it returns nothing the failure
// shows only in the log.
void AudmConfigLocalCodecLoopStream(u32 enable)
{
    const u32 decInfo[2] = {AUDM_LOOP_DEC_HANDLE, 0};
    const u32 encInfo[2] = {AUDM_LOOP_ENC_HANDLE, 0};
    const u16 sub = static_cast<u16>(enable);
    // The switch value travels as the sub id and the loop handle in the data. These two message
    // ids are the ones kConfChannelTable gives to ForwardSiteStreamInfo.
    u32 ret = AudmSitePostData(AUD_TASK_AUDMCTRL, MSG_DEC_SITE_STREAM_INFO, sub, decInfo, sizeof(decInfo));
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("update decodec stream info for local codec loop[%u] failed, ret:%d", enable, static_cast<int>(ret));
        return;
    }
    ret = AudmSitePostData(AUD_TASK_AUDMCTRL, MSG_ENC_SITE_STREAM_INFO, sub, encInfo, sizeof(encInfo));
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("update encodec stream info for local codec loop[%u] failed, ret:%d", enable, static_cast<int>(ret));
        return;
    }
    AUDM_LOG("update codec stream info for local codec loop[%u], ret:%d", enable, static_cast<int>(ret));

    // The decode handle travels sign-extended.
    const u64 handle = static_cast<u64>(static_cast<i64>(static_cast<i32>(AUDM_LOOP_DEC_HANDLE)));
    // Exactly 1 connects; any other value disconnects. Sign extension matters for a handle with
    // its top bit set: 0x80000001 would travel as 0xFFFFFFFF80000001.
    ret = AudmSitePost(AUD_TASK_AUDMCTRL, enable == 1 ? MSG_DEV_STREAM_CONNECT : MSG_DEV_STREAM_DISCONNECT, 0,
                       handle, 0);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("set decoder local play for local codec loop[%u] failed, ret:%d", enable, static_cast<int>(ret));
        return;
    }
    AUDM_LOG("set decoder local play for local codec loop[%u] ok", enable);

    // Four records are reset, RTP and RTCP in each direction. They are independent, so a failed
    // one is logged and the others are still done. This point is reached only when all the posts
    // above succeeded.
    for (u32 direction = 0; direction < 2; direction++) {
        ret = AudSwhResetStreamForwardRecord(direction, kSwhStreamRtp, kLoopSite);
        if (ret != AUD_ENG_OK) {
            AUDM_ERR("init local codec loop decoder rtp stream swh status failed, direct:%s, ret:0x%x",
                     kStreamDirectNames[direction], ret);
        }
        ret = AudSwhResetStreamForwardRecord(direction, kSwhStreamRtcp, kLoopSite);
        if (ret != AUD_ENG_OK) {
            AUDM_ERR("init local codec loop decoder rtcp stream swh status failed, direct:%s, ret:0x%x",
                     kStreamDirectNames[direction], ret);
        }
    }
}

// Each loop type has its own branch. Errors are collected in result so that the steps after a
// failed one, and the status update at the end, still run.
u32 AudmSetAudioLoop(const AudLoopParam *loop)
{
    if (loop == nullptr) {
        AUDM_NULL_TRACE("loopParaPtr");
        return AUDM_SITE_ERR_CODEC_ARG;
    }
    u32 result = AUD_ENG_OK;
    switch (loop->loopType) {
        case LOOP_NONE:
            AUDM_LOG("set none loop start");
            if (AudConfStopLoop(loop->loopParam) != AUD_ENG_OK) {
                AUDM_ERR("[%s]Stop Audio Loop Fail!", __func__);
                result = AUDM_SITE_ERR_PARAM;
            }
            // Runs even if the stop message could not be posted, so the loop's streams are asked
            // to disconnect in either case.
            AudmConfigLocalCodecLoopStream(0);
            break;
        case LOOP_LOCAL_DIRECT:
            AUDM_WARN("[%s]Not support yet, You can do it!!!", __func__);
            break;
        case LOOP_LOCAL_CODE:
            AUDM_LOG("set local codec loop start");
            if (AudConfSetLocalLoop(loop) != AUD_ENG_OK) {
                AUDM_ERR("[%s]Start Local Loop Fail!", __func__);
                result = AUDM_SITE_ERR_PARAM;
            }
            AudmConfigLocalCodecLoopStream(1);
            break;
        // A remote loop is only a message with the caller's parameter; the local encoder, decoder
        // and stream connections are not involved.
        case LOOP_REMOTE_CODE: {
            u32 ret = PostSetLoop(AUD_TASK_API, LOOP_REMOTE_CODE, loop->loopParam);
            if (ret != AUD_ENG_OK) {
                AUDM_ERR("[%s]Audm Set Remote Codec Loop Failed, ret[0x%x]", __func__, ret);
                AUDM_ERR("[%s]Start Remote Loop Fail!", __func__);
                result = AUDM_SITE_ERR_PARAM;
            }
            break;
        }
        // Returns at once, so an invalid type leaves the recorded loop status as it was.
        default:
            AUDM_ERR("[%s]Invalid Loop Type !!!", __func__);
            return AUDM_SITE_ERR_PARAM;
    }
    g_audLoopStatus.loopParam = loop->loopParam;
    g_audLoopStatus.loopType = loop->loopType;
    return result;
}

/* ---- volume scales and packet loss ---- */

u32 AudEngineRunSetChannelVolumeScale(u32 direction, u32 channel, float scale)
{
    // Logged before the channel is looked up, so refused requests also appear. ScaleForLog is
    // needed because a direct cast of an extreme scale would be undefined.
    AUDM_LOG("[%s]direct: %s, channel: %d, level: %d", __func__,
             direction == AUDM_SITE_DIRECT_SEND ? "send" : "recv", static_cast<int>(channel), ScaleForLog(scale));
    AudmChannelInfo *record = nullptr;
    if (AudGetChannelHandle(direction, channel, &record) != AUD_ENG_OK) {
        AUDM_ERR("invalid channel stat in direct: %u, channel: %d", direction, static_cast<int>(channel));
        return AUDM_SITE_ERR_CHANNEL;
    }
    // Writes straight into the channel's own record and touches only this element of the array.
    record->volumeScale[1] = scale;
    return AUD_ENG_OK;
}

// Checks a remote loss report, replaces its port by the send channel and passes it on to
// AUD_TASK_AUDCTRL. The loss figures themselves are not interpreted here.
u32 AudmCtrlProConfNetAdaptabilityMsg(const AudioMsg *msg)
{
    AUDM_LOG("[%s]process remote loss rate info msg", __func__);
    if (msg == nullptr) {
        AUDM_ERR("[%s]invalid msg for remote loss rate info msg", __func__);
        return AUDM_SITE_ERR_LOSS;
    }
    // The size must match exactly. A wrong size and missing data both end as null and share the
    // error path below.
    const void *data = msg->sdwParam2 == sizeof(AudRemotePktLoss) ? AudioMsgGetData(msg, sizeof(AudRemotePktLoss))
                                                                   : nullptr;
    if (data == nullptr) {
        AUDM_ERR("[%s]invalid params[0x%llx, 0x%llx] for remote loss rate info msg", __func__,
                 static_cast<unsigned long long>(msg->sdwParam1), static_cast<unsigned long long>(msg->sdwParam2));
        return AUDM_SITE_ERR_LOSS;
    }
    AudRemotePktLoss loss;
    memcpy(&loss, data, sizeof(loss));
    // Looked up in the send direction, as the far end reports loss on what this side sent. A
    // result of 0 or above the highest site index is refused.
    const u32 channel = AudGetChannelByPort(AUDM_SITE_DIRECT_SEND, loss.portId);
    if (channel < 1 || channel > AUDM_SITE_MAX_INDEX) {
        AUDM_ERR("[%s]invalid siteIndex[%d]", __func__, static_cast<int>(channel));
        return AUDM_SITE_ERR_LOSS;
    }
    // The field changes meaning here: it arrives as a port and leaves as a channel index.
    loss.portId = channel;
    AudioMsg out = *msg;
    // Points the copied message at the local structure, so the receiver gets the changed index and
    // not the original data. The pointer is valid only until this function returns.
    out.sdwParam1 = reinterpret_cast<u64>(&loss);
    out.sdwParam2 = sizeof(loss);
    u32 ret = AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &out, 1);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]send remote loss info msg from audm failed, 0x%x", __func__, ret);
    }
    return ret;
}

// Entry point for the message range. The handler's return value goes back unchanged, and a null
// message gives the same code as an id that is not in the table.
u32 AudmCtrlProConfChannelMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return AUDM_SITE_ERR_UNKNOWN_MSG;
    }
    // A linear search in which the first match wins, so a second row with the same id would never
    // run.
    for (const ConfChannelRow &row : kConfChannelTable) {
        if (row.msgId == msg->msgId) {
            return row.handler(msg);
        }
    }
    return AUDM_SITE_ERR_UNKNOWN_MSG;
}

}  // extern "C"
