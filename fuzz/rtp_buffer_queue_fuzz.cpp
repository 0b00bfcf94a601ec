// Fuzz target of the RTP buffer records that arrive through a shared-memory
// queue: another process owns the head offset, the length and the flags of
// a buffer it queues. The input is a list of 7-byte records (head offset,
// length as a little-endian u32, flag byte, seek distance); each becomes one
// buffer of the RTP pool, queued and read back by single and bulk reads.
//
// Whatever the records: a buffer that is handed out lies inside its block
// with its length, the data address the pool gives agrees with it, a deep
// copy and a seek keep both buffers inside their blocks, and every buffer
// comes back to the pool.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "rtp_fuzz_pool.h"
#include "rtp_buffer.h"

namespace {

const u32 kRecord = 7;
const u32 kMaxRecords = 48;
const u32 kBuffers = 128;

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

u32 FreeInPool()
{
    OsShmQueInfo info;
    memset(&info, 0, sizeof(info));
    Check(OSShmAdvancedGetQueinfoByID(RtpApiGetBufferPool(), &info) == 0);
    return info.pool->freeQue.buffNum;
}

// The buffer lies inside its block, and the pool's address agrees.
void CheckInside(RTP_BUFFER *buf)
{
    u8 *data = RtpApiGetBufferData(buf);
    Check(data != nullptr && data == buf->pData);
    Check(static_cast<u64>(buf->headRoom) + buf->dataLen <= RTP_BUFFER_BLOCK_SIZE);
}

void Handle(RTP_BUFFER *buf, RTP_BUFFER *spare, i32 seek)
{
    CheckInside(buf);
    if (spare != nullptr && RtpDeepCopyBuffer(buf, spare) == 0) {
        CheckInside(spare);
        Check(spare->dataLen == buf->dataLen && memcmp(spare->pData, buf->pData, buf->dataLen) == 0);
    }
    u8 *extra = nullptr;
    Check(RtpBufferGetExtra(buf, &extra) <= RTP_BUFFER_EXTRA_MAX && extra == buf->extra);
    u8 *block = buf->pData - buf->headRoom;
    (void)RtpBufferSeek(buf, seek);
    Check(buf->pData >= block && buf->pData + buf->dataLen <= block + RTP_BUFFER_BLOCK_SIZE);
    RtpFreeBuffer(buf);
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    nuvi::fuzz::StartRtpPool("rbqfz", kBuffers);
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    u32 queue = RtpApiGetBufferPool();
    RTP_BUFFER *spare = RtpAllocBufferType();
    Check(spare != nullptr);
    i32 seeks[kMaxRecords] = {};
    u32 n = 0;
    for (size_t at = 0; at + kRecord <= size && n < kMaxRecords; at += kRecord, n++) {
        RTP_BUFFER *buf = RtpAllocBufferType();
        Check(buf != nullptr);
        u32 len = 0;
        memcpy(&len, data + at + 1, sizeof(len));
        buf->headRoom = data[at];
        buf->dataLen = len;   // as another process may leave it
        buf->extraLen = data[at + 5];
        seeks[n] = static_cast<i8>(data[at + 6]) * 16;
        Check(RtpApiWriteBufferQue(queue, buf) == 0);
    }
    // Odd records are read one at a time, the rest in bulk.
    u32 taken = 0;
    while (taken < n) {
        if (taken % 2 == 1) {
            RTP_BUFFER *buf = RtpApiReadBufferQue(queue, 0);
            if (buf != nullptr) {
                Handle(buf, spare, seeks[taken]);
            }
            taken++;
            continue;
        }
        RTP_BUFFER *bulk[4];
        u32 want = n - taken < 4 ? n - taken : 4;
        u32 got = RtpApiReadBulkBufferQue(queue, 0, bulk, want);
        Check(got <= want);
        for (u32 i = 0; i < got; i++) {
            Handle(bulk[i], spare, seeks[taken + i]);
        }
        taken += want;
    }
    Check(RtpApiReadBufferQue(queue, 0) == nullptr);
    RtpFreeBuffer(spare);
    Check(FreeInPool() == kBuffers);
    return 0;
}
