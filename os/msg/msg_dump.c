/*
 * The message system's own output sink (MsgOutput, for its users' texts;
 * the library's diagnostics go to the OS log) and the diagnosis dumps of
 * slow handlers and queued messages.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "msg_internal.h"
#include "os_thread.h"
#include "secbnd.h"

#define MSG_TIME_BUF 64u
#define MSG_OUTPUT_BUF 768u

u32 g_enLogLevel = OS_LOG_LEVEL_ERROR;

static void MsgDiscard(u32 level, const char *text)
{
    (void)level;
    (void)text;
}

static OsMsgLogFunc g_msgLogFunc = MsgDiscard;

u32 MsgSetLogFunc(OsMsgLogFunc sink)
{
    __atomic_store_n(&g_msgLogFunc, sink, __ATOMIC_RELEASE);
    return OS_MSG_OK;
}

u32 MsgSetLogLevel(u32 level)
{
    if (level <= OS_LOG_LEVEL_FATAL) {
        __atomic_store_n(&g_enLogLevel, level, __ATOMIC_RELEASE);
    }
    return OS_MSG_OK;
}

u32 OsMsgRegLogFunc(OsMsgLogFunc sink)
{
    return MsgSetLogFunc(sink);
}

OsMsgLogFunc OsMsgGetLogFunc(void)
{
    return __atomic_load_n(&g_msgLogFunc, __ATOMIC_ACQUIRE);
}

u32 OsMsgSetLogLevel(u32 level)
{
    return MsgSetLogLevel(level);
}

u32 MsgGetCurTime(char *buf, u32 bufLen)
{
    struct timeval tv;
    struct tm tmv;
    (void)gettimeofday(&tv, NULL);
    time_t secs = tv.tv_sec;
    (void)localtime_r(&secs, &tmv);
    int n = snprintf_s(buf, bufLen, bufLen - 1, "%d-%02d-%02d %02d:%02d:%02d.%03d+08:00", tmv.tm_year + 1900,
                       tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, (int)tv.tv_usec);
    if (n < 0) {
        MSG_ERR("secure func error.\r\n");
        return OS_MSG_ERR_COPY;
    }
    return OS_MSG_OK;
}

void MsgOutput(u32 level, const char *function, u32 line, const char *format, ...)
{
    static const char *const levelNames[] = { "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL" };
    OsMsgLogFunc sink = __atomic_load_n(&g_msgLogFunc, __ATOMIC_ACQUIRE);
    if (sink == NULL || level < __atomic_load_n(&g_enLogLevel, __ATOMIC_ACQUIRE) || level > OS_LOG_LEVEL_FATAL ||
        format == NULL) {
        return;
    }
    char timeText[MSG_TIME_BUF] = { 0 };
    (void)MsgGetCurTime(timeText, sizeof(timeText));
    char text[MSG_OUTPUT_BUF];
    int n = snprintf_s(text, sizeof(text), sizeof(text) - 1, "[%s][%s][P:%d/T:%d][%s:%u]", timeText,
                       levelNames[level], (int)getpid(), (int)OsGetTId(), function == NULL ? "" : function, line);
    if (n < 0) {
        (void)printf("secure func error.\n");
        return;
    }
    if ((size_t)n + 3 > sizeof(text)) {
        return; /* no room left for the message */
    }
    va_list ap;
    va_start(ap, format);
    int m = vsnprintf_s(text + n, sizeof(text) - (size_t)n, sizeof(text) - (size_t)n - 2, format, ap);
    va_end(ap);
    if (m < 0) {
        return;
    }
    size_t used = (size_t)n + (size_t)m;
    text[used] = '\r';
    text[used + 1] = '\0';
    sink(level, text);
}

/* ---- dumps ---- */

static int WriteAll(int fd, const char *text)
{
    size_t len = strlen(text);
    while (len > 0) {
        ssize_t w = write(fd, text, len);
        if (w <= 0) {
            return -1;
        }
        text += w;
        len -= (size_t)w;
    }
    return 0;
}

typedef struct {
    char acTaskName[OS_MSG_NAME_LEN];
    char sendProcName[OS_MSG_NAME_LEN];
    char sendTaskName[OS_MSG_NAME_LEN];
    u32 msgId;
    u32 intervalTime;
} SlowRecordView;

u32 SimpleMsgDump(int fd)
{
    char line[256];
    (void)WriteAll(fd, " ----------- ---   SimpleMsgDump  Begin ---------------- \n");
    OsMutexLock(&g_slowLock);
    if (g_slowListReady) {
        for (PQX_ListNode *it = PQX_ListIterBegin(&g_slowList); it != PQX_ListIterEnd(&g_slowList);
             it = PQX_ListIterNext(&g_slowList, it)) {
            const SlowRecordView *rec = (const SlowRecordView *)PQX_ListIterData(it);
            if (snprintf_s(line, sizeof(line), sizeof(line) - 1,
                           " acTaskName:%s, sendProcName:%s sendTaskName:%s msgId:%u, intervalTime:%u \n",
                           rec->acTaskName, rec->sendProcName, rec->sendTaskName, rec->msgId,
                           rec->intervalTime) > 0) {
                (void)WriteAll(fd, line);
            }
        }
    }
    MsgRegistryLock();
    if (g_msgRegistry != NULL) {
        for (PQX_HashIter it = PQX_HashIterBegin(g_msgRegistry); it != PQX_HashIterEnd(g_msgRegistry);
             it = PQX_HashIterNext(g_msgRegistry, it)) {
            SimpleMsgQueue *record = (SimpleMsgQueue *)PQX_HashIterValue(it);
            if (snprintf_s(line, sizeof(line), sizeof(line) - 1, "TaskName: %s  MsgNum: %u\n", record->taskName,
                           __atomic_load_n(&record->count, __ATOMIC_ACQUIRE)) > 0) {
                (void)WriteAll(fd, line);
            }
        }
    }
    MsgRegistryUnlock();
    OsMutexUnLock(&g_slowLock);
    if (WriteAll(fd, "\n ----------- SimpleMsgDump  End------------- \n") != 0) {
        MSG_ERR("wtite file error.\r\n");
    }
    return OS_MSG_OK;
}

/* Appends one formatted line at *used; -1 when it does not fit. */
static int Append(char *buf, u32 room, u32 *used, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
static int Append(char *buf, u32 room, u32 *used, const char *fmt, ...)
{
    if (*used + 1 >= room) {
        return -1;
    }
    va_list ap;
    va_start(ap, fmt);
    int n = vsprintf_s(buf + *used, room - *used, fmt, ap);
    va_end(ap);
    if (n < 0) {
        return -1;
    }
    *used += (u32)n;
    return 0;
}

u32 SimpleMsgGetInfo(SimpleMsgQueue *record, char *buf, u32 *len)
{
    if (record == NULL || buf == NULL || len == NULL || *len == 0) {
        return OS_MSG_ERR_PARAM;
    }
    u32 room = *len;
    u32 used = 0;
    u32 listed = 0;
    u32 ret = OS_MSG_OK;
    buf[0] = '\0';
    OsMutexLock(&record->queueMutex);
    for (u32 i = 0, idx = record->readIndex; i < record->count; ++i, idx = (idx + 1) % record->depth) {
        const TagMsgBlock *slot = &record->slots[idx];
        if (Append(buf, room, &used, "id:%02u sCpuId:%02d sPName:%.16s rCpuId:%02d rPName:%.16s dataLen:%u\r\n",
                   slot->msgId, (int)slot->sendCpuId, slot->sendProcName, (int)slot->recvCpuId, slot->recvProcName,
                   slot->dataLen) != 0) {
            MSG_ERR("[%s]get msg info error.\r\n", record->taskName);
            (void)Append(buf, room, &used, "[%s]get msg info error.", record->taskName);
            ret = 1;
            break;
        }
        listed++;
    }
    OsMutexUnLock(&record->queueMutex);
    u32 linesLen = used;
    if (Append(buf, room, &used, "Total:task[%s] has %d msg in list.\r\n", record->taskName, (int)listed) != 0) {
        MSG_ERR("[%s]get end info error.\r\n", record->taskName);
        ret = 1;
    }
    MSG_DBG("[%s]get msg info ok.\r\n", record->taskName);
    *len = linesLen;
    return ret;
}

u32 SimpleMsgGetAllMsgInfo(const char *taskName, char *buf, u32 *len)
{
    if (buf == NULL || len == NULL) {
        return OS_MSG_ERR_PARAM;
    }
    u32 room = *len;
    u32 used = 0;
    u32 ret = OS_MSG_OK;
    MsgRegistryLock();
    SimpleMsgQueue *one = NULL;
    if (taskName != NULL && SimpleMsgGetQueue(taskName, &one) == OS_MSG_OK) {
        u32 l = room;
        ret = SimpleMsgGetInfo(one, buf, &l) == OS_MSG_OK ? OS_MSG_OK : 1;
        used = l;
    } else if (g_msgRegistry != NULL) {
        for (PQX_HashIter it = PQX_HashIterBegin(g_msgRegistry); it != PQX_HashIterEnd(g_msgRegistry);
             it = PQX_HashIterNext(g_msgRegistry, it)) {
            SimpleMsgQueue *record = (SimpleMsgQueue *)PQX_HashIterValue(it);
            if (__atomic_load_n(&record->state, __ATOMIC_ACQUIRE) != 1) {
                continue;
            }
            u32 l = room - used;
            if (l == 0 || SimpleMsgGetInfo(record, buf + used, &l) != OS_MSG_OK) {
                ret = 1;
                used += l;
                break;
            }
            used += l;
        }
    }
    MsgRegistryUnlock();
    *len = used;
    return ret;
}
