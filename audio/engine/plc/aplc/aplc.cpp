/*
 * APLC interface and its algorithm-object layer: memory records, creation
 * in the caller's or APLC's memory, initialisation and the entry points.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "aplc_internal.h"

namespace {

// Record 0 is the AplcObj itself, record 1 the work memory and record 2 the transform memory.
// APLC_ALG_create and APlc_algAlloc rely on this order when they pass bases on to APlc_algInit.
constexpr u32 kNumRecs = 3;
constexpr u32 kAlign = 8;
constexpr u32 kSpace = 17;
constexpr u32 kAttrs = 1;
// Leading values that a codec table must show before APlc_algInit accepts it: entry 0 for G.719,
// entry 1 for G.722.1C, where either of two values will do.
constexpr i16 kG719TableFirst = 27;
constexpr i16 kG7221CTableSecond[2] = {133, 43};
// AAC-LD instances are sized for the longer frame, so the frame length can
// change in place.
constexpr u16 kAacLdMaxFrame = 512;

typedef struct {
    u32 size;
    u32 alignment;
    u32 space;
    u32 attrs;
    void *base;
} APLC_MEMREC;

// Reached through the fxns table from APLC_Apply, which has already checked the handle, the output
// pointers and the flag. The mode fixed at creation picks the algorithm.
u32 APlc_Dispatch(AplcObj *obj, u32 flag, const void *input, u16 inputLen, i16 *output, u16 *outputLen)
{
    switch (obj->emMode) {
    case APLC_MODE_PCM:
        return APlc_QZ_apply_pcm(obj, flag, input, inputLen, output, outputLen);
    case APLC_MODE_G722: {
        // uwFrameLen is the length of one band here, so a good frame carries 2 * f values: the low
        // band in the first f, the high band in the next f. With a 320-sample frame f is 160 and
        // the high band starts at low + 160.
        const u16 f = obj->uwFrameLen;
        if (flag == APLC_FRAME_GOOD && input != nullptr && inputLen != 2 * f) {
            return APLC_ERR_LENGTH;
        }
        const i16 *low = static_cast<const i16 *>(input);
        // Both band pointers are null for a lost frame, whatever input was passed, and also for a
        // good flag without input; the flag itself goes on unchanged.
        const bool good = flag == APLC_FRAME_GOOD && low != nullptr;
        return APlc_QZ_apply_g722(obj, flag, good ? low : nullptr, good ? low + f : nullptr, f, output, outputLen);
    }
    case APLC_MODE_AACLD:
    case APLC_MODE_G719:
    case APLC_MODE_G7221C:
    case APLC_MODE_LDT:
        return APlc_QZ_apply_imdct(obj, flag, input, inputLen, output, outputLen);
    default:
        return APLC_ERR_MODE;
    }
}

// Shared by every instance; the G.722 slots are written by its initialisation.
APLC_IAPLC APlc_QZ_IAPlc = {&APlc_QZ_IAPlc, APlc_Dispatch, nullptr, nullptr};

// Gatekeeper for every size calculation: LayoutFor uses the rate's table row without a null check,
// so this must succeed first. The upper bound on mode also means that only APLC_MODE_LDT can reach
// the default branch.
u32 CheckMode(u32 mode, u16 frameLen, u32 rate)
{
    if (mode > APLC_MODE_LDT) {
        return APLC_ERR_MODE;
    }
    const APLC_EPP *row = APlc_EppRow(rate);
    switch (mode) {
    case APLC_MODE_PCM:
        if (row == nullptr) {
            return APLC_ERR_RATE;
        }
        // At most 30 ms per frame: a row with 16 samples per ms allows lengths from 1 to 480.
        if (frameLen == 0 || frameLen > 30u * row->uwSamplesPerMs) {
            return APLC_ERR_LENGTH;
        }
        return APLC_OK;
    case APLC_MODE_G722:
        if (rate != 16000) {
            return APLC_ERR_RATE;
        }
        // The length must be even because CoreFrame halves it into two bands; the longest, 480,
        // gives 240 samples per band.
        return frameLen == 0 || frameLen > 480 || (frameLen & 1) != 0 ? APLC_ERR_LENGTH : APLC_OK;
    case APLC_MODE_AACLD:
        if (rate != 48000) {
            return APLC_ERR_RATE;
        }
        return frameLen == 480 || frameLen == 512 ? APLC_OK : APLC_ERR_LENGTH;
    case APLC_MODE_G719:
        if (rate != 48000) {
            return APLC_ERR_RATE;
        }
        return frameLen == 960 ? APLC_OK : APLC_ERR_LENGTH;
    case APLC_MODE_G7221C:
        if (rate != 16000 && rate != 32000) {
            return APLC_ERR_RATE;
        }
        return frameLen == 320 || frameLen == 640 ? APLC_OK : APLC_ERR_LENGTH;
    default:
        if (rate != 48000 && rate != 32000 && rate != 16000) {
            return APLC_ERR_RATE;
        }
        return frameLen == 512 || frameLen == 1024 ? APLC_OK : APLC_ERR_LENGTH;
    }
}

// G.722 is processed as two bands, each at half the 16000 Hz input rate, so table lookups and the
// stored object rate use 8000. Other modes keep the caller's rate.
u32 CoreRate(u32 mode, u32 rate)
{
    return mode == APLC_MODE_G722 ? 8000u : rate;
}

// Samples per band for G.722, so 320 becomes 160; the full frame length otherwise. SetFrameLen and
// APLC_Control depend on knowing which of the two the object holds.
u16 CoreFrame(u32 mode, u16 frameLen)
{
    return mode == APLC_MODE_G722 ? static_cast<u16>(frameLen / 2) : frameLen;
}

u32 APlc_algNumAlloc(void)
{
    return kNumRecs;
}

// Works out the sizes and, for caller-supplied memory, checks and clears it; nothing is allocated
// here. *count is written only on success and tells APLC_ALG_create how many records to allocate.
u32 APlc_algAlloc(const APLC_PARAMS *params, APLC_MEMREC *recs, u32 *count)
{
    APLC_LAYOUT layout;
    u32 transform = 0;
    u32 ret = APlc_Layout(params->emCodecPT, params->uwFrameLen, params->udwWorkingRate, &layout, &transform);
    if (ret != APLC_OK) {
        return ret;
    }
    for (u32 i = 0; i < kNumRecs; ++i) {
        recs[i].alignment = kAlign;
        recs[i].space = kSpace;
        recs[i].attrs = kAttrs;
        // Null bases let FreeRecs run after a partial allocation, and leave recs[2].base null as
        // the transform pointer in modes that need no transform memory.
        recs[i].base = nullptr;
        recs[i].size = 0;
    }
    recs[0].size = sizeof(AplcObj);
    if (params->emAllocMemMode == APLC_MEM_BY_CALLER) {
        if (params->pWorkingMemBase == nullptr || (transform != 0 && params->pIMDCTMemBase == nullptr)) {
            return APLC_ERR_NULL;
        }
        // The sizes must match exactly, larger buffers are refused too, so callers should pass on
        // what APLC_GetWorkingMemSize returned for the same mode, length and rate.
        if (params->uwAllocalMemSizeByManual != layout.bytes ||
            (transform != 0 && params->sdwIMDCTMemBaseLen != static_cast<i32>(transform))) {
            return APLC_ERR_MEM_SIZE;
        }
        // Gives caller memory the same all-zero start that calloc gives to APLC's own, since
        // APlc_algInit doesn't clear it.
        memset(params->pWorkingMemBase, 0, layout.bytes);
        if (transform != 0) {
            memset(params->pIMDCTMemBase, 0, transform);
        }
        *count = 1;
        return APLC_OK;
    }
    if (params->emAllocMemMode != APLC_MEM_BY_APLC) {
        return APLC_ERR_ALLOC_MODE;
    }
    recs[1].size = layout.bytes;
    recs[2].size = transform;
    *count = transform != 0 ? 3u : 2u;
    return APLC_OK;
}

// Fills in a zeroed object and carves the work memory into its buffers. It sets only the fields
// that start non-zero or depend on the parameters, so both callers must clear the object and both
// memories first. It frees nothing on failure; that is left to the caller.
u32 APlc_algInit(AplcObj *obj, const APLC_PARAMS *params, void *work, void *transform)
{
    const u32 mode = params->emCodecPT;
    APLC_LAYOUT layout;
    u32 transformBytes = 0;
    const u32 ret = APlc_Layout(mode, params->uwFrameLen, params->udwWorkingRate, &layout, &transformBytes);
    if (ret != APLC_OK) {
        return ret;
    }
    obj->udwValidTag = APLC_VALID_TAG;
    obj->emMode = mode;
    obj->udwRate = CoreRate(mode, params->udwWorkingRate);
    obj->uwFrameLen = CoreFrame(mode, params->uwFrameLen);
    obj->uwSubFrames = params->uwSubFrames;
    obj->uwCallSamples = obj->uwFrameLen;
    obj->emAllocMode = params->emAllocMemMode;
    obj->pEpp = APlc_EppRow(obj->udwRate);
    obj->pWork = work;
    obj->pTransform = transform;
    // The carving below must take the same pieces as the sum in LayoutFor, or the last buffers run
    // past the block. The i64 array comes first so that the i16 buffers behind it can't upset its
    // alignment; the base itself must therefore be aligned for i64.
    u8 *at = static_cast<u8 *>(work);
    obj->pCorr = reinterpret_cast<i64 *>(at);
    at += APLC_CORR_LEN * sizeof(i64);
    i16 *s = reinterpret_cast<i16 *>(at);
    obj->pHist = s;
    obj->udwHistLen = layout.hist;
    s += layout.hist;
    obj->pDec = s;
    s += APLC_DEC_LEN;
    obj->pPitchBuf = s;
    s += layout.pitch;
    obj->pSynth = s;
    obj->udwSynthLen = layout.synth;
    s += layout.synth;
    obj->pFrame = s;
    obj->udwFrameBufLen = layout.frame;
    s += layout.frame;
    // The high band gets its own history, pitch and synthesis buffers, the last two sized like
    // those of the low band. In other modes these pointers stay null from the cleared object.
    if (mode == APLC_MODE_G722) {
        obj->pHbHist = s;
        obj->udwHbHistLen = layout.hbHist;
        s += layout.hbHist;
        obj->pHbPitchBuf = s;
        s += layout.pitch;
        obj->pHbSynth = s;
        for (u32 i = 0; i < 3; ++i) {
            obj->apvG722[i] = params->apvCodecRef[i];
        }
        // Shared by every instance: all G.722 instances take the same pair.
        APlc_QZ_IAPlc.g722Synth = reinterpret_cast<APLC_G722_SYNTH_FN>(params->apvCodecRef[1]);
        APlc_QZ_IAPlc.g722Lost = reinterpret_cast<APLC_G722_LOST_FN>(params->apvCodecRef[2]);
        obj->swDcPrevIn = 0;
        obj->swDcPrevOut = 0;
    }
    if (mode >= APLC_MODE_AACLD) {
        const u32 n = obj->uwFrameLen;
        if (mode == APLC_MODE_G719 || mode == APLC_MODE_G7221C) {
            // The table is kept by pointer and not copied, so the caller must keep it alive and
            // unchanged while the instance uses it.
            const i16 *table = static_cast<const i16 *>(params->apvCodecRef[3]);
            if (table == nullptr) {
                return APLC_ERR_NULL;
            }
            // The conditional binds last: G.719 compares entry 0 alone, while G.722.1C is refused
            // only when entry 1 matches neither accepted value. An entry 1 of 43 passes, for
            // instance, because the second comparison is false.
            if (mode == APLC_MODE_G719 ? table[0] != kG719TableFirst
                                       : table[1] != kG7221CTableSecond[0] && table[1] != kG7221CTableSecond[1]) {
                return APLC_ERR_CODEC_TABLE;
            }
            obj->pCodecTable = table;
        } else {
            // The built-in sine window lies behind the transform memory queue.
            i16 *window = reinterpret_cast<i16 *>(static_cast<i32 *>(transform) + APLC_TX_QUEUE_FRAMES * n);
            APlc_BuildSineWindow(window, n);
            obj->pCodecTable = window;
        }
    }
    // The search for a pitch starts from the shortest one the rate's row allows, so the pitch is
    // never zero before the first frame has been handled.
    obj->swPitch = static_cast<i16>(obj->pEpp->uwMinPitch);
    obj->swCurrPitch = obj->swPitch;
    obj->udwClass = 1;
    // PCM and G.722 start with a delay of one frame, the transform modes with two: 160 for a
    // 160-sample PCM frame, 960 for a 480-sample AAC-LD frame. For G.722 it is counted in samples
    // of one band.
    if (mode <= APLC_MODE_G722) {
        obj->uwOutDelay = obj->uwCallSamples;
        obj->udwPrevGood = 1;
    } else {
        obj->uwOutDelay = static_cast<u16>(2 * obj->uwFrameLen);
        obj->udwFrameHist = 15;
    }
    return APLC_OK;
}

void FreeRecs(APLC_MEMREC *recs, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        free(recs[i].base);
        recs[i].base = nullptr;
    }
}

// Allocates the records, then initialises the object in record 0. status must not be null here;
// APLC_Create supplies a local one when the caller gave none. Any failure releases everything
// allocated so far and returns null.
void *APLC_ALG_create(const APLC_PARAMS *params, u32 *status)
{
    APLC_MEMREC recs[kNumRecs];
    u32 count = 0;
    if (APlc_algNumAlloc() != kNumRecs) {
        *status = APLC_ERR_NO_MEMORY;
        return nullptr;
    }
    u32 ret = APlc_algAlloc(params, recs, &count);
    if (ret != APLC_OK) {
        *status = ret;
        return nullptr;
    }
    for (u32 i = 0; i < count; ++i) {
        if (recs[i].size == 0) {
            continue;
        }
        recs[i].base = calloc(1, recs[i].size);
        if (recs[i].base == nullptr) {
            FreeRecs(recs, count);
            *status = APLC_ERR_NO_MEMORY;
            return nullptr;
        }
    }
    AplcObj *obj = static_cast<AplcObj *>(recs[0].base);
    obj->fxns = &APlc_QZ_IAPlc;
    // In caller mode only record 0 was allocated, so recs[1] and recs[2] hold no memory and the
    // caller's pointers take their place.
    void *work = params->emAllocMemMode == APLC_MEM_BY_CALLER ? params->pWorkingMemBase : recs[1].base;
    void *transform = params->emAllocMemMode == APLC_MEM_BY_CALLER ? params->pIMDCTMemBase : recs[2].base;
    ret = APlc_algInit(obj, params, work, transform);
    if (ret != APLC_OK) {
        FreeRecs(recs, count);
        *status = ret;
        return nullptr;
    }
    *status = APLC_OK;
    return obj;
}

// The object is always APLC's own allocation, but the work and transform memory are freed only if
// APLC allocated them; otherwise they remain the caller's. A null transform pointer is harmless to
// free.
void APLC_ALG_delete(AplcObj *obj)
{
    if (obj->emAllocMode == APLC_MEM_BY_APLC) {
        free(obj->pWork);
        free(obj->pTransform);
    }
    obj->udwValidTag = 0;
    free(obj);
}

// A new AAC-LD frame length: the instance starts again in its own memory.
u32 SetFrameLen(AplcObj *obj, u16 frameLen)
{
    if (obj->emMode != APLC_MODE_AACLD) {
        return APLC_ERR_MODE;
    }
    APLC_LAYOUT layout;
    u32 transform = 0;
    // Checked before anything is touched, so a refused length leaves the running instance as it
    // was.
    u32 ret = APlc_Layout(obj->emMode, frameLen, obj->udwRate, &layout, &transform);
    if (ret != APLC_OK) {
        return ret;
    }
    APLC_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.udwSize = sizeof(params);
    params.udwWorkingRate = obj->udwRate;
    params.uwFrameLen = frameLen;
    params.uwSubFrames = obj->uwSubFrames;
    params.emCodecPT = obj->emMode;
    params.emAllocMemMode = obj->emAllocMode;
    // These pointers, the function table and the call count must be saved before the object is
    // cleared, as they can't be recovered afterwards. All history is lost, and the handle stays
    // valid because APlc_algInit sets the tag again.
    void *work = obj->pWork;
    void *memory = obj->pTransform;
    const u32 applies = obj->udwApplyCount;
    memset(work, 0, layout.bytes);
    memset(memory, 0, transform);
    const APLC_IAPLC *fxns = obj->fxns;
    memset(obj, 0, sizeof(*obj));
    obj->fxns = fxns;
    ret = APlc_algInit(obj, &params, work, memory);
    obj->udwApplyCount = applies;
    return ret;
}

// Tells a null handle from one whose tag doesn't match. The tag is read through the pointer, so
// the handle must at least point to readable memory.
u32 CheckHandle(const void *handle)
{
    if (handle == nullptr) {
        return APLC_ERR_NULL;
    }
    return static_cast<const AplcObj *>(handle)->udwValidTag == APLC_VALID_TAG ? APLC_OK : APLC_ERR_HANDLE;
}

}  // namespace

namespace {

// Computes buffer lengths in samples and the two block sizes in bytes. The comparisons of mode
// rely on the numeric order of the modes: PCM and G.722 first, then AAC-LD and the other transform
// modes.
void LayoutFor(u32 mode, u16 frameLen, u32 rate, APLC_LAYOUT *layout, u32 *transformBytes)
{
    const APLC_EPP *epp = APlc_EppRow(CoreRate(mode, rate));
    const u32 f = CoreFrame(mode, frameLen);
    const u32 k = epp->uwDecim;
    const u32 ms = epp->uwSamplesPerMs;
    const u32 frames = mode <= APLC_MODE_AACLD ? 2u : 3u;
    const u32 need = APLC_DEC_LEN * k;
    // History is a whole number of frames that covers the decimation buffer at full rate. If need
    // were 200 and f 80, two frames would give 160, too few, so 80 * (1 + 200 / 80) = 240 is
    // taken.
    layout->hist = frames * f < need ? f * (1 + need / f) : frames * f;
    layout->pitch = epp->uwMaxPitch;
    const bool transform = mode >= APLC_MODE_AACLD;
    layout->synth = transform ? 6 * f : 3 * f + 2 * ms;
    layout->frame = transform ? 2 * f : f;
    layout->hbHist = 0;
    if (mode == APLC_MODE_G722) {
        // 150: 1.25 times the longest pitch at 8000 Hz.
        layout->hbHist = 2 * f < 150 ? f * (1 + 150 / f) : 2 * f;
    }
    u32 samples = layout->hist + APLC_DEC_LEN + layout->pitch + layout->synth + layout->frame;
    if (mode == APLC_MODE_G722) {
        samples += layout->hbHist + layout->pitch + layout->synth;
    }
    layout->bytes = APLC_CORR_LEN * sizeof(i64) + samples * sizeof(i16);
    *transformBytes = 0;
    if (transform) {
        // AAC-LD and LDT need room for f window values behind the queue, where APlc_algInit builds
        // the sine window; the other two transform modes use the caller's table.
        const bool window = mode == APLC_MODE_AACLD || mode == APLC_MODE_LDT;
        *transformBytes = APLC_TX_QUEUE_FRAMES * f * sizeof(i32) + (window ? f * sizeof(i16) : 0);
    }
}

}  // namespace

// Sole source of memory sizes, used for the size query, for allocation and for carving, which
// keeps the three in step. It validates the parameters itself.
u32 APlc_Layout(u32 mode, u16 frameLen, u32 rate, APLC_LAYOUT *layout, u32 *transformBytes)
{
    const u32 ret = CheckMode(mode, frameLen, rate);
    if (ret != APLC_OK) {
        return ret;
    }
    LayoutFor(mode, frameLen, rate, layout, transformBytes);
    if (mode == APLC_MODE_AACLD && frameLen != kAacLdMaxFrame) {
        APLC_LAYOUT longest;
        // Only the block sizes are taken from the 512 layout; the individual buffer lengths stay
        // those of the requested frame. A 480 instance is thus carved more tightly inside a block
        // of the 512 size.
        LayoutFor(mode, kAacLdMaxFrame, rate, &longest, transformBytes);
        layout->bytes = longest.bytes;
    }
    // The work size is reported through a u16, so a larger layout is refused here instead of being
    // cut off by the cast in APLC_GetWorkingMemSize.
    return layout->bytes > 0xFFFFu ? APLC_ERR_LENGTH : APLC_OK;
}

// Gives the sizes that APLC_Create demands for caller-supplied memory. Both outputs are left
// untouched on error, and the transform size is 0 for PCM and G.722.
u32 APLC_GetWorkingMemSize(u32 mode, u16 frameLen, i16 subFrames, u32 rate, u16 *workingSize, u32 *transformSize)
{
    if (workingSize == nullptr || transformSize == nullptr) {
        return APLC_ERR_NULL;
    }
    if (subFrames != 1) {
        return APLC_ERR_SUBFRAMES;
    }
    if (frameLen == 0) {
        return APLC_ERR_LENGTH;
    }
    APLC_LAYOUT layout;
    u32 transform = 0;
    const u32 ret = APlc_Layout(mode, frameLen, rate, &layout, &transform);
    if (ret != APLC_OK) {
        return ret;
    }
    *workingSize = static_cast<u16>(layout.bytes);
    *transformSize = transform;
    return APLC_OK;
}

void *APLC_Create(const APLC_PARAMS *params, u32 *status)
{
    u32 ignored = 0;
    u32 *out = status != nullptr ? status : &ignored;
    if (params == nullptr) {
        *out = APLC_ERR_NULL;
        return nullptr;
    }
    if (params->uwSubFrames != 1) {
        *out = APLC_ERR_SUBFRAMES;
        return nullptr;
    }
    // Mode, rate and length are judged before the codec references, so a G.722 request with a
    // wrong rate reports the rate even if references are missing too. The G.719 and G.722.1C
    // tables are checked later, in APlc_algInit.
    u32 ret = CheckMode(params->emCodecPT, params->uwFrameLen, params->udwWorkingRate);
    if (ret == APLC_OK && params->emCodecPT == APLC_MODE_G722 &&
        (params->apvCodecRef[0] == nullptr || params->apvCodecRef[1] == nullptr || params->apvCodecRef[2] == nullptr)) {
        ret = APLC_ERR_NULL;
    }
    if (ret != APLC_OK) {
        *out = ret;
        return nullptr;
    }
    return APLC_ALG_create(params, out);
}

// A null input isn't refused here; it is handed on to the mode's algorithm together with the flag.
u32 APLC_Apply(void *handle, u32 frameFlag, const void *input, u16 inputLen, i16 *output, u16 *outputLen)
{
    const u32 ret = CheckHandle(handle);
    if (ret != APLC_OK) {
        return ret;
    }
    AplcObj *obj = static_cast<AplcObj *>(handle);
    if (obj->fxns == nullptr || obj->fxns->apply == nullptr || output == nullptr || outputLen == nullptr) {
        return APLC_ERR_NULL;
    }
    *outputLen = 0;
    // Counted before the flag is checked, so a call with an unknown flag still counts and reports
    // an output length of 0. Calls refused for a bad handle or null pointers don't count.
    ++obj->udwApplyCount;
    if (frameFlag != APLC_FRAME_GOOD && frameFlag != APLC_FRAME_LOST) {
        return APLC_ERR_FLAG;
    }
    return obj->fxns->apply(obj, frameFlag, input, inputLen, output, outputLen);
}

u32 APLC_Control(void *handle, u32 command, APLC_CONTROL *record)
{
    const u32 ret = CheckHandle(handle);
    if (ret != APLC_OK) {
        return ret;
    }
    if (record == nullptr) {
        return APLC_ERR_NULL;
    }
    AplcObj *obj = static_cast<AplcObj *>(handle);
    switch (command) {
    case APLC_CTRL_GET_PARAMS:
        // Turns the per-band G.722 values back into what the caller gave at creation: 8000 Hz and
        // 160 samples are reported as 16000 and 320.
        record->udwWorkingRate = obj->emMode == APLC_MODE_G722 ? 16000u : obj->udwRate;
        record->uwFrameLen = obj->emMode == APLC_MODE_G722 ? static_cast<u16>(2 * obj->uwFrameLen) : obj->uwFrameLen;
        record->uwSubFrames = obj->uwSubFrames;
        record->emCodecPT = obj->emMode;
        return APLC_OK;
    case APLC_CTRL_SET_FRAMELEN:
        // The new length is read from uwReqFrameLen, not from the uwFrameLen that the query fills
        // in.
        return SetFrameLen(obj, record->uwReqFrameLen);
    default:
        return APLC_ERR_COMMAND;
    }
}

u32 APLC_Delete(void *handle)
{
    const u32 ret = CheckHandle(handle);
    if (ret != APLC_OK) {
        return ret;
    }
    APLC_ALG_delete(static_cast<AplcObj *>(handle));
    return APLC_OK;
}

// The text lives in a static buffer that every call rewrites, so the caller must not free it. Null
// is returned if the text doesn't fit in 99 characters plus the terminator.
const char *APLC_GetVersion(void)
{
    static char text[100];
    const int n = snprintf(text, sizeof(text), "%s", APLC_VERSION_TEXT);
    return n > 0 && static_cast<size_t>(n) < sizeof(text) ? text : nullptr;
}
