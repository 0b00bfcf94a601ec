/*
 * jvqv_stmproc_dbgcmd: stream processing's rows of the engine's "jvqv" debug
 * commands (trace levels, debug flags, the Sec3/Sec6 matrix, the channel,
 * payload-module and FEC codec printouts) and the buffered text output they share. The
 * rows are reached only through the engine's command table, which the
 * authenticated ssh debug client calls on its own thread.
 */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <strings.h>

#include "jvqv_stmproc_internal.h"
#include "om_log_client.h"
#include "sec6_common.h"
#include "vid_ec.h"

extern "C" {
// The one output buffer shared by the debug commands, always read and written under g_outMutex
// once commands run.
u8 m_ucOutputBuf[JVQV_STMPROC_DBG_BUF_LEN];
u32 m_ulBufLen = JVQV_STMPROC_DBG_BUF_LEN;
// Says who the buffered text is for and how many bytes are in use; it belongs to m_ucOutputBuf and
// is guarded by the same mutex.
JVQV_STMPROC_DBG_OUT_S m_cJvqvSpDbgOut = {-1, 0, 0};
// This and the next two are set together by JVQV_DbgSetSec36DataCheckNum, each from 0 to 100, and
// stay 0 until then.
u32 g_sec36DataNum = 0;
u32 g_sec36CheckNum = 0;
u32 g_sec36RntRate = 0;
}

namespace {

constexpr i32 kTextMax = JVQV_STMPROC_DBG_BUF_LEN - 1;  // room for the terminating zero
// With less than this much room left the buffer is sent, both before and after a print. One print
// of up to 512 characters therefore fits without being cut.
constexpr i32 kLowWater = 512;

// Held for one call at a time and not for a whole command. JvqvStmProcDbgPrintStart therefore
// deals with text that another client left in the buffer.
std::mutex g_outMutex;

// The values index the handler table in JVQVStmProcDbgProctask, so the order here and there must
// match; kDbgButt is the count.
enum : u32 { kSpTrace, kRtpELevel, kRtpDLevel, kBitRate, kSec, kSec3, kSec6, kDbgButt };

struct NameNum {
    u32 num;
    const char *name;
};

// The last row is an end mark. Typing its name yields kDbgButt, which JVQVStmProcDbgProctask
// refuses like an unknown word.
const NameNum m_StmProcDbgName2Num[] = {
    {kSpTrace, "SPTRACE"}, {kRtpELevel, "RTPELEVEL"}, {kRtpDLevel, "RTPDLEVEL"}, {kBitRate, "BITRATE"},
    {kSec, "SEC"},         {kSec3, "SEC3"},           {kSec6, "SEC6"},           {kDbgButt, "DBG_BUTT"},
};

// Names the entries of g_udwDbgFlage by position. The fifth name is an end mark, and PrintFlags
// stops after four.
const char *const g_udwDbgFlageInfo[] = {
    "VID_STMPROC_SEC_DBG_HIGH_LOST_RATE", "VID_STMPROC_SEC_DBG_OPEN_HP_MODE", "VID_STMPROC_SEC_DBG_SWITCH",
    "VID_STMPROC_PROCESS_TIME_RECORDER",  "VID_STMPROC_SEC_DEBUG_FLAG_BUTT",
};

// The position is the index into g_udwStmProcDebugStat, so a new counter needs its name at the
// same place. A missing name would leave a null pointer that the printout passes to %s.
const char *const kStatNames[STMPROC_STAT_NUM] = {
    "STMPROC_RECV_FULL_FRAME",     "STMPROC_FIND_NALU_HEADER",    "STMPROC_FIRST_NALU_HEADER",
    "STMPROC_SECOND_NALU_HEADER",  "STMPROC_LAST_NALU_HEADER",    "STMPROC_3984_PACK_PROC",
    "STMPROC_3984_CLOSE_PROC",     "STMPROC_3984_FU_A",           "STMPROC_3984_STAP_A",
    "STMPROC_3984_SINGLE_PACK",    "STMPROC_FUA_SINGLE_PACK",     "STMPROC_FUA_BUFF_ERROR",
    "STMPROC_SEND_FULL_RTP",       "STMPROC_SEC_ENC_PROC",        "STMPROC_SEC_ENC_RETBUF",
    "STMPROC_SEC_ENC_PACK",        "STMPROC_RECV_RTP_PACK",       "STMPROC_SEC_DEC_TIMES",
    "STMPROC_SEC_DEC_RTP",         "STMPROC_UNPACK_RTP_PROC",     "STMPROC_UNPACK_FU_A",
    "STMPROC_UNPACK_STAP_A",       "STMPROC_UNPACK_OTHER_PACK",   "STMPROC_UNPACK_SINGLE_PACK",
    "STMPROC_UNPACK_UNVALID_PACK", "STMPROC_UNPACK_TO_RAWSTM",    "STMPROC_DEC_FULL_FRAME",
    "STMPROC_UNPACK_LONG_FRAME",   "STMPROC_UNPACK_H265_FU_A",    "STMPROC_UNPACK_H265_STAP_A",
    "STMPROC_UNPACK_PACSI",        "STMPROC_UNPACK_H265_SEI",
};

// The general log and the module log, as every setter reports.
void CmdLog(u32 level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats the text once, cutting it at 159 characters, and writes it to both logs. The finished
// text is passed through \"%s\", so a percent sign in it is not interpreted a second time.
void CmdLog(u32 level, const char *fmt, ...)
{
    char text[160];
    va_list ap;
    va_start(ap, fmt);
    (void)std::vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    // The file and line recorded are those of this call, not of the command that reported.
    NuviOmLogGeneralLogRecord(static_cast<u8>(level), NUVI_OM_LOG_TYPE_OPERATION, __FILE__,
                              static_cast<u8>(std::strlen(__FILE__)), __LINE__, "%s", text);
    JVQV_LOG(level, "%s", text);
}

u32 Ok(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Logs success and returns JVQV_OK, so a command can finish with one return statement. It formats
// the text itself because its variable arguments cannot be handed on to CmdLog.
u32 Ok(const char *fmt, ...)
{
    char text[160];
    va_list ap;
    va_start(ap, fmt);
    (void)std::vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    CmdLog(JVQV_LOG_INFO, "%s", text);
    return JVQV_OK;
}

// The counterpart of Ok for refused commands. It writes only to the logs; callers use it before
// opening a Page, so the client gets no text from it.
u32 Fail(const char *text)
{
    CmdLog(JVQV_LOG_ERROR, "%s", text);
    return JVQV_ERR;
}

// A decimal argument of at most max; nothing else is a number.
bool Num(const char *text, u32 max, u32 *out)
{
    // strtoul would accept leading blanks and signs, and would turn \"-1\" into a huge value;
    // demanding a digit first rules these out.
    if (text == nullptr || text[0] < '0' || text[0] > '9') {
        return false;
    }
    // strtoul sets errno on overflow but does not clear it on success, so an old value has to be
    // removed first.
    errno = 0;
    char *end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    // Refuses overflow, trailing characters as in \"12a\", and values above max. The output is
    // left unwritten in these cases, so callers keep their initial value.
    if (errno != 0 || *end != '\0' || v > max) {
        return false;
    }
    *out = static_cast<u32>(v);
    return true;
}

// Sends what is buffered and empties the buffer. The caller must hold g_outMutex; the mutex is not
// recursive, so taking it here would block for ever.
void SendLocked()
{
    // A negative client number means that nobody is attached; the text is then dropped, since the
    // buffer is emptied either way.
    if (m_cJvqvSpDbgOut.lUsedLen > 0 && m_cJvqvSpDbgOut.lClient >= 0) {
        JVQV_DebugSendToClient(static_cast<u32>(m_cJvqvSpDbgOut.lClient), m_cJvqvSpDbgOut.udwSubClient,
                               reinterpret_cast<const char *>(m_ucOutputBuf), m_cJvqvSpDbgOut.lUsedLen);
    }
    m_cJvqvSpDbgOut.lUsedLen = 0;
    m_ucOutputBuf[0] = 0;
}

// One command's printout: the buffer is the client's from start to end.
class Page {
public:
    // Claims the buffer for this client and, through the destructor, sends the rest on any way out
    // of the command. In a statement such as return Ok(...) the log entry is written first, as the
    // page is destroyed after the return value is made.
    Page(u32 client, u32 sub) : client_(client), sub_(sub) { JvqvStmProcDbgPrintStart(client, sub); }
    ~Page() { JvqvStmProcDbgPrintSend(client_, sub_); }
    // A copy would send the page a second time from its own destructor.
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

private:
    // Kept because the final send names the client again instead of relying on what the shared
    // record holds by then.
    u32 client_;
    u32 sub_;
};

/* ---- sptask ---- */

typedef u32 (*SubCmd)(u32 argc, char **argv, u32 client, u32 sub);

// Sets the stream processing trace level, a set of four bits, and tells the client which kinds are
// now on. As in the other sptask rows, argv[0] is the row's own name, so one argument means argc
// is 2.
u32 SpTrace(u32 argc, char **argv, u32 client, u32 sub)
{
    u32 level = 0;
    // Only certain bit sets are allowed: none, the cumulative 1, 3 and 7, the special bit 8 alone,
    // and 15 for all. A value such as 5, which has error and info without warning, is refused.
    if (argc != 2 || !Num(argv[1], 15, &level) ||
        (level != 0 && level != 1 && level != 3 && level != 7 && level != 8 && level != 15)) {
        return Fail("Command executed failed: jvqv sptask sptrace.");
    }
    __atomic_store_n(&g_udwSpTraceLevel, level, __ATOMIC_RELAXED);
    Page page(client, sub);
    if (level == 0) {
        (void)JvqvStmProcDbgPrint("close stmproc trace %d\r\n", static_cast<int>(level));
    }
    static const char *const kBits[] = {"open error trace.\r\n", "open warning trace.\r\n", "open info trace.\r\n",
                                        "open special trace.\r\n"};
    // One line for each bit set: 7 prints the error, warning and info lines, 8 only the special
    // one, and 15 all four followed by the closing line below.
    for (u32 b = 0; b < 4; ++b) {
        if ((level & (1u << b)) != 0) {
            (void)JvqvStmProcDbgPrint("%s", kBits[b]);
        }
    }
    if (level == 15) {
        (void)JvqvStmProcDbgPrint("open all trace.\r\n");
    }
    return Ok("Command executed successfully: jvqv sptask sptrace %u.", level);
}

// Control command 103 on each payload module of handles[0..11].
void SetRfcLevel(Rfc3984Handle *const *handles, u32 level)
{
    for (u32 i = 0; i < JVQV_STMPROC_SEND_CHN_NUM; ++i) {
        if (handles[i] == nullptr) {
            continue;
        }
        // The control call takes a whole parameter structure; all but the debug level is left
        // zero. An error on one handle is logged and the others are still set.
        Rfc3984InitParam p{};
        p.DebugLevel = level;
        const u32 ret = Rfc3984Control(handles[i], RFC3984_SET_DEBUG_LEVEL, &p);
        if (ret != 0) {
            CmdLog(JVQV_LOG_ERROR, "Rfc3984Control error! ret[0x%x]\n", ret);
        }
    }
}

// Common body of the rtpelevel and rtpdlevel rows; pack chooses the send side's handles and the
// wording.
u32 RtpLevel(u32 argc, char **argv, u32 client, u32 sub, bool pack)
{
    u32 level = 0;
    if (argc != 2 || !Num(argv[1], 3, &level)) {
        return Fail(pack ? "Command executed failed: jvqv sptask rtpelevel"
                         : "Command executed failed: jvqv sptask rtpdlevel");
    }
    // The handles are gathered first, so that SetRfcLevel need not know from which channel table
    // they came.
    Rfc3984Handle *handles[JVQV_STMPROC_SEND_CHN_NUM];
    for (u32 i = 0; i < JVQV_STMPROC_SEND_CHN_NUM; ++i) {
        handles[i] = pack ? g_stmProcSendChnMgnt.astSendChn[i].pRfc3984Handle
                          : g_stmProcRecvChnMgnt.astRecvChn[i].pRfc3984Handle;
    }
    SetRfcLevel(handles, level);
    Page page(client, sub);
    if (pack) {
        (void)JvqvStmProcDbgPrint("set rtp pack level succ\r\n");
        return Ok("Command executed successfully: jvqv sptask rtpelevel %d", static_cast<int>(level));
    }
    (void)JvqvStmProcDbgPrint("set rtp unpack level succ\r\n");
    return Ok("Command executed successfully: jvqv sptask rtpdlevel %d", static_cast<int>(level));
}

u32 RtpELevel(u32 argc, char **argv, u32 client, u32 sub)
{
    return RtpLevel(argc, argv, client, sub, true);
}

u32 RtpDLevel(u32 argc, char **argv, u32 client, u32 sub)
{
    return RtpLevel(argc, argv, client, sub, false);
}

// Sets a send channel's real bit rate to a percentage of the configured one and reports it. The
// channel is given by its place in the table, not by its encoder number.
u32 BitRate(u32 argc, char **argv, u32 client, u32 sub)
{
    u32 chnNo = 0;
    u32 percent = 0;
    if (argc != 3 || !Num(argv[1], JVQV_STMPROC_SEND_CHN_NUM - 1, &chnNo) || !Num(argv[2], 100, &percent)) {
        return Fail("Command executed failed: jvqv sptask bitrate");
    }
    JVQV_STMPROC_SEND_CHN_S *chn = &g_stmProcSendChnMgnt.astSendChn[chnNo];
    const u32 cfg = chn->stEncConfig.udwEncBitRate;
    // Calculated from the configured rate, so repeating the command does not compound: 75 percent
    // of 2000000 is 1500000 each time. The product is taken in 64 bits, as a rate above 42949672
    // times 100 would not fit in 32.
    const u32 real = static_cast<u32>(static_cast<u64>(cfg) * percent / 100u);
    // Commands run on the debug client's thread, hence the atomic store into a record that stream
    // processing uses as well.
    __atomic_store_n(&chn->EncRealBitRate, real, __ATOMIC_RELAXED);
    JVQV_ERR_TRACE("cfg udwEncBitRate     %u, set udwEncRealBitRate %u\n", cfg, real);
    if (JVQVSecReportBitandFrmRate(chn, 1, 1) != 0) {
        JVQV_ERR_TRACE("JVQVSecReportBitandFrmRate error");
    }
    Page page(client, sub);
    (void)JvqvStmProcDbgPrint("set bitrate chnNo[%u] succ.\r\n", chnNo);
    return Ok("Command executed successfully: jvqv sptask bitrate %u, %u", chnNo, percent);
}

void PrintFlags()
{
    for (u32 i = 0; i < 4; ++i) {
        (void)JvqvStmProcDbgPrint("%40s = %2u\n", g_udwDbgFlageInfo[i], __atomic_load_n(&g_udwDbgFlage[i], __ATOMIC_RELAXED));
    }
}

// Has two forms: \"sec 4\" prints the flags, and \"sec\" with a flag number from 0 to 3 and a
// value of 0 or 1 sets one and then prints all four.
u32 Sec(u32 argc, char **argv, u32 client, u32 sub)
{
    u32 idx = 0;
    u32 value = 0;
    // The limit of 4 lets only this form through with one argument; \"sec 2\" parses as a number
    // but fails the comparison and then the argument count below.
    if (argc == 2 && Num(argv[1], 4, &idx) && idx == 4) {
        Page page(client, sub);
        PrintFlags();
        return Ok("Command executed successfully: jvqv sptask sec %u", idx);
    }
    if (argc != 3 || !Num(argv[1], 3, &idx) || !Num(argv[2], 1, &value)) {
        return Fail("Command executed failed: jvqv sptask sec");
    }
    __atomic_store_n(&g_udwDbgFlage[idx], value, __ATOMIC_RELAXED);
    Page page(client, sub);
    PrintFlags();
    return Ok("Command executed successfully: jvqv sptask sec %u %u", idx, value);
}

// Tells the client about a level from 0 to 4. The caller must have checked the range, because
// level - 1 is used as an index: level 4 prints the debug line.
void PrintOpenLine(u32 level, const char *closeFmt)
{
    static const char *const kOpen[] = {"open error trace.\r\n", "open warning trace.\r\n", "open info trace.\r\n",
                                        "open debug trace.\r\n"};
    // closeFmt is used as a format and given the level, so it must contain exactly one %u.
    if (level == 0) {
        (void)JvqvStmProcDbgPrint(closeFmt, level);
    } else {
        (void)JvqvStmProcDbgPrint("%s", kOpen[level - 1]);
    }
}

// Arguments after the level are ignored here, while the sec6 row demands exactly one.
u32 Sec3(u32 argc, char **argv, u32 client, u32 sub)
{
    u32 level = 0;
    if (argc < 2 || !Num(argv[1], 4, &level)) {
        return Fail("Command executed failed: jvqv sptask sec3");
    }
    (void)JVQVSetSec3DebugLevel(level);
    Page page(client, sub);
    PrintOpenLine(level, "close sec3 trace %u\r\n");
    return Ok("Command executed successfully: jvqv sptask sec3 %u", level);
}

// Same levels and wording as sec3, but set in the Sec6 library.
u32 Sec6(u32 argc, char **argv, u32 client, u32 sub)
{
    u32 level = 0;
    if (argc != 2 || !Num(argv[1], 4, &level)) {
        return Fail("Command executed failed: jvqv sptask sec6");
    }
    (void)SEC6_SetDebugLevel(static_cast<int>(level));
    Page page(client, sub);
    PrintOpenLine(level, "close stmproc trace %u\r\n");
    return Ok("Command executed successfully: jvqv sptask sec6 %u", level);
}

/* ---- spinfo ---- */

void SendInactive(const JVQV_STMPROC_CHN_PUBLIC_S &pub, u32 no, bool send)
{
    (void)JvqvStmProcDbgPrint(send ? "\r\n-------------------VidStmProc Send Channel: NO. %2u-------------------------\r\n"
                                     "ChnID[%u]   IsActive[%u]\r\n"
                                   : "\r\n-------------------VidStmProc Recv Channel: NO. %2u-------------------------\r\n"
                                     "ChnID[%u]   IsActive[%u]\r\n",
                              no, pub.udwChnID, pub.udwChnIsActive);
}

// Prints the part that send and receive records have in common, for both channel printouts.
void PrintPublic(const JVQV_STMPROC_CHN_PUBLIC_S &p)
{
    (void)JvqvStmProcDbgPrint("stChnPublic info:\r\n");
    (void)JvqvStmProcDbgPrint("udwChnID =%8u udwChnCdcNo =%8u udwChnType =%8u udwChnIsActive =%8u\r\n", p.udwChnID,
                              p.udwChnCdcNo, p.udwChnType, p.udwChnIsActive);
    (void)JvqvStmProcDbgPrint("udwChnIsOk =%8u udwDstPid =%8u\r\n", p.udwChnIsOk, p.udwDstPid);
}

// Prints one send channel from its live record. An inactive record gets a short heading with its
// ID, since the rest would say nothing about a running channel.
void PrintSendChn(u32 no)
{
    const JVQV_STMPROC_SEND_CHN_S &c = g_stmProcSendChnMgnt.astSendChn[no];
    if (c.stChnPublic.udwChnIsActive == 0) {
        SendInactive(c.stChnPublic, no, true);
        return;
    }
    // Configured and real values are printed separately. After \"sptask bitrate 3 50\" on a
    // channel configured for 2000000, the first still shows 2000000 and EncRealBitRate shows
    // 1000000, unless something has set it since.
    const tagJVQV_STMPROC_ENC_CONFIG_S &e = c.stEncConfig;
    (void)JvqvStmProcDbgPrint("\r\n^^^^VidStmProc Send Channel, udwNO = %4u^^^^\r\n", no);
    PrintPublic(c.stChnPublic);
    (void)JvqvStmProcDbgPrint("stEncConfig info:\r\n");
    (void)JvqvStmProcDbgPrint("udwEncNo =%8u udwEncProto =%8u udwEncFormat =%8u udwEncFrmRate =%8u\r\n", e.udwEncNo,
                              e.udwEncProto, e.udwEncFormat, e.udwEncFrmRate);
    (void)JvqvStmProcDbgPrint("udwEncBitRate =%8u udwImgWidth =%8u udwImgHeight =%8u udwMaxSliceSize =%8u\r\n",
                              e.udwEncBitRate, e.udwImgWidth, e.udwImgHeight, e.udwMaxSliceSize);
    (void)JvqvStmProcDbgPrint("EncRealFrmRate =%8u EncRealBitRate =%8u EncRealMaxSliceSize =%8u\r\n",
                              c.EncRealFrmRate, c.EncRealBitRate, c.EncRealMaxSliceSize);
    (void)JvqvStmProcDbgPrint("IFrameReqNum =%8u \r\n", c.udwIReqNum);
}

void PrintDate(const char *name, const JVQV_S_SYSTIME &t)
{
    (void)JvqvStmProcDbgPrint("%s = %4u-%02u-%02u %02u:%02u:%02u.%03u\r\n", name, t.year, t.month, t.day, t.hour,
                              t.minute, t.second, t.millisecond);
}

// The receive side of PrintSendChn: common part, decoder configuration, raw stream state, run
// state and FEC decoder state, in that order.
void PrintRecvChn(u32 no)
{
    const JVQV_STMPROC_RECV_CHN_S &c = g_stmProcRecvChnMgnt.astRecvChn[no];
    if (c.stChnPublic.udwChnIsActive == 0) {
        SendInactive(c.stChnPublic, no, false);
        return;
    }
    const tagJVQV_STMPROC_DEC_CONFIG_S &d = c.stDecConfig;
    (void)JvqvStmProcDbgPrint("\r\n^^^^VidStmProc Recv Channel, udwNO = %4u^^^^\r\n", no);
    PrintPublic(c.stChnPublic);
    (void)JvqvStmProcDbgPrint("stDecConfig info:\r\n");
    (void)JvqvStmProcDbgPrint("udwDecNo =%8u udwDecProto =%8u udwDecFormat =%8u udwStmType =%8u\r\n", d.udwDecNo,
                              d.udwDecProto, d.udwDecFormat, d.udwStmType);
    (void)JvqvStmProcDbgPrint("udwDecBitRate =%8u udwSecCap =%8u udwOutputMode =%8u udwFreezeFlag =%8u\r\n",
                              d.udwDecBitRate, d.udwSecCap, d.udwOutputMode, d.udwFreezeFlag);
    (void)JvqvStmProcDbgPrint("udwEcFuADePacket =%8u udwCurDecFormat =%8u udwCurDecFrmRate =%8u IFrameNum =%8u "
                              "IRequestNum =%8u profileIdc =%8u\r\n",
                              c.udwEcFuADePacket, c.udwCurDecFormat, c.udwCurDecFrmRate, c.IFrameNum, c.IRequestNum,
                              c.profileIdc);
    PrintDate("stLastIReqTime", c.stLastIReqTime);
    const JVQV_STMPROC_RECV_RAW_INFO_S &r = c.stRawStmInfo;
    (void)JvqvStmProcDbgPrint("stRawStmInfo:\r\n");
    (void)JvqvStmProcDbgPrint("udwCurDataSize =%8u udwCurFrmTimeStamp =%8u udwSeqNum =%8u udwLostFrameNum =%8u\r\n",
                              r.udwCurDataSize, r.udwCurFrmTimeStamp, r.udwSeqNum, r.udwLostFrameNum);
    const JVQV_STMPROC_RECV_RUN_INFO_S &u = c.stRunInfo;
    (void)JvqvStmProcDbgPrint("stRunInfo:\r\n");
    (void)JvqvStmProcDbgPrint("udwPreRtpSeqNum =%8u udwLostPktNum =%8u udwChnPreRtpSeqNum =%8u udwChnLostPktNum =%8u\r\n",
                              u.udwPreRtpSeqNum, u.udwLostPktNum, u.udwChnPreRtpSeqNum, u.udwChnLostPktNum);
    PrintDate("stLastIFTime", u.stLastIFTime);
    const JVQV_STMPROC_SEC_DEC_MNG_S &s = c.SecCtrlDecMng;
    (void)JvqvStmProcDbgPrint("SecCtrlDecMng:\r\n");
    (void)JvqvStmProcDbgPrint("udwSecOpenFlag =%8u udwEcOutMode =%8u SecRTPCnt =%8u udwSecSeiBytes =%8u\r\n",
                              s.udwSecOpenFlag, s.udwEcOutMode, s.SecRTPCnt, s.udwSecSeiBytes);
}

// Prints the state of one RTP pack or unpack handle, with pack choosing only the wording. The
// heading is printed first, so a channel without a handle or interface still shows up with the
// reason.
void PrintRfcState(Rfc3984Handle *h, u32 no, bool pack)
{
    (void)JvqvStmProcDbgPrint(pack ? "\n\n---------------VidStmProc 3984 Pack Channel: NO. %d-------------------\r\n"
                                   : "\n\n-----------------------VidStmProc 3984 UnPack Channel: NO. %d"
                                     "---------------------------\r\n",
                              static_cast<int>(no));
    if (h == nullptr) {
        (void)JvqvStmProcDbgPrint(pack ? "\r\n-----------VidStmProc 3984 Pack Channel pRfc3984Handle Null-----------\r\n"
                                       : "\r\n-----------VidStmProc 3984 UnPack Channel pRfc3984Handle Null-----------\r\n");
        return;
    }
    // The status is fetched through the handle's own function table, so both the table and its
    // Control entry must be there before the call.
    if (h->pIntfc == nullptr || h->pIntfc->Control == nullptr) {
        (void)JvqvStmProcDbgPrint(pack ? "\r\n-----------------VidStmProc 3984 Pack Channel Not Init----------------\r\n"
                                       : "\r\n-----------------VidStmProc 3984 UnPack Channel Not Init----------------\r\n");
        return;
    }
    // Zeroed first, so a field that the query does not fill prints as 0.
    Rfc3984Status st{};
    // If the query fails, the heading stands alone.
    if (h->pIntfc->Control(h, ECENC_GET_STATUS, &st) != 0) {
        return;
    }
    // Runs parallel to kNames below: entry i here is printed under name i, with the eight counters
    // at 4 to 11. Change both lists together.
    const u32 v[16] = {st.udwChnNo,      st.udwChnSwitch,   st.eChnType,       st.DebugLevel,
                       st.audwCount[0],  st.audwCount[1],   st.audwCount[2],   st.audwCount[3],
                       st.audwCount[4],  st.audwCount[5],   st.audwCount[6],   st.audwCount[7],
                       st.eInType,       st.udwPayloadType, st.udwPackFrmRate, st.udwMaxPackSize};
    static const char *const kNames[16] = {
        "udwChnNO",        "udwOpenFlag",   "eChnType",      "DebugLevel",     "udwInBufCnt",    "udwOutBufCnt",
        "udwFuMergeCnt",   "udwStapPktCnt", "udwFuLostPktCnt", "udwNoSupportCnt", "RecvLostPktCnt", "udwPacsiPktCnt",
        "eInType",         "udwPayloadType", "udwPackFrmRate", "udwMaxPackSize"};
    // Four rows of four; row 1, for instance, prints entries 4 to 7.
    for (u32 row = 0; row < 4; ++row) {
        (void)JvqvStmProcDbgPrint("%s =%8u %s =%8u %s =%8u %s =%8u\r\n", kNames[row * 4], v[row * 4],
                                  kNames[row * 4 + 1], v[row * 4 + 1], kNames[row * 4 + 2], v[row * 4 + 2],
                                  kNames[row * 4 + 3], v[row * 4 + 3]);
    }
}

// Prints the ten slots in array order, not rotated to begin at the current one; the IDX column
// shows the ring's index so the reader can find it.
void PrintRing(const char *title, const JVQV_STMPROC_RECV_RUN_INFO_S &r)
{
    const u32 *n = r.audwRecodePktNum;
    (void)JvqvStmProcDbgPrint("%s IDX TIME0  TIME1  TIME2  TIME3  TIME4  TIME5  TIME6  TIME7  TIME8  TIME9\r\n"
                              "       %3u %5u  %5u  %5u  %5u  %5u  %5u  %5u  %5u  %5u  %5u\r\n",
                              title, r.udwRecodeIdx, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9]);
}

void PrintRecvRun(u32 no)
{
    const JVQV_STMPROC_RECV_RUN_INFO_S &r = g_stmProcRecvChnMgnt.astRecvChn[no].stRunInfo;
    (void)JvqvStmProcDbgPrint("\r\n------------------VidStmProc Recv Channel: NO. %2d------------------------\r\n",
                              static_cast<int>(no));
    // Packets and frames share the channel's one half-second ring.
    PrintRing("RtpNum", r);
    PrintRing("FrmNum", r);
    (void)JvqvStmProcDbgPrint("--------------------------------------------------------------------------\r\n");
}

void PrintSendRun(u32 no)
{
    (void)JvqvStmProcDbgPrint("\r\n------------------VidStmProc Send Channel: NO. %2d------------------------\r\n",
                              static_cast<int>(no));
    (void)JvqvStmProcDbgPrint("--------------------------------------------------------------------------\r\n");
}


/* ---- tndinfo ---- */

const NameNum g_tndMatToName[] = {
    {0, "TND_2_1"},   {1, "TND_6_4"},   {2, "TND_10_4"}, {3, "TND_15_5"}, {4, "TND_20_5"},
    {5, "TND_24_6"},  {6, "TND_29_6"},  {7, "TND_34_6"}, {9, "TND_BUTT"},
};
// Number 12 has no row, so MatName prints \"NULL\" for it, while 13 prints the end mark.
const NameNum g_stndMatToName[] = {
    {0, "STND_5_5"},   {1, "STND_7_7"},   {2, "STND_8_4"},   {3, "STND_9_6"},  {4, "STND_10_4"},
    {5, "STND_11_4"},  {6, "STND_12_6"},  {7, "STND_15_5"},  {8, "STND_18_6"}, {9, "STND_19_5"},
    {10, "STND_24_7"}, {11, "STND_26_6"}, {13, "STND_BUTT"},
};

template <size_t N>
const char *MatName(const NameNum (&table)[N], u32 idx)
{
    // Searches by number and not by position, which lets the tables have gaps.
    for (const NameNum &row : table) {
        if (row.num == idx) {
            return row.name;
        }
    }
    // This is the word and not a null pointer, so callers can print it with %s.
    return "NULL";
}

// Tested before IsSec123 in both status printouts, because a Sec6 channel has no status structure
// to query.
constexpr u32 kSecCapSec6 = 5;

// True for capabilities 1 to 3 with a FEC handle present. The handle test matters: EncControl and
// DecControl read through the pointer without checking it.
bool IsSec123(u32 cap, const void *handle)
{
    return cap >= 1 && cap <= 3 && handle != nullptr;
}

// Unpacks four fields from the version word: R in bits 0 to 3, B in 4 to 7, D in 8 to 12 and SP in
// 13 to 17. The word 0x4321 prints as R001-B002-D003-SP002.
void PrintVersion(const char *side, u32 word)
{
    (void)JvqvStmProcDbgPrint("%s Ver :R%03u-B%03u-D%03u-SP%03u\r\n", side, word & 0xFu, (word >> 4) & 0xFu,
                              (word >> 8) & 0x1Fu, (word >> 13) & 0x1Fu);
}

// The value is a long long so that signed and unsigned 32-bit counters alike keep their value and
// share one print format.
struct Field {
    const char *name;
    long long value;
};

// Fields four to a line.
void PrintFields(std::initializer_list<Field> fields)
{
    // Counts the fields so that each fourth ends the line. A list of eleven gives two full lines
    // and one of three, which the check after the loop closes; a list of eight needs no extra line
    // break.
    u32 n = 0;
    for (const Field &f : fields) {
        (void)JvqvStmProcDbgPrint("%s =%8lld%s", f.name, f.value, (++n % 4) == 0 ? "\r\n" : " ");
    }
    if (n % 4 != 0) {
        (void)JvqvStmProcDbgPrint("\r\n");
    }
}

// Queries a FEC encoder through the function table at its handle. The structure is cleared first,
// so it holds no leftovers when the query cannot be made. h must not be null; IsSec123 has checked
// that for the callers.
u32 EncControl(void *h, u32 cmd, tagEcEncStatus *st)
{
    const tagEcEncHandle *eh = static_cast<const tagEcEncHandle *>(h);
    *st = tagEcEncStatus{};
    // A handle without a function table is reported with the library's own error code, so callers
    // treat it like any failed query.
    if (eh->pFxns == nullptr) {
        return VID_ECENC_ERR_NULL_HANDLE;
    }
    return eh->pFxns->EcEncControl(h, cmd, st);
}

// The decoder's twin of EncControl, with the same precondition and the same clearing of the
// structure.
u32 DecControl(void *h, u32 cmd, tagEcDecStatus *st)
{
    const tagEcDecHandle *dh = static_cast<const tagEcDecHandle *>(h);
    *st = tagEcDecStatus{};
    if (dh->pFxns == nullptr) {
        return VID_ECDEC_ERR_NULL_HANDLE;
    }
    return dh->pFxns->EcDecControl(h, cmd, st);
}

// The Sec6 sender and receiver keep no state yet that a status query could read.
void JVQVSec6EncTndInfo(u32 no)
{
    JVQV_LOG(JVQV_LOG_WARNING, "JVQVSec6EncTndInfo: the Sec6 sender keeps no status");
    (void)JvqvStmProcDbgPrint("^^^SEC6StatusInfo udwChanNo = %4u ^^^ Sec6 sender state not available\r\n", no);
}

void JVQVSec6DecTndInfo(u32 no)
{
    JVQV_LOG(JVQV_LOG_WARNING, "JVQVSec6DecTndInfo: the Sec6 receiver keeps no status");
    (void)JvqvStmProcDbgPrint("^^^^Sec6DecTndStatusInfo(%u)^^^^ Sec6 receiver state not available\r\n", no);
}

// Prints one encoder's status and returns false if the query failed, which makes JVQVSecEncTndInfo
// stop its loop over the channels.
bool JVQVSec123EncTndInfo(u32 no, void *h)
{
    tagEcEncStatus st;
    const u32 ret = EncControl(h, VID_ECENC_GET_STATUS, &st);
    if (ret != 0) {
        JVQV_ERR_TRACE("VidSecEncTndInfo: err ECENC_GET_STATUS=%d!\r\n", static_cast<int>(ret));
        (void)JvqvStmProcDbgPrint("VidSecEncTndInfo: print fial!\r\n");
        return false;
    }
    (void)JvqvStmProcDbgPrint("\r\n^^^EncTndStatusInfo udwChanNo = %4u ^^^\r\n", no);
    (void)JvqvStmProcDbgPrint("ucEcType = %u(%s) eTndMatIdx = %u(%s) ucStndMatIdx = %u(%s)\r\n", st.ucEcType,
                              JVQVStmProcDbgSecModeToStr(st.ucEcType), st.eTndMatIdx,
                              MatName(g_tndMatToName, st.eTndMatIdx), st.ucStndMatIdx,
                              MatName(g_stndMatToName, st.ucStndMatIdx));
    PrintFields({{"udwChanNo", st.udwChanNo},
                 {"udwOpenFlag", st.udwOpenFlag},
                 {"udwVidPtl", st.udwVidPtl},
                 {"udwH263Plus", st.udwH263Plus},
                 {"TraceLevel", st.TraceLevel},
                 {"udwTndSkipGroup", st.udwTndSkipGroup},
                 {"uwStrmPktIdx", st.uwStrmPktIdx},
                 {"udwEncOutType", st.udwEncOutType},
                 {"udwIsSvc", st.udwIsSvc},
                 {"udwVidBand", st.udwVidBand},
                 {"uwSliceCutFlag", st.uwSliceCutFlag},
                 {"uwSliceLen", st.uwSliceLen},
                 {"uwMultiFrm", st.uwMultiFrm},
                 {"ucStndMatSat", st.ucStndMatSat},
                 {"uwRSDataNum", st.uwRSDataNum},
                 {"uwRSChkNum", st.uwRSChkNum},
                 {"udwLpfDataNum", st.udwLpfDataNum},
                 {"udwLpfChkNum", st.udwLpfChkNum},
                 {"udwLpfCutLen", st.udwLpfCutLen},
                 {"udwMpfDataNum", st.udwMpfDataNum},
                 {"udwMpfChkNum", st.udwMpfChkNum},
                 {"udwMpfCutLen", st.udwMpfCutLen},
                 {"udwSpfDataNum", st.udwSpfDataNum},
                 {"udwSpfChkNum", st.udwSpfChkNum},
                 {"udwSpfCutLen", st.udwSpfCutLen},
                 {"udwNpfDataNum", st.udwNpfDataNum},
                 {"udwNpfChkNum", st.udwNpfChkNum},
                 {"udwNpfCutLen", st.udwNpfCutLen},
                 {"udwPreRefType", st.udwPreRefType},
                 {"udwIsOdd", st.udwIsOdd}});
    // A separate list, so the buffer and packet counters begin on a line of their own.
    PrintFields({{"udwRsBufGet", st.udwRsBufGet},
                 {"udwRsBufSnd", st.udwRsBufSnd},
                 {"udwStndBufGet", st.udwStndBufGet},
                 {"udwStndBufSnd", st.udwStndBufSnd},
                 {"udwH264TndBufGet", st.udwH264TndBufGet},
                 {"udwH264TndBufSnd", st.udwH264TndBufSnd},
                 {"udwH263TndBufGet", st.udwH263TndBufGet},
                 {"udwH263TndBufSnd", st.udwH263TndBufSnd},
                 {"sdwPrePktsDByts", st.sdwPrePktsDByts},
                 {"sdwPrePktsCByts", st.sdwPrePktsCByts},
                 {"udwLstPktNum", st.udwLstPktNum}});
    return true;
}

// One loss table: eight rows of eight counts with the summary row; the total of the counts.
u32 PrintLossTable(const char *title, const u32 (&t)[VID_ECDEC_LOST_STAT_CNT])
{
    // The array is flat: row r, column c is entry r * 9 + c, so row 2, column 3 is entry 21. The
    // assertion ties the side length to the library's array size.
    constexpr u32 kSide = 9;
    static_assert(kSide * kSide == VID_ECDEC_LOST_STAT_CNT, "nine rows of nine");
    u32 total = 0;
    (void)JvqvStmProcDbgPrint("%s\r\n", title);
    for (u32 r = 0; r < kSide; ++r) {
        for (u32 c = 0; c < kSide; ++c) {
            (void)JvqvStmProcDbgPrint("%8u", t[r * kSide + c]);
            // The last row and column are printed but left out of the total, because they are
            // summaries and would count the same losses again.
            if (r + 1 < kSide && c + 1 < kSide) {
                total += t[r * kSide + c];
            }
        }
        (void)JvqvStmProcDbgPrint("\r\n");
    }
    return total;
}

// Prints one decoder's status, and returns false on a failed query so the caller stops. With
// errRecord or lossTable set it prints those tables in place of the two field lists.
bool JVQVSec123DecTndInfo(u32 no, void *h, u32 errRecord, u32 lossTable)
{
    tagEcDecStatus st;
    const u32 ret = DecControl(h, ECDEC_GET_STATUS, &st);
    if (ret != 0) {
        JVQV_ERR_TRACE("VidSecDecTndInfo: err ECDEC_GET_STATUS=%d!\r\n", static_cast<int>(ret));
        (void)JvqvStmProcDbgPrint("VidSecEncTndInfo: print fial!\r\n");
        return false;
    }
    (void)JvqvStmProcDbgPrint("\r\n^^^^DecTndStatusInfo(%u)^^^^\r\n", no);
    if (errRecord != 0) {
        (void)JvqvStmProcDbgPrint("udwErrRecord[%d]: ", VID_ECDEC_EVENT_CNT);
        for (u32 i = 0; i < VID_ECDEC_EVENT_CNT; ++i) {
            // Twelve counters to a line, each line starting with the index of its first: 0, 12, 24
            // and so on.
            if (i % 12 == 0) {
                (void)JvqvStmProcDbgPrint("\r\n%3d:", static_cast<int>(i));
            }
            (void)JvqvStmProcDbgPrint(" %8u", st.audwEventCnt[i]);
        }
        (void)JvqvStmProcDbgPrint("\r\n");
    }
    if (lossTable != 0) {
        // The first table holds the losses left after FEC recovery, the second those before it;
        // comparing the totals shows what recovery gained.
        const u32 after = PrintLossTable("udwPktLostInfo:", st.audwLostStat);
        (void)JvqvStmProcDbgPrint("LostRkt totalnum after tnd = %u\r\n", after);
        const u32 before = PrintLossTable("udwPrePktLostInfo:", st.audwPreRecvLostStat);
        (void)JvqvStmProcDbgPrint("LostRkt totalnum before tnd= %u\r\n", before);
    }
    // The tables were asked for on their own, so the general fields are skipped.
    if (errRecord != 0 || lossTable != 0) {
        return true;
    }
    PrintFields({{"udwChanNo", st.udwChanNo},
                 {"udwOpenFlag", st.udwOpenFlag},
                 {"udwVidPtl", st.udwVidPtl},
                 {"udwH263Plus", st.udwH263Plus},
                 {"udwEcOutMode", st.udwEcOutMode},
                 {"udwIsFUAProc", st.udwIsFUAProc},
                 {"udwIsSvc", st.udwIsSvc},
                 {"TraceLevel", st.TraceLevel},
                 {"uwEcType", st.uwEcType},
                 {"uwEcHdPktCnt", st.uwEcHdPktCnt}});
    PrintFields({{"udwLstPktNum", st.udwLstPktNum},
                 {"udwTndDataPktCnt", st.udwTndDataPktCnt},
                 {"udwTndRtpPktCnt", st.udwTndRtpPktCnt},
                 {"sdwCurTotalPkts", st.sdwCurTotalPkts},
                 {"udwRsBufGet", st.udwRsBufGet},
                 {"udwRsBufSnd", st.udwRsBufSnd},
                 {"udwRsBufRtn", st.udwRsBufRtn},
                 {"udwStndBufGet", st.udwStndBufGet},
                 {"udwStndBufSnd", st.udwStndBufSnd},
                 {"udwH264TndBufGet", st.udwH264TndBufGet},
                 {"udwH264TndBufSnd", st.udwH264TndBufSnd},
                 {"udwH264HdBufGet", st.udwH264HdBufGet},
                 {"udwH264HdBufSnd", st.udwH264HdBufSnd},
                 {"udwH263TndBufGet", st.udwH263TndBufGet},
                 {"udwH263TndBufSnd", st.udwH263TndBufSnd},
                 {"udwH263HdBufGet", st.udwH263HdBufGet},
                 {"udwH263HdBufSnd", st.udwH263HdBufSnd},
                 {"udwTotalBufGet", st.udwTotalBufGet},
                 {"udwOtherBufSnd", st.udwOtherBufSnd},
                 {"udwH263RecFail", st.udwH263RecFail},
                 {"udwH264RecFail", st.udwH264RecFail},
                 {"udwStndRecFail", st.udwStndRecFail},
                 {"sdwRecPreLostFlag", st.sdwRecPreLostFlag},
                 {"udwRSRecoverFail", st.udwRSRecoverFail},
                 {"udwRsGroupErr", st.udwRsGroupErr}});
    return true;
}

// One channel, or all of them for a number past the last.
struct ChnRange {
    // With 12 channels, number 3 gives the range 3 to 4 and number 12 gives 0 to 12, the end being
    // exclusive. Members are initialised in the order they are declared, so all must stay declared
    // before first and last, which are computed from it.
    ChnRange(u32 chn, u32 count) : all(chn >= count), first(all ? 0 : chn), last(all ? count : chn + 1) {}
    bool all;
    u32 first;
    u32 last;
};

void PrintNoInfo(bool printed)
{
    if (!printed) {
        (void)JvqvStmProcDbgPrint("This channel has no info.\r\n");
    }
}

// Used twice, as the help text in the command table and as the reply to a badly formed tndinfo
// command.
const char kTndInfoHelp[] = "example:\r\njvqv tndinfo 0 <enum1>\r\njvqv tndinfo 1 <enum2>\r\n >> <enum1> : [0~11 | "
                            "null], enc channelNo, null means all\r\n >> <enum2> : [0~49 | null], dec channelNo, null "
                            "means all\r\n";

}  // namespace

extern "C" {

// The library call yields nothing to check, so the result is JVQV_OK for any level; range checking
// is done by the caller.
u32 JVQVSetSec3DebugLevel(u32 level)
{
    EcSetSecTracLevel(level);
    return JVQV_OK;
}

// Hands the shared buffer to a client and empties it. Text still waiting for an earlier client is
// sent to that client first, so it is neither lost nor delivered to the new one.
void JvqvStmProcDbgPrintStart(u32 client, u32 sub)
{
    std::lock_guard<std::mutex> lock(g_outMutex);
    if (m_cJvqvSpDbgOut.lUsedLen > 0 && m_cJvqvSpDbgOut.lClient >= 0) {
        JVQV_LOG(JVQV_LOG_WARNING, "DbgPrint rob old[%d] new[%d] \n", m_cJvqvSpDbgOut.lClient,
                 static_cast<int>(client));
        // Runs before the client fields are overwritten below, since it sends to whoever they
        // name. The lock is already held, as SendLocked requires.
        SendLocked();
    }
    m_cJvqvSpDbgOut.lClient = static_cast<i32>(client);
    m_cJvqvSpDbgOut.udwSubClient = sub;
    m_cJvqvSpDbgOut.lUsedLen = 0;
    m_ucOutputBuf[0] = 0;
}

// Appends formatted text to the buffer and sends the buffer whenever it runs low, so a long
// printout leaves in several pieces without the caller's help. The text goes to the client
// recorded by the last JvqvStmProcDbgPrintStart or JvqvStmProcDbgPrintSend.
u32 JvqvStmProcDbgPrint(const char *format, ...)
{
    std::lock_guard<std::mutex> lock(g_outMutex);
    if (format == nullptr || m_cJvqvSpDbgOut.lUsedLen < 0) {
        JVQV_ERR_TRACE("JvqvStmProcDbgPrint input is invalid!");
        return JVQV_ERR;
    }
    // Makes room first, so that an ordinary line is not cut merely because the buffer was nearly
    // full.
    if (kTextMax - m_cJvqvSpDbgOut.lUsedLen < kLowWater) {
        SendLocked();
    }
    if (m_cJvqvSpDbgOut.lUsedLen >= kTextMax) {
        JVQV_ERR_TRACE("JvqvStmProcDbgPrint strLen is invalid!");
        return JVQV_ERR;
    }
    // Counts text only. The terminating zero has its own byte beyond kTextMax, which is why
    // vsnprintf is given room + 1.
    const i32 room = kTextMax - m_cJvqvSpDbgOut.lUsedLen;
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(reinterpret_cast<char *>(m_ucOutputBuf) + m_cJvqvSpDbgOut.lUsedLen,
                                 static_cast<size_t>(room) + 1u, format, ap);
    va_end(ap);
    if (n < 0) {
        // Puts the end of the text back where it was, in case the failed call wrote something
        // there.
        m_ucOutputBuf[m_cJvqvSpDbgOut.lUsedLen] = 0;
        JVQV_ERR_TRACE("JvqvStmProcDbgPrint vsnprintf_s err!");
        return JVQV_ERR;
    }
    // vsnprintf returns the length the full text would have had, not what it stored: with 600
    // bytes of room, a text of 700 counts as 600.
    m_cJvqvSpDbgOut.lUsedLen += n < room ? n : room;  // a longer text is cut
    if (kTextMax - m_cJvqvSpDbgOut.lUsedLen < kLowWater) {
        SendLocked();
    }
    return JVQV_OK;
}

// Sends the buffered text to the given client. It may also be called in the middle of a page: the
// buffer is empty afterwards but still belongs to that client, so printing can go on.
void JvqvStmProcDbgPrintSend(u32 client, u32 sub)
{
    std::lock_guard<std::mutex> lock(g_outMutex);
    m_cJvqvSpDbgOut.lClient = static_cast<i32>(client);
    m_cJvqvSpDbgOut.udwSubClient = sub;
    SendLocked();
}

// Finds the row named by argv[0], ignoring case, and calls its handler with the arguments
// unchanged. The handlers rely on this to count their own name in argc and to use argv without
// checking it for null.
u32 JVQVStmProcDbgProctask(u32 argc, char **argv, u32 client, u32 sub)
{
    static const SubCmd kSub[kDbgButt] = {SpTrace, RtpELevel, RtpDLevel, BitRate, Sec, Sec3, Sec6};
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) {
        return Fail("Command executed failed: jvqv sptask");
    }
    // Stays at the end value when no name matches, so one range test refuses both unknown words
    // and the end mark.
    u32 num = kDbgButt;
    for (const NameNum &row : m_StmProcDbgName2Num) {
        if (strcasecmp(row.name, argv[0]) == 0) {
            num = row.num;
            break;
        }
    }
    if (num >= kDbgButt) {
        return Fail("Command executed failed: jvqv sptask");
    }
    return kSub[num](argc, argv, client, sub);
}

// Prints the channel information chosen by a mode from 0 to 5, for one channel or for the whole
// range of that mode. Bad arguments return an error without any text to the client.
u32 JVQVStmProcDbgGetChnInfo(u32 argc, char **argv, u32 client, u32 sub)
{
    // The number of channels each mode covers, indexed by mode. Mode 3 prints receive channels but
    // is bounded by the send channel count, as its help text says. The 0 for mode 5 marks it as
    // having no channels.
    static const u32 kLimit[6] = {JVQV_STMPROC_SEND_CHN_NUM, JVQV_STMPROC_RECV_CHN_NUM, JVQV_STMPROC_SEND_CHN_NUM,
                                  JVQV_STMPROC_SEND_CHN_NUM, JVQV_STMPROC_RECV_CHN_NUM, 0};
    u32 mode = 0;
    if (argc < 1 || argc > 2 || argv == nullptr || !Num(argv[0], 5, &mode)) {
        return JVQV_ERR;
    }
    u32 first = 0;
    u32 last = kLimit[mode];
    if (argc == 2) {
        u32 chn = 0;
        // Mode 5 takes no channel. It must be tested first, because 0 - 1 would wrap to a limit
        // that lets every number pass.
        if (kLimit[mode] == 0 || !Num(argv[1], kLimit[mode] - 1, &chn)) {
            return JVQV_ERR;
        }
        first = chn;
        last = chn + 1;
    }
    Page page(client, sub);
    switch (mode) {
    case 0:
        for (u32 i = first; i < last; ++i) {
            PrintSendChn(i);
        }
        break;
    case 1:
        for (u32 i = first; i < last; ++i) {
            PrintRecvChn(i);
            JvqvStmProcDbgPrintSend(client, sub);  // each channel's block on its own
        }
        break;
    case 2:
        for (u32 i = first; i < last; ++i) {
            PrintRfcState(g_stmProcSendChnMgnt.astSendChn[i].pRfc3984Handle, i, true);
        }
        break;
    case 3:
        for (u32 i = first; i < last; ++i) {
            PrintRfcState(g_stmProcRecvChnMgnt.astRecvChn[i].pRfc3984Handle, i, false);
        }
        break;
    case 4:
        for (u32 i = first; i < last; ++i) {
            PrintRecvRun(i);
        }
        // The send channels' headings follow in full, even when the argument picked a single
        // receive channel.
        for (u32 i = 0; i < JVQV_STMPROC_SEND_CHN_NUM; ++i) {
            PrintSendRun(i);
        }
        break;
    default:
        // The counters are process-wide. Each is loaded atomically on its own, so the list is not
        // a snapshot of one moment.
        for (u32 i = 0; i < STMPROC_STAT_NUM; ++i) {
            (void)JvqvStmProcDbgPrint("%30s = %6u\n", kStatNames[i],
                                      __atomic_load_n(&g_udwStmProcDebugStat[i], __ATOMIC_RELAXED));
        }
        break;
    }
    return JVQV_OK;
}

// Names the type reported by the FEC library's status, which is numbered differently from
// udwSecCap: here 5 is Sec3.0, whereas a capability of 5 selects Sec6.
const char *JVQVStmProcDbgSecModeToStr(u32 ecType)
{
    switch (ecType) {
    case 3:
        return "Sec1.0";
    case 4:
        return "Sec2.0";
    case 5:
        return "Sec3.0";
    default:
        return "Unknow";
    }
}

// Prints the FEC encoder status of one send channel, or of all when chn is at or past the channel
// count. Sec6 channels get a fixed line, capabilities 1 to 3 the full status, and the rest only a
// log entry.
void JVQVSecEncTndInfo(u32 client, u32 sub, u32 chn)
{
    const ChnRange range(chn, JVQV_STMPROC_SEND_CHN_NUM);
    const bool all = range.all;
    const u32 first = range.first;
    const u32 last = range.last;
    Page page(client, sub);
    bool printed = false;
    bool versionShown = false;
    for (u32 i = first; i < last; ++i) {
        JVQV_STMPROC_SEND_CHN_S &c = g_stmProcSendChnMgnt.astSendChn[i];
        const u32 cap = c.stEncConfig.udwSecCap;
        void *h = c.SecCtrlEncMng.pSecEncHandle;
        if (cap == kSecCapSec6) {
            JVQVSec6EncTndInfo(i);
            printed = true;
        } else if (IsSec123(cap, h)) {
            tagEcEncStatus ver;
            // The version is printed once, from the first encoder that answers. For this command
            // the library returns the version word in udwChanNo.
            if (!versionShown && EncControl(h, ECENC_GET_VERSION, &ver) == 0) {
                PrintVersion("Enc", ver.udwChanNo);
                versionShown = true;
            }
            // Set before the query, so a failed one shows its own error text and not the \"no
            // info\" line as well.
            printed = true;
            if (!JVQVSec123EncTndInfo(i, h)) {
                break;
            }
        } else {
            JVQV_LOG(JVQV_LOG_WARNING, "VidSecEncTndInfo: sec cap is none!");
        }
    }
    if (all) {
        (void)JvqvStmProcDbgPrint("SECStatusInfo:\r\n");
    }
    // A request for all channels has just printed its heading, so the \"no info\" line appears
    // only for a single channel.
    PrintNoInfo(printed || all);
}

// The receive side of JVQVSecEncTndInfo. errRecord and lossTable are passed on and select the
// detailed tables. Here a request for all channels also ends with the \"no info\" line if none had
// a status.
void JVQVSecDecTndInfo(u32 client, u32 sub, u32 chn, u32 errRecord, u32 lossTable)
{
    const ChnRange range(chn, JVQV_STMPROC_RECV_CHN_NUM);
    const u32 first = range.first;
    const u32 last = range.last;
    Page page(client, sub);
    // Only the first channel of the range is asked for the version, which is channel 0 when all
    // are wanted; if it has no decoder of capability 1 to 3, no version is shown.
    const JVQV_STMPROC_RECV_CHN_S &head = g_stmProcRecvChnMgnt.astRecvChn[first];
    if (IsSec123(head.stDecConfig.udwSecCap, head.SecCtrlDecMng.pSecDecHandle)) {
        tagEcDecStatus ver;
        if (DecControl(head.SecCtrlDecMng.pSecDecHandle, ECDEC_GET_VERSION, &ver) == 0) {
            PrintVersion("Dec", ver.udwChanNo);
        }
    }
    bool printed = false;
    for (u32 i = first; i < last; ++i) {
        const JVQV_STMPROC_RECV_CHN_S &c = g_stmProcRecvChnMgnt.astRecvChn[i];
        const u32 cap = c.stDecConfig.udwSecCap;
        void *h = c.SecCtrlDecMng.pSecDecHandle;
        if (cap == kSecCapSec6) {
            JVQVSec6DecTndInfo(i);
            printed = true;
        } else if (IsSec123(cap, h)) {
            printed = true;
            if (!JVQVSec123DecTndInfo(i, h, errRecord, lossTable)) {
                break;
            }
        }
    }
    PrintNoInfo(printed);
}

// Parses the tndinfo command: side 0 for encoders or 1 for decoders, then an optional channel. A
// wrong number of arguments gets the help text and JVQV_OK, a wrong value gets the help text and
// an error.
u32 JVQVStmProcDbgGetTndInfo(u32 argc, char **argv, u32 client, u32 sub)
{
    if (argc < 1 || argc > 2 || argv == nullptr) {
        Page page(client, sub);
        (void)JvqvStmProcDbgPrint("%s", kTndInfoHelp);
        return JVQV_OK;
    }
    static const u32 kLimit[2] = {JVQV_STMPROC_SEND_CHN_NUM, JVQV_STMPROC_RECV_CHN_NUM};
    u32 side = 0;
    u32 chn = 0;
    // The side must be parsed first, because it picks the limit for the channel number; the short
    // circuit of || also keeps a bad side from being used as an index.
    if (!Num(argv[0], 1, &side) || (argc == 2 && !Num(argv[1], kLimit[side] - 1, &chn))) {
        Page page(client, sub);
        (void)JvqvStmProcDbgPrint("%s", kTndInfoHelp);
        return JVQV_ERR;
    }
    if (argc == 1) {
        // One past the last channel, which ChnRange takes to mean the whole table.
        chn = kLimit[side];  // all
    }
    if (side == 0) {
        JVQVSecEncTndInfo(client, sub, chn);
    } else {
        // The zeros leave the event and loss tables out, so the general fields are printed.
        JVQVSecDecTndInfo(client, sub, chn, 0, 0);
    }
    return JVQV_OK;
}

// Unlike the sptask rows, argc here leaves out the command's name, so a command without arguments
// has 0.
u32 JVQV_DbgGetDiscardFlagInfo(u32 argc, char **, u32 client, u32 sub)
{
    if (argc != 0) {
        return JVQV_ERR;
    }
    Page page(client, sub);
    (void)JvqvStmProcDbgPrint("Get Discard Incomplete Streamg Flag ulJvqvDisOneStream = %2u(0-close;1-open) \r\n",
                              __atomic_load_n(&g_ulJvqvDisOneStream, __ATOMIC_RELAXED));
    return JVQV_OK;
}

// Accepts exactly one argument, 0 or 1, and stores it before confirming, so the printed value is
// the one in force. The matching get command reads the same variable.
u32 JVQV_DbgSetDiscardFlagInfo(u32 argc, char **argv, u32 client, u32 sub)
{
    u32 v = 0;
    if (argc != 1 || argv == nullptr || !Num(argv[0], 1, &v)) {
        return Fail("Command executed failed: jvqv setdiscardflag");
    }
    __atomic_store_n(&g_ulJvqvDisOneStream, v, __ATOMIC_RELAXED);
    Page page(client, sub);
    (void)JvqvStmProcDbgPrint("Set Discard Incomplete Streamg Flag ulJvqvDisOneStream = %2u(0-close;1-open) \r\n", v);
    return Ok("Command executed successfully: jvqv setdiscardflag %2u", v);
}

// Reads the flag that setAuxFRflag stores; any argument is refused without text.
u32 JVQV_DbgGetAuxStreamFRModeInfo(u32 argc, char **, u32 client, u32 sub)
{
    if (argc != 0) {
        return JVQV_ERR;
    }
    Page page(client, sub);
    (void)JvqvStmProcDbgPrint("Get Aux Strem FRTable Flag g_bAuxStmFrTabMode = %2u(0-highFr;1-defaultFr) \r\n",
                              __atomic_load_n(&g_bAuxStmFrTabMode, __ATOMIC_RELAXED));
    return JVQV_OK;
}

// Works like JVQV_DbgSetDiscardFlagInfo on a different flag, where 0 is the high frame rate table
// and 1 the default one.
u32 JVQV_DbgSetAuxStreamFRModeInfo(u32 argc, char **argv, u32 client, u32 sub)
{
    u32 v = 0;
    if (argc != 1 || argv == nullptr || !Num(argv[0], 1, &v)) {
        return Fail("Command executed failed: jvqv setAuxFRflag");
    }
    __atomic_store_n(&g_bAuxStmFrTabMode, v, __ATOMIC_RELAXED);
    Page page(client, sub);
    (void)JvqvStmProcDbgPrint("Set Aux Strem FRTable Flag g_bAuxStmFrTabMode = %2u(0-highFr;1-defaultFr) \r\n", v);
    return Ok("Command executed successfully: jvqv setAuxFRflag %2u", v);
}

u32 JVQV_DbgSetSec36DataCheckNum(u32 argc, char **argv, u32 client, u32 sub)
{
    u32 v[3] = {0, 0, 0};
    // All three numbers are parsed before any is stored, so one bad argument leaves the current
    // settings as they were.
    if (argc != 3 || argv == nullptr || !Num(argv[0], 100, &v[0]) || !Num(argv[1], 100, &v[1]) ||
        !Num(argv[2], 100, &v[2])) {
        return Fail("Command executed failed: jvqv setSecMatrix");
    }
    // Three separate atomic stores: each value is read whole, but a reader running at the same
    // time may see a new first value with an old third one.
    __atomic_store_n(&g_sec36DataNum, v[0], __ATOMIC_RELAXED);
    __atomic_store_n(&g_sec36CheckNum, v[1], __ATOMIC_RELAXED);
    __atomic_store_n(&g_sec36RntRate, v[2], __ATOMIC_RELAXED);
    Page page(client, sub);
    (void)JvqvStmProcDbgPrint(
        "Set sec6 data number g_sec36DataNum = %2u g_sec36CheckNum = %2u g_sec36RntRate = %2u\r\n", v[0], v[1], v[2]);
    return Ok("Command executed successfully: jvqv setSecMatrix %2u %2u %2u", v[0], v[1], v[2]);
}

// Each row gives the command's name, a short description, the help text and the handler. The
// ranges in the help are only text; the handlers enforce their own limits through Num, so a
// changed limit has to be changed in both places.
const JVQV_STMPROC_DBG_CMD_S g_stStmProcDbgCmd[JVQV_STMPROC_DBG_CMD_NUM] = {
    {"sptask", "test stmproc task",
     "example:\r\njvqv sptask sptrace <level1>\r\njvqv sptask rtpelevel <level2>\r\njvqv sptask rtpdlevel "
     "<level2>\r\njvqv sptask sec3 <level3>\r\njvqv sptask sec6 <level4>\r\njvqv sptask bitrate <enum1> "
     "<enum2>\r\njvqv sptask sec <enum3> <enable>\r\njvqv sptask sec <enum4>\r\n >> <level1> : [0|1|3|7|8|15], "
     "0:off, 1:error, 3:warning, 7:info, 8:specail, 15:all\r\n >> <level2> : [0|1|2|3], 0:off, 1:error, "
     "2:warning, 3:normal\r\n >> <level3> : [0|1|2|3|4], 0:off, 1:error, 2:warning, 3:info, 4:debug\r\n >> "
     "<level4> : [0|1|2|3|4], 0:off, 1:error, 2:warning, 3:info, 4:debug\r\n >> <enum1> : [0~11], channel id\r\n "
     ">> <enum2> : [0~100], percent\r\n >> <enum3> : [0|1|2|3]\r\n 0: open hight lost rate mode\r\n 1: 264HP open "
     "SEC switch\r\n 2: open/close SEC\r\n 3: open process time recordering\r\n >> <enable> : [0|1], 0:close, "
     "1:open\r\n >> <enum4> : [4]\r\n 4: print all SEC test flag\r\n",
     JVQVStmProcDbgProctask},
    {"spinfo", "Get  stmproc Info",
     "example:\r\njvqv spinfo <enum1> <enum2>\r\njvqv spinfo <enum3> <enum4>\r\njvqv spinfo <enum5>\r\n >> "
     "<enum1>: [0|2|3]\r\n    0: get send channel info\r\n    2: get rfc pack channel info\r\n    3: get rfc "
     "unpack channel info\r\n >> <enum2>: [0~11],send channelNo\r\n >> <enum3>: [1|4]\r\n    1: get recv channel "
     "info\r\n    4: get stmproc running info\r\n >> <enum4>: [0~49],recv channelNo\r\n >> <enum5>: [5], get "
     "stmproc chn stat info\r\n",
     JVQVStmProcDbgGetChnInfo},
    {"tndinfo", "Get Tnd Info", kTndInfoHelp, JVQVStmProcDbgGetTndInfo},
    {"getdiscardflag", "Get stmproc discard incomplete stream flag", "example:\r\njvqv getdiscardflag\r\n",
     JVQV_DbgGetDiscardFlagInfo},
    {"setdiscardflag", "Set stmproc discard incomplete stream flag",
     "example:\r\njvqv setdiscardflag <enable> : [0|1], 0:off, 1:on\r\n", JVQV_DbgSetDiscardFlagInfo},
    {"getAuxFRflag", "Get Aux Strem FRTable Flag g_bAuxStmFrTabMode", "example:\r\njvqv getAuxFRflag \r\n",
     JVQV_DbgGetAuxStreamFRModeInfo},
    {"setAuxFRflag", "Set Aux Strem FRTable Flag g_bAuxStmFrTabMode",
     "example:\r\njvqv setAuxFRflag <enum1> : [0|1], 0:highFr, 1:defaultFr\r\n", JVQV_DbgSetAuxStreamFRModeInfo},
    {"setSecMatrix", "Set sec3 and sec6 data number and check number",
     "example:\r\njvqv setSecMatrix <enum1> <enum2> <enum3>\r\n >> <enum1> : [0~100] dataNum\r\n >> <enum2> : "
     "[0~100] checkNum\r\n >> <enum3> : [0~100] redundant\r\n",
     JVQV_DbgSetSec36DataCheckNum},
};

}  // extern "C"
