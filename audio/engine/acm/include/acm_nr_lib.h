/*
 * The network-resilience libraries as the jitter-buffer and FEC wrappers
 * call them: the adaptive jitter buffer (JVQ_JB_*, jvq_jb.h) and the XOR
 * FEC encoder and decoder. Until the FEC library is built into the engine,
 * the engine links acm_nr_seam.cpp, whose every FEC call answers
 * ACM_NR_NOT_BUILT.
 */
#ifndef ACM_NR_LIB_H
#define ACM_NR_LIB_H

#include "jvq_jb.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* What every call of the not-built seam returns (a library failure). */
#define ACM_NR_NOT_BUILT (-1)

/* ---- adaptive jitter buffer: jvq_jb.h, built into the engine ---- */
typedef JbInstance JVQ_JB_Obj;

/* ---- XOR FEC ---- */
typedef struct FEC_Obj FEC_Obj;
/* Receives each packet the library releases: (packet, size, channel, recovered). */
typedef u32 (*FEC_OutFn)(const u8 *packet, u32 size, u32 channel, u32 recovered);

typedef struct {
    u32 size;          /* 56 */
    u16 maxPktLen;
    u16 channel;
    u32 fecPt;
    u32 mediaPt;
    u16 mediaSlots;    /* 4 */
    u16 fecSlots;      /* 3 */
    FEC_OutFn output;
    u32 enable;
    u32 memMode;       /* 1: the caller's memory */
    void *memory;
    u32 memLen;
} FECDEC_ChannelRecord;

typedef struct {
    u32 size;          /* 64 */
    u16 maxPktLen;
    u16 channel;
    u32 fecPt;
    u32 mediaPt;
    u32 groupSize;     /* 4 */
    u32 mode;
    u32 makeMode;
    FEC_OutFn output;
    u32 memMode;       /* 1: the caller's memory */
    void *memory;
    u32 memLen;
} FECENC_ChannelRecord;

/* FECENC_Control's status: the mode and the make mode. */
typedef struct {
    u32 mode;
    u32 makeMode;
} FECENC_Status;

u32 FEC_GetDecChannelLength(const FECDEC_ChannelRecord *record);
FEC_Obj *FECDEC_Create(const FECDEC_ChannelRecord *record, u32 *errorOut);
i32 FECDEC_Control(FEC_Obj *handle, u32 command, u32 *status);
i32 FEC_Decode(FEC_Obj *handle, const u8 *data, u32 size, u32 *errorOut);
i32 FECDEC_Delete(FEC_Obj *handle);
u32 FEC_GetEncChannelLength(const FECENC_ChannelRecord *record);
FEC_Obj *FECENC_Create(const FECENC_ChannelRecord *record, u32 *errorOut);
i32 FECENC_Control(FEC_Obj *handle, u32 command, FECENC_Status *status);
i32 FEC_Encode(FEC_Obj *handle, const u8 *data, u32 size, u32 *errorOut);
i32 FECENC_Delete(FEC_Obj *handle);

NUVI_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(FECDEC_ChannelRecord) == 56, "decoder channel record layout");
static_assert(sizeof(FECENC_ChannelRecord) == 64, "encoder channel record layout");
#endif

#endif /* ACM_NR_LIB_H */
