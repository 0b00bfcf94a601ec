// The encode-site commands: send masks, the local codec loop and its Opus
// bit rate, the RTP sequence number and timestamp step, FEC switching and
// control, a simulated remote loss, the encoder's ZovEVE enable and log,
// DTMF digits, holding a site, the G.722.1C code mode and the Opus limits.
// Site words the sending task reads are set as atomic words; everything the
// tasks apply themselves is posted.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "aud_debug_cmds.h"
#include "aud_debug_site_cells.h"
#include "aud_debug_util.h"
#include "aud_msg_id.h"
#include "auds_enc_site.h"
#include "jvq_zoveve.h"

using auddbg::Answer;
using auddbg::Fail;
using auddbg::Refuse;
using auddbg::Post;
using auddbg::Send;
using auddbg::Text;

namespace {

#define AUDS_DBG_INVALID "invalid param\r\n"
constexpr i32 kSiteMax = 29;
constexpr u32 kBlockLen = 128;           // the data block of a data message
constexpr u16 kMsgLocLpOpusBitrate = 0x71C;  // no name in the message-name table
constexpr u32 kLoopStart = 2;
constexpr u32 kLoopNone = 0;
constexpr size_t kDtmfDigitsMax = 64;

// A record posted at the head of a zeroed 128-byte block; the sub message's
// high byte tells the receiver how much of the block is padding.
u32 PostBlock(u32 dst, u16 msgId, const void *record, u32 length)
{
    u8 block[kBlockLen] = {};
    memcpy(block, record, length);
    AudioMsg msg = {AUD_TASK_AUDMCTRL, msgId, static_cast<u16>((kBlockLen - length) << 8),
                    static_cast<u64>(reinterpret_cast<uintptr_t>(block)), kBlockLen};
    return AudsTransferMsg(AUD_TASK_AUDMCTRL, dst, &msg, 1);
}

struct FecCtrl {
    u32 site;
    u32 command;  // 1: set
    u32 enable;
    u32 makeMode;
};
static_assert(sizeof(FecCtrl) == 16, "FEC control record");

struct RemoteLoss {
    u32 site;
    float lossRatio;  // percent
    u8 zero[12];
};
static_assert(sizeof(RemoteLoss) == 20, "remote loss record");

struct Dtmf {
    u32 zero;
    u32 site;
    u32 count;
    u32 payloadType;
    u32 dialType;  // 0 in-band tones, 1 RFC 2833 events
    char digits[kDtmfDigitsMax + 1];
    u8 pad[3];
};
static_assert(sizeof(Dtmf) == 88, "DTMF record");

struct LocalLoop {
    u32 zero;
    u32 loopType;
    u32 protocol;
    u32 channels;
};
static_assert(sizeof(LocalLoop) == 16, "local-loop record");

bool Site(const char *text, i32 *site)
{
    return auddbg::IntArg(text, 0, kSiteMax, site);
}

// Every argument a decimal integer of the given ranges.
bool Ints(u32 argc, char **argv, std::initializer_list<std::pair<i32, i32>> ranges, i32 *out)
{
    if (argv == nullptr || argc != ranges.size()) {
        return false;
    }
    u32 i = 0;
    for (const auto &range : ranges) {
        if (!auddbg::IntArg(argv[i], range.first, range.second, &out[i])) {
            return false;
        }
        i++;
    }
    return true;
}

// A switch argument: "0" or "1".
bool Switch(const char *text, i32 *value)
{
    u32 on = 0;
    if (!auddbg::BoolArg(text, &on)) {
        return false;
    }
    *value = static_cast<i32>(on);
    return true;
}

// Sends text and gives result.
}  // namespace

extern "C" {

u32 AudDbgEncSiteCtrlFec(u32 enable, u32 site, u32 makeMode)
{
    const FecCtrl record = {site, 1, enable, makeMode};
    return PostBlock(AUD_TASK_AUDCTRL, MSG_FEC_ENC_CTRL, &record, sizeof(record));
}

u32 AudDbgDecSiteCtrlFec(u32 enable, u32 site)
{
    const FecCtrl record = {site, 1, enable, 0};
    return PostBlock(AUD_TASK_AUDCTRL, MSG_FEC_DEC_CTRL, &record, sizeof(record));
}

u32 AudDbgSetLocalLoop(u32 protocol, u32 channels, u32 loopType)
{
    const LocalLoop record = {0, loopType, protocol, channels};
    u8 block[sizeof(record)];
    memcpy(block, &record, sizeof(record));
    AudioMsg msg = {AUD_TASK_AUDMCTRL, MSG_SET_AUDIO_LOOP, 0, static_cast<u64>(reinterpret_cast<uintptr_t>(block)),
                    sizeof(block)};
    return AudsTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, &msg, 1);
}

u32 AudDbgSetLocLpOpusBitrate(u32 bitRate)
{
    return Post(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, kMsgLocLpOpusBitrate, bitRate, 0);
}

void AudDbgStarLocalLoopProtocolPrint(char *area)
{
    if (area == nullptr) {
        return;
    }
    (void)snprintf(area, AUD_DBG_TEXT_SIZE, "%s",
                   "StartLocalLoop\r\nStart Local Loop\r\nexample: StartLocalLoop <0|1> <protocol> <ChnNum>\r\n\r0:"
                   "G711U     1:G711A       2:G722_48K   3:G722_56K\r\n\r4:G722_64K  5:G7231       6:G728       "
                   "7:G729\r\n\r8:G729A     9:AAC_LD      10:AAC_LC     11:QZA_LD\r\n\r12:AMR      13:G7221_C    "
                   "14:G7221_B24  15:G7221_B32\r\n\r16:G719     17:OPUS \r\nChnNum:1:single, 2:Double, 3:Treble, "
                   "Only Support QZA_LD&AAC_LD\r\n");
}

i32 AudDbgSetEncSendMask(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audio SetEncSendMask";
    i32 v[3] = {};
    if (!Ints(argc, argv, {{0, kSiteMax}, {0, 1}, {0, 255}}, v)) {
        AudioLogSshResult(label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Refuse(wordA, wordB);
    }
    // A site not in use takes no mask: the answer stays, the command fails.
    u32 ret = 0;
    {
        const auddbg::EncSitesLock held;
        ret = AudEncSetSendMask(static_cast<u32>(v[0]), static_cast<u32>(v[1]), static_cast<u8>(v[2]));
    }
    char text[128];
    (void)snprintf(text, sizeof(text), "Set Enc send mask Success! index:[%d] type[%d] mask[%u]\r\n", v[0], v[1],
                   static_cast<u32>(v[2]));
    Send(wordA, wordB, text);
    AudioLogSshResult(label, 3, argv, ret == 0 ? 0 : AUD_DBG_FAIL);
    return ret == 0 ? 0 : Fail();
}

i32 AudDbgStartLocalLoop(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audio StartLocalLoop";
    i32 v[3] = {};
    if (argc != 3 || argv == nullptr || !Switch(argv[0], &v[0]) || !auddbg::IntArg(argv[1], 0, 17, &v[1]) ||
        !auddbg::IntArg(argv[2], 1, 3, &v[2])) {
        AudioLogSshResult(label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Refuse(wordA, wordB);
    }
    const u32 ret = AudDbgSetLocalLoop(static_cast<u32>(v[1]), static_cast<u32>(v[2]), v[0] != 0 ? kLoopStart : kLoopNone);
    AudioLogSshResult(label, 3, argv, ret == 0 ? 0 : AUD_DBG_FAIL);
    return ret == 0 ? Answer(wordA, wordB, "set loop success\r\n", 0)
                    : Answer(wordA, wordB, "stop local loop fail\r\n", Fail());
}

i32 AudDbgSetEncSeq(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 v[2] = {};
    if (!Ints(argc, argv, {{0, kSiteMax}, {0, 65535}}, v)) {
        return Refuse(wordA, wordB);
    }
    AudEncSiteInfo *site = AudEncGetSiteInfo(static_cast<u32>(v[0]));
    if (site == nullptr) {
        return Fail();
    }
    const u16 seq = static_cast<u16>(v[1]);
    __atomic_store_n(&site->RtpSeq, seq, __ATOMIC_RELAXED);
    char text[64];
    (void)snprintf(text, sizeof(text), "Succeed To Set Enc Seq <%u>.\r\n", static_cast<u32>(seq));
    return Answer(wordA, wordB, text, 0);
}

i32 AudDbgSetEncTS(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 site = 0;
    if (argc != 2 || argv == nullptr || !Site(argv[0], &site) || !auddbg::ArgFits(argv[1])) {
        return Refuse(wordA, wordB);
    }
    AudEncSiteInfo *info = AudEncGetSiteInfo(static_cast<u32>(site));
    if (info != nullptr) {
        __atomic_store_n(&info->TimeStampOffset, static_cast<u32>(AudioStrToInt(argv[1], 0)), __ATOMIC_RELAXED);
    }
    return Answer(wordA, wordB, "Set Enc TimeStampOffset successful!", 0);
}

// The delay is not set from this thread: the encode task sets it on the
// site's ZovEVE at the site's next frame.
i32 AudDbgSetZoveveDelay(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 v[2] = {};
    if (!Ints(argc, argv, {{0, kSiteMax}, {INT32_MIN, INT32_MAX}}, v)) {
        return Refuse(wordA, wordB);
    }
    const u32 index = static_cast<u32>(v[0]);
    const u32 delay = static_cast<u32>(v[1]);
    const AudEncSiteInfo *site = AudEncGetSiteInfo(index);
    if (site == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                            "encSitePtr");
        return Fail();
    }
    char text[80];
    if (__atomic_load_n(&site->InUse, __ATOMIC_RELAXED) != 1) {
        (void)snprintf(text, sizeof(text), "Site [%u] not inUse", index);
        return Answer(wordA, wordB, text, Fail());
    }
    if (delay != 0) {
        AudEncAskZovEveDelay(index, delay);
    }
    (void)snprintf(text, sizeof(text), "AudDbgSetZoveveDelay site:[%u] delay:[%u] OK!", index, delay);
    return Answer(wordA, wordB, text, 0);
}

i32 AudDbgSwitchFec(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 v[2] = {};
    if (!Ints(argc, argv, {{0, kSiteMax}, {0, 2}}, v)) {
        return Refuse(wordA, wordB);
    }
    const u32 ret = Post(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, MSG_FEC_SWITCH,
                         static_cast<u64>(v[0]), static_cast<u64>(v[1]));
    return ret == 0 ? Answer(wordA, wordB, "Succeed Send FEC Switch Msg.\r\n", 0)
                    : Answer(wordA, wordB, "Send FEC Switch Msg failed.\r\n", Fail());
}

i32 AudDbgCtrlFec(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 site = 0;
    i32 side = 0;
    i32 enable = 0;
    i32 makeMode = 0;
    if (argc != 4 || argv == nullptr || !Site(argv[0], &site) || !Switch(argv[1], &side) ||
        !Switch(argv[2], &enable) || !auddbg::IntArg(argv[3], 0, 3, &makeMode)) {
        return Refuse(wordA, wordB);
    }
    if (side == 0) {
        const u32 ret = AudDbgEncSiteCtrlFec(static_cast<u32>(enable), static_cast<u32>(site), static_cast<u32>(makeMode));
        return ret == 0 ? Answer(wordA, wordB, "Send FEC CTRL Msg successfully.\r\n", 0)
                        : Answer(wordA, wordB, "Send FEC CTRL Msg failed.\r\n", Fail());
    }
    const u32 ret = AudDbgDecSiteCtrlFec(static_cast<u32>(enable), static_cast<u32>(site));
    return ret == 0 ? Answer(wordA, wordB, "Send FEC CTRL Msg successfully!.\r\n", 0)
                    : Answer(wordA, wordB, "Send FEC CTRL Msg failed!.\r\n", Fail());
}

i32 AudDbgSetFec(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 v[2] = {};
    if (!Ints(argc, argv, {{0, kSiteMax}, {0, 100}}, v)) {
        return Refuse(wordA, wordB);
    }
    RemoteLoss record = {};
    record.site = static_cast<u32>(v[0]);
    record.lossRatio = static_cast<float>(v[1]);
    const u32 ret = PostBlock(AUD_TASK_AUDCTRL, MSG_REMOTE_PKT_LOSS, &record, sizeof(record));
    return ret == 0 ? Answer(wordA, wordB, "Send SET FEC Msg successfully.\r\n", 0)
                    : Answer(wordA, wordB, "Send SET FEC Msg failed.\r\n", Fail());
}

i32 AudDbgSetEncRemoteZovEVEEnable(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 site = 0;
    i32 on = 0;
    if (argc != 2 || argv == nullptr || !Site(argv[0], &site) || !Switch(argv[1], &on)) {
        return Refuse(wordA, wordB);
    }
    AudEncSetNeateEnable(static_cast<u32>(on));
    char text[96];
    (void)snprintf(text, sizeof(text), "Set Enc RemoteZovEVEEnable Success! g_bEncZoveveEnable:[%u]\r\n",
                   static_cast<u32>(on));
    return Answer(wordA, wordB, text, 0);
}

i32 AudDbgSetZovEVELogOn(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    if (argc != 1 || argv == nullptr) {
        return Answer(wordA, wordB, "Comand Param Nums Invalid.\r\n", Fail());
    }
    i32 on = 0;
    if (!Switch(argv[0], &on)) {
        return Answer(wordA, wordB, "Comand Param value Invalid.\r\n", Fail());
    }
    (void)JVQ_ZovEVE_SetLogOn(on);
    char text[96];
    (void)snprintf(text, sizeof(text), "Send SET ZovEVE LogOn[%d] Msg successfully.\r\n", on);
    return Answer(wordA, wordB, text, 0);
}

i32 AudDbgSendDtmf(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 site = 0;
    i32 dialType = 0;
    i32 payloadType = 0;
    // The digits are measured before anything is copied: 64 at most.
    if (argc != 4 || argv == nullptr || !Site(argv[0], &site) || argv[1] == nullptr ||
        strnlen(argv[1], kDtmfDigitsMax + 1) > kDtmfDigitsMax || !auddbg::IntArg(argv[2], 0, 1, &dialType) ||
        !auddbg::IntArg(argv[3], 0, 127, &payloadType)) {
        return Refuse(wordA, wordB);
    }
    Dtmf record = {};
    record.site = static_cast<u32>(site);
    record.count = static_cast<u32>(strlen(argv[1]));
    record.payloadType = static_cast<u32>(payloadType);
    record.dialType = static_cast<u32>(dialType);
    memcpy(record.digits, argv[1], record.count);
    const u32 ret = PostBlock(AUD_TASK_AUDCTRL, MSG_AUTH_DTMF_NO, &record, sizeof(record));
    return ret == 0 ? Answer(wordA, wordB, "Send DTMF number successfully.\r\n", 0)
                    : Answer(wordA, wordB, "Send DTMF number failed.\r\n", Fail());
}

i32 AudDbgHoldEnc(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 v[2] = {};
    if (!Ints(argc, argv, {{0, kSiteMax}, {0, 1}}, v)) {
        return Refuse(wordA, wordB);
    }
    const u32 ret = Post(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, MSG_ENC_HOLD, static_cast<u64>(v[0]),
                         static_cast<u64>(v[1]));
    return ret == 0 ? Answer(wordA, wordB, "Send Enc Hold Msg successfully.\r\n", 0)
                    : Answer(wordA, wordB, "Send Enc Hold Msg failed.\r\n", Fail());
}

i32 AudDbgSetG7221CCodeMode(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 mode = 0;
    if (argc != 1 || argv == nullptr || !Switch(argv[0], &mode)) {
        return Refuse(wordA, wordB);
    }
    (void)AudEncSetG722cCodeMode(static_cast<u32>(mode));
    return Answer(wordA, wordB, mode == 0 ? "G7221C_INVERTED_SEQ!!!" : "G7221C_POSITIVE_SEQ!!!", 0);
}

i32 AudDbgSetLocalLoopOpusBitRate(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audio SetLocalLoopOpusBitRate";
    i32 rate = 0;
    if (argc != 1 || argv == nullptr || !auddbg::IntArg(argv[0], 1, 128, &rate)) {
        AudioLogSshResult(label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Refuse(wordA, wordB);
    }
    const u32 ret = AudDbgSetLocLpOpusBitrate(static_cast<u32>(rate));
    AudioLogSshResult(label, 1, argv, ret == 0 ? 0 : AUD_DBG_FAIL);
    if (ret != 0) {
        return Fail();
    }
    return Answer(wordA, wordB, "set opus bitrate success\r\n", 0);
}

i32 AudDbgSetOpusMaxBitrate(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    if (argc != 1 || argv == nullptr || !auddbg::ArgFits(argv[0])) {
        return Answer(wordA, wordB, "AudDbgSetOpusMaxBitrate Failed!!\r\n", 1);
    }
    char text[96];
    (void)snprintf(text, sizeof(text), "SetOpusMaxBitrate:[%u] SUCCESS!!\r\n",
                   static_cast<u32>(AudioStrToInt(argv[0], 0)));
    return Answer(wordA, wordB, text, 0);
}

i32 AudDbgSetOpusParam(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    if (argc != 2 || argv == nullptr || !auddbg::ArgFits(argv[0]) || !auddbg::ArgFits(argv[1]) ||
        !AudioVerifyIntLimit(argv[0], INT32_MIN, INT32_MAX) || !AudioVerifyIntLimit(argv[1], INT32_MIN, INT32_MAX)) {
        return Answer(wordA, wordB, "AudDbgSetOpusParam Failed!!\r\n", 1);
    }
    constexpr u32 kOpusMin = 7000;
    u32 maximum = static_cast<u32>(AudioStrToInt(argv[0], 0));
    u32 minimum = static_cast<u32>(AudioStrToInt(argv[1], 0));
    minimum = minimum < kOpusMin ? kOpusMin : minimum;
    maximum = maximum > minimum ? maximum : minimum;
    AudEncSetOpusMaxBiterate(maximum);
    AudEncSetOpusMinBiterate(minimum);
    char text[128];
    (void)snprintf(text, sizeof(text), "AudDbgSetOpusParam: maxBitrate[%u] minBitrate[%u] SUCCESS!!\r\n", maximum,
                   minimum);
    return Answer(wordA, wordB, text, 0);
}

}  // extern "C"
