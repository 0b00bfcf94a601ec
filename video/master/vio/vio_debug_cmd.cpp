/*
 * The "vio" debug module: the command table the video engine registers with
 * the ssh debug client, the seven commands (state dumps, the message
 * history, the engine tables, the debug log, a recorded payload, pan-tilt-
 * zoom tests) and the hand-over of an HDMI display parameter to the slave
 * CPU. The commands run on the debug client's thread; each answer is
 * formatted piece by piece into a buffer of its own call and sent at once.
 */
#include "vio_debug_cmd.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "vio_internal.h"
#include "vio_logic.h"
#include "vio_logic_output.h"
#include "vio_logic_mouse_queue.h"
#include "vio_logic_request.h"

namespace {

constexpr u32 kMaxArgNum = 1000;
constexpr u32 kLogRing = VIO_LOG_RECORD_NUM;
constexpr u32 kContentDumpNum = 20;
constexpr u32 kEptzPortMain = 0;
constexpr u32 kEptzPortView = 36;
constexpr u32 kEptzMoveMax = 7;
constexpr u32 kEptzArgs = 9;
constexpr u32 kViPortMax = 91;
constexpr u32 kEptzMaxW = 3840;
constexpr u32 kEptzMaxH = 2160;
constexpr u32 kRoiMax = 15;
constexpr u32 kDisplayBufType = 15;
constexpr u16 kSlaveDisplayMsg = 0xA004;
constexpr int kFailInt = -1;  // 0xFFFFFFFF as the handler's int

const char kEptzFailLog[] = "Command executed failed: vio eptz";

const char kShowHelp[] =
    "Example:\r\nvio show <enum> : [1|2|3|4|5|8|9|10|11|12|13|14|15|16]\r\n"
    "show 1 :   basic state\r\n"
    "show 2 :   vi info\r\n"
    "show 3 :   enc info\r\n"
    "show 4 :   dec info\r\n"
    "show 5 :   capture connect info\r\n"
    "show 8 :   in engine info\r\n"
    "show 9 :   out engine info\r\n"
    "show 10 :  link info\r\n"
    "show 11 :  Stream info\r\n"
    "show 12 :  test info\r\n"
    "show 13 :  overlay info\r\n"
    "show 14 :  DualViRectParam\r\n"
    "show 15 :  mouseInfo\r\n"
    "show 16 :  save 60 times mouse detail info\r\n";
const char kGetLastMsgHelp[] =
    "Example:\r\nvio GetLastMsg <enum> : [0~1000]\r\n0: print all msgs\r\n1~1000: how many msgs you want to print\r\n";
const char kInEngHelp[] = "Example:\n\rvio InEng get\r\n";
const char kOutEngHelp[] = "Example:\n\rvio OutEng get\r\n";
const char kLogPrintHelp[] =
    "Example:\r\nvio LogPrint <enum> : [0~1000]\r\n0: print all msgs\r\n1~1000: how many msgs you want to print\r\n";
const char kMsgContentHelp[] =
    "Example:\nvio MsgContent <enum>: [0~1000]\n0~1000: content index of msg you want to print. vio GetLastMsg "
    "will show content index in 'content' column\n";
const char kEptzHelp[] =
    "Example:\nvio eptz <enum1>\nvio eptz <enum1> <enum2>\nvio eptz <enum1> <enum3> <enum4> <enum5> <enum6>\n"
    "   >> <enum1> : [0|36] input port id\n"
    "   >> <enum2> : [0~7] eptz move type\n"
    "   >> <enum3> : [0~3840] eptz left point\n"
    "   >> <enum4> : [0~2160] eptz top point\n"
    "   >> <enum5> : [0~3840] eptz width\n"
    "   >> <enum6> : [0~2160] eptz height\n";

constexpr VIO_S_DBG_CMD Cmd(const char *name, const char *help, VioDbgHandler handler)
{
    VIO_S_DBG_CMD c{};
    c.help = help;
    c.handler = handler;
    c.wordB = 3;
    for (u32 i = 0; name[i] != '\0'; i++) {
        c.name[i] = name[i];
        c.brief[i] = name[i];
    }
    return c;
}

const VIO_S_DBG_CMD g_astVioDbgCmd[VIO_DBG_CMD_NUM] = {
    Cmd("show", kShowHelp, VioMDebugGetShow),
    Cmd("GetLastMsg", kGetLastMsgHelp, VioDbgPrintMsg),
    Cmd("InEng", kInEngHelp, VioMDebugGetInEngInfo),
    Cmd("OutEng", kOutEngHelp, VioMDebugGetOutEngInfo),
    Cmd("LogPrint", kLogPrintHelp, VioDbgVidLogPrint),
    Cmd("MsgContent", kMsgContentHelp, NuviVideoDebugPrintMsgContent),
    Cmd("eptz", kEptzHelp, VioDbgSetEptzParam),
};

struct ShowRow {
    u32 n;
    u32 (*run)(u32 connA, u32 connB);
};
const ShowRow kShowRows[] = {
    { 1, VIO_LogicCtrlDebugGetState },         { 2, VIO_LogicCtrlDebugGetViInfo },
    { 3, VIO_LogicCtrlDebugGetEncInfo },       { 4, VIO_LogicCtrlDebugGetDecInfo },
    { 5, DownCaptureConnectInfo },             { 8, VIO_LogicCtrlDebugGetInEngMap },
    { 9, VIO_LogicCtrlDebugGetOutEngMap },     { 10, VIO_LogicCtrlDebugGetLinkInfo },
    { 11, VIO_LogicCtrlDebugGetStmEngMap },    { 12, VIO_LogicCtrlDebugGetTestInfo },
    { 13, VIO_LogicCtrlDebugGetOverlayInfo },  { 14, VIO_LogicCtrlDebugGetDualViRectInfo },
    { 15, VIO_LogicCtrlDebugShowMouseInfo },   { 16, VioLogicCtrlDebugSaveMouseDetailInfo },
};

using CmdOut = VioDbgWriter<VIO_DBG_OUT_BUF_LEN>;

u32 Arg(int argc, char **argv, int i)
{
    return i < argc && argv[i] != nullptr ? JVQV_Char2Uint(argv[i]) : VIO_CHAR2UINT_FAIL;
}

const char *TaskName(u32 id)
{
    return VioGetSendTaskName(static_cast<i32>(id));
}

// ---- GetLastMsg: the message history, read from a copy of the record ----

struct HistoryArgs {
    u32 want;  // 0: every message
    std::unique_ptr<VIO_S_MSG_RECORD> copy;
};

void CopyRecord(const VIO_S_MSG_RECORD *record, void *arg)
{
    auto *h = static_cast<HistoryArgs *>(arg);
    if (record != nullptr) {
        h->copy = std::make_unique<VIO_S_MSG_RECORD>(*record);
    }
}

std::unique_ptr<VIO_S_MSG_RECORD> TakeRecordCopy()
{
    HistoryArgs h{ 0, nullptr };
    VIO_WithMsgRecord(CopyRecord, &h);
    return std::move(h.copy);
}

// The payload copy k through its content printer; false when none printed.
bool PrintContent(u32 connA, u32 connB, const VIO_S_MSG_RECORD &rec, u32 k)
{
    if (k >= VIO_MSG_RECORD_NUM) {
        return false;
    }
    const VIO_S_MSG_CONTENT &c = rec.astContentList[k];
    const VioMsgPrinter printer = VIO_GetMsgPrinter(c.msgId);
    if (printer == nullptr) {
        return false;
    }
    printer(connA, connB, c.data);
    return true;
}

// ---- eptz ----

void EptzFailLog()
{
    VIO_ERR_TRACE("%s", kEptzFailLog);
    VIO_LOG_ERR("%s", kEptzFailLog);
}

int EptzRead(u32 connA, u32 connB)
{
    auto rec = std::make_unique<VIO_S_CUTOUT_PARAM>();
    const u32 ret = VIO_GetViPortCurrentLocation(0, rec.get());
    if (rec->roiNum < 1 || rec->roiNum > kRoiMax) {
        VIO_ERR_TRACE("roiNum[%u] invalid", rec->roiNum);
        VIO_LOG_ERR("roiNum[%u] invalid", rec->roiNum);
        return 1;
    }
    const VIO_S_RECT &r = rec->region[0].rect[0];
    CmdOut out(connA, connB);
    if (ret != VIO_OK) {
        if (!out.Send("maxLenToWrite", "EptzGetRect Fail:[%u] [%u] [%u] [%u] \n", r.left, r.top, r.width,
                      r.height)) {
            return 1;
        }
        EptzFailLog();
        return 0;
    }
    if (!out.Send("maxLenToWrite", "EptzGetRect Succ:[%u] [%u] [%u] [%u] \n", r.left, r.top, r.width, r.height)) {
        return 1;
    }
    VIO_INFO_TRACE("Command executed successfully: vio eptz %u", 0u);
    VIO_LOG_INFO("Command executed successfully: vio eptz %u", 0u);
    return 0;
}

int EptzMove(u32 connA, u32 connB, u32 port, u32 move)
{
    if (move > kEptzMoveMax) {
        EptzFailLog();
        return 1;
    }
    CmdOut out(connA, connB);
    if (VIO_SetViPortEptzParams(port, nullptr, static_cast<i32>(move)) == VIO_OK) {
        if (!out.Send("maxLenToWrite", "EptzMove SUCC:[%u]! \n", move)) {
            return 1;
        }
        VIO_INFO_TRACE("Command executed successfully: vio eptz %u %d", port, static_cast<int>(move));
        VIO_LOG_INFO("Command executed successfully: vio eptz %u %d", port, static_cast<int>(move));
        return 0;
    }
    if (!out.Send("maxLenToWrite", "EptzMove FAIL:[%u]! \n", move)) {
        return 1;
    }
    EptzFailLog();
    return 0;
}

int VioDbgSetEptzRect(int argc, char **argv, u32 connA, u32 connB)
{
    u32 v[kEptzArgs];
    for (u32 i = 0; i < kEptzArgs; i++) {
        v[i] = Arg(argc, argv, static_cast<int>(i));
    }
    const u32 p = v[0], left = v[1], top = v[2], width = v[3], height = v[4];
    if (p > kViPortMax || left > kEptzMaxW || top > kEptzMaxH || width > kEptzMaxW || height > kEptzMaxH) {
        EptzFailLog();
        return 1;
    }
    auto rec = std::make_unique<VIO_S_CUTOUT_PARAM>();
    rec->roiNum = 1;
    VIO_S_CUTOUT_REGION &e = rec->region[0];
    e.id = p - kEptzPortView;
    e.rect[0] = { width, height, left, top };
    e.rect[1] = { v[7], v[8], v[5], v[6] };
    CmdOut out(connA, connB);
    if (VIO_SetOsViPortCutoutParams(p, rec.get()) == VIO_OK) {
        if (!out.Send("tempStrLen", "SetEptzRect Succ:[%u] [%u] [%u] [%u] \n", left, top, width, height)) {
            return 1;
        }
        VIO_INFO_TRACE("Command executed successfully: vio eptz %u %u %u %u %u", p, left, top, width, height);
        VIO_LOG_INFO("Command executed successfully: vio eptz %u %u %u %u %u", p, left, top, width, height);
        return 0;
    }
    if (!out.Send("tempStrLen", "SetEptzRect Fail:[%u] [%u] [%u] [%u] \n", left, top, width, height)) {
        return 1;
    }
    EptzFailLog();
    return 0;
}

}  // namespace

void VioDbgTraceLen(const char *lenName, int len)
{
    VIO_ERR_TRACE("%s is %d.", lenName, len);
}

extern "C" {

void VIO_RegDebugFun(void)
{
    auto *module = static_cast<VIO_S_DBG_MODULE *>(std::calloc(1, sizeof(VIO_S_DBG_MODULE)));
    if (module == nullptr) {
        VIO_ERR_TRACE("Malloc Mem Err!");
        return;
    }
    std::memcpy(module->szModuleName, "vio", sizeof("vio"));
    std::memcpy(module->szModuleHelp, "vio help", sizeof("vio help"));
    module->flag = 1;
    (void)NuviVideoLogSshRegisterCmd(g_astVioDbgCmd, module, VIO_DBG_CMD_NUM, 1);
    JVQV_Print("JVQV", "VIO_RegDebugFun finish");
    std::free(module);
}

void VIO_DEBUG_GetCommands(const VIO_S_DBG_CMD **table, u64 *count)
{
    if (table == nullptr || count == nullptr) {
        return;
    }
    *table = g_astVioDbgCmd;
    *count = VIO_DBG_CMD_NUM;
}

int VioMDebugGetShow(int argc, char **argv, u32 connA, u32 connB)
{
    if (argv == nullptr) {
        VIO_ERR_TRACE("%s == (%s).", "pszArgv", "nullptr");
        return kFailInt;
    }
    CmdOut out(connA, connB);
    const u32 n = Arg(argc, argv, 0);
    if (argc != 1 || n > kMaxArgNum) {
        (void)out.Send("strLen", "Invalid input param.\r\n");
        return kFailInt;
    }
    for (const ShowRow &row : kShowRows) {
        if (row.n == n) {
            return static_cast<int>(row.run(connA, connB));
        }
    }
    (void)out.Send("strLen", "show %d err.", static_cast<int>(n));
    return kFailInt;
}

int VioDbgPrintMsg(int argc, char **argv, u32 connA, u32 connB)
{
    if (argv == nullptr || argc != 1) {
        return kFailInt;
    }
    const std::unique_ptr<VIO_S_MSG_RECORD> rec = TakeRecordCopy();
    if (rec == nullptr) {
        VIO_NULL_TRACE("g_pstVIOMsgRecord");
        return kFailInt;
    }
    const u32 want = Arg(argc, argv, 0);
    if (want > kMaxArgNum) {
        VIO_ERR_TRACE("msg num more than 1000");
        return kFailInt;
    }
    u32 n = want == 0 ? VIO_MSG_RECORD_NUM : want;
    n = n < rec->udwSumCount ? n : rec->udwSumCount;
    CmdOut out(connA, connB);
    if (!out.Send("strLen",
                  "SumCount is %u, now print %u msgs.\n"
                  " No |  SrcTask |  DstTask |             Message ID          |  SubMsg  |  Param1  |  Param2  "
                  "| content |      time  \n",
                  rec->udwSumCount, n)) {
        return kFailInt;
    }
    u32 slot = rec->udwMsgIndex < VIO_MSG_RECORD_NUM ? rec->udwMsgIndex : 0;
    for (u32 i = 0; i < n; i++) {
        slot = slot == 0 ? VIO_MSG_RECORD_NUM - 1 : slot - 1;
        const VIO_S_MSG_ITEM &m = rec->astMsgList[slot];
        const VIO_S_SYSTIME &t = m.stTime;
        const u32 param1 = m.stMsg.ulParam2 != 0 ? 0 : static_cast<u32>(m.stMsg.ulParam1);
        if (!out.Send("bufferLen", "%4u (%3u)%-6s (%3u)%-6s %-35s 0x%-6x 0x%-8x 0x%-8x %4u  %4u-%02u-%02u "
                      "%02u:%02u:%02u.%03u\n",
                      rec->udwSumCount - i, m.stMsg.ulSenderPid, TaskName(m.stMsg.ulSenderPid), TASKIDX_VIO,
                      TaskName(TASKIDX_VIO), VioGetMsgName(m.stMsg.usMsgID), unsigned{ m.stMsg.usSubMsgID }, param1,
                      m.stMsg.ulParam2, m.udwContentIndex, unsigned{ t.year }, unsigned{ t.month }, unsigned{ t.day },
                      unsigned{ t.hour }, unsigned{ t.minute }, unsigned{ t.second }, unsigned{ t.millisecond })) {
            return kFailInt;
        }
    }
    if (want == 0 && rec->udwCurContent >= kContentDumpNum) {
        for (u32 i = 1; i <= kContentDumpNum; i++) {
            const u32 k = rec->udwCurContent - i;
            if (!out.Send("maxLenToWrite", "Msg[%d] print content begin! \n", static_cast<int>(k))) {
                return kFailInt;
            }
            (void)PrintContent(connA, connB, *rec, k);
            if (!out.Send("maxLenToWrite", "Msg[%d] print content end! \n", static_cast<int>(k))) {
                return kFailInt;
            }
        }
    }
    return 0;
}

int NuviVideoDebugPrintMsgContent(int argc, char **argv, u32 connA, u32 connB)
{
    if (argv == nullptr) {
        VIO_ERR_TRACE("%s == (%s).", "pszArgv", "(0)");
        return 1;
    }
    if (argc != 1) {
        return 1;
    }
    const u32 k = Arg(argc, argv, 0);
    if (k > kMaxArgNum) {
        return 1;
    }
    const std::unique_ptr<VIO_S_MSG_RECORD> rec = TakeRecordCopy();
    if (rec == nullptr) {
        VIO_ERR_TRACE("%s == (%s).", "g_pstVIOMsgRecord", "(0)");
        return 1;
    }
    return PrintContent(connA, connB, *rec, k) ? 0 : 1;
}

int VioMDebugGetInEngInfo(int argc, char **argv, u32 connA, u32 connB)
{
    if (argv == nullptr) {
        VIO_ERR_TRACE("%s == (%s).", "pszArgv", "nullptr");
        return 1;
    }
    if (argc != 1 || argv[0] == nullptr) {
        VIO_ERR_TRACE("Invalid input param.");
        return 1;
    }
    if (strcasecmp(argv[0], "get") != 0) {
        return 1;
    }
    if (VIO_InEngCtrlDebugGetInEngInfo(connA, connB) != VIO_OK) {
        VIO_ERR_TRACE("Get Eng info fail.");
        return 1;
    }
    return 0;
}

int VioMDebugGetOutEngInfo(int argc, char **argv, u32 connA, u32 connB)
{
    if (argv == nullptr) {
        VIO_ERR_TRACE("%s == (%s).", "pszArgv", "nullptr");
        return kFailInt;
    }
    if (argc != 1 || argv[0] == nullptr) {
        VIO_ERR_TRACE("Invalid input param.");
        return kFailInt;
    }
    if (strcasecmp(argv[0], "get") != 0) {
        return kFailInt;
    }
    if (VIO_OutEngCtrlDebugGetOutEngInfo(connA, connB) != VIO_OK) {
        VIO_ERR_TRACE("Get Eng info fail.");
        return kFailInt;
    }
    return 0;
}

int VioDbgVidLogPrint(int argc, char **argv, u32 connA, u32 connB)
{
    if (argv == nullptr) {
        VIO_ERR_TRACE("%s == (%s).", "pszArgv", "nullptr");
        return 1;
    }
    if (argc != 1) {
        return 1;
    }
    CmdOut out(connA, connB);
    if (VIO_GetVidLogPTR() == nullptr) {
        (void)out.Send("strLen", "g_ulVIOLogInitFlag err!\n");
        return 1;
    }
    const u32 want = Arg(argc, argv, 0);
    if (want > kMaxArgNum) {
        return 1;
    }
    const u32 count = VIO_GetVidLogCount();
    const u32 full = VIO_IsVidLogFull();
    if (!out.Send("strLen", "print log %u/%u.\n", want, count)) {
        return 1;
    }
    u32 start;
    u32 n;
    if (full != 0) {
        start = count == 0 ? kLogRing - 1 : count - 1;
        n = want == 0 ? kLogRing : want;
    } else {
        if (count == 0) {
            return 0;
        }
        n = want == 0 || want > count ? count : want;
        start = count - 1;
    }
    u32 idx = start;
    for (u32 i = 0; i < n; i++) {
        VIO_S_LOG_ITEM item{};
        if (VIO_CopyVidLogItem(idx, &item) != VIO_OK) {
            break;
        }
        item.text[sizeof(item.text) - 1] = '\0';
        item.function[sizeof(item.function) - 1] = '\0';
        const VIO_S_SYSTIME &t = item.stTime;
        if (!out.Send("strLen", "[%03u]: %-64s[%4u-%02u-%02u %02u:%02u:%02u.%03u][%04u]%-32s\n", idx, item.text,
                      unsigned{ t.year }, unsigned{ t.month }, unsigned{ t.day }, unsigned{ t.hour },
                      unsigned{ t.minute }, unsigned{ t.second }, unsigned{ t.millisecond }, item.line,
                      item.function)) {
            VIO_LOG_ERR("snprintf_s return err!");
            break;
        }
        idx = idx == 0 ? kLogRing - 1 : idx - 1;
    }
    return 0;
}

int VioDbgSetEptzParam(int argc, char **argv, u32 connA, u32 connB)
{
    if (argv == nullptr) {
        VIO_ERR_TRACE("%s == (%s).", "pszArgv", "nullptr");
        return 1;
    }
    if (argc < 1) {
        EptzFailLog();
        return 1;
    }
    const u32 p = Arg(argc, argv, 0);
    if (p != kEptzPortMain && p != kEptzPortView) {
        EptzFailLog();
        return 1;
    }
    if (argc == 1) {
        return EptzRead(connA, connB);
    }
    if (argc == 2) {
        return EptzMove(connA, connB, p, Arg(argc, argv, 1));
    }
    if (argc < 5) {
        CmdOut out(connA, connB);
        (void)out.Send("tempStrLen", "Eptz input param num err ! \n");
        EptzFailLog();
        return 1;
    }
    return VioDbgSetEptzRect(argc, argv, connA, connB);
}

u32 VioDbgSetSlaveDisplayParam(u32 voPort, VIO_S_DISPLAY_PARAM *param)
{
    if (param == nullptr) {
        JVQV_Trace(JVQV_GetVideoTracLevel(), JVQV_TRACE_ERROR, "JVQV", __func__, __LINE__, "param == nullptr.");
        return 1;
    }
    param->voPort = voPort;
    const u32 slave = NuviVideoGetSlaveCpuId();
    if (slave == 0) {
        return 0;
    }
    void *buf = JVQV_GetBuffer_FuncLine(kDisplayBufType, sizeof(*param), __func__, __LINE__);
    if (buf == nullptr) {
        JVQV_Trace(JVQV_GetVideoTracLevel(), JVQV_TRACE_ERROR, "JVQV", __func__, __LINE__,
                   "JVQV_GET_BUFFER == nullptr.");
        return 1;
    }
    const u32 size = JVQV_GetHeapSizeByBuffType(kDisplayBufType);
    if (size == 0) {
        JVQV_Trace(JVQV_GetVideoTracLevel(), JVQV_TRACE_ERROR, "JVQV", __func__, __LINE__, "invalid heapLen[%u]",
                   size);
        (void)JVQV_ReturnBuffer_FuncLine(buf, sizeof(*param), kDisplayBufType, __func__, __LINE__);
        return 1;
    }
    std::memset(buf, 0, size);
    std::memcpy(buf, param, sizeof(*param));
    TagJvqvSmsg msg{};
    msg.kind = 1;
    msg.routeWord = kDisplayBufType;
    msg.usMsgID = kSlaveDisplayMsg;
    msg.usSubMsgID = static_cast<u16>(voPort);
    msg.ulParam1 = reinterpret_cast<u64>(buf);
    msg.ulParam2 = sizeof(*param);
    const u32 ret = JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VIO, slave, TASKIDX_VLKSCFG, &msg);
    if (ret != JVQV_OK) {
        (void)JVQV_ReturnBuffer_FuncLine(buf, sizeof(*param), kDisplayBufType, __func__, __LINE__);
        JVQV_Trace(JVQV_GetVideoTracLevel(), JVQV_TRACE_ERROR, "JVQV", __func__, __LINE__,
                   "JVQV_SendMsg fail. voPort[%u], ret[%d]", voPort, static_cast<int>(ret));
        VIO_LOG_ERR("JVQV_SendMsg fail. voPort[%u], ret[%d]", voPort, static_cast<int>(ret));
        return 1;
    }
    VIO_LOG_INFO("JVQV_SendMsg success. voPort[%u]", voPort);
    return 0;
}

}  // extern "C"
