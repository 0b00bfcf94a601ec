/*
 * The diagnostic stores of the input/output control: the record of the last
 * 1000 messages (with copies of the last 1000 payloads), the ring of the
 * last 3000 debug-log lines, the 200 test-point counters and the text of an
 * error code. Main control and the VIO task write the message record while
 * a debug command may read it, so it is used only under g_recordMutex; the
 * ring is guarded by g_stVIOLogSem.
 */
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "os_sem.h"
#include "vio_internal.h"

namespace {

std::mutex g_recordMutex;
VIO_S_MSG_RECORD *g_pstVIOMsgRecord = nullptr;  // guarded by g_recordMutex

std::mutex g_logInitMutex;                        // makes the ring's creation happen once
std::atomic<u32> g_ulVIOLogInitFlag{0};
OsSem g_stVIOLogSem;
VIO_S_LOG_ITEM *g_pstVIOLogRecord = nullptr;      // set once, before the flag; entries guarded by g_stVIOLogSem
u32 g_ulVIOLogCount = 0;                          // guarded by g_stVIOLogSem
u32 g_ulVIOLogFull = 0;                           // guarded by g_stVIOLogSem

std::atomic<u32> g_aulVioTestDot[VIO_TEST_DOT_NUM];

void LogSemWait()
{
    if (OsSemWait(&g_stVIOLogSem) != 0) {
        VIO_ERR_TRACE("ERROR: Sem Wait Err!");
    }
}

void LogSemPost()
{
    if (OsSemPost(&g_stVIOLogSem) != 0) {
        VIO_ERR_TRACE("ERROR: Sem Post Err!");
    }
}

// Copies the payload of a content-bearing message into the record; false
// when the message carries no payload address.
bool CopyContent(VIO_S_MSG_RECORD *rec, const JVQV_S_MESSAGE *msg, u32 slot)
{
    if (rec->udwCurContent > VIO_MSG_RECORD_NUM - 1) {
        rec->udwCurContent = 0;
    }
    const u32 c = rec->udwCurContent;
    if (msg->ulParam1 == 0) {
        VIO_ERR_TRACE("sdwParam1 is null!");
        VIO_DBG_ERR("sdwParam1 is null!");
        return false;
    }
    const u32 len = msg->ulParam2 < VIO_MSG_CONTENT_LEN ? msg->ulParam2 : VIO_MSG_CONTENT_LEN;
    std::memcpy(rec->astContentList[c].data, VioPayload(msg->ulParam1), len);
    rec->astContentList[c].msgId = msg->usMsgID;
    rec->astMsgList[slot].udwContentIndex = c;
    rec->udwCurContent++;
    rec->udwContentCount++;
    return true;
}

}  // namespace

extern "C" {

u32 VIO_RecordMsgInit(void)
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    if (g_pstVIOMsgRecord == nullptr) {
        // Fresh from calloc, the 5 MB record is zero without its pages being touched.
        g_pstVIOMsgRecord = static_cast<VIO_S_MSG_RECORD *>(std::calloc(1, sizeof(VIO_S_MSG_RECORD)));
        if (g_pstVIOMsgRecord == nullptr) {
            return VIO_ERR;
        }
    } else {
        std::memset(g_pstVIOMsgRecord, 0, sizeof(VIO_S_MSG_RECORD));
    }
    for (VIO_S_MSG_ITEM &item : g_pstVIOMsgRecord->astMsgList) {
        item.udwContentIndex = JVQV_INVALID_U32;
    }
    return VIO_OK;
}

void VIO_RecordMsg(const JVQV_S_MESSAGE *pMsg)
{
    if (pMsg == nullptr) {
        VIO_NULL_TRACE("pMsg");
        return;
    }
    std::lock_guard<std::mutex> lock(g_recordMutex);
    VIO_S_MSG_RECORD *rec = g_pstVIOMsgRecord;
    if (rec == nullptr) {
        VIO_NULL_TRACE("g_pstVIOMsgRecord");
        return;
    }
    if (VioMsgIsRecorded(pMsg->usMsgID) == 0) {
        return;
    }
    if (rec->udwMsgIndex > VIO_MSG_RECORD_NUM - 1) {
        rec->udwMsgIndex = 0;
    }
    const u32 i = rec->udwMsgIndex;
    rec->astMsgList[i].stMsg = *pMsg;
    VIO_GetSysTimeEx(&rec->astMsgList[i].stTime);
    rec->astMsgList[i].udwContentIndex = JVQV_INVALID_U32;
    if (VioMsgHasContent(pMsg->usMsgID) != 0 && !CopyContent(rec, pMsg, i)) {
        return;
    }
    rec->udwMsgIndex++;
    rec->udwSumCount++;
}

void VIO_WithMsgRecord(void (*fn)(const VIO_S_MSG_RECORD *record, void *arg), void *arg)
{
    if (fn == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_recordMutex);
    fn(g_pstVIOMsgRecord, arg);
}

void VIO_InitialLogRecord(void)
{
    std::lock_guard<std::mutex> lock(g_logInitMutex);
    if (g_ulVIOLogInitFlag.load() == 1) {
        return;
    }
    if (OsSemInit(&g_stVIOLogSem, 0, 1) != 0) {
        VIO_ERR_TRACE("ERROR: Sem Init Err!");
        return;
    }
    g_pstVIOLogRecord = static_cast<VIO_S_LOG_ITEM *>(std::calloc(VIO_LOG_RECORD_NUM, sizeof(VIO_S_LOG_ITEM)));
    g_ulVIOLogInitFlag.store(1);
}

void VIO_DebugLog(const char *pszFunction, u32 line, const char *pszFmt, ...)
{
    if (pszFunction == nullptr) {
        VIO_NULL_TRACE("pszFunction");
        return;
    }
    if (pszFmt == nullptr) {
        VIO_NULL_TRACE("pszFmt");
        return;
    }
    char text[VIO_LOG_TEXT_LEN];
    va_list args;
    va_start(args, pszFmt);
    const int n = std::vsnprintf(text, sizeof(text), pszFmt, args);
    va_end(args);
    if (n < 0) {
        VIO_ERR_TRACE("vsnprintf_s failed!");
        VIO_DebugLog("VIO_DebugLog", __LINE__, "ERROR: vsnprintf_s failed!");
        VIO_LOG_ERR("vsnprintf_s failed!");
        return;
    }
    if (g_ulVIOLogInitFlag.load() == 0 || g_pstVIOLogRecord == nullptr) {
        return;
    }
    LogSemWait();
    u32 i = g_ulVIOLogCount;
    if (i > VIO_LOG_RECORD_NUM - 1) {
        i = 0;
        g_ulVIOLogCount = 0;
        g_ulVIOLogFull = 1;
    }
    VIO_S_LOG_ITEM &item = g_pstVIOLogRecord[i];
    std::memcpy(item.text, text, sizeof(item.text));
    item.text[sizeof(item.text) - 1] = '\0';
    std::snprintf(item.function, sizeof(item.function), "%s", pszFunction);
    VIO_GetSysTimeEx(&item.stTime);
    item.line = line;
    g_ulVIOLogCount = i + 1;
    if (g_ulVIOLogCount > VIO_LOG_RECORD_NUM - 1) {
        g_ulVIOLogCount = 0;
        g_ulVIOLogFull = 1;
    }
    LogSemPost();
}

u32 VIO_GetVidLogCount(void)
{
    if (g_ulVIOLogInitFlag.load() == 0) {
        return 0;
    }
    LogSemWait();
    const u32 count = g_ulVIOLogCount;
    LogSemPost();
    return count;
}

u32 VIO_IsVidLogFull(void)
{
    if (g_ulVIOLogInitFlag.load() == 0) {
        return 0;
    }
    LogSemWait();
    const u32 full = g_ulVIOLogFull;
    LogSemPost();
    return full;
}

u32 VIO_WithVidLog(void (*fn)(const VIO_S_LOG_ITEM *ring, u32 count, u32 full, void *arg), void *arg)
{
    if (g_ulVIOLogInitFlag.load() == 0) {
        return JVQV_ERR;
    }
    if (fn != nullptr) {
        LogSemWait();
        fn(g_pstVIOLogRecord, g_ulVIOLogCount, g_ulVIOLogFull, arg);
        LogSemPost();
    }
    return JVQV_OK;
}

const VIO_S_LOG_ITEM *VIO_GetVidLogPTR(void)
{
    return g_ulVIOLogInitFlag.load() == 0 ? nullptr : g_pstVIOLogRecord;
}

u32 VIO_CopyVidLogItem(u32 index, VIO_S_LOG_ITEM *out)
{
    if (out == nullptr || index >= VIO_LOG_RECORD_NUM || g_ulVIOLogInitFlag.load() == 0 ||
        g_pstVIOLogRecord == nullptr) {
        return JVQV_ERR;
    }
    LogSemWait();
    *out = g_pstVIOLogRecord[index];
    LogSemPost();
    return JVQV_OK;
}

const char *VIO_ErrPrint(u64 code)
{
    // One buffer per thread: a text stays valid while its thread formats others' codes.
    static thread_local char g_szVioErrInfo[32];
    g_szVioErrInfo[sizeof(g_szVioErrInfo) - 1] = '\0';
    if (std::snprintf(g_szVioErrInfo, sizeof(g_szVioErrInfo), "%012llx", static_cast<unsigned long long>(code)) <
        0) {
        VIO_ERR_TRACE("snprintf_s failed!");
        VIO_DBG_ERR("snprintf_s failed!");
    }
    return g_szVioErrInfo;
}

void VIO_TestDotAdd(u32 n)
{
    if (n < VIO_TEST_DOT_NUM) {
        g_aulVioTestDot[n]++;
    }
}

u32 VIO_GetTestDot(u32 n)
{
    return n < VIO_TEST_DOT_NUM ? g_aulVioTestDot[n].load() : 0;
}

}  // extern "C"
