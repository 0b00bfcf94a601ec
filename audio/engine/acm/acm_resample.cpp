/*
 * AcmSrc (acm_resample.h): one mono SRC_* converter per channel of a planar
 * block, their memory blocks and the output buffer in allocations of the
 * registered allocator. The output buffer follows the handle's head, so a
 * conversion allocates nothing.
 */
#include "acm_resample.h"

#include <stdarg.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "acm_trace.h"
#include "aud_log.h"
#include "aud_src.h"
#include "os_log.h"

// Converts blocks of planar samples from one rate to another, channel by channel.
// AcmSrc_RegMemFunc has to succeed first, because AcmSrc_Create takes the handle and the
// converters' memory from the allocator it registers. A handle then goes through its
// AcmSrc_Process calls and ends in AcmSrc_Del, which shares SrcRelease with the failure paths of
// AcmSrc_Create. The registered functions and trace switches are common to all handles and atomic;
// a handle itself has no lock, so calls on one handle must not overlap.
static_assert(sizeof(ACM_S_SRC) <= ACM_SRC_HEAD_BYTES, "the handle's head holds its record");
static_assert(ACM_SRC_MEM_WORDS == SRC_STATE_SIZE_CALLER, "the converter's caller block");
static_assert(ACM_SRC_MEM_BYTES == 2 * ACM_SRC_MEM_WORDS, "the block is counted in 16-bit words");

namespace {

std::atomic<AcmMallocExFn> m_pfnAcmSrcMalloc{nullptr};
std::atomic<AcmFreeExFn> m_pfnAcmSrcFree{nullptr};
std::atomic<AcmTraceFn> g_pfAcmSrcTrace{nullptr};
// Zero is off, so a level stays silent until AcmSrc_SetDebugCmd turns it on.
std::atomic<u32> m_abAcmSrcTraceOn[ACM_TRACE_LEVELS] = {{0}, {0}, {0}};
std::mutex g_acmSrcRegLock; // orders the one registration

// Callers pass rates as indexes into this table, not in Hz, so an index must be checked against
// ACM_SRC_RATE_INDEX_MAX before it is used here.
const u32 kRateHz[ACM_SRC_RATE_INDEX_MAX + 1] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};

#define REFUSED_LOG(level, fmt, ...) AudsDebugLog((level), __FILE__, __LINE__, fmt, ##__VA_ARGS__)
#define SRC_TRACE(level, ...) AcmSrcTracePrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define SRC_NULL_TRACE(name) SRC_TRACE(ACM_TRACE_ERR, "Check pointer Failed ! %s is NULL ~!", name)

// AcmSrc_Create sizes the allocation with this and AcmSrc_Process checks against the same figure,
// so both must keep using it. Two channels of 2-byte samples need 4 * ACM_SRC_OUT_SAMPLES bytes.
u32 OutBufBytes(u32 channels, u32 sampleBytes)
{
    return (sampleBytes == 2 || sampleBytes == 4) ? channels * ACM_SRC_OUT_SAMPLES * sampleBytes : 0;
}

// Deletes the converters present and frees their blocks and the handle.
void SrcRelease(ACM_S_SRC *src, const char *subName)
{
    // Walks every slot rather than ulChnNum, so a half-built handle works too: the slots not
    // reached yet are still null from the memset in AcmSrc_Create.
    for (u32 c = 0; c < ACM_SRC_MAX_CHANNELS; ++c) {
        if (src->apstSrcHandle[c] != nullptr) {
            // The converter goes before the memory block it was created on. A failed delete is
            // only traced, and the block is freed all the same.
            const u32 ret = SRC_Delete(static_cast<SRC_Obj *>(src->apstSrcHandle[c]));
            if (ret != 0) {
                SRC_TRACE(ACM_TRACE_ERR, "Del SRC Hanlde Failed! %s[%#x] lRet[0x%x]", subName, c + 1, ret);
            }
            src->apstSrcHandle[c] = nullptr;
        }
        if (src->apvSrcMem[c] != nullptr) {
            AcmSrc_Free(src->apvSrcMem[c], __FILE__, __LINE__);
            src->apvSrcMem[c] = nullptr;
        }
    }
    // The handle goes last, since the slots walked above live inside it.
    AcmSrc_Free(src, __FILE__, __LINE__);
}

// Most output samples per channel of a block: ceil(n * out / in).
u64 MaxOutSamples(u32 inSamples, u32 inRate, u32 outRate)
{
    // Adding in - 1 before the division rounds up: 100 samples from 44100 to 48000 Hz give
    // (4800000 + 44099) / 44100 = 109. The product is taken in 64 bits because 32 would overflow
    // for long blocks.
    const u64 in = kRateHz[inRate];
    return (static_cast<u64>(inSamples) * kRateHz[outRate] + in - 1) / in;
}

}  // namespace

void AcmSrcTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    // The range test must stay first, as level indexes the switch array.
    if (level >= ACM_TRACE_LEVELS || m_abAcmSrcTraceOn[level].load(std::memory_order_relaxed) == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    // Before registration the pointer is null and AcmTraceLine drops the line.
    AcmTraceLine(g_pfAcmSrcTrace.load(std::memory_order_acquire), level, "ACM_SRC", file, line, format, args);
    va_end(args);
}

// Registration works once: a later call gets ACM_SRC_ERR_PARAM and the first three functions stay
// in place.
u32 AcmSrc_RegMemFunc(AcmMallocExFn pfnMalloc, AcmFreeExFn pfnFree, AcmTraceFn pfDebugFunc)
{
    if (pfnMalloc == nullptr) {
        SRC_NULL_TRACE("pfnMalloc");
        return ACM_SRC_ERR_NULL;
    }
    if (pfnFree == nullptr) {
        SRC_NULL_TRACE("pfnFree");
        return ACM_SRC_ERR_NULL;
    }
    if (pfDebugFunc == nullptr) {
        SRC_NULL_TRACE("pfDebugFunc");
        return ACM_SRC_ERR_NULL;
    }
    {
        // Makes the test and the three stores one step, so two callers cannot both find the slots
        // empty. Readers do not take this lock.
        std::lock_guard<std::mutex> lock(g_acmSrcRegLock);
        if (m_pfnAcmSrcMalloc.load() != nullptr || m_pfnAcmSrcFree.load() != nullptr ||
            g_pfAcmSrcTrace.load() != nullptr) {
            SRC_TRACE(ACM_TRACE_ERR, "Src Mem Pro Func Has Reg!!!");
            return ACM_SRC_ERR_PARAM;
        }
        // The allocator is published last: a thread that reads it with acquire in AcmSrc_Malloc
        // also sees the free and trace functions, so it can release whatever it obtains.
        m_pfnAcmSrcFree.store(pfnFree, std::memory_order_release);
        g_pfAcmSrcTrace.store(pfDebugFunc, std::memory_order_release);
        m_pfnAcmSrcMalloc.store(pfnMalloc, std::memory_order_release);
    }
    SRC_TRACE(ACM_TRACE_INFO, "Reg Mem Func Success!!!");
    return ACM_SRC_OK;
}

u32 AcmSrc_SetDebugCmd(u32 level, u32 on)
{
    if (level >= ACM_TRACE_LEVELS) {
        SRC_TRACE(ACM_TRACE_ERR, "Invalid Trace CMD, enType[0x%x]", level);
        return ACM_SRC_ERR_PARAM;
    }
    m_abAcmSrcTraceOn[level].store(on, std::memory_order_relaxed);
    return ACM_SRC_OK;
}

// Null means either that nothing is registered or that the allocator returned null; callers treat
// both as out of memory.
void *AcmSrc_Malloc(u32 size, const char *file, u32 line)
{
    const AcmMallocExFn fn = m_pfnAcmSrcMalloc.load(std::memory_order_acquire);
    if (fn == nullptr) {
        SRC_TRACE(ACM_TRACE_ERR, "ACM SRC Malloc Func Is Null, Malloc Failed!");
        return nullptr;
    }
    return fn(size, file, line);
}

// Unlike free(), a null address is reported as an error. ACM_SRC_OK says only that the registered
// function was called.
u32 AcmSrc_Free(void *address, const char *file, u32 line)
{
    if (address == nullptr) {
        SRC_TRACE(ACM_TRACE_WARN, "pvMem Is Null, can't Free!!!");
        return ACM_SRC_ERR_NULL;
    }
    const AcmFreeExFn fn = m_pfnAcmSrcFree.load(std::memory_order_acquire);
    if (fn == nullptr) {
        SRC_TRACE(ACM_TRACE_ERR, "ACM SRC Free Func Is Null, Free Failed!");
        return ACM_SRC_ERR_NULL;
    }
    fn(address, file, line);
    return ACM_SRC_OK;
}

void *AcmSrc_Create(u32 enInChnNum, u32 enInSampleRate, u32 enOutSampleRate, u32 SrcProTimeMs, u32 sampleBytes)
{
    if (enInSampleRate > ACM_SRC_RATE_INDEX_MAX || enOutSampleRate > ACM_SRC_RATE_INDEX_MAX) {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Invalid Sample, In[0x%x] Out[0x%x]", enInSampleRate,
                     enOutSampleRate);
        return nullptr;
    }
    if (enInChnNum < 1 || enInChnNum > ACM_SRC_MAX_CHANNELS) {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Invalid ChnNum, Create SRC Failed! enInChnNum[0x%x]",
                     enInChnNum);
        return nullptr;
    }
    // Zero is accepted; AcmSrc_Process then takes just blocks that round down to 0 ms, such as 7
    // samples at 8000 Hz.
    if (SrcProTimeMs > ACM_SRC_MAX_PRO_TIME_MS) {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Bad Param, SrcProTimeMs[%d] > ACM_SRC_MAX_PRO_TIME_MS",
                     static_cast<int>(SrcProTimeMs));
        return nullptr;
    }
    const u32 outBytes = OutBufBytes(enInChnNum, sampleBytes);
    ACM_S_SRC *src = static_cast<ACM_S_SRC *>(AcmSrc_Malloc(ACM_SRC_HEAD_BYTES + outBytes, __FILE__, __LINE__));
    if (src == nullptr) {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "malloc Error, SRC Create Failed");
        return nullptr;
    }
    // SrcRelease relies on the cleared slots to tell which channels were built.
    memset(src, 0, ACM_SRC_HEAD_BYTES + outBytes);
    // Part of the same allocation, so it must not be freed on its own.
    src->pvOutBuf = reinterpret_cast<u8 *>(src) + ACM_SRC_HEAD_BYTES;
    src->ulChnNum = enInChnNum;
    src->ulSampleBytes = sampleBytes;

    for (u32 c = 0; c < enInChnNum; ++c) {
        src->apvSrcMem[c] = AcmSrc_Malloc(ACM_SRC_MEM_BYTES, __FILE__, __LINE__);
        if (src->apvSrcMem[c] == nullptr) {
            AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "malloc Error, SRC Create Failed");
            SrcRelease(src, "enChnNumSub");
            return nullptr;
        }
        // Each converter handles one channel, and 4-byte samples set the last field to 1.
        SRC_Params params = {SRC_STATE_SIZE_CALLER, src->apvSrcMem[c], 1, enInSampleRate, enOutSampleRate,
                             sampleBytes == 4 ? 1u : 0u};
        u32 code = 0;
        src->apstSrcHandle[c] = SRC_Create(&g_SrcFxns, &params, &code);
        if (src->apstSrcHandle[c] == nullptr) {
            // A table of converters for every pair of rates meets the pairs
            // the converter refuses all at once: one line and their count.
            OS_LOG_REPEATED(REFUSED_LOG, AUD_LOG_ERROR, "SRC Create Failed! in[0x%x] out[0x%x] ret[0x%x] ",
                            enInSampleRate, enOutSampleRate, code);
            // This channel has its block but no converter; SrcRelease tests the two separately.
            SrcRelease(src, "enChnNumSub");
            return nullptr;
        }
    }
    src->SrcProTimeMs = SrcProTimeMs;
    SRC_TRACE(ACM_TRACE_INFO, "SRC Create OK! In[%d] Out[%d] ProTimeMs[%d]", static_cast<int>(enInSampleRate),
              static_cast<int>(enOutSampleRate), static_cast<int>(SrcProTimeMs));
    return src;
}

// Channel c is read from sample c * ulInSampleNum; despite the i16 pointers, the handle's
// ulSampleBytes sets the sample width. The output pointer leads into the handle, so its samples
// last until the next call or AcmSrc_Del. Both output parameters are written only on success.
u32 AcmSrc_Process(void *acmSrcHandle, const i16 *pwInData, u32 ulInSampleNum, u32 enInChnNum, u32 enInSampleRate,
                   i16 **ppwOutData, u32 *pulOutMonoSampleNum, u32 enOutSampleRate)
{
    if (acmSrcHandle == nullptr) {
        SRC_NULL_TRACE("acmSrcHandle");
        return ACM_SRC_ERR_NULL;
    }
    if (pwInData == nullptr) {
        SRC_NULL_TRACE("pwInData");
        return ACM_SRC_ERR_NULL;
    }
    if (ppwOutData == nullptr) {
        SRC_NULL_TRACE("ppwOutData");
        return ACM_SRC_ERR_NULL;
    }
    if (pulOutMonoSampleNum == nullptr) {
        SRC_NULL_TRACE("pulOutMonoSampleNum");
        return ACM_SRC_ERR_NULL;
    }
    if (enInSampleRate > ACM_SRC_RATE_INDEX_MAX || enOutSampleRate > ACM_SRC_RATE_INDEX_MAX) {
        SRC_TRACE(ACM_TRACE_ERR, "Bad Sample Rate, SRC Proc Failed! InSampleRate[0x%x] OutSampleRate[0x%x]",
                  enInSampleRate, enOutSampleRate);
        return ACM_SRC_ERR_PARAM;
    }
    ACM_S_SRC *src = static_cast<ACM_S_SRC *>(acmSrcHandle);
    // Up to the channels the handle was made for.
    if (enInChnNum > src->ulChnNum) {
        SRC_TRACE(ACM_TRACE_ERR, "Bad ChnNum, Src Proc Failed! enInChnNum[0x%x]", enInChnNum);
        return ACM_SRC_ERR_PARAM;
    }
    // Rounds down twice: 44100 Hz counts 44 samples per ms, and with a limit of 40 ms a 48000 Hz
    // block may have up to 1967 samples. The divisor is at least 8.
    const u32 blockMs = ulInSampleNum / (kRateHz[enInSampleRate] / 1000);
    if (blockMs > src->SrcProTimeMs) {
        SRC_TRACE(ACM_TRACE_ERR, "Pro Time Out Of Range, Src Proc Failed! InDataTimsMs[%d] SrcProTimeMs[%d]",
                  static_cast<int>(blockMs), static_cast<int>(src->SrcProTimeMs));
        return ACM_SRC_ERR_PARAM;
    }
    // The output of every channel must fit the handle's buffer (high output
    // rates produce more than 64 ms at 48 kHz).
    const u64 maxOut = MaxOutSamples(ulInSampleNum, enInSampleRate, enOutSampleRate);
    // Tested before a converter runs, so a refused block leaves their state alone. For 480 samples
    // from 48000 to 192000 Hz, two 2-byte channels need 1920 * 2 * 2 = 7680 bytes.
    if (maxOut * enInChnNum * src->ulSampleBytes > OutBufBytes(src->ulChnNum, src->ulSampleBytes)) {
        SRC_TRACE(ACM_TRACE_ERR, "Out Buffer Too Small, Src Proc Failed! InSampleNum[%d] OutSampleNum[%d]",
                  static_cast<int>(ulInSampleNum), static_cast<int>(maxOut));
        return ACM_SRC_ERR_PARAM;
    }

    const u8 *in = reinterpret_cast<const u8 *>(pwInData);
    u8 *out = static_cast<u8 *>(src->pvOutBuf);
    u32 outCount = 0;
    // Counted in samples and advanced by what each channel really produced, which packs the
    // channels without gaps: after 320 samples of channel 0, channel 1 starts at sample 320.
    u64 outOffset = 0;
    for (u32 c = 0; c < enInChnNum; ++c) {
        if (src->apstSrcHandle[c] == nullptr) {
            SRC_TRACE(ACM_TRACE_ERR, "SRC Process Failed! pstSrcObj->apstSrcHandle is NULL");
            return ACM_SRC_ERR_PARAM;
        }
        int32_t produced = 0;
        const u32 ret = SRC_Process(static_cast<SRC_Obj *>(src->apstSrcHandle[c]),
                                    in + static_cast<u64>(c) * ulInSampleNum * src->ulSampleBytes,
                                    static_cast<int32_t>(ulInSampleNum), enInSampleRate,
                                    out + outOffset * src->ulSampleBytes, &produced, enOutSampleRate);
        if (ret != 0) {
            SRC_TRACE(ACM_TRACE_ERR,
                      "SRC Process Failed! InSampleNum[%d] InSampleRate[0x%x] OutSampleRate[0x%x] lRet[0x%x]",
                      static_cast<int>(ulInSampleNum), enInSampleRate, enOutSampleRate, ret);
            // Earlier channels have already consumed this block.
            return ACM_SRC_ERR_PROC;
        }
        // A negative count is taken as no output, so the offset cannot move back.
        outCount = produced > 0 ? static_cast<u32>(produced) : 0u;
        outOffset += outCount;
    }
    *ppwOutData = static_cast<i16 *>(src->pvOutBuf);
    *pulOutMonoSampleNum = outCount;
    return ACM_SRC_OK;
}

void AcmSrc_Del(void *acmSrcHandle)
{
    if (acmSrcHandle == nullptr) {
        SRC_NULL_TRACE("acmSrcHandle");
        return;
    }
    SrcRelease(static_cast<ACM_S_SRC *>(acmSrcHandle), "enChnNum");
}
