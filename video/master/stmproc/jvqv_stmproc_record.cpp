/*
 * jvqv_stmproc_record: the ring of the last 1000 control messages of VSPC and
 * the 256-byte copies of the channel life-cycle payloads. Written by VSPC
 * only, read by the debug commands.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "jvqv_stmproc_internal.h"

namespace {

// Set once by VSPC's start-up; the debug commands read it from their own threads.
std::atomic<JVQV_STMPROC_MSG_RECORD_S *> g_pstJVQVStmprocMsgRecord{nullptr};

// A deny list: an id that is not named here is recorded, so a new message type enters the ring
// unless it is added.
bool NeedRecordMsg(u16 id)
{
    static const u16 kFrequent[] = {0x6007, 0x6017, 0x6018, 0x6022, 0x2015, 0x2016, 0x2017, 0x201a};
    for (u16 f : kFrequent) {
        if (f == id) {
            return false;
        }
    }
    return true;
}

// None of these ids is in kFrequent, so a payload copy has a message entry that points to it.
bool NeedRecordContent(u16 id)
{
    return id == 0x6000 || id == 0x6001 || id == 0x6002 || id == 0x6003 || id == 0x6004 || id == 0x600a ||
           id == 0x600b;
}

}  // namespace

extern "C" {

u32 JvqvStmprocInitMsgRecord(void)
{
    JVQV_STMPROC_MSG_RECORD_S *r = g_pstJVQVStmprocMsgRecord.load();
    if (r == nullptr) {
        r = static_cast<JVQV_STMPROC_MSG_RECORD_S *>(std::calloc(1, sizeof(JVQV_STMPROC_MSG_RECORD_S)));
        if (r == nullptr) {
            return JVQV_ERR;
        }
    }
    // A repeated call reuses the block, which calloc zeroed only the first time, so the wipe has
    // to happen here.
    std::memset(r, 0, sizeof(*r));
    for (JVQV_STMPROC_MSG_ENTRY_S &e : r->astMsg) {
        // Zero would name the first content slot; the invalid value marks an entry without a
        // payload copy.
        e.udwContentIdx = JVQV_INVALID_U32;
    }
    // Published after the fill, so on the first call a reader finds either null or a prepared
    // ring.
    g_pstJVQVStmprocMsgRecord.store(r);
    return JVQV_OK;
}

JVQV_STMPROC_MSG_RECORD_S *JvqvStmprocGetMsgRecord(void)
{
    return g_pstJVQVStmprocMsgRecord.load();
}

void JvqvStmprocRecordMsg(const JVQV_STMPROC_MSG_S *msg)
{
    JVQV_STMPROC_MSG_RECORD_S *r = g_pstJVQVStmprocMsgRecord.load();
    if (r == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "g_pstJVQVStmprocMsgRecord is null!");
        return;
    }
    if (msg == nullptr || !NeedRecordMsg(msg->usMsgID)) {
        return;
    }
    // The index is wrapped before use, not after the increment, so between calls it may equal
    // JVQV_STMPROC_RECORD_NUM. A reader must allow for that.
    if (r->udwMsgIdx > JVQV_STMPROC_RECORD_NUM - 1) {
        r->udwMsgIdx = 0;
    }
    JVQV_STMPROC_MSG_ENTRY_S &e = r->astMsg[r->udwMsgIdx];
    e.stMsg = *msg;
    (void)JVQV_GetSysTimeEx(&e.stTime);
    e.udwContentIdx = JVQV_INVALID_U32;
    if (NeedRecordContent(msg->usMsgID)) {
        if (r->udwContentIdx > JVQV_STMPROC_RECORD_NUM - 1) {
            r->udwContentIdx = 0;
        }
        JVQV_STMPROC_CONTENT_S &c = r->astContent[r->udwContentIdx];
        // The entry keeps only the payload's address, hence the copy. A payload longer than the
        // slot is not copied in part.
        if (msg->ulParam1 != 0 && msg->ulParam2 <= sizeof(c.aucPayload)) {
            std::memcpy(c.aucPayload, reinterpret_cast<const void *>(msg->ulParam1), msg->ulParam2);
        }
        c.udwMsgId = msg->usMsgID;
        e.udwContentIdx = r->udwContentIdx;
        r->udwContentIdx++;
        r->udwContentCnt++;
    }
    r->udwMsgIdx++;
    r->udwMsgCnt++;
}

}  // extern "C"
