// The decoder implementation: media packets are cached and handed on; an
// FEC packet with exactly one member missing rebuilds it. A decode call
// runs at most five passes (each rebuilt packet is one more pass).
#include "afec_internal.h"

namespace {

constexpr u32 kPasses = 5;

// The buffers of a decoder by role.
enum Role { kInstance, kRebuilt, kMediaData, kFecData, kWork, kMediaEntries, kFecEntries };

// Where each role's record sits: memory type 1, then 0 (the module's come first).
constexpr int kIndex[2][AFEC_DEC_RECORDS] = {
    {0, 6, 1, 2, 3, 4, 5},  // module buffers
    {0, 1, 2, 3, 4, 5, 6},  // all in the caller's block
};

void SetRecord(IALG_MemRec *rec, u32 size, void *base)
{
    rec->size = size;
    // The alignment is only noted here: AFEC_ALG_create reads the size alone, and algInit checks
    // the addresses it gets.
    rec->alignment = AFEC_ALIGN;
    rec->space = 0;
    rec->attrs = 0;
    rec->base = base;
}

// Allocation and release both take their sizes from here, so they agree. The rebuilt and work
// buffers fall under default, as each holds one packet of at most l bytes.
u32 RoleSize(Role role, u32 l, u32 r, u32 f)
{
    switch (role) {
    case kInstance:
        return sizeof(AFecDecObj);
    case kMediaData:
        return l * r;
    case kFecData:
        return l * f;
    case kMediaEntries:
        return AFEC_ENTRY_BYTES * r;
    case kFecEntries:
        return AFEC_ENTRY_BYTES * f;
    default:
        return l;
    }
}

void AFecDec_algActivate(IALG_Handle) {}
void AFecDec_algDeactivate(IALG_Handle) {}
void AFecDec_algMoved(IALG_Handle, const IALG_MemRec *, IALG_Handle, const void *) {}

i32 AFecDec_algNumAlloc(void)
{
    return AFEC_DEC_RECORDS;
}

i32 AFecDec_algAlloc(const void *params, IALG_Fxns **, IALG_MemRec *memTab)
{
    const FECDEC_ChannelRecord *p = static_cast<const FECDEC_ChannelRecord *>(params);
    // memMode indexes kIndex below, so it has to be in range first.
    if (p->memMode > FEC_MEM_CALLER) {
        return static_cast<i32>(FEC_ERR_MEM_TYPE);
    }
    const u32 l = p->maxPktLen;
    const u32 r = p->mediaSlots;
    const u32 f = p->fecSlots;
    u8 *block = static_cast<u8 *>(p->memory);
    u32 offset = 0;
    // The enum order is also the order inside the caller's block. With l = 1600, r = 4 and f = 3
    // the rebuilt packet lies at 0, media slots at 1600, FEC slots at 8000, the work buffer at
    // 12800 and media entries at 14400.
    for (int role = kInstance; role <= kFecEntries; ++role) {
        const u32 size = RoleSize(static_cast<Role>(role), l, r, f);
        void *base = nullptr;
        // In module mode the caller's memory serves as the rebuilt-packet buffer. kIndex puts that
        // record last, at 6, outside the returned count, so the object layer neither replaces nor
        // frees it.
        if (role == kRebuilt && p->memMode == FEC_MEM_MODULE) {
            base = block;
        } else if (role != kInstance && p->memMode == FEC_MEM_CALLER) {
            base = block + offset;
            offset += size;
        }
        SetRecord(&memTab[kIndex[p->memMode][role]], size, base);
    }
    // With the caller's block only the instance is allocated; the other records already have their
    // addresses.
    return p->memMode == FEC_MEM_CALLER ? 1 : AFEC_DEC_RECORDS - 1;
}

i32 AFecDec_algFree(IALG_Handle handle, IALG_MemRec *memTab)
{
    AFecDecObj *obj = reinterpret_cast<AFecDecObj *>(handle);
    if (obj->memMode > FEC_MEM_CALLER) {
        return static_cast<i32>(FEC_ERR_MEM_TYPE);
    }
    const u32 l = obj->maxLen;
    const u32 r = obj->mediaCache.depth;
    const u32 f = obj->fecCache.depth;
    // The list must follow the order of Role, since the loop below indexes it by role.
    void *const bases[AFEC_DEC_RECORDS] = {obj, obj->memory, obj->mediaData, obj->fecData, obj->work,
                                           obj->mediaCache.entries, obj->fecCache.entries};
    for (int role = kInstance; role <= kFecEntries; ++role) {
        SetRecord(&memTab[kIndex[obj->memMode][role]], RoleSize(static_cast<Role>(role), l, r, f), bases[role]);
    }
    return obj->memMode == FEC_MEM_CALLER ? 1 : AFEC_DEC_RECORDS - 1;
}

u32 AFecDec_algInit(IALG_Handle handle, const IALG_MemRec *memTab, IALG_Handle, const void *params)
{
    const FECDEC_ChannelRecord *p = static_cast<const FECDEC_ChannelRecord *>(params);
    const int *index = kIndex[p->memMode];
    // All buffers are checked before the instance is filled. In the caller's block, region
    // addresses follow from maxPktLen, so a length that breaks the alignment is refused here even
    // when the block itself is aligned.
    for (int role = kRebuilt; role <= kFecEntries; ++role) {
        if (memTab[index[role]].base == nullptr) {
            return FEC_ERR_NO_MEMORY;
        }
        if (!AFec_Aligned(memTab[index[role]].base)) {
            return FEC_ERR_ALIGN;
        }
    }
    AFecDecObj *obj = reinterpret_cast<AFecDecObj *>(handle);
    obj->maxLen = p->maxPktLen;
    obj->channel = p->channel;
    obj->fecPt = p->fecPt;
    obj->mediaPt = p->mediaPt;
    obj->enable = p->enable;
    obj->memMode = p->memMode;
    obj->memory = static_cast<u8 *>(memTab[index[kRebuilt]].base);
    obj->memLen = p->memLen;
    for (int role = kRebuilt; role <= kFecEntries; ++role) {
        memset(memTab[index[role]].base, 0, memTab[index[role]].size);
    }
    obj->work = static_cast<u8 *>(memTab[index[kWork]].base);
    obj->workLen = 0;
    obj->mediaData = static_cast<u8 *>(memTab[index[kMediaData]].base);
    obj->fecData = static_cast<u8 *>(memTab[index[kFecData]].base);
    AFec_InitCache(&obj->mediaCache, p->mediaSlots, static_cast<AFecCacheEntry *>(memTab[index[kMediaEntries]].base),
                   obj->mediaData, p->maxPktLen);
    AFec_InitCache(&obj->fecCache, p->fecSlots, static_cast<AFecCacheEntry *>(memTab[index[kFecEntries]].base),
                   obj->fecData, p->maxPktLen);
    AFecDec_QZ_IAFecDec.output = p->output;
    // KindOf compares this value, so decoder handles are recognised only once an init has run.
    AFecDec_QZ_IAFecDec.magic = AFEC_DEC_MAGIC;
    return 0;
}

u32 AFecDec_algControl(IALG_Handle handle, u32 cmd, void *value)
{
    AFecDecObj *obj = reinterpret_cast<AFecDecObj *>(handle);
    u32 *enable = static_cast<u32 *>(value);
    if (cmd == FEC_CMD_GET) {
        *enable = obj->enable;
        return 0;
    }
    if (cmd == FEC_CMD_SET) {
        if (*enable > 1) {
            return FEC_ERR_CTRL_ENABLE;
        }
        // Switching off does not touch the caches here; the next decode call empties them.
        obj->enable = *enable;
        return 0;
    }
    return FEC_ERR_COMMAND;
}

i32 Deliver(const AFecDecObj *obj, const u8 *packet, u16 length, u32 flag)
{
    const FECDEC_OutFn out = obj->fxns->output;
    // A missing callback gives the same -1 as a callback that reports failure.
    return out != nullptr ? out(packet, length, obj->channel, flag) : -1;
}

// Rebuilds the one missing member of an FEC packet into the rebuilt-packet
// buffer: its length, or 0 when nothing is rebuilt; *missingOut: how many
// members are missing. The FEC packet itself is left as it is (it may be
// cached and tried again).
u16 AFecDec_TryRecoverWithFecPkt(AFecDecObj *obj, const u8 *fecPkt, u16 fecLen, u32 *missingOut)
{
    AFecCache *media = &obj->mediaCache;
    // The flag marks the members of the FEC packet being tried. Marks left from an earlier try
    // would be XORed into this one.
    AFec_ClearFlags(media);
    // The header as received; bytes past a short packet count as zero.
    u8 head[AFEC_FEC_HEAD] = {0};
    memcpy(head, fecPkt, fecLen < AFEC_FEC_HEAD ? fecLen : AFEC_FEC_HEAD);
    const u32 fecPayload = fecLen > AFEC_FEC_HEAD ? fecLen - AFEC_FEC_HEAD : 0u;
    const u16 snBase = AFec_Le16(head + 12);
    const u32 mask = static_cast<u32>(head[17]) | (static_cast<u32>(head[18]) << 8) |
                     (static_cast<u32>(head[19]) << 16);
    u32 missingCount = 0;
    u16 missing = 0;
    u32 rebuiltPayload = AFec_Le16(head + 14);
    // Each turn clears the lowest set bit, and the loop test keeps zero away from ctz, which is
    // undefined for it. Bit j stands for snBase + j: base 100 with mask 3 names 100 and 101.
    for (u32 bits = mask; bits != 0; bits &= bits - 1u) {
        const u32 j = static_cast<u32>(__builtin_ctz(bits));
        // The cut to 16 bits carries the members across the wrap: base 65535 with j = 1 gives 0.
        const u16 member = AFec_SatSeq(snBase + j);
        if (AFec_IsInCache(media, member) != 0) {
            AFec_SetNeedFlag(media, member, 1);
        } else {
            missingCount++;
            missing = member;
        }
    }
    *missingOut = missingCount;
    // One XOR sum can yield only one unknown packet. The number in missing is meaningful only when
    // the count is exactly 1.
    if (missingCount != 1) {
        return 0;
    }
    for (u32 i = 0; i < media->count; ++i) {
        const AFecCacheEntry &m = media->entries[i];
        if (m.flag == 0) {
            continue;
        }
        if (AFec_Pt(m.data) != obj->mediaPt) {
            return 0;
        }
        // XORing out the known lengths leaves the lost one. Payloads of 160 and 100 bytes are sent
        // as 196; with the 100-byte member cached, 196 ^ 100 = 160.
        rebuiltPayload ^= m.length - AFEC_RTP_HEAD;
    }
    // A rebuilt packet fits the buffer, comes out of the FEC payload and,
    // as every media packet, has a payload.
    if (rebuiltPayload + AFEC_RTP_HEAD > obj->maxLen || rebuiltPayload > fecPayload || rebuiltPayload == 0) {
        return 0;
    }
    u8 *rb = obj->memory;
    // Head bytes that nothing below rewrites stay as the FEC packet has them, and the encoder
    // copied those from the newest member.
    memcpy(rb, head, AFEC_RTP_HEAD);
    memcpy(rb + AFEC_RTP_HEAD, fecPkt + AFEC_FEC_HEAD, rebuiltPayload);
    u8 ptRec = static_cast<u8>(head[16] & 0x7Fu);
    u32 tsRec = AFec_Le32(head + 20);
    for (u32 i = 0; i < media->count; ++i) {
        const AFecCacheEntry &m = media->entries[i];
        if (m.flag == 0) {
            continue;
        }
        rb[0] = static_cast<u8>(rb[0] ^ m.data[0]);
        rb[1] = static_cast<u8>(rb[1] ^ (m.data[1] & 0x80u));
        // The type is taken over, not XORed: members were checked above to share the media type.
        ptRec = AFec_Pt(m.data);
        tsRec ^= AFec_Ts(m.data);
        const u32 memberPayload = m.length - AFEC_RTP_HEAD;
        // A member shorter than the lost packet counts as padded with zeros, so bytes past its end
        // stay unchanged; a longer one is cut to the rebuilt length.
        AFec_XorBytes(rb + AFEC_RTP_HEAD, m.data + AFEC_RTP_HEAD,
                      memberPayload < rebuiltPayload ? memberPayload : rebuiltPayload);
    }
    // The sequence number is not part of the XOR sum; it comes from the mask position that had no
    // cached packet.
    AFec_SetSeq(rb, missing);
    rb[1] = static_cast<u8>((rb[1] & 0x80u) | ptRec);
    AFec_SetTs(rb, tsRec);
    return static_cast<u16>(rebuiltPayload + AFEC_RTP_HEAD);
}

// A rebuilt packet becomes the work packet of the next pass.
void SetWork(AFecDecObj *obj, const u8 *packet, u16 length)
{
    // Copied because the next rebuild overwrites obj->memory.
    memcpy(obj->work, packet, length);
    obj->workLen = length;
}

}  // namespace

// A media packet is stored, delivered and then used to look for cached FEC packets that can now
// rebuild something. An FEC packet is tried at once and then cached; what it rebuilds goes through
// the media branch on the next pass.
u32 AFecDec_QZ_decode(AFecDecObj *obj, const u8 *packet, u16 length, u32 *err)
{
    if (err == nullptr) {
        return FEC_FAILED;
    }
    if (obj == nullptr) {
        *err = FEC_ERR_DEC_HANDLE;
        return FEC_FAILED;
    }
    if (length <= AFEC_RTP_HEAD || length > obj->maxLen) {
        *err = FEC_ERR_LENGTH;
        return FEC_FAILED;
    }
    if (packet == nullptr) {
        *err = FEC_ERR_DEC_PACKET;
        return FEC_FAILED;
    }
    if (obj->enable == 0) {
        if (AFec_Pt(packet) == obj->mediaPt && Deliver(obj, packet, length, FEC_PKT_RECEIVED) == -1) {
            *err = FEC_ERR_OUTPUT;
            return FEC_FAILED;
        }
        // Emptying the caches makes decoding start afresh when it is enabled again. Only the
        // counts need resetting, because the entries keep their slot addresses.
        obj->mediaCache.count = 0;
        obj->fecCache.count = 0;
        return 0;
    }
    // Pass 1 reads the packet where it is; later passes the work buffer.
    const u8 *work = packet;
    u16 workLen = length;
    for (u32 pass = 1; pass <= kPasses; ++pass) {
        if (pass > 1) {
            work = obj->work;
            workLen = obj->workLen;
        }
        const u16 seq = AFec_Seq(work);
        const u8 pt = AFec_Pt(work);
        u32 cacheErr = 0;
        if (pt == obj->fecPt) {
            if (AFec_IsInCache(&obj->fecCache, seq) != 0) {
                return 0;
            }
            u32 missing = 0;
            // Take an FEC packet over 100 and 101. If only 100 is missing, it is rebuilt now. If
            // both are, the packet waits unflagged in the cache, and the arrival of 101 lets the
            // scan below rebuild 100.
            const u16 rebuilt = AFecDec_TryRecoverWithFecPkt(obj, work, workLen, &missing);
            if (AFec_AddPkt2Cache(&obj->fecCache, work, workLen, obj->maxLen, &cacheErr) != 0) {
                return 0;
            }
            // Only a packet with two or more members missing can help later:
            // once its members have been evicted, another would rebuild one
            // that was delivered before.
            if (missing < 2) {
                AFec_SetNeedFlag(&obj->fecCache, seq, 1);
            }
            if (rebuilt == 0) {
                return 0;
            }
            SetWork(obj, obj->memory, rebuilt);
            continue;
        }
        if (pt != obj->mediaPt) {
            return FEC_ERR_PT;
        }
        // Tested before storing because AFec_AddPkt2Cache also returns 0 for a duplicate, which
        // would then be delivered twice.
        if (AFec_IsInCache(&obj->mediaCache, seq) != 0) {
            return 0;
        }
        // Storing fails for a packet older than everything in a full cache. It is still delivered,
        // but the FEC scan is skipped since the cache gained nothing.
        const u32 stored = AFec_AddPkt2Cache(&obj->mediaCache, work, workLen, obj->maxLen, &cacheErr);
        (void)Deliver(obj, work, workLen, pass == 1 ? FEC_PKT_RECEIVED : FEC_PKT_REBUILT);
        if (stored != 0) {
            return FEC_FAILED;
        }
        bool again = false;
        for (u32 i = 0; i < obj->fecCache.count && !again; ++i) {
            AFecCacheEntry &fec = obj->fecCache.entries[i];
            // In this cache a set flag means the FEC packet is finished, unlike in the media
            // cache, where it marks a member.
            if (fec.flag != 0) {
                continue;
            }
            u32 missing = 0;
            const u16 rebuilt = AFecDec_TryRecoverWithFecPkt(obj, fec.data, fec.length, &missing);
            if (rebuilt == 0) {
                if (missing == 0) {
                    fec.flag = 1;  // complete: nothing left to rebuild
                }
                continue;
            }
            const u32 kept = AFec_AddPkt2Cache(&obj->mediaCache, obj->memory, rebuilt, obj->maxLen, &cacheErr);
            const i32 delivered = Deliver(obj, obj->memory, rebuilt, FEC_PKT_REBUILT);
            // Set before the error returns, so that a failed store or delivery does not lead to
            // the same packet being rebuilt and delivered again.
            fec.flag = 1;
            if (kept != 0) {
                *err = FEC_ERR_STORE_REBUILT;
                return FEC_FAILED;
            }
            if (delivered == -1) {
                *err = FEC_ERR_OUTPUT;
                return FEC_FAILED;
            }
            SetWork(obj, obj->memory, rebuilt);
            again = true;
        }
        if (!again) {
            return 0;
        }
    }
    return 0;
}

const IALG_Fxns AFecDec_QZ_IALG = {
    &AFecDec_QZ_IALG,      AFecDec_algActivate, AFecDec_algAlloc, AFecDec_algControl, AFecDec_algDeactivate,
    AFecDec_algFree,       AFecDec_algInit,     AFecDec_algMoved, AFecDec_algNumAlloc,
};

// Not const, because algInit fills in the callback and the magic. The IALG part must stay first:
// KindOf casts from its address to the whole table.
AFecDec_Fxns AFecDec_QZ_IAFecDec = {
    {&AFecDec_QZ_IALG, AFecDec_algActivate, AFecDec_algAlloc, AFecDec_algControl, AFecDec_algDeactivate,
     AFecDec_algFree, AFecDec_algInit, AFecDec_algMoved, AFecDec_algNumAlloc},
    AFecDec_QZ_decode,
    nullptr,
    0,
};
