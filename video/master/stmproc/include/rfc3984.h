/*
 * The H.264 and H.265 RTP payload module: NAL units into RTP packets (single
 * NAL unit, STAP-A, FU-A, H.265 FU) on a pack channel, received RTP packets
 * into one-NAL-unit packets on an unpack channel. It never touches the
 * network: buffers come and go through the three callbacks the channel
 * registers. Reached through g_rfc3984IntfcFxns and the two handle calls.
 */
#ifndef RFC3984_H
#define RFC3984_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- results ---- */
#define RFC3984_ERR_NULL_HANDLE 0x91000000u
#define RFC3984_ERR_CHECK 0x91000001u
#define RFC3984_ERR_NO_CONTEXT 0x91000002u
#define RFC3984_ERR_NO_CALLBACK 0x91000003u
#define RFC3984_ERR_NULL_PARAM 0x91000010u
#define RFC3984_ERR_OVERLAP 0x91000012u
#define RFC3984_ERR_NULL_TABLE 0x91000013u
#define RFC3984_ERR_EMPTY_RECORD 0x91000014u
#define RFC3984_ERR_ALIGN 0x91000015u
#define RFC3984_ERR_UNIT_LEN 0x91000021u
#define RFC3984_ERR_INPUT 0x91000022u
#define RFC3984_ERR_CHN_TYPE 0x91000030u
#define RFC3984_ERR_IN_TYPE 0x91000031u
#define RFC3984_ERR_PACK_SIZE 0x91000034u
#define RFC3984_ERR_NO_BUF 0x91000037u
#define RFC3984_ERR_FRAGMENT 0x91000038u
#define RFC3984_ERR_LINK 0x91000039u
#define RFC3984_ERR_CMD 0x9100003au
#define RFC3984_ERR_NULL_CMD 0x9100003bu
#define RFC3984_ERR_FU 0x92000001u
#define RFC3984_ERR_UNSUPPORTED 0x92000002u
#define RFC3984_ERR_STAP 0x92000003u
#define RFC3984_ERR_SHORT 0x92000004u

#define RFC3984_CHECK_VALUE 0x08765678u
#define RFC3984_PACK_CHN 10u
#define RFC3984_UNPACK_CHN 11u
#define RFC3984_IN_RAW 20u
#define RFC3984_IN_RTP 21u
#define RFC3984_PROTO_H264 2u
#define RFC3984_PROTO_H265 3u
#define RFC3984_BUF_SIZE 2048
#define RFC3984_MIN_PACK 14u
#define RFC3984_MAX_PACK 2048u
#define RFC3984_GOOD_PACK 1456u
#define RFC3984_LINK_SLOTS 128u
#define RFC3984_HANDLE_SIZE 192u
#define RFC3984_CONTEXT_SIZE 4512u
#define RFC3984_ALIGN 16u
#define RFC3984_IFRAME_GAP_MS 3000u

/* Control commands. */
#define ECENC_GET_STATUS 100u
#define ECENC_GET_CONFIGINFO 101u
#define RFC3984_SET_SWITCH 102u
#define RFC3984_SET_DEBUG_LEVEL 103u
#define RFC3984_SET_CHANNEL 104u
#define RFC3984_SET_MAX_PACK 105u
#define RFC3984_SET_FRM_RATE 106u
#define RFC3984_SET_PT 107u
#define RFC3984_SET_CSRC 108u
#define RFC3984_SET_PROTOCOL 109u

/* Buffer callbacks; the channel number comes first. 0 is success. */
typedef u32 (*Rfc3984GetFreeRtpBufFn)(u32 chn, u8 **buf, i32 *size);
typedef u32 (*Rfc3984BufFn)(u32 chn, u8 *buf, i32 len);
typedef void (*Rfc3984PrintFn)(const char *format, ...);

/* One memory record of the module's memory table. */
typedef struct {
    u32 size;
    u32 alignment;
    u64 base;     /* raw allocation */
    u64 aligned;  /* aligned address inside it */
} VidMemTab;
NUVI_STATIC_ASSERT(sizeof(VidMemTab) == 24, "a memory record is 24 bytes");

typedef struct {
    u32 udwChnNo;       /* 0..11 pack, 12..61 unpack */
    u32 udwDecNo;
    u32 udwChnSwitch;
    u32 eChnType;
    u32 eInType;
    u32 udwProtocol;
    u32 udwPackFrmRate;
    u32 udwMaxPackSize;  /* header included */
    u32 udwPayloadType;
    u32 udwCsrcCount;
    u32 udwPacketMode;   /* 4..8 */
    u32 bEnableFuANum;
    Rfc3984PrintFn pfnPrint;
    u32 DebugLevel;      /* 0..3 */
    u32 reserved;
} Rfc3984InitParam;

typedef struct {
    u32 udwChnNo;
    u32 udwChnSwitch;
    u32 eChnType;
    u32 DebugLevel;
    u32 audwCount[8];
    u32 eInType;
    u32 udwPayloadType;
    u32 udwPackFrmRate;
    u32 udwMaxPackSize;
} Rfc3984Status;
NUVI_STATIC_ASSERT(sizeof(Rfc3984Status) == 64, "Rfc3984Status is 64 bytes");

/* Counter slots of Rfc3984Status. */
enum {
    RFC3984_CNT_IN = 0,
    RFC3984_CNT_OUT = 1,
    RFC3984_CNT_H265_DONE = 2,
    RFC3984_CNT_STAP_SPLIT = 3,
    RFC3984_CNT_FU_ERR = 4,
    RFC3984_CNT_UNSUPPORTED = 5,
    RFC3984_CNT_LOST = 6,
    RFC3984_CNT_PACSI = 7
};

typedef struct Rfc3984IntfcFxns Rfc3984IntfcFxns;

typedef struct {
    const Rfc3984IntfcFxns *pIntfc;
    void *pContext;
    u64 rawBase[2];
    u64 alignedBase[2];
    u32 size[2];
    u32 udwCheck;
} Rfc3984Handle;

struct Rfc3984IntfcFxns {
    u32 (*GetAllocNum)(void);
    u32 (*Alloc)(const Rfc3984InitParam *param, VidMemTab *table);
    u32 (*Init)(Rfc3984Handle *handle, Rfc3984InitParam *param, const VidMemTab *table);
    u32 (*Free)(Rfc3984Handle *handle, VidMemTab *table);
    u32 (*Control)(Rfc3984Handle *handle, u32 cmd, void *record);
    u32 (*Process)(Rfc3984Handle *handle, u8 *buf, i32 len, u32 timestamp, u32 marker, i32 fragCount);
    u32 (*SetRtpBufFunc)(Rfc3984Handle *handle, Rfc3984GetFreeRtpBufFn getFreeRtpBuf, Rfc3984BufFn rtnStmBuf,
                         Rfc3984BufFn sndFullRtpBuf);
};

NUVI_API extern const Rfc3984IntfcFxns g_rfc3984IntfcFxns;

NUVI_API u32 Rfc3984GetAllocNum(void);
NUVI_API u32 Rfc3984Alloc(const Rfc3984InitParam *param, VidMemTab *table);
NUVI_API u32 Rfc3984Init(Rfc3984Handle *handle, Rfc3984InitParam *param, const VidMemTab *table);
NUVI_API u32 Rfc3984Free(Rfc3984Handle *handle, VidMemTab *table);
NUVI_API u32 Rfc3984Control(Rfc3984Handle *handle, u32 cmd, void *record);
NUVI_API u32 Rfc3984Process(Rfc3984Handle *handle, u8 *buf, i32 len, u32 timestamp, u32 marker, i32 fragCount);
NUVI_API u32 Rfc3984SetRtpBufFunc(Rfc3984Handle *handle, Rfc3984GetFreeRtpBufFn getFreeRtpBuf,
                                  Rfc3984BufFn rtnStmBuf, Rfc3984BufFn sndFullRtpBuf);
NUVI_API Rfc3984Handle *Rfc3984CreateHandle(const Rfc3984IntfcFxns *intfc, Rfc3984InitParam *param);
NUVI_API u32 Rfc3984FreeHandle(Rfc3984Handle *handle);
NUVI_API u32 Rfc3984Clear(Rfc3984Handle *handle);
/* The I-frame request throttle of an unpack channel: at most one 0x2017 per 3000 ms. */
NUVI_API u32 Rfc3984IFrameReq(Rfc3984Handle *handle, u32 force);

/* A pack channel's running sequence number (0xFFFFFFFF before its first
 * packet) and its SSRC; 0 on success, 1 without an initialised handle. */
NUVI_API u32 Rfc3984GetPackSeqNo(const Rfc3984Handle *handle, u32 *seq);
NUVI_API u32 Rfc3984SetPackSeqNo(Rfc3984Handle *handle, u32 seq);
NUVI_API u32 Rfc3984SetSsrc(Rfc3984Handle *handle, u32 ssrc);

/* NAL types of an RTP packet. */
NUVI_API u32 Rfc3894GetH264NalType(const u8 *rtp, i32 len);
NUVI_API u32 Rfc3894IsSpsPkg(const u8 *rtp, i32 len);
NUVI_API u32 Rfc3894IsPacsiPkg(const u8 *rtp, i32 len);
NUVI_API u32 Rfc3894GetH265NalType(const u8 *rtp, i32 len);
NUVI_API u32 Rfc3894IsH265VpsPkg(const u8 *rtp, i32 len);

NUVI_EXTERN_C_END

#endif /* RFC3984_H */
