/*
 * The projection media side's shared records: the media control block that
 * owns every stream of a share, its stream records and the stream kinds,
 * the codec information and local capability records exchanged with the
 * endpoint, and the block accessors. The functions of each media area are declared
 * in that area's header; this one holds only what they all share.
 */
#ifndef PC_MEDIA_H
#define PC_MEDIA_H

#include <stddef.h>
#include <stdint.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Source name of the media service's log lines. */
#define PC_MEDIA_LOG_SOURCE "projection_client_capture.cpp"

#define PC_MEDIA_INVALID_ID 0xFFFFFFFFu /* no stream, no device */
#define PC_MEDIA_SCREEN_FORMAT 201u     /* NUVI_SHARE_DOVI_SCR_FORMAT */
#define PC_LOCAL_VIDEO_RECORD_LEN 676u  /* the local capability record the callback fills */
#define PC_CODEC_INFO_LEN 92u           /* ZirInCodecInfoS */
#define PC_LOCAL_CAPS_LEN 640u          /* ZirInLocalVideoCapS */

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

/* Stream kinds of a projection. */
typedef enum {
    WIRELESS_MEDIA_AUDIO_SHARE = 0, /* sent: audio share */
    WIRELESS_MEDIA_VIDEO = 1,       /* sent: screen video */
    WIRELESS_MEDIA_MOUSE = 2,       /* sent: cursor */
    WIRELESS_MEDIA_DOVI_VIDEO = 3,  /* received: DOVI video */
    WIRELESS_MEDIA_DOVI_AUDIO = 4,  /* received: DOVI audio */
    WIRELESS_MEDIA_AUDIO = 5,       /* handled like 0 */
    WIRELESS_MEDIA_MIRROR_VIDEO = 6, /* received: mirror video */
    WIRELESS_MEDIA_TYPE_NUM = 7
} WirelessMediaType;

/* One stream record. Words marked "carried" are set by the defaults and not
 * read by the media side. */
typedef struct {
    u32 channelMode;   /* 2: opening reserves 5 % of the rates; DOVI video 1 */
    u32 word1;         /* carried; default 1 */
    u32 streamId;      /* PC_MEDIA_INVALID_ID: no stream */
    u32 deviceId;      /* source device; PC_MEDIA_INVALID_ID: none */
    u32 uiAvgDataRate; /* kbit/s ("daterate avg") */
    u32 protocol;      /* codec media type */
    u32 word2;         /* carried; default 3 */
    u32 payloadType;   /* RTP payload type */
    u8 profile;        /* H.264 profile_idc */
    u16 maxLevel;      /* H.264 level x 10 */
    u32 uiFrameWidth;
    u32 uiFrameHeight;
    u32 word3;         /* carried; default 10 */
    u32 uiMaxDataRate; /* kbit/s; also the stream's line bandwidth */
    u32 uiFrameRate;
    u32 word4;         /* carried; default 5 */
    u32 enPacketMode;  /* H.264 packetisation mode */
    u32 antiLossType;  /* DOVI records */
    u8 effectPriority;
    u8 cursorFlags[2]; /* from the negotiated codec information */
    u32 uiScrFormat;   /* source screen format, PC_MEDIA_SCREEN_FORMAT */
    u8 commonCapsReceived;
    u8 inConference;
    u32 shareType;
    uintptr_t appHandle; /* window of an application share */
    u8 isNeedDeleteEncoder;
    u16 rtpMultiplexFlag;  /* mirror video: the endpoint's RTP multiplex id (low 16 bits) */
    u16 rtcpMultiplexFlag; /* mirror video: the endpoint's RTCP multiplex id (low 16 bits) */
} MediaChanParams;

/* A mirror codec capability: the local mirror decode capability, or one of
 * the endpoint's encode capabilities. */
typedef struct {
    u32 codecType;
    u32 profile;
    u32 level;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 bandWidth; /* kbit/s */
    u32 fecs;
} MirrorCastCaps;
NUVI_STATIC_ASSERT(sizeof(MirrorCastCaps) == 32, "mirror capability is eight words");

#define PC_MIRROR_SCREEN_MAX 32u

/* One endpoint screen of the mirror-control status. */
typedef struct {
    u32 index;
    u32 property;
} MirrorScreenEntry;

/* The endpoint's mirror-control status, sent whole with event 204. */
typedef struct {
    u32 camera;
    u32 mic;
    u32 volume;
    u32 brightness;
    u32 screenNum; /* may exceed PC_MIRROR_SCREEN_MAX; only that many entries are kept */
    u32 screenIndex;
    u32 annotationState;
    u32 screenshotState;
    MirrorScreenEntry screens[PC_MIRROR_SCREEN_MAX];
    u32 homePageState;
    u32 rollbackState;
} MirrorControlStatus;
NUVI_STATIC_ASSERT(sizeof(MirrorControlStatus) == 296, "mirror-control status is 296 bytes");

/* The mirror block's request callback: 250 the media side asks for an I
 * frame, 255 no mirror stream for 10 s. */
typedef void (*ProjectionRequestIframeCallback)(u32 code);

/* The screen information the screen-size callback delivers. */
typedef struct {
    u32 width;
    u32 height;
    u32 frameRate;
    u32 screenId;
    u32 mainWidth;
    u32 mainHeight;
} ZirScreenInfoS;

struct ZirS2CCodecInfoS;

typedef void (*ZirScreenSizeCallBack)(ZirScreenInfoS *info);
/* Fills the local capability record (PC_LOCAL_VIDEO_RECORD_LEN bytes). */
typedef void (*ZirUserSetCapsCallBack)(void *caps, bool isNewTerminal);
/* The encode policy: picture size and frame rate for the agreed codec information. */
typedef void (*ZirAuxEncPolicyCallBack)(const struct ZirS2CCodecInfoS *auxEncCaps, bool isNewTerminal, bool policyFlag,
                                        void *policyEncCap);
/* The session's report callbacks (key app and start-up register them). */
typedef void (*ProjectionRealTimeReportCallback)(const void *report, u32 length);
typedef void (*ProjectionScreenSizeChangeCallback)(u32 screenType, u32 width, u32 height);

/* The DOVI video's second capability area: a payload-type count and one entry. */
typedef struct {
    u32 ptNum;
    u32 payloadType;
    u32 profile;
    u32 level;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 bandwidth;
} DoviVideoCapsArea;

/* The audio description of the DOVI audio stream. */
typedef struct {
    u32 isPCM;
    u32 zovEVE; /* the further word of the endpoint's capabilities */
    u32 format;
    u32 bitRate;
    u32 sampleRate;
    u32 payloadType;
    u32 channels;
} DoviAudioDesc;

/* One audio part of a DOVI request. */
typedef struct {
    u32 codecType;
    u32 channels;
    u32 sampleRate;
    u32 reserved;
    u32 isPCMData;
    u32 zovEVE;
} ProjectionDoviAudioParam;

/* The DOVI request record: input of the 50001 text, and the endpoint's
 * camera and microphone capabilities written into the DOVI block. */
typedef struct {
    u32 device;      /* cmdID */
    u32 requestCmd;  /* 1 open, 0 close */
    u32 codecType;
    u32 profile;
    u32 level;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 bandWidth;
    u32 fecs;
    ProjectionDoviAudioParam audioEncode;
    ProjectionDoviAudioParam audioDecode;
} ProjectionDoviReqInfo;
NUVI_STATIC_ASSERT(sizeof(ProjectionDoviReqInfo) == 88, "DOVI request record is 88 bytes");

/* The media control block; one process-wide instance and the DOVI block. */
typedef struct {
    ZirScreenSizeCallBack pScrnSizeCallBack;
    ZirUserSetCapsCallBack pUserSetCapsCallBack;
    ZirAuxEncPolicyCallBack pAuxEncPolicyCallBack;
    ProjectionScreenSizeChangeCallback screenSizeNotifyCallBack; /* after the encoder followed a screen change */
    ProjectionRealTimeReportCallback realTimeReportCallBack;     /* from the real-time frame timer */
    void *pRealFrameRateTimer; /* 500 ms real-time frame timer */
    void *pScrnSizeTimer;      /* 300 ms screen-size check timer */
    ZirScreenInfoS currentScreen; /* as last delivered by pScrnSizeCallBack */
    u32 bIsNewTerminal;
    u32 isSupportHid;
    u8 localVideoCaps[PC_LOCAL_VIDEO_RECORD_LEN]; /* as pUserSetCapsCallBack delivered them */
    ZirInLocalVideoCapS transCaps;                /* the local capabilities sent to the endpoint */
    u32 uzOrizaSessId;
    u32 encOpened; /* 1 while the share's media channel is open */
    ZirInCodecInfoS commonCodecInfo;
    u32 baseFrameRate;
    u32 dataRate;
    u32 uiFlowBdw;
    u32 dataFormatWidth;
    u32 dataFormatHeight;
    u32 dataFormatFrameRate;
    MediaChanParams vidChannelParams;
    MediaChanParams audChannelParams;
    MediaChanParams thirdChannelParams; /* DOVI block only: DOVI audio */
    MediaChanParams mouseChannelParams;
    /* primary, secondary; PC_MEDIA_INVALID_ID when absent. Atomic: the media
     * event callback reads them while bring-up writes them. */
    u32 snapshotStreamId[2];
    u32 virtualStreamId;     /* DOVI block only */
    u32 blockSize;
    u32 insertSkipFrame;
    u32 enableEmptyFrame;
    u8 cryptoMode; /* 0 or 1 */
    u32 snapshotQueueId[2]; /* PC_MEDIA_INVALID_ID when absent */
    DoviVideoCapsArea doviVideoCaps; /* DOVI block only: second capability area of the DOVI video */
    DoviAudioDesc doviAudioDesc;     /* DOVI block only: audio description of the DOVI audio */
    /* Mirror block only: vidChannelParams is the mirror decode stream. */
    u32 closingWord;                                /* PC_MEDIA_INVALID_ID in the mirror block */
    u32 mirrorOpened;                               /* 1 while the mirror decode stream exists; mirror lock */
    MirrorControlStatus mirrorCtrlStatus;
    u32 mirrorStoppedByUser;                        /* set by StopMirrorControl, cleared by every start */
} ProjectionClientMediaBasic;

/* Allocates the media control block once, zero-filled; logs "ProjectionClientInitMedia in". */
NUVI_API void ProjectionClientInitMedia(void);
/* Store the block (or the DOVI block) pointer; null before initialisation. */
NUVI_API void ProjectionClientGetGlbCtlBlockTmp(ProjectionClientMediaBasic **out);
NUVI_API void ProjectionClientGetGlbCtlBlock(ProjectionClientMediaBasic **out);
NUVI_API void ProjectionClientGetDoviBlock(ProjectionClientMediaBasic **out);
/* The mirror block; null before ProjectionClientInitMirrorBasic or when its
 * allocation failed. */
NUVI_API void GetZirMirrorCastBlock(ProjectionClientMediaBasic **out);

/* Bring-up: the blocks, the media-control client (50 attempts 200 ms
 * apart), the defaults, snapshot streams and the DOVI block; 0 or 1. */
NUVI_API u32 ProjectionClientInitMediaService(void);
/* Frees the frame adjust tables and both blocks. */
NUVI_API void ProjectionClientUninitMediaService(void);
NUVI_API void ProjectionClientInitChanParams(void);
/* The video stream record's defaults; stream and device ids untouched. */
NUVI_API void ProjectionClientInitSessionParam(MediaChanParams *record);
/* The media session (its id stays 0 here); 0, or 1 for a null request. */
NUVI_API u32 ProjectionClientCreateSession(const void *request, u32 *sessionId);
NUVI_API u32 ProjectionClientDeleteSession(u32 sessionId);
NUVI_API u32 RegisterRealTimeReportCallBack(ProjectionRealTimeReportCallback callback);
NUVI_API u32 RegisterScreenSizeChangeNotifyCallBack(ProjectionScreenSizeChangeCallback callback);
NUVI_API void ProjectionClientSetScrnSizeCallBack(void *callback);
NUVI_API bool IsSupportHid(void);

/* Media log settings; they cannot be applied here: always 1. */
typedef struct {
    u32 level;
    u32 size;    /* bytes */
    u32 fileNum;
    char path[256];
} ProjectionMediaLogParams;
NUVI_API u32 ProjectionClientSetMediaLogParams(const ProjectionMediaLogParams *params);

/* Buffer requests of an embedding application (nothing here calls them). */
#define PC_MEDIA_BUFFER_KIND 4u
typedef struct {
    u32 kind;
    u32 length;
    void *buffer;
    const void *data;
} ProjectionMediaBufferRequest;
NUVI_API void GetVideoBuffer(u32 kind, u32 length, ProjectionMediaBufferRequest *request);
NUVI_API void GetAudioBuffer(const ProjectionMediaBufferRequest *request);

/* The block's currentScreen, which the screen-size timer and the key task share. */
NUVI_API void PcGetCurrentScreen(const ProjectionClientMediaBasic *block, ZirScreenInfoS *out);
NUVI_API void PcSetCurrentScreen(ProjectionClientMediaBasic *block, const ZirScreenInfoS *screen);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* The media control block and the DOVI block; null before initialisation. */
inline ProjectionClientMediaBasic *PcMediaBlock()
{
    ProjectionClientMediaBasic *block = nullptr;
    ProjectionClientGetGlbCtlBlock(&block);
    return block;
}

inline ProjectionClientMediaBasic *PcMirrorBlock()
{
    ProjectionClientMediaBasic *block = nullptr;
    GetZirMirrorCastBlock(&block);
    return block;
}

inline ProjectionClientMediaBasic *PcDoviBlock()
{
    ProjectionClientMediaBasic *block = nullptr;
    ProjectionClientGetDoviBlock(&block);
    return block;
}
#endif

#endif /* PC_MEDIA_H */
