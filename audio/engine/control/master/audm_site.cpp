/*
 * The master's codec channels and sites: the two channel tables, protocol
 * selection, the site table whose directions open with MSG_ADD_ENCODER and
 * MSG_ADD_DECODER and close with the delete messages, the encode status,
 * the 3A work mode and the loop payload-type tables that follow the sites.
 * The messages go to the master's own queue, whose conference routing
 * forwards them to the codec cpu.
 *
 * Everything runs on the AUDMCTRL thread.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aud_common.h"
#include "auds_aitask_state.h"
#include "audm_ctrl_internal.h"
#include "audm_site.h"

namespace {

// Keeps the send and receive channels and turns a codec setting into messages that open or close a
// site. Setting a codec copies its words into the channel record, builds an add-site parameter
// block, picks the protocol from codec type and bit rate, and posts the encoder or decoder
// message. A channel number doubles as its site index, so g_channels, g_audConfSiteInfo and
// g_deletesPending share one numbering, with 1 as the lowest number handed out. A channel must be
// created before its codec is set, and each direction of a site must be closed before it can be
// opened again.
struct ProtocolRow {
    u32 protocol;
    u32 bitRate; /* kbit/s, AUD_PROTOCOL_ANY_RATE for any */
    u32 codecType;
};

// First match wins. The G.722 and G.722.1C rates share the codec type of
// their base protocol.
const ProtocolRow kProtocolTable[AUD_PROTOCOL_NUM] = {
    {PROTOCOL_G711U, 64, PROTOCOL_G711U},
    {PROTOCOL_G711A, 64, PROTOCOL_G711A},
    {PROTOCOL_G722_48K, 48, PROTOCOL_G722_48K},
    {PROTOCOL_G722_56K, 56, PROTOCOL_G722_48K},
    {PROTOCOL_G722_64K, 64, PROTOCOL_G722_48K},
    {PROTOCOL_G7231, AUD_PROTOCOL_ANY_RATE, PROTOCOL_G7231},
    {PROTOCOL_G728, AUD_PROTOCOL_ANY_RATE, PROTOCOL_G728},
    {PROTOCOL_G729, AUD_PROTOCOL_ANY_RATE, PROTOCOL_G729},
    {PROTOCOL_G729A, AUD_PROTOCOL_ANY_RATE, PROTOCOL_G729A},
    {PROTOCOL_AAC_LD, AUD_PROTOCOL_ANY_RATE, PROTOCOL_AAC_LD},
    {PROTOCOL_AAC_LC, AUD_PROTOCOL_ANY_RATE, PROTOCOL_AAC_LC},
    {PROTOCOL_QZA_LD, AUD_PROTOCOL_ANY_RATE, PROTOCOL_QZA_LD},
    {PROTOCOL_AMR, AUD_PROTOCOL_ANY_RATE, PROTOCOL_AMR},
    {PROTOCOL_G7221_C, AUD_PROTOCOL_ANY_RATE, PROTOCOL_G7221_C},
    {PROTOCOL_G7221_B24, 24, PROTOCOL_G7221_C},
    {PROTOCOL_G7221_B32, 32, PROTOCOL_G7221_C},
    {PROTOCOL_G719, AUD_PROTOCOL_ANY_RATE, PROTOCOL_G719},
    {PROTOCOL_OPUS, AUD_PROTOCOL_ANY_RATE, PROTOCOL_OPUS},
    {PROTOCOL_PCM, AUD_PROTOCOL_ANY_RATE, PROTOCOL_PCM},
};

// The master's protocol names (its log lines and site texts).
const char *const kProtocolNames[AUD_PROTOCOL_NUM + 1] = {
    "PROTOCOL_G711U",    "PROTOCOL_G711A",     "PROTOCOL_G722_48K",  "PROTOCOL_G722_56K", "PROTOCOL_G722_64K",
    "PROTOCOL_G7231",    "PROTOCOL_G728",      "PROTOCOL_G729",      "PROTOCOL_G729A",    "PROTOCOL_AAC_LD",
    "PROTOCOL_AAC_LC",   "PROTOCOL_QZA_LD",    "PROTOCOL_AMR",       "PROTOCOL_G7221_C",  "PROTOCOL_G7221_B24",
    "PROTOCOL_G7221_B32", "PROTOCOL_G719",     "PROTOCOL_OPUS",      "PROTOCOL_PCM",      "PROTOCOL_BUTT",
};

// M_CAUL_AUD_CONF_DFT_SEND_PT and M_CAUL_AUD_CONF_DFT_RCV_PT are identical.
const u32 kDefaultPt[AUD_PROTOCOL_NUM] = {0, 8, 9, 9, 9, 4, 15, 18, 18, 98, 99, 111, 113, 102, 102, 102, 88, 116, 0};

// Copied whole into a send channel's record when the codec's zovEveFlag is set, and passed on from
// there to the encoder.
const u32 kZovEveSend[AUDM_ZOVEVE_WORDS] = {1, 64000, 7000, 120000, 320, 320, 0, 10, 0, 0};

const char *const kDirectNames[AUDM_SITE_DIRECT_NUM] = {"send", "recv"};

constexpr u32 kFecFlagOn = 2;
constexpr u32 kFecFlagV3 = 3;
constexpr u32 kAiCmdLinkedMicNum = 23;
// The HAL command reports success with this value rather than 0, so its result must be compared
// with it explicitly.
constexpr u32 kAiCmdOk = 0xF100;

// Guarded by the AUDMCTRL thread.
AudmChannelInfo *g_channels[AUDM_SITE_DIRECT_NUM][AUDM_SITE_NUM];
// Posted deletes not handled yet, per channel; atomic words.
u32 g_deletesPending[AUDM_SITE_DIRECT_NUM][AUDM_SITE_NUM];
// Indexed by site, which equals the channel number. Both directions share one entry, each with its
// own open flag.
AudmConfSiteInfo g_audConfSiteInfo[AUDM_SITE_NUM];
// Indexed by protocol and starting with the values of kDefaultPt. Opening a send site may
// overwrite one entry, and closing one copies the defaults back.
u32 g_audConfLoopSendPt[AUD_PROTOCOL_NUM] = {0, 8, 9, 9, 9, 4, 15, 18, 18, 98, 99, 111, 113, 102, 102, 102, 88, 116, 0};
u32 g_audConfLoopRcvPt[AUD_PROTOCOL_NUM] = {0, 8, 9, 9, 9, 4, 15, 18, 18, 98, 99, 111, 113, 102, 102, 102, 88, 116, 0};

const char *DirectName(u32 direction)
{
    return direction < AUDM_SITE_DIRECT_NUM ? kDirectNames[direction] : "unknown";
}

bool IsG7221C(u32 protocol)
{
    return protocol >= PROTOCOL_G7221_C && protocol <= PROTOCOL_G7221_B32;
}

u32 FecOn(u32 fecFlag)
{
    // Only flag value 2 turns FEC on; every other value, 3 included, gives 0.
    return fecFlag == kFecFlagOn ? 1u : 0u;
}

u32 FecVersion(u32 fecFlag)
{
    // Flag value 3 selects version 3 and everything else version 2, so the version is also set
    // when FEC is off.
    return fecFlag == kFecFlagV3 ? 3u : 2u;
}

void CopyCodecWords(AudmCodecBlock *block, const AudCodecInfo *info, bool withZovEve)
{
    // Clearing first means that a block filled without withZovEve holds 0 in zovEveFlag rather
    // than the value of an earlier codec.
    memset(block, 0, sizeof(*block));
    block->payloadType = info->payloadType;
    block->sampleFreq = info->sampleFreq;
    block->channels = info->channels;
    block->bitRate = info->bitRate;
    block->fecFlag = info->fecFlag;
    if (withZovEve) {
        block->zovEveFlag = info->zovEveFlag;
    }
    block->aacLdSubFrameNum = info->aacLdSubFrameNum;
    block->aacLdPktMode = info->aacLdPktMode;
    block->aacLdLatmBand = info->aacLdLatmBand;
    block->aacLdBrMode = info->aacLdBrMode;
    block->aacLdWinType = info->aacLdWinType;
    block->g7221CCodeMode = info->g7221CCodeMode;
}

// The add-site parameters common to both directions.
void FillAddSiteParam(AudmAddSiteParam *param, u32 channel, const AudmCodecBlock *block, u32 redPt)
{
    // Fields that only one direction uses, such as rcvMarker and zovEve, stay 0 unless the caller
    // sets them after this call.
    memset(param, 0, sizeof(*param));
    param->channel = channel;
    param->siteIndex = channel;
    param->channel2 = channel;
    param->payloadType = block->payloadType;
    // From bit/s to the kbit/s used by kProtocolTable: 64000 becomes 64. The division drops any
    // remainder, so 56500 becomes 56.
    param->bitRate = block->bitRate / 1000u;
    param->one = 1;
    // Both protocols start as PROTOCOL_BUTT, and the caller then sets the one for its direction.
    // The other stays invalid, so the validity check refuses it if it is used by mistake.
    param->encProtocol = PROTOCOL_BUTT;
    param->decProtocol = PROTOCOL_BUTT;
    param->sampleRateIndex = AudGetSampleRateNumber(block->sampleFreq);
    param->channels = block->channels;
    param->aacLdPktMode = EnumTranslatePktModeJVQ2Audio(block->aacLdPktMode);
    param->aacLdLatmBand = EnumTranslateLatmJVQ2Audio(block->aacLdLatmBand);
    param->aacLdObjectType = AUDM_AACLD_OBJECT_TYPE;
    param->aacLdSubFrameNum = block->aacLdSubFrameNum;
    param->aacLdWinType = EnumTranslateWinTypeJVQ2Audio(block->aacLdWinType);
    param->aacLdBrMode = EnumTranslateBrModeJVQ2Audio(block->aacLdBrMode);
    param->g7221CCodeMode = EnumTranslateG7221CCodeModeJVQ2Audio(block->g7221CCodeMode);
    param->sendFecOn = FecOn(block->fecFlag);
    param->sendFecPayloadType = AUDM_FEC_PT;
    param->rcvFecOn = FecOn(block->fecFlag);
    param->rcvFecPayloadType = AUDM_FEC_PT;
    param->fecVersion = FecVersion(block->fecFlag);
    param->redPayloadType = redPt;
}

// A failed post is only logged, so opening or closing a site does not fail because of it.
void PostEncodeStatus(u32 status)
{
    u32 ret = AudmSitePost(AUD_TASK_AUDMCTRL, MSG_ENCODE_STATUS, 0, status, 0);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("broadcast encode status[%u] msg[%u] failed, ret:0x%x", status, static_cast<u32>(MSG_ENCODE_STATUS),
                 ret);
    }
}

// Status 0 goes out only when no other site still sends.
void PostEncodeStatusOff(void)
{
    // The caller must clear its own sendOpen first, or the scan would find the closing site itself
    // and keep the status on.
    for (u32 site = 1; site <= AUDM_SITE_MAX_INDEX; site++) {
        if (g_audConfSiteInfo[site].sendOpen != 0) {
            AUDM_LOG("encode channel[%d] in using, keep encode status", static_cast<int>(site));
            return;
        }
    }
    PostEncodeStatus(0);
}

// Opens the sending direction: checks, fills the encoder record, posts it, then sets the work mode
// and the encode status. A refused open or a failed post returns AUDM_SITE_FAIL.
u32 OpenSendSite(const AudmAddSiteParam *param)
{
    AudmConfSiteInfo *site = &g_audConfSiteInfo[param->siteIndex];
    if (site->sendOpen != 0) {
        AUDM_ERR("Err. Out-Direction Chn is already Open.~!  ");
        return AUDM_SITE_FAIL;
    }
    // This also stops PROTOCOL_BUTT, which AudGetAudioProtocolNum returns when no row matches,
    // before the protocol is used as an index into the loop table.
    if (!AudConfIsValidSiteProtocol(param->encProtocol)) {
        AUDM_ERR("invalid enc protocol(%s) ~!", AudmProtocolName(param->encProtocol));
        return AUDM_SITE_FAIL;
    }
    site->channel = param->channel;
    site->siteIndex = param->siteIndex;
    AudmEncoderInfo *enc = &site->enc;
    enc->one = 1;
    enc->payloadType = param->payloadType;
    enc->fecOn = param->sendFecOn;
    enc->fecPayloadType = param->sendFecPayloadType;
    enc->fecVersion = param->fecVersion;
    enc->zovEveOn = param->zovEveOn;
    enc->redPayloadType = param->redPayloadType;
    enc->loopWord = 0;
    enc->protocol = param->encProtocol;
    enc->sampleRateIndex = param->sampleRateIndex;
    enc->channels = param->channels;
    enc->bitRate = param->bitRate;
    enc->zero = 0;
    // These words are written for AAC-LD only. Under another protocol they keep what an earlier
    // open of this site left in the record.
    if (param->encProtocol == PROTOCOL_AAC_LD) {
        enc->aacLdObjectType = param->aacLdObjectType;
        enc->aacLdSubFrameNum = param->aacLdSubFrameNum;
        enc->aacLdWinType = param->aacLdWinType;
        enc->aacLdPktMode = param->aacLdPktMode;
        enc->aacLdLatmBand = param->aacLdLatmBand;
        enc->aacLdBrMode = param->aacLdBrMode;
    }
    if (IsG7221C(param->encProtocol)) {
        enc->g7221CCodeMode = param->g7221CCodeMode;
    }
    memcpy(enc->zovEve, param->zovEve, sizeof(enc->zovEve));
    // Protocols with a constant payload type keep their table entry. Opening AAC-LD with payload
    // type 105 changes its entry from 98 to 105, while G.722 at 64 kbit/s stays at 9 whatever was
    // passed.
    if (!AudConfIsConstPtProtocol(param->encProtocol)) {
        g_audConfLoopSendPt[param->encProtocol] = param->payloadType;
    }

    // The message carries a copy of the encoder record together with the site index, so it has to
    // be built after all the fields above are set.
    AudmAddEncoderMsg add = {param->siteIndex, *enc};
    u32 ret = AudmSitePostData(AUD_TASK_AUDMCTRL, MSG_ADD_ENCODER, 0, &add, sizeof(add));
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("Transfer add encoder msg failed, return[%d]\r\n", static_cast<int>(ret));
        return AUDM_SITE_FAIL;
    }
    AUDM_LOG("[%s]AddEnc: site[%u] encPrtl[%s] chn[%u] ok. ", __func__, param->siteIndex,
             AudmProtocolName(param->encProtocol), param->channel);
    // The work mode depends on the number of channels being sent. A failure is logged and the site
    // still opens.
    ret = AudConfSet3AWorkMode(param->channels);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("AudConfSet3AWorkMode faied, reurn[%d]", static_cast<int>(ret));
    }
    PostEncodeStatus(1);
    // Set only once the encoder message was accepted, so after a failed post the same site can be
    // opened again.
    site->sendOpen = 1;
    return AUD_ENG_OK;
}

// Receiving counterpart of OpenSendSite. It has its own open flag and decoder record, so one site
// can send and receive independently, and it touches neither the work mode nor the encode status.
u32 OpenRcvSite(const AudmAddSiteParam *param)
{
    AudmConfSiteInfo *site = &g_audConfSiteInfo[param->siteIndex];
    if (site->rcvOpen != 0) {
        AUDM_ERR("Err. In-Direction Chn is already Open.~! ulSiteIndex[%u]", param->siteIndex);
        return AUDM_SITE_FAIL;
    }
    if (!AudConfIsValidSiteProtocol(param->decProtocol)) {
        AUDM_ERR("invalid dec protocol[%s] ~!", AudmProtocolName(param->decProtocol));
        return AUDM_SITE_FAIL;
    }
    site->channel = param->channel;
    site->siteIndex = param->siteIndex;
    AudmDecoderInfo *dec = &site->dec;
    dec->one = 1;
    dec->payloadType = param->payloadType;
    dec->fecOn = param->rcvFecOn;
    dec->fecPayloadType = param->rcvFecPayloadType;
    dec->rcvMarker = param->rcvMarker;
    dec->fecVersion = param->fecVersion;
    dec->zovEveOn = param->zovEveOn;
    dec->redPayloadType = param->redPayloadType;
    dec->protocol = param->decProtocol;
    dec->sampleRateIndex = param->sampleRateIndex;
    dec->channels = param->channels;
    dec->bitRate = param->bitRate;
    // Unlike the send side, the received payload type is recorded for every accepted protocol,
    // those with a constant payload type included.
    g_audConfLoopRcvPt[param->decProtocol] = param->payloadType;
    // The mode is 0 only for AAC-LD at sample rate index 3. AAC-LD at another index, and every
    // other protocol, gets 1.
    dec->payloadMode = (param->decProtocol == PROTOCOL_AAC_LD && param->sampleRateIndex == 3) ? 0u : 1u;
    dec->packTimeMs = 20.0f;
    if (param->decProtocol == PROTOCOL_AAC_LD) {
        dec->aacLdObjectType = param->aacLdObjectType;
        dec->aacLdSubFrameNum = param->aacLdSubFrameNum;
        dec->aacLdWinType = param->aacLdWinType;
        dec->aacLdPktMode = param->aacLdPktMode;
        dec->aacLdLatmBand = param->aacLdLatmBand;
    }
    if (IsG7221C(param->decProtocol)) {
        dec->g7221CCodeMode = param->g7221CCodeMode;
    }
    AUDM_LOG("[%s]siteInfoPtr->decPt:%d!", __func__, static_cast<int>(dec->payloadType));

    AudmAddDecoderMsg add = {param->siteIndex, *dec};
    u32 ret = AudmSitePostData(AUD_TASK_AUDMCTRL, MSG_ADD_DECODER, 0, &add, sizeof(add));
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("AudmTransferMsg fail, return[%d]\r\n", static_cast<int>(ret));
        AUDM_ERR("AudConfAddDecoder fail ret[%d]", static_cast<int>(AUDM_SITE_FAIL));
        return AUDM_SITE_FAIL;
    }
    AUDM_LOG("[%s]AddDec: site[%u] decPrtl[%s] chn[%u], packTimeLen[%f]  ok . ", __func__, param->siteIndex,
             AudmProtocolName(param->decProtocol), param->channel, static_cast<double>(dec->packTimeMs));
    site->rcvOpen = 1;
    return AUD_ENG_OK;
}

}  // namespace

u32 AudmSitePost(u32 src, u32 msgId, u16 sub, u64 param1, u64 param2)
{
    // Both site helpers always address the master's own queue; src names only the sender. Here the
    // two parameters are plain values, and the last argument of the transfer is 0.
    AudioMsg msg = {src, static_cast<u16>(msgId), sub, param1, param2};
    return AudmTransferMsg(src, AUD_TASK_AUDMCTRL, &msg, 0);
}

u32 AudmSitePostData(u32 src, u32 msgId, u16 sub, const void *data, u32 length)
{
    // Here param1 holds the address of the data and param2 its length, and the transfer is called
    // with 1 instead of 0. The data pointer and length must therefore describe a valid block for
    // the call.
    AudioMsg msg = {src, static_cast<u16>(msgId), sub, reinterpret_cast<u64>(data), length};
    return AudmTransferMsg(src, AUD_TASK_AUDMCTRL, &msg, 1);
}

extern "C" {

/* ---- protocols and enumerations ---- */

u32 AudGetSampleRateNumber(u32 rate)
{
    return AudioGetIdxBySampleRate(rate);
}

const char *AudmProtocolName(u32 protocol)
{
    // Any value outside the table maps to the extra last entry, "PROTOCOL_BUTT", so log lines can
    // pass an unchecked protocol.
    return kProtocolNames[protocol < AUD_PROTOCOL_NUM ? protocol : AUD_PROTOCOL_NUM];
}

// Finds the protocol by codec type and rate in kbit/s. Codec type PROTOCOL_G722_48K with 56 skips
// the 48 row and returns PROTOCOL_G722_56K; with 50 no G.722 row fits and the result is
// PROTOCOL_BUTT, which the site open then refuses.
u32 AudGetAudioProtocolNum(u32 codecType, u32 bitRateKbps)
{
    char rate[16];
    (void)snprintf(rate, sizeof(rate), "%uK", bitRateKbps);
    AUDM_LOG("[%s]bitRate =%u", __func__, bitRateKbps);
    for (const ProtocolRow &row : kProtocolTable) {
        if (row.codecType == codecType && (row.bitRate == AUD_PROTOCOL_ANY_RATE || row.bitRate == bitRateKbps)) {
            AUDM_LOG("[%s]1.AudioProtocol is %s,%s", __func__, AudmProtocolName(row.protocol), rate);
            AUDM_LOG("[%s]2.AudioProtocol is %s,%s", __func__, AudmProtocolName(row.protocol), rate);
            return row.protocol;
        }
    }
    AUDM_ERR("JVQ_ Get Audio Protocol Num failed, codecType[%s] bitRate[%s]\r\n", AudmProtocolName(codecType), rate);
    return PROTOCOL_BUTT;
}

bool AudConfIsValidSiteProtocol(u32 protocol)
{
    // Some protocols that the table can return are still refused for a site: G.723.1, G.729,
    // AAC-LC and AMR. G.729A is accepted.
    return protocol < PROTOCOL_BUTT && protocol != PROTOCOL_G7231 && protocol != PROTOCOL_G729 &&
           protocol != PROTOCOL_AAC_LC && protocol != PROTOCOL_AMR;
}

bool AudConfIsConstPtProtocol(u32 protocol)
{
    // The range test relies on the G.711 and G.722 values being the lowest of the enumeration,
    // ending at PROTOCOL_G722_64K.
    return protocol <= PROTOCOL_G722_64K || protocol == PROTOCOL_G728 || protocol == PROTOCOL_G729A ||
           protocol == PROTOCOL_OPUS;
}

static u32 TranslateThree(u32 value)
{
    // 0 and 1 pass through and anything larger becomes 2, so an out-of-range setting such as 7
    // cannot travel further.
    return value <= 1 ? value : 2u;
}

u32 EnumTranslateWinTypeJVQ2Audio(u32 value)
{
    return TranslateThree(value);
}

u32 EnumTranslateBrModeJVQ2Audio(u32 value)
{
    return TranslateThree(value);
}

u32 EnumTranslateLatmJVQ2Audio(u32 value)
{
    return TranslateThree(value);
}

u32 EnumTranslateG7221CCodeModeJVQ2Audio(u32 value)
{
    return TranslateThree(value);
}

u32 EnumTranslatePktModeJVQ2Audio(u32 value)
{
    // The packet mode has more values: 0 to 4 pass through and 5 or above becomes 5.
    return value <= 4 ? value : 5u;
}

/* ---- channels ---- */

u32 AudCreateChannel(u32 direction, u32 portId, u32 *channel)
{
    // Takes the lowest free slot of a direction and returns its number through channel. When all
    // slots are taken channel is set to AUDM_SITE_INVALID, while on a bad parameter or a failed
    // allocation it is left unwritten.
    if (channel == nullptr || direction >= AUDM_SITE_DIRECT_NUM) {
        AUDM_ERR("AudCreateChannel invalid param, direct: %d", static_cast<int>(direction));
        return AUDM_SITE_ERR_PARAM;
    }
    for (u32 slot = 1; slot <= AUDM_SITE_MAX_INDEX; slot++) {
        // An empty slot is also passed over while posted deletes for it are outstanding. Otherwise
        // a delete meant for the previous channel could hit the new one with the same number.
        if (g_channels[direction][slot] != nullptr ||
            __atomic_load_n(&g_deletesPending[direction][slot], __ATOMIC_ACQUIRE) != 0) {
            continue;
        }
        // calloc leaves everything zero, so only the fields whose starting value is not zero, and
        // the port, are set below. The table owns the record until AudDeleteChannel or
        // AudDeleteAllChannels frees it.
        auto *record = static_cast<AudmChannelInfo *>(calloc(1, sizeof(AudmChannelInfo)));
        if (record == nullptr) {
            AUDM_ERR("AudCreateChannel malloc error");
            return AUDM_SITE_ERR_MALLOC;
        }
        record->redPayloadType = AUDM_RED_PT_NONE;
        record->volumeScale[0] = 1.0f;
        record->volumeScale[1] = 1.0f;
        record->portId = portId;
        g_channels[direction][slot] = record;
        *channel = slot;
        return AUD_ENG_OK;
    }
    AUDM_ERR("AudCreateSendChn over max channel num");
    *channel = AUDM_SITE_INVALID;
    return AUDM_SITE_ERR_FULL;
}

static bool IsChannelIndex(u32 direction, u32 channel)
{
    // Slot 0 is refused although the arrays have room for it, because channel numbers start at 1.
    return direction < AUDM_SITE_DIRECT_NUM && channel >= 1 && channel <= AUDM_SITE_MAX_INDEX;
}

u32 AudDeleteChannel(u32 direction, u32 channel)
{
    AUDM_LOG("AudDeleteChannel direct: %s, channel: %d", DirectName(direction), static_cast<int>(channel));
    if (!IsChannelIndex(direction, channel)) {
        AUDM_ERR("AudDeleteChannel invalid channel: %d", static_cast<int>(channel));
        return AUDM_SITE_ERR_CHANNEL;
    }
    // Deleting an empty slot succeeds, since free accepts null. Only the channel record goes; an
    // open site of the same number is closed separately through AudEngineDelSite.
    free(g_channels[direction][channel]);
    g_channels[direction][channel] = nullptr;
    return AUD_ENG_OK;
}

// Call once for each delete posted and pair it with AudChannelDeleteHandled, because
// AudCreateChannel skips the slot until the count is back at 0. An invalid channel is ignored.
void AudChannelDeletePosted(u32 direction, u32 channel)
{
    if (IsChannelIndex(direction, channel)) {
        (void)__atomic_add_fetch(&g_deletesPending[direction][channel], 1u, __ATOMIC_ACQ_REL);
    }
}

void AudChannelDeleteHandled(u32 direction, u32 channel)
{
    if (!IsChannelIndex(direction, channel)) {
        return;
    }
    u32 *pending = &g_deletesPending[direction][channel];
    u32 seen = __atomic_load_n(pending, __ATOMIC_ACQUIRE);
    // Lowers the count by one but never below 0, where an unsigned word would wrap and block the
    // slot. If another thread changed the word in between, the exchange fails and reloads seen,
    // and the loop tries again with the new value.
    while (seen != 0 && !__atomic_compare_exchange_n(pending, &seen, seen - 1, false, __ATOMIC_ACQ_REL,
                                                     __ATOMIC_ACQUIRE)) {
    }
}

void AudDeleteAllChannels(void)
{
    for (u32 direction = 0; direction < AUDM_SITE_DIRECT_NUM; direction++) {
        // Slot 0 is included for completeness; freeing a null entry does nothing.
        for (u32 slot = 0; slot < AUDM_SITE_NUM; slot++) {
            free(g_channels[direction][slot]);
            g_channels[direction][slot] = nullptr;
        }
    }
    // the decode and encode tasks released their sites as they ended
    memset(g_audConfSiteInfo, 0, sizeof(g_audConfSiteInfo));
    // Outstanding deletes are forgotten as well, so every slot can be handed out again after this
    // call.
    memset(g_deletesPending, 0, sizeof(g_deletesPending));
}

bool AudIsValidChannelStat(u32 direction, u32 channel)
{
    return IsChannelIndex(direction, channel) && g_channels[direction][channel] != nullptr;
}

// Hands out the table's own record, not a copy. The pointer must not be freed by the caller and
// ends with the channel's deletion.
u32 AudGetChannelHandle(u32 direction, u32 channel, AudmChannelInfo **record)
{
    if (record == nullptr || !AudIsValidChannelStat(direction, channel)) {
        return AUDM_SITE_ERR_CHANNEL;
    }
    *record = g_channels[direction][channel];
    return AUD_ENG_OK;
}

u32 AudGetChannelByPort(u32 direction, u32 portId)
{
    if (direction >= AUDM_SITE_DIRECT_NUM) {
        return AUDM_SITE_INVALID;
    }
    for (u32 slot = 1; slot <= AUDM_SITE_MAX_INDEX; slot++) {
        // If several channels of one direction share a port, the lowest slot is returned.
        if (g_channels[direction][slot] != nullptr && g_channels[direction][slot]->portId == portId) {
            return slot;
        }
    }
    return AUDM_SITE_INVALID;
}

/* ---- sites ---- */

u32 AudmSetSendCodec(u32 channel, const AudCodecInfo *info)
{
    // Stores the codec in the send channel and opens the site with it. A null codec or a channel
    // that was not created is refused before anything changes; a failed open is reported as
    // AUDM_SITE_ERR_PARAM, with the new codec words already in the record.
    AudmChannelInfo *record = nullptr;
    if (info == nullptr) {
        AUDM_NULL_TRACE("codecInfo");
        return AUDM_SITE_ERR_CODEC_ARG;
    }
    if (AudGetChannelHandle(AUDM_SITE_DIRECT_SEND, channel, &record) != AUD_ENG_OK) {
        AUDM_ERR("[%s]invalid send channel: %u", __func__, channel);
        return AUDM_SITE_ERR_CODEC_ARG;
    }
    // The flag is passed as false because the send side keeps zovEveFlag in the channel record
    // itself, from which the add-site parameters take it below.
    CopyCodecWords(&record->send, info, false);
    record->redPayloadType = info->redPayloadType;
    record->zovEveFlag = info->zovEveFlag;
    if (info->zovEveFlag != 0) {
        memcpy(record->zovEve, kZovEveSend, sizeof(record->zovEve));
    }
    AUDM_LOG("[%s]ENC:iRate:%u, iSampleFreq:%u,iChannels:%u,fecflag:%u,Name:%s RedPT:%d", __func__, info->bitRate,
             info->sampleFreq, info->channels, info->fecFlag, AudmProtocolName(info->codecType),
             static_cast<int>(info->redPayloadType));

    AudmAddSiteParam param;
    // Must come before the protocol lookup, which needs param.bitRate already converted to kbit/s,
    // and before the direction's own fields, which the clearing inside would wipe.
    FillAddSiteParam(&param, channel, &record->send, record->redPayloadType);
    param.direction = AUDM_ADD_SITE_SEND;
    param.encProtocol = AudGetAudioProtocolNum(info->codecType, param.bitRate);
    param.zovEveOn = record->zovEveFlag;
    memcpy(param.zovEve, record->zovEve, sizeof(param.zovEve));
    param.channelZero = record->zero;
    AUDM_LOG("[%s]add site, rtpPt[set:%d using:%d], fecPt[set:%d using:%d], fecVer:%d", __func__,
             static_cast<int>(info->payloadType), static_cast<int>(param.payloadType),
             static_cast<int>(AUDM_FEC_PT), static_cast<int>(param.sendFecPayloadType),
             static_cast<int>(param.fecVersion));
    return AudConfHandleAddSite(&param) == AUD_ENG_OK ? AUD_ENG_OK : AUDM_SITE_ERR_PARAM;
}

// Works like AudmSetSendCodec for the receive table, except that zovEveFlag comes straight from
// the codec and no zovEve words are passed.
u32 AudmSetRcvCodec(u32 channel, const AudCodecInfo *info)
{
    AudmChannelInfo *record = nullptr;
    if (info == nullptr) {
        AUDM_NULL_TRACE("codecInfo");
        return AUDM_SITE_ERR_CODEC_ARG;
    }
    AUDM_LOG("RcvCodec: codec:%s, redPT:%d, pt:%d, rate:%u, sample:%d, chnl:%u, fecflag:%u, zoveve:%d, "
             "aacld{SubFrameNum:%u, Pkt:%u, LatmBand:%u, BR:%u, WinType:%u}, g7221CCode:%u",
             AudmProtocolName(info->codecType), static_cast<int>(info->redPayloadType),
             static_cast<int>(info->payloadType), info->bitRate, static_cast<int>(info->sampleFreq), info->channels,
             info->fecFlag, static_cast<int>(info->zovEveFlag), info->aacLdSubFrameNum, info->aacLdPktMode,
             info->aacLdLatmBand, info->aacLdBrMode, info->aacLdWinType, info->g7221CCodeMode);
    if (AudGetChannelHandle(AUDM_SITE_DIRECT_RECV, channel, &record) != AUD_ENG_OK) {
        AUDM_ERR("[%s]invalid recv channel: %u", __func__, channel);
        return AUDM_SITE_ERR_CODEC_ARG;
    }
    CopyCodecWords(&record->recv, info, true);
    record->redPayloadType = info->redPayloadType;

    AudmAddSiteParam param;
    FillAddSiteParam(&param, channel, &record->recv, record->redPayloadType);
    param.direction = AUDM_ADD_SITE_RECV;
    // Only the decode protocol is set, so the encode protocol stays PROTOCOL_BUTT.
    param.decProtocol = AudGetAudioProtocolNum(info->codecType, param.bitRate);
    param.rcvMarker = 1;
    param.zovEveOn = info->zovEveFlag;
    param.channelZero = record->zero;
    return AudConfHandleAddSite(&param) == AUD_ENG_OK ? AUD_ENG_OK : AUDM_SITE_ERR_PARAM;
}

u32 AudConfHandleAddSite(const AudmAddSiteParam *param)
{
    if (param == nullptr) {
        AUDM_NULL_TRACE("addSiteParam");
        return AUDM_SITE_FAIL;
    }
    AUDM_LOG("AddSite: site[%u] dirct[%d (0:in 1:out)] encPrtl[%s] decPrtl[%s] chn[%u] redPT:[%u] fecVersion:[%u].",
             param->siteIndex, static_cast<int>(param->direction), AudmProtocolName(param->encProtocol),
             AudmProtocolName(param->decProtocol), param->channel, param->redPayloadType, param->fecVersion);
    // The site index is used unchecked as an array index in both open functions, so it has to be
    // bounded here.
    if (param->siteIndex > AUDM_SITE_MAX_INDEX) {
        AUDM_ERR("[%s]invalid site index[%u]", __func__, param->siteIndex);
        return AUDM_SITE_FAIL;
    }
    // Every direction other than AUDM_ADD_SITE_SEND opens the receiving side.
    return param->direction == AUDM_ADD_SITE_SEND ? OpenSendSite(param) : OpenRcvSite(param);
}

u32 AudEngineDelSite(u32 direction, u32 channel)
{
    if (direction >= AUDM_SITE_DIRECT_NUM || channel < 1 || channel > AUDM_SITE_MAX_INDEX) {
        AUDM_ERR("AudEngineDelSite invalid param, direct: %u channel error: %d", direction, static_cast<int>(channel));
        return AUDM_SITE_ERR_DEL_PARAM;
    }
    AUDM_LOG("[%s]AudEngineDelSite Del site SiteIndex[%d]", __func__, static_cast<int>(channel));
    // Receiving closes the in-direction and sending the out-direction. Both report an error when
    // that direction is not open, so a second delete of the same site fails.
    u32 ret = direction == AUDM_SITE_DIRECT_RECV ? AudConfDelInChannel(channel) : AudConfDelOutChannel(channel);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("Del site error, direct: %s, siteIndex[%d] ret[0x%x]!", DirectName(direction),
                 static_cast<int>(channel), ret);
    } else {
        AUDM_LOG("[%s]Delete site direct: %s, channel: %d success!", __func__, DirectName(direction),
                 static_cast<int>(channel));
    }
    return ret;
}

u32 AudConfDelInChannel(u32 site)
{
    if (site > AUDM_SITE_MAX_INDEX) {
        return AUDM_SITE_FAIL;
    }
    if (g_audConfSiteInfo[site].rcvOpen == 0) {
        AUDM_ERR("[%s]Site[%u],In-direction has been delete", __func__, site);
        return AUDM_SITE_FAIL;
    }
    u32 ret = AudmSitePost(AUD_TASK_AUDMCTRL, MSG_DEL_DECODER, 0, site, 0);
    // A failed post is logged but the site is still marked closed, and the call returns success.
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]send error\r\n", __func__);
    }
    // The whole receive table goes back to the defaults, not just the entry of this site's
    // protocol.
    memcpy(g_audConfLoopRcvPt, kDefaultPt, sizeof(g_audConfLoopRcvPt));
    g_audConfSiteInfo[site].rcvOpen = 0;
    return AUD_ENG_OK;
}

u32 AudConfDelOutChannel(u32 site)
{
    if (site > AUDM_SITE_MAX_INDEX) {
        return AUDM_SITE_FAIL;
    }
    if (g_audConfSiteInfo[site].sendOpen == 0) {
        AUDM_ERR("[%s]Site[%u],out-direction has been delete", __func__, site);
        return AUDM_SITE_FAIL;
    }
    u32 ret = AudmSitePost(AUD_TASK_AUDMCTRL, MSG_DEL_ENCODER, 0, site, 0);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]send error\r\n", __func__);
    }
    memcpy(g_audConfLoopSendPt, kDefaultPt, sizeof(g_audConfLoopSendPt));
    // One channel always selects mode 0, whatever the number of linked microphones.
    if (AudConfSet3AWorkMode(1) != AUD_ENG_OK) {
        AUDM_ERR("[%s]AudConfSet3AWorkMode faied", __func__);
    }
    // Cleared before PostEncodeStatusOff, which sends status 0 only if it finds no site with
    // sendOpen set.
    g_audConfSiteInfo[site].sendOpen = 0;
    PostEncodeStatusOff();
    return AUD_ENG_OK;
}

u32 AudConfSet3AWorkMode(u32 channelNum)
{
    const AudAIProInfo *info = AudAIGetAIProInfoPtr();
    // A missing info block and an unbound command are treated alike: no message is posted and the
    // caller gets AUDM_SITE_ERR_PARAM.
    AudAiHalCmdFn command = info != nullptr ? info->aiAdaptCMDControlFunc : nullptr;
    if (command == nullptr) {
        AUDM_WARN("[%s]capture HAL command not bound", __func__);
        return AUDM_SITE_ERR_PARAM;
    }
    u32 linkedMics = 0;
    // If the query fails the count is taken as 0, even if the command wrote something into it.
    if (command(kAiCmdLinkedMicNum, &linkedMics) != kAiCmdOk) {
        linkedMics = 0;
    }
    // Mode 1 needs a channel number other than 1 and fewer than two linked microphones. Two
    // channels with one microphone give 1; two channels with two microphones give 0.
    const u32 mode = (channelNum != 1 && linkedMics < 2) ? 1u : 0u;
    u32 ret = AudmSitePost(AUD_TASK_AUDMCTRL, MSG_3A_WORK_MODE, 0, mode, channelNum);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("AudmTransferMsg faied, reurn[%d]", static_cast<int>(ret));
        return AUDM_SITE_ERR_PARAM;
    }
    return AUD_ENG_OK;
}

const AudmConfSiteInfo *AudGetConfSiteInfo(u32 site)
{
    // Gives a read-only view of the live entry, which later opens and closes change, or null for a
    // site out of range.
    return site <= AUDM_SITE_MAX_INDEX ? &g_audConfSiteInfo[site] : nullptr;
}

u32 AudConfGetLoopSendPt(u32 protocol)
{
    // An unknown protocol yields 0, which is also the default payload type of G.711 u-law, so the
    // result alone does not reveal a bad argument.
    return protocol < AUD_PROTOCOL_NUM ? g_audConfLoopSendPt[protocol] : 0u;
}

u32 AudConfGetLoopRcvPt(u32 protocol)
{
    return protocol < AUD_PROTOCOL_NUM ? g_audConfLoopRcvPt[protocol] : 0u;
}

}  // extern "C"
