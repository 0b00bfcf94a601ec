/*
 * The switch's debug commands under the module "Switch", registered with the
 * ssh debug client: the channel table and one channel's counters (VidInfo),
 * the queue and pool fill levels (VidQueInfo), the 300 statistics counters
 * (testInfo), the debug-log ring (logprint, swhv_debug_log.cpp) and one
 * stream's shared-queue record (osQueInfo). They run on the debug client's
 * thread and read the tables without the switch's locks; the buffered
 * output is held by one command at a time under its own mutex.
 */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "swhv_internal.h"

namespace {

constexpr const char *kSource = "swhv_debug.cpp";
constexpr int kOutLen = 3700;
constexpr int kFlushRoom = 512;
constexpr u32 kBadArg = 0x0FFFFFFF;

std::mutex g_outLock;          /* held for a whole command's print */
char g_out[kOutLen];           /* guarded by g_outLock */
int g_fill;                    /* guarded by g_outLock */
int g_link = -1;               /* guarded by g_outLock */
int g_client;                  /* guarded by g_outLock */
char m_aszDstSwhvChanInfo[512];  /* guarded by g_outLock */

u32 ParseArg(const char *text)
{
    if (text == nullptr || *text < '0' || *text > '9') {
        return kBadArg;
    }
    errno = 0;
    char *end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFul) {
        return kBadArg;
    }
    return static_cast<u32>(v);
}

void SendOut(int link, int client)
{
    if (g_fill > 0 && link >= 0) {
        NuviVideoLogSshSend(static_cast<u32>(link), static_cast<u32>(client), g_out, g_fill);
    }
    g_fill = 0;
}

void SwhvDbgPrintStart(int link, int client)
{
    if (g_fill > 0 && g_link >= 0) {
        SendOut(g_link, g_client);
        SWHV_INFO_TRACE("SwhvPrintStart rob old[%d] new[%d] \n", g_link, link);
    }
    g_link = link;
    g_client = client;
    g_fill = 0;
}

u32 SwhvDbgPrint(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
u32 SwhvDbgPrint(const char *fmt, ...)
{
    if (g_fill < 0) {
        SWHV_ERR_TRACE("SwhvDbgPrint input is invalid!");
        return SWHV_ERR;
    }
    if (kOutLen - g_fill < kFlushRoom) {
        SendOut(g_link, g_client);
    }
    const int room = kOutLen - 1 - g_fill;
    if (room <= 0) {
        SWHV_ERR_TRACE("SwhvDbgPrint strLen is invalid!");
        return SWHV_ERR;
    }
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(g_out + g_fill, static_cast<size_t>(room) + 1, fmt, ap);
    va_end(ap);
    if (n < 0) {
        SWHV_ERR_TRACE("SwhvDbgPrint vsnprintf_s err!");
        return SWHV_ERR;
    }
    g_fill += n < room ? n : room;
    if (kOutLen - g_fill < kFlushRoom) {
        SendOut(g_link, g_client);
    }
    return SWHV_OK;
}

void SwhvDbgPrintEnd(int link, int client) { SendOut(link, client); }

/* The destinations fed by src, as "a,b,c", or "--". */
const char *SwhvGetDstSwhvChanBySrcChanNo(u32 src)
{
    std::memset(m_aszDstSwhvChanInfo, 0, sizeof(m_aszDstSwhvChanInfo));
    size_t used = 0;
    for (u32 c = 0; src != JVQV_INVALID_U32 && c < SWHV_CHAN_NUM; ++c) {
        const SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(c);
        if (rec == nullptr || rec->stSrcChan.udwSrcSwhvChanNo != src) {
            continue;
        }
        const int n = std::snprintf(m_aszDstSwhvChanInfo + used, sizeof(m_aszDstSwhvChanInfo) - used, "%u,", c);
        if (n < 0 || used + static_cast<size_t>(n) >= sizeof(m_aszDstSwhvChanInfo)) {
            SWHV_ERR_TRACE("%s is %u.", "sizeof(m_aszDstSwhvChanInfo)", 512u);
            m_aszDstSwhvChanInfo[used] = '\0';
            break;
        }
        used += static_cast<size_t>(n);
    }
    if (used == 0) {
        (void)std::snprintf(m_aszDstSwhvChanInfo, sizeof(m_aszDstSwhvChanInfo), "--");
    } else {
        m_aszDstSwhvChanInfo[used - 1] = '\0';
    }
    return m_aszDstSwhvChanInfo;
}

u32 ShowOneChan(u32 chan, int link, int client)
{
    const SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(chan);
    if (c == nullptr) {
        return SWHV_ERR;
    }
    const SWHV_PKT_COUNT_S &n = c->stCnt;
    SwhvDbgPrintStart(link, client);
    (void)SwhvDbgPrint("\n\r          The buf statistic info of swhv chan[%d] show blow:\r\n\r\n", static_cast<int>(chan));
    if (chan < SWHV_REM_CHAN_NUM) {
        (void)SwhvDbgPrint("Step %d: I (SWHV, VID[stmNo=%d]) recv rtp packet from H323 site[%d,%d],\r\n   Then the packet "
                           "will be switched to Dst[%s]:\n\r   RevFromRtpFullBufOk       : %d\r\n   RtnToRtpClearBufOk  "
                           "      : %d\r\n   RtnToRtpClearBufFail      : %d\r\n   udwLatestRtpSeqNum        : %u\r\n  "
                           " udwDisconRtpSeqNum        : %u\r\n   packetsPolled             : %u\r\n\r\n",
                           1, static_cast<int>(c->stmNO), static_cast<int>(c->udwStmType), static_cast<int>(chan),
                           SwhvGetDstSwhvChanBySrcChanNo(chan), static_cast<int>(n.RevFromRtpFullBufOk),
                           static_cast<int>(n.RtnToRtpClearBufOk), static_cast<int>(n.RtnToRtpClearBufFail),
                           n.udwLatestRtpSeqNum, n.udwDisconRtpSeqNum, c->udwPacketsPolled);
        int step = 2;
        if (c->udwIsLoc != 0 || c->udwIsMP != 0 || c->udwAdpt != 0) {
            (void)SwhvDbgPrint("Step %d: I (SWHV[%d]) send rtp packet to VID[stmNo=%d] (To loc):\r\n   "
                               "GetVidEmpyBufFromSWHOk    : %d\r\n   GetVidEmpyBufFromSWHFail  : %d\r\n   "
                               "SndToVidFullBufOk         : %d\r\n   SndToVidFullBufFail       : %d\r\n\r\n",
                               step++, static_cast<int>(chan), static_cast<int>(c->stmNO),
                               static_cast<int>(n.GetVidEmpyBufFromSWHOk), static_cast<int>(n.GetVidEmpyBufFromSWHFail),
                               static_cast<int>(n.SndToVidFullBufOk), static_cast<int>(n.SndToVidFullBufFail));
        }
        (void)SwhvDbgPrint("Step %d: I (SWHV[%d],site[%d], VID[stmNo=%d]) recv rtp packet from SWHV[%d], send to rtp:\r\n"
                           "   GetFromRtpEmpyBufOk       : %d\r\n   GetFromRtpEmpyBufFail     : %d\r\n   "
                           "SndToRtpFullBufOk         : %d\r\n   SndToRtpFullBufFail       : %d\r\n   "
                           "GetFromRtpEmpyBufFatalErr : %d\r\n\r\n",
                           step, static_cast<int>(chan), static_cast<int>(c->udwStmType), static_cast<int>(c->stmNO),
                           static_cast<int>(c->stSrcChan.udwSrcSwhvChanNo), static_cast<int>(n.GetFromRtpEmpyBufOk),
                           static_cast<int>(n.GetFromRtpEmpyBufFail), static_cast<int>(n.SndToRtpFullBufOk),
                           static_cast<int>(n.SndToRtpFullBufFail), static_cast<int>(n.GetFromRtpEmpyBufFatalErr));
    } else {
        (void)SwhvDbgPrint("Step 1: VID[StmNo=%d] send rtp packet to me(SWHV[%d]),\r\n   Then the packet will be switched "
                           "to DstChan[%s]:\r\n   GetEmpyBufForRevVidOk   : %d\r\n   GetEmpyBufForRevVidFail : %d\r\n   "
                           "RevFullBufFromVidOk     : %d\r\n   RtnClearBufOk           : %d\r\n   RtnClearBufFail         "
                           ": %d\r\n\r\n",
                           static_cast<int>(c->stmNO), static_cast<int>(chan), SwhvGetDstSwhvChanBySrcChanNo(chan),
                           static_cast<int>(n.GetEmpyBufForRevVidOk), static_cast<int>(n.GetEmpyBufForRevVidFail),
                           static_cast<int>(n.RevFullBufFromVidOk), static_cast<int>(n.RtnClearBufOk),
                           static_cast<int>(n.RtnClearBufFail));
    }
    SwhvDbgPrintEnd(link, client);
    return SWHV_OK;
}

void SendText(int link, int client, const char *text)
{
    NuviVideoLogSshSend(static_cast<u32>(link), static_cast<u32>(client), text, static_cast<i32>(strlen(text)));
}

}  // namespace

extern "C" {

u32 SwhDbGetAllVideoInfo(int link, int client)
{
    SendText(link, client, "\n\r       All video channels' information show below:\r\n\r\n");
    SendText(link, client,
             "NO.   RBnd Rpt RTy RSvc   SBnd SPT RTy SSvc Band StmNO SrcChn DaChn IsMP IsLoc Adpt Ec Time RcH263+ "
             "SdH263+ Pkgs QueId\r\n");
    char line[512];
    for (u32 chan = 0; chan < SWHV_CHAN_NUM; ++chan) {
        const SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(chan);
        if (c == nullptr) {
            return SWHV_ERR;
        }
        if (c->stmNO == JVQV_INVALID_U32) {
            continue;
        }
        const bool remote = chan < SWHV_REM_CHAN_NUM;
        const SWHV_VIDEO_ATTRIB_S &r = c->stRecvAttrib;
        const SWHV_VIDEO_ATTRIB_S &s = c->stSendAttrib;
        int n = std::snprintf(line, sizeof(line),
                              " %2u %6u %3u %3u %4u %6u %3u %3u %4u %4u %5u %6u %5u %s %s %3u %2u %4u %6u %5u", chan,
                              r.udwBandWidth, r.udwVidPT, r.udwVidType, r.udwSvc, s.udwBandWidth, s.udwVidPT,
                              s.udwVidType, s.udwSvc, c->udwBand, c->stmNO, c->stSrcChan.udwSrcSwhvChanNo,
                              remote ? c->udwS2VDataChanNo : c->udwV2SDataChanNo, c->udwIsMP == 1 ? "  Y  " : "  N  ",
                              c->udwIsLoc == 1 ? "   Y  " : "   N  ", c->udwAdpt, c->udwEcCap, c->udwTime,
                              r.udwH263PlusMode, s.udwH263PlusMode);
        if (n > 0 && remote) {
            n += std::snprintf(line + n, sizeof(line) - static_cast<size_t>(n), " %5u", c->udwPkgs);
        }
        if (n > 0) {
            n += std::snprintf(line + n, sizeof(line) - static_cast<size_t>(n), " %5u\n\r\r\n", c->udwQueId);
        }
        if (n < 0 || static_cast<size_t>(n) >= sizeof(line)) {
            SWHV_ERR_TRACE("%s is %u.", "sdwBufLen", static_cast<u32>(kOutLen));
            return SWHV_ERR;
        }
        SendText(link, client, line);
    }
    return SWHV_OK;
}

u32 SwhDbGetVideoInfo(int argc, char **argv, int link, int client)
{
    if (argc == 0) {
        return SwhDbGetAllVideoInfo(link, client);
    }
    if (argc != 1) {
        SWHV_TRACE(JVQV_TRACE_WARNING, "Abnormal Argc\n");
        return SWHV_ERR;
    }
    if (argv == nullptr) {
        return SWHV_ERR;
    }
    const u32 chan = ParseArg(argv[0]);
    if (chan >= SWHV_CHAN_NUM) {
        return SWHV_ERR;
    }
    std::lock_guard<std::mutex> hold(g_outLock);
    return ShowOneChan(chan, link, client);
}

u32 SwhDbGetVideoQueueInfo(int argc, char **argv, int link, int client)
{
    (void)argv;
    if (argc != 0) {
        return SWHV_ERR;
    }
    std::lock_guard<std::mutex> hold(g_outLock);
    SwhvDbgPrintStart(link, client);
    (void)SwhvDbgPrint("\n\r       All video channels' queue information show below:\n\r");
    (void)SwhvDbgPrint("NO. EQLh   EQGtOK EQGtFd   EQRnOK EQRnFd  FQLh   FQSdOK FQSdFd   FQGtOK FQGtFd\n\r");
    for (u32 n = 0; n < SWHV_REM_CHAN_NUM; ++n) {
        const SWHV_EMPTY_QUE_S &q = SWHV_GetS2VDataChanInfoByChanNO(n)->stEmptyQue;
        (void)SwhvDbgPrint("%3d %4d %8d %6d %8d %6d    --       --     --       --     -- \n\r", static_cast<int>(n),
                           static_cast<int>(q.udwInQueue), static_cast<int>(q.udwTakes), static_cast<int>(q.udwEmpty),
                           static_cast<int>(q.udwReturns), static_cast<int>(q.udwFull));
    }
    (void)SwhvDbgPrint("\n\r");
    for (u32 n = 0; n < SWHV_LOC_CHAN_NUM; ++n) {
        const SWHV_V2S_DATA_CHAN_S *d = SWHV_GetV2SDataChanInfoByChanNO(n);
        const SWHV_EMPTY_QUE_S &q = d->stEmptyQue;
        (void)SwhvDbgPrint("%3d %4d %8d %6d %8d %6d  %4d %8d %6d %8d %6d\n\r", static_cast<int>(SWHV_REM_CHAN_NUM + n),
                           static_cast<int>(q.udwInQueue), static_cast<int>(q.udwTakes), static_cast<int>(q.udwEmpty),
                           static_cast<int>(q.udwReturns), static_cast<int>(q.udwFull), static_cast<int>(d->FQLh),
                           static_cast<int>(d->FQSdOK), static_cast<int>(d->FQSdFd), static_cast<int>(d->FQGtOK),
                           static_cast<int>(d->FQGtFd));
    }
    const struct {
        const char *fmt;
        u64 handle;
        u32 len;
    } pools[] = {
        { "m_SwhToVidBufPool: Lenth: %d, Item: %d\n\r", SwhGetSwhToVidBufPoolHandle(), SWHV_S2V_POOL_NUM },
        { "m_VidToSwhBufPool: Lenth: %d, Item: %d\n\r", SwhGetVidToSwhBufPoolHandle(), SWHV_V2S_POOL_NUM },
        { "m_SecBufPool: Lenth: %d, Item: %d\n\r", SwhGetSecBufPoolHandle(), SWHV_SEC_POOL_NUM },
        { "m_SecDecBufPool: Lenth: %d, Item: %d\n\r", SwhGetSecDecBufPoolHandle(), SWHV_SECDEC_POOL_NUM },
        { "m_VidH263PlusVsH263BuffPool: Lenth: %d, Item: %d\n\r", SwhGetH263PlusVsH263BufPoolHandle(), SWHV_H263_POOL_NUM },
    };
    for (const auto &p : pools) {
        (void)SwhvDbgPrint(p.fmt, static_cast<int>(p.len), static_cast<int>(SwhGetBufPoolFreeCount(p.handle)));
    }
    SwhvDbgPrintEnd(link, client);
    return SWHV_OK;
}

u32 JvqvDbgShowSwhvTestInfo(int argc, char **argv, int link, int client)
{
    (void)argv;
    if (argc != 0) {
        return SWHV_ERR;
    }
    std::lock_guard<std::mutex> hold(g_outLock);
    for (u32 half = 0; half < 2; ++half) {
        int fill = 0;
        for (u32 i = half * 150; i < half * 150 + 150; i += 5) {
            u32 v[5];
            for (u32 k = 0; k < 5; ++k) {
                v[k] = __atomic_load_n(&g_ulSwhvtest[i + k], __ATOMIC_RELAXED);
            }
            const int n = std::snprintf(g_out + fill, static_cast<size_t>(kOutLen - fill),
                                        "t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u \r\n", i, v[0], i + 1,
                                        v[1], i + 2, v[2], i + 3, v[3], i + 4, v[4]);
            if (n < 0) {
                SWHV_ERR_TRACE("%s is %d.", "tempSdwCount", -1);
                return SWHV_ERR;
            }
            if (fill + n >= kOutLen) {
                SWHV_ERR_TRACE("%s is %u.", "sdwBufLen", static_cast<u32>(kOutLen));
                return SWHV_ERR;
            }
            fill += n;
        }
        g_fill = fill;
        SendOut(link, client);
    }
    return SWHV_OK;
}

u32 SwhvDbgShowOsQueInfo(int argc, char **argv, int link, int client)
{
    if (argc != 1 || argv == nullptr) {
        return SWHV_ERR;
    }
    NuviVideoSwhvQue q{};
    if (SwhvGetNuviVideoSwhvQue(ParseArg(argv[0]), &q) != SWHV_OK) {
        return SWHV_ERR;
    }
    std::lock_guard<std::mutex> hold(g_outLock);
    SwhvDbgPrintStart(link, client);
    (void)SwhvDbgPrint("\n\rqueFreeBuffCnt=%u  queState=%u  shareQHandle=0x%x\n\r", q.queFreeBuffCnt, q.queState,
                       q.shareQHandle);
    (void)SwhvDbgPrint("allocCnt=%u  freeCnt=%u  writeCnt=%u readCnt=%u\n\r", q.allocCnt, q.freeCnt, q.writeCnt,
                       q.readCnt);
    SwhvDbgPrintEnd(link, client);
    return SWHV_OK;
}

void SwhvDebugRegister(void)
{
    typedef u32 (*Handler)(int, char **, int, int);
    struct Module {
        char name[16];
        char description[32];
    };
    struct Command {
        const char *name;
        const char *description;
        const char *help;
        Handler handler;
    };
    static const Command kCommands[] = {
        { "VidInfo", "get video channels' information",
          "example:\n\rswitch VidInfo <enum> : [0~56|null], null: get all; 0~56: channelNo, Remote(0~44), "
          "Local(45~56)\n\r",
          SwhDbGetVideoInfo },
        { "VidQueInfo", "get all video channels' buf que info", "example:\n\r switch VidQueInfo \n\r",
          SwhDbGetVideoQueueInfo },
        { "testInfo", "get g_ulSwhvtest Info", "example:\n\r switch testInfo \n\r", JvqvDbgShowSwhvTestInfo },
        { "logprint", "get log Info",
          "example:\n\r switch logprint <enum>\n\r >> <enum> : [0~1000], 0:get all, 1~1000:msg number\r\n",
          SWHV_DbgVidLogPrint },
        { "osQueInfo", "get OS queue info",
          "example:\n\r switch osQueInfo <enum>\n\r >> <enum> : [0~254], stream number\r\n", SwhvDbgShowOsQueInfo },
    };
    Module *module = static_cast<Module *>(std::calloc(1, sizeof(Module)));
    if (module == nullptr) {
        SWHV_ERR_TRACE("Fail to alloc memory for register operation!");
        return;
    }
    if (std::snprintf(module->name, sizeof(module->name), "Switch") < 0 ||
        std::snprintf(module->description, sizeof(module->description), "Switch Module") < 0) {
        SWHV_FILE_LOG(kSource, JVQV_LOG_ERROR, "snprintf_s Err!");
        SWHV_ERR_TRACE("snprintf_s Err!");
        SWHV_DEBUG_LOG("ERROR: snprintf_s Err!");
        std::free(module);
        return;
    }
    (void)NuviVideoLogSshRegisterCmd(kCommands, module, sizeof(kCommands) / sizeof(kCommands[0]), 1);
    std::free(module);
}

}  // extern "C"

char *SWHV_GetSwhvOutputBuf(void)
{
    return g_out;
}

u32 SWHV_GetSwhvOutputBufSize(void)
{
    return static_cast<u32>(kOutLen);
}

std::mutex &SwhvDbgOutputLock(void)
{
    return g_outLock;
}
