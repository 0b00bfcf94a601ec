/*
 * AcmFec (acm_fec.h): the XOR FEC encoder and decoder in caller-mode
 * memory of the registered allocator. A channel record is filled from the
 * caller's parameters, the library's channel memory allocated for it, and
 * the library object made over it. The first registration serves all.
 */
#include "acm_fec.h"

#include <stdarg.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "acm_nr_lib.h"
#include "acm_trace.h"
#include "aud_log.h"

// Wraps the FEC library's encoder and decoder as objects that a caller creates, feeds, controls
// and deletes. AcmFec_RegMemFunc has to come first, because until then AcmFec_Malloc returns null
// and every creation fails. Packets passed in go straight to the library; what it produces comes
// back through AcmFecDecOut or AcmFecEncOut, which forward it to the output function stored by the
// latest creation of that kind. An object owns its channel memory and library handle until its
// delete function releases them.
static_assert(sizeof(FECDEC_ChannelRecord) == ACM_FEC_DEC_RECORD_BYTES, "decoder channel record");
// The records are cleared by sizeof but state their size to the library through these constants,
// so the two must agree.
static_assert(sizeof(FECENC_ChannelRecord) == ACM_FEC_ENC_RECORD_BYTES, "encoder channel record");
static_assert(sizeof(FECENC_Status) == sizeof(AcmFecEncStatus), "encoder status");

namespace {

// Atomic because allocation, freeing and tracing read these pointers without taking the
// registration lock.
std::atomic<AcmMallocFn> m_pfnAcmFecMalloc{nullptr};
std::atomic<AcmFreeFn> m_pfnAcmFecFree{nullptr};
std::atomic<AcmTraceFn> m_pfAcmFecTrace{nullptr};
// All levels start switched off, so nothing is traced until AcmFec_SetDebugCmd turns a level on.
std::atomic<u32> m_abAcmFecTraceOn[ACM_TRACE_LEVELS] = {{0}, {0}, {0}};
std::mutex g_acmFecRegLock; // orders the one registration
// The library delivers through the output of its latest creation, per kind:
// these are the callers' outputs of the latest creation.
std::atomic<AcmFecOutFn> g_acmFecDecOut{nullptr};
std::atomic<AcmFecOutFn> g_acmFecEncOut{nullptr};

// The library's outputs, handing each packet to the caller's.
i32 AcmFecDecOut(const u8 *packet, u16 length, u16 channel, u32 flag)
{
    // Loaded once into a local, so the pointer tested is also the one called, even if another
    // creation stores a new output in between.
    const AcmFecOutFn fn = g_acmFecDecOut.load(std::memory_order_acquire);
    return fn != nullptr ? static_cast<i32>(fn(packet, length, channel, flag)) : -1;
}

// The library's encoder output has no flag, but both kinds share one caller type that expects it,
// so 0 is passed.
i32 AcmFecEncOut(const u8 *packet, u16 length, u16 channel)
{
    const AcmFecOutFn fn = g_acmFecEncOut.load(std::memory_order_acquire);
    return fn != nullptr ? static_cast<i32>(fn(packet, length, channel, 0)) : -1;
}

// A macro rather than a function, so that file and line are those of the place that traces.
#define FEC_TRACE(level, ...) AcmFecTracePrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define FEC_NULL_TRACE(name) FEC_TRACE(ACM_TRACE_ERR, "Check pointer Failed ! %s is NULL ~!", name)

}  // namespace

void AcmFecTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    // The range test must come first, as level indexes the array. A relaxed load is enough because
    // the switch guards no other data.
    if (level >= ACM_TRACE_LEVELS || m_abAcmFecTraceOn[level].load(std::memory_order_relaxed) == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    AcmTraceLine(m_pfAcmFecTrace.load(std::memory_order_acquire), level, "ACM_FEC", file, line, format, args);
    va_end(args);
}

u32 AcmFec_SetDebugCmd(u32 level, u32 on)
{
    if (level >= ACM_TRACE_LEVELS) {
        FEC_TRACE(ACM_TRACE_ERR, "Invalid Trace CMD, enType[0x%x]", level);
        return ACM_FEC_ERR_NULL;
    }
    // Any non-zero value switches the level on, since the trace only compares it with 0.
    m_abAcmFecTraceOn[level].store(on, std::memory_order_relaxed);
    return ACM_FEC_OK;
}

// Accepts one complete set of three functions. The arguments are tested before anything is stored,
// so a refused call does not use up the single registration.
u32 AcmFec_RegMemFunc(AcmMallocFn pfnMalloc, AcmFreeFn pfnFree, AcmTraceFn pfDebugFunc)
{
    if (pfnMalloc == nullptr) {
        FEC_NULL_TRACE("pfnMalloc");
        return ACM_FEC_ERR_PARAM;
    }
    if (pfnFree == nullptr) {
        FEC_NULL_TRACE("pfnFree");
        return ACM_FEC_ERR_PARAM;
    }
    if (pfDebugFunc == nullptr) {
        FEC_NULL_TRACE("pfDebugFunc");
        return ACM_FEC_ERR_PARAM;
    }
    {
        // Makes the test and the three stores one step: of two callers arriving together, one
        // registers and the other gets the error.
        std::lock_guard<std::mutex> lock(g_acmFecRegLock);
        // Nothing in here sets the pointers back to null, so a registration stays for good.
        if (m_pfnAcmFecMalloc.load() != nullptr || m_pfnAcmFecFree.load() != nullptr ||
            m_pfAcmFecTrace.load() != nullptr) {
            FEC_TRACE(ACM_TRACE_ERR, "Fec Mem Pro Func Has Reg!!!!!!");
            return ACM_FEC_ERR_NULL;
        }
        m_pfnAcmFecFree.store(pfnFree, std::memory_order_release);
        m_pfAcmFecTrace.store(pfDebugFunc, std::memory_order_release);
        // Stored last with release order: a thread that sees the allocation function through the
        // acquire load in AcmFec_Malloc also sees the matching free and trace functions.
        m_pfnAcmFecMalloc.store(pfnMalloc, std::memory_order_release);
    }
    FEC_TRACE(ACM_TRACE_INFO, "ACM FEC RegMem Success! ");
    return ACM_FEC_OK;
}

void *AcmFec_Malloc(u32 size)
{
    const AcmMallocFn fn = m_pfnAcmFecMalloc.load(std::memory_order_acquire);
    if (fn == nullptr) {
        FEC_TRACE(ACM_TRACE_ERR, "ACM FEC Malloc Func Is Null, Malloc Failed!");
        return nullptr;
    }
    // A length of 0 is refused rather than passed on, so a channel length query that yields 0
    // makes the creation fail.
    if (size == 0) {
        FEC_TRACE(ACM_TRACE_ERR, "ACM FEC Malloc Failed! ulMemLen[%d]", static_cast<int>(size));
        return nullptr;
    }
    return fn(size);
}

// A null pointer is traced as a warning and otherwise ignored. Before registration there is no
// function to call, and the memory is left alone.
void AcmFec_Free(void *mem)
{
    if (mem == nullptr) {
        FEC_TRACE(ACM_TRACE_WARN, "pvMem Is Null, can't Free!!!");
        return;
    }
    const AcmFreeFn fn = m_pfnAcmFecFree.load(std::memory_order_acquire);
    if (fn == nullptr) {
        FEC_TRACE(ACM_TRACE_ERR, "ACM FEC Free Func Is Null, Free Failed!");
        return;
    }
    fn(mem);
}

/* ---- decoder ---- */

u32 AcmFec_SetDecParam(const AcmFecDecParam *params, void *channelRecord)
{
    if (params == nullptr) {
        FEC_NULL_TRACE("pstAcmFecDecParams");
        // Null arguments give all bits set and a failed allocation gives 1; AcmFec_DecCreate only
        // compares the result with 0.
        return static_cast<u32>(-1);
    }
    if (channelRecord == nullptr) {
        FEC_NULL_TRACE("pstFecDecParams");
        return 0xFFFFFFFFu;
    }
    FECDEC_ChannelRecord *record = static_cast<FECDEC_ChannelRecord *>(channelRecord);
    memset(record, 0, sizeof(*record));
    record->size = ACM_FEC_DEC_RECORD_BYTES;
    record->maxPktLen = params->maxPktLen;
    record->channel = params->channel;
    record->fecPt = params->fecPt;
    record->mediaPt = params->mediaPt;
    // The slot counts are fixed here and cannot be chosen through the parameters.
    record->mediaSlots = ACM_FEC_MEDIA_SLOTS;
    record->fecSlots = ACM_FEC_FEC_SLOTS;
    // The library gets the forwarding function, not the caller's, because the two have different
    // types.
    record->output = AcmFecDecOut;
    record->enable = params->enable;
    record->memMode = ACM_FEC_MEM_MODE_CALLER;
    // The length is computed from the record itself, so the fields above must be filled before
    // this call. The memory allocated next belongs to whoever passed the record in.
    record->memLen = FEC_GetDecChannelLength(record);
    record->memory = AcmFec_Malloc(record->memLen);
    if (record->memory == nullptr) {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "AcmFec_Malloc for Fec Dec Manual failed!!!");
        return 1;
    }
    return 0;
}

// Returns an object that owns its channel memory, or null with everything allocated so far
// released again. The library object is made last, so only the two allocations ever need undoing.
AcmFecDecObj *AcmFec_DecCreate(const AcmFecDecParam *params)
{
    if (params == nullptr) {
        FEC_NULL_TRACE("pstAcmFecDecParams");
        return nullptr;
    }
    if (params->pfnOutRtpPktData == nullptr) {
        FEC_NULL_TRACE("pstAcmFecDecParams->pfnOutRtpPktData");
        return nullptr;
    }
    FEC_TRACE(ACM_TRACE_INFO, "AcmFec_DecCreate Entry");
    // Lives on the stack for the creation only; the memory pointer and length needed later are
    // copied into the object at the end.
    FECDEC_ChannelRecord record;
    if (AcmFec_SetDecParam(params, &record) != 0) {
        FEC_TRACE(ACM_TRACE_ERR, "Set Dec Param failed!!!");
        return nullptr;
    }
    AcmFecDecObj *obj = static_cast<AcmFecDecObj *>(AcmFec_Malloc(sizeof(AcmFecDecObj)));
    if (obj == nullptr) {
        FEC_TRACE(ACM_TRACE_ERR, "AcmFec_Malloc Fec Dec Obj failed");
        AcmFec_Free(record.memory);
        return nullptr;
    }
    u32 error = 0;
    // Stored before the library object exists, so packets it delivers from its first moment on
    // find the caller's output.
    g_acmFecDecOut.store(params->pfnOutRtpPktData, std::memory_order_release);
    FEC_Obj *handle = FECDEC_Create(&record, &error);
    if (handle == nullptr) {
        // The object has not been filled yet, so the channel memory is released through the record
        // and not through obj->pvMem.
        AcmFec_Free(obj);
        AcmFec_Free(record.memory);
        FEC_TRACE(ACM_TRACE_ERR, "FECDEC_Create() failed, ErrCode<%#x>", error);
        return nullptr;
    }
    // The allocation may hold anything, so it is cleared before the fields are set.
    memset(obj, 0, sizeof(*obj));
    obj->status = params->enable;
    // Keeps the code the library wrote during creation, even though the creation succeeded.
    obj->words[0] = error;
    obj->pfnOutRtpPktData = params->pfnOutRtpPktData;
    obj->pvMem = record.memory;
    obj->memLen = record.memLen;
    obj->pstFecDecHandle = handle;
    FEC_TRACE(ACM_TRACE_INFO, "AcmFec_DecCreate Succ...");
    return obj;
}

// Hands one packet to the library and returns only a status; any packet the library delivers goes
// through AcmFecDecOut.
u32 AcmFec_DecDecode(AcmFecDecObj *obj, const u8 *data, u32 size)
{
    if (obj == nullptr) {
        FEC_NULL_TRACE("pstAcmFecDecHndl");
        return ACM_FEC_ERR_NULL;
    }
    if (data == nullptr) {
        FEC_NULL_TRACE("pcInData");
        return ACM_FEC_ERR_NULL;
    }
    if (obj->pstFecDecHandle == nullptr) {
        FEC_NULL_TRACE("pstFecDecObj->pstFecDecHandle");
        return ACM_FEC_ERR_NULL;
    }
    // The library takes a 16-bit length. Without this test 65536 would be cut to 0 and 65537 to 1.
    if (size > 0xFFFFu) {
        FEC_TRACE(ACM_TRACE_ERR, "FEC_Decode() refused, ulSize<%u>", size);
        return ACM_FEC_ERR_PARAM;
    }
    u32 error = 0;
    const u32 ret = FEC_Decode(static_cast<FEC_Obj *>(obj->pstFecDecHandle), data, static_cast<u16>(size), &error);
    if (ret != 0) {
        FEC_TRACE(ACM_TRACE_ERR, "FEC_Decode() failed! lRet<%#x> enErrorCode<%#x>", ret, error);
        return ACM_FEC_ERR_LIB;
    }
    return ACM_FEC_OK;
}

// status is the output for a get and the input for a set.
u32 AcmFec_DecCtrl(AcmFecDecObj *obj, u32 command, u32 *status)
{
    if (obj == nullptr) {
        FEC_NULL_TRACE("pstAcmFecDecHndl");
        return ACM_FEC_ERR_NULL;
    }
    if (status == nullptr) {
        FEC_NULL_TRACE("pstAcmFecStatus");
        return ACM_FEC_ERR_NULL;
    }
    if (obj->pstFecDecHandle == nullptr) {
        FEC_NULL_TRACE("pstFecDecObj->pstFecDecHandle");
        return ACM_FEC_ERR_NULL;
    }
    FEC_Obj *handle = static_cast<FEC_Obj *>(obj->pstFecDecHandle);
    u32 ret;
    if (command == ACM_FEC_CMD_GET) {
        // The library writes to a local, so the caller's value stays as it was when the get fails.
        u32 out = 0;
        ret = FECDEC_Control(handle, ACM_FEC_CMD_GET, &out);
        if (ret == 0) {
            *status = out;
        }
    } else if (command == ACM_FEC_CMD_SET) {
        u32 in = *status;
        ret = FECDEC_Control(handle, ACM_FEC_CMD_SET, &in);
        // The object's copy follows only after the library has accepted the value, so a refused
        // set does not change it.
        if (ret == 0) {
            obj->status = *status;
        }
    } else {
        FEC_TRACE(ACM_TRACE_ERR, "Invalid Cmd<%#x>", command);
        return ACM_FEC_ERR_PARAM;
    }
    if (ret != 0) {
        FEC_TRACE(ACM_TRACE_ERR, "FECDEC_Control() failed! lRet<%#x>", ret);
        return ACM_FEC_ERR_LIB;
    }
    return ACM_FEC_OK;
}

// Releases everything even if the library reports a failure, so obj must not be used again after
// ACM_FEC_ERR_LIB either. The two null errors return before anything is released.
u32 AcmFec_DecDel(AcmFecDecObj *obj)
{
    FEC_TRACE(ACM_TRACE_INFO, "FECDEC_Delete() Entry...");
    if (obj == nullptr) {
        FEC_NULL_TRACE("pstAcmFecDecHndl");
        return ACM_FEC_ERR_NULL;
    }
    if (obj->pstFecDecHandle == nullptr) {
        FEC_NULL_TRACE("pstFecDecObj->pstFecDecHandle");
        return ACM_FEC_ERR_NULL;
    }
    // The library object was made over the memory in pvMem, so it has to be deleted before that
    // memory goes. Its result is held back until the releases are done.
    const u32 ret = FECDEC_Delete(static_cast<FEC_Obj *>(obj->pstFecDecHandle));
    // Must precede the release of obj, from which the pointer is read.
    AcmFec_Free(obj->pvMem);
    AcmFec_Free(obj);
    if (ret != 0) {
        FEC_TRACE(ACM_TRACE_ERR, "FECDEC_Delete() failed! lRet<%#x>", ret);
        return ACM_FEC_ERR_LIB;
    }
    FEC_TRACE(ACM_TRACE_INFO, "FECDEC_Delete() Succ...");
    return ACM_FEC_OK;
}

/* ---- encoder ---- */

u32 AcmFec_SetEncParam(const AcmFecEncParam *params, void *channelRecord)
{
    if (params == nullptr) {
        FEC_NULL_TRACE("pstAcmFecEncParams");
        return 0;
    }
    if (params->pfnOutRtpPktData == nullptr) {
        FEC_NULL_TRACE("pstAcmFecEncParams->pfnOutRtpPktData");
        return 0;
    }
    if (channelRecord == nullptr) {
        FEC_NULL_TRACE("pstFecEncParams");
        return 0;
    }
    FECENC_ChannelRecord *record = static_cast<FECENC_ChannelRecord *>(channelRecord);
    memset(record, 0, sizeof(*record));
    record->size = ACM_FEC_ENC_RECORD_BYTES;
    record->maxPktLen = params->maxPktLen;
    record->channel = params->channel;
    record->fecPt = params->fecPt;
    record->mediaPt = params->mediaPt;
    // The group size is fixed, and AcmFec_EncCreate copies it from here into obj->groupSize.
    record->cacheDepth = ACM_FEC_GROUP_SIZE;
    record->enable = params->mode;
    record->makeMode = params->makeMode;
    record->output = AcmFecEncOut;
    record->memMode = ACM_FEC_MEM_MODE_CALLER;
    // As for the decoder, the length depends on the filled record, so a field set after this line
    // would not be counted in it.
    record->memLen = FEC_GetEncChannelLength(record);
    record->memory = AcmFec_Malloc(record->memLen);
    if (record->memory == nullptr) {
        FEC_TRACE(ACM_TRACE_ERR, "Malloc Failed, Size<%u>", record->memLen);
        return 1;
    }
    return 0;
}

// Goes through the same stages as AcmFec_DecCreate and unwinds them the same way, so a null result
// leaves no allocation behind.
AcmFecEncObj *AcmFec_EncCreate(const AcmFecEncParam *params)
{
    FEC_TRACE(ACM_TRACE_INFO, "AcmFec_EncCreate Entry");
    // Without parameters or an output there is no encoder to make (the
    // object would be filled from them).
    if (params == nullptr || params->pfnOutRtpPktData == nullptr) {
        FEC_NULL_TRACE(params == nullptr ? "pstAcmFecEncParams" : "pstAcmFecEncParams->pfnOutRtpPktData");
        return nullptr;
    }
    FECENC_ChannelRecord record;
    memset(&record, 0, sizeof(record));
    const u32 ret = AcmFec_SetEncParam(params, &record);
    if (ret != 0) {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Set Enc Param Failed, ret[%d]", static_cast<int>(ret));
        return nullptr;
    }
    AcmFecEncObj *obj = static_cast<AcmFecEncObj *>(AcmFec_Malloc(sizeof(AcmFecEncObj)));
    if (obj == nullptr) {
        FEC_TRACE(ACM_TRACE_ERR, "AcmFec_Malloc for Fec Enc Obj failed");
        AcmFec_Free(record.memory);
        return nullptr;
    }
    u32 error = 0;
    // Has to be in place before FECENC_Create, as AcmFecEncOut answers -1 while no output is
    // stored.
    g_acmFecEncOut.store(params->pfnOutRtpPktData, std::memory_order_release);
    FEC_Obj *handle = FECENC_Create(&record, &error);
    if (handle == nullptr) {
        AcmFec_Free(obj);
        AcmFec_Free(record.memory);
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "FECENC_Create() failed, ErrCode<%#x>", error);
        return nullptr;
    }
    // Clears the raw allocation; the assignments below would be lost if this came after them.
    memset(obj, 0, sizeof(*obj));
    obj->mode = params->mode;
    obj->words[0] = error;
    obj->groupSize = record.cacheDepth;
    obj->makeMode = params->makeMode;
    obj->pfnOutRtpPktData = params->pfnOutRtpPktData;
    obj->pvMem = record.memory;
    obj->memLen = record.memLen;
    obj->pstFecEncHandle = handle;
    FEC_TRACE(ACM_TRACE_INFO, "AcmFec_EncCreate Succ...");
    return obj;
}

// The return value covers only the library call. Packets leave through AcmFecEncOut to the stored
// output function.
u32 AcmFec_EncEncode(AcmFecEncObj *obj, const u8 *data, u32 size)
{
    if (obj == nullptr) {
        FEC_NULL_TRACE("pstAcmFecEncHndl");
        return ACM_FEC_ERR_NULL;
    }
    if (data == nullptr) {
        FEC_NULL_TRACE("pcInData");
        return ACM_FEC_ERR_NULL;
    }
    if (obj->pstFecEncHandle == nullptr) {
        FEC_NULL_TRACE("pstFecEncObj->pstFecEncHandle");
        return ACM_FEC_ERR_NULL;
    }
    // The cast to 16 bits below keeps the value only up to 65535.
    if (size > 0xFFFFu) {
        FEC_TRACE(ACM_TRACE_ERR, "FEC_Encode() refused, ulSize<%u>", size);
        return ACM_FEC_ERR_PARAM;
    }
    u32 error = 0;
    const u32 ret = FEC_Encode(static_cast<FEC_Obj *>(obj->pstFecEncHandle), data, static_cast<u16>(size), &error);
    if (ret != 0) {
        FEC_TRACE(ACM_TRACE_ERR, "FEC_Encode() failed! lRet<%#x>, ErrCode<%#x>", ret, error);
        return ACM_FEC_ERR_LIB;
    }
    return ACM_FEC_OK;
}

u32 AcmFec_EncCtrl(AcmFecEncObj *obj, u32 command, AcmFecEncStatus *status)
{
    if (obj == nullptr) {
        FEC_NULL_TRACE("pstAcmFecEncHndl");
        return ACM_FEC_ERR_NULL;
    }
    if (status == nullptr) {
        FEC_NULL_TRACE("pstAcmFecStatus");
        return ACM_FEC_ERR_NULL;
    }
    // Applies to both commands, so makeMode has to hold a valid value before a get as well.
    if (status->makeMode > ACM_FEC_MAKE_MODE_MAX) {
        FEC_TRACE(ACM_TRACE_ERR, "invalid MakeMode<%#x>", status->makeMode);
        return ACM_FEC_ERR_PARAM;
    }
    // After this test whatever is not ACM_FEC_CMD_GET takes the set branch, so a new command below
    // ACM_FEC_CMD_SET would be treated as a set.
    if (command > ACM_FEC_CMD_SET) {
        FEC_TRACE(ACM_TRACE_ERR, "invalid enFecCmd<%#x>", command);
        return ACM_FEC_ERR_PARAM;
    }
    if (obj->pstFecEncHandle == nullptr) {
        FEC_NULL_TRACE("pstFecEncObj->pstFecEncHandle");
        return ACM_FEC_ERR_NULL;
    }
    FEC_Obj *handle = static_cast<FEC_Obj *>(obj->pstFecEncHandle);
    u32 ret;
    if (command == ACM_FEC_CMD_GET) {
        FECENC_Status out = {0, 0};
        ret = FECENC_Control(handle, ACM_FEC_CMD_GET, &out);
        // Both fields are copied together and only on success, so the caller never sees a partly
        // updated status.
        if (ret == 0) {
            status->mode = out.enable;
            status->makeMode = out.makeMode;
        }
    } else {
        FECENC_Status in = {status->mode, status->makeMode};
        ret = FECENC_Control(handle, ACM_FEC_CMD_SET, &in);
        // mode and makeMode in the object record the last setting the library accepted.
        if (ret == 0) {
            obj->mode = status->mode;
            obj->makeMode = status->makeMode;
        }
    }
    if (ret != 0) {
        FEC_TRACE(ACM_TRACE_ERR, "FECENC_Control() failed! lRet<%#x>", ret);
        return ACM_FEC_ERR_LIB;
    }
    return ACM_FEC_OK;
}

// Ends the life of obj whatever the library answers, once both null tests have passed;
// ACM_FEC_ERR_LIB does not mean the call can be repeated.
u32 AcmFec_EncDel(AcmFecEncObj *obj)
{
    FEC_TRACE(ACM_TRACE_INFO, "FECENC_Delete() Entry...");
    if (obj == nullptr) {
        FEC_NULL_TRACE("pstAcmFecEncHndl");
        return ACM_FEC_ERR_NULL;
    }
    if (obj->pstFecEncHandle == nullptr) {
        FEC_NULL_TRACE("pstFecEncObj->pstFecEncHandle");
        return ACM_FEC_ERR_NULL;
    }
    // Comes before the releases because the handle works in the memory at obj->pvMem.
    const u32 ret = FECENC_Delete(static_cast<FEC_Obj *>(obj->pstFecEncHandle));
    AcmFec_Free(obj->pvMem);
    AcmFec_Free(obj);
    if (ret != 0) {
        FEC_TRACE(ACM_TRACE_ERR, "FECENC_Delete() failed! lRet<%#x>", ret);
        return ACM_FEC_ERR_LIB;
    }
    FEC_TRACE(ACM_TRACE_INFO, "FECENC_Delete() Succ...");
    return ACM_FEC_OK;
}
