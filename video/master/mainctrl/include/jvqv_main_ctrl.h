/*
 * Video main control: the engine's front door, task "VCTL". It builds the
 * port, engine and stream tables from the chip-port and codec-capability
 * files, dispatches the video client's ("north") requests and the engine's
 * control messages, answers synchronous requests and notifies the client that
 * registered with Init. Everything here runs on the VCTL thread unless a
 * comment says otherwise.
 */
#ifndef JVQV_MAIN_CTRL_H
#define JVQV_MAIN_CTRL_H

#include <stddef.h>

#include "jvqv_base.h"
#include "jvqv_ctrl_records.h"
#include "jvqv_mc_codec.h"

NUVI_EXTERN_C_BEGIN

/* ---- results of the request operations ---- */
#define VIDEO_OK 0u
#define VIDEO_ERR 1u
#define VIDEO_ERR_PARAM 2u

/* ---- port, engine and stream numbering ---- */
#define VIDEO_IN_PORT_NUM JVQV_VI_PORT_NUM   /* 92: also "no input" */
#define VIDEO_OUT_PORT_NUM JVQV_VO_PORT_NUM  /* 65: also "no output" */
#define VIDEO_NO_STREAM 255u
#define VIDEO_ENC_STM_FIRST 96u
#define VIDEO_ENC_STM_NUM 12u
#define VIDEO_DEC_STM_NUM 28u
#define VIDEO_NO_OUT_CODEC 14u
#define VIDEO_MOUSE_NO_NUM 255u
/* The mouse-to-decoder table's "no decoder" (its start value; a close writes it back). */
#define VIDEO_MOUSE_NO_DECODER 0xFFFFFFFFu
#define VIDEO_CODEC_ENTRY_NUM 14u
#define VIDEO_FORCE_STRM_TYPE_NONE 3u
#define VIDEO_CTRL_CAP_NUM 5u
#define VIDEO_OUT_CAP_NUM 36u

/* ---- file and head sizes ---- */
#define CODEC_CAP_TBL_NAME "nuvi_video_codec_cap.xml"
#define VIDEO_MEMORY_QUEUE_TBL_NAME "nuvi_video_memory_queue.xml"
#define VIDEO_HEAD_LEN 24u
#define VIDEO_MAX_DATA_LEN 4194280u   /* a reply's or notification's data bytes at most */
#define VIDEO_MAX_MSG_LEN 4194304u    /* with the head */
#define VIDEO_NORTH_MAX_ID 0xa3u
#define VIDEO_NORTH_SLOT_NUM 139u
#define VIDEO_NORTH_NAME_LEN 16u
#define VIDEO_VERSION "2.1.2.6.SP00"

/* ---- client records the engine keeps (the video client API's layouts) ---- */
typedef struct {
    u32 width;
    u32 height;
    u8 reserved;
    u8 mirror;
    u8 pad[2];
    u32 rotationType;
    i32 colorGamut;
    i32 dynamicRange;
    i32 colorSpace;
    i32 colorDepth;
    u32 adaptMode;
} NuviVideoInPortParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoInPortParam) == 36, "NuviVideoInPortParam is 36 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortParam, rotationType) == 12, "rotationType at 12");

typedef struct {
    u32 fr;
    u32 width;
    u32 height;
    i32 cg;
    i32 dr;
    i32 cs;
    i32 depth;
    i32 mode;
    u8 isP;
    u8 pad[3];
} NuviVideoOutPortParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOutPortParam) == 36, "NuviVideoOutPortParam is 36 bytes");

typedef struct {
    u32 portId;
    i32 camCtrlType;
    char portName[16];
} NuviVideoCamCtrlPortCap;
NUVI_STATIC_ASSERT(sizeof(NuviVideoCamCtrlPortCap) == 24, "NuviVideoCamCtrlPortCap is 24 bytes");

/* An input port's description, 324 bytes, as the client reads it; the
 * engine keeps its own words in the bytes the client leaves unnamed. */
typedef struct {
    u32 videoPort;              /* 92: no port */
    char deviceName[64];
    u32 stmNo;
    i32 videoPortType;          /* 23: none */
    u32 cameraDeviceType;
    u8 physicType;              /* engine: a physical port */
    u8 isSlavePort;             /* bound to an output */
    u8 reserved2[2];
    u32 PCIEPort;               /* the output it is bound to */
    i32 streamType;
    i32 camCtrlPortType;
    u32 mutexGroup;
    char groupName[32];
    i32 linkState;              /* plug state */
    u32 angle;                  /* engine: 0, 90, 180 or 270 */
    u32 location;               /* engine: the port's location word */
    i32 camModuleType;
    u8 supportRotation;         /* engine */
    u8 supportMirror;           /* engine */
    u8 isSupportPrivacyCover;
    u8 supportLowDelay;         /* engine */
    u8 isSupportOpenness;
    u8 isSupportDisable;
    u8 isSupportCursorCaptrue;
    u8 isProxy;                 /* engine: a port of the video proxy */
    u32 subIndex;               /* engine: ports of type 17, port id - 62 */
    u8 colorSpaceFlag[4];
    u8 colorDepthFlag[6];       /* engine: one set, its index is the depth */
    u8 reserved7[2];
    u32 ptzfCap;
    u32 width;
    u32 height;
    u32 fps;
    i32 x;
    i32 y;
    u8 isProgressive;
    u8 reserved8[3];
    u32 camCtrlPortNum;
    NuviVideoCamCtrlPortCap camCtrlPortCap[VIDEO_CTRL_CAP_NUM];
} NuviVideoInPortInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoInPortInfo) == 324, "NuviVideoInPortInfo is 324 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, videoPortType) == 72, "videoPortType at 72");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, groupName) == 100, "groupName at 100");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, camModuleType) == 144, "camModuleType at 144");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, physicType) == 80, "physicType at 80");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, angle) == 136, "angle at 136");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, supportRotation) == 148, "feature flags from 148");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, isSupportPrivacyCover) == 150, "isSupportPrivacyCover at 150");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, isSupportOpenness) == 152, "isSupportOpenness at 152");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, colorSpaceFlag) == 160, "colorSpaceFlag at 160");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, colorDepthFlag) == 164, "colorDepthFlag at 164");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, isSupportCursorCaptrue) == 154, "isSupportCursorCaptrue at 154");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, ptzfCap) == 172, "ptzfCap at 172");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, camCtrlPortCap) == 204, "camCtrlPortCap at 204");

typedef struct {
    u32 width;
    u32 height;
    u32 fps;
    u8 reserved1[8];
    u8 isProgressive;
    u8 reserved2[3];
} NuviVideoOutPortCap;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOutPortCap) == 24, "NuviVideoOutPortCap is 24 bytes");

typedef struct {
    char paramName[32];
    char option[32];
    i32 defaultValue;
} NuviVideoOutCtrlParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOutCtrlParam) == 68, "NuviVideoOutCtrlParam is 68 bytes");

#define VIDEO_OUT_CTRL_PARAM_NUM 20u

/* An output port's description, 2376 bytes, as the client reads it. */
typedef struct {
    u32 videoPort;              /* 65: no port */
    char deviceName[64];
    i32 portType;
    u8 reserved1;
    u8 isSlavePort;             /* bound to an input */
    u8 reserved2[2];
    u32 PCIEPort;               /* the input it is bound to */
    i32 streamType;
    i32 linkState;              /* plug state */
    u8 isProxy;                 /* engine */
    u8 featureFlag;             /* engine */
    u8 reserved3[4];
    u8 isSupportGUI;
    u8 isSupportDisable;
    u32 mutexGroup;
    u32 width;                  /* current format */
    u32 height;
    u32 fps;
    u8 isProgressive;
    u8 reserved4[3];
    u32 defWidth;               /* engine: the default format */
    u32 defHeight;
    u32 defFps;
    u32 colorSpace;             /* engine */
    u8 reserved4b[4];
    u32 capbilityNum;
    NuviVideoOutPortCap capbility[VIDEO_OUT_CAP_NUM];
    u8 isSupportDestroyHWC;
    u8 reserved5[3];
    i32 ctrlParamType;
    u32 ctrlParamNum;
    NuviVideoOutCtrlParam ctrlParam[VIDEO_OUT_CTRL_PARAM_NUM];
} NuviVideoOutPortInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOutPortInfo) == 2376, "NuviVideoOutPortInfo is 2376 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, isSupportGUI) == 94, "isSupportGUI at 94");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, width) == 100, "width at 100");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, isProgressive) == 112, "isProgressive at 112");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, capbilityNum) == 136, "capbilityNum at 136");

typedef struct {
    u8 support;
    u32 blocksPs;
    u32 blockspf;
    u32 maxWidth;
    u32 minWidth;
    u32 maxHeight;
    u32 minHeight;
    u32 maxBandWidth;
    u32 h264MaxLevel;
    u32 h265MaxLevel;
    u8 isSvc;
    u8 profiles[6];
    u8 fecs[3];
} NuviVideoEncCodecCap;
NUVI_STATIC_ASSERT(sizeof(NuviVideoEncCodecCap) == 52, "encoder capability entry is 52 bytes");

typedef struct {
    u32 maxChannel;
    NuviVideoEncCodecCap cap[VIDEO_CODEC_ENTRY_NUM];
} NuviVideoEncodeCapability;
NUVI_STATIC_ASSERT(sizeof(NuviVideoEncodeCapability) == 732, "NuviVideoEncodeCapability is 732 bytes");

typedef struct {
    u8 support;
    u32 blocksPs;
    u32 maxWidth;
    u32 minWidth;
    u32 maxHeight;
    u32 minHeight;
    u8 isSvc;
    u8 isTile;
    u8 profiles[6];
    u8 fecs[3];
} NuviVideoDecCodecCap;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecCodecCap) == 36, "decoder capability entry is 36 bytes");

typedef struct {
    u32 maxChannel;
    NuviVideoDecCodecCap cap[VIDEO_CODEC_ENTRY_NUM];
} NuviVideoDecodeCapability;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecodeCapability) == 508, "NuviVideoDecodeCapability is 508 bytes");

/* The window report of the video link, 80 bytes; the client's notification
 * carries it as it is, so its layout is the client's display record's. */
typedef struct NuviVideoDisplayWinInfo {
    u32 viPortId;
    char portName[64]; /* left empty */
    u8 isDec;
    u8 pad[3];
    u32 surfaceId;
    u32 reportType;  /* 0: first frame; else the link was destroyed */
} NuviVideoDisplayWinInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDisplayWinInfo) == 80 && offsetof(NuviVideoDisplayWinInfo, isDec) == 68 &&
                       offsetof(NuviVideoDisplayWinInfo, surfaceId) == 72 &&
                       offsetof(NuviVideoDisplayWinInfo, reportType) == 76,
                   "NuviVideoDisplayWinInfo is 80 bytes, isDec at 68, surfaceId at 72, reportType at 76");

/* The output set-up handed to the input/output control, 376 bytes. */
typedef struct {
    u32 isMainOutPort;
    u32 bEnable;
    u8 ucFormat;
    u8 ucFramerate;
    u8 uwAdaptMode;
    u8 pad0;
    u32 udwPortMode;
    u32 bIsPlug;
    u32 bFollowOut;
    u32 bInterleave;
    u32 udwColorDepth;
    u32 ulFollowVo;
    i32 lLayerStack;
    u32 udwWidth;
    u32 udwHeight;
    u32 portStatus;
    u32 colorSpace;
    u32 colorGamut;
    u32 dynamicRange;
    u8 reserved[376 - 64];
} VioOutputSet;
NUVI_STATIC_ASSERT(sizeof(VioOutputSet) == 376, "VioOutputSet is 376 bytes");
NUVI_STATIC_ASSERT(offsetof(VioOutputSet, uwAdaptMode) == 10, "uwAdaptMode at 10");
NUVI_STATIC_ASSERT(offsetof(VioOutputSet, udwPortMode) == 12, "udwPortMode at 12");
NUVI_STATIC_ASSERT(offsetof(VioOutputSet, dynamicRange) == 60, "dynamicRange at 60");

/* The data of the display-mode request, 104 bytes. */
typedef struct {
    u32 displayMode;
    u32 voNum;          /* at most 8 */
    u8 reserved1[8];
    u8 fps;
    u8 reserved2[87];
} NuviVideoOutDisplayInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOutDisplayInfo) == 104, "NuviVideoOutDisplayInfo is 104 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutDisplayInfo, fps) == 16, "fps at 16");

/* The client's notification callback set, copied whole. */
typedef struct {
    u8 bytes[40];
} NuviVideoCallback;

/* ---- the tables ---- */
#define VIDEO_APP_NAME_LEN 256u
#define VIDEO_TEST_IMAGE_PATH_LEN 1024u
#define VIDEO_UNIQUE_NAME_LEN 192u

typedef struct {
    u8 inUse;
    u32 portId;
    NuviVideoInPortParam param;
    NuviVideoInPortInfo info;
    char appName[VIDEO_APP_NAME_LEN];
    char testImagefilePath[VIDEO_TEST_IMAGE_PATH_LEN];
    char uniqueName[VIDEO_UNIQUE_NAME_LEN];
    u32 taskId;           /* application capture */
    u32 position[4];
    u32 captureFlag;
    u64 windowId;
} VideoInPortEntry;

/* The data of set application capture parameters, 288 bytes. */
typedef struct {
    u8 reserved[256];
    u64 windowId;         /* its low 32 bits are the task id */
    u32 position[4];
    u32 captureFlag;
    u8 pad[4];
} NuviVideoInAppParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoInAppParam) == 288, "NuviVideoInAppParam is 288 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInAppParam, position) == 264, "position at 264");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInAppParam, captureFlag) == 280, "captureFlag at 280");

/* The input set-up handed to the input/output control, 1552 bytes. */
typedef struct {
    u8 ucVideoPixel;
    u8 ucFrameRate;
    u8 ucInPortMode;
    u8 pad0;
    u16 uwRotationType;
    u16 uwWidth;
    u16 uwHeight;
    u8 pad1[2];
    u32 bInterleave;
    u32 udwColorDepth;
    u32 enPortStatus;
    u32 udwColorSpace;
    u32 bMirror;
    u32 colorGamut;
    u32 dynamicRange;
    u8 inputAttribute;
    u8 pad2[3];
    u32 location;
    u32 captureWord;
    u32 taskId;
    u32 position[4];
    char appName[VIDEO_APP_NAME_LEN];
    char testImagePath[VIDEO_TEST_IMAGE_PATH_LEN];
    char uniqueName[VIDEO_UNIQUE_NAME_LEN];
    u64 windowId;
} VioInputSet;
NUVI_STATIC_ASSERT(sizeof(VioInputSet) == 1552, "VioInputSet is 1552 bytes");
NUVI_STATIC_ASSERT(offsetof(VioInputSet, inputAttribute) == 40, "input attribute at 40");
NUVI_STATIC_ASSERT(offsetof(VioInputSet, appName) == 72, "application name at 72");
NUVI_STATIC_ASSERT(offsetof(VioInputSet, testImagePath) == 328, "test image path at 328");
NUVI_STATIC_ASSERT(offsetof(VioInputSet, uniqueName) == 1352, "unique name at 1352");
NUVI_STATIC_ASSERT(offsetof(VioInputSet, windowId) == 1544, "window id at 1544");

typedef struct {
    u8 inUse;
    u32 portId;
    u32 queHandle;
    NuviVideoOutPortParam param;
    NuviVideoOutPortInfo info;
} VideoOutPortEntry;

typedef struct {
    u32 engNo;
    u32 portId;        /* 92: no port */
    u32 portType;      /* 23: no port type */
    u32 encStmNo;      /* 255: no stream */
    NuviVideoInPortParam param;
    u32 capEngNo;
    u32 procEngNo;
    u32 openState;     /* 1: open */
    u32 running;       /* 1: started */
    u32 captureWord;
} VideoInEngEntry;
/* VideoInEngEntry.encStmNo: the encoder stream the engine feeds; 255 at start-up, 0 after a disconnect. */

typedef struct {
    u32 engNo;
    u32 portId;        /* 65 */
    u32 codecType;     /* 14: no codec type */
    NuviVideoOutPortParam param;
    u32 engIdx[4];
    u32 openState;     /* 1: open */
} VideoOutEngEntry;

typedef struct {
    u32 stmNo;         /* 255 */
    u32 inEngNo;       /* the engine that feeds it; 92 none */
    u32 state;         /* 1: created (the encoder requests) */
    u32 started;       /* 1 after a start */
    u32 setParamCount; /* set-parameter requests since the create */
    u32 queHandle;
    JVQ_V_H263_PARAMS h263;   /* the records last handed to the codec adapter */
    JVQ_V_H264_PARAMS h264;
    JVQ_V_H265_PARAMS h265;
    JVQ_V_ENC_PARAMS encParams;
} VideoEncStmEntry;

typedef struct {
    u32 stmNo;         /* 255 */
    u32 outEngNo;      /* 65 */
    u32 width;
    u32 height;
    u32 state;         /* 1: created (the decoder requests) */
    u32 queHandle;
    JVQ_V_DEC_PARAMS decParams;  /* the last record the codec adapter took */
} VideoDecStmEntry;

/* Main control's configuration semaphore: held while the conference
 * configuration changes, and by the VIO task around its encoder events. */
NUVI_API extern OsSem m_stJvqvMcConfSem;
/* The capture semaphore: guards g_astCameraMgnt. */
NUVI_API extern OsSem m_stJvqvMcCapSem;
NUVI_API extern VideoInPortEntry g_inPortManager[VIDEO_IN_PORT_NUM];
NUVI_API extern VideoOutPortEntry g_outPortManager[VIDEO_OUT_PORT_NUM];
NUVI_API extern VideoInEngEntry g_inEngineManager[VIDEO_IN_PORT_NUM];
NUVI_API extern VideoOutEngEntry g_outEngineManager[VIDEO_OUT_PORT_NUM];
NUVI_API extern VideoEncStmEntry g_encStmManager[VIDEO_ENC_STM_NUM];
NUVI_API extern VideoDecStmEntry g_decStmManager[VIDEO_DEC_STM_NUM];
NUVI_API extern u32 g_outPortPicNum[VIDEO_OUT_PORT_NUM];
NUVI_API extern NuviVideoInPortInfo g_inPortCfgInfo[VIDEO_IN_PORT_NUM];
NUVI_API extern NuviVideoOutPortInfo g_outPortCfgInfo[VIDEO_OUT_PORT_NUM];
NUVI_API extern NuviVideoEncodeCapability g_encodeCapability;
NUVI_API extern NuviVideoDecodeCapability g_decodeCapability;

/* ---- task, initialisation, tables ---- */
NUVI_API void *JVQV_MCTask(void *arg);
NUVI_API void JVQV_InitMsgQue(void);
NUVI_API u32 JVQV_DeInitMsgQue(void);
NUVI_API u32 NuviVideoInfoInit(const char *videoConfPath);
NUVI_API u32 NuviVideoLoadXmlCfg(const char *videoConfPath);
NUVI_API u32 NuviVideoInitCodecCap(const char *tblPath);
NUVI_API void VideoInPortSetCfgValue(const VideoInPortCfg *cfg);
NUVI_API void VideoOutPortSetCfgValue(const VideoOutPortCfg *cfg);
NUVI_API u32 VideoInEngInit(void);
NUVI_API u32 VideoOutEngInit(void);
NUVI_API void VideoEncStmManagerInit(void);
NUVI_API void VideoDecStmManagerInit(void);
NUVI_API void VideoInitInPortParam(NuviVideoInPortParam *param);
NUVI_API void VideoInitInPortInfo(NuviVideoInPortInfo *info);
NUVI_API void VideoInitOutPortParam(NuviVideoOutPortParam *portParam);
NUVI_API void VideoInitOutPortInfo(NuviVideoOutPortInfo *portInfo);
NUVI_API void JVQV_InitMC(void);
NUVI_API void JVQV_DeInitMC(void);
/* Main control's exit step: lifecycle records, engine buffers, init flags. */
NUVI_API void JVQV_McExit(void);
NUVI_API u32 NuviVideoVdmInit(u32 flag);
NUVI_API void NuviVideoQueryExistSideTypeC(void);
NUVI_API void JVQV_InitMcSemaphore(void);
NUVI_API void SetSmallLost(void);
NUVI_API u32 NuviVideoSetMouseInfo(u32 mouseNo, u32 decNo);
NUVI_API u32 NuviVideoGetDecNoByMouseNo(u32 mouseNo);
NUVI_API void JVQV_SetInitMouseNoToDecNo(void);

/* Global modes: whole words, no further lock. */
NUVI_API u32 JVQV_GetH264TarCIFEncDefine(void);
NUVI_API void JVQV_SetH264TarCIFEncDefine(u32 value);
NUVI_API u32 JVQV_GetMultiSliceMode(void);
NUVI_API void JVQV_SetMultiSliceMode(u32 value);
NUVI_API u32 JVQV_GetRestrictAusFmt(void);
NUVI_API u16 JVQV_GetSecCloseTime(void);
NUVI_API void JVQV_SetSecCloseTime(u16 value);
NUVI_API u32 JVQV_GetSuperDecodeMode(void);
NUVI_API u32 JVQV_GetRtpMode(void);
NUVI_API void JVQV_SetRtpMode(u32 value);
NUVI_API u16 JVQV_GetMTU(void);
NUVI_API void JVQV_SetMTU(u16 value);
NUVI_API u32 JVQV_GetDecIFrameInterval(void);
NUVI_API void JVQV_SetDecIFrameInterval(u32 value);
/* 1 while the client takes frames by callback (g_useCallback): the adapter then stores queue handles only. */
NUVI_API u32 JVQV_McIsUseCallback(void);
NUVI_API u32 JVQV_GetDecOutputMode(void);
NUVI_API u32 JVQV_GetFrAdaptMode(void);
NUVI_API void JVQV_SetFrAdaptMode(u32 value);
/* The send side's rates (jvqv_mc_enc_rate.cpp): bit rates in kbit/s from the client, bit/s to VSPC. */
NUVI_API u32 JVQV_McDealSetEncBitRate(const JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_McDealSecSetZirAuxEncBitRate(u32 encPortNo, u32 bitRate);
NUVI_API void JVQV_McDealLostRate(const JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_McSetUICfgFr(u32 inFrameRate);
NUVI_API u32 JVQV_AdjFrByEncChnParam(u32 encPortNo, u32 chnFmt, u32 chnFr);
NUVI_API u32 JVQV_McDealSetEncFrameRate(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McSetFrAdaptMode(void);
NUVI_API void JVQV_McSetSubSysCpuFrAdaptMode(u32 cpuId, u32 mode);
NUVI_API u32 JVQV_GetSecSmallLostEnable(void);
NUVI_API void JVQV_SetSecSmallLostEnable(u32 value);
NUVI_API void JVQV_SetEncParamShield(u32 value);
NUVI_API u32 JVQV_GetEncParamShield(void);
NUVI_API u32 JVQV_GetInitFlag(void);
NUVI_API void JVQV_SetInitFlag(u32 value);
NUVI_API u32 JVQV_GetForceStrmType(void);

/* ---- send streams: key frames and protection (jvqv_mc_enc_request.cpp) ---- */
typedef u32 (*JvqvMcClock)(void);
/* The clock of the key-frame windows (null: the system run time); for tests. */
NUVI_API void JvqvMcSetClock(JvqvMcClock clock);
NUVI_API u32 JVQV_DealSetIFrame(u32 encStmNo, u32 bForce);
NUVI_API u32 JVQV_McDealFastUpdate(const JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_McEncUpdateIFrm(u32 encPortNo, u32 reserved, u32 bNewRequest);
NUVI_API u32 JVQV_McConfDoModifyEncSecCap(u32 stmNo, u8 isLocOrRem, u8 coderId, u8 value);
NUVI_API u32 JVQV_McConfSetAnitLostPack(u32 encStmNo, u32 encPortNo, u32 secCap);
NUVI_API u32 JVQV_McSetEncTNDCap(u32 encStmNo, u32 antiPacketLoss);
NUVI_API u32 JVQV_McDealSetEncTNDCap(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealSetEncTNDCapMsg(const JVQV_S_MESSAGE *head);
NUVI_API void JVQV_McDealSetRtpFlowCtrlModeMsg(const JVQV_S_MESSAGE *head);
NUVI_API void JVQV_McDealSetSecCloseTimeMsg(const JVQV_S_MESSAGE *head);
NUVI_API void JVQV_McDealEnableSecHP10PerMsg(const JVQV_S_MESSAGE *head);
NUVI_API u32 JVQV_McDealSetMaxNaluSize(u32 size);
NUVI_API void JVQV_McDealSetMaxNaluSizeMsg(const JVQV_S_MESSAGE *head);
NUVI_API void JVQV_McSetSubSysCpuSecCloseTime(u32 cpuId, u16 closeTime);
NUVI_API void JVQV_McSetSubSysCpuSecHP10PerFlag(u32 cpuId, u32 flag);
NUVI_API void JVQV_McSetSubSysCpuMaxNaluSize(u32 cpuId, u32 size);

/* ---- dispatch and replies ---- */
NUVI_API u32 JVQV_MCHandler(TagMsgBlock *msg);
NUVI_API void NuviVideoCtrlBranchMsg(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                     u32 dataLen);
NUVI_API void VideoSyncMsgResponse(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *head, const void *data,
                                   u32 dataLen);
/* A head that is zero but for the result at byte 6. */
NUVI_API void VideoSyncMsgResult(const TagMsgBlock *inMsg, u32 result, const void *data, u32 dataLen);
NUVI_API void JVQV_McRecordMsg(const JVQV_S_MESSAGE *head);
/* Timing statistics as they stand (count and seven buckets), for inspection. */
NUVI_API void JvqvMcGetNorthStat(u32 *count, u32 buckets[7]);

/* ---- port binding (the port requests) ---- */
/* 0 and the engine, now open and bound; 1 for a null out, 3 for a port past the table, 5 for a port not there. */
NUVI_API u32 VideoGetInEngNoByViPort(u32 viPort, u32 *inEngNo);
NUVI_API bool VideoCheckInPortOpenState(u32 inEngNo);
/* Sets the open-state word of input engine port; ports past the table are ignored. VCTL thread only. */
NUVI_API void ChangeInPortOpenState(u32 port, u32 state);
NUVI_API u32 VideoGetOutEngNoByVoPort(u32 voPort, u32 *outEngNo);
NUVI_API bool VideoCheckOutPortOpenState(u32 outEngNo);

/* ---- notifications ---- */
/* Ids of the codec adapter's notifications, each with an entry of its own in the client's table. */
#define VIDEO_NOTIFY_ZIR_AUX_BITRATE 111u   /* a zir auxiliary encoder's new bit rate, one u32 */
#define VIDEO_NOTIFY_ZIR_AUX_MAX_NALU 112u  /* the zir auxiliary maximum NALU size, one u32 */
#define VIDEO_NOTIFY_DATA_AUX_FORMAT 115u   /* the data auxiliary stream format, four u32 */
#define VIDEO_NOTIFY_STOP_LOCAL_LOOP_IN_CONF 113u  /* a local loop in a scalable conference was closed; no data */
NUVI_API u32 VideoSendNotifyMsg(u32 event, u32 param1, u32 param2, const void *data, u32 dataLen);
/* A copy of the event waits for the next Init; 0, or 1 when no copy could be made. */
NUVI_API u32 VideoAddPendingNotify(u32 event, const void *data, u32 dataLen);
NUVI_API u32 VideoPendingNotifyCount(void);
NUVI_API u32 JvqvDealWinReportCallback(const NuviVideoDisplayWinInfo *info);
NUVI_API u32 VideoNotifyDecodeIframeReq(u32 streamNo);
NUVI_API u32 VideoNotifyWallPaperDecodeOk(u32 inEngNo);
NUVI_API u32 VideoSwitchEncCodecType(u32 pluginType);
NUVI_API u32 VideoSwitchDecCodecType(u32 pluginType);
NUVI_API u32 VideoGetBgResourceReady(void);
/* The device manager's output reports. */
/* The port's configured capabilities (with the 4K extension when it is open); count untouched for a bad port. */
NUVI_API void VideoVoGetConfCapas(u32 port, u32 *count, NuviVideoOutPortCap caps[VIDEO_OUT_CAP_NUM]);
/* 1 opens, 0 closes the 4K 50/60 extension of every HDMI-type output. */
NUVI_API void VideoOpenHdmiOutCapability(u32 value);

/* ---- encoder reports, start flag, auxiliary delay (jvqv_mc_enc_report.cpp) ---- */
/* 368, 544 and 192 become 360, 540 and 180; other sizes stay. */
NUVI_API u32 JvqvReportHeightFix(u32 size);
/* Workers: 0 (false) on success, 1 (true) on failure; a report shorter than its record fails unread. */
NUVI_API u32 JVQV_McDealEncReportState(const JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_McDealZirEncReportState(const JVQV_S_MESSAGE *msg);
NUVI_API bool JVQV_McDealEncUpdateParams(const JVQV_S_MESSAGE *msg);
/* record: 8 bytes, u32 encoder port and u32 status. */
NUVI_API bool JVQV_McDealEncOverloadStautsReport(const u8 *record);
/* 11 for a port above 11 (nothing sent), else the notification's result. */
NUVI_API u32 JvqvNotifyEncOverloadStatus(u32 encPortNo, u32 status);
NUVI_API void JVQV_McDealEncReportStateMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealZirEncReportStateMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealEncUpdateParamsMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealEncOverloadStautsReportMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_EncRsrcInsufficient(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealEncCreateResultMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealEncDeleteResultMsg(const JVQV_S_MESSAGE *msg);
/* 0, 0x70000841 for a null message, 1 for any other failure. */
NUVI_API u32 JvqvMcSetEncStartFlag(const JVQV_S_MESSAGE *msg);
NUVI_API void JvqvMcDealSetEncStartFlag(const JVQV_S_MESSAGE *msg);
/* The engine-wide auxiliary-stream delay flag (starts at 0). */
NUVI_API u32 JVQV_GetIsAuxDelay(void);
NUVI_API void JVQV_SetIsAuxDelay(u32 value);
/* Stores a changed flag and sends it to the stream processing of every CPU. */
NUVI_API void JVQV_McSetIsAuxDelay(u32 value);
NUVI_API void JVQV_McSetSubSysCpuIsAuxDelay(u32 cpuId, u32 isAuxDelay);
NUVI_API void JVQV_McDealSetIsAuxDelayMsg(const JVQV_S_MESSAGE *msg);
/* Tells the north side a local loop in a conference was closed; always 0. */
NUVI_API u32 JVQV_McDealStoplocLoopInConf(void);
NUVI_API void JVQV_McDealSetFastUpdateMsg(const JVQV_S_MESSAGE *msg);

/* ---- encoder streams and conference state (jvqv_mc_enc_create.cpp) ---- */
/* Creates the encoder of a send stream: checks, switch routes (not for an internal recreation or a local loop
 * outside a conference), encoder port; 0 or the failing step's code. A port failure closes the routes it added. */
NUVI_API u32 JVQV_McDealEncOneStm(u32 stmNo, u32 bInnerReCreate, u32 shareQHandle);
/* Updates the running encoder of a stream in place; the routes stay. 0 or the failing step's code. */
NUVI_API u32 JVQV_McDealUpdateEnc(u32 stmNo);
/* Step of the encoder deletion: 0 when the encoder port record exists, else 1; sends nothing. */
NUVI_API u32 JVQV_McCaptureDisConnectToEnc(u32 encPortNo);
NUVI_API void JVQV_McDealConfStartMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealConfEndMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealEncOneStmMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealDelEncStmMsg(const JVQV_S_MESSAGE *msg);
/* Conference state: in conference (starts at 1), type (starts at 3), SVC conference and add-more-skip (start at
 * 0). The setters marked so answer the value they stored. */
NUVI_API u32 JVQV_IsInConf(void);
NUVI_API u32 JVQV_SetInConfIcon(u32 value);
NUVI_API u32 JVQV_GetConfType(void);
NUVI_API void JVQV_SetConfType(u32 value);
NUVI_API u32 JVQV_IsSvcConf(void);
NUVI_API u32 JVQV_SetSvcConfIcon(u32 value);
NUVI_API void JVQV_SetAddMoreSkipIcon(u32 value);
/* The add-more-skip flag, for the debug dumps. */
NUVI_API u32 JVQV_GetAddMoreSkipIcon(void);
/* Always 0. */
NUVI_API u32 JVQV_GetH263TermType(void);
NUVI_API void JVQV_SetH264TarCIFEnc(u32 value);
NUVI_API u32 JVQV_GetH264TarCIFEnc(void);

/* ---- send streams: recreation and the conference loops (jvqv_mc_enc_recreate.cpp) ---- */
/* 1 while the system runs a local loop outside any conference; starts at 0 and nothing here sets it. */
NUVI_API extern u32 g_bJvqvLocLoopNoConf;
NUVI_API u32 JVQV_IsInLocalLoop(void);
/* Recreates (bUpdateEnc 0) or updates in place (1) the encoder of a send stream; 0 or an error code. The
 * caller holds m_stJvqvMcConfSem. */
NUVI_API u32 JVQV_McDealEncReCreate(u32 stmNo, u32 bInnerReCreate, u32 bUpdateEnc);
/* Switches the stream to the software H.264 encoder (at most 1920x1080, then 30 fps) and recreates it; 1 when
 * the stream has no record. */
NUVI_API u32 JVQV_McDealSWEncReCreate(u32 stmNo);
NUVI_API void JVQV_McDealEncReCreateMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealSWEncReCreateMsg(const JVQV_S_MESSAGE *msg);
/* 1 when the system or the stream is in local loop, in or outside a conference. */
NUVI_API u32 JVQV_EncIsLocalLooping(u32 stmNo);
/* The local-loop transfer between a send stream's encoder port and a receive stream's decoder port: bOpen 1
 * opens it, any other value closes it. */
NUVI_API u32 JVQV_LocLoopInConf(u32 bOpen, u32 encStmNo, u32 decStmNo);
NUVI_API u32 JVQV_McOpenLocLoopInConf(u32 encStmNo, u32 decStmNo);
NUVI_API u32 JVQV_McCloseLocLoopInConf(u32 encStmNo);
/* Closes the one local loop of a scalable-coding conference. */
NUVI_API u32 JVQV_McCloseLocLoopInSvcConf(void);
NUVI_API u32 JVQV_RemLoopInConf(u32 decStmNo, u32 encStmNo, u32 bOpen);
/* Opens (bOpen 1) or closes the remote loop of a receive stream through the first send stream of its type;
 * the send stream's record follows the request even when the transfer failed. */
NUVI_API u32 JVQV_McSetRemLoopInConf(u32 decStmNo, u32 bOpen);

/* The decoders asked to send their format report again (the decoder branch's need-report list). */
#define JVQV_DEC_NEED_REPORT_MAX 16u
typedef struct {
    u32 decPortNo;
    u32 needReport;  /* 1: report again */
} JvqvDecNeedReportEntry;
typedef struct {
    u32 count;  /* at most JVQV_DEC_NEED_REPORT_MAX */
    JvqvDecNeedReportEntry entry[JVQV_DEC_NEED_REPORT_MAX];
} JvqvDecNeedReportList;
NUVI_STATIC_ASSERT(sizeof(JvqvDecNeedReportList) == 132, "the need-report list is 33 words");

/* ---- lifecycle ---- */
NUVI_API void NuviVideoReset(void);
NUVI_API u32 NuviVideoAdvancedQueueClientDeinit(void);
NUVI_API u32 VideoDestoryOneQueue(u32 queueId);
/* The north address under its lock, for inspection: copies into two 16-byte buffers. */
NUVI_API void VideoGetNorthAddr(char *procName, char *taskName);
NUVI_API u32 VideoGetConfFlag(void);
/* The created-queue record: count, next index and the five ids. */
NUVI_API void VideoGetCreatedQueues(u32 *count, u32 *next, u32 ids[5]);
/* Records queueId as owned by output engine outEngNo; an id already recorded keeps its engine. */
NUVI_API void VideoSetQueOwner(u32 queueId, u32 outEngNo);
/* Mouse queue handles: 0 for the send stream, 1..4 for the copy-to-remote entries. */
NUVI_API void VideoSetMouseQueHandle(u32 which, u32 queHandle);
NUVI_API u32 VideoCheckCharPtr(const char *str);

/* ---- cursors ---- */
#define VIDEO_LOCAL_MOUSE_STM 200u
#define VIDEO_REMOTE_MOUSE_FIRST 201u
#define VIDEO_REMOTE_MOUSE_NUM 4u

typedef struct {
    u32 fps;
    u32 shape;
} NuviVideoMouseParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoMouseParam) == 8, "NuviVideoMouseParam is 8 bytes");

typedef struct {
    u8 reserved[8];
    u32 width;   /* of the shared screen */
    u32 height;
} NuviVideoPicBaseParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoPicBaseParam) == 16, "NuviVideoPicBaseParam is 16 bytes");

/* A cursor record, for inspection: flags {isUsed, isConfigured, isConnected, isStart}, stmNo, queHandle. */
NUVI_API void VideoGetMouseRecord(u32 mouseStmNo, u8 flags[4], u32 *stmNo, u32 *queHandle);

/* ---- debug pages (jvqv_mc_debug.cpp), in the debug-command form unless said ---- */
/* One argument, 0 or 1: sent to the input/output task as its preview limit; 0, else 1. */
NUVI_API u32 JvqvSetPreviewLimitFlag(int argc, char **argv, u32 *flag);
NUVI_API u32 JvqvSetPreviewLimitState(u32 argc, char **argv, u32 shellId, u32 connId);
NUVI_API u32 JvqvGetCameraInfo(u32 argc, char **argv, u32 shellId, u32 connId);
/* "show" page 4: the cursor streams and the shared-queue records. */
NUVI_API void JVQV_DbgGetMouseManagerInfo(u32 argc, char **argv, u32 shellId, u32 connId);
/* "show" pages 0, 1, 2, 3, 7 and 11: encoder streams and ports, decoder streams and ports, subsystem checks,
 * test counters. Each record is copied under m_stJvqvMcConfSem before it is printed. */
NUVI_API void JVQV_DbgGetEncStmInfo(u32 argc, char **argv, u32 shellId, u32 connId);
NUVI_API void JVQV_DbgGetMcEncPortInfo(u32 argc, char **argv, u32 shellId, u32 connId);
NUVI_API void JVQV_DbgGetDecStmInfo(u32 argc, char **argv, u32 shellId, u32 connId);
NUVI_API void JVQV_DbgGetMcDecPortInfo(u32 argc, char **argv, u32 shellId, u32 connId);
NUVI_API void JVQV_DbgShowSubsysCheckInfo(u32 argc, char **argv, u32 shellId, u32 connId);
NUVI_API void JVQV_DbgShowMcTestInfo(u32 argc, char **argv, u32 shellId, u32 connId);
/* "commadpinfo get|clear" (any case), "hdmioutcap 0|1", "getMemInfo 0|1|2": 0, else 1 with the help. */
NUVI_API u32 JVQV_DbgGetCommAdpInfo(u32 argc, char **argv, u32 shellId, u32 connId);
NUVI_API u32 JvqvDbgHdmiOutCapability(u32 argc, char **argv, u32 shellId, u32 connId);
NUVI_API u32 JvqvDebugGetMemInfo(u32 argc, char **argv, u32 shellId, u32 connId);
/* The memory monitor's printer: the text goes to the client of the last getMemInfo. */
NUVI_API void JvqvPrintMallocMemInfo(const char *text, u32 length);
/* Main control's 200 test counters: an index of 200 or more is ignored (reads 0). */
#define JVQV_MC_TEST_DOT_NUM 200u
NUVI_API void JVQV_McTestDotAdd(u32 index);
NUVI_API u32 JVQV_McGetTestDot(u32 index);

/* ---- main control's calls to its neighbours, one record each ---- */
/* The conference, the switch's callback set, UVC, the codec adapter's streams
 * and statistics, supervision and the loops. Each entry defaults to the
 * neighbour's own call (two that reach work no part does yet trace "not
 * built" and fail); a test replaces the ones it scripts. Null entries keep
 * the default. */
typedef struct {
    u32 (*confStart)(u32 confType);                 /* JVQ_V_Conf_Start */
    u32 (*confEnd)(void);                           /* JVQ_V_Conf_End */
    u32 (*swhvSetCallback)(const NuviVideoCallback *cb);
    u32 (*closeAllUvcPort)(void);
    u32 (*uvcDeinit)(void);
    /* the codec adapter's send streams and the encoder requests */
    u32 (*adpStmIsEnabled)(u32 stmNo);
    const u8 *(*adpEncStmInfo)(u32 encStmNo);      /* the adapter's send-stream record; null: none */
    u32 (*encoderGetParam)(u32 encStmNo, u8 param[72]);  /* byte 32: the stream type */
    u32 (*setDecodeDiscardMode)(u32 mode);
    /* supervision: main control's second share, the adapter, the output display parameters */
    void (*setSubSysCpuMode)(u32 mode, u32 cpu, u32 value);  /* mode: JVQV_SUBSYS_MODE_* */
    u32 (*getIsAuxDelay)(void);
    u32 (*voDisplayParamInit)(void);                /* NuviVideoVoDisplayParamInit */
    void (*setMasterDecoderMainStm)(u32 stmNo);
    u32 (*openLocLoopInConf)(u32 encStmNo, u32 decStmNo);
    /* the proxy's death: loops, codec streams and switch routes */
    u32 (*stopLoop)(void);                          /* VideoStopLoop */
    u32 (*deleteEnc)(u32 stmNo, u32 flag);          /* JVQV_MC_DeleteEnc */
    u32 (*deleteDec)(u32 stmNo, u32 flag);          /* JVQV_MC_DeleteDec */
    void (*stmEncInitial)(u32 stmNo);
    void (*stmDecInitial)(u32 stmNo);
    u32 (*delAllSwhvRoute)(void);
    /* the codec adapter's statistics: 0, or 1 when it could not read them */
    u32 (*adpEncGetStatistics)(u32 encStmNo, JVQ_V_ENC_STATISTICS *out);
    u32 (*adpEncGetChrStatistics)(u32 encStmNo, JVQ_V_ENC_CHR_STATISTICS *out);
    u32 (*adpDecGetRecvStatistics)(u32 decStmNo, JVQ_V_DEC_RECV_STATISTICS *out);
    u32 (*adpDecGetChrStatistics)(u32 decStmNo, JVQ_V_DEC_CHR_STATISTICS *out);
    /* main control's second share: the conference's local loop */
    u32 (*closeLocLoopInConf)(u32 encStmNo, u32 decStmNo);  /* JVQV_McCloseLocLoopInConf */
} JvqvMcSeams;

/* Main control's calls to the input/output control (VIO): its input and output
 * ports, streaming, encoder and decoder sides, cursor, camera control, overlay
 * channels and pictures. Each entry defaults to VIO's own call (the slave
 * display parameter is refused with a trace on a terminal with one video
 * chip); a test replaces the ones it scripts. Null entries keep the default. */
typedef struct {
    u32 (*deleteMouseQueHandle)(u32 kind, u32 queHandle);
    void (*stopCopyRemoteMousePosition)(void);
    /* the input/output control's input side */
    u32 (*openViPort)(u32 inEngNo);
    u32 (*closeViPort)(u32 inEngNo);
    u32 (*setViParam)(u32 inEngNo, const VioInputSet *param);
    u32 (*setCallback)(u32 inEngNo, const void *param16);
    u32 (*setAppParam)(u32 inEngNo, const u32 position[4]);
    u32 (*getQueHandle)(u32 inEngNo, u32 *queHandle);
    u32 (*getInputIndexByVideo)(u32 videoInputId);
    /* its output side */
    u32 (*setVoParam)(u32 outEngNo, const VioOutputSet *param);
    u32 (*voNotifyWindowDestroyed)(u32 outEngNo, u64 window);
    u32 (*voSetDefaultImage)(u32 outEngNo, u64 imageValue, const char *path);
    u32 (*setOutputDisplayMode)(u32 displayMode, u8 fps);
    /* input streaming */
    u32 (*setCaptureConnect)(u32 inEngNo, u32 encStmNo, u8 streamType);
    u32 (*setCaptureDisconnect)(u32 inEngNo, u32 encStmNo, u8 streamType);
    u32 (*setStmIn)(u32 inEngNo, u32 encStmNo, u8 streamType);
    u32 (*startViPort)(u32 inEngNo);
    u32 (*stopViPort)(u32 inEngNo);
    u32 (*viFreeze)(u32 inEngNo, bool freeze, const void *strategies, u32 count);
    u32 (*setSrEnable)(bool enable);
    u32 (*addFilterWindow)(u32 inEngNo, u32 count, const u64 *windowIds);
    u32 (*deleteFilterWindow)(u32 inEngNo, u32 count, const u64 *windowIds);
    /* the output source: main control's parameter conversion fills the record, the input/output control takes it */
    u32 (*setVoSrc)(u32 outEngNo, const u8 *vioRecord);
    u32 (*notifyPrivacyCoverReady)(void);
    /* a slave output's display parameter (VioDbgSetSlaveDisplayParam) */
    u32 (*setSlaveDisplayParam)(u32 slaveOut, const VioSlaveDisplayParam *param);
    /* the input/output control's encoder side */
    u32 (*setEncStart)(u32 encStmNo);            /* VIO_SetEncStart */
    void (*recordEncParam)(u32 encStmNo, const void *encParam72);  /* NuviVideoRecordEncParam */
    /* its decoder ports */
    u32 (*openDecPort)(u32 decStmNo);
    u32 (*closeDecPort)(u32 decStmNo);
    u32 (*setDecMoveState)(const void *inPortRecord, u8 moveState);
    /* its cursor side */
    u32 (*setMouseState)(u32 state);
    u32 (*setDataAuxShareScreenInfo)(u32 width, u32 height);
    u32 (*localMouseStart)(u32 mouseStmNo);
    u32 (*localMouseStop)(u32 mouseStmNo);
    u32 (*localMouseShowEnable)(u32 mouseStmNo, u8 enable);
    u32 (*localMouseSetIndependent)(u32 mouseStmNo, u8 independent);
    u32 (*localMouseSetParam)(u32 mouseStmNo, const NuviVideoMouseParam *param);
    u32 (*localMouseAttach)(u32 mouseStmNo, u32 inEngNo);
    u32 (*setLocalMouseQueHandle)(u32 mouseStmNo, u32 queHandle);
    u32 (*remoteMouseConnect)(u32 mouseStmNo, u32 stmNo);
    u32 (*remoteMouseDisconnectFromVi)(u32 mouseStmNo, u32 viPort);
    /* camera tracking: the input/output control's cut-out */
    u32 (*setViPortCutoutParams)(u32 viPort, const void *cutOut);
    u32 (*getViPortCurCutoutParams)(u32 viPort, void *cutOut);
    /* camera control */
    u32 (*changeCamStatus)(u32 viPort, u32 open);
    u32 (*getCurrentEptzCutState)(u32 viPort, u32 state[6]);
    u32 (*setEptzMoveSpeed)(u32 viPort, u32 speed);
    /* the input/output control's overlay channels */
    u32 (*overlayChannelCreate)(u32 inEngNo, u32 channelId, u32 *queueId, u32 type);
    u32 (*overlayChannelDestroy)(u32 channelId);
    u32 (*overlayChannelEnable)(u32 channelId, u8 enable);
    u32 (*overlayChannelSetParam)(u32 channelId, const void *overlayHeader);
    u32 (*setAnnotationStatus)(u32 viPort, u32 state, u32 flag);  /* NuviVideoVioSetAnnotationStatus */
    /* a snapshot: {application capture as the decoder flag, the 280-byte request, shared-memory type,
     * request word}; VIO_GetLabelCaptureImg */
    u32 (*getLabelCaptureImg)(u32 application, void *snapshotParam, u32 shmType, u32 word);
    /* pictures read from files: the resolved path with the 28-byte requirement; the 2048-byte wallpaper record */
    u32 (*verifyImage)(const char *path, const void *requirement28);
    u32 (*setDynamicWallpapersStm)(const void *wallpaperParam);
} JvqvMcVio;

/* Main control's calls to the device manager: the main stream source and the
 * camera moves. Each entry defaults to the device manager's own call; a test
 * replaces the ones it scripts. Null entries keep the default. */
typedef struct {
    u32 (*setViMainStreamSrc)(u32 vioInputIndex);
    u32 (*setPtzfCtrlParam)(u32 camera, const void *param);   /* VdmSetPtzfCtrlParam */
    u32 (*setFocusInfo)(u32 camera, const void *info);        /* VdmSetFocusInfo */
    u32 (*getPtzfCtrlParam)(u32 port, void *param);          /* VdmGetPtzfCtrlParam */
    u32 (*getPtzfLimitParam)(u32 port, void *minMax);        /* VdmGetPtzfLimitParam */
    u32 (*judgePtRunning)(u32 camera, bool *running);
    u32 (*judgeAfRunning)(u32 camera, bool *running);
} JvqvMcDeviceManager;

/* Main control's calls to the engine's configuration adapters, defaulting
 * to their own calls; a test replaces the ones it scripts. Null entries keep
 * the default. */
typedef struct {
    u32 (*stringGet)(const char *key, char *buf, u32 size);
    u32 (*stringGetDefault)(const char *key, char *buf, u32 size);
    u32 (*stringSet)(const char *key, const char *value);
    /* the monitor parameters {volume, brightness, layout mode, hue} (VideoConfigGetVoMonitorParamOm) */
    u32 (*getVoMonitorParam)(u32 port, u32 *values);
} JvqvMcConfig;

/* The modes pushed to a codec CPU that comes alive, in this order. */
#define JVQV_SUBSYS_MODE_SEC_HP10PER 0u
#define JVQV_SUBSYS_MODE_SEC_CLOSE_TIME 1u
#define JVQV_SUBSYS_MODE_FR_ADAPT 2u
#define JVQV_SUBSYS_MODE_MAX_NALU 3u
#define JVQV_SUBSYS_MODE_AUX_DELAY 4u
#define JVQV_SUBSYS_MODE_NUM 5u

/* ---- supervision and camera records ---- */
#define JVQV_CPU_ID_ARR_SIZE 16u
#define JVQV_CAMERA_IDX_BUTT 81u
#define JVQV_CAMERA_STREAM_BASE 130u
#define JVQV_CAMERA_NAME_LEN 256u
/* Capture create and delete. */
#define JVQV_CAP_CREATE_NULL 0x70000201u
#define JVQV_CAP_CREATE_RANGE 0x70000203u
#define JVQV_CAP_CREATE_NOT_INIT 0x70000204u
#define JVQV_CAP_CREATE_OPEN 0x70000205u
#define JVQV_CAP_DELETE_NULL 0x70000211u
#define JVQV_CAP_DELETE_RANGE 0x70000212u
#define JVQV_CAP_DELETE_NOT_INIT 0x70000213u
#define JVQV_CAP_DELETE_CLOSED 0x70000214u

/* One codec CPU's heartbeat bookkeeping; times in JVQV_CLK_getltime ms. */
typedef struct {
    u32 aliveState;
    u32 cpuId;          /* 0xFFFFFFFF: not registered */
    u64 reserved;
    u32 missedCount;
    u32 lastReportTime;
    u32 lastSeenTime;
} JvqvSubsysCheck;

typedef struct {
    char name[JVQV_CAMERA_NAME_LEN];
    u8 cameraIdx;
    u8 zero;
} JvqvCameraInfo;

/* An input engine's capture parameters, kept whole (VIO sets and reads them through the codec adapter). */
typedef struct JvqvCaptureParams {
    u32 uiWidth;
    u32 uiHeight;
    u32 uiFrameRate;
    u32 uiActualFrameRate;
    u32 eRotationType;
    u32 carried[26];    /* carried unchanged */
    u32 colorDepth;
    u32 colorGamut;
    u32 dynamicRange;
} JvqvCaptureParams;
NUVI_STATIC_ASSERT(sizeof(JvqvCaptureParams) == 136, "capture parameters are 34 words");

/* One input engine's camera record; guarded by the capture semaphore. */
typedef struct {
    u16 capStreamNo;    /* camera index + 130 */
    u32 initFlag;
    u32 openFlag;
    JvqvCameraInfo info;
    JvqvCaptureParams stCapParams;  /* the input engine's capture parameters */
    u32 adaptMode;
    u32 adaptModeSet;   /* 1 once adaptMode was set */
    u32 encStmNo;       /* the encoder stream bound to the input engine, 0 none */
} JvqvCameraMgnt;

NUVI_API void JVQV_McCreateSystemStateTimer(void);
NUVI_API void JVQV_McInitSubsysCheck(void);
/* The record of cpu, or null above 15. */
NUVI_API JvqvSubsysCheck *JVQV_GetSubsysCheckPtr(u32 cpu);
NUVI_API void JVQV_McRecordCpuStatus(u32 cpu, u32 alive);
NUVI_API void JVQV_McCheckSubsysTime(void);
NUVI_API u32 JVQV_CalculateTimeDiff(u32 now, u32 then);
NUVI_API void JVQV_InitMcCamara(void);
NUVI_API u32 JVQV_McSetCameraInfoByIdx(u32 idx, JvqvCameraInfo *info);
NUVI_API JvqvCameraMgnt *JVQV_McGetCameraMgntByStreamNo(u32 inEngNo);
NUVI_API u32 JVQV_McGetCameraCount(void);
NUVI_API u32 JVQV_McCaptureCreate(const JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_McCaptureDelete(const JVQV_S_MESSAGE *msg);
/* System-state checks counted so far, for inspection. */
NUVI_API u32 JVQV_McGetSubsysCheckCount(void);
/* The capture semaphore around the camera records, for readers on other threads. */
NUVI_API void JVQV_McCapLock(void);
NUVI_API void JVQV_McCapUnlock(void);

/* The decode status a decoder reports, 24 bytes. */
typedef struct {
    u32 reserved0;
    u32 reserved1;
    u32 streamNo;
    u32 width;
    u32 height;
    u32 frameRate;
} NuviVideoDecodeInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecodeInfo) == 24, "NuviVideoDecodeInfo is 24 bytes");
NUVI_API u32 VideoNotifyDecodeStatus(const NuviVideoDecodeInfo *info);

/* ---- receive streams: the decoders' reports (jvqv_mc_dec_report.cpp) ---- */
/* The decode status of a format report; VIO's record of command 711 (the first word is reserved, 0). */
typedef struct {
    u64 reserved;
    u32 streamNo;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 colorDepth;
    u32 colorGamut;
    u32 dynamicRange;
    u8 pad[4];
} JvqvDecodeStatus;
NUVI_STATIC_ASSERT(sizeof(JvqvDecodeStatus) == 40, "the decode status is VIO's 40-byte format record");
/* Key frames for a decoder port, at most one per 500 ms: req 1 asks, req 0 passes a held-back request on; 0 or 1.
 * Runs on VCTL with m_stJvqvMcConfSem held. */
NUVI_API u32 JVQV_McDecReqIFrame(u32 decPortNo, u32 req);
/* 0 when a decoded picture of width x height is acceptable; else 1 (with reportFlag, a key frame is asked). */
NUVI_API u32 JVQV_McCheckDecImgFormat(u32 width, u32 height, u32 decPortNo, u32 reportFlag);
/* Whether a decoding CPU's report counts, by the report's row (state reports and IDR frames, or the frame rate of
 * a format report), whether the stream is decoded on slave CPUs only and the port's CPU list: 1 or 0. */
#define JVQV_DEC_REPORT_ROW_STATE 0u
#define JVQV_DEC_REPORT_ROW_FRAME_RATE 1u
NUVI_API u32 JVQV_McDecReportCounts(u32 row, u32 slaveOnly, const u32 *cpus, u32 count, u32 fromCpu);
/* Workers of the report handlers below: 0, or 1 for a bad report (records unchanged). */
NUVI_API u32 JVQV_McDealDecRequestIFrame(const JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_McDealDecReportRecvIFrame(const JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_McDealDecReportFmt(const JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_McDealDecReportState(const JVQV_S_MESSAGE *msg);
/* Asks the decoders of the list's flagged ports for their format report again; 0 or 1. */
NUVI_API u32 JVQV_McDealSetDecNeedReport(const JvqvDecNeedReportList *list);
NUVI_API void JVQV_TransmitFmtMsgToSwhv(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealLocLostRate(const JVQV_S_MESSAGE *msg);
/* Decode-status notifications for a format the terminal platform or a local loop shows; 1 above stream 27. */
NUVI_API u32 JVQV_McDealDecReportFqzFmt(u32 streamNo, u32 width, u32 height, u32 frameRate);
NUVI_API u32 JVQV_McDealDecReportLoopFmt(u32 streamNo, u32 width, u32 height);
/* The engine-message handlers of the decoders' reports. */
NUVI_API void JVQV_McDealDecRequestIFrameMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealDecReportRecvIFrameMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealDecReportFmtMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealDecReportStateMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_ReportReCreateDecDone(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealDecCreateResultMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealDecResultAckMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealDecUnSuppFormatMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealSetDecNeedReportMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealLocLostRateMsg(const JVQV_S_MESSAGE *msg);

#define VIDEO_MULTI_PIC_LEN 4608u
#define VIDEO_VIO_MULTI_PIC_LEN 3608u
#define VIDEO_MAX_SUBPIC_NUM 25u
/* The client's 4608-byte output multi-picture record into the input/output control's 3608-byte one
 * (VIO_S_VO_MULTIPIC): marked set by main control, the picture count and the 25 sub-pictures; the
 * other bytes of dst stay. 2 for a null argument, else 0. */
NUVI_API u32 VideoSwitchVoMultiPicInfo(const u8 *src, u8 *dst);
/* The main stream source chosen through output 18 (under its lock). */
NUVI_API u32 VideoGetMainStreamSrc(void);
/* The decoder discard mode the picture counts gave last, for inspection. */
NUVI_API u32 VideoGetDecDiscardMode(void);
NUVI_API void JvqvMcSetSeams(const JvqvMcSeams *seams);
NUVI_API void JvqvMcSetVio(const JvqvMcVio *vio);
NUVI_API void JvqvMcSetDeviceManager(const JvqvMcDeviceManager *vdm);
NUVI_API void JvqvMcSetConfig(const JvqvMcConfig *config);

/* Switch routes (jvqv_mc_enc_route.cpp): requests posted to the video switch. The router adds every route of a
 * stream (send 96..107: local, remote and the switch between them; receive 0..27 and mouse 200..204: one remote
 * channel); 0 or an error code. The deletions post and log a failed send. */
NUVI_API u32 JVQV_McAddSwhvRouter(u32 stmNo, u32 streamType, u32 portNo, u32 shareQHandle);
NUVI_API u32 JVQV_McAddSwhvRouteLoc(u32 stmNo, u32 portNo, u32 dir);
NUVI_API u32 JVQV_McAddSwhvRouteRem(u32 stmNo, u32 portNo, u32 dir, u32 shareQHandle);
NUVI_API void JVQV_McDelSwhvRoute(u8 stmNo, u32 isLocOrRem, u32 dir);
NUVI_API u32 JVQV_McDelAllSwhvRoute(void);
NUVI_API u32 JVQV_McConfDoSwitchVideo(u8 srcStmNo, u8 srcIsLocOrRem, u8 encId, u8 dstStmNo, u8 dstIsLocOrRem);

NUVI_EXTERN_C_END

#ifdef __cplusplus
#include <atomic>
/* 1 once the client registered its frame callbacks: queue handles are then stored without attaching them. */
NUVI_API extern std::atomic<bool> g_useCallback;
/* The video server's operations that no request reaches. */
namespace VideoServer {
/* "2.1.2.6.SP00" into buf (at most len bytes); 0, or 1 for a null or too small buffer. */
NUVI_API u32 NuviVideoGetVersion(char *buf, u32 len);
}  // namespace VideoServer
#endif

#endif /* JVQV_MAIN_CTRL_H */
