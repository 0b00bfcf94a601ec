/*
 * The "jvqv" command group: its 33 command records in the order the ssh
 * debug client lists them, their registration through the video log
 * library, and the trace switches "traceon" and "traceoff". The handlers
 * live with the state they print (this folder, main control, stream
 * processing, the video log library).
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jvqv_debug_cmd.h"
#include "jvqv_base_trace.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_stmproc.h"

/* Usage texts that their handlers send as well. */
extern const char g_jvqvCodecRunInfoUsage[] =
    "example:\r\njvqv codecruninfo 0 <enum1>\r\njvqv codecruninfo 1 <enum2>\r\n >> <enum1> : [0~11],print all if "
    "empty, enc channelNo, get enc run info\r\n >> <enum2> : [0~27],print all if empty, dec channelNo, get dec run "
    "info\r\n";
extern const char g_jvqvH264CifUsage[] =
    "example:\r\njvqv H264CifEnable get\r\njvqv H264CifEnable set <enum>\r\n >> <enum> : [0~1], 0:disable, "
    "1:enable\r\n";

namespace {

constexpr u32 kPlain = 0;
constexpr u32 kTraceSwitch = 1;

#define JVQV_CMD(flag, word, brief, usage, handler) \
    { (flag), {}, word, brief, (usage), (handler), JVQV_DBG_CMD_KIND, {} }

const char kAuxPageDetectUsage[] =
    "example:\r\njvqv auxpagedetect get\r\njvqv auxpagedetect set <enable> : [0|1], 0:off, 1:on\r\n";
const char kCodecGetLastMsgUsage[] =
    "example:\r\njvqv CodecGetLastMsg <enum>\r\n >> <enum> : [0~1000], 0:get all, 1~1000:msg number\r\n";
const char kCodecInfoUsage[] = "example:\njvqv codecinfo : get codec info\n";
const char kCodecTimeUsage[] = "example:\r\njvqv codectime <enable> : [on|off]\r\n";
const char kCommAdpInfoUsage[] =
    "example:\r\njvqv commadpinfo get :      --- get swhv adapt info.\r\njvqv commadpinfo clear :    --- clear swhv "
    "adapt info.\r\n";
const char kDecoderUsage[] =
    "example:\r\njvqv decoder : get all dec channel info\r\njvqv decoder <enum> : get dec channel info \r\n >> <enum> "
    ":[0~27 | null], decoder id, null means all\r\n";
const char kDecTimingUsage[] =
    "example:\r\njvqv decTimingIFrameReq get\r\njvqv decTimingIFrameReq switch <enum1>\r\njvqv decTimingIFrameReq "
    "interval <enum2>\r\n >> <enum1> : [0~1], 0:disable, 1:enable\r\n >> <enum2> : [5~65534], IFrame request "
    "interval\r\n";
const char kInterlaceUsage[] =
    "example:\r\njvqv InterlaceOutFlag set <enum1>\r\njvqv InterlaceOutFlag get\r\n >> <enum1> : [0~1], 0:off, "
    "1:on\r\n";
const char kEncoderUsage[] =
    "example:\r\njvqv encoder :get all enc channel info\r\njvqv encoder <enum>: get enc channel info\r\n >> <enum> "
    ":[0~11 | null], encoder id, null means all\r\n";
const char kEncRcInfoUsage[] = "example:\r\njvqv encrcinfo\r\nget encrc info\r\n";
const char kGetAuxFrUsage[] = "example:\r\njvqv getAuxFRflag \r\n";
const char kGetDiscardUsage[] = "example:\r\njvqv getdiscardflag\r\n";
const char kGetNorthMsgUsage[] =
    "example:\r\njvqv getnorthmsg <enum>\r\n >> <enum> : [0~1200], 0:get all, 1~1200:msg number\r\n";
const char kGetLastMsgUsage[] =
    "example:\r\njvqv getlastmsg <enum>\r\n >> <enum> : [0~1000], 0:get all, 1~1000:msg number\r\n";
const char kLogPrintUsage[] =
    "example:\r\njvqv logprint <enum>\r\n >> <enum> : [0~4000], 0:print all, 1~4000:msg number\r\n";
const char kQueueUsage[] = "example:\r\njvqv queue : show all queue used state\r\n";
const char kShowUsage[] =
    "example:\r\njvqv show <enum> : [0|1|2|3|4|5|6|7|8|11|12]\r\n0: get enc Stm info\r\n1: get enc port info\r\n2: "
    "get dec Stm info\r\n3: get dec port info\r\n4  get mouse manager Info\n5: get img enc info\r\n6: get codec test "
    "info\r\n7: get subsys check info\r\n8: get zir aux info\r\n11: get mainctrl codec test info\r\n12: get queue msg "
    "buffs info\r\n";
const char kSetAuxFrUsage[] = "example:\r\njvqv setAuxFRflag <enum1> : [0|1], 0:highFr, 1:defaultFr\r\n";
const char kSetDiscardUsage[] = "example:\r\njvqv setdiscardflag <enable> : [0|1], 0:off, 1:on\r\n";
const char kSetSecMatrixUsage[] =
    "example:\r\njvqv setSecMatrix <enum1> <enum2> <enum3>\r\n >> <enum1> : [0~100] dataNum\r\n >> <enum2> : "
    "[0~100] checkNum\r\n >> <enum3> : [0~100] redundant\r\n";
const char kSpGetLastMsgUsage[] =
    "example:\r\njvqv spGetLastMsg <enum> : [0~1000], 0:get all, 1~1000:msg number\r\n";
const char kSpInfoUsage[] =
    "example:\r\njvqv spinfo <enum1> <enum2>\r\njvqv spinfo <enum3> <enum4>\r\njvqv spinfo <enum5>\r\n >> <enum1>: "
    "[0|2|3]\r\n    0: get send channel info\r\n    2: get rfc pack channel info\r\n    3: get rfc unpack channel "
    "info\r\n >> <enum2>: [0~11],send channelNo\r\n >> <enum3>: [1|4]\r\n    1: get recv channel info\r\n    4: get "
    "stmproc running info\r\n >> <enum4>: [0~49],recv channelNo\r\n >> <enum5>: [5], get stmproc chn stat info\r\n";
const char kSpMsgContentUsage[] =
    "example:\r\njvqv spMsgContent <enum>\r\n >> <enum> : [0~999] message content index\r\n";
const char kSpTaskUsage[] =
    "example:\r\njvqv sptask sptrace <level1>\r\njvqv sptask rtpelevel <level2>\r\njvqv sptask rtpdlevel "
    "<level2>\r\njvqv sptask sec3 <level3>\r\njvqv sptask sec6 <level4>\r\njvqv sptask bitrate <enum1> "
    "<enum2>\r\njvqv sptask sec <enum3> <enable>\r\njvqv sptask sec <enum4>\r\n >> <level1> : [0|1|3|7|8|15], 0:off, "
    "1:error, 3:warning, 7:info, 8:specail, 15:all\r\n >> <level2> : [0|1|2|3], 0:off, 1:error, 2:warning, "
    "3:normal\r\n >> <level3> : [0|1|2|3|4], 0:off, 1:error, 2:warning, 3:info, 4:debug\r\n >> <level4> : "
    "[0|1|2|3|4], 0:off, 1:error, 2:warning, 3:info, 4:debug\r\n >> <enum1> : [0~11], channel id\r\n >> <enum2> : "
    "[0~100], percent\r\n >> <enum3> : [0|1|2|3]\r\n 0: open hight lost rate mode\r\n 1: 264HP open SEC switch\r\n "
    "2: open/close SEC\r\n 3: open process time recordering\r\n >> <enable> : [0|1], 0:close, 1:open\r\n >> <enum4> "
    ": [4]\r\n 4: print all SEC test flag\r\n";
const char kTndInfoUsage[] =
    "example:\r\njvqv tndinfo 0 <enum1>\r\njvqv tndinfo 1 <enum2>\r\n >> <enum1> : [0~11 | null], enc channelNo, "
    "null means all\r\n >> <enum2> : [0~49 | null], dec channelNo, null means all\r\n";
const char kHdmiOutCapUsage[] = "example:\r\njvqv hdmioutcap <enable>: [0|1], 0:close,1:open\r\n";
const char kTraceUsage[] = "example:\r\njvqv trace <level> : [error|warning|info|debug|all|off]\r\n";
const char kTraceOnUsage[] = "example:\njvqv traceon\n";
const char kTraceOffUsage[] = "example:\njvqv traceoff\n";
const char kGetMemInfoUsage[] =
    "example:\r\njvqv getMemInfo <enum> : [0|1|2]\r\n0: get mem record\r\n1: get mem status\r\n2: get mem scan\r\n";

const JVQV_S_DBG_CMD g_jvqvDebugCmdTable[JVQV_DBG_CMD_NUM] = {
    JVQV_CMD(kPlain, "auxpagedetect", "jvqv auxpagedetect", kAuxPageDetectUsage, JVQV_DbgAuxPageDetect),
    JVQV_CMD(kPlain, "codecGetLastMsg", "get codec msg", kCodecGetLastMsgUsage, JVQV_DbgPrintCodecMsg),
    JVQV_CMD(kPlain, "codecinfo", "get codec info", kCodecInfoUsage, JvqvDbgShowCodecsStaticInfo),
    JVQV_CMD(kPlain, "codecruninfo", "jvqv codecruninfo", g_jvqvCodecRunInfoUsage, JVQV_DbgShowCodecRunInfo),
    JVQV_CMD(kPlain, "codectime", "jvqv codectime", kCodecTimeUsage, JVQV_DbgSetCodecTimeFlag),
    JVQV_CMD(kPlain, "commadpinfo", "Get stream commadpinfo", kCommAdpInfoUsage, JVQV_DbgGetCommAdpInfo),
    JVQV_CMD(kPlain, "decoder", "Get decoder Info", kDecoderUsage, JvqvDbgShowDecoderParams),
    JVQV_CMD(kPlain, "decTimingIFrameReq", "Decoder periodically requests I-frames ", kDecTimingUsage,
             JvqvDbgDecTimingIFrameReq),
    JVQV_CMD(kPlain, "InterlaceOutFlag", "set/get InterlaceOut flag", kInterlaceUsage, JvqvInterlaceOutFlag),
    JVQV_CMD(kPlain, "encoder", "Get encoder Info", kEncoderUsage, JvqvDbgShowEncoderParams),
    JVQV_CMD(kPlain, "encrcinfo", "Get encrcinfo Info", kEncRcInfoUsage, JVQV_DbgShowEncRCInfo),
    JVQV_CMD(kPlain, "getAuxFRflag", "Get Aux Strem FRTable Flag g_bAuxStmFrTabMode", kGetAuxFrUsage,
             JVQV_DbgGetAuxStreamFRModeInfo),
    JVQV_CMD(kPlain, "getdiscardflag", "Get stmproc discard incomplete stream flag", kGetDiscardUsage,
             JVQV_DbgGetDiscardFlagInfo),
    JVQV_CMD(kPlain, "getnorthmsg", "get north msg", kGetNorthMsgUsage, JvqvDbgPrintNorthMsg),
    JVQV_CMD(kPlain, "getlastmsg", "getlast 1000 msg received by vidcontrol(not all msg print!)", kGetLastMsgUsage,
             JvqvDbgVidGetLastmsg),
    JVQV_CMD(kPlain, "H264CifEnable", "H264BP CIF format config", g_jvqvH264CifUsage, JvqvDbgH264CifEnable),
    JVQV_CMD(kPlain, "logprint", "logprint", kLogPrintUsage, JvqvDbgVidLogPrint),
    JVQV_CMD(kPlain, "queue", "get the queue info of video module", kQueueUsage, JVQV_dbgVidGetQueInfo),
    JVQV_CMD(kPlain, "show", "show state ", kShowUsage, JVQV_DbgShow),
    JVQV_CMD(kPlain, "setAuxFRflag", "Set Aux Strem FRTable Flag g_bAuxStmFrTabMode", kSetAuxFrUsage,
             JVQV_DbgSetAuxStreamFRModeInfo),
    JVQV_CMD(kPlain, "setdiscardflag", "Set stmproc discard incomplete stream flag", kSetDiscardUsage,
             JVQV_DbgSetDiscardFlagInfo),
    JVQV_CMD(kPlain, "setSecMatrix", "Set sec3 and sec6 data number and check number", kSetSecMatrixUsage,
             JVQV_DbgSetSec36DataCheckNum),
    JVQV_CMD(kPlain, "spGetLastMsg", "Get stmproc msg content", kSpGetLastMsgUsage, JVQVStmProcDbgPrintMsg),
    JVQV_CMD(kPlain, "spinfo", "Get  stmproc Info", kSpInfoUsage, JVQVStmProcDbgGetChnInfo),
    JVQV_CMD(kPlain, "spMsgContent", "Get stmproc msg content", kSpMsgContentUsage, JVQVStmProcDbgPrintMsgContent),
    JVQV_CMD(kPlain, "sptask", "test stmproc task", kSpTaskUsage, JVQVStmProcDbgProctask),
    JVQV_CMD(kPlain, "tndinfo", "Get Tnd Info", kTndInfoUsage, JVQVStmProcDbgGetTndInfo),
    JVQV_CMD(kPlain, "test", "test ", g_jvqvDbgTestHelp, JVQV_DbgTest),
    JVQV_CMD(kPlain, "hdmioutcap", "hdmiout open capability 4k60", kHdmiOutCapUsage, JvqvDbgHdmiOutCapability),
    JVQV_CMD(kPlain, "trace", "jvqv trace", kTraceUsage, JVQVSetTraceLevel),
    JVQV_CMD(kTraceSwitch, "traceon", "trace switch on", kTraceOnUsage, JvqvTraceOn),
    JVQV_CMD(kTraceSwitch, "traceoff", "trace switch off", kTraceOffUsage, JvqvTraceOff),
    JVQV_CMD(kPlain, "getMemInfo", "show mem malloc info", kGetMemInfoUsage, JvqvDebugGetMemInfo),
};

#undef JVQV_CMD

u32 TraceSwitch(u32 argc, u32 connA, u32 connB, u32 on)
{
    const char *word = on != 0 ? "traceon" : "traceoff";
    if (argc != 0) {
        JvqvDbgSendText(connA, connB, "please input correct params\n");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv %s", word);
        return JVQV_OK;
    }
    (void)NuviVideoLogSshTraceSwitch(connA, on);
    JvqvDbgSendText(connA, connB, on != 0 ? "jvqv trace on ok\n" : "jvqv trace off ok\n");
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv %s", word);
    return JVQV_OK;
}

}  // namespace

extern "C" {

void JvqvDbgCmdLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    const u8 fileLen = static_cast<u8>(std::strlen(file));
    NuviOmLogGeneralLogRecord(static_cast<u8>(level), NUVI_OM_LOG_TYPE_OPERATION, file, fileLen, line, "%s", text);
    JVQV_SlotLogRecord(JVQV_LOG_SLOT_VIDEO, static_cast<u8>(level), file, fileLen, line, "%s", text);
}

void JvqvDbgSendText(u32 connA, u32 connB, const char *text)
{
    JVQV_DebugSendToClient(connA, connB, text, static_cast<i32>(std::strlen(text)));
}

void JVQV_DEBUG_GetCommands(const JVQV_S_DBG_CMD **table, u32 *count)
{
    if (table == nullptr || count == nullptr) {
        return;
    }
    *table = g_jvqvDebugCmdTable;
    *count = JVQV_DBG_CMD_NUM;
}

void JVQV_RegDebugFun(void)
{
    auto *group = static_cast<JVQV_S_DBG_GROUP *>(std::calloc(1, sizeof(JVQV_S_DBG_GROUP)));
    if (group == nullptr) {
        JVQV_ERR_TRACE("Call JVQV_MALLOC to alloc Mem fail!");
        return;
    }
    std::memcpy(group->group, "jvqv", 4);
    std::memcpy(group->brief, "jvqv debug", 10);
    group->flag = 1;
    (void)NuviVideoLogSshRegisterCmd(g_jvqvDebugCmdTable, group, JVQV_DBG_CMD_NUM, 1);
    JVQV_Print("JVQV", "JVQV_RegDebugFun finish");
    std::free(group);
}

u32 JvqvTraceOn(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    return TraceSwitch(argc, connA, connB, 1);
}

u32 JvqvTraceOff(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    return TraceSwitch(argc, connA, connB, 0);
}

}  // extern "C"
