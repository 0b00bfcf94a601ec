/*
 * AcmFec: the XOR FEC encoder and decoder (FECENC_*, FECDEC_*, FEC_Encode,
 * FEC_Decode) in memory of the engine's allocator, with its trace. The
 * first registration of the memory functions serves every object; each
 * object is used by one task.
 */
#ifndef ACM_FEC_H
#define ACM_FEC_H

#include "acm_common.h"

NUVI_EXTERN_C_BEGIN

/* Results (0 is success). */
#define ACM_FEC_OK 0u
#define ACM_FEC_ERR_PARAM 0xED000000u  /* bad argument or command */
#define ACM_FEC_ERR_NULL 0xED000001u   /* null object or argument, registered before */
#define ACM_FEC_ERR_LIB 0xED000002u    /* the library failed */

#define ACM_FEC_DEC_RECORD_BYTES 56u
#define ACM_FEC_ENC_RECORD_BYTES 64u
#define ACM_FEC_MEDIA_SLOTS 4u
#define ACM_FEC_FEC_SLOTS 3u
#define ACM_FEC_GROUP_SIZE 4u
#define ACM_FEC_MEM_MODE_CALLER 1u
/* Make modes 0..3: "100%", "66%", "50%", "33%". */
#define ACM_FEC_MAKE_MODE_MAX 3u
/* Control commands: 0 read the status, 1 set it. */
#define ACM_FEC_CMD_GET 0u
#define ACM_FEC_CMD_SET 1u

/* Receives each packet the library releases: (packet, size, channel, recovered). */
typedef u32 (*AcmFecOutFn)(const u8 *packet, u32 size, u32 channel, u32 recovered);

typedef struct {
    u32 enable;
    u16 maxPktLen;
    u16 channel;
    u32 fecPt;
    u32 mediaPt;
    u8 reserved[8];
    AcmFecOutFn pfnOutRtpPktData;
} AcmFecDecParam;

typedef struct {
    u32 status;          /* the enable value, then what a set command made it */
    u32 words[5];        /* [0]: the error word of the creation */
    AcmFecOutFn pfnOutRtpPktData;
    void *pvMem;
    u32 memLen;
    void *pstFecDecHandle;
} AcmFecDecObj;

typedef struct {
    u32 reserved0;
    u32 mode;
    u16 maxPktLen;
    u16 channel;
    u32 fecPt;
    u32 mediaPt;
    u8 reserved[4];
    u32 makeMode;        /* 0..3 */
    AcmFecOutFn pfnOutRtpPktData;
} AcmFecEncParam;

typedef struct {
    u32 mode;            /* status */
    u32 words[4];        /* [0]: the error word of the creation */
    u32 groupSize;
    u32 makeMode;
    AcmFecOutFn pfnOutRtpPktData;
    void *pvMem;
    u32 memLen;
    void *pstFecEncHandle;
} AcmFecEncObj;

/* AcmFec_EncCtrl's status. */
typedef struct {
    u32 mode;
    u32 makeMode;
} AcmFecEncStatus;

/* Exported by the audio engine library. */
#pragma GCC visibility push(default)
u32 AcmFec_RegMemFunc(AcmMallocFn pfnMalloc, AcmFreeFn pfnFree, AcmTraceFn pfDebugFunc);
u32 AcmFec_SetDebugCmd(u32 level, u32 on);
void *AcmFec_Malloc(u32 size);
void AcmFec_Free(void *mem);
void AcmFecTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* channelRecord: a FECDEC_ChannelRecord (acm_nr_lib.h) filled from params,
 * with its memory allocated. 0; 1 no memory; -1 / 0xFFFFFFFF null arguments. */
u32 AcmFec_SetDecParam(const AcmFecDecParam *params, void *channelRecord);
AcmFecDecObj *AcmFec_DecCreate(const AcmFecDecParam *params);
u32 AcmFec_DecDel(AcmFecDecObj *obj);
u32 AcmFec_DecCtrl(AcmFecDecObj *obj, u32 command, u32 *status);
u32 AcmFec_DecDecode(AcmFecDecObj *obj, const u8 *data, u32 size);

/* channelRecord: a FECENC_ChannelRecord. 0 (also for null arguments, the
 * record left as it was); 1 no memory. */
u32 AcmFec_SetEncParam(const AcmFecEncParam *params, void *channelRecord);
AcmFecEncObj *AcmFec_EncCreate(const AcmFecEncParam *params);
u32 AcmFec_EncDel(AcmFecEncObj *obj);
u32 AcmFec_EncCtrl(AcmFecEncObj *obj, u32 command, AcmFecEncStatus *status);
u32 AcmFec_EncEncode(AcmFecEncObj *obj, const u8 *data, u32 size);

#pragma GCC visibility pop

NUVI_EXTERN_C_END

#endif /* ACM_FEC_H */
