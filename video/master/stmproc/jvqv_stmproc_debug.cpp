/*
 * jvqv_stmproc_debug: the debug commands over VSPC's message record.
 * spGetLastMsg prints the newest recorded control messages, spMsgContent
 * the payload copy of one life-cycle message as the record it carried. The
 * record is written by VSPC alone; these commands only read it, through the
 * engine's shared debug output buffer.
 */
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "jvqv_stmproc_internal.h"

namespace {

constexpr u32 kFlushEvery = 15;
constexpr u32 kContentLen = sizeof(JVQV_STMPROC_CONTENT_S::aucPayload);

struct NameRow {
    u32 id;
    const char *name;
};

const NameRow kTaskNames[] = {
    {TASKIDX_VSPC, "VSPC"}, {TASKIDX_VSPR, "VSPR"}, {TASKIDX_VSPS, "VSPS"},
    {TASKIDX_VCTL, "VCTL"}, {TASKIDX_VIO, "VIO"},   {TASKIDX_VCODEC, "CODEC"},
    {TASKIDX_VLCM, "VLCM"}, {TASKIDX_VRMS, "VRMS"}, {TASKIDX_BUTT, "Unknow"},
};

// The control table's ids with their names, but the four codec reports.
const NameRow kMsgNames[] = {
    {0x6000, "MSG_APP_STMPROC_M3_CREATE_ENC"},
    {0x6001, "MSG_APP_STMPROC_M3_CREATE_DEC"},
    {0x6002, "MSG_APP_STMPROC_M3_DELETE_ENC"},
    {0x6003, "MSG_APP_STMPROC_M3_DELETE_DEC"},
    {0x6004, "MSG_APP_STMPROC_M3_PAUSE_DEC"},
    {0x6005, "MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE"},
    {0x6006, "MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE"},
    {0x6007, "MSG_APP_STMPROC_M3_IFRAME_REQ"},
    {0x6008, "MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL"},
    {0x6009, "MSG_APP_STMPROC_M3_FREEZE_DEC"},
    {0x6015, "MSG_APP_STMPROC_SET_ENC_SEC_CAP"},
    {0x6016, "MSG_APP_STMPROC_SET_DEC_SEC_CAP"},
    {0x6017, "MSG_APP_STMPROC_REMOTE_LOST_RATE"},
    {0x6018, "MSG_APP_STMPROC_LOCAL_LOST_RATE"},
    {0x6019, "MSG_APP_STMPROC_SET_SEC_HP_MODE"},
    {0x601a, "MSG_APP_STMPROC_SET_SEC_CLOSE_TIME"},
    {0x600a, "MSG_APP_STMPROC_M3_UPDATE_ENC"},
    {0x600b, "MSG_APP_STMPROC_M3_UPDATE_DEC"},
    {0x6022, "MSG_STMPROC_ONE_SECOND_TIMER"},
    {0x6011, "MSG_APP_M3_SET_DEC_NEED_REPORT"},
    {0x600c, "MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE"},
    {0x601b, "MSG_APP_STMPROC_SET_FR_ADAPT_MODE"},
    {0x601c, "MSG_APP_STMPROC_SET_ENC_START_FLAG"},
    {0x600d, "MSG_APP_STMPROC_SET_WALLPAPER_STM"},
    {0x600e, "MSG_APP_STMPROC_CREATE_WP_DEC"},
    {0x600f, "MSG_APP_STMPROC_DELETE_WP_DEC"},
    {0x6012, "MSG_APP_STMPROC_SET_IS_AUX_DELAY"},
    {0x6013, "MSG_APP_STMPROC_SET_DEC_DISCARD_MODE"},
};
static_assert(sizeof(kMsgNames) / sizeof(kMsgNames[0]) == 28, "28 message names");

const char *NameOf(const NameRow *rows, size_t n, u32 id)
{
    for (size_t i = 0; i < n; ++i) {
        if (rows[i].id == id) {
            return rows[i].name;
        }
    }
    return "Unknown";
}

const char *TaskName(u32 id)
{
    return NameOf(kTaskNames, sizeof(kTaskNames) / sizeof(kTaskNames[0]), id);
}

const char *MsgName(u32 id)
{
    return NameOf(kMsgNames, sizeof(kMsgNames) / sizeof(kMsgNames[0]), id);
}

// The one decimal argument of a command, at most max.
bool OneNumber(u32 argc, char **argv, u32 max, u32 *out)
{
    if (argc != 1 || argv == nullptr || argv[0] == nullptr || argv[0][0] < '0' || argv[0][0] > '9') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    const unsigned long v = std::strtoul(argv[0], &end, 10);
    if (errno != 0 || *end != '\0' || v > max) {
        return false;
    }
    *out = static_cast<u32>(v);
    return true;
}

/* ---- the records' field lists ---- */

struct Field {
    const char *name;
    u32 offset;
    u32 size;
};

#define F(m) {#m, static_cast<u32>(offsetof(T, m)), static_cast<u32>(sizeof(T::m))},

template <typename T>
struct Fields;

template <>
struct Fields<tagJVQV_STMPROC_ENC_CONFIG_S> {
    using T = tagJVQV_STMPROC_ENC_CONFIG_S;
    static constexpr Field kList[] = {
    F(udwEncNo) F(udwStmNo) F(udwInEngNo) F(udwEncLocation) F(udwDeviceId) F(codecType) F(udwRsv4) F(udwSndStmNo) F(udwStmType)
    F(udwDstTaskID) F(udwViFramRate) F(udwEncProto) F(bIsSvc) F(eSvcResType) F(udwEncFormat) F(udwEncFrmRate)
    F(udwOSFrameRate) F(udwEncBitRate) F(udwCallBitRate) F(udwCurBitRate) F(EncOrigBitRate) F(udwRefFrameNum)
    F(udwImgWidth) F(udwImgHeight) F(udwMBTYPE) F(udwEnableCABAC) F(udwEnableTrans8x8Mode) F(udwH264EncLevel)
    F(udwH264EncProfile) F(udwH264EncPT) F(udwH265EncLevel) F(h265EncProfile) F(udwRsv7) F(udwH263EncPT) F(udwH263EncQp)
    F(udwIFrameInterval) F(udwSecCap) F(udwLostRate) F(constLostNum) F(udwSecEnable) F(udwRTPPacketMode)
    F(udwRtpHeadCC) F(udwSendBlueFlag) F(udwIsPlasterIcon) F(udwMaxSliceSize) F(bInEncryptConf)
    F(udwClearOrSmooth) F(udwPosX) F(udwPosY) F(udwEffectiveW) F(udwEffectiveH) F(udwInPicWidth)
    F(udwInPicHeight) F(udwCameraIdx) F(udwViContrast) F(udwMultiSliceMode) F(FlowCtrlMode) F(SuperDecodeMode)
    F(bSupportHarq) F(udwImgType) F(udwEncLinkNum) F(bIsSTG) F(bInnerReCreate) F(bReCreate) F(udwMaxBitRate)
    F(udwMinBitRate) F(udwRsv10) F(udwRsv11) F(udwRsv12) F(udwRsv13) F(ucPluginFlag1) F(ucPluginFlag2) F(aucRsv14) F(bOmxReCreate) F(udwHandleLow)
    F(udwHandleHigh) F(udwEncCpuId) F(encColorDepth) F(cfgColorGamut) F(encColorGamut) F(dynamicRange) F(bAnnotation)
    F(isAnnoPageSrc) F(udwRsv17) F(udwRsv18) F(udwRsv19)
    };
};

template <>
struct Fields<tagJVQV_STMPROC_DEC_CONFIG_S> {
    using T = tagJVQV_STMPROC_DEC_CONFIG_S;
    static constexpr Field kList[] = {
    F(udwDecNo) F(udwRsv0) F(udwStmType) F(udwDstTaskID) F(udwSendTaskID) F(h265DecProfile) F(udwH264DecLevel)
    F(udwH264DecProfile) F(udwH264DecPT) F(udwH263DecPT) F(udwRsv1) F(udwDecProto) F(udwRsv2) F(bIsSvc)
    F(eSvcResType) F(udwDecFormat) F(udwDecBitRate) F(udwDecViFrameRate) F(udwDecVoFrameRate) F(udwRefFrameNum)
    F(udwDecImgWidth) F(udwDecImgHeight) F(udwEnableDecDT) F(udwDtSrcDecNo) F(udwSecCap) F(udwSecEnable)
    F(udwRTPPacketMode) F(udwDecTIP) F(udwFreezeFlag) F(udwPrivate4CIF) F(udwFreezeFrame) F(udwFreezeStartTime)
    F(udwConfType) F(udwPolycomMCUFlag) F(udwRsv3) F(udwRsv4) F(udwImageType) F(udwRsv5) F(udwRsv6) F(udwRsv7)
    F(udwLostRate) F(udwRsv8) F(bIsSTG) F(bIsRemoteLyncGw) F(udwOutputMode) F(udwOsDecPort) F(udwDecCpuId)
    F(udwRsv9) F(udwRsv10) F(udwRsv11) F(isReCreate) F(bSec6FirstSeqSet)
    };
};

template <>
struct Fields<tagJVQV_STMPROC_ENC_PARAM_S> {
    using T = tagJVQV_STMPROC_ENC_PARAM_S;
    static constexpr Field kList[] = {
    F(udwEncNo) F(udwSubEncNo) F(udwEncFrmRate) F(udwBitRate) F(udwViEncFrmRate) F(udwIFrameInterval)
    F(udwSetEncQP) F(udwIFreshEnable) F(udwEncPT) F(udwSecCap) F(udwLostRate) F(constLostNum) F(udwSecEnable)
    F(udwRtpPackMode) F(udwRtpPackStmNo) F(udwMTU) F(udwRtpCCVal) F(udwSecEncRefNo) F(udwEncNalSize)
    F(udwEncResult) F(udwEncPureColor) F(udwEnableIcon) F(udwMainStrmEncReviseFlag) F(udwRsv0) F(udwRsv1)
    F(udwRsv2) F(innerReCreate)
    };
};

template <>
struct Fields<tagJVQV_STMPROC_DEC_PARAM_S> {
    using T = tagJVQV_STMPROC_DEC_PARAM_S;
    static constexpr Field kList[] = {
    F(udwDecNo) F(udwSubDecNo) F(udwDecFreeze) F(udwSecCap) F(udwSecEnable) F(udwDecResult) F(udwImgFormat)
    F(udwImgWidth) F(udwImgHeight) F(udwIsEncField) F(udwDecFrameRate) F(udwRsv0) F(udwRsv1) F(udwRsv2)
    F(udwLocalRecvRate) F(udwRsv3) F(udwOutputMode) F(udwRsv4) F(udwRsv5) F(imgColorDepth) F(imgColorGamut)
    F(imgDynamicRange)
    };
};

#undef F

/* Each field of T that lies inside the len bytes at rec, one line each. */
template <typename T>
u32 PrintRecord(JvqvDbgOut *out, const u8 *rec, u32 len)
{
    if (out == nullptr || rec == nullptr) {
        return JVQV_ERR;
    }
    for (const Field &f : Fields<T>::kList) {
        if (f.offset + f.size > len) {
            continue;  // not in the copy
        }
        u32 v = 0;
        std::memcpy(&v, rec + f.offset, f.size);  // little-endian, as every record
        if (JvqvDbgPrintHelp(out, "  %-28s : %u\n", f.name, v) != JVQV_OK) {
            JVQV_ERR_TRACE("%s is %d.", "tempStrLen", -1);
            return JVQV_ERR;
        }
    }
    return JVQV_OK;
}

}  // namespace

extern "C" {

u32 JVQVStmProc_PrintEncConfigStruct(JvqvDbgOut *out, const void *rec, u32 len)
{
    return PrintRecord<tagJVQV_STMPROC_ENC_CONFIG_S>(out, static_cast<const u8 *>(rec), len);
}

u32 JVQVStmProc_PrintDecConfigStruct(JvqvDbgOut *out, const void *rec, u32 len)
{
    return PrintRecord<tagJVQV_STMPROC_DEC_CONFIG_S>(out, static_cast<const u8 *>(rec), len);
}

u32 JVQVStmProc_PrintEncParamStruct(JvqvDbgOut *out, const void *rec, u32 len)
{
    return PrintRecord<tagJVQV_STMPROC_ENC_PARAM_S>(out, static_cast<const u8 *>(rec), len);
}

u32 JVQVStmProc_PrintDecParamStruct(JvqvDbgOut *out, const void *rec, u32 len)
{
    return PrintRecord<tagJVQV_STMPROC_DEC_PARAM_S>(out, static_cast<const u8 *>(rec), len);
}

u32 JVQVStmProcDbgPrintMsg(u32 argc, char **argv, u32 shellId, u32 connId)
{
    u32 asked = 0;
    if (!OneNumber(argc, argv, JVQV_STMPROC_RECORD_NUM, &asked)) {
        return JVQV_ERR;
    }
    const JVQV_STMPROC_MSG_RECORD_S *r = JvqvStmprocGetMsgRecord();
    if (r == nullptr) {
        JVQV_ERR_TRACE("g_pstJVQVStmprocMsgRecord is null!");
        return JVQV_ERR;
    }
    const u32 recorded = r->udwMsgCnt < JVQV_STMPROC_RECORD_NUM ? r->udwMsgCnt : JVQV_STMPROC_RECORD_NUM;
    u32 n = asked == 0 ? JVQV_STMPROC_RECORD_NUM : asked;
    n = n < recorded ? n : recorded;
    JvqvDbgOutLock();
    JvqvDbgOut out{shellId, connId, 0, 0};
    u32 ret = JvqvDbgPrintHelp(&out, "SumCount is %u, now print %u msgs.\n", r->udwMsgCnt, n);
    if (ret == JVQV_OK) {
        ret = JvqvDbgPrintHelp(&out, " No |  SrcTask |  DstTask |             Message ID              |  SubMsg  |"
                                     "  Param1  |  Param2  | content |      time  \n");
    }
    u32 idx = r->udwMsgIdx > JVQV_STMPROC_RECORD_NUM - 1 ? 0 : r->udwMsgIdx;
    for (u32 i = 0; i < n && ret == JVQV_OK; ++i) {
        idx = idx == 0 ? JVQV_STMPROC_RECORD_NUM - 1 : idx - 1;
        const JVQV_STMPROC_MSG_ENTRY_S &e = r->astMsg[idx];
        const JVQV_STMPROC_MSG_S &m = e.stMsg;
        ret = JvqvDbgPrintHelp(&out,
                               "%4u (%3u)%-6s (%3u)%-6s %-40s 0x%-6x 0x%-8llx 0x%-8x %4u  %4u-%02u-%02u "
                               "%02u:%02u:%02u.%03u\n",
                               idx, m.udwSenderTaskId, TaskName(m.udwSenderTaskId), m.udwReceiverTaskId,
                               TaskName(m.udwReceiverTaskId), MsgName(m.usMsgID), m.usSubMsgID,
                               static_cast<unsigned long long>(m.ulParam1), m.ulParam2, e.udwContentIdx,
                               e.stTime.year, e.stTime.month, e.stTime.day, e.stTime.hour, e.stTime.minute,
                               e.stTime.second, e.stTime.millisecond);
        if (ret == JVQV_OK && idx % kFlushEvery == 0 && out.len > 0) {
            JvqvDbgSend(&out, JvqvDbgOutBuffer());
        }
    }
    if (ret != JVQV_OK) {
        JVQV_ERR_TRACE("%s is %d.", "tempStrLen", -1);
    } else if (out.len > 0) {
        JvqvDbgSend(&out, JvqvDbgOutBuffer());
    }
    JvqvDbgOutUnlock();
    return ret;
}

u32 JVQVStmProcDbgPrintMsgContent(u32 argc, char **argv, u32 shellId, u32 connId)
{
    u32 j = 0;
    if (!OneNumber(argc, argv, JVQV_STMPROC_RECORD_NUM - 1, &j)) {
        return JVQV_ERR;
    }
    const JVQV_STMPROC_MSG_RECORD_S *r = JvqvStmprocGetMsgRecord();
    if (r == nullptr) {
        JVQV_ERR_TRACE("g_pstJVQVStmprocMsgRecord is null!");
        return JVQV_ERR;
    }
    const JVQV_STMPROC_CONTENT_S &c = r->astContent[j];
    typedef u32 (*PrintFn)(JvqvDbgOut *, const void *, u32);
    PrintFn print = nullptr;
    switch (c.udwMsgId) {
    case 0x6000:
    case 0x600a:
        print = JVQVStmProc_PrintEncConfigStruct;  // only what fits in the entry
        break;
    case 0x6001:
    case 0x600b:
        print = JVQVStmProc_PrintDecConfigStruct;
        break;
    case 0x6002:
        print = JVQVStmProc_PrintEncParamStruct;
        break;
    case 0x6003:
        print = JVQVStmProc_PrintDecParamStruct;
        break;
    default:
        break;
    }
    JvqvDbgOutLock();
    JvqvDbgOut out{shellId, connId, 0, 0};
    const u32 ret = print != nullptr ? print(&out, c.aucPayload, kContentLen)
                                     : JvqvDbgPrintHelp(&out, "Can not print index[%u] message content", j);
    if (ret == JVQV_OK && out.len > 0) {
        JvqvDbgSend(&out, JvqvDbgOutBuffer());
    }
    JvqvDbgOutUnlock();
    return ret;
}

}  // extern "C"
