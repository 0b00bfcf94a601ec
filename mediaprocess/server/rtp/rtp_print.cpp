/*
 * The prints of the RTP stack's instances (the table of slots, one instance,
 * the RTP instance's own print, the one-line summaries for the stream logs)
 * and the history of stopped or destroyed instances. Prints only read the
 * records.
 *
 * Locks: an instance print runs under the instance's slot lock, the table
 * print under the table lock. The history has its own lock, taken last and
 * holding nothing else, since records are written by whoever stops or
 * releases an instance.
 */
#include "rtp_trace.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "media_process_log.h"
#include "rtp_instance.h"
#include "rtp_jitter_buffer.h"
#include "rtp_recv.h"
#include "rtp_util.h"
#include "rtp_buffer.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_transport.h"

#define MP_LOG_SOURCE "rtp_com"
// The macro expands at the call, so __LINE__ is the line of the caller. The ## before __VA_ARGS__
// drops the comma when a message has no arguments, as in "print instance error".
#define COM_LOG(level, fmt, ...) MediaProLog((level), "RtpCom", MP_LOG_SOURCE, __LINE__, fmt, ##__VA_ARGS__)

namespace {

std::mutex g_historyLock;
// A ring of finished texts. Static storage starts zeroed, so an empty first byte marks an entry
// that has not been written yet, and RtpPrintHistoryInstance relies on that.
char g_history[RTP_HISTORY_NUM][RTP_HISTORY_RECORD_SIZE]; /* guarded by g_historyLock */
// The entry the next record goes to. It may rest at RTP_HISTORY_NUM after the last entry was
// written: the writer wraps it on its next call, and the reader takes it modulo RTP_HISTORY_NUM.
u32 g_historyIndex;                                       /* guarded by g_historyLock */

// Indexed by an instance's cacheMode, so the order of the names has to follow the values of that
// field.
const char *const kCacheModes[] = {"NULL", "Arq", "Nack", "Sort", "Only"};
// Used only for the row titles in RtpInsPrint: records 0, 1 and 2 are titled "last 0 sec", "last
// 13 sec" and "last 26 sec".
const u32 kStatisticStepSec = 13;

typedef u32 (*KindPrintFunc)(RtpComCtx *slot, char *text, u32 size);
// Indexed by the kind held in a handle, so a new kind needs its entry at its own number. Entry 0
// has no print, and PrintSlot then leaves just the header line.
const KindPrintFunc kKindPrint[RTP_KIND_NUM] = {nullptr, RtpInsPrint, RtcpInsPrint, TransInsPrint};

/* The header line and the kind's print of a slot whose lock the caller holds. */
u32 PrintSlot(RtpComCtx *slot, char *text, u32 size)
{
    // Relaxed order is enough here because the slot lock already orders this read against changes
    // made under it.
    u64 handle = slot->handle.load(std::memory_order_relaxed);
    u32 kind = RTP_HANDLE_KIND(handle);
    u32 n = RtpUtilStringCat(text, size, "%s %s [0x%lx] [StrmNo=0x%x]\r\n", RtpKindName(kind),
                             RtpDirName(RTP_HANDLE_DIR(handle)), static_cast<unsigned long>(handle), slot->streamNo);
    // Without a header the body is left out too. The range test has to come before the table is
    // indexed, since the kind is taken straight from the handle.
    if (n != 0 && kind < RTP_KIND_NUM && kKindPrint[kind] != nullptr) {
        // The print appends to the same text and is given the size of the whole buffer, not of
        // what remains after the header.
        n += kKindPrint[kind](slot, text, size);
    }
    return n;
}

RtpUtilFmtItem Uint(const char *name, u64 value, const char *unit = nullptr)
{
    RtpUtilFmtItem item{};
    item.kind = RTP_UTIL_FMT_UINT;
    item.name = name;
    item.value.num = value;
    item.unit = unit;
    return item;
}

// Fills everything through Uint and then replaces the kind, so the value always goes in as a
// number and only its display (hex, bool, int, decimal) changes.
RtpUtilFmtItem Item(u32 kind, const char *name, u64 value, const char *unit = nullptr)
{
    RtpUtilFmtItem item = Uint(name, value, unit);
    item.kind = kind;
    return item;
}

// Keeps only the pointer, so the text has to live until the rows have been formatted. The same
// holds for the names and units of the other items.
RtpUtilFmtItem Text(const char *name, const char *text)
{
    RtpUtilFmtItem item{};
    item.kind = RTP_UTIL_FMT_TEXT;
    item.name = name;
    item.value.text = text;
    return item;
}

/* Signed values travel in the low 32 bits. */
u64 Signed(i32 v)
{
    // Going through u32 keeps the upper half clear: -1 becomes 0xFFFFFFFF. A direct conversion to
    // u64 would extend the sign over all 64 bits.
    return static_cast<u32>(v);
}

// Drops the fraction, so 2.75 becomes 2. Negative values and NaN fail the comparison and give 0,
// which matters because converting a negative float to an unsigned type is undefined.
u64 Percent(float v)
{
    return v > 0 ? static_cast<u64>(v) : 0;
}

// Reads the word-th 32-bit value of a record kept as raw bytes; word 3 is bytes 12 to 15. memcpy
// avoids any demand on alignment. The word is not checked against the size of the record, so
// callers must pass one that lies inside it.
u32 StatisticWord(const RtpStatisticRecord &record, u32 word)
{
    u32 v = 0;
    memcpy(&v, record.data + word * sizeof(u32), sizeof(v));
    return v;
}

const u32 kSixSeconds = 255;

}  // namespace

// Finds and locks the slot, prints it through PrintSlot and unlocks it. An unknown handle also
// yields text and its length, so a non-zero result does not mean that an instance was found.
u32 RtpPrintInstance(u32 handle, char *text, u32 size)
{
    if (text == nullptr || size == 0) {
        return 0;
    }
    // The prints append to what the buffer already holds, so old text has to be cleared first.
    memset(text, 0, size);
    RtpComCtx *slot = RtpComLockCtx(handle, nullptr);
    if (slot == nullptr) {
        return RtpUtilStringCat(text, size, "Invaild instance id 0x%lx\r\n", static_cast<unsigned long>(handle));
    }
    // Fetched while the slot is locked, because the unlock call wants the mutex as well as the
    // slot.
    OsMutex *lock = slot->lock.load(std::memory_order_relaxed);
    u32 n = PrintSlot(slot, text, size);
    RtpComUnlockCtx(slot, lock);
    return n;
}

// Appends one line for each occupied slot and then the total. Unlike RtpPrintInstance it does not
// clear the buffer, so text must already hold a terminated string.
u32 RtpPrintContext(char *text, u32 size)
{
    // The lock is tried last, so none of the failing cases leaves the table locked.
    if (text == nullptr || size == 0 || OsMutexLock(RtpComTableLock()) != 0) {
        return 0;
    }
    u32 n = 0;
    u32 lines = 0;
    for (u32 i = 0; i < RTP_CTX_NUM; i++) {
        const RtpComCtx &slot = g_astRtpCtx[i];
        u64 handle = slot.handle.load(std::memory_order_acquire);
        // A handle of 0 marks a free slot.
        if (handle == 0) {
            continue;
        }
        n += RtpUtilStringCat(text, size, "handle=0x%-8lx type=%-9s dir=%-4s ref=%u\r\n",
                              static_cast<unsigned long>(handle), RtpKindName(RTP_HANDLE_KIND(handle)),
                              RtpDirName(RTP_HANDLE_DIR(handle)), slot.refCount);
        // Counts occupied slots, even when the append above added nothing, so the total does not
        // depend on the room in the buffer.
        lines++;
    }
    n += RtpUtilStringCat(text, size, "Total=%u\r\n", lines);
    (void)OsMutexUnLock(RtpComTableLock());
    return n;
}

// Called with the slot lock held, as PrintSlot needs it. The text and the time are made before the
// history lock is taken, so that lock covers only the copy into the ring.
void RtpRecordInstance(RtpComCtx *slot)
{
    if (slot == nullptr) {
        return;
    }
    char text[RTP_HISTORY_PRINT_MAX] = {0};
    (void)PrintSlot(slot, text, sizeof(text));
    // The length returned by PrintSlot is not used; an empty text is the sign that nothing was
    // printed.
    if (text[0] == '\0') {
        COM_LOG(MP_LOG_ERROR, "print instance error");
        return;
    }
    char now[32] = {0};
    GetLocalString(now, sizeof(now));
    std::lock_guard<std::mutex> hold(g_historyLock);
    // The wrap is done here and not after the increment. Once the ring is full, each new record
    // replaces the oldest one.
    if (g_historyIndex >= RTP_HISTORY_NUM) {
        g_historyIndex = 0;
    }
    char *record = g_history[g_historyIndex];
    // snprintf cuts a text that is too long and still terminates it, returning a positive length,
    // so the branch below is reached only for a real formatting error.
    int n = snprintf(record, RTP_HISTORY_RECORD_SIZE, "record time: %12s\n%s", now, text);
    if (n < 0) {
        (void)snprintf(record, RTP_HISTORY_RECORD_SIZE, "snprintf_s fail");
    }
    g_historyIndex++;
}

u32 RtpPrintHistoryInstance(char *text, u32 size)
{
    if (text == nullptr || size == 0) {
        return 0;
    }
    u32 n = RtpUtilStringCat(text, size, "Destroyed instances would be recorded here\n");
    if (n == 0) {
        COM_LOG(MP_LOG_ERROR, "strcpy_s fail");
        return 0;
    }
    std::lock_guard<std::mutex> hold(g_historyLock);
    u32 records = 0;
    for (u32 i = 0; i < RTP_HISTORY_NUM; i++) {
        // Starts at the entry that will be overwritten next, so a full ring prints oldest first.
        // After RTP_HISTORY_NUM + 1 records the index is 1: entry 1 comes first, and entry 0, the
        // newest, comes last.
        const char *record = g_history[(g_historyIndex + i) % RTP_HISTORY_NUM];
        if (record[0] == '\0') {
            continue;
        }
        u32 added = RtpUtilStringCat(text, size, "%s\n", record);
        // The first record that cannot be appended ends the print, so with a small buffer the
        // newest records are the ones left out.
        if (added == 0) {
            COM_LOG(MP_LOG_ERROR, "strcpy_s fail");
            return n;
        }
        n += added;
        records++;
    }
    if (records == 0) {
        u32 added = RtpUtilStringCat(text, size, "current 0 record\n");
        if (added == 0) {
            COM_LOG(MP_LOG_ERROR, "strcpy_s fail");
        }
        n += added;
    }
    return n;
}

// Collects the instance's fields into rows of items and formats them all in one call at the end.
// Runs under the slot lock, through the table used by PrintSlot.
u32 RtpInsPrint(RtpComCtx *slot, char *text, u32 size)
{
    // The instance is an untyped pointer, so its recorded size is compared with RtpInstance before
    // the cast.
    if (slot == nullptr || slot->instance == nullptr || slot->instanceSize != sizeof(RtpInstance)) {
        return 0;
    }
    RtpInstance *inst = static_cast<RtpInstance *>(slot->instance);
    u32 dir = RTP_HANDLE_DIR(slot->handle.load(std::memory_order_relaxed));
    // Null when the instance has no buffer for its direction. Each use below has to allow for
    // that.
    RtpJitterBuffer *jb = dir == RTP_DIR_SEND ? inst->sendJitter : inst->recvJitter;
    const char *numName = dir == RTP_DIR_SEND ? "SendNum" : dir == RTP_DIR_RECV ? "RecvNum" : "";
    const char *lostName = dir == RTP_DIR_SEND ? "SendLost" : dir == RTP_DIR_RECV ? "RecvLost" : "";

    const RtpUtilFmtItem qualities[] = {
        Uint("Rtt", RtcpTtl(static_cast<u32>(inst->rtcp)), "ms"),
        Uint("Jitter", inst->nwJitterMs, "ms"),
        Item(RTP_UTIL_FMT_DECIMAL, "Loss", Percent(RtpNetworkLoss(inst, 1, 255)), "%"),
    };
    const RtpUtilFmtItem switching[] = {
        Uint("SwhCnt", inst->recvCalls),
        Uint("ToNetCnt", inst->transportCalls),
        Uint("SwhProc", inst->appPackets),
        Uint("SwhLost", inst->appMissing),
    };
    const RtpUtilFmtItem running[] = {
        Uint("MaxSeq", inst->highestIdx),
        Uint("FristSeq", inst->firstIdx),
        Uint("VerifyErr", inst->verifyErrors),
    };
    const RtpUtilFmtItem network[] = {
        Uint(numName, inst->nwPackets),
        Uint(lostName, inst->nwLost),
        Uint("isRunning", inst->running),
    };
    // VaildErr shows the same verifyErrors counter as VerifyErr in the running row.
    const RtpUtilFmtItem errors[] = {
        Uint("SsrcChange", inst->ssrcChanges),
        Uint("VaildErr", inst->verifyErrors),
        Uint("ptChange", inst->ptChanges),
    };
    // The delay is cut to 32 bits, so it stays right when the millisecond clock wraps: in at
    // 4294967290 and out at 10 gives 16.
    const RtpUtilFmtItem sendDelay[] = {
        Uint("seq", inst->delaySeq),
        Uint("InJitter", inst->delayInMs),
        Uint("OutJitter", inst->delayOutMs),
        Uint("delay", static_cast<u32>(inst->delayOutMs - inst->delayInMs)),
    };
    // DiscardNum is -1 without a jitter buffer, which tells that case from a buffer that discarded
    // nothing.
    const RtpUtilFmtItem recovery[] = {
        Uint("RecoverNum", inst->nwReturned),
        Uint("TimeoutNum", inst->nwTimedOut),
        Item(RTP_UTIL_FMT_INT, "DiscardNum", Signed(jb != nullptr ? static_cast<i32>(jb->discardPackets) : -1)),
        Uint("MaxRetrans", inst->maxRetrans),
    };
    // The frequency is a whole number of kilohertz: 90000 shows as 90, 11025 as 11.
    const RtpUtilFmtItem configure[] = {
        Item(RTP_UTIL_FMT_HEX, "Ssrc", inst->ulSsrc),
        Item(RTP_UTIL_FMT_BOOL, "FixedSsrc", inst->fixedSsrc),
        Uint("Payload", inst->payloadType),
        Uint("Freq", inst->clockRate / 1000, "khz"),
    };
    // "[%u]" takes at most 12 characters and a terminator, so 16 bytes hold any value. These
    // strings are shown in the place of a unit.
    char reserve[16] = {0};
    char marked[16] = {0};
    u32 minSeq = jb != nullptr ? RtpMinSeqInJb(jb) : RTP_JB_NONE;
    u32 maxSeq = jb != nullptr ? RtpMaxSeqInJb(jb) : RTP_JB_NONE;
    if (jb != nullptr) {
        (void)snprintf(reserve, sizeof(reserve), "[%u]", jb->reserve);
        (void)snprintf(marked, sizeof(marked), "[%u]", jb->markerCount[0]);
    }
    // A mode outside the table prints as entry 0 instead of reading past the end.
    const u32 mode = inst->cacheMode < sizeof(kCacheModes) / sizeof(kCacheModes[0]) ? inst->cacheMode : 0;
    const RtpUtilFmtItem jbInfo1[] = {
        Uint("DataNum", jb != nullptr ? RtpDataNumInJb(jb) : 0, reserve),
        Item(RTP_UTIL_FMT_INT, "MinSeq", Signed(static_cast<i32>(minSeq))),
        Item(RTP_UTIL_FMT_INT, "MaxSeq", Signed(static_cast<i32>(maxSeq))),
        Uint("Duration", jb != nullptr ? jb->interval : 0, "ms"),
    };
    // ExpectNum counts both ends: indexes 100 to 109 give 10. Without a buffer the two ends are
    // equal and it would be 1, but the row is dropped below.
    const RtpUtilFmtItem jbInfo2[] = {
        Uint("ExpectNum", static_cast<u32>(maxSeq - minSeq + 1)),
        Item(RTP_UTIL_FMT_INT, "ReadSeq", Signed(jb != nullptr ? static_cast<i32>(jb->readPos) : -1)),
        Item(RTP_UTIL_FMT_INT, "SingalDelay", Signed(jb != nullptr ? static_cast<i32>(RtpPktAvgDelay(jb) / 1000) : -1),
             "ms"),
        Text("Type", kCacheModes[mode]),
    };
    const RtpUtilFmtItem dataQue[] = {
        Uint("DataInQue", inst->queueList.count),
        Uint("DataWidth", RtpDataQueWidth(inst)),
        Uint("MinNum", RtpDataQueMin(inst)),
        Uint("MaxNum", RtpDataQueMax(inst)),
    };
    const RtpUtilFmtItem recoverQue[] = {
        Uint("Queue", inst->recoveryList.count, marked),
        Item(RTP_UTIL_FMT_DECIMAL, "ReturnNum", Percent(RtpRecoveryRatio(inst)), "%"),
        Item(RTP_UTIL_FMT_DECIMAL, "RequestNum", Percent(RtpRecvrReqRatio(inst)), "%"),
        Item(RTP_UTIL_FMT_DECIMAL, "ReturnBytes", Percent(RtpRecoveryBytesRatio(inst)), "%"),
    };
    const RtpUtilFmtItem recoverRtt[] = {
        Item(RTP_UTIL_FMT_DECIMAL, "1*RTT", Percent(RtpRecoveryRatioByRtt(inst, 1)), "%"),
        Item(RTP_UTIL_FMT_DECIMAL, "2*RTT", Percent(RtpRecoveryRatioByRtt(inst, 2)), "%"),
        Item(RTP_UTIL_FMT_DECIMAL, "3*RTT", Percent(RtpRecoveryRatioByRtt(inst, 3)), "%"),
        Item(RTP_UTIL_FMT_DECIMAL, "4*RTT", Percent(RtpRecoveryRatioByRtt(inst, 4)), "%"),
    };
    const RtpUtilFmtItem attached[] = {
        Item(RTP_UTIL_FMT_HEX, "Rtcp", inst->rtcp),
        Item(RTP_UTIL_FMT_HEX, "Transport", inst->transport),
    };
    // The statistics records, newest first: application packets and missing.
    char titles[RTP_STATISTIC_RECORDS][16];
    RtpUtilFmtItem last[RTP_STATISTIC_RECORDS][3];
    // The rows below name records 0 to 4 one by one, so a change of RTP_STATISTIC_RECORDS needs a
    // change there too.
    for (u32 i = 0; i < RTP_STATISTIC_RECORDS; i++) {
        (void)snprintf(titles[i], sizeof(titles[i]), "last %u sec", i * kStatisticStepSec);
        last[i][0] = Uint("totalPkg", StatisticWord(inst->statistics[i], 0));
        last[i][1] = Uint("lostNum", StatisticWord(inst->statistics[i], 3));
        last[i][2] = Uint("Disorder", 0);
    }
// Takes the item count from sizeof, so items must be a real array; a pointer would give a wrong
// count.
#define ROW(title, items) {title, items, sizeof(items) / sizeof(items[0])}
    // The order here is the order of the print. Rows 8 and 9 are addressed by number below, so
    // inserting a row before them means changing those numbers.
    RtpUtilFmtRow rows[] = {
        ROW("Qualities", qualities),   ROW("Switch", switching),    ROW("Running", running),
        ROW("Network", network),       ROW("errInfo", errors),      ROW("sendDelay", sendDelay),
        ROW("Recovery", recovery),     ROW("Configure", configure), ROW("JbInfo1", jbInfo1),
        ROW("JbInfo2", jbInfo2),       ROW("DataQue", dataQue),     ROW("RecoverQue", recoverQue),
        ROW("RecoverRtt", recoverRtt), ROW("Attached", attached),   ROW(titles[0], last[0]),
        ROW(titles[1], last[1]),       ROW(titles[2], last[2]),     ROW(titles[3], last[3]),
        ROW(titles[4], last[4]),
    };
#undef ROW
    if (jb == nullptr) {
        rows[8].itemNum = 0;  // the jitter-buffer groups are left out
        rows[9].itemNum = 0;
    }
    // The rows point at arrays and strings on this stack frame, so they must be used up before the
    // return.
    return RtpUtilStringCatFmtString(text, size, rows, sizeof(rows) / sizeof(rows[0]));
}

// Appends a one-line summary for the stream log. The network figures are taken before the instance
// is locked here, so they can be slightly older than the fields printed beside them.
u32 RtpStreamLogPrint(u32 handle, char *text, u32 size)
{
    RtpNetworkInfo info;
    memset(&info, 0, sizeof(info));
    u32 ms = RtpGetNetworkInfo(handle, &info, kSixSeconds);
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(handle, nullptr, nullptr, &lock);
    // The text is checked only after the lock was taken, so a null text has to release it before
    // leaving.
    if (inst == nullptr || text == nullptr) {
        if (inst != nullptr) {
            (void)OsMutexUnLock(lock);
        }
        return 0;
    }
    // Bits per millisecond equal kilobits per second: 250000 bytes in 2000 ms give 1000. Returned
    // bytes are left out of the rate, the u64 keeps the multiplication by 8 from overflowing, and
    // a span of 0 ms gives 0.
    u32 rate = ms == 0 ? 0 : static_cast<u32>(static_cast<u64>(info.bytes - info.returnedBytes) * 8 / ms);
    u32 dir = RTP_HANDLE_DIR(handle);
    RtpJitterBuffer *jb = dir == RTP_DIR_SEND ? inst->sendJitter : inst->recvJitter;
    u32 n = 0;
    if (jb != nullptr) {
        n += RtpUtilStringCat(text, size, " ssrc[%#x] seq[%u,%u] discard[%u,%u] recover[%u,%u]", inst->ulSsrc,
                              RtpMinSeqInJb(jb), RtpMaxSeqInJb(jb), jb->discardPackets, inst->verifyErrors,
                              info.returned, info.timedOut);
        // RtpRecoveryReqDelay works from the receive buffer, so the value is meant for this
        // direction alone.
        if (dir == RTP_DIR_RECV) {
            n += RtpUtilStringCat(text, size, " reDelay[%u]", RtpRecoveryReqDelay(inst));
        }
    }
    n += RtpApiStreamLogPrint(inst->slot->queueId, text, size);
    n += RtpUtilStringCat(text, size, " loss %.2f %u ctln", static_cast<double>(info.networkLoss), info.lost);
    u32 second = inst->secondCounter;
    for (u32 i = 0; i < RTP_HISTORY_SECONDS; i++) {
        // Walks the ring back from the current second. RTP_HISTORY_SECONDS is added before i is
        // taken off, so the unsigned value cannot drop below zero: in a ring of 10, second 12 and
        // i 3 give (2 + 10 - 3) % 10 = 9.
        u32 at = (second % RTP_HISTORY_SECONDS + RTP_HISTORY_SECONDS - i) % RTP_HISTORY_SECONDS;
        n += RtpUtilStringCat(text, size, " %u", inst->history[at].longestLossRun);
    }
    // One byte longer than the field and zeroed, so the copy is terminated even if the field
    // itself is full.
    char last[sizeof(inst->lastPacketTime) + 1] = {0};
    memcpy(last, inst->lastPacketTime, sizeof(inst->lastPacketTime));
    n += RtpUtilStringCat(text, size, " rtt %ums jitter %ums real %ukbps totalPkt:%u lastPack %s",
                          RtcpTtl(static_cast<u32>(inst->rtcp)), inst->nwJitterMs, rate, inst->queueList.count, last);
    (void)OsMutexUnLock(lock);
    return n;
}

// Appends the raw counters under the instance lock. rcvNum, rcvBt and rcvLost are the recovery
// figures (returned packets, their bytes, and those that timed out), not the totals of received
// packets.
u32 RtpChannelLogPrint(u32 handle, char *text, u32 size)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(handle, "RtpChannelLogPrint", "Invaild context", &lock);
    if (inst == nullptr) {
        return 0;
    }
    u32 n = RtpUtilStringCat(text, size,
                             "pktNum[%u] pktBt[%u] pktLost[%u] rcvNum[%u] rcvBt[%u] rcvLost[%u] FS[%u] VE[%u] Que[%u]",
                             inst->nwPackets, inst->nwBytes, inst->nwLost, inst->nwReturned, inst->nwReturnedBytes,
                             inst->nwTimedOut, inst->firstIdx, inst->verifyErrors, inst->queueList.count);
    (void)OsMutexUnLock(lock);
    return n;
}
