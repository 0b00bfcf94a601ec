// Audio client operations: each checks its arguments, builds one audio
// message from task "API" and sends it to the server through the layer's
// send functions.
#include <arpa/inet.h>
#include <limits.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "aud_layer_internal.h"
#include "os_file.h"
#include "os_thread.h"
#include "secbnd.h"

namespace {

// The two log tags: kConf marks the messages on channels, codecs and streams, kDevice mainly those
// on devices and their settings.
constexpr const char *kConf = "audio_api_conf";
constexpr const char *kDevice = "audio_api_device";

// These numbers are the message ids the server receives, so a changed value breaks the agreement
// with it.
constexpr u16 kMsgTermShutDown = 1;
constexpr u16 kMsgPlayCompound = 14;
constexpr u16 kMsgDevStreamConnect = 22;
constexpr u16 kMsgDevStreamDisconnect = 23;
constexpr u16 kMsgSetStreamDelay = 24;
constexpr u16 kMsgSetEncSendGain = 25;
constexpr u16 kMsgSetAudioCap = 43;
constexpr u16 kMsgSetAuxResult = 55;
constexpr u16 kMsgSetContext = 56;
constexpr u16 kMsgBtEnable = 58;
constexpr u16 kMsgSetOutputMode = 59;
constexpr u16 kMsgOutStreamStart = 69;
constexpr u16 kMsgInStreamStart = 70;
constexpr u16 kMsgJittCtrl = 72;
constexpr u16 kMsgFecSwitch = 73;
constexpr u16 kMsgSetRcvCodecCap = 79;
constexpr u16 kMsgGetCodecCapability = 90;
constexpr u16 kMsgCreateSendChannel = 138;
constexpr u16 kMsgRtpEncBufId = 139;
constexpr u16 kMsgRtpDecBufId = 140;
constexpr u16 kMsgCreateRcvChannel = 141;
constexpr u16 kMsgDelSendChannel = 142;
constexpr u16 kMsgDelRcvChannel = 143;
constexpr u16 kMsgRtpBufCreate = 144;
constexpr u16 kMsgRtpBufActiveOn = 145;
constexpr u16 kMsgRtpBufActiveOff = 146;
constexpr u16 kMsgRtpBufDestroy = 147;
constexpr u16 kMsgSetSendCodec = 148;
constexpr u16 kMsgSetRcvCodec = 149;
constexpr u16 kMsgDelSendCodec = 150;
constexpr u16 kMsgDelRcvCodec = 151;

constexpr u32 kTopRecv = 0xAAu;
constexpr u32 kTopSend = 0xBBu;
// Must equal the number of names below. CheckCodec also uses it as the limit of codec ids, so a
// new codec needs both.
constexpr u32 kProtocolCount = 19;

// Indexed by codec id, so the order is fixed: the ids 9, 13, 16 and 17 in CheckCodec are aac_ld,
// g7221_c, g719 and opus here.
const char *const kProtocolNames[kProtocolCount] = {
    "g711u", "g711a", "g722_48k", "g722_56k", "g722_64k", "g7231", "g728", "g729", "g729a", "aac_ld",
    "aac_lc", "qza_ld", "arm", "g7221_c", "g7221_b24", "g7221_b32", "g719", "opus", "pcm",
};

// The top byte of a handle tells its side and the low 16 bits its slot: 0xBB000005 is slot 5 on
// the send side. The bits between them are not looked at.
u32 Top(u32 port) { return port >> 24; }
// Slots 1 to 29 are codec channels. A handle with the right side but another slot, such as
// 0xAA000000, fails CheckS and CheckR yet still passes the side test alone, which is what the
// device calls use.
bool IsChannelSlot(u32 port) { return (port & 0xFFFFu) >= 1 && (port & 0xFFFFu) <= 29; }
bool IsSendSide(u32 port) { return port == 0 || port == 1 || Top(port) == kTopSend; }
bool IsRecvSide(u32 port) { return Top(port) == kTopRecv; }
bool CheckS(u32 port) { return IsSendSide(port) && IsChannelSlot(port); }
bool CheckR(u32 port) { return IsRecvSide(port) && IsChannelSlot(port); }

// Port handles travel sign-extended.
u64 PortParam(u32 port) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(port))); }

u32 SendPlain(u16 id, u64 p1, u64 p2, u16 sub = 0)
{
    AudioMsg msg = {kAudTaskApi, id, sub, p1, p2};
    return AudLayerTransferMsg2Master(&msg);
}

// The message carries the address of the data in its first parameter and the length in its second,
// so data must stay valid at least until the send function returns.
u32 SendData(u16 id, const void *data, u32 len, u16 sub = 0)
{
    AudioMsg msg = {kAudTaskApi, id, sub, reinterpret_cast<uintptr_t>(data), len};
    return AudLayerTransferDataMsg2Master(&msg);
}

u32 SyncAnswer(u16 id, u64 p1, u64 p2, void *out, u32 len, u16 sub = 0)
{
    AudioMsg msg = {kAudTaskApi, id, sub, p1, p2};
    return AudLayerGetSyncMsgRespData(&msg, out, len);
}

// The answer word of a synchronous request; 1 when none arrives, the
// server's status when it refused the request.
u32 SyncWord(u16 id, u64 p1, u64 p2, u16 sub = 0)
{
    // Starts as 1, a failure, so that an answer that leaves the word untouched is not taken for
    // success.
    u32 word = 1;
    const u32 ret = SyncAnswer(id, p1, p2, &word, sizeof(word), sub);
    if (ret != 0) {
        return ret;
    }
    return word;
}

void NullLog(const char *file, const char *name)
{
    AUD_API_LOG(AUD_API_ERR, file, "Check pointer Failed ! %s is NULL ~!", name);
}

// Copied instead of read through a cast pointer, because a byte buffer gives no guarantee of
// alignment for a u32.
u32 ReadU32(const u8 *cap, u32 offset)
{
    u32 v = 0;
    (void)memcpy_s(&v, sizeof(v), cap + offset, sizeof(v));
    return v;
}

void LogCodec(const char *what, u32 port, const NuviAudioCodecParam *p)
{
    // SendCodec logs the record before it is checked, so the codec id may lie beyond the table and
    // must be compared first.
    const char *name = p->codec < kProtocolCount ? kProtocolNames[p->codec] : "Unknow";
    // The text passed as what also chooses the format: "RcvCap" gets the short line, other texts
    // the long one with the codec-specific fields.
    if (strcmp(what, "RcvCap") == 0) {
        AUD_API_LOG(AUD_API_INFO, kConf,
                    "%s, 0x%x, cd:%s:%u, rPT:%u, pt:%u, samp:%u, chl:%u, rt:%u, fec:%u, net:%u, volumeEnable:%u, "
                    "doaFlag:%u",
                    what, port, name, p->codec, p->redPT, p->pt, p->sample, p->chnl, p->rate, p->fecFlag, p->zoveve,
                    p->volumeEnable, p->doaFlag);
        return;
    }
    AUD_API_LOG(AUD_API_INFO, kConf,
                "%s, port:0x%x, codec:%s:%u, redPT:%u, pt:%u, sample:%u, chnl:%u, rate:%u, fecFlag:%u, zoveve:%u, "
                "volumeEnable:%u, doaFlag:%u aacld{Frame:%u, Pkt:%u, LatmBand:%u, BR:%u, WinType:%u}, "
                "g7221CCode:%u, opusTimestamp:%u minRate:%u",
                what, port, name, p->codec, p->redPT, p->pt, p->sample, p->chnl, p->rate, p->fecFlag, p->zoveve,
                p->volumeEnable, p->doaFlag, p->aacldFrame, p->aacldPkt, p->aacldLatmBand, p->aacldBR,
                p->aacldWinType, p->g7221CCode, p->opusTimestamp, p->minRate);
}

// 0 when the record fits the engine's codec capability.
u32 CheckCodec(const NuviAudioCodecParam *p)
{
    u8 cap[NUVI_AUDIO_CODEC_CAP_SIZE];
    // The first call may wait for the server, as the table is fetched then; later calls read the
    // cache. Without the table no codec is accepted.
    u32 ret = NuviAudioGetCodecCapability(cap);
    if (ret != 0) {
        AUD_API_LOG(AUD_API_ERR, kConf, "NuviAudioGetCodecCapability memcpy_s failed: %u", ret);
        return ret;
    }
    // The limit is tested first so that the table is never read past the last codec. An entry is
    // 40 bytes long after a 4-byte head, so codec 17 is read at 4 + 40 * 17 = 684, and its word
    // must be exactly 1.
    if (p->codec >= kProtocolCount || ReadU32(cap, 4 + 40 * p->codec) != 1) {
        return 1;
    }
    // Limits that hold for every codec: one or two channels, payload types up to 127, and a
    // fecFlag of 0, 2 or 3, so 1 is refused.
    if ((p->chnl != 1 && p->chnl != 2) || p->redPT > 127 || p->pt > 127 || p->zoveve > 1 ||
        (p->fecFlag != 0 && p->fecFlag != 2 && p->fecFlag != 3)) {
        return 1;
    }
    // Extra rules for single codecs; a codec without a case has passed already.
    switch (p->codec) {
    case 9:
        return (p->aacldFrame == 2 && p->aacldPkt == 3 && p->aacldLatmBand == 1 && p->aacldBR <= 1 &&
                p->aacldWinType <= 1)
                   ? 0
                   : 1;
    case 13:
        return p->g7221CCode <= 1 ? 0 : 1;
    case 16:
        return (p->sample == 48000 && p->chnl == 1 && p->rate == 64000) ? 0 : 1;
    case 17:
        // Written the other way round from its neighbours: the condition describes the refusal.
        // With zoveve 1 the minRate must be 0 or 24, so 16 is refused; with zoveve 0 any minRate
        // passes.
        return (p->zoveve == 1 && p->minRate != 0 && p->minRate != 24) ? 1 : 0;
    default:
        return 0;
    }
}

// The body of the codec messages: 4 bytes of port, then the 72 bytes of the parameter record. The
// assertion below catches a field or padding that would shift what the server reads.
struct CodecPayload {
    u32 port;
    NuviAudioCodecParam param;
};
static_assert(sizeof(CodecPayload) == 76, "codec payload is 76 bytes");

// Common path of the three codec setters: null check, side and slot of the port, log, capability
// check, then the message. sendSide chooses the port test and zeroOrOne folds any server failure
// into 1; without it the caller sees the server's own code.
u32 SendCodec(u16 id, const char *what, u32 port, const NuviAudioCodecParam *param, bool sendSide, bool zeroOrOne)
{
    if (param == nullptr) {
        NullLog(kConf, "param");
        return 1;
    }
    if (!(sendSide ? CheckS(port) : CheckR(port))) {
        AUD_API_LOG(AUD_API_ERR, kConf, sendSide ? "enc error param. port[0x%x]" : "dec error param. port[0x%x]",
                    port);
        return 1;
    }
    LogCodec(what, port, param);
    if (CheckCodec(param) != 0) {
        AUD_API_LOG(AUD_API_ERR, kConf, "error param. port[0x%x]", port);
        return 1;
    }
    CodecPayload payload = {port, *param};
    u32 ret = SendData(id, &payload, sizeof(payload));
    return zeroOrOne ? (ret == 0 ? 0 : 1) : ret;
}

// The caller has already judged the port and passes the verdict as ok. refusal is used as a format
// string with the port as its one argument, so it must contain exactly one conversion for a u32.
u32 PortMsg(u16 id, u32 port, bool ok, const char *refusal, u64 p2)
{
    if (!ok) {
        AUD_API_LOG(AUD_API_ERR, kConf, refusal, port);
        return 1;
    }
    return SendPlain(id, PortParam(port), p2);
}

}  // namespace

extern "C" {

// cap must have room for NUVI_AUDIO_CODEC_CAP_SIZE bytes. The table is requested once and then
// served from the cache.
u32 NuviAudioGetCodecCapability(void *cap)
{
    if (cap == nullptr) {
        NullLog(kConf, "cap");
        return 1;
    }
    AudLayerCaches *caches = AudLayerGetCaches();
    if (caches->codecCapValid == 0) {
        u32 ret = SyncAnswer(kMsgGetCodecCapability, 0, 0, caches->codecCap, NUVI_AUDIO_CODEC_CAP_SIZE);
        if (ret != 0) {
            return ret;
        }
        // Set only after a complete answer, so a failed request is tried again at the next call.
        caches->codecCapValid = 1;
    }
    return memcpy_s(cap, NUVI_AUDIO_CODEC_CAP_SIZE, caches->codecCap, NUVI_AUDIO_CODEC_CAP_SIZE) == 0 ? 0 : 1;
}

u32 NuviAudioCreateSendChannel(u32 *port)
{
    if (port == nullptr) {
        NullLog(kConf, "port");
        return 1;
    }
    *port = NUVI_AUDIO_INVALID_PORT;
    // Preset to the invalid handle, which is not a send channel, so a missing answer cannot pass
    // CheckS.
    u32 answer = NUVI_AUDIO_INVALID_PORT;
    u32 ret = SyncAnswer(kMsgCreateSendChannel, 0, 0, &answer, sizeof(answer));
    if (ret == 0) {
        *port = answer;
    }
    if (ret != 0 || !CheckS(answer)) {
        AUD_API_LOG(AUD_API_ERR, kConf, "create enc failed: %u.", ret);
        return 1;
    }
    AUD_API_LOG(AUD_API_INFO, kConf, "create enc port:0x%x ok", answer);
    return 0;
}

u32 NuviAudioCreateRcvChannel(u32 *port)
{
    if (port == nullptr) {
        NullLog(kConf, "port");
        return 1;
    }
    *port = NUVI_AUDIO_INVALID_PORT;
    u32 answer = NUVI_AUDIO_INVALID_PORT;
    u32 ret = SyncAnswer(kMsgCreateRcvChannel, 0, 0, &answer, sizeof(answer));
    if (ret == 0) {
        *port = answer;
    }
    // A handle from the wrong side is refused even when the request itself succeeded: here the
    // answer must carry 0xAA in the top byte and a slot from 1 to 29.
    if (ret != 0 || !CheckR(answer)) {
        AUD_API_LOG(AUD_API_ERR, kConf, "create dec failed: %u.", ret);
        return 1;
    }
    AUD_API_LOG(AUD_API_INFO, kConf, "create dec port:0x%x ok", answer);
    return 0;
}

u32 NuviAudioDelSendChannel(u32 port)
{
    return PortMsg(kMsgDelSendChannel, port, CheckS(port), "enc error param. port[0x%x]", 0);
}

u32 NuviAudioDelRcvChannel(u32 port)
{
    return PortMsg(kMsgDelRcvChannel, port, CheckR(port), "dec error param. port[0x%x]", 0);
}

// Shares the receive-side path with NuviAudioSetRcvCodec, but folds failures into 1, while that
// one returns the server's code.
u32 NuviAudioSetRcvCodecCap(u32 port, const NuviAudioCodecParam *param)
{
    return SendCodec(kMsgSetRcvCodecCap, "RcvCap", port, param, false, true);
}

u32 NuviAudioSetSendCodec(u32 port, const NuviAudioCodecParam *param)
{
    return SendCodec(kMsgSetSendCodec, "SndCodec", port, param, true, true);
}

u32 NuviAudioSetRcvCodec(u32 port, const NuviAudioCodecParam *param)
{
    return SendCodec(kMsgSetRcvCodec, "RcvCodec", port, param, false, false);
}

// Start and stop use the same message id; the second parameter is 1 to start and 0 to stop.
u32 NuviAudioStartSendStream(u32 port)
{
    return PortMsg(kMsgOutStreamStart, port, CheckS(port), "start enc error param. port:0x%x", 1);
}

u32 NuviAudioStopSendStream(u32 port)
{
    if (!CheckS(port)) {
        AUD_API_LOG(AUD_API_ERR, kConf, "stop enc error param. port:0x%x", port);
        return 1;
    }
    // Unlike the start, the stop waits for the server's answer word, so the caller learns the
    // outcome before it goes on.
    return SyncWord(kMsgOutStreamStart, PortParam(port), 0);
}

u32 NuviAudioStartRcvStream(u32 port)
{
    return PortMsg(kMsgInStreamStart, port, CheckR(port), "start dec error param. port:0x%x", 1);
}

u32 NuviAudioStopRcvStream(u32 port)
{
    if (!CheckR(port)) {
        AUD_API_LOG(AUD_API_ERR, kConf, "stop dec error param. port:0x%x", port);
        return 1;
    }
    // Synchronous like the send side's stop, with the receive side's message id.
    return SyncWord(kMsgInStreamStart, PortParam(port), 0);
}

u32 NuviAudioDelSendCodec(u32 port)
{
    return PortMsg(kMsgDelSendCodec, port, CheckS(port), "enc error param. port[0x%x]", 0);
}

u32 NuviAudioDelRcvCodec(u32 port)
{
    return PortMsg(kMsgDelRcvCodec, port, CheckR(port), "dec error param. port[0x%x]", 0);
}

// enable is passed on as it is, without being reduced to 0 or 1.
u32 NuviAudioSetFec(u32 port, u8 enable)
{
    return PortMsg(kMsgFecSwitch, port, CheckS(port), "enc error param. port[0x%x]", enable);
}

u32 NuviAudioSetJitNum(u32 port, u32 jitNum)
{
    // Applies to receive channels alone and takes 0 to 1000, both ends included.
    if (!CheckR(port) || jitNum > 1000) {
        AUD_API_LOG(AUD_API_ERR, kConf, "set jit num param invalid: chnnel[0%x], val:%u", port, jitNum);
        return 1;
    }
    return SendPlain(kMsgJittCtrl, PortParam(port), jitNum) == 0 ? 0 : 1;
}

u32 NuviAudioStreamDelay(u32 port, u32 delayMs)
{
    // A delay from 0 to 400 on a receive channel; 401 is refused here and never reaches the
    // server.
    if (!CheckR(port) || delayMs > 400) {
        AUD_API_LOG(AUD_API_ERR, kConf, "inPort or outPort[0x%x] val[%u] is invalid", port, delayMs);
        return 1;
    }
    return SendPlain(kMsgSetStreamDelay, PortParam(port), delayMs);
}

u32 NuviAudioStreamGain(u32 port, u32 gain)
{
    if (!CheckS(port) || gain > 100) {
        AUD_API_LOG(AUD_API_ERR, kConf, "outPort[0x%x] val[%u] is invalid", port, gain);
        return 1;
    }
    return SendPlain(kMsgSetEncSendGain, PortParam(port), gain);
}

u32 NuviAudioSetServerName(const char *name)
{
    if (name == nullptr) {
        NullLog(kConf, "name");
        return 1;
    }
    // The search for the terminator is bounded, so an unterminated name is not read past
    // NUVI_AUDIO_SERVER_NAME_SIZE bytes. It then gives that full size as length, which the next
    // test refuses because no room is left for the terminator.
    size_t len = strnlen(name, NUVI_AUDIO_SERVER_NAME_SIZE);
    if (len + 1 > NUVI_AUDIO_SERVER_NAME_SIZE) {
        AUD_API_LOG(AUD_API_ERR, kConf, "serverName length illegal");
        return 1;
    }
    // The length sent includes the terminator, so a name of 5 characters is sent as 6 bytes.
    return AudLayerSendServerName(name, static_cast<u32>(len + 1));
}

u32 NuviAudioSetEncRtpPacktBufId(u32 port, u32 queType, u32 queId)
{
    if (queType > 1) {
        AUD_API_LOG(AUD_API_ERR, kConf, "invalid queType:%u", queType);
        return 0xFFFFFFFFu;
    }
    // For the packet buffer messages the queue id comes first and the port second, the reverse of
    // the channel messages; the queue type travels in the sub field.
    return SyncWord(kMsgRtpEncBufId, queId, PortParam(port), static_cast<u16>(queType));
}

u32 NuviAudioSetDecRtpPacktBufId(u32 port, u32 queType, u32 queId)
{
    // The refusal gives 1 here, whereas the send-side call gives 0xFFFFFFFF. Callers should
    // compare with 0 and not with a certain code.
    if (queType > 1) {
        AUD_API_LOG(AUD_API_ERR, kConf, "invalid queType:%u", queType);
        return 1;
    }
    return SyncWord(kMsgRtpDecBufId, queId, PortParam(port), static_cast<u16>(queType));
}

u32 NuviAudioCreateDecRtpPacktBuf(u32 *queId)
{
    if (queId == nullptr) {
        AUD_API_LOG(AUD_API_ERR, kConf, "queIdPtr is null");
        return 1;
    }
    u32 answer = 0;
    // Queue id 0 counts as a failure even when the request succeeded. The caller's variable is
    // written only on success.
    if (SyncAnswer(kMsgRtpBufCreate, 0, 0, &answer, sizeof(answer)) != 0 || answer == 0) {
        return 1;
    }
    *queId = answer;
    AUD_API_LOG(AUD_API_INFO, kConf, "create queId[0x%x] succ", answer);
    return 0;
}

u32 NuviAudioDestroyRtpPacktBuf(u32 queId) { return SyncWord(kMsgRtpBufDestroy, 0, queId); }

u32 NuviAudioActivateRtpPacktBuf(u32 port, u32 queType, u32 queId, u8 activate)
{
    // Only the value 1 activates; 0 and also 2 or more send the message that switches off.
    u16 id = activate == 1 ? kMsgRtpBufActiveOn : kMsgRtpBufActiveOff;
    return SyncWord(id, queId, PortParam(port), static_cast<u16>(queType)) == 0 ? 0 : 1;
}

u32 NuviAudioSetAndroidProjection(u32 value, u64 projection)
{
    // Both words are widened to 64 bits, so the payload is 16 bytes with projection at offset 8.
    u64 payload[2] = {value, projection};
    return SendData(kMsgSetAuxResult, payload, sizeof(payload));
}

u32 NuviAudioSetAndroidContext(void *p, u64 context)
{
    u64 payload[2] = {static_cast<u64>(reinterpret_cast<uintptr_t>(p)), context};
    return SendData(kMsgSetContext, payload, sizeof(payload));
}

// Shared check of connect and disconnect. A source is anything on the receive side or a send
// channel; a destination is anything on the send side or a receive channel.
static u32 StreamLink(u16 id, u32 src, u32 dst)
{
    bool srcOk = IsRecvSide(src) || CheckS(src);
    bool dstOk = IsSendSide(dst) || CheckR(dst);
    if (!srcOk || !dstOk) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "inPort[0x%x] or outPort[0x%x] is invalid", src, dst);
        return 1;
    }
    // Two codec channels of the same side cannot be joined: 0xAA000001 to 0xAA000002 is refused,
    // as is 0xBB000001 to 0xBB000002. From 0xAA000000 to 0xBB000003 passes, since slot 0 is no
    // codec channel, and so does 0xBB000001 to 0xAA000002.
    if ((IsSendSide(src) && CheckS(dst)) || (CheckR(src) && CheckR(dst))) {
        AUD_API_LOG(AUD_API_ERR, kDevice,
                    "codec stream, src[0x%x] and dst[0x%x] in the same direction, not supported", src, dst);
        return 1;
    }
    return SendPlain(id, PortParam(src), PortParam(dst));
}

u32 NuviAudioStreamConnect(u32 src, u32 dst) { return StreamLink(kMsgDevStreamConnect, src, dst); }

u32 NuviAudioStreamDisconnect(u32 src, u32 dst) { return StreamLink(kMsgDevStreamDisconnect, src, dst); }

u32 NuviAudioSetCapability(u32 type, u8 value)
{
    // Types 0 to 10 are accepted; the value itself is left to the server.
    if (type > 10) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "param [type : %u] is error", type);
        return 1;
    }
    return SendPlain(kMsgSetAudioCap, type, value);
}

u32 NuviAudioEnableBt(u32 id, u8 enable) { return SendPlain(kMsgBtEnable, id, enable); }

u32 NuviAudioSetOutputMode(u32 type, u32 id) { return SendPlain(kMsgSetOutputMode, type, id); }

u32 NuviAudioPlayCompound(u32 index, u32 playType)
{
    if (playType > 2) {
        return 1;
    }
    AUD_API_LOG(AUD_API_INFO, kDevice, "Set compoundIndex [%u], CompoundType [%u]", index, playType);
    u32 ret = SendPlain(kMsgPlayCompound, index, playType);
    if (ret != 0) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "Play Compound Failed, ret[0x%x]", ret);
        return 1;
    }
    // Index 83 needs a second message after the play request. If that one fails the result is 1
    // although the sound was already requested, so a 1 does not prove that nothing was sent.
    if (index == 83) {
        ret = SendPlain(kMsgTermShutDown, 0, 0);
        if (ret != 0) {
            AUD_API_LOG(AUD_API_ERR, kDevice, "Transfer Msg AUD_SER_MSG_TERM_SHUT_DOWN Failed, lRet[0x%x]", ret);
            return 1;
        }
    }
    return 0;
}

u32 NuviAudioSetRemotePktLossInfo(const void *info)
{
    if (info == nullptr) {
        NullLog(kConf, "info");
        return 1;
    }
    // The caller's record is 8 bytes, the port and then the loss as a float; the other 12 bytes of
    // the payload stay zero.
    u8 payload[20] = {};
    (void)memcpy_s(payload, sizeof(payload), info, 8);
    u32 port = 0;
    float loss = 0;
    (void)memcpy_s(&port, sizeof(port), payload, 4);
    (void)memcpy_s(&loss, sizeof(loss), payload + 4, 4);
    if (!CheckS(port)) {
        AUD_API_LOG(AUD_API_ERR, kConf, "enc error param. port[0x%x]", port);
        return 1;
    }
    // The range is tested in the positive and then negated, because a NaN makes both comparisons
    // false and is refused this way. With loss < 0 || loss > 100 it would pass.
    if (!(loss >= 0.0f && loss <= 100.0f)) {
        AUD_API_LOG(AUD_API_ERR, kConf, "loss ratio out of range");
        return 1;
    }
    return SendData(MSG_REMOTE_PKT_LOSS, payload, sizeof(payload), 1) == 0 ? 0 : 1;
}

u32 NuviAudioSendDtmf(const void *request)
{
    if (request == nullptr) {
        NullLog(kConf, "request");
        return 1;
    }
    // The layout the caller has to supply: three words and 64 characters, 76 bytes in all, which
    // are always read in full, even for a short number.
    struct Request {
        u32 numberLen;
        u32 pt;
        u32 dialUpType;
        char number[64];
    } in;
    (void)memcpy_s(&in, sizeof(in), request, sizeof(in));
    // Must come before the copy below, as numberLen sets how many characters are taken from the
    // 64-byte array.
    if (in.numberLen < 1 || in.numberLen > 64 || in.dialUpType > 1 || in.pt > 127) {
        AUD_API_LOG(AUD_API_ERR, kConf, "error param! numberLen:%u, dialUpType:%u, pt:%u", in.numberLen,
                    in.dialUpType, in.pt);
        return 1;
    }
    // Five words take bytes 0 to 19 and the number starts at 20. Even 64 digits end at byte 83, so
    // at least the last 4 bytes remain zero after the number.
    u8 payload[88] = {};
    const u32 words[5] = {0, 1, in.numberLen, in.pt, in.dialUpType};
    (void)memcpy_s(payload, sizeof(payload), words, sizeof(words));
    (void)memcpy_s(payload + 20, 64, in.number, in.numberLen);
    return SendData(MSG_AUTH_DTMF_NO, payload, sizeof(payload));
}

// out must have room for 36 bytes. It is cleared before the port is checked, so a refused port
// leaves zeros and not old contents.
u32 NuviAudioGetEncParamInfo(u32 port, void *out)
{
    if (out == nullptr) {
        NullLog(kConf, "out");
        return 1;
    }
    (void)memset_s(out, 36, 0, 36);
    if (!CheckS(port)) {
        AUD_API_LOG(AUD_API_ERR, kConf, "enc error param. port[0x%x]", port);
        return 1;
    }
    return SyncAnswer(MSG_GET_ENC_PARAM, PortParam(port), 0, out, 36);
}

// The receive-side twin of the call above, with a record of 44 bytes instead of 36.
u32 NuviAudioGetDecParamInfo(u32 port, void *out)
{
    if (out == nullptr) {
        NullLog(kConf, "out");
        return 1;
    }
    (void)memset_s(out, 44, 0, 44);
    if (!CheckR(port)) {
        AUD_API_LOG(AUD_API_ERR, kConf, "dec error param. port[0x%x]", port);
        return 1;
    }
    return SyncAnswer(MSG_GET_DEC_PARAM, PortParam(port), 0, out, 44);
}

// status is input and output at once: three words, with the port in the first. The second is
// cleared before the request, and the answer may overwrite all 12 bytes, so the caller must supply
// three words and not one.
static u32 DevStatus(u16 id, u32 *status)
{
    if (status == nullptr) {
        NullLog(kDevice, "status");
        return 1;
    }
    status[1] = 0;
    return SyncAnswer(id, PortParam(status[0]), 0, status, 12);
}

u32 NuviAudioGetInputDevStatus(u32 *status) { return DevStatus(MSG_GET_INPUT_DEV_STATUS, status); }

u32 NuviAudioGetOutputDevStatus(u32 *status) { return DevStatus(MSG_GET_OUTPUT_DEV_STATUS, status); }

// Common path of the device list queries; kind tells the server which one is meant and p2 carries
// a count or a port. The length is checked in 64 bits before it is narrowed, so an oversized list
// cannot shrink into a valid length.
static u32 DevCaps(u32 kind, u64 p2, void *out, u64 len, const char *name)
{
    if (out == nullptr) {
        NullLog(kDevice, name);
        return 1;
    }
    if (len == 0 || len > OS_MSG_MAX_DATA_LEN) {
        return 1;
    }
    return SyncAnswer(MSG_SYS_GET_DEVICE_CAPS, kind, p2, out, static_cast<u32>(len));
}

u32 NuviAudioGetInputDevNums(u32 *n) { return DevCaps(0, 0, n, 4, "n"); }

u32 NuviAudioGetOutputDevNums(u32 *n) { return DevCaps(1, 0, n, 4, "n"); }

u32 NuviAudioGetInputDevCaps(u32 count, void *list)
{
    // count is widened before the multiplication, so the product cannot wrap at 32 bits. A count
    // of 0 gives length 0, which DevCaps refuses.
    return DevCaps(2, count, list, static_cast<u64>(count) * NUVI_AUDIO_DEV_IN_CAPS_SIZE, "list");
}

u32 NuviAudioGetOutputDevCaps(u32 count, void *list)
{
    return DevCaps(3, count, list, static_cast<u64>(count) * NUVI_AUDIO_DEV_OUT_CAPS_SIZE, "list");
}

// Any receive-side handle is accepted, including slot 0, which a codec channel check would refuse.
u32 NuviAudioGetInputDevCapItem(u32 port, void *item)
{
    if (!IsRecvSide(port)) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "inPort[0x%x] is invalid", port);
        return 1;
    }
    return DevCaps(4, PortParam(port), item, NUVI_AUDIO_DEV_IN_CAPS_SIZE, "item");
}

u32 NuviAudioGetOutputDevCapItem(u32 port, void *item)
{
    return DevCaps(5, PortParam(port), item, NUVI_AUDIO_DEV_OUT_CAPS_SIZE, "item");
}

u32 NuviAudioMuteOutDevice(u32 port, u8 mute)
{
    if (!IsSendSide(port)) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "outPort[0x%x] is invalid", port);
        return 1;
    }
    return SendPlain(MSG_SET_OUT_DEVICE_MUTE, PortParam(port), mute) == 0 ? 0 : 1;
}

// An accepted change also holds the calling thread for 2 ms, which adds up when a gain is moved in
// many steps.
u32 NuviAudioSetOutDeviceGain(u32 port, u32 gain)
{
    if (gain > 100) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "gain[%u] is invalid", gain);
        return 1;
    }
    if (SendPlain(MSG_SET_OUT_DEVICE_GAIN, PortParam(port), gain) != 0) {
        return 1;
    }
    (void)OsSleepMs(2);
    return 0;
}

u32 NuviAudioSetInDeviceGain(u32 port, u32 gain)
{
    if (!IsRecvSide(port)) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "inPort[0x%x] is invalid", port);
        return 1;
    }
    if (gain > 100) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "gain[%u] is invalid", gain);
        return 1;
    }
    if (SendPlain(MSG_SET_IN_DEVICE_GAIN, PortParam(port), gain) != 0) {
        return 1;
    }
    (void)OsSleepMs(2);
    return 0;
}

// Sends the switch request for either direction. With immediate set it returns once the message is
// accepted; otherwise it stays and polls the device's state. Both callers check the side of the
// port beforehand.
static u32 SwitchDevice(bool input, u32 port, u8 immediate)
{
    u16 id = input ? MSG_IN_DEVICE_SWITCH : MSG_OUT_DEVICE_SWITCH;
    u32 ret = SendPlain(id, PortParam(port), immediate);
    if (ret != 0) {
        AUD_API_LOG(AUD_API_ERR, kDevice, input ? "Audio switch in device Failed, ret[0x%x]"
                                                : "Audio switch out device Failed, ret[0x%x]", ret);
        return 1;
    }
    if (immediate != 0) {
        AUD_API_LOG(AUD_API_INFO, kDevice, input ? "audio switch[%u] InDev[0x%x] success."
                                                 : "audio switch[%u] OutDev[0x%x] success.", immediate, port);
        return 0;
    }
    u32 cnt = 0;
    // Up to ten polls, each after a 200 ms pause, so the caller can be held for about 2 s plus the
    // time of the status requests. A logged cnt of 3 means the third poll saw the switch finished;
    // 11 means that none did.
    for (cnt = 1; cnt <= 10; ++cnt) {
        (void)OsSleepMs(200);
        // Built anew for each poll, because the status call overwrites the words, the port among
        // them.
        u32 status[3] = {port, 0, 0};
        ret = input ? NuviAudioGetInputDevStatus(status) : NuviAudioGetOutputDevStatus(status);
        // A second word of 0 in a successful answer ends the wait; a failed request is simply
        // tried again.
        if (ret == 0 && status[1] == 0) {
            break;
        }
    }
    AUD_API_LOG(AUD_API_INFO, kDevice, input ? "audio switch[0] InDev[0x%x] result = %u. check cnt=%u"
                                             : "audio switch[0] OutDev[0x%x] result = %u. check cnt=%u",
                port, ret, cnt);
    return ret;
}

u32 NuviAudioSwitchInDevice(u32 port, u8 immediate)
{
    if (!IsRecvSide(port)) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "switch inPort[0x%x] is invalid", port);
        return 1;
    }
    return SwitchDevice(true, port, immediate);
}

u32 NuviAudioSwitchOutDevice(u32 port, u8 immediate)
{
    if (!IsSendSide(port)) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "switch OutPort[0x%x] is invalid", port);
        return 1;
    }
    return SwitchDevice(false, port, immediate);
}

u32 NuviAudioMuteInDevice(u32 port, u8 mute)
{
    if (!IsRecvSide(port)) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "set Mute inPort[0x%x] is invalid", port);
        return 1;
    }
    return SendPlain(MSG_IN_DEVICE_MUTE, PortParam(port), mute) == 0 ? 0 : 1;
}

u32 NuviAudioActivateInDevice(u32 port, u8 activate)
{
    if (!IsRecvSide(port)) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "Activate In port[0x%x] is invalid", port);
        return 1;
    }
    return SendPlain(MSG_ACTIVATE_DEVICE, PortParam(port), activate);
}

u32 NuviAudioActivateOutDevice(u32 port, u8 activate)
{
    if (!IsSendSide(port)) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "Activate Out port[0x%x] is invalid", port);
        return 1;
    }
    return SendPlain(MSG_ACTIVATE_DEVICE, PortParam(port), activate);
}

// One range is kept for all ports: the first successful call fetches it, and port appears only in
// the log.
u32 NuviAudioGetOutDeviceGainRange(u32 port, u32 *min, u32 *max)
{
    if (min == nullptr || max == nullptr) {
        NullLog(kDevice, min == nullptr ? "min" : "max");
        return 1;
    }
    AudLayerCaches *caches = AudLayerGetCaches();
    if (caches->gainRangeValid == 0) {
        u32 range[2] = {};
        // A failure zeroes both results and leaves the cache invalid, so the next call asks the
        // server again.
        if (SyncAnswer(MSG_SYS_GET_VOLUME_RANGE, 0, 0, range, sizeof(range)) != 0) {
            AUD_API_LOG(AUD_API_ERR, kDevice, "get gain range of port[0x%x] failed", port);
            *min = 0;
            *max = 0;
            return 1;
        }
        caches->gainMin = range[0];
        caches->gainMax = range[1];
        caches->gainRangeValid = 1;
    }
    *min = caches->gainMin;
    *max = caches->gainMax;
    return 0;
}

u32 NuviAudioGetOutputModeListNum(u32 *n)
{
    if (n == nullptr) {
        NullLog(kDevice, "n");
        return 1;
    }
    return SyncAnswer(MSG_GET_OUTPUT_MODE_NUM, 0, 0, n, 4);
}

u32 NuviAudioGetOutputModeList(void *list, int count)
{
    // A negative count is refused here, as the conversion to u64 below would turn it into a huge
    // one.
    if (list == nullptr || count < 1) {
        return 1;
    }
    u64 len = static_cast<u64>(count) * AUD_OUTPUT_MODE_RECORD_LEN;
    if (len > OS_MSG_MAX_DATA_LEN) {
        return 1;
    }
    return SyncAnswer(MSG_GET_OUTPUT_MODE_LIST, static_cast<u64>(count), 0, list, static_cast<u32>(len));
}

// cap must have room for the 44 bytes of the answer.
u32 NuviAudioGetCapability(void *cap)
{
    if (cap == nullptr) {
        NullLog(kDevice, "cap");
        return 1;
    }
    return SyncAnswer(MSG_GET_AUDIO_CAP, 0, 0, cap, 44);
}

u32 NuviAudioCorrectSDAngel(float a, float b)
{
    // Both angles must lie within 50 to 130, ends included; the negated form also refuses a NaN,
    // which must not reach the integer conversion.
    if (!(a >= 50.0f && a <= 130.0f && b >= 50.0f && b <= 130.0f)) {
        return 1;
    }
    // Fractions are cut off, not rounded, so 72.9 is sent as 72.
    return SendPlain(MSG_SET_SDLOCN_ANGLE, static_cast<u64>(static_cast<u32>(a)), static_cast<u64>(static_cast<u32>(b)));
}

u32 NuviAudioSetProjectionCode(const char *code, u32 length)
{
    if (code == nullptr || length > 9) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "Audio set projection code, param err.");
        return 1;
    }
    // Byte 0 is the flag for a code, bytes 1 to 8 hold its characters and bytes 12 to 15 the
    // length plus one. For 8 characters that is a flag of 1 and a length word of 9; other lengths
    // go out with the flag and the characters zero.
    u8 payload[16] = {};
    if (length == 8) {
        payload[0] = 1;
        (void)memcpy_s(payload + 1, 8, code, 8);
    }
    u32 lenPlusOne = length + 1;
    (void)memcpy_s(payload + 12, 4, &lenPlusOne, 4);
    return SendData(MSG_SET_ULTRA_PROJECTION_INFO, payload, sizeof(payload)) == 0 ? 0 : 1;
}

// The record is read as three 64-bit words, 24 bytes. A null record and one whose third word is 0
// are refused alike.
u32 NuviAudioSetAioCallback(u32 port, const void *callbackRecord)
{
    if (!IsSendSide(port) && !IsRecvSide(port)) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "set aio callback. port[0x%x] is invalid", port);
        return 1;
    }
    u64 words[3] = {};
    if (callbackRecord != nullptr) {
        (void)memcpy_s(words, sizeof(words), callbackRecord, sizeof(words));
    }
    if (callbackRecord == nullptr || words[2] == 0) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "set aio callback. param is invalid");
        return 1;
    }
    // The port takes the first 4 bytes and the words start at 8, which keeps them on an 8-byte
    // boundary; bytes 4 to 7 stay zero.
    u8 payload[32] = {};
    (void)memcpy_s(payload, 4, &port, 4);
    (void)memcpy_s(payload + 8, 24, words, sizeof(words));
    return SendData(MSG_SET_AIO_CALLBACK, payload, sizeof(payload)) == 0 ? 0 : 1;
}

u32 NuviAudioGetDiagStatus(u32 type, void *resp)
{
    if (resp == nullptr) {
        NullLog(kDevice, "resp");
        return 1;
    }
    if (type > 1) {
        return 1;
    }
    return SyncAnswer(MSG_DIAG_GET_STATUS_INFO, type, 0, resp, 8);
}

// A port text of 1 to 5 digits up to 65535.
static bool IsPort(const std::string &text)
{
    if (text.empty() || text.size() > 5) {
        return false;
    }
    for (char c : text) {
        if (isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return std::stoul(text) <= 65535;
}

static bool IsAddress(int family, const std::string &text)
{
    // 16 bytes are enough for either family, as an IPv6 address needs 16 and an IPv4 address 4.
    // inet_pton gives 1 only for a text that is an address as a whole.
    u8 buf[16];
    return inet_pton(family, text.c_str(), buf) == 1;
}

// An empty range is not a number, so a text with nothing before its '@' does not count as digits.
// The cast to unsigned char is needed because isdigit is undefined for negative values.
static bool AllDigits(const char *p, size_t n)
{
    if (n == 0) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (isdigit(static_cast<unsigned char>(p[i])) == 0) {
            return false;
        }
    }
    return true;
}

// The type word of a watermark text; may shorten size to an address and its terminator.
static u32 ClassifyWaterMark(const char *info, u32 *size)
{
    const char *at = static_cast<const char *>(memchr(info, '@', *size - 1));
    if (at != nullptr) {
        size_t before = static_cast<size_t>(at - info);
        // At most the six characters just before the '@' decide: "ab123456@x" gives 3, while
        // "a123@x" looks at "a123" and gives 5.
        size_t n = before < 6 ? before : 6;
        return AllDigits(at - n, n) ? 3 : 5;
    }
    std::string text(info, strnlen(info, *size));
    if (IsAddress(AF_INET6, text)) {
        return 1;
    }
    size_t close = text.find("]:");
    if (!text.empty() && text[0] == '[' && close != std::string::npos) {
        std::string addr = text.substr(1, close - 1);
        if (IsAddress(AF_INET6, addr) && IsPort(text.substr(close + 2))) {
            *size = static_cast<u32>(addr.size() + 1);
            return 1;
        }
    }
    if (IsAddress(AF_INET, text)) {
        return 0;
    }
    size_t colon = text.rfind(':');
    // The last colon separates the port. An address of 9 characters followed by ":5060" comes in
    // with size 15; size becomes 10, which is the address and its terminator.
    if (colon != std::string::npos) {
        std::string addr = text.substr(0, colon);
        if (IsAddress(AF_INET, addr) && IsPort(text.substr(colon + 1))) {
            *size = static_cast<u32>(addr.size() + 1);
            return 0;
        }
    }
    // Neither an '@' nor an address: the last six characters decide, or all of them when there are
    // fewer. "ab123456" has size 9, so tail is 8, the digits from index 2 on are tested, and the
    // type is 2.
    size_t tail = *size - 1;
    size_t n = tail < 6 ? tail : 6;
    return AllDigits(info + tail - n, n) ? 2 : 4;
}

// size counts the terminator, so the smallest text has one character and the largest 511. The last
// byte of the copy is forced to zero whatever the caller had there.
u32 NuviAudioSetWaterMark(u32 port, const char *info, u32 size)
{
    if (info == nullptr) {
        NullLog(kConf, "info");
        return 1;
    }
    if (!CheckR(port) || size < 2 || size > 512) {
        AUD_API_LOG(AUD_API_ERR, kConf, "watermark error param, channel:0x%x size:%u", port, size);
        return 1;
    }
    // The message body: three words, then the text in a fixed field, 12 + 512 = 524 bytes. It
    // starts zeroed, so the bytes behind a short text carry nothing from the stack.
    struct {
        u32 port;
        u32 size;
        u32 type;
        char info[512];
    } payload = {};
    static_assert(sizeof(payload) == 524, "watermark payload is 524 bytes");
    (void)memcpy_s(payload.info, sizeof(payload.info), info, size);
    // the classification reads the copy, never past the caller's size
    payload.info[size - 1 < sizeof(payload.info) ? size - 1 : sizeof(payload.info) - 1] = '\0';
    // A separate variable, because the classification may shorten it and the original size is
    // still needed for the comparison.
    u32 sent = size;
    payload.type = ClassifyWaterMark(payload.info, &sent);
    // Clears from the new terminator to the end of the field, so that the port cut off above is
    // not sent along.
    if (sent < size) {
        (void)memset_s(payload.info + sent - 1, sizeof(payload.info) - (sent - 1), 0, sizeof(payload.info) - (sent - 1));
    }
    payload.port = port;
    payload.size = sent;
    return SendData(MSG_SET_WATER_MARK_INFO, &payload, sizeof(payload)) == 0 ? 0 : 1;
}

u32 NuviAudioLoadCompound(const void *file)
{
    if (file == nullptr) {
        NullLog(kDevice, "file");
        return 1;
    }
    // The caller's record, a prompt index and a fixed path field. All 260 bytes are read, so a
    // shorter buffer must not be passed.
    struct {
        u32 index;
        char path[256];
    } record;
    static_assert(sizeof(record) == 260, "prompt file record is 260 bytes");
    (void)memcpy_s(&record, sizeof(record), file, sizeof(record));
    char real[PATH_MAX];
    // The order counts: the path must be known to end within its 256 bytes before OsRelPath treats
    // it as a string. Index 0 is refused. The resolved path serves only this test; the server gets
    // the caller's path.
    if (record.index == 0 || memchr(record.path, '\0', sizeof(record.path)) == nullptr ||
        OsRelPath(record.path, real, sizeof(real)) != 0) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "Invalid conpound parameter or address. index[%u]", record.index);
        return 1;
    }
    // The last dot decides, so "a.wav.bak" is refused, and so is a path without a dot.
    const char *dot = strrchr(record.path, '.');
    if (dot == nullptr || strncmp(dot, ".wav", 4) != 0) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "[load compound]Incorrect file format. index[%u]", record.index);
        return 1;
    }
    u32 ret = SendData(MSG_FLASH_DATA, &record, sizeof(record));
    if (ret != 0) {
        AUD_API_LOG(AUD_API_ERR, kDevice, "Load Flash Data Failed! lRet[0x%x]", ret);
        return 1;
    }
    AUD_API_LOG(AUD_API_INFO, kDevice, "NuviAudioLoadCompound called success.");
    return 0;
}

// These entry points take no arguments, send nothing and answer 1, the value the other calls use
// for failure.
u32 NuviAudioAIEvent(void) { return 1; }
u32 NuviAudioAISetParam(void) { return 1; }
u32 NuviAudioWakeStartRecord(void) { return 1; }
u32 NuviAudioWakeStopRecord(void) { return 1; }
u32 NuviAudioWakeRead(void) { return 1; }
u32 NuviAudioAsrStartRecord(void) { return 1; }
u32 NuviAudioAsrStopRecord(void) { return 1; }
u32 NuviAudioAsrRead(void) { return 1; }
u32 NuviAudioTtsStartPlay(void) { return 1; }
u32 NuviAudioTtsStopPlay(void) { return 1; }
u32 NuviAudioTtsWrite(void) { return 1; }

const char *NuviAudioGetVersion(void) { return "4.1.0.001"; }

}  // extern "C"
