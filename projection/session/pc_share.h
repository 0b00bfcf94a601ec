/*
 * Share start and stop: the conversation on the control channel that takes a
 * connected session to sending its screen and back (token request 30002 and
 * its answer 31002, the capability submission 20014/20004 and the endpoint's
 * codec information 21004, the start 20005 with its answers 21010/21006, the
 * pauses and stops 21007, 31003 and 20006), the share time-out, and the two
 * records exchanged with the endpoint and read by the media side.
 *
 * The play and stop requests run on task "process", the message handlers on
 * the control channel's receive thread, the time-out on the timer thread.
 * The flags and words they share live in the control-connection record
 * (pc_session.h) and are read and written through PcWordGet/PcWordSet.
 */
#ifndef PC_SHARE_H
#define PC_SHARE_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define PC_SHARE_TIMEOUT_MS 3000u
#define PC_CODEC_INFO_LEN 92u          /* ZirInCodecInfoS */
#define PC_CODEC_INFO_EXT_MIN 104u     /* bodies longer than 103 bytes may carry the extension */
#define PC_CODEC_INFO_BODY_MAX 102400u /* longer codec information is dropped */
#define PC_CODEC_INFO_RECREATE_MAX 1048576u
#define PC_LOCAL_CAPS_LEN 640u         /* ZirInLocalVideoCapS */
#define PC_ENC_PARAMS_LEN 1424u        /* the 20014 body */
#define PC_TOKEN_ALREADY_SHARING 2002u /* token result reported by a play request while sharing */
#define PC_ERROR_PROJECTION_NOT_AUTHORISED 41u

/* Codec information record of 21004 and 21008 (the first 92 bytes). */
typedef struct {
    u32 proto;
    u32 level;
    u32 profile;
    u32 format;
    u32 fps;
    u32 bw;
    u32 insertSkipFrame;
    u32 enableEmptyFrame;
    u32 reverseCtrl;
    u8 reserved1[16];
    u32 w;
    u32 h;
    u32 fr;
    u8 reserved2[24];
    u8 mouseCapIsExist;
    u8 mouseCapPad;
    u16 mouseCapMaxFps;
} ZirInCodecInfoS;
NUVI_STATIC_ASSERT(sizeof(ZirInCodecInfoS) == PC_CODEC_INFO_LEN, "codec information is 92 bytes");
NUVI_STATIC_ASSERT(offsetof(ZirInCodecInfoS, reverseCtrl) == 32, "reverse ctrl at 32");
NUVI_STATIC_ASSERT(offsetof(ZirInCodecInfoS, w) == 52, "w at 52");
NUVI_STATIC_ASSERT(offsetof(ZirInCodecInfoS, fr) == 60, "fr at 60");
NUVI_STATIC_ASSERT(offsetof(ZirInCodecInfoS, mouseCapIsExist) == 88, "mouseCap at 88");
NUVI_STATIC_ASSERT(offsetof(ZirInCodecInfoS, mouseCapMaxFps) == 90, "mouseCap.maxFps at 90");

/* Members of the codec information extension (JSON after the record). */
typedef struct {
    u32 startCast;   /* 1 when absent */
    u32 isMultiCast; /* 0 when absent */
} ZirInCodecInfoExt;

typedef struct {
    u32 udwFrameRate;
    u16 uwMaxCustomPicWidth;
    u16 uwMaxCustomPicHeight;
    u16 uwMinCustomPicWidth;
    u16 uwMinCustomPicHeight;
} ZirInCustomPicFormat;
NUVI_STATIC_ASSERT(sizeof(ZirInCustomPicFormat) == 12, "custom picture format is 12 bytes");

typedef struct {
    u8 isExist;
    u8 h264Profile;
    u8 pad1[2];
    u16 h264Level;
    u8 pad2[2];
    u32 h264FrameRate;
    u8 ucH264CustomMaxMBPS;
    u8 ucH264CustomMaxFS;
    u16 uwH264CustomMaxMBPS;
    u16 uwH264CustomMaxFS;
    u8 pad3[2];
} ZirInH264Cap;
NUVI_STATIC_ASSERT(sizeof(ZirInH264Cap) == 20, "H.264 capability is 20 bytes");

#define PC_CUSTOM_PIC_FORMATS 32u
#define PC_H264_CAPS 4u

/* Local capability block of 20004, filled by the media side. */
typedef struct {
    u32 udwBandwidth;
    u32 udwFrameRate;
    u16 picFormatBits; /* bit 0 bH261Qcif ... bit 7 bReserve1, bits 8-9 bNonstdMultiPic */
    u8 bIsCustomPicFormat;
    u8 nCustomPicFormat;
    ZirInCustomPicFormat aCustomPicFormat[PC_CUSTOM_PIC_FORMATS];
    u8 bH264SVC;
    u8 ucH264Num;
    u8 pad1[2];
    ZirInH264Cap stH264Cap[PC_H264_CAPS];
    u32 udwReverseCtrl;
    char dataCapVersion[16];
    u32 dataCapWidth;
    u32 dataCapHeight;
    u32 dataCapFrameRate;
    u8 unused[16];
    u8 h265IsExist;
    u8 h265PayLoad;
    u8 h265ProfileSpace;
    u8 h265ProfileId;
    u8 h265TierFlag;
    u8 h265MaxTileRows;
    u8 h265MaxTileCols;
    u8 pad2;
    u16 h265LevelId;
    u16 h265MaxFps;
    u32 h265MaxBR;
    u32 h265MaxLumaPS;
    u32 h265MaxLumaSR;
    u8 mouseCapIsExist;
    u8 pad3;
    u16 mouseCapFrameRate;
    u8 bH264HwSVC;
    u8 ucH264HwNum;
    u8 pad4[2];
    ZirInH264Cap stH264CapHw[PC_H264_CAPS];
} ZirInLocalVideoCapS;
NUVI_STATIC_ASSERT(sizeof(ZirInLocalVideoCapS) == PC_LOCAL_CAPS_LEN, "local capability block is 640 bytes");
NUVI_STATIC_ASSERT(offsetof(ZirInLocalVideoCapS, aCustomPicFormat) == 12, "custom formats at 12");
NUVI_STATIC_ASSERT(offsetof(ZirInLocalVideoCapS, bH264SVC) == 396, "bH264SVC at 396");
NUVI_STATIC_ASSERT(offsetof(ZirInLocalVideoCapS, stH264Cap) == 400, "stH264Cap at 400");
NUVI_STATIC_ASSERT(offsetof(ZirInLocalVideoCapS, udwReverseCtrl) == 480, "udwReverseCtrl at 480");
NUVI_STATIC_ASSERT(offsetof(ZirInLocalVideoCapS, dataCapWidth) == 500, "stDataCap.width at 500");
NUVI_STATIC_ASSERT(offsetof(ZirInLocalVideoCapS, h265IsExist) == 528, "stH265Cap at 528");
NUVI_STATIC_ASSERT(offsetof(ZirInLocalVideoCapS, h265LevelId) == 536, "h265LevelId at 536");
NUVI_STATIC_ASSERT(offsetof(ZirInLocalVideoCapS, h265MaxLumaSR) == 548, "h265MaxLumaSR at 548");
NUVI_STATIC_ASSERT(offsetof(ZirInLocalVideoCapS, mouseCapIsExist) == 552, "stMouseCap at 552");
NUVI_STATIC_ASSERT(offsetof(ZirInLocalVideoCapS, mouseCapFrameRate) == 554, "stMouseCap.ucFrameRate at 554");
NUVI_STATIC_ASSERT(offsetof(ZirInLocalVideoCapS, bH264HwSVC) == 556, "stH264HwCap at 556");
NUVI_STATIC_ASSERT(offsetof(ZirInLocalVideoCapS, stH264CapHw) == 560, "stH264CapHw at 560");

/* API message 3: the application's play request. 0, or the error of the 30002 send. */
NUVI_API u32 ProjectionClientStartPlay(u32 msgId, const void *data, u32 length);
/* API message 4: the application's stop request. 0, 1 when not sharing, or the 20006 send error. */
NUVI_API u32 ProjectionClientStopPlay(u32 msgId, const void *data, u32 length);
/* Sends 20014 and 20004. 0; 1 without the records or outside status 3/4; or the 20004 send error. */
NUVI_API u32 ProjectionClientSendSubmitData(void);
/* Builds and sends 20014 (the audio and video encode parameters); the send's result. */
NUVI_API u32 ProjectionClientSendSubmitEnCode(void);
/* Handler of 31003; also closes the share the endpoint refused (21010). */
NUVI_API void ProjectionClientCloseEncoder(const u8 *body, u32 length, u32 param1, u32 param2);
/* The 3000 ms share time-out: 0, or 1 when it cannot be made or started. */
NUVI_API u32 StartTimerForShareTimeout(void);
NUVI_API void CloseShareTimeoutTimer(void);
/* Reads the extension of a codec information body into ext (defaults when
 * absent). 1 when the body is too long or cannot be copied, otherwise 0. */
NUVI_API u32 ParseCodecInfoExt(const u8 *data, u32 length, ZirInCodecInfoExt *ext);

/* Message handlers (control-message calling convention). */
NUVI_API void ProjectionClientTokenReqResult(const u8 *body, u32 length, u32 param1, u32 param2);   /* 31002 */
NUVI_API void ProjectionClientSubmitDataResult(const u8 *body, u32 length, u32 param1, u32 param2); /* 21004 */
NUVI_API void ProjectionClientSendAuxResult(const u8 *body, u32 length, u32 param1, u32 param2);    /* 21010 */
NUVI_API void ProjectionClientSendAuxInd(const u8 *body, u32 length, u32 param1, u32 param2);       /* 21006 */
NUVI_API void ProjectionClientStopAuxInd(const u8 *body, u32 length, u32 param1, u32 param2);       /* 21007 */

/* Reverse control: 1 while the session is sending (status 5) a share that
 * submitted its capabilities and whose codec information granted reverse
 * control; the endpoint's input data (36102) is passed on only then. */
NUVI_API u32 ProjectionClientIsReverseCtrlAllowed(void);

NUVI_EXTERN_C_END

#endif /* PC_SHARE_H */
