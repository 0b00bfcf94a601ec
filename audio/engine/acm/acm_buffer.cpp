/*
 * AcmBuf (acm_buffer.h): a FIFO of dstSize bytes in dstSize + 8 bytes of the
 * caller's memory. Eight bytes always stay free, so equal indices mean
 * empty. The linear kind moves its data back to the start of the memory
 * whenever it would otherwise wrap, so its data is always one piece from
 * headIndex: that is what lets callers fill and parse records in place.
 */
#include "acm_buffer.h"

#include <stdarg.h>
#include <string.h>

#include <algorithm>
#include <atomic>

#include "acm_trace.h"

namespace {

const char g_acmBufVersionStr[] = "[ACM_BUF]     Release V100R001C001B001";
std::atomic<AcmTraceFn> g_acmBufTraceCallback{nullptr};
// One switch per level, each 0 at the start. AcmBuf_SetDebugCmd refuses to change them before a
// callback is registered.
std::atomic<u32> g_acmBufTraceOnArr[ACM_TRACE_LEVELS] = {{0}, {0}, {0}};

#define BUF_TRACE(level, ...) AcmBuffTracePrintf(level, __FILE__, __LINE__, __VA_ARGS__)

// The return leaves the calling function, not just the macro. The do/while (0) makes the whole a
// single statement that takes a semicolon like a call.
#define BUF_CHECK_PTR(ptr, name, result)                                              \
    do {                                                                              \
        if ((ptr) == nullptr) {                                                       \
            BUF_TRACE(ACM_TRACE_ERR, "Check pointer Failed ! %s is NULL ~!", name); \
            return result;                                                            \
        }                                                                             \
    } while (0)

#define BUF_ASSERT(cond, result)                                                  \
    do {                                                                          \
        if (!(cond)) {                                                            \
            BUF_TRACE(ACM_TRACE_ERR, "Assert (%s) Failed !  !", "(" #cond ")"); \
            return result;                                                        \
        }                                                                         \
    } while (0)

// The checks of every operation on an initialised buffer; the record's
// total length into *totalBufLen.
#define BUF_CHECK_EX(buf, result, indexResult)                    \
    BUF_CHECK_PTR(buf, "buf", result);                            \
    BUF_ASSERT(buf->checkCode == (0xA6B4B8A9), result);           \
    const u32 totalBufLen = buf->dstSize + ACM_BUF_RESERVED;      \
    BUF_ASSERT(buf->headIndex < totalBufLen, indexResult);        \
    BUF_ASSERT(buf->tailIndex < totalBufLen, indexResult)
// The checks declare totalBufLen in the caller's scope, so they fit once in a function body and
// not under an unbraced if. AcmBuf_Write takes the longer form to report bad indices with a code
// of their own.
#define BUF_CHECK(buf, result) BUF_CHECK_EX(buf, result, result)

// Adding totalBufLen before the subtraction keeps the value from going below zero, and 64 bits
// hold the sum for the largest sizes. With dstSize 16 the total is 24: head 4 and tail 20 give 40
// % 24 = 16 bytes, head 20 and tail 4 give 8.
u32 DataLen(const ACM_S_BUF *buf, u32 totalBufLen)
{
    return static_cast<u32>((static_cast<u64>(totalBufLen) - buf->headIndex + buf->tailIndex) % totalBufLen);
}

// Counts from dstSize, not from the total, which is what keeps the eight bytes free: with a total
// of 24, equal indices give 16, and head 20 with tail 4 gives 32 % 24 = 8. The result holds only
// while at most dstSize bytes are stored, so code that advances tailIndex must check this length
// first.
u32 FreeLen(const ACM_S_BUF *buf, u32 totalBufLen)
{
    return static_cast<u32>((static_cast<u64>(buf->dstSize) + buf->headIndex - buf->tailIndex) % totalBufLen);
}

// Linear: the stored bytes to the start of the memory, oldest first.
void MoveToStart(ACM_S_BUF *buf, u32 totalBufLen)
{
    const u32 length = DataLen(buf, totalBufLen);
    if (buf->headIndex > buf->tailIndex) {
        // Wrapped (only in-place commits past the end make this): one rotation.
        std::rotate(buf->pucBuf, buf->pucBuf + buf->headIndex, buf->pucBuf + totalBufLen);
    } else if (buf->headIndex != 0 && length != 0) {
        // The two ranges can overlap, which memcpy does not allow. An empty buffer skips the copy
        // and only has its indices reset.
        memmove(buf->pucBuf, buf->pucBuf + buf->headIndex, length);
    }
    buf->headIndex = 0;
    buf->tailIndex = length;
}

// Guards the in-place calls: a ring may hold its data in two pieces, which one address cannot
// describe.
bool IsLinear(const ACM_S_BUF *buf)
{
    if (buf->enType != ACM_BUF_TYPE_LINEAR) {
        BUF_TRACE(ACM_TRACE_ERR, "enType(%d) is invalid .", static_cast<int>(buf->enType));
        return false;
    }
    return true;
}

}  // namespace

void AcmBuffTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    // A relaxed load is enough for a plain switch. The callback is loaded with acquire, to see
    // what the registering thread wrote before its release store.
    if (level >= ACM_TRACE_LEVELS || g_acmBufTraceOnArr[level].load(std::memory_order_relaxed) == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    AcmTraceLine(g_acmBufTraceCallback.load(std::memory_order_acquire), level, "AcmBuff", file, line, format, args);
    va_end(args);
}

const char *AcmBuf_GetVersion(void)
{
    return g_acmBufVersionStr;
}

// Since null is refused, a callback can be replaced but not removed; switching the levels off is
// the way to silence the trace.
u32 AcmBuf_RegDebugFunc(AcmTraceFn trace)
{
    if (trace == nullptr) {
        return ACM_BUF_ERR_NO_TRACE;
    }
    g_acmBufTraceCallback.store(trace, std::memory_order_release);
    return ACM_BUF_OK;
}

u32 AcmBuf_SetDebugCmd(u32 level, u32 on)
{
    if (g_acmBufTraceCallback.load(std::memory_order_acquire) == nullptr) {
        return ACM_BUF_ERR_NO_TRACE;
    }
    if (level >= ACM_TRACE_LEVELS) {
        return ACM_BUF_ERR_TRACE_LEVEL;
    }
    if (on > 1) {
        return ACM_BUF_ERR_TRACE_ON;
    }
    g_acmBufTraceOnArr[level].store(on, std::memory_order_relaxed);
    return ACM_BUF_OK;
}

u32 AcmBuf_Init(ACM_S_BUF *buf, u32 dstSize, u32 enType, u8 *bufAddrPtr, u32 bufSize)
{
    BUF_CHECK_PTR(buf, "buf", ACM_BUF_ERR);
    // The upper bound keeps dstSize + 8 within 32 bits: 4294967287, the largest size allowed,
    // gives exactly 4294967295.
    BUF_ASSERT((dstSize > 0) && (dstSize <= ((4294967295U) - (8))), ACM_BUF_ERR);
    BUF_ASSERT(bufSize >= (dstSize + (8)), ACM_BUF_ERR);
    BUF_CHECK_PTR(bufAddrPtr, "bufAddrPtr", ACM_BUF_ERR);
    if (enType > ACM_BUF_TYPE_RING) {
        BUF_TRACE(ACM_TRACE_ERR, "enType(%u) is invalid .", enType);
        return ACM_BUF_ERR;
    }
    // Nothing is stored before all checks have passed, so a failed call leaves the record as it
    // was.
    buf->pucBuf = bufAddrPtr;
    buf->dstSize = dstSize;
    buf->enType = enType;
    buf->headIndex = 0;
    buf->tailIndex = 0;
    buf->checkCode = ACM_BUF_CHECK_CODE;
    return ACM_BUF_OK;
}

// The caller's memory is forgotten, not freed. Clearing checkCode makes later calls on the record
// fail, a second AcmBuf_Uninit included, until AcmBuf_Init runs again.
u32 AcmBuf_Uninit(ACM_S_BUF *buf)
{
    BUF_CHECK(buf, ACM_BUF_ERR);
    (void)totalBufLen;
    buf->pucBuf = nullptr;
    buf->dstSize = 0;
    buf->checkCode = 0;
    buf->headIndex = 0;
    buf->tailIndex = 0;
    buf->enType = ACM_BUF_TYPE_NONE;
    return ACM_BUF_OK;
}

// A result of 0 means either a full buffer or a failed check.
u32 AcmBuf_GetEmptyLen(ACM_S_BUF *buf)
{
    BUF_CHECK(buf, 0);
    return FreeLen(buf, totalBufLen);
}

u32 AcmBuf_GetDataLen(ACM_S_BUF *buf)
{
    BUF_CHECK(buf, 0);
    return DataLen(buf, totalBufLen);
}

u32 AcmBuf_Clear(ACM_S_BUF *buf)
{
    BUF_CHECK(buf, ACM_BUF_ERR);
    (void)totalBufLen;
    buf->headIndex = 0;
    buf->tailIndex = 0;
    return ACM_BUF_OK;
}

// All or nothing: when the room is short, no byte is stored. A null pucSrc is an error even for
// length 0, because the pointer is checked first.
u32 AcmBuf_Write(ACM_S_BUF *buf, const u8 *pucSrc, u32 length)
{
    BUF_CHECK_EX(buf, ACM_BUF_ERR, ACM_BUF_ERR_INDEX);
    BUF_CHECK_PTR(pucSrc, "pucSrc", ACM_BUF_ERR);
    if (length > FreeLen(buf, totalBufLen)) {
        BUF_TRACE(ACM_TRACE_ERR, "Err. Remain buffer(%u) is nooooot enough for Write(%u) !!",
                  FreeLen(buf, totalBufLen), length);
        return ACM_BUF_ERR;
    }
    if (length == 0) {
        return ACM_BUF_OK;
    }
    // A linear buffer never wraps: when the bytes would reach the end of the
    // memory, the stored bytes go to the start first.
    if (buf->enType == ACM_BUF_TYPE_LINEAR && static_cast<u64>(buf->tailIndex) + length >= totalBufLen) {
        // Just reaching the end counts too, since the modulo below would then set tailIndex to 0,
        // behind the data.
        if (buf->headIndex > buf->tailIndex) {
            BUF_TRACE(ACM_TRACE_ERR, "invalid index, tail: %u, head: %u", buf->tailIndex, buf->headIndex);
            return ACM_BUF_ERR;
        }
        MoveToStart(buf, totalBufLen);
    }
    // A ring write may need two copies. With a total of 24, tail 20 and length 6, four bytes go to
    // the end, two to the start, and tailIndex becomes 26 % 24 = 2.
    const u32 first = length < totalBufLen - buf->tailIndex ? length : totalBufLen - buf->tailIndex;
    memcpy(buf->pucBuf + buf->tailIndex, pucSrc, first);
    if (first < length) {
        memcpy(buf->pucBuf, pucSrc + first, length - first);
    }
    buf->tailIndex = static_cast<u32>((static_cast<u64>(buf->tailIndex) + length) % totalBufLen);
    return ACM_BUF_OK;
}

// A request for more than is stored fails and consumes nothing; there are no short reads.
u32 AcmBuf_Read(ACM_S_BUF *buf, u8 *pucDst, u32 ulDstBytes, u32 ulDstBufSize)
{
    BUF_CHECK(buf, ACM_BUF_ERR);
    BUF_CHECK_PTR(pucDst, "pucDst", ACM_BUF_ERR);
    BUF_ASSERT(ulDstBufSize >= ulDstBytes, ACM_BUF_ERR);
    const u32 stored = DataLen(buf, totalBufLen);
    if (ulDstBytes > stored) {
        BUF_TRACE(ACM_TRACE_ERR, "Err. DataBytes(%u) is not enough for read DstBytes(%u).", stored, ulDstBytes);
        return ACM_BUF_ERR;
    }
    const u32 first =
        ulDstBytes < totalBufLen - buf->headIndex ? ulDstBytes : totalBufLen - buf->headIndex;
    memcpy(pucDst, buf->pucBuf + buf->headIndex, first);
    if (first < ulDstBytes) {
        memcpy(pucDst + first, buf->pucBuf, ulDstBytes - first);
    }
    buf->headIndex = static_cast<u32>((static_cast<u64>(buf->headIndex) + ulDstBytes) % totalBufLen);
    if (buf->enType == ACM_BUF_TYPE_LINEAR) {
        MoveToStart(buf, totalBufLen);
    }
    return ACM_BUF_OK;
}

u8 *AcmBuf_GetWriteAddr(ACM_S_BUF *buf, u32 length)
{
    BUF_CHECK(buf, nullptr);
    if (!IsLinear(buf)) {
        return nullptr;
    }
    if (buf->tailIndex < buf->headIndex) {
        BUF_TRACE(ACM_TRACE_ERR, "invalid index, tail: %u, head: %u", buf->tailIndex, buf->headIndex);
        return nullptr;
    }
    // Moving first puts all the free room behind tailIndex in one piece. It also means that an
    // address from AcmBuf_GetReadAddr should not be kept across this call.
    MoveToStart(buf, totalBufLen);
    // The address is only good for what the buffer can take.
    if (length > FreeLen(buf, totalBufLen)) {
        BUF_TRACE(ACM_TRACE_ERR, "Err. Remain buffer(%u) is nooooot enough for Write(%u) !!",
                  FreeLen(buf, totalBufLen), length);
        return nullptr;
    }
    return buf->tailIndex < totalBufLen ? buf->pucBuf + buf->tailIndex : nullptr;
}

// Commits bytes the caller has already placed at the address from AcmBuf_GetWriteAddr; only
// tailIndex moves. The length may be smaller than the one asked for there.
u32 AcmBuf_WriteNoCopy(ACM_S_BUF *buf, u32 length)
{
    BUF_CHECK(buf, ACM_BUF_ERR);
    if (!IsLinear(buf)) {
        return ACM_BUF_ERR;
    }
    const u32 room = FreeLen(buf, totalBufLen);
    if (room < length) {
        BUF_TRACE(ACM_TRACE_ERR, "Err. Remain buffer(%u) is nooooot enough for Write(%u) !!", room, length);
        return ACM_BUF_ERR;
    }
    buf->tailIndex = static_cast<u32>((static_cast<u64>(buf->tailIndex) + length) % totalBufLen);
    return ACM_BUF_OK;
}

// The address is returned for an empty buffer too, so the caller takes the valid length from
// AcmBuf_GetDataLen.
u8 *AcmBuf_GetReadAddr(ACM_S_BUF *buf)
{
    BUF_CHECK(buf, nullptr);
    (void)totalBufLen;
    if (!IsLinear(buf)) {
        return nullptr;
    }
    return buf->pucBuf + buf->headIndex;
}

// Drops bytes the caller has finished parsing in place. The rest then moves to the start, so
// pointers into the old records no longer point at the same data.
u32 AcmBuf_ReadNoCopy(ACM_S_BUF *buf, u32 length)
{
    BUF_CHECK(buf, ACM_BUF_ERR);
    if (!IsLinear(buf)) {
        return ACM_BUF_ERR;
    }
    if (length == 0) {
        return ACM_BUF_OK;
    }
    const u32 stored = DataLen(buf, totalBufLen);
    if (length > stored) {
        BUF_TRACE(ACM_TRACE_ERR, "Err. DataBytes(%u) is not enough for read DstBytes(%u).", stored, length);
        return ACM_BUF_ERR;
    }
    buf->headIndex = static_cast<u32>((static_cast<u64>(buf->headIndex) + length) % totalBufLen);
    MoveToStart(buf, totalBufLen);
    return ACM_BUF_OK;
}
