// The encoder implementation: after each media packet that its make-mode
// row picks, one FEC packet over it and its cached predecessor(s).
#include "afec_internal.h"

// Turns a stream of media packets into additional FEC packets, each the XOR of the current packet
// and the cached predecessors its mask names. The make-mode picks a row of this table; the row
// decides by sequence number which packets get an FEC packet. An encode call first builds from the
// cache and only then stores the current packet, so the cache holds earlier packets while
// building. The control function swaps mode and row together, and the cache is emptied while
// encoding is off.
const AFecMakeRow g_matMakeFec[4] = {
    {2, 1, 1, {{0, 3}, {0, 0}, {0, 0}}},
    {2, 2, 3, {{1, 3}, {2, 3}, {0, 0}}},
    {2, 1, 2, {{0, 3}, {0, 0}, {0, 0}}},
    {2, 1, 3, {{2, 3}, {0, 0}, {0, 0}}},
};

namespace {

void AFecEnc_algActivate(IALG_Handle) {}
void AFecEnc_algDeactivate(IALG_Handle) {}
void AFecEnc_algMoved(IALG_Handle, const IALG_MemRec *, IALG_Handle, const void *) {}

i32 AFecEnc_algNumAlloc(void)
{
    return AFEC_ENC_RECORDS;
}

void SetRecord(IALG_MemRec *rec, u32 size, void *base)
{
    rec->size = size;
    rec->alignment = AFEC_ALIGN;
    rec->space = 0;
    rec->attrs = 0;
    rec->base = base;
}

// Records: instance, build buffer, cache data, cache entries.
i32 AFecEnc_algAlloc(const void *params, IALG_Fxns **, IALG_MemRec *memTab)
{
    const FECENC_ChannelRecord *p = static_cast<const FECENC_ChannelRecord *>(params);
    const u32 l = p->maxPktLen;
    const u32 d = p->cacheDepth;
    SetRecord(&memTab[0], sizeof(AFecEncObj), nullptr);
    // The caller's block is split in the order FEC_GetEncChannelLength counts it: with l = 1600
    // and d = 4, packet slots start at 1600 and entries at 8000. The count of 1 leaves only the
    // instance to be allocated.
    if (p->memMode == FEC_MEM_CALLER) {
        u8 *block = static_cast<u8 *>(p->memory);
        SetRecord(&memTab[1], l, block);
        SetRecord(&memTab[2], l * d, block + l);
        SetRecord(&memTab[3], AFEC_ENTRY_BYTES * d, block + l + l * d);
        return 1;
    }
    if (p->memMode == FEC_MEM_MODULE) {
        SetRecord(&memTab[1], l, nullptr);
        SetRecord(&memTab[2], l * d, nullptr);
        SetRecord(&memTab[3], AFEC_ENTRY_BYTES * d, nullptr);
        return AFEC_ENC_RECORDS;
    }
    return static_cast<i32>(FEC_ERR_MEM_TYPE);
}

i32 AFecEnc_algFree(IALG_Handle handle, IALG_MemRec *memTab)
{
    AFecEncObj *obj = reinterpret_cast<AFecEncObj *>(handle);
    const u32 l = obj->maxLen;
    const u32 d = obj->cache.depth;
    // All four records are filled, but the count returned below decides which are freed; with the
    // caller's block that is the instance alone.
    SetRecord(&memTab[0], sizeof(AFecEncObj), obj);
    SetRecord(&memTab[1], l, obj->build);
    SetRecord(&memTab[2], l * d, obj->cacheData);
    SetRecord(&memTab[3], AFEC_ENTRY_BYTES * d, obj->cache.entries);
    if (obj->memMode == FEC_MEM_CALLER) {
        return 1;
    }
    if (obj->memMode == FEC_MEM_MODULE) {
        return AFEC_ENC_RECORDS;
    }
    return static_cast<i32>(FEC_ERR_MEM_TYPE);
}

u32 AFecEnc_algInit(IALG_Handle handle, const IALG_MemRec *memTab, IALG_Handle, const void *params)
{
    const FECENC_ChannelRecord *p = static_cast<const FECENC_ChannelRecord *>(params);
    // Record 0 is the instance itself. The others hold either fresh memory or parts of the
    // caller's block, where a maxPktLen that breaks the alignment shows up here.
    for (int i = 1; i < AFEC_ENC_RECORDS; ++i) {
        if (memTab[i].base == nullptr) {
            return FEC_ERR_NO_MEMORY;
        }
        if (!AFec_Aligned(memTab[i].base)) {
            return FEC_ERR_ALIGN;
        }
    }
    AFecEncObj *obj = reinterpret_cast<AFecEncObj *>(handle);
    obj->maxLen = p->maxPktLen;
    obj->channel = p->channel;
    // Cut to seven bits so that merging it into byte 1 of an FEC packet cannot touch the marker
    // bit.
    obj->fecPt = p->fecPt & 0x7Fu;
    obj->mediaPt = p->mediaPt;
    obj->enable = p->enable;
    obj->makeMode = p->makeMode;
    // The row is kept as a pointer beside makeMode, so whoever changes one must change both. The
    // index is in range because FECENC_Create refuses modes above 3.
    obj->row = &g_matMakeFec[p->makeMode];
    obj->memMode = p->memMode;
    obj->memory = p->memory;
    obj->memLen = p->memLen;
    obj->build = static_cast<u8 *>(memTab[1].base);
    obj->cacheData = static_cast<u8 *>(memTab[2].base);
    memset(memTab[1].base, 0, memTab[1].size);
    memset(memTab[2].base, 0, memTab[2].size);
    memset(memTab[3].base, 0, memTab[3].size);
    AFec_InitCache(&obj->cache, p->cacheDepth, static_cast<AFecCacheEntry *>(memTab[3].base),
                   static_cast<u8 *>(memTab[2].base), p->maxPktLen);
    // FEC packets have their own numbering, apart from the media sequence numbers.
    obj->fecSeq = 0;
    AFecEnc_QZ_IAFecEnc.output = p->output;
    AFecEnc_QZ_IAFecEnc.magic = AFEC_ENC_MAGIC;
    return 0;
}

u32 AFecEnc_algControl(IALG_Handle handle, u32 cmd, void *value)
{
    AFecEncObj *obj = reinterpret_cast<AFecEncObj *>(handle);
    FECENC_Status *status = static_cast<FECENC_Status *>(value);
    if (cmd == FEC_CMD_GET) {
        status->enable = obj->enable;
        status->makeMode = obj->makeMode;
        return 0;
    }
    if (cmd == FEC_CMD_SET) {
        // Both fields are checked before either is stored, so a refused command changes nothing. A
        // set always writes both; to change one, read the status first.
        if (status->enable > 1) {
            return FEC_ERR_CTRL_ENABLE;
        }
        if (status->makeMode > 3) {
            return FEC_ERR_CTRL_MAKE_MODE;
        }
        obj->enable = status->enable;
        obj->makeMode = status->makeMode;
        obj->row = &g_matMakeFec[status->makeMode];
        return 0;
    }
    return FEC_ERR_COMMAND;
}

// Adds one cached member to the FEC packet under construction.
bool AFecEnc_XOR(const AFecEncObj *obj, const AFecCacheEntry *m, u8 *fec, u32 *fecPayload, u16 *snBase,
                 u16 *lenRec, u8 *ptRec, u32 *tsRec)
{
    const u8 *pkt = m->data;
    if (AFec_Pt(pkt) != obj->mediaPt) {
        return false;
    }
    // Cannot go below zero: the cache accepts only packets longer than the RTP head.
    const u32 mPayload = m->length - AFEC_RTP_HEAD;
    *snBase = m->seq;
    *lenRec = static_cast<u16>(*lenRec ^ mPayload);
    *ptRec = AFec_Pt(pkt);
    *tsRec ^= AFec_Ts(pkt);
    fec[0] = static_cast<u8>(fec[0] ^ pkt[0]);
    // Only the marker bit is summed; the payload type in the low seven bits is written at the end.
    fec[1] = static_cast<u8>(fec[1] ^ (pkt[1] & 0x80u));
    const u32 common = mPayload < *fecPayload ? mPayload : *fecPayload;
    AFec_XorBytes(fec + AFEC_FEC_HEAD, pkt + AFEC_RTP_HEAD, common);
    // Past the current payload the buffer may still hold bytes of an earlier FEC packet, so the
    // longer tail is copied, not XORed. With 100 bytes so far and a member of 160, 100 are XORed
    // and 60 copied.
    if (mPayload > *fecPayload) {
        memcpy(fec + AFEC_FEC_HEAD + *fecPayload, pkt + AFEC_RTP_HEAD + *fecPayload, mPayload - *fecPayload);
        *fecPayload = mPayload;
    }
    return true;
}

// Builds and emits the FEC packets whose newest member is the current packet.
void AFecEnc_TryMakeFEC(AFecEncObj *obj, const u8 *packet, u16 length, u32 *err)
{
    AFecCache *cache = &obj->cache;
    if (cache->count > cache->depth) {
        *err = FEC_ERR_CACHE_COUNT;
        return;
    }
    if (cache->depth == 0) {
        *err = FEC_ERR_DEPTH;
        return;
    }
    if (obj->build == nullptr || cache->entries == nullptr) {
        *err = FEC_ERR_NO_MEMORY;
        return;
    }
    const AFecMakeRow *row = obj->row;
    const u16 s = AFec_Seq(packet);
    for (u32 e = 0; e < row->entries && row->window > 1; ++e) {
        const AFecMakeEntry &entry = row->entry[e];
        // With a period of 3 and entries at positions 1 and 2, packets 1, 2, 4 and 5 trigger an
        // FEC packet, while 0 and 3 do not.
        if (entry.position != s % row->period) {
            continue;
        }
        AFec_ClearFlags(cache);
        u32 counted = 0;
        u32 present = 0;
        // Bit j of the mask names the packet j places back. Bit 0 is the current packet, which is
        // not cached yet, so the search starts at 1.
        for (u32 j = 1; j < row->window; ++j) {
            if ((entry.mask >> j & 1u) == 0) {
                continue;
            }
            // The added 0x10000 keeps the difference from going negative: s = 0 and j = 1 give
            // 65535, the predecessor across the wrap.
            const u16 member = AFec_SatSeq(s + 0x10000u - j);
            counted++;
            if (AFec_IsInCache(cache, member) != 0) {
                present++;
                AFec_SetNeedFlag(cache, member, 1);
            }
        }
        // All named predecessors must be cached. With one gone, no FEC packet is made for this
        // entry, as the mask would claim a member that is not in the sum.
        if (counted == 0 || present != counted) {
            continue;
        }
        u8 *fec = obj->build;
        u32 payload = length - AFEC_RTP_HEAD;
        // The current packet is the starting value of the sum, and the cached members are XORed
        // onto it.
        memcpy(fec, packet, AFEC_RTP_HEAD);
        memcpy(fec + AFEC_FEC_HEAD, packet + AFEC_RTP_HEAD, payload);
        u16 snBase = s;
        u16 lenRec = static_cast<u16>(payload);
        u8 ptRec = AFec_Pt(packet);
        u32 tsRec = AFec_Ts(packet);
        bool added = true;
        // Entries run from newest to oldest, so snBase ends as the oldest member. For s = 101 and
        // mask 3 it becomes 100, and the decoder reads the pair 100 and 101 from it.
        for (u32 i = 0; i < cache->count && added; ++i) {
            if (cache->entries[i].flag != 0) {
                added = AFecEnc_XOR(obj, &cache->entries[i], fec, &payload, &snBase, &lenRec, &ptRec, &tsRec);
            }
        }
        if (!added) {
            *err = FEC_ERR_ADD_MEMBER;
            return;
        }
        AFec_PutLe16(fec + 12, snBase);
        AFec_PutLe16(fec + 14, lenRec);
        fec[16] = ptRec;
        fec[17] = static_cast<u8>(entry.mask);
        fec[18] = static_cast<u8>(entry.mask >> 8);
        fec[19] = static_cast<u8>(entry.mask >> 16);
        AFec_PutLe32(fec + 20, tsRec);
        // The media number copied with the head can be overwritten, since snBase and the mask
        // identify the members.
        AFec_SetSeq(fec, obj->fecSeq);
        fec[1] = static_cast<u8>((fec[1] & 0x80u) | obj->fecPt);
        // The callback gets the build buffer itself, which the next FEC packet reuses, so it must
        // be done with the bytes or have copied them when it returns.
        const FECENC_OutFn out = obj->fxns->output;
        if (out != nullptr) {
            (void)out(fec, static_cast<u16>(AFEC_FEC_HEAD + payload), obj->channel);
        }
        obj->fecSeq = static_cast<u16>(obj->fecSeq + 1u);
    }
}

}  // namespace

u32 AFecEnc_QZ_encode(AFecEncObj *obj, const u8 *packet, u16 length, u32 *err)
{
    if (err == nullptr) {
        return FEC_FAILED;
    }
    if (obj == nullptr) {
        *err = FEC_ERR_ENC_HANDLE;
        return FEC_FAILED;
    }
    if (packet == nullptr) {
        *err = FEC_ERR_ENC_PACKET;
        return FEC_FAILED;
    }
    // The length test comes first because the payload type sits in byte 1.
    if (length < 2 || AFec_Pt(packet) != obj->mediaPt) {
        *err = length < 2 ? FEC_ERR_LENGTH : FEC_ERR_ENC_PT;
        return FEC_FAILED;
    }
    // The additional AFEC_RTP_HEAD bytes leave room in the build buffer for the recovery fields
    // placed between the RTP head and the payload.
    if (length <= AFEC_RTP_HEAD || length + AFEC_RTP_HEAD > obj->maxLen) {
        *err = FEC_ERR_LENGTH;
        return FEC_FAILED;
    }
    if (obj->enable == 0) {
        // Packets from before the pause must not be combined with later ones, so the first packet
        // after enabling finds no predecessor.
        obj->cache.count = 0;
        return FEC_ENC_OFF;
    }
    // Runs before the packet is cached, since storing could push out the oldest entry. A failure
    // in here shows only in *err: the packet is still cached and the call returns 0.
    AFecEnc_TryMakeFEC(obj, packet, length, err);
    u32 cacheErr = 0;
    (void)AFec_AddPkt2Cache(&obj->cache, packet, length, obj->maxLen, &cacheErr);
    return 0;
}

const IALG_Fxns AFecEnc_QZ_IALG = {
    &AFecEnc_QZ_IALG,      AFecEnc_algActivate, AFecEnc_algAlloc, AFecEnc_algControl, AFecEnc_algDeactivate,
    AFecEnc_algFree,       AFecEnc_algInit,     AFecEnc_algMoved, AFecEnc_algNumAlloc,
};

// Writable because algInit sets the callback and the magic; until then no handle counts as an
// encoder.
AFecEnc_Fxns AFecEnc_QZ_IAFecEnc = {
    {&AFecEnc_QZ_IALG, AFecEnc_algActivate, AFecEnc_algAlloc, AFecEnc_algControl, AFecEnc_algDeactivate,
     AFecEnc_algFree, AFecEnc_algInit, AFecEnc_algMoved, AFecEnc_algNumAlloc},
    AFecEnc_QZ_encode,
    nullptr,
    0,
};
