/*
 * Message records: three rings of handled messages with a time stamp, the
 * engine ring (main control and the wallpaper handler), the codec ring
 * (codec task) and the north ring (client messages). Each ring has one
 * writer task; a lock per ring lets the debug printers read it while that
 * task goes on writing.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>
#include <new>
#include <unordered_set>

#include "jvqv_internal.h"
#include "jvqv_tables.h"

namespace {

constexpr u32 kContent = 0xFFFFFFFFu;

// A ring is absent while entries is null, before CreateRing or after an allocation failed. next
// runs from 0 to JVQV_MSG_RECORD_NUM inclusive: after the last slot it rests one past the end, and
// the following Record wraps it and sets full.
struct MsgRing {
    JVQV_S_MSG_RECORD *entries = nullptr;  /* guarded by lock */
    u32 next = 0;                          /* guarded by lock */
    u32 full = 0;                          /* guarded by lock */
    std::mutex lock;
};

MsgRing g_vidMsgRecord;
MsgRing g_codecMsgRecord;

// The storage is part of the object, so this ring is never absent. valid counts the slots filled
// and stops at JVQV_NORTH_RECORD_NUM, which serves instead of a wrapped flag.
struct NorthRing {
    u32 next = 0;   /* guarded by lock */
    u32 valid = 0;  /* guarded by lock */
    JVQV_S_NORTH_RECORD entries[JVQV_NORTH_RECORD_NUM] = {};
    std::mutex lock;
};

NorthRing g_northMsgRecord;

// Allocates outside the lock, then swaps the arrays and frees the old one under it, so Read never
// copies from freed memory. A failed allocation still drops the old array and leaves the ring
// absent; traced decides whether that is reported.
void CreateRing(MsgRing *ring, bool traced, const char *name)
{
    JVQV_S_MSG_RECORD *entries = new (std::nothrow) JVQV_S_MSG_RECORD[JVQV_MSG_RECORD_NUM]();
    std::lock_guard<std::mutex> lock(ring->lock);
    delete[] ring->entries;
    ring->entries = entries;
    ring->next = 0;
    if (entries == nullptr) {
        if (traced) {
            JVQV_ERR_TRACE("%s is NULL!", name);
        }
        return;
    }
    for (u32 i = 0; i < JVQV_MSG_RECORD_NUM; i++) {
        entries[i].content = kContent;
    }
}

// Copies msg with a time stamp into the next slot, unless filter holds its id. It does not test
// entries, so callers must ask RingAbsent first.
void Record(MsgRing *ring, const JVQV_S_MESSAGE *msg, u32 task, const std::unordered_set<u16> &filter)
{
    if (filter.count(msg->usMsgID) != 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(ring->lock);
    u32 slot = ring->next;
    if (slot >= JVQV_MSG_RECORD_NUM) {
        ring->full = 1;
        slot = 0;
        ring->next = 1;
    } else {
        ring->next = slot + 1;
    }
    JVQV_S_MSG_RECORD &e = ring->entries[slot];
    std::memcpy(&e.msg, msg, sizeof(e.msg));
    (void)JVQV_GetSysTimeEx(&e.time);
    e.recordTask = task;
    e.content = kContent;
}

// Common reader of the engine and codec rings. The outputs are optional and are filled under one
// lock hold, so entry, next and wrapped belong together; on JVQV_ERR none is written. A null out
// fetches the position alone.
u32 Read(MsgRing *ring, u32 slot, JVQV_S_MSG_RECORD *out, u32 *next, u32 *wrapped)
{
    std::lock_guard<std::mutex> lock(ring->lock);
    if (ring->entries == nullptr || slot >= JVQV_MSG_RECORD_NUM) {
        return JVQV_ERR;
    }
    if (out != nullptr) {
        *out = ring->entries[slot];
    }
    if (next != nullptr) {
        *next = ring->next;
    }
    if (wrapped != nullptr) {
        *wrapped = ring->full;
    }
    return JVQV_OK;
}

bool RingAbsent(MsgRing *ring)
{
    std::lock_guard<std::mutex> lock(ring->lock);
    return ring->entries == nullptr;
}

}  // namespace

extern "C" {

void JVQV_InitialMsgRecord(void) { CreateRing(&g_vidMsgRecord, true, "g_pVidMsgRecord"); }
void JVQV_CODEC_InitialMsgRecord(void) { CreateRing(&g_codecMsgRecord, false, "g_pJvqvCodecMsgRecord"); }

void JVQV_RecordMsg(const JVQV_S_MESSAGE *msg, u32 recordTask)
{
    if (RingAbsent(&g_vidMsgRecord)) {
        JVQV_ERR_TRACE("%s is NULL!", "g_pVidMsgRecord");
        return;
    }
    if (msg == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pMsg");
        return;
    }
    Record(&g_vidMsgRecord, msg, recordTask, g_vidMsgRecordFilter);
}

void JVQV_CODEC_RecordMsg(const JVQV_S_MESSAGE *msg, u32 recordTask)
{
    if (msg == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pMsg");
        return;
    }
    if (RingAbsent(&g_codecMsgRecord)) {
        JVQV_ERR_TRACE("%s is NULL!", "g_pJvqvCodecMsgRecord");
        return;
    }
    Record(&g_codecMsgRecord, msg, recordTask, g_codecMsgRecordFilter);
}

u32 JvqvInitNorthMsgRecord(void)
{
    std::lock_guard<std::mutex> lock(g_northMsgRecord.lock);
    g_northMsgRecord.next = 0;
    g_northMsgRecord.valid = 0;
    std::memset(g_northMsgRecord.entries, 0, sizeof(g_northMsgRecord.entries));
    return JVQV_OK;
}

// Stores the leading bytes of a client message; msg must be readable for sizeof(e.head) bytes. An
// id in filter returns JVQV_OK without a record, while a null msg gives JVQV_INVALID_U32.
u32 JvqvNorthMsgRecord(const void *msg, const u32 *filter, u32 count)
{
    if (msg == nullptr) {
        JVQV_ERR_TRACE("msgparam is null, return");
        return JVQV_INVALID_U32;
    }
    u16 id = 0;
    // The id sits 4 bytes into the message; msg is untyped and may not be aligned for a u16, hence
    // the copy.
    std::memcpy(&id, static_cast<const u8 *>(msg) + 4, sizeof(id));
    if (filter != nullptr) {
        for (u32 i = 0; i < count; i++) {
            if (filter[i] == id) {
                return JVQV_OK;
            }
        }
    }
    std::lock_guard<std::mutex> lock(g_northMsgRecord.lock);
    if (g_northMsgRecord.next >= JVQV_NORTH_RECORD_NUM) {
        g_northMsgRecord.next = 0;
    }
    JVQV_S_NORTH_RECORD &e = g_northMsgRecord.entries[g_northMsgRecord.next];
    std::memcpy(e.head, msg, sizeof(e.head));
    (void)JVQV_GetSysTimeEx(&e.time);
    g_northMsgRecord.next++;
    if (g_northMsgRecord.valid < JVQV_NORTH_RECORD_NUM) {
        g_northMsgRecord.valid++;
    }
    return JVQV_OK;
}

// Works out how many lines getlastmsg prints; 0 or too large an asked means all records. Before
// the first wrap next equals the record count: with next 5, asked 0 or 9 gives 5 and asked 3 gives
// 3. start is written only for a wrapped ring whose next is 0, otherwise the caller's value
// stands.
u32 JvqvDbgVidGetMsgPrintNum(u32 asked, u32 next, u32 *start)
{
    if (start == nullptr) {
        JVQV_NULL_REPORT("recordNo");
        return 0;
    }
    u32 wrapped = 0;
    (void)Read(&g_vidMsgRecord, 0, nullptr, nullptr, &wrapped);
    if (wrapped != 0) {
        if (next == 0) {
            *start = JVQV_MSG_RECORD_NUM - 1;
        }
        return asked == 0 || asked > JVQV_MSG_RECORD_NUM ? JVQV_MSG_RECORD_NUM : asked;
    }
    if (next == 0) {
        return 0;
    }
    return asked == 0 || asked > next ? next : asked;
}

u32 JvqvGetVidMsgRecord(u32 slot, JVQV_S_MSG_RECORD *out, u32 *next, u32 *wrapped)
{
    return Read(&g_vidMsgRecord, slot, out, next, wrapped);
}

u32 JvqvGetCodecMsgRecord(u32 slot, JVQV_S_MSG_RECORD *out, u32 *next, u32 *wrapped)
{
    return Read(&g_codecMsgRecord, slot, out, next, wrapped);
}

u32 JvqvGetNorthMsgRecord(u32 slot, JVQV_S_NORTH_RECORD *out, u32 *next, u32 *valid)
{
    if (slot >= JVQV_NORTH_RECORD_NUM) {
        return JVQV_ERR;
    }
    std::lock_guard<std::mutex> lock(g_northMsgRecord.lock);
    if (out != nullptr) {
        *out = g_northMsgRecord.entries[slot];
    }
    if (next != nullptr) {
        *next = g_northMsgRecord.next;
    }
    if (valid != nullptr) {
        *valid = g_northMsgRecord.valid;
    }
    return JVQV_OK;
}

}  // extern "C"

/* ---- the "getlastmsg" and "getnorthmsg" prints, client message names ---- */

namespace {

// Ring entries handled between two sends of getlastmsg: with 40 entries it sends after the 15th
// and the 30th, and the last 10 go out after the loop.
constexpr u32 kLinesPerSend = 15;

// A decimal count; a text that is not one reads as 0x0FFFFFFF, above every limit.
u32 ReadDecimal(const char *text)
{
    // strtoul would skip leading blanks and accept a sign, so the first character must already be
    // a digit.
    if (text == nullptr || text[0] < '0' || text[0] > '9') {
        return 0x0FFFFFFFu;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > 0x0FFFFFFFul) {
        return 0x0FFFFFFFu;
    }
    return static_cast<u32>(v);
}

/* The one count argument of a print command: false when it is missing,
 * not a number or above most. */
bool ReadCountArg(u32 argc, char **argv, u32 most, u32 *count)
{
    if (argv == nullptr) {
        JVQV_NULL_REPORT("pszArgv");
        return false;
    }
    if (argc != 1) {
        return false;
    }
    *count = ReadDecimal(argv[0]);
    // The sentinel from ReadDecimal exceeds most, so bad text fails here; 0 passes and means
    // everything to the print commands.
    return *count <= most;
}

// One entry of the engine ring as its print line.
bool AppendMsgLine(JvqvDbgOut *out, u32 slot, const JVQV_S_MSG_RECORD &e)
{
    // On a little-endian CPU a ulParam1 of 0x01020304 prints as 04-03-02-01 00-00-00-00; a value
    // that needs more than 32 bits prints as all zeros.
    u8 p[8] = {};
    if ((e.msg.ulParam1 >> 32) == 0) {
        std::memcpy(p, &e.msg.ulParam1, sizeof(p));
    }
    const JVQV_S_SYSTIME &t = e.time;
    return JvqvDbgPrintHelp(out,
                            "%4u (%3u)%-6s(%3u)%-6s(%5u) %-40s %04x %02x-%02x-%02x-%02x %02x-%02x-%02x-%02x %4u  "
                            "%4u-%02u-%02u %02u:%02u:%02u.%03u\n",
                            slot, e.msg.ulSenderPid, JVQV_GetTaskNameByTaskIndex(e.msg.ulSenderPid), e.recordTask,
                            JVQV_GetTaskNameByTaskIndex(e.recordTask), e.msg.usMsgID,
                            JVQV_GetMsgNameByMsgId(e.msg.usMsgID), e.msg.usSubMsgID, p[0], p[1], p[2], p[3], p[4],
                            p[5], p[6], p[7], e.content, t.year, t.month, t.day, t.hour, t.minute, t.second,
                            t.millisecond) == JVQV_OK;
}

}  // namespace

extern "C" {

// Prints the engine ring from newest to oldest. A bad count gives JVQV_ERR, but an absent ring or
// a header that does not fit still returns JVQV_OK. The output lock covers the whole print because
// the text grows in one shared buffer, so each exit past it must unlock.
u32 JvqvDbgVidGetLastmsg(u32 argc, char **argv, u32 shellId, u32 connId)
{
    u32 asked = 0;
    if (!ReadCountArg(argc, argv, JVQV_MSG_RECORD_NUM, &asked)) {
        return JVQV_ERR;
    }
    const char *buf = JvqvDbgOutBuffer();
    u32 next = 0;
    if (JvqvGetVidMsgRecord(0, nullptr, &next, nullptr) != JVQV_OK) {
        const char empty[] = "Err: msg record is empty\n";
        JVQV_DebugSendToClient(shellId, connId, empty, static_cast<i32>(sizeof(empty) - 1));
        return JVQV_OK;
    }
    JvqvDbgOutLock();
    JvqvDbgOut out{ shellId, connId, 0, 0 };
    const std::string dashes(131, '-');
    if (JvqvDbgPrintHelp(&out, "want to get the number is  %u; all the number is  %u \n", asked, next) != JVQV_OK ||
        JvqvDbgPrintHelp(&out,
                         " ID | SrcTask | DstTask |      Message ID                              |SubMsg|   Param1    "
                         "|    Param2   |content|      time\n%s\n",
                         dashes.c_str()) != JVQV_OK) {
        JvqvDbgOutUnlock();
        return JVQV_OK;
    }
    JvqvDbgSend(&out, buf);
    (void)JvqvGetVidMsgRecord(0, nullptr, &next, nullptr);
    // next was read again because the engine may have recorded more while the header went out. The
    // newest record is at next - 1: with next 5 and no wrap the loop visits 4, 3, 2, 1, 0; after a
    // wrap with next 3 it visits 2, 1, 0, then the top slot down to 3.
    u32 slot = next == 0 ? 0 : next - 1;
    const u32 n = JvqvDbgVidGetMsgPrintNum(asked, next, &slot);
    for (u32 i = 0; i < n; i++) {
        JVQV_S_MSG_RECORD e{};
        if (JvqvGetVidMsgRecord(slot, &e, nullptr, nullptr) != JVQV_OK) {
            break;
        }
        // An entry from TASKIDX_BUTT with id 9999 prints nothing, yet it uses up one of the n
        // entries and counts towards the next send.
        if (!(e.msg.ulSenderPid == TASKIDX_BUTT && e.msg.usMsgID == 9999) && !AppendMsgLine(&out, slot, e)) {
            break;  // the print ends where a line does not fit
        }
        if ((i + 1) % kLinesPerSend == 0 && out.len > 0) {
            JvqvDbgSend(&out, buf);
        }
        slot = slot == 0 ? JVQV_MSG_RECORD_NUM - 1 : slot - 1;
    }
    if (out.len > 0) {
        JvqvDbgSend(&out, buf);
    }
    JvqvDbgOutUnlock();
    return JVQV_OK;
}

// Prints the client ring newest first in one send, ending at the first line that does not fit. The
// first column counts down: with 8 valid records and an asked of 3 the lines are numbered 3, 2, 1.
u32 JvqvDbgPrintNorthMsg(u32 argc, char **argv, u32 shellId, u32 connId)
{
    u32 asked = 0;
    if (!ReadCountArg(argc, argv, JVQV_NORTH_RECORD_NUM, &asked)) {
        return JVQV_ERR;
    }
    JvqvDbgOutLock();
    const char *buf = JvqvDbgOutBuffer();
    u32 next = 0;
    u32 valid = 0;
    (void)JvqvGetNorthMsgRecord(0, nullptr, &next, &valid);
    const u32 n = asked == 0 || asked > valid ? valid : asked;
    JvqvDbgOut out{ shellId, connId, 0, 0 };
    if (JvqvDbgPrintHelp(&out, "No  |  msgID                                   |           time           |     "
                               "param1     |    param2    |    subMsgId\n") == JVQV_OK) {
        // A write leaves next at 1 or more, so next is 0 only for an empty ring; n is then 0 and
        // this slot goes unused.
        u32 slot = next == 0 ? JVQV_NORTH_RECORD_NUM - 1 : next - 1;
        for (u32 i = 0; i < n; i++) {
            JVQV_S_NORTH_RECORD e{};
            (void)JvqvGetNorthMsgRecord(slot, &e, nullptr, nullptr);
            JVQV_S_MESSAGE head{};
            // Rebuilds the message fields from the stored bytes; 20 must not exceed the size of
            // either head, and fields beyond it stay zero.
            std::memcpy(&head, e.head, 20);
            char name[64] = "unknowname";
            (void)NuviVideoNorthMsgToString(head.usMsgID, name);
            const JVQV_S_SYSTIME &t = e.time;
            if (JvqvDbgPrintHelp(&out,
                                 "%4u   %2u %36s   %02d-%02d %02d:%02d:%02d:%03u        %6u          %6u         "
                                 "%6u\n",
                                 n - i, head.usMsgID, name, t.month, t.day, t.hour, t.minute, t.second,
                                 t.millisecond, static_cast<u32>(head.ulParam1), head.ulParam2,
                                 head.usSubMsgID) != JVQV_OK) {
                break;
            }
            slot = slot == 0 ? JVQV_NORTH_RECORD_NUM - 1 : slot - 1;
        }
    }
    if (out.len > 0) {
        JvqvDbgSend(&out, buf);
    }
    JvqvDbgOutUnlock();
    return JVQV_OK;
}

// The client message names come with the main control's dispatch table;
// until then no id has one and the caller's buffer stays as it was.
u32 NuviVideoNorthMsgToString(u32 msgId, char *msgName)
{
    (void)msgId;
    if (msgName == nullptr) {
        JVQV_NULL_REPORT("msgName");
        return JVQV_ERR;
    }
    // JVQV_OK says only that msgName was not null; callers must fill the buffer beforehand with
    // text fit to print.
    return JVQV_OK;
}

}  // extern "C"
