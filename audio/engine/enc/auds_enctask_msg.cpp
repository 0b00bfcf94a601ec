/*
 * The encode sites' control messages (auds_enctask_msg.h): the table of 22
 * rows and their handlers. Every handler logs an error and leaves the site
 * as it was; the dispatch hides the handler's result from AUDAM.
 */
#include "auds_enctask_msg.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "acm_fec.h"
#include "aud_common.h"
#include "aud_msg.h"
#include "aud_engine_result.h"
#include "aud_log.h"
#include "auds_codec_stream_process.h"
#include "auds_enc_dtmf.h"
#include "auds_enc_site.h"
#include "jvq_zoveve.h"

// These stay macros because __FILE__ and __LINE__ have to expand where the log call stands; a
// function would report its own position for each message.
#define ENC_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define ENC_ERR(...) ENC_TRACE(AUD_TRACE_ERROR, __VA_ARGS__)
#define ENC_INFO(...) ENC_TRACE(AUD_TRACE_INFO, __VA_ARGS__)
// __func__ expands inside the caller, so the line names the handler that got the null pointer. The
// shared helpers below take func as a parameter for the same reason: their own __func__ would name
// the helper.
#define ENC_NULL(name) ENC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, name)

namespace {

using Handler = u32 (*)(AudioMsg *msg);

// One message id and its handler. AudEncProCtrlMsg takes the first row that matches, so an id must
// not appear twice in the table: the second row would not be reached.
struct CtrlRow {
    u32 msgId;
    Handler handler;
};

// The highest valid sample rate index. kRateHz has one entry more than this, so a rate index has
// to be checked against it before it is used as a subscript.
constexpr u32 kRateIndexMax = 7;
constexpr u32 kRate16k = 1;
constexpr u32 kRate48k = 5;
constexpr u32 kFrameLenModes = 3;
// Milliseconds per frame length mode. Mode 2 has length 0 and is accepted, which makes the sample
// count computed from it 0 as well.
const u32 kFrameMs[kFrameLenModes] = {8, 10, 0};
const u32 kRateHz[kRateIndexMax + 1] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};

// ZovEVE rates set by MSG_SET_ZOVEVE_MIN_RATE (bit/s).
constexpr u32 kZovEveHighMinKbps = 24;
constexpr i32 kZovEveHighMin = 24000;
constexpr i32 kZovEveHighMax = 300000;
constexpr i32 kZovEveLowMin = 7000;
constexpr i32 kZovEveLowMax = 120000;

// The padding count a sender puts in the sub id's high byte comes off the
// length. The data of the block AUDAM parsed, at least minLength bytes
// after that; null otherwise. *length is the normalised length.
void *TakeData(AudioMsg *msg, u32 minLength, u32 *length)
{
    const u64 full = msg->sdwParam2;
    // The count has to be read before the next line masks it away. Sub id 0x0302 with length 40
    // gives a padding of 3, sub id 2 and length 37. The message is changed in place, even when the
    // data is then refused, so a second call on it would find no padding to take off.
    const u32 pad = static_cast<u32>(msg->uwSubMsgID >> 8);
    msg->uwSubMsgID = static_cast<u16>(msg->uwSubMsgID & 0xFFu);
    // The first test makes the narrowing casts below lossless; the second keeps the unsigned
    // subtraction from wrapping to a huge length.
    if (full > UINT32_MAX || pad > full) {
        return nullptr;
    }
    msg->sdwParam2 = full - pad;
    if (msg->sdwParam2 < minLength) {
        return nullptr;
    }
    // The lookup runs on a copy that carries the length as it arrived, padding included, since
    // that is the length the block was parsed with. The caller's message keeps the reduced one.
    AudioMsg delivered = *msg;
    delivered.sdwParam2 = full;
    void *data = AudioMsgGetData(&delivered, static_cast<u32>(full));
    // The length is written on success alone, so a caller must test the returned pointer before
    // relying on it. Callers that need just a fixed record pass null for it.
    if (data != nullptr && length != nullptr) {
        *length = static_cast<u32>(msg->sdwParam2);
    }
    return data;
}

// The data of the block AUDAM parsed when it is at least minLength bytes.
const void *DataAtLeast(const AudioMsg *msg, u32 minLength)
{
    // Checked in 64 bits so that the cast below cannot drop upper bits. Unlike TakeData, this
    // leaves the message unchanged and takes no padding off the length.
    if (msg->sdwParam2 < minLength || msg->sdwParam2 > UINT32_MAX) {
        return nullptr;
    }
    return AudioMsgGetData(msg, static_cast<u32>(msg->sdwParam2));
}

// A site index of a message word: above 29 (or past 32 bits) is refused.
bool SiteIndexOf(u64 value, u32 *index)
{
    // The comparison comes before the narrowing: 0x100000001 cut to 32 bits would pass as site 1.
    // On refusal *index keeps its former value.
    if (value >= AUD_ENC_SITE_NUM) {
        return false;
    }
    *index = static_cast<u32>(value);
    return true;
}

// The encode channel of a codec port, AUDS_CODEC_CHANNEL_NONE when the
// port names no valid one.
u32 EncChannelOf(u64 port)
{
    // Send handles travel sign-extended (top byte 0xBB): the upper half is
    // either empty or the copy of bit 31.
    const u64 upper = port >> 32;
    // 0x00000000BB000001 and 0xFFFFFFFFBB000001 both pass and name the same port.
    // 0xFFFFFFFF00000001 is refused because bit 31 is clear, and so is an upper half such as 0x1,
    // which is no sign extension.
    if (upper != 0 && (upper != UINT32_MAX || (port & 0x80000000u) == 0)) {
        return AUDS_CODEC_CHANNEL_NONE;
    }
    const u32 channel = AudsCodecStreamCodecChannel(static_cast<u32>(port), AUDS_CODEC_DIRECT_ENCODE);
    // Every invalid outcome is folded into one value, so callers have a single comparison to make.
    return AudsCodecChannelIsValid(channel) != 0 ? channel : AUDS_CODEC_CHANNEL_NONE;
}

// The used site of an encode channel, null when there is none (channel 30
// has no site record).
AudEncSiteInfo *UsedSite(u32 channel)
{
    // A valid codec channel can still lie past the site table, so the bound is tested here before
    // the lookup. Callers working from a port can pass the channel on without a range check of
    // their own.
    if (channel >= AUD_ENC_SITE_NUM) {
        return nullptr;
    }
    AudEncSiteInfo *site = AudEncGetSiteInfo(channel);
    return site != nullptr && site->InUse != 0 ? site : nullptr;
}

// The used site of a site index, for func's lines: null, with the refusal
// in *ret, when the index is out of range or the site unused (the line says
// what failed and names the index label).
AudEncSiteInfo *SiteToSet(u64 value, const char *func, const char *what, const char *label, u32 *ret)
{
    // *ret is written on the two refusals and left alone on success. Callers therefore start it at
    // AUD_ENC_OK and return it when they get null.
    u32 index = 0;
    if (!SiteIndexOf(value, &index)) {
        ENC_ERR("[%s]Invalid SiteIndex[%u]", func, static_cast<u32>(value));
        *ret = AUD_ENC_ERR_PARAM;
        return nullptr;
    }
    AudEncSiteInfo *site = UsedSite(index);
    if (site == nullptr) {
        ENC_ERR("[%s]Site is Unuse, %s Failed! %s[%d]", func, what, label, static_cast<int>(index));
        *ret = AUD_ENC_ERR_NULL;
    }
    return site;
}

// The used site of a site index that has a ZovEVE, for func's lines: null,
// with the refusal in *ret, otherwise.
AudEncSiteInfo *ZovEveSite(u64 value, const char *func, u32 *ret)
{
    // The tests build on each other: range, then use, then the handle, with a different code for
    // each refusal. A non-null result guarantees a non-null zovEveHandle, which the callers pass
    // on without testing it again.
    u32 index = 0;
    if (!SiteIndexOf(value, &index)) {
        ENC_ERR("[%s]Bad Site Index, ulSiteIndex[%d]", func, static_cast<int>(value));
        *ret = AUD_ENC_ERR_PARAM;
        return nullptr;
    }
    AudEncSiteInfo *site = UsedSite(index);
    if (site == nullptr) {
        ENC_ERR("[%s]Site Isn't In Use, ulSiteIndex[%d]", func, static_cast<int>(index));
        *ret = AUD_ENC_ERR_NULL;
        return nullptr;
    }
    if (site->zovEveHandle == nullptr) {
        ENC_ERR("[%s]Site Isn't In Use ZovEVE, ulSiteIndex[%d]", func, static_cast<int>(index));
        *ret = AUD_ENC_ERR_NA;
        return nullptr;
    }
    return site;
}

i32 ZovEveSetTotalDelay(void *handle, u32 delay)
{
    return static_cast<i32>(JVQ_ZovEVE_SetTotalDelay(static_cast<ZovEVEInstance *>(handle), delay));
}

i32 ZovEveRecvPutRtcp(void *handle, const u8 *packet, u32 length)
{
    // The library reports through this how much it consumed. The value goes no further; callers
    // judge the packet by the return code.
    u32 consumed = 0;
    return static_cast<i32>(
        JVQ_ZovEVE_Recv_PutRTCP(static_cast<ZovEVEInstance *>(handle), packet, static_cast<i32>(length), &consumed));
}

// ---- the handlers ----

u32 AudEncAddEncoder(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    const void *data = TakeData(msg, AUD_ENC_INFO_BYTES, nullptr);
    if (data == nullptr) {
        ENC_ERR("Enc Info Is NULL, Add Encoder Failed!");
        return AUD_ENC_ERR_NULL;
    }
    // The record is copied out with memcpy, so reading it does not depend on how the message block
    // is aligned, and the checks and the later call work on the same local values.
    AudEncInfo info;
    memcpy(&info, data, sizeof(info));
    ENC_INFO("[%s]Aud Pro Add Enc Msg, siteIndex[%d] Protocol[%s]", __func__, static_cast<int>(info.siteIndex),
             AudGetProtocolName(info.protocol));
    // This has to precede AudEncGetSiteInfo, which is given the index from the message directly.
    // The info line above is written first, so it also shows an index that is about to be refused.
    if (info.siteIndex >= AUD_ENC_SITE_NUM) {
        ENC_ERR("Bad Site Index, Add Encoder Failed! siteIndex[%d]", static_cast<int>(info.siteIndex));
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *site = AudEncGetSiteInfo(info.siteIndex);
    // The reverse of UsedSite: an encoder can be added just to a site that is not in use. A second
    // add for a running site is refused, which keeps its present encoder; it has to be deleted
    // first.
    if (site->InUse != 0) {
        ENC_ERR("Site Has In Conf, can't Add Enc Again! inUse[%d] siteIndex[%d]", static_cast<int>(site->InUse),
                static_cast<int>(info.siteIndex));
        return AUD_ENC_ERR_PARAM;
    }
    return AudEncAddEncoderProc(&info, site, info.siteIndex);
}

// Puts the null refusal the other handlers have in front of AudEncDelEncoder and returns that
// function's code unchanged.
u32 AudEncDelEncoderRow(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("msg");
        return AUD_ENC_ERR_ALLOC;
    }
    return AudEncDelEncoder(msg);
}

u32 AudEncSetMulMute(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    u32 index = 0;
    if (!SiteIndexOf(msg->sdwParam1, &index)) {
        ENC_ERR("[%s]Invalid Site Index, ulSiteIndex[%d]", __func__, static_cast<int>(msg->sdwParam1));
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *site = UsedSite(index);
    if (site == nullptr) {
        ENC_ERR("[%s]Cur Site Isn't In Use, Set Failed! ulSiteIndex[%d]", __func__, static_cast<int>(index));
        return AUD_ENC_ERR_NULL;
    }
    // The low 32 bits are stored as sent, not reduced to 0 or 1, so code that reads SpkMute should
    // test for nonzero and not compare with 1.
    site->SpkMute = static_cast<u32>(msg->sdwParam2);
    ENC_INFO("Site[%u] Spk Out Quite[%u]", index, site->SpkMute);
    ENC_INFO("[%s]Set Multi Spk Success!!! ulSiteIndex[%d] bSpkMute[%d]", __func__, static_cast<int>(index),
             static_cast<int>(site->SpkMute));
    return AUD_ENC_OK;
}

u32 AudEncProDTMFInfo(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    u32 length = 0;
    const void *data = TakeData(msg, sizeof(AudEncDialHead), &length);
    AudEncDialHead head;
    // head is filled only when there is data. The condition below tests data first, so it does not
    // read an empty head. TakeData has ensured that length covers the head, so the subtraction
    // there cannot wrap: with 10 bytes behind the head, a numLen of 10 passes and 11 is refused.
    if (data != nullptr) {
        memcpy(&head, data, sizeof(head));
    }
    // The digits must lie inside the record.
    if (data == nullptr || head.numLen > length - sizeof(AudEncDialHead)) {
        ENC_ERR("[%s]Invalid Dtmf Dial Num Info.", __func__);
        return AUD_ENC_ERR_NULL;
    }
    if (head.siteIndex >= AUD_ENC_SITE_NUM) {
        ENC_ERR("[%s]Invalid Site Index, Pro Dtmf Info Failed! siteIndex[%d]", __func__,
                static_cast<int>(head.siteIndex));
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *site = UsedSite(head.siteIndex);
    if (site == nullptr) {
        ENC_ERR("[%s]Site Isn't In Use, Pro Dtmf Info Failed! siteIndex[%d]", __func__,
                static_cast<int>(head.siteIndex));
        return AUD_ENC_ERR_NULL;
    }
    // An unknown type is refused before any digits are handed over or a flag is raised. That
    // leaves 0 and 1, which is why the branch below can treat everything but 1 as type 0.
    if (head.enDialUpType > 1) {
        ENC_ERR("[%s]Invalid Dtmf Dial Type, dialUpType[0x%x]", __func__, head.enDialUpType);
        return AUD_ENC_ERR_PARAM;
    }
    ENC_INFO("site[%u] recive a DMTF number, type[%u]", head.siteIndex, head.enDialUpType);
    // The flag is set even when the queue refused the digits.
    if (head.enDialUpType == 1) {
        (void)AudPro2833DtmfInfo(static_cast<const AudDialNumInfo *>(data));
        site->NeedSend2833Pkt = 1;
    } else {
        (void)AudSaveDtmfNo(static_cast<const AudDialNumInfo *>(data));
        site->EncStatus = 1;
    }
    return AUD_ENC_OK;
}

u32 AudEncProSiteEncrypt(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    u32 ret = AUD_ENC_OK;
    // SiteToSet has already logged what failed, so a null site needs no further line here, just
    // its code.
    AudEncSiteInfo *site = SiteToSet(msg->sdwParam1, __func__, "Set Site E nc r  ypt", "ulSiteIndex", &ret);
    if (site == nullptr) {
        return ret;
    }
    // Kept as sent, cut to 32 bits: 2 stays 2, while a value with bits in the upper half alone
    // would be stored as 0.
    site->bRTPEncrypt = static_cast<u32>(msg->sdwParam2);
    ENC_INFO("[%s]Set Site E nc  ry pt Success!!! ulSiteIndex[%d]", __func__, static_cast<int>(msg->sdwParam1));
    return AUD_ENC_OK;
}

u32 AudEncProFecSwitch(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    // The full 64-bit word is tested before anything is narrowed, so every nonzero value counts as
    // on and the site stores exactly 0 or 1.
    const u32 on = msg->sdwParam2 != 0 ? 1u : 0u;
    const u32 port = static_cast<u32>(msg->sdwParam1);
    // This message names its site by codec port, not by site index. The port is resolved to an
    // encode channel, and that channel is then used as the index of the site record.
    const u32 channel = EncChannelOf(msg->sdwParam1);
    if (channel == AUDS_CODEC_CHANNEL_NONE) {
        ENC_ERR("fec switch[%u] for port[0x%x] failed, invalid portId", on, port);
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *site = UsedSite(channel);
    if (site == nullptr) {
        ENC_ERR("encodeChannel[%d] is unuse", static_cast<int>(channel));
        return AUD_ENC_ERR_NULL;
    }
    // This changes bUseFecEnc alone. The mode of the FEC encoder object and the site's bEnableFec
    // are changed through AudEncFecCtrlProc.
    site->bUseFecEnc = on;
    ENC_INFO("fec switch[%u] for port[0x%x] success, encodeChannel[%d]", on, port, static_cast<int>(channel));
    return AUD_ENC_OK;
}

u32 AudEncProHoldStatus(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    u32 ret = AUD_ENC_OK;
    AudEncSiteInfo *site = SiteToSet(msg->sdwParam1, __func__, "Set Enc Site Hold", "siteIndex", &ret);
    if (site == nullptr) {
        return ret;
    }
    // Stored as sent, so any nonzero value has to be read as a hold, not just 1.
    site->HoldEnc = static_cast<u32>(msg->sdwParam2);
    ENC_INFO("Hold Enc, Site[%u] Hold[%u]", static_cast<u32>(msg->sdwParam1), site->HoldEnc);
    return AUD_ENC_OK;
}

u32 AudEncProAACLDPktInfo(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    // The block is asked for at the fixed size of the record. TakeData is not involved here, so
    // the sub id and the length in the message stay as they came.
    const void *data = AudioMsgGetData(msg, sizeof(AudEncAacLdPktInfo));
    if (data == nullptr) {
        ENC_ERR("[%s]Invalid Pkt Info.", __func__);
        return AUD_ENC_ERR_NULL;
    }
    AudEncAacLdPktInfo info;
    memcpy(&info, data, sizeof(info));
    u32 ret = AUD_ENC_OK;
    AudEncSiteInfo *site = SiteToSet(info.siteIndex, __func__, "Set Enc Site Hold", "ulSiteIndex", &ret);
    if (site == nullptr) {
        return ret;
    }
    // Packet info that does not fit the site's current protocol or frame length is ignored and
    // counts as success. The divisor test belongs here too, as it protects the division below.
    if (site->EncProtocol != AUD_ENC_PROT_AACLD || site->SendFrameLen != info.frameLen || info.divisor == 0) {
        return AUD_ENC_OK;
    }
    // The integer division comes first and drops its remainder before the multiplication. With
    // clock 500, divisor 3 and 3 subframes the step is 166 * 3 = 498, not 500. Changing the order
    // would change the time stamps.
    const u32 step = info.clockValue / info.divisor * site->ulSubFrameNum;
    // The offset is read and written atomically so that code on another thread sees either the old
    // or the new value whole. Relaxed order is enough for the word itself, but it publishes no
    // other field of the site along with it.
    const u32 was = __atomic_load_n(&site->TimeStampOffset, __ATOMIC_RELAXED);
    // An unchanged step is neither stored nor logged, so repeated packet info with the same values
    // leaves no trace in the log.
    if (step != was) {
        ENC_INFO("[%s]Update AAC_LD Site[%u] TimeStamp[%u -> %u]", __func__, info.siteIndex, was, step);
        __atomic_store_n(&site->TimeStampOffset, step, __ATOMIC_RELAXED);
    }
    return AUD_ENC_OK;
}

u32 AudSetEncPackTimeLen(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    u32 index = 0;
    if (!SiteIndexOf(msg->sdwParam1, &index)) {
        ENC_ERR("[%s]Bad Site Index, AudSetEncPackTimeLen Failed! ulSiteIndex[%d]", __func__,
                static_cast<int>(msg->sdwParam1));
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *site = UsedSite(index);
    // A site that is not in use counts as success here, without a line, whereas most handlers that
    // look up a site report it as an error.
    if (site == nullptr) {
        return AUD_ENC_OK;
    }
    // EncSampleRate is an index into the rate table, not a value in Hz. It is checked before
    // AudEncSetPackTimeLen goes to work on the site.
    if (site->EncSampleRate > kRateIndexMax) {
        ENC_ERR("[%s]invalid Enc SampleRate,Rate=%u", __func__, site->EncSampleRate);
        return AUD_ENC_ERR_PARAM;
    }
    const u32 ret = AudEncSetPackTimeLen(site, msg->sdwParam2 != 0 ? 1u : 0u);
    if (ret != AUD_ENC_OK) {
        ENC_ERR("[%s]UnSupport Protocol, Get Time Stamp Offset Failed! EncProtocol[0x%x]", __func__,
                site->EncProtocol);
    }
    return ret;
}

u32 AudEncSetTotalDelayPackApp(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    // Read as signed, so words with the top bit set count as negative and are ignored along with
    // 0. This comes before the site lookup: a delay of 0 for a bad site index returns AUD_ENC_OK
    // and logs nothing.
    const i64 delay = static_cast<i64>(msg->sdwParam2);
    if (delay < 1) {
        return AUD_ENC_OK;
    }
    u32 ret = AUD_ENC_OK;
    AudEncSiteInfo *site = ZovEveSite(msg->sdwParam1, __func__, &ret);
    if (site == nullptr) {
        return ret;
    }
    // Counted before the library call, whose result is dropped. The counter thus tells how many
    // delays were passed on, not how many the encoder accepted.
    site->RcvDelayPackAPPCnt++;
    (void)ZovEveSetTotalDelay(site->zovEveHandle, static_cast<u32>(delay));
    return AUD_ENC_OK;
}

u32 AudEncSetTotalDelayBitrate(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    u32 index = 0;
    if (!SiteIndexOf(msg->sdwParam1, &index)) {
        ENC_ERR("[%s]Bad Site Index, ulSiteIndex[%d]", __func__, static_cast<int>(msg->sdwParam1));
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *site = UsedSite(index);
    // The index was checked first, so a bad one is an error even with a delay below 1. A delay
    // below 1 or an unused site ends quietly as success.
    if (static_cast<i64>(msg->sdwParam2) < 1 || site == nullptr) {
        return AUD_ENC_OK;
    }
    if (site->zovEveHandle == nullptr) {
        ENC_ERR("[%s]Site Isn't In Use ZovEVE, ulSiteIndex[%d]", __func__, static_cast<int>(index));
        return AUD_ENC_ERR_NA;
    }
    site->RecvDelayBitrateCnt++;
    return AUD_ENC_OK;
}

// Site (sdwParam1) word set to sdwParam2; func and label name the caller
// and its index in the lines.
u32 SetSiteInputWord(const AudioMsg *msg, const char *func, const char *label, u32 AudEncSiteInfo::*field)
{
    u32 index = 0;
    if (!SiteIndexOf(msg->sdwParam1, &index)) {
        ENC_ERR("[%s]Bad Site Index! %s[%d]", func, label, static_cast<int>(msg->sdwParam1));
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *site = UsedSite(index);
    if (site == nullptr) {
        ENC_ERR("[%s]Site Isn't In Use! %s[%d]", func, label, static_cast<int>(index));
        return AUD_ENC_ERR_NULL;
    }
    // The caller picks the word through a pointer to member, so the checks and the error lines
    // exist once. It works for u32 members of the site record; the value is cut to 32 bits and not
    // otherwise limited.
    site->*field = static_cast<u32>(msg->sdwParam2);
    return AUD_ENC_OK;
}

u32 AudEncProInPutChannelGain(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    // The signed form serves the two log lines. SetSiteInputWord stores the same bits as u32, so a
    // gain of -6 lies in inputGain as 0xFFFFFFFA and has to be cast back to signed by its reader.
    const i32 gain = static_cast<i32>(msg->sdwParam2);
    ENC_INFO("[%s]got input channel gain:[%d]", __func__, gain);
    ENC_INFO("ulSiteIndex [%d], lGainVal [%d]", static_cast<int>(msg->sdwParam1), gain);
    return SetSiteInputWord(msg, __func__, "ulSiteIndex", &AudEncSiteInfo::inputGain);
}

u32 AudEncProChannelMute(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    // Logged before the site is checked, so this line alone does not show that the mute was
    // applied; a refused one is followed by an error line.
    ENC_INFO("muteSiteIndex [%d], mute [%d]", static_cast<int>(msg->sdwParam1), static_cast<int>(msg->sdwParam2));
    return SetSiteInputWord(msg, __func__, "muteSiteIndex", &AudEncSiteInfo::inputMute);
}

u32 AudsENCSetSampleRateAndFrameLen(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    const u64 rate = msg->sdwParam1;
    const u64 mode = msg->sdwParam2;
    // Of the eight rates in kRateHz just indexes 1 and 5, 16000 and 48000 Hz, are accepted. Both
    // words are compared in 64 bits, which makes them valid subscripts for the tables below.
    if ((rate != kRate16k && rate != kRate48k) || mode >= kFrameLenModes) {
        ENC_ERR("[%s]Auds EncTask Get Sample Num Failed!", __func__);
        return AUD_ENC_ERR_PARAM;
    }
    // This record belongs to the encode work as a whole and not to a site, so the message carries
    // no site index and the new frame size is not tied to one encoder.
    AudEncWorkInfo *work = AudEncGetWorkInfo();
    work->sampleRate = static_cast<u32>(rate);
    work->frameLenMode = static_cast<u32>(mode);
    // Multiplying before dividing keeps the result exact: 48000 * 10 / 1000 = 480 samples and
    // 16000 * 8 / 1000 = 128. The largest product, 480000, is far from overflowing 32 bits. Mode 2
    // gives 0 samples.
    work->frameSamples = kRateHz[rate] * kFrameMs[mode] / 1000u;
    ENC_INFO("Enc Sample Rate And FrameLen Changed , Sample Rate Mode[%d] ,FrameLen Mode[%d] SampleNum[%d]",
             static_cast<int>(work->sampleRate), static_cast<int>(work->frameLenMode),
             static_cast<int>(work->frameSamples));
    return AUD_ENC_OK;
}

u32 AudsEncProRemotePacketLossMsg(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    // The master forwards its whole loss report; its first two words are
    // the site and the loss.
    const void *data = DataAtLeast(msg, sizeof(AudEncRemoteLoss));
    AudEncRemoteLoss loss;
    // loss stays unfilled when the block is too short. AudEncSetFec then gets a null pointer in
    // its place, and the code it returns for that becomes the handler's result.
    if (data != nullptr) {
        memcpy(&loss, data, sizeof(loss));
    }
    const u32 ret = AudEncSetFec(data != nullptr ? &loss : nullptr);
    if (ret != AUD_ENC_OK) {
        ENC_ERR("[%s]set enc fec for remote packet loss msg failed, ret[0x%x]", __func__, ret);
    }
    return ret;
}

u32 AudEncProStreamLoop(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    const u32 srcPort = static_cast<u32>(msg->sdwParam1);
    const u32 dstPort = static_cast<u32>(msg->sdwParam2);
    const u32 encChannel = EncChannelOf(msg->sdwParam1);
    u32 decChannel = AUDS_CODEC_CHANNEL_NONE;
    // The decode port has to fit 32 bits. The sign-extended form EncChannelOf accepts for the
    // source is not taken here; such a port leaves decChannel at AUDS_CODEC_CHANNEL_NONE.
    if (msg->sdwParam2 <= UINT32_MAX) {
        decChannel = AudsCodecStreamCodecChannel(dstPort, AUDS_CODEC_DIRECT_DECODE);
    }
    if (encChannel == AUDS_CODEC_CHANNEL_NONE || AudsCodecChannelIsValid(decChannel) == 0) {
        ENC_ERR("invalid srcPort[0x%x] encodeChannel[%d] or dstPort[0x%x] decodeChannel[%d]", srcPort,
                static_cast<int>(encChannel), dstPort, static_cast<int>(decChannel));
        return AUD_ENC_ERR_PARAM;
    }
    // The whole sub id is the switch, its high byte included, since this handler does not run the
    // message through TakeData.
    const u32 set = msg->uwSubMsgID != 0 ? 1u : 0u;
    // The record is fetched without UsedSite, so a loop can be set or cleared on a site whose
    // encoder has not been added. A valid channel past the site table has no record and is
    // refused.
    AudEncSiteInfo *site = encChannel < AUD_ENC_SITE_NUM ? AudEncGetSiteInfo(encChannel) : nullptr;
    if (site == nullptr) {
        ENC_ERR("set[%u] dec stream loop failed, get decoder info failed, srcPort[0x%x] encodeChannel[%d] dstPort[0x%x] "
                "decodeChannel[%d]",
                set, srcPort, static_cast<int>(encChannel), dstPort, static_cast<int>(decChannel));
        return AUD_ENC_ERR_NULL;
    }
    // Clearing a loop takes the same path as setting one: it needs a valid destination port too
    // and overwrites loopDstChannel with it.
    site->inLoop = static_cast<u8>(set);
    site->loopDstChannel = decChannel;
    ENC_INFO("set[%u] enc stream loop success, srcPort[0x%x] encodeChannel[%d] dstPort[0x%x] decodeChannel[%d]", set,
             srcPort, static_cast<int>(encChannel), dstPort, static_cast<int>(decChannel));
    return AUD_ENC_OK;
}

u32 AudEncFecCtrlProc(AudEncSiteInfo *site, AudEncFecCtrlInfo *ctrl)
{
    // Filled from the request, which is what a set passes to the encoder. For a get, the values
    // that count are the ones in status after the call.
    AcmFecEncStatus status = {ctrl->fecEnable, ctrl->makeMode};
    auto *fec = static_cast<AcmFecEncObj *>(site->fecEncHandle);
    u32 command = ACM_FEC_CMD_GET;
    // The message has its own command codes, which are translated to those of the FEC library.
    // Anything but set or get is refused before the library is called.
    if (ctrl->command == AUD_ENC_FEC_CTRL_SET) {
        command = ACM_FEC_CMD_SET;
    } else if (ctrl->command != AUD_ENC_FEC_CTRL_GET) {
        ENC_ERR("[%s]Invalid Cmd <%#x>", __func__, ctrl->command);
        return AUD_ENC_ERR_NULL;
    }
    const u32 ret = AcmFec_EncCtrl(fec, command, &status);
    if (ret != ACM_FEC_OK) {
        ENC_ERR("[%s]AcmFec_EncCtrl() Failed. lRet<%d>", __func__, static_cast<int>(ret));
        return AUD_ENC_ERR_FEC;
    }
    // Reached only after the library succeeded. A get fills the request record, which
    // AudEncFecCtrl copies back to the message; a set updates the site's two words, so they change
    // only when the encoder object took the new mode.
    if (command == ACM_FEC_CMD_GET) {
        ctrl->fecEnable = status.mode;
        ctrl->makeMode = status.makeMode;
    } else {
        site->bEnableFec = ctrl->fecEnable;
        site->FecMakeMode = ctrl->makeMode;
    }
    return AUD_ENC_OK;
}

u32 AudEncFecCtrl(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    // Not const like in the other handlers, because the answer is written back into this block at
    // the end.
    void *data = TakeData(msg, sizeof(AudEncFecCtrlInfo), nullptr);
    if (data == nullptr) {
        ENC_ERR("[%s]pstMsg->sdwParam1 is NULL", __func__);
        return AUD_ENC_ERR_NULL;
    }
    AudEncFecCtrlInfo ctrl;
    memcpy(&ctrl, data, sizeof(ctrl));
    u32 ret = AUD_ENC_OK;
    AudEncSiteInfo *site = SiteToSet(ctrl.siteIndex, __func__, "Fec Ctrl", "ulSiteIndex", &ret);
    if (site == nullptr) {
        return ret;
    }
    // AudEncFecCtrlProc hands the handle to the FEC library without a test of its own, so it has
    // to be known to be set before that call.
    if (site->fecEncHandle == nullptr) {
        ENC_ERR("[%s]AcmFecEncHndl is NULL, Fec Ctrl Failed! ulSiteIndex[%d]", __func__,
                static_cast<int>(ctrl.siteIndex));
        return AUD_ENC_ERR_NULL;
    }
    ret = AudEncFecCtrlProc(site, &ctrl);
    if (ret != AUD_ENC_OK) {
        ENC_ERR("enc fec ctrl failed, ret:0x%x", ret);
        return ret;
    }
    // The sender finds the result of a get in its own data block. For a set the bytes written are
    // the ones it sent, and after a failure the block is not touched.
    memcpy(data, &ctrl, sizeof(ctrl));
    return AUD_ENC_OK;
}

u32 AudEncProChannelGain(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    const u32 level = static_cast<u32>(msg->sdwParam2);
    const u32 port = static_cast<u32>(msg->sdwParam1);
    const u32 channel = EncChannelOf(msg->sdwParam1);
    if (channel == AUDS_CODEC_CHANNEL_NONE) {
        ENC_ERR("Enc Pro ChannelGain[%u] for port[0x%x]->encodeChannel[0x%x] failed, invalid portId", level, port,
                channel);
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *site = UsedSite(channel);
    if (site == nullptr) {
        ENC_ERR("encodeChannel[%d] is unuse", static_cast<int>(channel));
        return AUD_ENC_ERR_NULL;
    }
    ENC_INFO("encodeChannel[%d], gain[%d]", static_cast<int>(channel), static_cast<int>(level));
    site->volumeGainLevel = level;
    // Level 0 is handled apart because log10(0) is minus infinity. It yields 0 dB and unity gain,
    // so it means no change in volume and not silence.
    if (level == 0) {
        site->volumeGainDB = 0.0f;
        site->volumeGainValue = AUD_GAIN_Q13_UNITY;
        return AUD_ENC_OK;
    }
    // Level 50 is the neutral point with 0 dB. Level 100 gives about 6.02 dB and level 25 about
    // -6.02 dB. The divisor 50.0 keeps the division out of integer arithmetic.
    site->volumeGainDB = static_cast<float>(20.0 * log10(level / 50.0));
    // Levels above 100 are never applied; their Q13 value (which would not
    // fit 32 bits for the largest levels) stays unity.
    if (level > AUD_ENC_GAIN_LEVEL_MAX) {
        site->volumeGainValue = AUD_GAIN_Q13_UNITY;
        return AUD_ENC_OK;
    }
    // The cast drops the fraction toward zero, so the applied gain moves in whole decibels: level
    // 100 becomes 6 dB, level 40 goes from about -1.94 to -1 dB, and level 45 from about -0.92 to
    // 0 dB. volumeGainDB keeps the exact figure.
    const i32 wholeDb = static_cast<i32>(site->volumeGainDB);
    site->volumeGainValue = static_cast<u32>(AudioGetGainValQ13(static_cast<float>(wholeDb)));
    return AUD_ENC_OK;
}

// A site's on/off word from (port, on); errName and infoName as the two
// messages spell them in their lines.
u32 SetSiteSwitch(AudioMsg *msg, const char *errName, const char *infoName, u32 AudEncSiteInfo::*field)
{
    // The two handlers that use this forward their message unchecked, so the null test has to be
    // made here.
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    const u32 on = static_cast<u32>(msg->sdwParam2);
    const u32 port = static_cast<u32>(msg->sdwParam1);
    const u32 channel = EncChannelOf(msg->sdwParam1);
    if (channel == AUDS_CODEC_CHANNEL_NONE) {
        ENC_ERR("Enc Pro %s[%d] for port[0x%x]->encodeChannel[0x%x] failed, invalid portId", errName,
                static_cast<int>(on), port, channel);
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *site = UsedSite(channel);
    if (site == nullptr) {
        ENC_ERR("encodeChannel[%d] is unuse", static_cast<int>(channel));
        return AUD_ENC_ERR_NULL;
    }
    ENC_INFO("encodeChannel[%d], %s[%d]", static_cast<int>(channel), infoName, static_cast<int>(on));
    // The word is stored as sent and not reduced to 0 or 1; readers should test it for nonzero.
    site->*field = on;
    return AUD_ENC_OK;
}

u32 AudEncProVolumeEnable(AudioMsg *msg)
{
    return SetSiteSwitch(msg, "VolumeEnable", "VolumeEnable", &AudEncSiteInfo::volumeEnable);
}

u32 AudEncProDoaEnable(AudioMsg *msg)
{
    return SetSiteSwitch(msg, "DoaEnable", "doaEnable", &AudEncSiteInfo::doaEnable);
}

u32 AudSetEncZovEveMinRate(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    const u32 minRate = static_cast<u32>(msg->sdwParam2);
    const u32 port = static_cast<u32>(msg->sdwParam1);
    const u32 channel = EncChannelOf(msg->sdwParam1);
    if (channel == AUDS_CODEC_CHANNEL_NONE) {
        ENC_ERR("Enc Pro for port[0x%x]->siteIndex[0x%x] failed, invalid portId minRate:%u", port, channel, minRate);
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *site = UsedSite(channel);
    if (site == nullptr) {
        ENC_ERR("siteIndex[%d] is unuse", static_cast<int>(channel));
        return AUD_ENC_ERR_NULL;
    }
    if (site->zovEveHandle == nullptr) {
        ENC_ERR("siteIndex[%d] zovEve not support", static_cast<int>(channel));
        return AUD_ENC_ERR_NA;
    }
    ENC_INFO("user set siteIndex[%d] zovEve minRate:%u", static_cast<int>(channel), minRate);
    // An exact match on the full word: 24 selects the range 24000 to 300000, and every other
    // value, 0 or 30 for example, selects 7000 to 120000. The requested number itself is not used
    // as a rate.
    const bool high = msg->sdwParam2 == kZovEveHighMinKbps;
    site->AudEncZovEVEParams.minRate = high ? kZovEveHighMin : kZovEveLowMin;
    site->AudEncZovEVEParams.maxRate = high ? kZovEveHighMax : kZovEveLowMax;
    // The new range is already in the site's parameters at this point and is applied by this call.
    // If that fails, AudEncZovEVEUnInit is called for the channel, so this refusal, unlike the
    // ones above, comes after the site was changed.
    if (AudEncZovEVEInitParam(channel, &site->AudEncZovEVEParams) != 0) {
        AudEncZovEVEUnInit(channel);
        return AUD_ENC_ERR_FETCH;
    }
    return AUD_ENC_OK;
}

u32 AudEncProOutStreamStart(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    const u32 port = static_cast<u32>(msg->sdwParam1);
    const u32 channel = EncChannelOf(msg->sdwParam1);
    AudsCodecSiteUser *user = AudsCodecGetSiteUser(channel, AUDS_CODEC_DIRECT_ENCODE);
    // A port without a user record, or one not in use, ends as success without a line. The acquire
    // load makes what was written before InUsed was released visible here.
    if (user == nullptr || __atomic_load_n(&user->InUsed, __ATOMIC_ACQUIRE) == 0) {
        return AUD_ENC_OK;
    }
    const u8 start = msg->sdwParam2 != 0 ? 1u : 0u;
    // The counters are cleared before Start is stored with release order, so a thread that reads
    // the new Start with acquire order also sees them at zero. Moving the store up would let it
    // count on old values.
    user->StartCnt = 0;
    user->PutSuccess = 0;
    user->PutFailed = 0;
    __atomic_store_n(&user->Start, start, __ATOMIC_RELEASE);
    // The switch task gets a message of the same id, but with the encode channel in place of the
    // port and the start word reduced to 0 or 1. All other fields are zero.
    AudioMsg out = {};
    out.msgId = MSG_OUT_STREAM_START;
    out.sdwParam1 = channel;
    out.sdwParam2 = start;
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDAM, AUD_TASK_AUDSWH, &out, 0);
    // A failed send is logged and nothing more: Start keeps its new value and the handler still
    // returns AUD_ENC_OK.
    if (ret != 0) {
        ENC_ERR("[%s]send stream start to swh failed, ret:0x%x", __func__, ret);
    }
    ENC_INFO("set enc stream start[%u] success, portId[0x%x]", static_cast<u32>(start), port);
    return AUD_ENC_OK;
}

// The array size comes from the header, so the two have to be changed together. Too many rows do
// not compile; too few leave zeroed rows at the end, with id 0 and a null handler, which the
// dispatch tests for.
const CtrlRow g_encCtrlMsgProc[AUD_ENC_CTRL_MSG_ROWS] = {
    {MSG_ADD_ENCODER, AudEncAddEncoder},
    {MSG_DEL_ENCODER, AudEncDelEncoderRow},
    {MSG_CHAN_MIC_MUTE, AudEncSetMulMute},
    {MSG_AUTH_DTMF_NO, AudEncProDTMFInfo},
    {MSG_NOTIFY_SITE_ENCRYPE, AudEncProSiteEncrypt},
    {MSG_FEC_SWITCH, AudEncProFecSwitch},
    {MSG_ENC_HOLD, AudEncProHoldStatus},
    {MSG_AAC_LD_PKT_INFO, AudEncProAACLDPktInfo},
    {MSG_ENC_PACK_TIMELEN, AudSetEncPackTimeLen},
    {MSG_TOTAL_DELAY_PACKAPP, AudEncSetTotalDelayPackApp},
    {MSG_TOTAL_DELAY_BITRATE, AudEncSetTotalDelayBitrate},
    {MSG_INPUT_CHANNEL_GAIN, AudEncProInPutChannelGain},
    {MSG_CHANNEL_MUTE, AudEncProChannelMute},
    {MSG_SET_SAMPLERATE_AND_FRAMELEN, AudsENCSetSampleRateAndFrameLen},
    {MSG_REMOTE_PKT_LOSS, AudsEncProRemotePacketLossMsg},
    {MSG_STREAM_LOOP, AudEncProStreamLoop},
    {MSG_FEC_ENC_CTRL, AudEncFecCtrl},
    {MSG_SET_ENC_SEND_GAIN, AudEncProChannelGain},
    {MSG_VOLUME_ENABLE, AudEncProVolumeEnable},
    {MSG_DOA_ENABLE, AudEncProDoaEnable},
    {MSG_SET_ZOVEVE_MIN_RATE, AudSetEncZovEveMinRate},
    {MSG_OUT_STREAM_START, AudEncProOutStreamStart},
};

} // namespace

extern "C" {

void AudEncDelAllSites(void)
{
    // Runs over every index without looking at InUse, so AudEncReleaseSite is also called for
    // sites that hold no encoder.
    for (u32 siteIndex = 0; siteIndex < AUD_ENC_SITE_NUM; siteIndex++) {
        AudEncReleaseSite(siteIndex);
    }
}

// AUD_ENG_OK means that a handler was found and run, not that it succeeded; its failures show in
// the log. An id that is not in the table gives AUD_ENG_ERR_STEP_2, so the caller can tell the two
// cases apart.
u32 AudEncProCtrlMsg(AudioMsg *msg)
{
    if (msg == nullptr) {
        return AUD_ENG_ERR_NULL_HANDLE;
    }
    for (const CtrlRow &row : g_encCtrlMsgProc) {
        if (row.msgId == msg->msgId) {
            if (row.handler == nullptr) {
                return AUD_ENG_ERR_NULL_HANDLE;
            }
            (void)row.handler(msg);
            return AUD_ENG_OK;
        }
    }
    return AUD_ENG_ERR_STEP_2;
}

// This entry is not a row of the table, so its caller does get the result. The record is a head
// followed by the packet, and the site needs a ZovEVE encoder to take it.
u32 AudRecvRtcpMsg(AudioMsg *msg)
{
    if (msg == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    u32 length = 0;
    const void *data = TakeData(msg, sizeof(AudEncRtcpHead), &length);
    if (data == nullptr) {
        ENC_NULL("pstStream");
        return AUD_ENC_ERR_NULL;
    }
    AudEncRtcpHead head;
    memcpy(&head, data, sizeof(head));
    u32 ret = AUD_ENC_OK;
    AudEncSiteInfo *site = ZovEveSite(head.siteIndex, __func__, &ret);
    if (site == nullptr) {
        return ret;
    }
    // The packet must lie inside the record.
    if (head.length > length - sizeof(head)) {
        // length excludes the padding and is at least the size of the head, so the subtraction in
        // the test cannot wrap. The check keeps the library from reading past the record.
        ENC_ERR("[%s]rtcp length[%u] over the record[%u], ulSiteIndex[%d]", __func__, head.length, length,
                static_cast<int>(head.siteIndex));
        return AUD_ENC_ERR_LENGTH;
    }
    // Counted once the record has passed its checks and before the packet is parsed, so parse
    // errors are included: 10 packets with 2 failures give 10 here and 2 in ParseErrRtcpCnt.
    // Refused records appear in neither counter.
    site->RecvRtcpCnt++;
    // The packet is read in place, directly behind the head in the message's block, and is not
    // copied first.
    const i32 put = ZovEveRecvPutRtcp(site->zovEveHandle, static_cast<const u8 *>(data) + sizeof(head), head.length);
    if (put != 0) {
        site->ParseErrRtcpCnt++;
        ENC_ERR("[%s]JVQ_ZovEVE_Recv_PutRTCP Failed! lRet:[%d] ulSiteIndex[%d]", __func__, static_cast<int>(put),
                static_cast<int>(head.siteIndex));
        return AUD_ENC_ERR_FETCH;
    }
    return AUD_ENC_OK;
}

} // extern "C"
