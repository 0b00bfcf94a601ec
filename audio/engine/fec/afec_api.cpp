// The public functions: argument and kind checks, then the object layer.
#include <stdio.h>

#include "afec_internal.h"

namespace {

// The region sizes the module keeps stay below 65536 bytes.
bool RegionsFit(u32 l, u32 a, u32 b)
{
    // Each region is checked by itself, not their sum: 1600 * 40 = 64000 fits, 1600 * 41 = 65600
    // does not.
    return l * a < AFEC_REGION_LIMIT && l * b < AFEC_REGION_LIMIT;
}

IALG_Handle Alg(FEC_Obj *handle)
{
    // The cast relies on both object types starting with their table pointer, where IALG_Handle
    // expects fxns.
    return reinterpret_cast<IALG_Handle>(handle);
}

// The magic in a handle's table (0 without a table).
u32 KindOf(FEC_Obj *handle)
{
    const IALG_Fxns *fxns = Alg(handle)->fxns;
    if (fxns == nullptr) {
        return 0;
    }
    // Decoder tables are read through the encoder's table type too, so process and magic must sit
    // at the same place in both. The magic is 0 until the first init of that kind writes it.
    return reinterpret_cast<const AFecEnc_Fxns *>(fxns)->magic;
}

bool ProcessSlotSet(FEC_Obj *handle)
{
    // Reads the table without a null check, so call it only after KindOf has matched a magic.
    return reinterpret_cast<const AFecEnc_Fxns *>(Alg(handle)->fxns)->process != nullptr;
}

// Control and delete: null handle, then its kind.
u32 CheckHandle(FEC_Obj *handle, u32 magic)
{
    if (handle == nullptr) {
        return FEC_ERR_NULL;
    }
    // A handle without a table gives kind 0 and so ends as FEC_ERR_KIND.
    return KindOf(handle) == magic ? 0 : FEC_ERR_KIND;
}

}  // namespace

u32 FEC_GetEncChannelLength(const FECENC_ChannelRecord *record)
{
    if (record == nullptr) {
        return 0;
    }
    const u32 l = record->maxPktLen;
    const u32 d = record->cacheDepth;
    if (record->memMode == FEC_MEM_CALLER) {
        // The sum mirrors the layout in AFecEnc_algAlloc: build buffer, packet slots, cache
        // entries. With l = 1600 and d = 4 that is 1600 + 6400 bytes plus four entries. A result
        // of 0 means the record cannot be used.
        return RegionsFit(l, d, d) ? l + d * AFEC_ENTRY_BYTES + l * d : 0;
    }
    return record->memMode == FEC_MEM_MODULE ? l : 0;
}

u32 FEC_GetDecChannelLength(const FECDEC_ChannelRecord *record)
{
    if (record == nullptr) {
        return 0;
    }
    const u32 l = record->maxPktLen;
    const u32 r = record->mediaSlots;
    const u32 f = record->fecSlots;
    if (record->memMode == FEC_MEM_CALLER) {
        // One rebuilt-packet buffer, r + f packet slots, one work buffer and r + f entries, as
        // AFecDec_algAlloc lays them out. With l = 1600, r = 4 and f = 3 that is 12800 + 1600
        // bytes plus seven entries. A change to one must be made in the other.
        return RegionsFit(l, r, f) ? l * (1 + r + f) + l + (r + f) * AFEC_ENTRY_BYTES : 0;
    }
    return record->memMode == FEC_MEM_MODULE ? l : 0;
}

FEC_Obj *FECENC_Create(const FECENC_ChannelRecord *record, u32 *err)
{
    if (err == nullptr) {
        return nullptr;
    }
    u32 code = 0;
    // The first failing test decides the code, so the order matters to a caller when several
    // fields are wrong. The null test has to lead, since the others read the record.
    if (record == nullptr) {
        code = FEC_ERR_NULL;
    } else if (record->maxPktLen < AFEC_FEC_HEAD) {
        code = FEC_ERR_PKT_LEN_MIN;
    } else if (record->memory == nullptr) {
        code = FEC_ERR_NO_MEMORY;
    } else if (record->memMode > FEC_MEM_CALLER) {
        code = FEC_ERR_MEM_TYPE;
    } else if (record->makeMode > 3) {
        code = FEC_ERR_MAKE_MODE;
    } else if (record->enable > 1) {
        code = FEC_ERR_ENABLE;
    } else if (record->cacheDepth < 4) {
        code = FEC_ERR_DEPTH;
    } else if (record->fecPt == record->mediaPt) {
        code = FEC_ERR_PT;
    } else if (record->output == nullptr) {
        code = FEC_ERR_NO_OUTPUT;
    } else if (!AFec_Aligned(record->memory)) {
        code = FEC_ERR_ALIGN;
    } else if (!RegionsFit(record->maxPktLen, record->cacheDepth, record->cacheDepth) ||
               record->memLen != FEC_GetEncChannelLength(record)) {
        // RegionsFit is tested apart from the length because the length function returns 0 for
        // regions that do not fit, which a memLen of 0 would match, and because it does not test
        // the regions at all in module mode.
        code = FEC_ERR_MEM_LEN;
    }
    if (code != 0) {
        *err = code;
        return nullptr;
    }
    // On success *err is not written, so a caller must judge by the returned handle.
    return reinterpret_cast<FEC_Obj *>(AFEC_ALG_create(&AFecEnc_QZ_IAFecEnc.ialg, nullptr, record, err));
}

FEC_Obj *FECDEC_Create(const FECDEC_ChannelRecord *record, u32 *err)
{
    if (err == nullptr) {
        return nullptr;
    }
    u32 code = 0;
    if (record == nullptr) {
        code = FEC_ERR_NULL;
    } else if (record->memory == nullptr) {
        code = FEC_ERR_NO_MEMORY;
    } else if (record->fecPt == record->mediaPt) {
        // The decoder tells FEC packets from media packets by payload type alone, so equal types
        // would send media down the FEC branch.
        code = FEC_ERR_PT;
    } else if (record->mediaSlots < 4 || record->fecSlots < 3) {
        code = FEC_ERR_DEPTH;
    } else if (record->maxPktLen < AFEC_FEC_HEAD) {
        code = FEC_ERR_PKT_LEN_MIN;
    } else if (!RegionsFit(record->maxPktLen, record->mediaSlots, record->fecSlots) ||
               record->memLen != FEC_GetDecChannelLength(record)) {
        code = FEC_ERR_MEM_LEN;
    } else if (record->memMode > FEC_MEM_CALLER) {
        code = FEC_ERR_MEM_TYPE;
    } else if (record->memLen < record->maxPktLen) {
        code = FEC_ERR_MEM_LEN;
    } else if (record->output == nullptr) {
        code = FEC_ERR_NO_OUTPUT;
    } else if (!AFec_Aligned(record->memory)) {
        code = FEC_ERR_ALIGN;
    }
    if (code != 0) {
        *err = code;
        return nullptr;
    }
    return reinterpret_cast<FEC_Obj *>(AFEC_ALG_create(&AFecDec_QZ_IAFecDec.ialg, nullptr, record, err));
}

u32 FEC_Encode(FEC_Obj *handle, const u8 *packet, u16 length, u32 *err)
{
    if (err == nullptr) {
        return FEC_FAILED;
    }
    u32 code = 0;
    if (handle == nullptr) {
        code = FEC_ERR_ENC_HANDLE;
    } else if (KindOf(handle) != AFEC_ENC_MAGIC) {
        code = FEC_ERR_KIND;
    } else if (!ProcessSlotSet(handle)) {
        code = FEC_ERR_ENC_PROCESS;
    } else if (packet == nullptr) {
        code = FEC_ERR_ENC_PACKET;
    } else if (length < AFEC_RTP_HEAD) {
        code = FEC_ERR_LENGTH;
    }
    if (code != 0) {
        *err = code;
        return FEC_FAILED;
    }
    AFecEncObj *obj = reinterpret_cast<AFecEncObj *>(handle);
    // Activation and deactivation bracket the process call whatever it returns. The kind check
    // above has already proved that the table is there, which both calls rely on.
    AFEC_ALG_activate(Alg(handle));
    const u32 ret = obj->fxns->process(obj, packet, length, err);
    AFEC_ALG_deactivate(Alg(handle));
    return ret;
}

u32 FEC_Decode(FEC_Obj *handle, const u8 *packet, u16 length, u32 *err)
{
    if (err == nullptr) {
        return FEC_FAILED;
    }
    u32 code = 0;
    if (handle == nullptr) {
        code = FEC_ERR_DEC_HANDLE;
    } else if (length <= AFEC_RTP_HEAD || length > reinterpret_cast<const AFecDecObj *>(handle)->maxLen) {
        code = FEC_ERR_LENGTH;
    } else if (KindOf(handle) != AFEC_DEC_MAGIC) {
        code = FEC_ERR_KIND;
    } else if (!ProcessSlotSet(handle)) {
        code = FEC_ERR_DEC_PROCESS;
    } else if (packet == nullptr) {
        code = FEC_ERR_DEC_PACKET;
    }
    if (code != 0) {
        *err = code;
        return FEC_FAILED;
    }
    AFecDecObj *obj = reinterpret_cast<AFecDecObj *>(handle);
    AFEC_ALG_activate(Alg(handle));
    const u32 ret = obj->fxns->process(obj, packet, length, err);
    AFEC_ALG_deactivate(Alg(handle));
    return ret;
}

u32 FECENC_Control(FEC_Obj *handle, u32 command, FECENC_Status *value)
{
    if (value == nullptr) {
        return FEC_ERR_NULL;
    }
    // The kind must match before value is passed on as void *: the encoder's control treats it as
    // a whole FECENC_Status, while the decoder's treats it as a single u32.
    const u32 code = CheckHandle(handle, AFEC_ENC_MAGIC);
    if (code != 0) {
        return code;
    }
    if (command > FEC_CMD_SET) {
        return FEC_ERR_COMMAND;
    }
    return AFEC_ALG_control(Alg(handle), command, value);
}

u32 FECDEC_Control(FEC_Obj *handle, u32 command, u32 *value)
{
    if (value == nullptr) {
        return FEC_ERR_NULL;
    }
    const u32 code = CheckHandle(handle, AFEC_DEC_MAGIC);
    if (code != 0) {
        return code;
    }
    if (command > FEC_CMD_SET) {
        return FEC_ERR_COMMAND;
    }
    return AFEC_ALG_control(Alg(handle), command, value);
}

u32 FECENC_Delete(FEC_Obj *handle)
{
    // The check reads the table through the handle, so the handle must still be alive; after a
    // successful delete it must not be used again.
    const u32 code = CheckHandle(handle, AFEC_ENC_MAGIC);
    return code != 0 ? code : AFEC_ALG_delete(Alg(handle));
}

u32 FECDEC_Delete(FEC_Obj *handle)
{
    const u32 code = CheckHandle(handle, AFEC_DEC_MAGIC);
    return code != 0 ? code : AFEC_ALG_delete(Alg(handle));
}

const char *FEC_GetVersion(void)
{
    // Static so that the returned pointer outlives the call. All callers share the buffer, and
    // each call writes the same text again.
    static char version[100];
    const int n = snprintf(version, sizeof version, "FEC iAudio V200R001C01B020\r\n");
    // snprintf returns the length it wanted to write, so a value of 100 or more would mean a
    // truncated text, and null is returned instead.
    return n > 0 && static_cast<size_t>(n) < sizeof version ? version : nullptr;
}
