/*
 * The codec plug-in interface: the codec types, the records that cross
 * between the engine and a plug-in, and the sixteen functions every codec
 * plug-in exports. The engine reaches them only by name, through the loader
 * (video_codec_open_dynamic.h); a plug-in includes this header for its own
 * definitions.
 */
#ifndef NUVI_VIDEO_CODEC_PLUGIN_H
#define NUVI_VIDEO_CODEC_PLUGIN_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Plug-in codec types 0..7; 8 is none. */
typedef u32 NuviVideoCodecTypes;
#define NUVI_VIDEO_CODEC_TYPE_H264_SW 1u
#define NUVI_VIDEO_CODEC_TYPE_H264_HW 2u
#define NUVI_VIDEO_CODEC_TYPE_H265_SW 3u
#define NUVI_VIDEO_CODEC_TYPE_MJPEG 6u
#define NUVI_VIDEO_CODEC_TYPE_NUM 8u
#define NUVI_VIDEO_CODEC_TYPE_NONE 8u

typedef u32 NuviVideoCodecRcType;   /* 0..4 */
typedef u32 NuviVideoCodecFrameType;

/* One encoded frame handed to encDataOutProcess, valid during the call. */
typedef struct {
    u8 *pStmBuffer;
    u64 stmBuffSize;
    u64 timeStamp;
    u32 encoderWord;
    NuviVideoCodecFrameType eFrameType;
    u32 svcLayerType; /* 2 layer 0, 1 layer 1 of a layered stream, else 0 */
    u32 zero;
} NuviVideoCodecEncStreamInfo;

/* One picture handed to NuviVideoEncOneImage: the video link's encoded-frame
 * record as the encoder node hands it over (the engine gives it back to the
 * node). The plug-in reads only the graphic buffer; the rest is the image path's. */
typedef struct tagNuviVideoCodecImgInfo {
    u32 imgNo;
    u32 outType;
    u32 osNodeId;
    u32 reserved0;
    void *videoFrame; /* OsvGraphicBuffer */
    u64 reserved1;
    u32 paramWord;
    u32 reserved2;
    u64 sequence;
    u64 timeStampUs;
} NuviVideoCodecImgInfo;
NUVI_STATIC_ASSERT(offsetof(NuviVideoCodecImgInfo, videoFrame) == 16, "the graphic buffer where the node puts it");
NUVI_STATIC_ASSERT(sizeof(NuviVideoCodecImgInfo) == 56, "the node's frame record");

typedef void (*NuviVideoEncReleaseInputFn)(u32 channel, NuviVideoCodecImgInfo *img);
typedef i32 (*NuviVideoEncDataOutFn)(u32 channel, NuviVideoCodecEncStreamInfo *stream, u32 word);
typedef u32 (*NuviVideoEncEventFn)(u64 eventHandle, u32 event, u32 param);
typedef u32 (*NuviVideoAnnoImgOutFn)(u32 channel, void *img);
typedef u32 (*NuviVideoClockFn)(void);
typedef void *(*NuviVideoAnnoShmGetFn)(u32 channel);
typedef void (*NuviVideoAnnoShmRetFn)(u32 channel, void *memory);
typedef void *(*NuviVideoBufGetFn)(u32 type, u32 len, const char *func, u32 line);
typedef u32 (*NuviVideoBufRetFn)(void *buffer, const char *func, u32 line);
typedef void (*NuviVideoMacblockReportFn)(u32 channel, i32 excess);
typedef void (*NuviVideoRecreateSwEncFn)(u32 sendStreamNo);

typedef struct {
    NuviVideoEncDataOutFn encDataOutProcess;
    NuviVideoEncEventFn codecCallback;
    NuviVideoAnnoImgOutFn annoImgOutput;
    NuviVideoClockFn getClockTime;
    NuviVideoAnnoShmGetFn getAnnoShareMemory;
    void *unused;
    NuviVideoBufGetFn getBuffer;
    NuviVideoBufRetFn returnBuffer;
    NuviVideoMacblockReportFn reportExMacblockPerSec;
    NuviVideoRecreateSwEncFn recreateSwEnc;
} NuviVideoCodecEncCallback;

/* The codec-independent encoder parameters. */
typedef struct {
    u32 streamType;
    u32 width;
    u32 height;
    u32 stride;
    u64 encRegion[2];
    NuviVideoCodecRcType rcType;
    u32 frameRate;   /* frames per second */
    u32 bitRate;     /* kbit/s */
    u32 maxBitRate;  /* bit/s */
    u32 reserved0;
    u32 reserved1;
    u32 enExRC;
    u32 enAuxPaD;
    u32 runFlag;
    u32 bAnnotation;
    u32 isAnnoPageSrc;
    u32 pluginFlag1;
    u32 pluginFlag2;
    u32 colorGamut[2];
    u32 linkId;
    u64 eventHandle;
    void *curImage;
    i32 qpMinI;
    i32 qpMaxI;
    i32 qpMinP;
    i32 qpMaxP;
    u32 reserved2;
    u32 forceIdr;
} NuviVideoCodecPublicParam;

typedef struct {
    u32 profile; /* 66, 77 or 100 */
    u32 level;
    u32 sliceMode;
    u32 maxSliceSize;
    u32 bIsSvc;
} NuviVideoCodecEncH264Param;

typedef struct {
    u32 profile;
    u32 level;
    u32 bIsSvc;
} NuviVideoCodecEncH265Param;

typedef struct {
    u32 updateRequest;
    NuviVideoCodecTypes codecType;
    u32 streamType;
    u32 channelId;
    u64 vbTblAddr;
    u32 encLocation;
    u8 reserved[4];
    NuviVideoEncReleaseInputFn releaseInputBuffer;
    NuviVideoCodecEncCallback encCallback;
    NuviVideoCodecPublicParam publicParam;
    NuviVideoCodecEncH264Param h264Param;
    NuviVideoCodecEncH265Param h265Param;
} NuviVideoCodecEncParam;

/* The record passed to every encoder call (encMgnt). */
typedef struct {
    u32 bIsReady;
    u8 reserved[4];
    void *encHandle;
    u32 encStreamIndex; /* send stream number - 96 */
    u32 deviceId;
    NuviVideoCodecEncParam encParam;
} NuviVideoEncAdaptInfo;

/* One decoded picture, from the decoder plug-in to the output and back. */
typedef struct {
    u32 genId;        /* the decoder channel's generation */
    u32 decHandleLow; /* low 32 bits of the decoder library handle */
    NuviVideoCodecTypes codecType;
    u32 decNo;        /* the decoder channel */
    u32 frameRate;
    u32 reserved;
    u64 timeStamp;    /* ms, monotonic */
    void *graphicBuffer; /* OsvGraphicBuffer */
    i32 defreezeWord;    /* -1 */
    u32 switchState;     /* 0; the engine may set 2 during the output call, the plug-in answers 3 */
} OS_S_VIDEO_CODEC_IMG_INFO;

/* The output arguments of decDataOutProcess: one picture with its format. */
typedef struct {
    OS_S_VIDEO_CODEC_IMG_INFO *imgInfo;
    u64 reserved;
    u64 timeStamp; /* ms */
    u32 width;
    u32 height;
    u32 colorDepth;   /* 2 */
    u32 colorGamut;   /* 1 */
    u32 dynamicRange; /* 0 */
} NuviVideoDecOutArgs;

/* decDataOutProcess answers 0 when the engine takes the picture. */
typedef u32 (*NuviVideoDecDataOutFn)(u32 channel, NuviVideoDecOutArgs *out);
/* Event 0x20000010 asks the sender for an I frame. */
typedef void (*NuviVideoDecNotifyFn)(u32 channel, u32 event);
#define NUVI_VIDEO_DEC_EVENT_REQ_IFRAME 0x20000010u
typedef void (*NuviVideoDecFinishFn)(u32 channel, u32 frameType, u32 success);
/* The decoded stream format, as the format callback reports it. */
typedef struct {
    i32 width;
    i32 height;
    u32 colorDepth;
    u32 colorGamut;
    u32 dynamicRange;
    u32 profile;
    u8 bAnnoIFrame; /* the annotation stream decoded an I frame */
    u8 reserved[3];
} NuviVideoDecFormatInfo;
typedef u32 (*NuviVideoDecFormatFn)(u32 channel, NuviVideoDecFormatInfo *format);
/* An annotation picture of width x height. */
typedef u32 (*NuviVideoDecAnnoImgOutFn)(u32 channel, u32 width, u32 height, void *annoBuff);
typedef u32 (*NuviVideoDecRecreateDoneFn)(u32 channel);

typedef struct {
    NuviVideoDecDataOutFn decDataOutProcess;
    NuviVideoDecNotifyFn decNotify;
    NuviVideoDecFinishFn reportDecFinish;
    NuviVideoDecAnnoImgOutFn annoImgOutput;
    NuviVideoClockFn getClockTime;
    NuviVideoAnnoShmGetFn getAnnoShareMemory;
    NuviVideoAnnoShmRetFn retAnnoShareMemory;
    NuviVideoDecFormatFn reportDecFormat;
    NuviVideoDecRecreateDoneFn reportRecreateDone;
} NuviVideoCodecDecCallback;

typedef struct {
    NuviVideoCodecTypes eCodecType;
    u32 uiChannelID; /* the decoder number */
    u32 cfgWord[2];
    NuviVideoCodecDecCallback decCallback;
    u32 wallpaperMark;
    u32 bIsSvc;
    u32 maxWidth;
    u32 maxHeight;
    u32 bDecFreeze;
    u32 bAnnotation;
    u32 timeStamp;
    u8 cfgFlag;
    u8 reserved[3];
    u64 cfgWide;
} NuviVideoCodecDecParam;

/* The record passed to every decoder call (decMgnt). */
typedef struct {
    void *decHandle;
    void *reserved;
    NuviVideoCodecDecParam decParam;
} NuviVideoDecAdaptInfo;

/* What one plug-in type serves; 76 bytes, zeroed by the engine first. */
typedef struct {
    u8 support;
    u8 isEncoder;
    u8 reserved0[2];
    u32 blocksPs;
    u32 maxWidth;
    u32 minWidth;
    u32 maxHeight;
    u32 minHeight;
    u32 maxChannel;
    u8 isSvc;
    u8 isTile;
    u8 reserved1[10];
    /* from byte 40: six profile and FEC switches, a decoder's at flags[0],
     * an encoder's at flags[4] */
    u8 flags[36];
} NuviVideoCodecAbility;
#define NUVI_VIDEO_ABILITY_DEC_FLAGS 0u
#define NUVI_VIDEO_ABILITY_ENC_FLAGS 4u
#define NUVI_VIDEO_ABILITY_FLAG_NUM 6u

/* The sixteen exports, as the engine calls them. */
typedef i32 (*NuviVideoCodecInitFn)(u32 maxColorDepth, u64 *vbTblAddr, i32 hardCodecType);
typedef i32 (*NuviVideoCodecRegisterThreadPoolFn)(void *threadPool);
typedef i32 (*NuviVideoGetCodecAbilityFn)(NuviVideoCodecAbility *ability);
typedef i32 (*NuviVideoEncCallFn)(NuviVideoEncAdaptInfo *encMgnt);
typedef i32 (*NuviVideoEncOneImageFn)(NuviVideoEncAdaptInfo *encMgnt, NuviVideoCodecImgInfo *img);
typedef i32 (*NuviVideoDecCallFn)(NuviVideoDecAdaptInfo *decMgnt);
typedef i32 (*NuviVideoDecOneStreamFn)(NuviVideoDecAdaptInfo *decMgnt, u8 *frame, u32 len);
typedef i32 (*NuviVideoRelaseDecBufferFn)(OS_S_VIDEO_CODEC_IMG_INFO *img);
typedef i32 (*NuviVideoGetDotTraceFn)(u32 *counters, i32 *len);
typedef i32 (*NuviVideoSetDebugTraceFn)(u32 level);
/* The codec-buffer library's functions: resolvable, never called. */
typedef i32 (*NuviVideoCodecBufferFn)(void);

/* The function record of one codec type: 27 slots in this order. */
typedef struct {
    NuviVideoCodecInitFn init;
    NuviVideoCodecRegisterThreadPoolFn regThreadPool;
    NuviVideoGetCodecAbilityFn getAbility;
    NuviVideoEncCallFn creEnc;
    NuviVideoEncCallFn delEnc;
    NuviVideoEncCallFn pauseEnc;
    NuviVideoEncCallFn updateEnc;
    NuviVideoEncOneImageFn encImage;
    NuviVideoDecCallFn creDec;
    NuviVideoDecCallFn delDec;
    NuviVideoDecCallFn pauseDec;
    NuviVideoDecCallFn updateDec;
    NuviVideoDecOneStreamFn decStream;
    NuviVideoRelaseDecBufferFn relaseDec;
    NuviVideoGetDotTraceFn getDot;
    NuviVideoSetDebugTraceFn setDebugTrace;
    NuviVideoCodecBufferFn codecBufferCreBuffQue;
    NuviVideoCodecBufferFn codecBufferDelBuffQue;
    NuviVideoCodecBufferFn codecBufferDequeue;
    NuviVideoCodecBufferFn codecBufferQueue;
    NuviVideoCodecBufferFn codecBufferLockYuv;
    NuviVideoCodecBufferFn codecBufferUnlockYuv;
    NuviVideoCodecBufferFn codecBufferSetCrop;
    NuviVideoCodecBufferFn codecBufferIsCropAndImgEqual;
    NuviVideoCodecBufferFn codecBufferCopyYuvInBuffer;
    NuviVideoCodecBufferFn codecBufferCopyYuvOutBuffer;
    NuviVideoCodecBufferFn codecBufferTransformToOsImgInfo;
} VideoCodecDynamicFun;
#define NUVI_VIDEO_CODEC_FUN_SLOTS 27u

/* Declarations for a plug-in's own definitions. */
i32 NuviVideoCodecInit(u32 maxColorDepth, u64 *vbTblAddr, i32 hardCodecType);
i32 NuviVideoCodecRegisterThreadPool(void *threadPool);
i32 NuviVideoGetCodecAbility(NuviVideoCodecAbility *ability);
i32 NuviVideoCreateEncoder(NuviVideoEncAdaptInfo *encMgnt);
i32 NuviVideoDeleteEncoder(NuviVideoEncAdaptInfo *encMgnt);
i32 NuviVideoPauseEncoder(NuviVideoEncAdaptInfo *encMgnt);
i32 NuviVideoUpdateEncParam(NuviVideoEncAdaptInfo *encMgnt);
i32 NuviVideoEncOneImage(NuviVideoEncAdaptInfo *encMgnt, NuviVideoCodecImgInfo *img);
i32 NuviVideoCreateDecoder(NuviVideoDecAdaptInfo *decMgnt);
i32 NuviVideoDeleteDecoder(NuviVideoDecAdaptInfo *decMgnt);
i32 NuviVideoPauseDecoder(NuviVideoDecAdaptInfo *decMgnt);
i32 NuviVideoUpdateDecParam(NuviVideoDecAdaptInfo *decMgnt);
i32 NuviVideoDecOneStream(NuviVideoDecAdaptInfo *decMgnt, u8 *frame, u32 len);
i32 NuviVideoRelaseDecBuffer(OS_S_VIDEO_CODEC_IMG_INFO *img);
i32 NuviVideoGetDotTrace(u32 *counters, i32 *len);
i32 NuviVideoSetDebugTrace(u32 level);

NUVI_EXTERN_C_END

#endif /* NUVI_VIDEO_CODEC_PLUGIN_H */
