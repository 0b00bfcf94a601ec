// The decode-site commands: AV synchronisation, the jitter depth, the PLC
// loss test, the AJB and old-FEC switches for decoders added later, the
// recorder of received RTP packets and the codec sites' usage.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "aud_debug_cmds.h"
#include "aud_debug_site_cells.h"
#include "aud_debug_util.h"
#include "aud_msg_id.h"
#include "auds_codec_stream_process.h"
#include "auds_dectask.h"

using auddbg::Answer;
using auddbg::Fail;
using auddbg::Refuse;
using auddbg::Post;
using auddbg::Send;

namespace {

#define AUDS_DBG_INVALID "invalid param\r\n"
constexpr i32 kSiteMax = 29;
constexpr i32 kPlcSiteMax = 11;
constexpr i32 kCodecUsageSize = 12144;

u32 PostToDec(u16 msgId, u16 sub, u64 p1, u64 p2)
{
    AudioMsg msg = {AUD_TASK_AUDMCTRL, msgId, sub, p1, p2};
    return AudsTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &msg, 0);
}

bool Switch(const char *text, u32 *on)
{
    return auddbg::BoolArg(text, on);
}

}  // namespace

extern "C" {

i32 AudDbgSetAVSync(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audio SetAVSync";
    i32 site = 0;
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, kSiteMax, &site) || !auddbg::ArgFits(argv[1]) ||
        !AudioVerifyIntLimit(argv[1], INT32_MIN, INT32_MAX)) {
        AudioLogSshResult(label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Refuse(wordA, wordB);
    }
    const i32 delay = AudioStrToInt(argv[1], 0);
    const u32 ret = PostToDec(MSG_SYNC_VIDEO_DELAY, 0, static_cast<u64>(site), static_cast<u64>(static_cast<i64>(delay)));
    AudioLogSshResult(label, 2, argv, ret == 0 ? 0 : AUD_DBG_FAIL);
    return ret == 0 ? Answer(wordA, wordB, "Send Set AV Sync Msg successfully.\r\n", 0)
                    : Answer(wordA, wordB, "Send Set AV Sync Msg failed.\r\n", Fail());
}

i32 AudDbgSetJittNum(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 site = 0;
    i32 depth = 0;
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, kSiteMax, &site) ||
        !auddbg::IntArg(argv[1], 0, 85, &depth)) {
        return Refuse(wordA, wordB);
    }
    const u32 ret = PostToDec(MSG_JITT_CTRL, 0, static_cast<u64>(site), static_cast<u64>(depth));
    return ret == 0 ? Answer(wordA, wordB, "Send Jitt Ctrl Msg successfully.\r\n", 0)
                    : Answer(wordA, wordB, "Send Jitt Ctrl Msg failed.\r\n", Fail());
}

i32 AudDbgSetPLCTest(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 site = 0;
    u32 on = 0;
    i32 rate = 0;
    if (argc != 3 || argv == nullptr || !auddbg::IntArg(argv[0], 0, kPlcSiteMax, &site) || !Switch(argv[1], &on) ||
        !auddbg::IntArg(argv[2], 1, 80, &rate)) {
        return Refuse(wordA, wordB);
    }
    const u32 ret = PostToDec(MSG_PLC_TEST, static_cast<u16>(rate), static_cast<u64>(site), on);
    return ret == 0 ? Answer(wordA, wordB, "Send Msg successfully.\r\n", 0)
                    : Answer(wordA, wordB, "Send Msg failed.\r\n", Fail());
}

i32 AudDbgSwitchAjb(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    u32 on = 0;
    if (argc != 1 || argv == nullptr || !Switch(argv[0], &on)) {
        return Refuse(wordA, wordB);
    }
    AudDecSetAjbSwitch(on);
    return Answer(wordA, wordB, "Command Suc.\r\n", 0);
}

i32 AudDbgUseFecOldVersion(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    u32 on = 0;
    if (argc != 1 || argv == nullptr || !Switch(argv[0], &on)) {
        return Fail();
    }
    AudDecSetUseFecOldVerStatus(on);
    return Answer(wordA, wordB, "Command Suc.\r\n", 0);
}

i32 AudDbgSetRtpRcvInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audio SetRtpRcvInfo";
    u32 on = 0;
    if (argc != 1 || argv == nullptr || !Switch(argv[0], &on)) {
        AudioLogSshResult(label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Refuse(wordA, wordB);
    }
    if (on != 0) {
        // Recording stops while the record is cleared, then starts afresh.
        AudDecSetEnableRtp(0);
        std::unique_ptr<AudDecRtpCapture> zero(new (std::nothrow) AudDecRtpCapture());
        // The decode task records into it while it handles a packet.
        const auddbg::DecSitesLock held;
        if (zero == nullptr || AudSetDecRtpInfo(zero.get(), sizeof(*zero)) != 0) {
            AudioLogSshResult(label, 1, argv, 1);
            return 1;
        }
    }
    AudDecSetEnableRtp(on);
    AudioLogSshResult(label, 1, argv, 0);
    return Answer(wordA, wordB, on != 0 ? "Set Rtp 1\r\n" : "Set Rtp 0\r\n", 0);
}

i32 AudDbgShowRtpRcvInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    std::unique_ptr<AudDecRtpCapture> record(new (std::nothrow) AudDecRtpCapture());
    if (record == nullptr || AudGetDecRtpInfo(record.get(), sizeof(*record)) != 0) {
        return Answer(wordA, wordB, "GetDecRtpInfo Fail\r\n", 1);
    }
    for (u32 i = 0; i < AUD_DEC_RTP_CAPTURE_NUM; i++) {
        char entry[96];
        (void)snprintf(entry, sizeof(entry), "[%5d, %5u, %5u, %5u, %u.%u] ", static_cast<int>(i), record->seq[i],
                       record->intervalUs[i], record->intervalUs[i] / 1000, static_cast<u32>(record->arrival[i].sec),
                       static_cast<u32>(record->arrival[i].usec));
        Send(wordA, wordB, entry);
        if (i % 10 == 0) {
            Send(wordA, wordB, " \r\n");
        }
    }
    return 0;
}

i32 AudDbgGetCodecStreamInOutCfg(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    Send(wordA, wordB, "Enter GetCodecStreamInOutCfg\r\n");
    if (argc != 0) {
        return Fail();
    }
    std::unique_ptr<char[]> area(new (std::nothrow) char[kCodecUsageSize]());
    if (area == nullptr) {
        return Answer(wordA, wordB, "Malloc Mem Fail\r\n", Fail());
    }
    // Encode records change on the auto-mixer's thread, decode records on
    // the decode task's: the text is made with both tasks' sites held.
    i32 length = 0;
    {
        const auddbg::EncSitesLock encHeld;
        const auddbg::DecSitesLock decHeld;
        length = AudsCodecSitePrintUsingStatus(area.get(), kCodecUsageSize);
    }
    if (length >= 1) {
        area[kCodecUsageSize - 1] = '\0';
        Send(wordA, wordB, area.get());
    }
    return 0;
}

}  // extern "C"
