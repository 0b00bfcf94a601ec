// The XOR FEC's algorithm-object layer, its two implementations and the
// packet cache they share.
#ifndef AFEC_INTERNAL_H
#define AFEC_INTERNAL_H

#include <stddef.h>
#include <string.h>

#include "xor_fec.h"

#define AFEC_RTP_HEAD 12u
#define AFEC_FEC_HEAD 24u
#define AFEC_ENTRY_BYTES 24u
#define AFEC_ALIGN 8u
#define AFEC_WRAP 16u
// Region sizes (L times a depth) stay below this.
#define AFEC_REGION_LIMIT 65536u
#define AFEC_ENC_MAGIC 0xF47832u
#define AFEC_DEC_MAGIC 0xF47835u
#define AFEC_ENC_RECORDS 4
#define AFEC_DEC_RECORDS 7

// ---- the algorithm-object interface ----
struct IALG_MemRec {
    u32 size;
    u32 alignment;
    u32 space;
    u32 attrs;
    void *base;
};

struct IALG_Fxns;
struct IALG_Obj {
    const IALG_Fxns *fxns;
};
typedef IALG_Obj *IALG_Handle;

struct IALG_Fxns {
    const void *implementationId;
    void (*algActivate)(IALG_Handle handle);
    // Fills memTab; the count of records the module allocates (they come first).
    i32 (*algAlloc)(const void *params, IALG_Fxns **parentFxns, IALG_MemRec *memTab);
    u32 (*algControl)(IALG_Handle handle, u32 cmd, void *value);
    void (*algDeactivate)(IALG_Handle handle);
    // Fills memTab from the instance; the count of records the module owns.
    i32 (*algFree)(IALG_Handle handle, IALG_MemRec *memTab);
    u32 (*algInit)(IALG_Handle handle, const IALG_MemRec *memTab, IALG_Handle parent, const void *params);
    void (*algMoved)(IALG_Handle handle, const IALG_MemRec *memTab, IALG_Handle parent, const void *params);
    i32 (*algNumAlloc)(void);
};

// ---- the packet cache ----
struct AFecCacheEntry {
    u16 seq;
    u32 flag;  // member mark, or used mark in the decoder's FEC cache
    u8 *data;  // a slot of L bytes
    u16 length;
};
static_assert(sizeof(AFecCacheEntry) == AFEC_ENTRY_BYTES, "cache entry");

// Entries 0 .. count - 1 in use, newest first.
struct AFecCache {
    u16 depth;
    u16 wrap;
    u16 oldest;
    u16 newest;
    u16 count;
    AFecCacheEntry *entries;
};

u32 AFec_AddPkt2Cache(AFecCache *cache, const u8 *packet, u16 length, u16 maxLen, u32 *err);
u32 AFec_IsInCache(const AFecCache *cache, u16 seq);
void AFec_SetNeedFlag(AFecCache *cache, u16 seq, u32 value);
u16 AFec_GetAddPktPosWithoutCrossEdge(const AFecCache *cache, u16 seq);
u16 AFec_GetAddPktPosCrossEdge(const AFecCache *cache, u16 seq);
u16 AFec_SatSeq(u32 x);
// Points entry i at slot i of data, every flag and the count cleared.
void AFec_InitCache(AFecCache *cache, u16 depth, AFecCacheEntry *entries, u8 *data, u16 maxLen);
void AFec_ClearFlags(AFecCache *cache);

// ---- packet fields ----
inline u16 AFec_Seq(const u8 *p)
{
    u16 v;
    memcpy(&v, p + 2, sizeof v);
    return v;
}
inline void AFec_SetSeq(u8 *p, u16 v)
{
    memcpy(p + 2, &v, sizeof v);
}
inline u32 AFec_Ts(const u8 *p)
{
    u32 v;
    memcpy(&v, p + 4, sizeof v);
    return v;
}
inline void AFec_SetTs(u8 *p, u32 v)
{
    memcpy(p + 4, &v, sizeof v);
}
inline u8 AFec_Pt(const u8 *p)
{
    return static_cast<u8>(p[1] & 0x7Fu);
}
inline u16 AFec_Le16(const u8 *p)
{
    return static_cast<u16>(p[0] | (p[1] << 8));
}
inline u32 AFec_Le32(const u8 *p)
{
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}
inline void AFec_PutLe16(u8 *p, u16 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline void AFec_PutLe32(u8 *p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}
// dst[i] ^= src[i] for n bytes.
void AFec_XorBytes(u8 *dst, const u8 *src, u32 n);

// ---- the make-mode table ----
struct AFecMakeEntry {
    u16 position;
    u32 mask;  // bit j: the packet j places before the current one
};
struct AFecMakeRow {
    u16 window;
    u16 entries;
    u16 period;
    AFecMakeEntry entry[3];
};
extern const AFecMakeRow g_matMakeFec[4];

// ---- instances ----
struct AFecEncObj;
struct AFecDecObj;

struct AFecEnc_Fxns {
    IALG_Fxns ialg;
    u32 (*process)(AFecEncObj *obj, const u8 *packet, u16 length, u32 *err);
    FECENC_OutFn output;
    u32 magic;
};
struct AFecDec_Fxns {
    IALG_Fxns ialg;
    u32 (*process)(AFecDecObj *obj, const u8 *packet, u16 length, u32 *err);
    FECDEC_OutFn output;
    u32 magic;
};
static_assert(offsetof(AFecEnc_Fxns, magic) == offsetof(AFecDec_Fxns, magic), "magic of both kinds");
static_assert(offsetof(AFecEnc_Fxns, process) == offsetof(AFecDec_Fxns, process), "process of both kinds");

extern const IALG_Fxns AFecEnc_QZ_IALG;
extern const IALG_Fxns AFecDec_QZ_IALG;
extern AFecEnc_Fxns AFecEnc_QZ_IAFecEnc;
extern AFecDec_Fxns AFecDec_QZ_IAFecDec;

struct AFecEncObj {
    const AFecEnc_Fxns *fxns;
    u16 maxLen;
    u16 channel;
    u32 fecPt;
    u32 mediaPt;
    u32 enable;
    u32 makeMode;
    const AFecMakeRow *row;
    AFecCache cache;
    u8 *cacheData;  // slot area (entries move between its slots)
    u8 *build;
    u16 fecSeq;
    u32 memMode;
    void *memory;
    u32 memLen;
};

struct AFecDecObj {
    const AFecDec_Fxns *fxns;
    u16 maxLen;
    u16 channel;
    u32 fecPt;
    u32 mediaPt;
    u32 enable;
    u8 *work;
    u16 workLen;
    AFecCache fecCache;
    AFecCache mediaCache;
    u8 *fecData;    // slot areas
    u8 *mediaData;
    u32 memMode;
    u8 *memory;  // its first L bytes: the rebuilt packet
    u32 memLen;
};
// The public layer reads the table and L before it knows the kind.
static_assert(offsetof(AFecEncObj, maxLen) == offsetof(AFecDecObj, maxLen), "L of both kinds");

// ---- the algorithm-object layer ----
IALG_Handle AFEC_ALG_create(const IALG_Fxns *fxns, IALG_Handle parent, const void *params, u32 *err);
u32 AFEC_ALG_delete(IALG_Handle handle);
u32 AFEC_ALG_control(IALG_Handle handle, u32 cmd, void *value);
void AFEC_ALG_activate(IALG_Handle handle);
void AFEC_ALG_deactivate(IALG_Handle handle);
void AFEC_ALG_init(void);
void AFEC_ALG_exit(void);
void *AFEC_ALG_allocMemory(u32 size);
void AFEC_ALG_freeMemory(void *base);

u32 AFecEnc_QZ_encode(AFecEncObj *obj, const u8 *packet, u16 length, u32 *err);
u32 AFecDec_QZ_decode(AFecDecObj *obj, const u8 *packet, u16 length, u32 *err);

// True when a is 8-byte aligned.
inline bool AFec_Aligned(const void *a)
{
    return (reinterpret_cast<uintptr_t>(a) & (AFEC_ALIGN - 1u)) == 0;
}

#endif  // AFEC_INTERNAL_H
