/*
 * Message records: three rings of handled messages with a time stamp, the
 * engine ring (main control and the wallpaper handler), the codec ring
 * (codec task) and the north ring (client messages). Each ring has one
 * writer task; a lock per ring lets the debug printers read it while that
 * task goes on writing.
 */
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "jvqv_internal.h"
#include "jvqv_tables.h"

namespace {

constexpr u32 kContent = 0xFFFFFFFFu;

struct MsgRing {
    JVQV_S_MSG_RECORD *entries = nullptr;  /* guarded by lock */
    u32 next = 0;                          /* guarded by lock */
    u32 full = 0;                          /* guarded by lock */
    std::mutex lock;
};

MsgRing g_vidMsgRecord;
MsgRing g_codecMsgRecord;

struct NorthRing {
    u32 next = 0;   /* guarded by lock */
    u32 valid = 0;  /* guarded by lock */
    JVQV_S_NORTH_RECORD entries[JVQV_NORTH_RECORD_NUM] = {};
    std::mutex lock;
};

NorthRing g_northMsgRecord;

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

u32 JvqvNorthMsgRecord(const void *msg, const u32 *filter, u32 count)
{
    if (msg == nullptr) {
        JVQV_ERR_TRACE("msgparam is null, return");
        return JVQV_INVALID_U32;
    }
    u16 id = 0;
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
