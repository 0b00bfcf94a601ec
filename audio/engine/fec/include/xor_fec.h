/*
 * The XOR parity FEC of one RTP stream: an encoder that emits, after the
 * media packets its make mode picks, an FEC packet carrying the XOR of two
 * consecutive media packets, and a decoder that hands media packets on and
 * rebuilds one lost member of an FEC packet. Packets are RTP with the
 * sequence number, timestamp and SSRC in host order; the FEC header
 * (bytes 12-23 of an FEC packet) is little-endian. An instance is used by
 * one thread; creating one must not overlap processing on another of the
 * same kind (both share their kind's output function: the latest given).
 */
#ifndef XOR_FEC_H
#define XOR_FEC_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Status codes, 0 meaning success. */
#define FEC_ERR_NULL 0xC00E0000u          /* null record, handle, table or argument */
#define FEC_ERR_ALIGN 0xC00E0001u         /* memory block or buffer not 8-byte aligned */
#define FEC_ERR_MAKE_MODE 0xC00E0002u     /* make mode 4 or more at creation */
#define FEC_ERR_PKT_LEN_MIN 0xC00E0003u   /* maximum packet length below 24 */
#define FEC_ERR_MEM_TYPE 0xC00E0004u      /* memory type not 0 or 1 */
#define FEC_ERR_NO_MEMORY 0xC00E0005u     /* memory block or encoder buffers missing */
#define FEC_ERR_MEM_LEN 0xC00E0006u       /* memory length not the channel length */
#define FEC_ERR_ENABLE 0xC00E0007u        /* encoder enable above 1 at creation */
#define FEC_ERR_ENC_PT 0xC00E0008u        /* packet to encode not of the media type */
#define FEC_ERR_PT 0xC00E0009u            /* equal payload types; packet of neither type */
#define FEC_ERR_LENGTH 0xC00E000Au        /* packet length out of range */
#define FEC_ERR_ALLOC 0xC00E000Bu         /* allocation failed */
#define FEC_ERR_ENC_HANDLE 0xC00E000Cu    /* null encoder handle */
#define FEC_ERR_ENC_PROCESS 0xC00E000Du   /* encoder process slot empty */
#define FEC_ERR_ENC_PACKET 0xC00E000Eu    /* null packet to encode */
#define FEC_ERR_ADD_MEMBER 0xC00E000Fu    /* adding a member to an FEC packet failed */
#define FEC_ERR_CACHE_COUNT 0xC00E0010u   /* cache count above its depth */
#define FEC_ERR_DEC_HANDLE 0xC00E0013u    /* null decoder handle */
#define FEC_ERR_DEC_PROCESS 0xC00E0014u   /* decoder process slot empty */
#define FEC_ERR_DEC_PACKET 0xC00E0015u    /* null packet to decode */
#define FEC_ERR_STORE_REBUILT 0xC00E0016u /* storing a rebuilt packet failed */
#define FEC_ERR_COMMAND 0xC00E0017u       /* control command other than 0 and 1 */
#define FEC_ERR_CTRL_ENABLE 0xC00E0018u   /* control enable value above 1 */
#define FEC_ERR_CTRL_MAKE_MODE 0xC00E0019u /* control make mode above 3 */
#define FEC_ERR_NO_RECORDS 0xC00E001Au    /* no memory record to allocate */
#define FEC_ERR_KIND 0xC00E001Bu          /* handle of the other kind */
#define FEC_ERR_NO_OUTPUT 0xC00E001Cu     /* output function missing */
#define FEC_ERR_OUTPUT 0xC00E001Eu        /* output function returned -1 */
#define FEC_ERR_DEPTH 0xC00E001Fu         /* cache depth too small */
/* A call that failed (the code in its err argument). */
#define FEC_FAILED 0xFFFFFFFFu
/* FEC_Encode's result while encoding is switched off. */
#define FEC_ENC_OFF 2u

/* Memory types: 1 every buffer in the caller's block; 0 buffers of the module. */
#define FEC_MEM_MODULE 0u
#define FEC_MEM_CALLER 1u
/* Control commands. */
#define FEC_CMD_GET 0u
#define FEC_CMD_SET 1u
/* Flags of the decoder's output. */
#define FEC_PKT_RECEIVED 0u
#define FEC_PKT_REBUILT 1u

/* An encoder or a decoder. */
typedef struct FEC_Obj FEC_Obj;

/* The encoder's output: one FEC packet; its result is not used. */
typedef i32 (*FECENC_OutFn)(const u8 *packet, u16 length, u16 channel);
/* The decoder's output: one media packet, received (flag 0) or rebuilt
 * (flag 1); -1 is a failure. */
typedef i32 (*FECDEC_OutFn)(const u8 *packet, u16 length, u16 channel, u32 flag);

typedef struct {
    u32 size;          /* sizeof the record; not checked */
    u16 maxPktLen;     /* L: every packet buffer; at least 24 */
    u16 channel;       /* handed to the output function */
    u32 fecPt;
    u32 mediaPt;       /* differs from fecPt */
    u16 cacheDepth;    /* D: media packets kept; at least 4 */
    u32 enable;        /* 0 or 1 */
    u32 makeMode;      /* 0..3 */
    FECENC_OutFn output;
    u32 memMode;       /* FEC_MEM_* */
    void *memory;      /* 8-byte aligned */
    u32 memLen;        /* FEC_GetEncChannelLength */
} FECENC_ChannelRecord;

typedef struct {
    u32 size;          /* sizeof the record; not checked */
    u16 maxPktLen;     /* L: at least 24 */
    u16 channel;
    u32 fecPt;
    u32 mediaPt;       /* differs from fecPt */
    u16 mediaSlots;    /* R: at least 4 */
    u16 fecSlots;      /* F: at least 3 */
    FECDEC_OutFn output;
    u32 enable;
    u32 memMode;       /* FEC_MEM_*; with 0 the block is the rebuilt-packet buffer */
    void *memory;      /* 8-byte aligned */
    u32 memLen;        /* FEC_GetDecChannelLength, at least L */
} FECDEC_ChannelRecord;

/* FECENC_Control's value. */
typedef struct {
    u32 enable;
    u32 makeMode;
} FECENC_Status;

#pragma GCC visibility push(default)
/* Bytes of memory a record needs: type 1 L + 24 D + L D (encoder),
 * L (1 + R + F) + L + 24 (R + F) (decoder); type 0 L; otherwise 0 (also
 * when L D, L R or L F reaches 65536). */
u32 FEC_GetEncChannelLength(const FECENC_ChannelRecord *record);
u32 FEC_GetDecChannelLength(const FECDEC_ChannelRecord *record);
/* The object, or null with *err set (null err: null, nothing written). */
FEC_Obj *FECENC_Create(const FECENC_ChannelRecord *record, u32 *err);
FEC_Obj *FECDEC_Create(const FECDEC_ChannelRecord *record, u32 *err);
/* One outgoing media packet: 0, FEC_ENC_OFF, or FEC_FAILED with *err. */
u32 FEC_Encode(FEC_Obj *handle, const u8 *packet, u16 length, u32 *err);
/* One incoming packet: 0, FEC_FAILED with *err, or FEC_ERR_PT for a packet
 * of neither type. */
u32 FEC_Decode(FEC_Obj *handle, const u8 *packet, u16 length, u32 *err);
/* Command 0 reads, 1 sets; 0 or an error code. */
u32 FECENC_Control(FEC_Obj *handle, u32 command, FECENC_Status *value);
u32 FECDEC_Control(FEC_Obj *handle, u32 command, u32 *value);
u32 FECENC_Delete(FEC_Obj *handle);
u32 FECDEC_Delete(FEC_Obj *handle);
/* "FEC iAudio V200R001C01B020\r\n" from a static buffer; null on failure. */
const char *FEC_GetVersion(void);
#pragma GCC visibility pop

NUVI_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(FECENC_ChannelRecord) == 64, "encoder channel record layout");
static_assert(sizeof(FECDEC_ChannelRecord) == 56, "decoder channel record layout");
#endif

#endif /* XOR_FEC_H */
