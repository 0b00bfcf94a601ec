/*
 * Engine debug log: a ring of 4000 lines that any task writes with
 * JVQV_DebugLog and that only the ssh command "logprint" reads back, newest
 * line first. The ring, its counters and its lock live for the process.
 */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "jvqv_internal.h"

namespace {

struct Ring {
    JVQV_S_LOG_RECORD *lines = nullptr;
    u32 next = 0;     /* guarded by lock */
    u32 wrapped = 0;  /* guarded by lock */
    OsSem lock;
};

Ring g_vidLog;
Ring g_iqzLog;
u32 g_jvqvLogInitFlag = 0;  // written once at start-up, before the tasks run

void WriteLine(Ring *ring, const char *function, u32 line, const char *text)
{
    JVQV_sm_p(&ring->lock);
    if (ring->lines == nullptr) {
        JVQV_sm_v(&ring->lock);
        return;
    }
    u32 slot = ring->next;
    if (slot >= JVQV_LOG_LINES) {
        slot = 0;
        ring->wrapped = 1;
    }
    JVQV_S_LOG_RECORD &rec = ring->lines[slot];
    std::memset(&rec, 0, sizeof(rec));
    std::memcpy(rec.text, text, sizeof(rec.text));
    rec.text[sizeof(rec.text) - 1] = '\0';
    (void)std::snprintf(rec.function, sizeof(rec.function), "%s", function);
    (void)JVQV_GetSysTimeEx(&rec.time);
    rec.line = line;
    ring->next = slot + 1;
    if (ring->next >= JVQV_LOG_LINES) {
        ring->next = 0;
        ring->wrapped = 1;
    }
    JVQV_sm_v(&ring->lock);
}

}  // namespace

extern "C" {

void JVQV_InitialLogRecord(void)
{
    if (g_jvqvLogInitFlag == 1) {
        return;
    }
    if (JvqvSemCreate(&g_vidLog.lock, 0, 1) != 0) {
        return;
    }
    if (JvqvSemCreate(&g_iqzLog.lock, 0, 1) != 0) {
        JVQV_sm_delete(&g_vidLog.lock);
        return;
    }
    g_vidLog.lines = new (std::nothrow) JVQV_S_LOG_RECORD[JVQV_LOG_LINES]();
    g_iqzLog.lines = new (std::nothrow) JVQV_S_LOG_RECORD[JVQV_LOG_LINES]();
    if (g_vidLog.lines == nullptr || g_iqzLog.lines == nullptr) {
        delete[] g_vidLog.lines;
        delete[] g_iqzLog.lines;
        g_vidLog.lines = nullptr;
        g_iqzLog.lines = nullptr;
        JVQV_sm_delete(&g_vidLog.lock);
        JVQV_sm_delete(&g_iqzLog.lock);
        g_jvqvLogInitFlag = 0;
        return;
    }
    g_jvqvLogInitFlag = 1;
}

u32 JVQV_GetLogInitFlag(void)
{
    return g_jvqvLogInitFlag;
}

u32 JVQV_GetVidLogCount(void)
{
    if (g_jvqvLogInitFlag == 0) {
        return 0;
    }
    JVQV_sm_p(&g_vidLog.lock);
    const u32 next = g_vidLog.next;
    JVQV_sm_v(&g_vidLog.lock);
    return next;
}

u32 JVQV_IsVidLogFull(void)
{
    if (g_jvqvLogInitFlag == 0) {
        return 0;
    }
    JVQV_sm_p(&g_vidLog.lock);
    const u32 wrapped = g_vidLog.wrapped;
    JVQV_sm_v(&g_vidLog.lock);
    return wrapped;
}

u32 JVQV_GetVidLogLine(u32 slot, JVQV_S_LOG_RECORD *out)
{
    if (g_jvqvLogInitFlag == 0 || out == nullptr || slot >= JVQV_LOG_LINES) {
        return JVQV_ERR;
    }
    JVQV_sm_p(&g_vidLog.lock);
    *out = g_vidLog.lines[slot];
    JVQV_sm_v(&g_vidLog.lock);
    return JVQV_OK;
}

void JVQV_DebugLog(const char *function, u32 line, const char *format, ...)
{
    if (function == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszFunction");
        return;
    }
    if (format == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszFmt");
        return;
    }
    if (g_jvqvLogInitFlag == 0) {
        return;
    }
    char text[256] = {};
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        JVQV_ERR_TRACE("vsnprintf_s failed!");
        char failed[256] = "vsnprintf_s failed!";
        WriteLine(&g_vidLog, __func__, static_cast<u32>(__LINE__), failed);
        return;
    }
    WriteLine(&g_vidLog, function, line, text);
}

}  // extern "C"

/* ---- shared debug output, error codes, names, "logprint" ---- */

namespace {

char s_cOutputBuf[JVQV_DBG_OUT_LEN];
std::mutex g_outputMutex;  // one debug print at a time owns s_cOutputBuf
thread_local char s_ucJvqvErrCode[32];
constexpr i32 kFlushRoom = 512;

struct NameRow {
    u32 id;
    const char *name;
};

const NameRow kTaskNames[] = {
    { 1, "VCTL" }, { 3, "VIO" }, { 6, "CODEC" }, { 5, "VSPC" }, { 15, "VIMG" },
    { 12, "VLCM" }, { 13, "VRMS" }, { 20, "VDM" }, { 1002, "Unknow" },
};

const NameRow kMsgNames[] = {
    { 0x2000, "VIDEO_CONF_START" }, { 0x2001, "VIDEO_CONF_END" }, { 0x2003, "VIDEO_CAP_CREATE" },
    { 0x2004, "VIDEO_CAP_DELETE" }, { 0x201d, "VIDEO_RECREATE_ENC_STM" }, { 0x201e, "VIDEO_RECREATE_SWENC_STM" },
    { 0x201c, "VIDEO_ENC_ONE_STM" }, { 0x201f, "VIDEO_DEC_ONE_STM" }, { 0x2020, "VIDEO_SET_ENC_BITRATE" },
    { 0x2021, "VIDEO_SET_IMAGE_QUALITY" }, { 0x2022, "VIDEO_FASTUPDATE" }, { 0x2023, "VIDEO_DEL_ENC_STM" },
    { 0x2024, "VIDEO_DEL_DEC_STM" }, { 0x2025, "VIDEO_PAUSE_DEC_STM" }, { 0x2036, "VIDEO_REM_LOSTRATE" },
    { 0x2038, "VIDEO_LOC_LOSTRATE" }, { 0x2037, "VIDEO_ENABLE_SEC_HP_10PER" }, { 0x2008, "VID_CHECK_SUBSYS_STATE" },
    { 0x2009, "VID_SUB_CRE_ENC_ACK" }, { 0x200a, "VID_SUB_DEL_ENC_ACK" }, { 0x200b, "VID_SUB_CRE_DEC_ACK" },
    { 0x200c, "VID_SUB_DEL_DEC_ACK" }, { 0x200d, "VID_SUB_SLAVE_LOG" }, { 0x2039, "VIDEO_TND_CAPACITY_OC" },
    { 0x203a, "VIDEO_TND_CAPACITY_OC_DEC" }, { 0x203b, "VIDEO_LOOP_PACKET" }, { 0x203c, "VIDEO_H323_PACKET" },
    { 0x203d, "VIDEO_H320_PACKET" }, { 0x2046, "JVQV_IMG_CAMERA_SETENCFR" },
    { 0x2047, "JVQV_IMG_SET_AI_PORT_CONNECT_STATE" }, { 0x2048, "JVQV_IMG_DESTROY_QUEUE_HANDLE" },
    { 0x6000, "MSG_APP_STMPROC_M3_CREATE_ENC" }, { 0x6001, "MSG_APP_STMPROC_M3_CREATE_DEC" },
    { 0x6002, "MSG_APP_STMPROC_M3_DELETE_ENC" }, { 0x6003, "MSG_APP_STMPROC_M3_DELETE_DEC" },
    { 0x6004, "MSG_APP_STMPROC_M3_PAUSE_DEC" }, { 0x6005, "MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE" },
    { 0x6006, "MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE" }, { 0x601e, "MSG_STMPROC_M3_SET_SEC_ENC_PARAMS" },
    { 0x6008, "MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL" }, { 0x2026, "VIDEO_SET_FR_ADAPT_MODE" },
    { 0x2027, "VIDEO_SET_RTP_FLOWCTRL_MODE" }, { 0x2028, "VIDEO_RECREATE_DEC_STM" },
    { 0x6009, "MSG_APP_STMPROC_M3_FREEZE_DEC" }, { 0x600a, "MSG_APP_STMPROC_M3_UPDATE_ENC" },
    { 0x600b, "MSG_APP_STMPROC_M3_UPDATE_DEC" }, { 0x6011, "MSG_APP_M3_SET_DEC_NEED_REPORT" },
    { 0x600c, "MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE" }, { 0x6013, "MSG_APP_STMPROC_SET_DEC_DISCARD_MODE" },
    { 0x6016, "MSG_APP_STMPROC_SET_DEC_SEC_CAP" }, { 0x200e, "VID_SUB_REPORT_DEC_FORMAT" },
    { 0x2012, "VID_SUB_REPORT_WPDEC_FORMAT" }, { 0x2013, "VID_SUB_SEC_SET_BR_TO_AIRAUX" },
    { 0x2014, "VID_SUB_UPDATE_ENC_PARAMS" }, { 0x2015, "VID_SUB_REPORT_ENC_STATE" },
    { 0x2016, "VID_SUB_REPORT_DEC_STATE" }, { 0x2017, "VID_SUB_DEC_REQ_IFRAME" },
    { 0x2018, "VID_SUB_DEC_RECV_IFRAME" }, { 0x2019, "VID_SUB_DEC_UNSUPP_RESOLUTION" },
    { 0x201a, "VID_SUB_REPORT_ZIR_ENC_STATE" }, { 0x2029, "VIDEO_SET_WALLPAPER_STM" },
    { 0x202a, "VIDEO_WALLPAPER_DEC_CREATE" }, { 0x202b, "VIDEO_WALLPAPER_DEC_DELETE" },
    { 0x601c, "MSG_APP_STMPROC_SET_ENC_START_FLAG" }, { 0x600d, "MSG_APP_STMPROC_SET_WALLPAPER_STM" },
    { 0x600e, "MSG_APP_STMPROC_CREATE_WP_DEC" }, { 0x600f, "MSG_APP_STMPROC_DELETE_WP_DEC" },
    { 0x6010, "MSG_APP_STMPROC_DEC_WP_STM" }, { 0x202c, "VIDEO_SET_WALLPAPER_DEC_STATE" },
    { 0x202d, "VIDEO_SET_WALLPAPER_FRAMERATE" }, { 0x202e, "VIDEO_SET_ENC_START_FLAG" },
    { 0x2002, "VIDEO_SET_MASTER_DECODER_MAIN" }, { 0x202f, "VIDEO_SET_DEC_NEED_REPORT" },
    { 0x6012, "MSG_APP_STMPROC_SET_IS_AUX_DELAY" }, { 0x2030, "VIDEO_SET_IS_AUX_DELAY" },
    { 0x201b, "VID_SUB_FORCE_REQIFRAME" }, { 0x2050, "VIDEO_UVC_INFO" }, { 0x2051, "VIDEO_PROXY_DIE_NOTIFY" },
    { 0x2052, "VIDEO_NOTIFY_MASTER_CREATE_AI_LINK" }, { 0x2053, "VIDEO_NOTIFY_MASTER_DELETE_AI_LINK" },
    { 0x2057, "VIDEO_STOP_UVC" }, { 0x2056, "VIDEO_START_UVC" }, { 0x2058, "VIDEO_UVC_REQ_I_FRAME" },
    { 0x2055, "VIDEO_MODIFY_UVC_PARAMS" }, { 0x2059, "VIDEO_UVC_NOTIFY_PRI_PROTO" }, { 0x205a, "VIDEO_UVC_SET_MTU" },
    { 0x205c, "VIDEO_OSLINK_NOTIFY_CREATE_ENC" }, { 0x2065, "VIDEO_PROXY_INIT_OK_NOTIFY" },
    { 0x2033, "VIDEO_REPORT_ENCODE_ERROR" },
};
static_assert(sizeof(kMsgNames) / sizeof(kMsgNames[0]) == 89, "89 message names");

const char kLogPrintUsage[] =
    "example:\njvqv logprint <enum>\r\n >> <enum> : [0~4000], 0:print all, 1~4000:msg number\r\n";

void SendText(u32 shellId, u32 connId, const char *text)
{
    JVQV_DebugSendToClient(shellId, connId, text, static_cast<i32>(std::strlen(text)));
}

// The decimal number of a text, or false.
bool ReadCount(const char *text, u32 *out)
{
    if (text == nullptr || text[0] == '\0' || text[0] == '-') {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFul) {
        return false;
    }
    *out = static_cast<u32>(v);
    return true;
}

}  // namespace

i32 s_ulBufLen = JVQV_DBG_OUT_LEN;

extern "C" {

const char *JVQV_ErrPrint(u64 code)
{
    if (std::snprintf(s_ucJvqvErrCode, sizeof(s_ucJvqvErrCode), "%012llx", static_cast<unsigned long long>(code)) <
        0) {
        JVQV_DEBUG_LOG("snprintf_s failed!");
        JVQV_LOG(JVQV_LOG_ERROR, "snprintf_s failed!");
    }
    s_ucJvqvErrCode[sizeof(s_ucJvqvErrCode) - 1] = '\0';
    return s_ucJvqvErrCode;
}

const char *JVQV_GetTaskNameByTaskIndex(u32 taskId)
{
    for (const NameRow &row : kTaskNames) {
        if (row.id == taskId) {
            return row.name;
        }
    }
    return "Unknown";
}

const char *JVQV_GetMsgNameByMsgId(u32 msgId)
{
    for (const NameRow &row : kMsgNames) {
        if (row.id == msgId) {
            return row.name;
        }
    }
    return "NULL";
}

void JvqvDbgOutLock(void) { g_outputMutex.lock(); }
void JvqvDbgOutUnlock(void) { g_outputMutex.unlock(); }
const char *JvqvDbgOutBuffer(void) { return s_cOutputBuf; }

void JvqvDbgSend(JvqvDbgOut *out, const char *buf)
{
    JVQV_DebugSendToClient(out->shellId, out->connId, buf, out->len);
    out->sends++;
    out->len = 0;
}

u32 JvqvDbgPrintHelp(JvqvDbgOut *out, const char *format, ...)
{
    if (out == nullptr || out->len < 0 || format == nullptr) {
        JVQV_ERR_TRACE("jvqvDbgOut input is invalid!");
        return JVQV_ERR;
    }
    if (JVQV_DBG_OUT_LEN - out->len < kFlushRoom) {
        JvqvDbgSend(out, s_cOutputBuf);
    }
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(s_cOutputBuf + out->len, static_cast<size_t>(JVQV_DBG_OUT_LEN - out->len), format,
                                 args);
    va_end(args);
    if (n < 0 || n >= JVQV_DBG_OUT_LEN - out->len) {
        s_cOutputBuf[out->len] = '\0';
        return JVQV_ERR;
    }
    out->len += n;
    if (JVQV_DBG_OUT_LEN - out->len < kFlushRoom) {
        JvqvDbgSend(out, s_cOutputBuf);
    }
    return JVQV_OK;
}

u32 JvqvDbgVidLogPrint(u32 argc, char **argv, u32 shellId, u32 connId)
{
    if (argv == nullptr) {
        return JVQV_ERR;
    }
    u32 asked = 0;
    if (argc != 1 || !ReadCount(argv[0], &asked) || asked > JVQV_LOG_LINES) {
        SendText(shellId, connId, kLogPrintUsage);
        return JVQV_OK;
    }
    if (g_jvqvLogInitFlag == 0) {
        SendText(shellId, connId, "g_ulInitFlag err!\n");
        return JVQV_OK;
    }
    std::lock_guard<std::mutex> output(g_outputMutex);
    JVQV_sm_p(&g_vidLog.lock);
    if (g_vidLog.lines == nullptr) {
        SendText(shellId, connId, "Err: msg record is empty\n");
        JVQV_sm_v(&g_vidLog.lock);
        return JVQV_OK;
    }
    char head[64];
    (void)std::snprintf(head, sizeof(head), "print log %u/%u.\n", asked, g_vidLog.next);
    SendText(shellId, connId, head);
    u32 n = 0;
    u32 start = 0;
    if (g_vidLog.wrapped == 0) {
        if (g_vidLog.next == 0) {
            JVQV_sm_v(&g_vidLog.lock);
            return JVQV_OK;
        }
        n = asked == 0 || asked > g_vidLog.next ? g_vidLog.next : asked;
        start = g_vidLog.next - 1;
    } else {
        n = asked == 0 ? JVQV_LOG_LINES : asked;
        start = g_vidLog.next == 0 ? JVQV_LOG_LINES - 1 : g_vidLog.next - 1;
    }
    JvqvDbgOut out{ shellId, connId, 0, 0 };
    u32 slot = start;
    for (u32 i = 0; i < n; i++) {
        const JVQV_S_LOG_RECORD &r = g_vidLog.lines[slot];
        const int w = std::snprintf(s_cOutputBuf + out.len, static_cast<size_t>(JVQV_DBG_OUT_LEN - out.len),
                                    "[%03u]: %-64s[%4u-%02u-%02u %02u:%02u:%02u.%03u][%04u]%-32s\n", slot, r.text,
                                    r.time.year, r.time.month, r.time.day, r.time.hour, r.time.minute, r.time.second,
                                    r.time.millisecond, r.line, r.function);
        if (w < 0 || w >= JVQV_DBG_OUT_LEN - out.len) {
            JVQV_sm_v(&g_vidLog.lock);
            return JVQV_OK;  // the unfinished batch is not sent
        }
        out.len += w;
        if ((i + 1) % 15 == 0) {
            JvqvDbgSend(&out, s_cOutputBuf);
        }
        slot = slot == 0 ? JVQV_LOG_LINES - 1 : slot - 1;
    }
    if (out.len > 0) {
        JvqvDbgSend(&out, s_cOutputBuf);
    }
    JVQV_sm_v(&g_vidLog.lock);
    return JVQV_OK;
}

}  // extern "C"

/* ---- the codec-interface ring, the second error-code text, the slave log ---- */

extern "C" {

void JVQV_SetLogInitFlag(u32 flag)
{
    g_jvqvLogInitFlag = flag;
}

const JVQV_S_LOG_RECORD *JVQV_GetVidLogPTR(void)
{
    return g_vidLog.lines;
}

void JVQV_IQZ_DebugLog(const char *function, u32 line, const char *format, ...)
{
    if (function == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszFunction");
        return;
    }
    if (format == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszMsg");
        return;
    }
    if (g_jvqvLogInitFlag == 0) {
        return;
    }
    char text[256] = {};
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    WriteLine(&g_iqzLog, function, line, text);
}

const char *JVQV_ScErrPrint(u64 code)
{
    if (std::snprintf(s_ucJvqvErrCode, sizeof(s_ucJvqvErrCode), "%012llx", static_cast<unsigned long long>(code)) <
        0) {
        JVQV_DEBUG_LOG("snprintf_s failed!");
        JVQV_ERR_TRACE("snprintf_s failed!");
    }
    s_ucJvqvErrCode[sizeof(s_ucJvqvErrCode) - 1] = '\0';
    return s_ucJvqvErrCode;
}

void JVQV_SlaveLog(u32 tag, u8 level, const char *file, u32 line, const char *format, ...)
{
    if (file == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszFile");
        return;
    }
    if (format == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszFmt");
        return;
    }
    JVQV_S_SLAVE_LOG rec{};
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(rec.text, sizeof(rec.text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    rec.tag = tag;
    rec.line = line;
    (void)std::snprintf(rec.file, sizeof(rec.file), "%s", file);
    void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, sizeof(rec));
    if (buf == nullptr) {
        JVQV_ERR_TRACE("failed to get CMD buff.");
        return;
    }
    std::memcpy(buf, &rec, sizeof(rec));
    TagJvqvSmsg msg{};
    msg.kind = 1;
    msg.routeWord = JVQV_BUFFER_MSG;
    msg.usMsgID = VID_SUB_SLAVE_LOG;
    msg.usSubMsgID = level;
    msg.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    msg.ulParam2 = sizeof(rec);
    if (JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCTL, JVQV_GetMasterCpuId(), TASKIDX_VCTL, &msg) != JVQV_OK) {
        JVQV_ERR_TRACE("send VID_SUB_SLAVE_LOG Failed.");
        (void)JVQV_ReturnBuffer(buf, sizeof(rec), JVQV_BUFFER_MSG);
    }
}

}  // extern "C"
