/*
 * The input/output control of the video engine (task "VIO", engine task 3):
 * its message ids and payload records, the requests main control posts to
 * the task, the calls that run on the caller's thread, the event callback,
 * the logic-control tables' numbering and lookups, the adaptation to the OS
 * video layer, the utilities and the diagnostic stores. Main control calls
 * down into it; results of queued requests come back as engine messages.
 */
#ifndef VIO_INTERFACE_H
#define VIO_INTERFACE_H

#include <stddef.h>

#include "jvqv_base.h"
#include "jvqv_main_ctrl.h"

NUVI_EXTERN_C_BEGIN

#define VIO_OK 0u
#define VIO_ERR 0xFFFFFFFFu
/* JVQV_Char2Uint's failure value: seven hexadecimal F digits. */
#define VIO_CHAR2UINT_FAIL 0xFFFFFFFu

/* ---- numbering ---- */
#define VIO_E_IN_ENG_INDEX_BUTT 92u
#define VIO_E_INPUT_INDEX_BUTT 92u
#define VIO_E_OUTPUT_INDEX_BUTT 53u
#define VIO_E_OUT_ENG_INDEX_BUTT 65u
#define VIO_E_IMAGE_TYPE_BUTT 225u
#define VIO_IMAGE_SLOTS 226u
#define VIO_ENC_SLOTS 12u
#define VIO_DEC_SLOTS 28u
#define VIO_UVC_SLOTS 8u
#define VIO_STM_IN_SLOTS 9u
#define VIO_SUBPIC_SLOTS 29u
#define VIO_DEFAULT_IMAGES 29u
#define VIO_OUTPUT_PORT_INFO_NUM 25u
#define VIO_STREAM_NO_BUTT 255u
#define VIO_WALLPAPER_LEFT 42u
#define VIO_WALLPAPER_RIGHT 43u
#define VIO_RESOL_FORMAT_NONE 137u
#define VIO_TASK_PRIORITY 60u
#define VIO_TASK_STACK 0x400000u
#define VIO_TASK_QUEUE_DEPTH 1024u

/* ---- message ids ---- */
typedef enum {
    VIO_E_MSG_OPEN_VI_PORT = 0x4000,
    VIO_E_MSG_CLOSE_VI_PORT = 0x4001,
    VIO_E_MSG_OPEN_DEC_PORT = 0x4002,
    VIO_E_MSG_CLOSE_DEC_PORT = 0x4003,
    VIO_E_MSG_PAUSE_DEC_PORT = 0x4004,
    VIO_E_MSG_SET_VI_PARAM = 0x4005,
    VIO_E_MSG_SET_DUALVI_RECT = 0x4006,
    VIO_E_MSG_SET_VO_PARAM = 0x4007,
    VIO_E_MSG_SET_VO_SRC = 0x4008,
    VIO_E_MSG_SET_CAPTURE_CONNECT = 0x4009,
    VIO_E_MSG_SET_CAPTURE_DISCONNECT = 0x400a,
    VIO_E_MSG_SET_ENC_START = 0x400b,
    VIO_E_MSG_SET_MOUSE_STATE = 0x400c,
    VIO_E_MSG_SET_STM_IN = 0x400d,
    VIO_E_MSG_SET_LOCAL_LOOP_UNCONF = 0x400e,
    VIO_E_MSG_SET_ENC_FORMAT = 0x400f,
    VIO_E_MSG_DEC_REPORT_FORMAT = 0x4010,
    VIO_E_MSG_DEC_REPORT_FRAME = 0x4011,
    VIO_E_MSG_DEC_REPORT_MOVE_STATE = 0x4012,
    VIO_E_MSG_SET_LOGIC_TIMEOUT = 0x4013,
    VIO_E_MSG_DISCONNECT_ENC_ENGING = 0x4014,
    VIO_E_MSG_ENC_IS_UPDATED = 0x4015,
    VIO_E_MSG_SET_UVC_INIT = 0x4016,
    VIO_E_MSG_OPEN_UVC_PORT = 0x4017,
    VIO_E_MSG_SET_UVC_PARAM = 0x4018,
    VIO_E_MSG_SET_UVC_PARAM_EX = 0x4019,
    VIO_E_MSG_START_UVC_STM = 0x401a,
    VIO_E_MSG_STOP_UVC_STREAM = 0x401b,
    VIO_E_MSG_CLOSE_UVC_PORT = 0x401c,
    VIO_E_MSG_UVC_REQUST_I_FRAME = 0x401d,
    VIO_E_MSG_SET_DYNAMICWP_STM = 0x401e,
    VIO_E_MSG_UPDATE_MOUSE_INFO = 0x401f,
    VIO_E_MSG_SET_SHARE_SCREEN_INFO = 0x4020,
    VIO_E_MSG_LOCAL_MOUSE_SHOW_ENABLE = 0x4021,
    VIO_E_MSG_LOCAL_MOUSE_SET_INDEPENDENT = 0x4022,
    VIO_E_MSG_LOCAL_MOUSE_SET_PARAM = 0x4023,
    VIO_E_MSG_LOCAL_MOUSE_ATTACH = 0x4024,
    VIO_E_MSG_LOCAL_MOUSE_START = 0x4025,
    VIO_E_MSG_LOCAL_MOUSE_STOP = 0x4026,
    VIO_E_MSG_REMOTE_MOUSE_CONNECT = 0x4027,
    VIO_E_MSG_REMOTE_MOUSE_DISCONNECT = 0x4028,
    VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE = 0x4029,
    VIO_E_MSG_EXECUTE_LOGIC = 0x402a,
    VIO_E_MSG_DELETE_MOUSE_QUEHANDLE = 0x402b,
    VIO_E_MSG_NORTH_ENC_PARAM = 0x402c,
    VIO_E_MSG_SET_LOCAL_LOOP_ENABLE = 0x402d,
    VIO_E_MSG_DELETE_ENCODER = 0x402e,
    VIO_E_MSG_SET_PRIVIEW_LIMIT = 0x402f,
    VIO_E_MSG_CALLBACK_ENC_EVENT = 0x4033,  /* posted by the callback; no row */
    VIO_E_MSG_VLINK_FRESH_CHECK = 0xa000,
} VioMsgId;

#define VIO_MSG_HANDLER_ROWS 47u
#define VIO_MSG_NAME_ROWS 45u
/* The service word of the send record: 24, or 1 for a few requests. */
#define VIO_SERVICE_WORD 24u
#define VIO_SERVICE_WORD_ONE 1u

/* ---- payload records ---- */
typedef struct {
    u32 udwViPort;
    u32 hEncHandle;
    u8 ucStreamType;
    u8 pad[3];
} VIO_S_CONNECT;
NUVI_STATIC_ASSERT(sizeof(VIO_S_CONNECT) == 12, "VIO_S_CONNECT is 12 bytes");

typedef struct {
    u32 fps;
    u32 shape;
} VIO_S_MOUSE_PARAM;
NUVI_STATIC_ASSERT(sizeof(VIO_S_MOUSE_PARAM) == 8, "VIO_S_MOUSE_PARAM is 8 bytes");

#define VIO_WALLPAPER_PATH_LEN 256u
typedef struct {
    char leftFilename[VIO_WALLPAPER_PATH_LEN];
    char rightFileName[VIO_WALLPAPER_PATH_LEN];
} VIO_S_DYNAMIC_WP_STM;
NUVI_STATIC_ASSERT(sizeof(VIO_S_DYNAMIC_WP_STM) == 512, "VIO_S_DYNAMIC_WP_STM is 512 bytes");

typedef struct {
    u32 udwWidth;
    u32 udwHeight;
    u32 udwFrameRate;
    u32 udwEncPortNo;
    u32 bUpdateEnc;
    u32 colorDepth;
    u32 colorGamut;
    u32 dynamicRange;
    u32 carried[3];
    u32 CT;
} VIO_S_ENC_FORMAT;
NUVI_STATIC_ASSERT(sizeof(VIO_S_ENC_FORMAT) == 48, "VIO_S_ENC_FORMAT is 48 bytes");

typedef struct {
    u64 decHandle;
    u32 udwStreamNo;
    u32 udwWidth;
    u32 udwHeight;
    u32 udwFrameRate;
    u32 colorDepth;
    u32 colorGamut;
    u32 dynamicRange;
    u8 pad[4];
} VIO_S_DEC_REPORT_FMT;
NUVI_STATIC_ASSERT(sizeof(VIO_S_DEC_REPORT_FMT) == 40, "VIO_S_DEC_REPORT_FMT is 40 bytes");

/* The client's UVC parameters (64 bytes) and extended encoder parameters
 * (24 bytes), as the engine carries them. */
#define VIO_NORTH_UVC_PARAM_LEN 64u
#define VIO_NORTH_UVC_WIDTH_AT 20u
#define VIO_NORTH_UVC_HEIGHT_AT 24u
#define VIO_NORTH_ENC_PARAM_EX_LEN 24u
#define VIO_NORTH_ENC_PARAM_LEN 72u
#define VIO_NORTH_WALLPAPER_LEN 1024u  /* each path of the client's wallpaper record */
#define VIO_DEC_MOVE_STATE_LEN 324u

typedef struct {
    u8 isEnabled;
    u8 isNeedUpdate;
    u8 pad[2];
    u32 uvcStmNo;
    u32 outEngNo;
    u32 outImgNo;
    u32 cpuId;
    u32 resolFormat;
    u8 northParam[VIO_NORTH_UVC_PARAM_LEN];
    u8 northParamEx[VIO_NORTH_ENC_PARAM_EX_LEN];
} VIO_S_UVC_PARAM;
NUVI_STATIC_ASSERT(sizeof(VIO_S_UVC_PARAM) == 112, "VIO_S_UVC_PARAM is 112 bytes");

/* Main control builds these two; their layout is settled in its header. */
typedef VioInputSet VIO_S_INPUT_SET;
typedef VioOutputSet VIO_S_OUTPUT_SET;

typedef struct {
    u8 MainOrAuxFlag;
    u32 mouseIndepFlag;
    u32 mouseDelayTime;
    u32 bIsNeedFreeze;
    u32 fastOutput;
    u32 usingGpu;
    u32 usingMemc;
    u32 word0;
    u8 ucDecFlag;
    u64 CapHandle;
    u32 sourcePort;
    u8 isSurface;
    u8 mirror;  /* the byte after isSurface */
    u64 surfaceId;
    u32 word1;
    u32 ColorSpace;
    u32 DX, DY, DZ;
    u32 destWidth, destHeight;
    u32 BX, BY, BZ, BWidth, BHeight;
    u32 isReplace;
    u32 isDec;
    u32 oriHandle;
    u32 tail[2];
} VIO_S_MP_SOURCE;
NUVI_STATIC_ASSERT(sizeof(VIO_S_MP_SOURCE) == 136, "a sub-picture source is 136 bytes");
NUVI_STATIC_ASSERT(offsetof(VIO_S_MP_SOURCE, mirror) == offsetof(VIO_S_MP_SOURCE, isSurface) + 1, "mirror after isSurface");
NUVI_STATIC_ASSERT(offsetof(VIO_S_MP_SOURCE, surfaceId) == 56, "surfaceId at 56");

#define VIO_MP_SOURCE_NUM 26u
typedef struct {
    u32 bMpSrcSetByMC;
    u32 setByRemCtrl;
    u32 bUIPort;
    u32 udwMPicMode;
    u32 udwMPicNum;
    u32 udwSubPicMode;
    u32 udwIsRealTime;
    u32 udwEdgeFlg;
    u32 udwOnlyModifyEdge;
    u32 udwAddEdgeSubImgNo;
    u32 udwAdpMode;
    u32 udwOutMode;
    u8 reserved[24];
    VIO_S_MP_SOURCE astMpSource[VIO_MP_SOURCE_NUM];
} VIO_S_VO_MULTIPIC;
NUVI_STATIC_ASSERT(sizeof(VIO_S_VO_MULTIPIC) == VIDEO_VIO_MULTI_PIC_LEN, "VIO_S_VO_MULTIPIC is 3608 bytes");

/* ---- the VIO's input and output configurations (for the OS layer) ---- */
#define VIO_PIC_FILE_LEN 200u
#define VIO_APP_NAME_LEN 256u
#define VIO_UNIQUE_NAME_LEN 192u
#define VIO_USER_TEXT_LEN 256u
typedef struct {
    u32 bEnable;
    u32 ulImgNo;
    u32 udwPortType;
    u32 udwPortStatus;
    u32 udwPortMode;
    u32 udwImgFormat;
    u32 bInterlace;
    u32 bPsf;
    u32 udwVideoPixel;
    u32 udwWidth;
    u32 udwHeight;
    u32 udwFrameRate;
    u32 udwNotPassed;
    u32 udwColorDepth;
    u32 udwColorSpace;
    u32 udwColorGamut;
    u32 udwDynamicRange;
    u32 udwMipiLaneNum;
    u32 udwTestBar;
    struct {
        char pFileName[VIO_PIC_FILE_LEN];
    } stPicParam;
    u32 udwPosX;
    u32 udwPosY;
    u32 bMirror;
    u32 udwCpuId;
    u32 udwStreamNo;
    u8 bDecInEngine;
    u32 udwAppParam0;
    u32 udwAppParam1;
    u32 udwAppRect[4];
    char szAppName[VIO_APP_NAME_LEN];
    char uniqueName[VIO_UNIQUE_NAME_LEN];
    u64 ullUserData;
    u8 ucUserFlag;
    char szUserText[VIO_USER_TEXT_LEN];
    u64 ullAppWindow;
    u32 udwAdaptMode;
} VIO_S_VI_CFG;
NUVI_STATIC_ASSERT(sizeof(VIO_S_VI_CFG) == 1064, "VIO_S_VI_CFG is 1064 bytes");

typedef struct {
    u32 udwSrcInEng;
    u32 w[6];
    u32 r[6];  /* r[2..5]: destination left, top, right, bottom */
    u32 udwCpuId;
    u8 f0, f1, f2, usingGpu, usingMemc, f5;
    u32 v;
    u64 d;
    u32 udwColorSpace;
} VIO_S_VO_SUBPIC;
NUVI_STATIC_ASSERT(sizeof(VIO_S_VO_SUBPIC) == 88, "a VIO sub-picture is 88 bytes");

#define VIO_VO_SUBPIC_NUM 40u
typedef struct {
    u32 bEnable;
    u32 ulImgNo;
    u32 udwMagicNum;
    u32 udwPortType;
    u32 bFullScreen;
    u32 udwPortStatus;
    u32 udwPortMode;
    u32 bInterlace;
    u32 udwVideoPixel;
    u32 udwWidth;
    u32 udwHeight;
    u32 udwFrameRate;
    u32 udwColorDepth, udwColorSpace, udwColorGamut, udwDynamicRange;
    u32 ulSubPicNum;
    VIO_S_VO_SUBPIC astSubPic[VIO_VO_SUBPIC_NUM];
    u32 udwOutFlag;
    u32 bFollowOut;
    u32 ulFollowVo;
    i32 lLayerStack;
    u32 udwOutFlag2;
    u32 udwCpuId;
    u32 udwMediaType;
    u32 udwOutParam;
    u32 further0[78];
    u32 udwOutColorSpace;
    u64 ullOutData;
    u32 further1[2];
    u32 udwOutValue;
    u64 ullOutExtra;
} VIO_S_VO_CFG;
NUVI_STATIC_ASSERT(sizeof(VIO_S_VO_CFG) == 3976, "VIO_S_VO_CFG is 3976 bytes");

/* ---- the task (vio_main.cpp) ---- */
typedef void (*VioMsgFunc)(u16 subMsgId, u64 param1, u32 param2);
typedef struct {
    u16 msgId;
    VioMsgFunc handler;
} VioMsgRow;
NUVI_API void *VIO_m_TaskMain(void *arg);
NUVI_API u32 VIO_MsgHandler(TagMsgBlock *block);
NUVI_API u32 VIO_m_Init(void);
NUVI_API u32 VIO_m_StartupLogicSetTimer(void);
/* The 47 rows of the dispatch table, for inspection. */
NUVI_API const VioMsgRow *VioMsgHandlerTable(void);

/* ---- requests posted to the task (vio_interface.cpp) ---- */
NUVI_API u32 VIO_InterfaceNotifyMainEventMsg(u32 senderTask, u16 msgId, u16 subMsgId, u64 param1, u32 param2);
NUVI_API u32 VIO_OpenViPort(u32 viPort);
NUVI_API u32 VIO_CloseViPort(u32 viPort);
NUVI_API u32 VIO_SetViParam(u32 viPort, const VIO_S_INPUT_SET *param);
/* Rewrites param's ucFormat from its size before it is queued. */
NUVI_API u32 VIO_SetVoParam(u32 voPort, VIO_S_OUTPUT_SET *param);
NUVI_API u32 VIO_SetVoSrc(u32 voPort, const VIO_S_VO_MULTIPIC *param);
NUVI_API u32 VIO_SetCaptureConnect(u32 viPort, u32 encStrmNo, u8 streamType);
NUVI_API u32 VIO_SetCaptureDisconnect(u32 viPort, u32 strmNo, u8 streamType);
NUVI_API u32 VIO_SetStmIn(u32 viPort, u32 encStrmNo, u8 streamType);
NUVI_API u32 VIO_SetEncStart(u32 encHandle);
NUVI_API u32 VIO_SetMouseState(u32 state);
NUVI_API u32 VIO_SetDataAuxShareScreenInfo(u32 width, u32 height);
NUVI_API u32 VIO_OpenDecPort(u32 decStmNo);
NUVI_API u32 VIO_CloseDecPort(u32 decStmNo);
NUVI_API u32 VIO_SetDecMoveState(const void *inPortRecord, u8 moveState);
/* wallpaperParam: the client's record, two paths of 1024 bytes. */
NUVI_API u32 VIO_SetDynamicWallpapersStm(const void *wallpaperParam);
NUVI_API u32 VIO_SetUvcInit(void);
NUVI_API u32 VIO_OpenUVCPort(u32 uvcStmNo);
NUVI_API u32 VIO_SetUVCParam(u32 uvcStmNo, const void *uvcParam64);
NUVI_API u32 VIO_SetUVCParamEx(u32 uvcStmNo, const void *encParamEx24);
NUVI_API u32 VIO_StartUVCStm(u32 uvcStmNo);
NUVI_API u32 VIO_StopUVCStm(u32 uvcStmNo);
NUVI_API u32 VIO_CloseUVCPort(u32 uvcStmNo);
NUVI_API u32 VIO_UvcReqIFrame(u32 uvcStmNo);
NUVI_API u32 VIO_LocalMouseStart(u32 mouseStmNo);
NUVI_API u32 VIO_LocalMouseStop(u32 mouseStmNo);
NUVI_API u32 VIO_LocalMouseShowEnable(u32 mouseStmNo, u8 enable);
NUVI_API u32 VIO_LocalMouseSetIndependent(u32 mouseStmNo, u8 independent);
NUVI_API u32 VIO_LocalMouseSetParam(u32 mouseStmNo, const VIO_S_MOUSE_PARAM *mouseParam);
NUVI_API u32 VIO_LocalMouseAttach(u32 mouseStmNo, u32 inEngNo);
NUVI_API u32 VIO_SetLocalMouseQueHandle(u32 mouseStmNo, u32 queHandle);
NUVI_API u32 VIO_DeleteMouseQueHandle(u32 mouseStmNo, u32 queHandle);
NUVI_API u32 VIO_RemoteMouseConnect(u32 mouseStmNo, u32 stmNo);
NUVI_API u32 VIO_RemoteMouseDisconnectFromVi(u32 mouseStmNo, u32 viPort);
NUVI_API void NuviVideoRecordEncParam(u32 encStmNo, const void *encParam72);
NUVI_API u32 VIO_SetOutputDisplayMode(u32 displayMode, u8 frame);

/* ---- start-up entry and direct calls (vio_direct.cpp) ---- */
NUVI_API u32 VIO_Init(void);
NUVI_API u32 VIO_StartViPort(u32 viPort);
NUVI_API u32 VIO_StopViPort(u32 viPort);
NUVI_API u32 VIO_SetCallback(u32 viPort, const void *param);
/* rect4: {w, h, x, y}, or null to move by the code alone (0..8). */
NUVI_API u32 VIO_SetViPortEptzParams(u32 viPort, const u32 *rect4, i32 move);
NUVI_API u32 VIO_SetViPortCutoutParams(u32 viPort, const void *cutOut);
NUVI_API u32 VIO_GetViPortCurCutoutParams(u32 viPort, void *cutOut);
NUVI_API u32 VIO_ChangeCamStatus(u32 viPort, u32 open);
NUVI_API u32 VIO_NotifyPrivacyCoverReady(void);
/* A labelled capture: {decoder flag, the caller's request, a value passed on
 * to the OS layer (the shared-memory type), the queue id}. */
NUVI_API u32 VIO_GetLabelCaptureImg(u32 decFlag, void *param, u32 value, u32 queId);
/* Ends the copying of remote cursor positions to the remote mouse queue (the remote mouse closed). */
NUVI_API void VioStopCopyRemoteMousePosition(void);
NUVI_API void VIO_SetEptzMoveSpeed(u32 viPort, u32 speed);
NUVI_API u32 VioSetCorrectionParam(u32 viPort, const void *param);
NUVI_API u32 VioSetSetPresetNotify(u32 viPort, const void *param);
NUVI_API u32 VIO_GetCurrentEptzCutState(u32 viPort, void *state);
NUVI_API void VIO_SetEptzPanTiltParam(u32 viPort, u32 value);
NUVI_API void VIO_SetEptzZoomParam(u32 viPort, u32 value);
NUVI_API u32 VIO_GetEptzAbsParam(u32 viPort, void *param);
NUVI_API u32 VIO_GetCurrentCamera(void);
NUVI_API u32 NuviVideoVioGetQueHandle(u32 viPort, u32 *queHandle);
NUVI_API u32 NuviVideoVioViFreeze(u32 viPort, bool freeze, const void *strategies, u32 count);
NUVI_API u32 NuviVideoVioSetSrEnable(bool enable);
NUVI_API u32 NuviVideoVioAddFilterWindow(u32 viPort, u32 count, const u64 *windows);
NUVI_API u32 NuviVideoVioDeleteFilterWindow(u32 viPort, u32 count, const u64 *windows);
NUVI_API u32 NuviVideoVioVoSetDefaultImage(u32 voPort, u64 value, const char *path);
NUVI_API u32 NuviVideoVioSetAnnotationStatus(u32 viPort, u32 state, u32 flag);
NUVI_API u32 NuviVideoVioSetAppParam(u32 viPort, const u32 position[4]);
/* The channel id is the caller's; the queue of the new channel comes back in queueId. */
NUVI_API u32 VIO_OverlayChannelCreate(u32 inEngNo, u32 channelId, u32 *queueId, u32 type);
NUVI_API u32 VIO_OverlayChannelDestroy(u32 channel);
NUVI_API u32 VIO_OverlayChannelEnable(u32 channel, u8 enable);
NUVI_API u32 VIO_OverlayChannelSetParam(u32 channel, const void *overlayHeader);
NUVI_API u32 VIO_VerifyImage(const char *path, const void *requirement28);

/* ---- the event callback (vio_callback.cpp) ---- */
#define JVQ_V_MSG_ENC_TARGET_FORMAT 700u
#define JVQ_V_MSG_UPDATE_MOUSE_INFO 709u
#define JVQ_V_MSG_DEC_FORMAT 711u
#define JVQ_V_MSG_DEC_FRAME 712u
#define JVQ_V_MSG_ENC_ERROR 715u
typedef void (*VioEventCallback)(u64 handle, u64 capHandle, u32 kind, u64 data);
NUVI_API void VIO_JVQV_CallBack(u64 handle, u64 capHandle, u32 kind, u64 data);
NUVI_API void VIO_HandleUpdateMouseInfoMsg(const u32 *mouseStream, const void *mouseInfo);

/* ---- logic-control state and lookups (vio_logic_ctrl.cpp) ---- */
NUVI_API u32 VioLogicCtrlInit(void);
NUVI_API u32 ResetGloState(void);
NUVI_API u8 VioLogicCtrlGetInitState(void);
NUVI_API u32 VIO_LogicCtrlInEngGetImgType(i32 engNum);
NUVI_API u32 VIO_LogicCtrlGetInEngNoByImgType(i32 imgType);
NUVI_API u32 VIO_LogicCtrlOutEngGetImgType(u32 outEngNo);
NUVI_API u32 VIO_LogicCtrlViGetImgType(u32 viIndex);
NUVI_API u32 VIO_LogicCtrlVoGetImgType(u32 voIndex);
NUVI_API u32 VIO_LogicCtrlGetEngNum(i32 imgType);
NUVI_API u32 VIO_LogicCtrlViGetDoubleScreen(void);
NUVI_API u32 VIO_LogicCtrlGetDecStmNo(u32 imgType);
NUVI_API u32 VIO_LogicCtrlCheckDecHandleExist(u64 decHandle);
NUVI_API u32 VioGetImgTypeByDecStmNo(u32 decStmNo);
NUVI_API u32 VioGetDecIdByStmNo(u32 decStmNo);
NUVI_API u32 VioGetInEngIdByStmNo(u32 stmNo);
NUVI_API u32 VIO_LogicCtrlInEngGetPortTypeByStmType(u32 stmType);

/* ---- adaptation to the OS video layer (vio_os_adapt.cpp) ---- */
NUVI_API u32 VIO_GetOsCpuIdByVideo(u32 cpu);
NUVI_API u32 VIO_GetInputIndexByVideo(u32 inEng);
NUVI_API u32 VIO_GetViPortByOsInPort(u32 osIn);
NUVI_API u32 VIO_GetOutputIndexByVideo(u32 outEng);
NUVI_API u32 VIO_GetOsPortTypeByVideo(u32 type);
NUVI_API u32 VIO_GetOsTestBarByVideo(u32 bar);
NUVI_API u32 VIO_GetOsColorSpaceByVideo(u32 space);
NUVI_API u32 VIO_GetOsMoveEPTZ(u32 move);
NUVI_API u32 VIO_GetOsOutputDisplayMode(u32 mode);
NUVI_API u32 VIO_GetInputCpuId(u32 inEng, CpuIdArrMgr *out, u32 isMasterDec);
NUVI_API u32 VIO_GetPhyOutputCpuId(u32 outEng, u32 *cpuId, u32 *isSpecialOutput);
NUVI_API u32 VIO_GetOutputCpuIdWithInput(const CpuIdArrMgr *inCpus, u32 outEng, u32 *outCpu, u32 *special,
                                         u32 isMasterDec);
NUVI_API u32 VIO_SetViConfig(u32 inEng, const VIO_S_VI_CFG *cfg);
NUVI_API u32 VIO_SetVoConfig(u32 outEng, const VIO_S_VO_CFG *cfg);
NUVI_API void VIO_EnableOSConfig(void);
NUVI_API u32 VIO_GetEnableOSCfgCnt(void);
NUVI_API u32 VIO_VoNotifyWindowDestroyed(u32 outEng, u64 window);
NUVI_API u32 VIO_SetAntiJitterSwitch(u32 port, u32 status);

/* ---- utilities (vio_util.cpp) ---- */
typedef struct {
    u16 year;
    u8 month;
    u8 day;
    u8 hour;
    u8 minute;
    u8 second;
    u8 pad;
    u16 millisecond;
} VIO_S_SYSTIME;
NUVI_STATIC_ASSERT(offsetof(VIO_S_SYSTIME, millisecond) == 8, "the milliseconds close the time record");
NUVI_API void VIO_GetSysTimeEx(VIO_S_SYSTIME *out);
NUVI_API u32 VIO_GetFormatByWH(u16 width, u16 height, u32 *format);
NUVI_API u32 VIO_GetWHByFormat(u8 format, u16 *width, u16 *height);
NUVI_API void *VIO_McMntMemAllocMem(const char *caller, u32 line, i32 size);
NUVI_API void VIO_McMntMemFreeMem(const char *caller, u32 line, void *block);
NUVI_API u32 JVQV_Char2Uint(const char *text);
NUVI_API u32 VioMsgIsRecorded(u16 msgId);       /* 0: never recorded */
NUVI_API u32 VioMsgHasContent(u16 msgId);       /* 1: the payload is copied */
NUVI_API const char *VioGetSendTaskName(i32 taskId);
NUVI_API const char *VioGetMsgName(u32 msgId);
NUVI_API u64 VioParamDisplay(u64 param1, i32 param2);

/* ---- message record, debug log and test points (vio_debug.cpp) ---- */
#define VIO_MSG_RECORD_NUM 1000u
#define VIO_MSG_CONTENT_LEN 5000u
#define VIO_LOG_RECORD_NUM 3000u
#define VIO_LOG_FUNC_LEN 128u
#define VIO_LOG_TEXT_LEN 256u
#define VIO_TEST_DOT_NUM 200u
typedef struct {
    u32 udwContentIndex;
    JVQV_S_MESSAGE stMsg;
    VIO_S_SYSTIME stTime;
} VIO_S_MSG_ITEM;
typedef struct {
    u32 msgId;
    u8 data[VIO_MSG_CONTENT_LEN];
} VIO_S_MSG_CONTENT;
typedef struct {
    u32 udwMsgIndex;
    u32 udwSumCount;
    VIO_S_MSG_ITEM astMsgList[VIO_MSG_RECORD_NUM];
    u32 udwCurContent;
    u32 udwContentCount;
    VIO_S_MSG_CONTENT astContentList[VIO_MSG_RECORD_NUM];
} VIO_S_MSG_RECORD;
typedef struct {
    VIO_S_SYSTIME stTime;
    u32 line;
    char function[VIO_LOG_FUNC_LEN];
    char text[VIO_LOG_TEXT_LEN];
} VIO_S_LOG_ITEM;

NUVI_API u32 VIO_RecordMsgInit(void);
NUVI_API void VIO_RecordMsg(const JVQV_S_MESSAGE *pMsg);
/* Runs fn with the record under its lock (null before VIO_RecordMsgInit). */
NUVI_API void VIO_WithMsgRecord(void (*fn)(const VIO_S_MSG_RECORD *record, void *arg), void *arg);
NUVI_API void VIO_InitialLogRecord(void);
NUVI_API void VIO_DebugLog(const char *pszFunction, u32 line, const char *pszFmt, ...)
    __attribute__((format(printf, 3, 4)));
NUVI_API u32 VIO_GetVidLogCount(void);
NUVI_API u32 VIO_IsVidLogFull(void);
NUVI_API const VIO_S_LOG_ITEM *VIO_GetVidLogPTR(void);
/* Runs fn with the ring (null when it could not be made), its write index
 * and its full flag under the ring's lock; 1 without running fn before
 * VIO_InitialLogRecord, else 0. */
NUVI_API u32 VIO_WithVidLog(void (*fn)(const VIO_S_LOG_ITEM *ring, u32 count, u32 full, void *arg), void *arg);
/* Copies entry index (0..2999) under the ring's lock; 0, or 1 when there is none. */
NUVI_API u32 VIO_CopyVidLogItem(u32 index, VIO_S_LOG_ITEM *out);
/* The code as twelve hexadecimal digits, in a buffer of the calling thread. */
NUVI_API const char *VIO_ErrPrint(u64 code);
NUVI_API void VIO_TestDotAdd(u32 n);
NUVI_API u32 VIO_GetTestDot(u32 n);

/* ---- the capture adapter's records ---- */
typedef struct {
    u32 uiWidth;
    u32 uiHeight;
    u32 uiFrameRate;
    u32 uiActualFrameRate;
    u32 eRotationType;
    u32 cap;          /* "Cap" */
    u32 bm;           /* "BM" */
    u32 fl;           /* "Fl" */
    u32 kept;         /* never changed by a set from the VIO */
    u32 notCompared;
    u32 interleave;   /* "Inter" */
    u32 st;           /* "ST" */
    u32 portType;
    u32 mirror;       /* "Mi" */
    CpuIdArrMgr cpu;
    u32 colorDepth;
    u32 colorGamut;
    u32 dynamicRange;
} VioCaptureParams;
NUVI_STATIC_ASSERT(sizeof(VioCaptureParams) == 136, "the capture parameter record is 136 bytes");
typedef struct {
    u32 eAdaptMode;
} VioCaptureParamsEx;
/* The start record of a wallpaper decoder. */
typedef struct {
    u32 inputIndex;
    u32 cpuIds[16];
    u32 count;
} VioWallpaperStart;
/* The start record of a decoder stream has the same layout. */
typedef VioWallpaperStart VioDecStart;

/* ---- the VIO's calls to its neighbours ----
 * One record per neighbour. Each entry defaults to the neighbour's own call;
 * a test replaces the ones it scripts. Null entries keep the default. */

/* the OS video layer */
typedef struct {
    /* the port records and their commit */
    u32 (*osSetViConfig)(u32 osPort, void *rec);            /* OS_SetViConfig */
    u32 (*osSetVoConfig)(u32 osPort, void *rec);            /* OS_SetVoConfig */
    u32 (*osEnableConfig)(void);                            /* OS_EnableConfig */
    u32 (*osSetDecAntiJitterSwitch)(u32 port, u32 on);      /* OS_SetDecAntiJitterSwitch */
    u32 (*osvVoNotifyWindowDestroyed)(u32 osPort, u64 window);
    /* the display parameters (OsVidSetDispParam) */
    u32 (*osVidSetDispParam)(u32 display, u32 width, u32 height, u32 frameRate);
    /* the pan-tilt-zoom, cut-out, camera, cursor, display mode, encoder
     * error and overlay entries (the requests of the VIO) */
    u32 (*osSetEptzMove)(u32 osIn, const void *moveRect, u32 move);      /* OS_SetEptzMove; rect may be null */
    u32 (*osSetCutoutSrcRect)(u32 osIn, const void *cutOut);             /* OS_SetCutoutSrcRect */
    u32 (*osGetCurrentLocation)(u32 osIn, void *cutOut);                 /* OS_GetCurrentLocation */
    u32 (*osSetEptzMoveSpeed)(u32 osIn, u32 speed);                      /* OS_SetEptzMoveSpeed */
    u32 (*osSetEptzPanTiltParam)(u32 osIn, u32 value);                   /* OS_SetEptzPanTiltParam */
    u32 (*osSetEptzZoomParam)(u32 osIn, u32 value);                      /* OS_SetEptzZoomParam */
    u32 (*osGetEptzBoundaryState)(u32 osIn, void *state24);              /* OS_GetEptzBoundaryState */
    u32 (*osChangeCameraStatus)(u32 osIn, u32 open);                     /* OS_ChangeCameraStatus */
    u32 (*osSetMouseSfRect)(u32 mouseImgId, const void *rect84);         /* OS_SetMouseSfRect */
    u32 (*osSetOutputDisplayMode)(u32 mode, u32 frame);                  /* OS_SetOutputDisplayMode */
    u32 (*osReportEncError)(u32 osOut, i32 error);                       /* OS_ReportEncError */
    u32 (*overlayCreate)(u32 node, u32 channel, u32 *word, u32 type);    /* NuviVideoOverlayParamCreateNode */
    u32 (*overlayDestroy)(u32 channel);                                  /* NuviVideoOverlayParamDestroyNode */
    u32 (*overlayEnable)(u32 channel, u8 enable);                        /* NuviVideoOverlayParamEnableNode */
    u32 (*overlayUpdate)(u32 channel, const void *header);               /* NuviVideoOverlayParamUpdateNode */
    /* the remote cursor: the mouse display switch */
    u32 (*osSetMouseDisplay)(u32 on);                                    /* OS_SetMouseDisplay */
    /* the local mouse */
    u32 (*osMouseShowEnable)(u32 mouseStm, u32 on);                      /* OS_SetMouseShowEnable */
    u32 (*osSetLocalMouseIndependent)(u32 mouseStm, u8 on);              /* OS_SetLocalMouseIndependent */
    u32 (*osSetLocalMouseParam)(u32 mouseStm, const void *param8);       /* OS_SetLocalMouseParam */
    u32 (*osAttachLocalMouse2Vi)(u32 mouseStm, u32 viIndex);             /* OS_AttachLocalMouse2Vi */
    u32 (*osMouseStart)(u32 mouseStm);                                   /* OS_MouseStart */
    u32 (*osMouseStop)(u32 mouseStm);                                    /* OS_MouseStop */
    u32 (*osSetLocalMouseQueHandle)(u32 mouseStm, u32 queHandle);        /* OS_SetLocalMouseQueHandle */
    /* the labelled capture: an input's picture on the 48-byte capture
     * descriptor (OS_CaptureImage) */
    u32 (*osCaptureImage)(u32 osIn, const void *desc48);
} VioOsLayer;

/* the codec control adapter */
typedef struct {
    u32 (*setMsgCallbackByVio)(VioEventCallback cb);       /* JvqvEngineSetMsgCallbackByVio */
    u32 (*stmDecGetImageType)(u32 stmNo);                   /* JVQV_StmDec_GetImageType */
    u32 (*captureGetCameraCount)(u32 *count);               /* JvqvCaptureGetCameraCount */
    u32 (*captureEnumCamera)(u32 index, void *block);       /* JvqvCaptureEnumCamera */
    /* capture parameters and connections */
    u32 (*captureGetParams)(u32 inEng, VioCaptureParams *params);        /* JvqvCaptureGetParams */
    u32 (*captureSetParams)(u32 inEng, const VioCaptureParams *params);  /* JvqvCaptureSetParams */
    u32 (*captureGetParamsEx)(u32 inEng, VioCaptureParamsEx *params);    /* JvqvCaptureGetParamsEx */
    u32 (*captureSetParamsEx)(u32 inEng, const VioCaptureParamsEx *params);
    u32 (*captureConnect)(u32 inEng, u32 encStm, u32 location);          /* JvqvCaptureConnect */
    u32 (*captureDisconnect)(u32 inEng, u32 encStm);                     /* JvqvCaptureDisconnect */
    u32 (*setEncoderConnect)(u32 inEng, u32 encStm);                     /* JvqvSetEncoderConnect */
    /* encoder streams */
    u32 (*encoderStart)(u32 encStm, u32 update);                         /* JVQ_V_Encoder_Start */
    u32 (*encoderReCreate)(u32 encStm);                                  /* JVQ_V_Encoder_ReCreate */
    u32 (*encoderSetRecreateFlag)(u32 encStm);                           /* JVQ_V_Encoder_SetRecreateFlag */
    u32 (*encoderSetCpuId)(u32 encStm, u32 cpuId);                       /* JVQ_V_Encoder_SetCpuId */
    u32 (*encoderSetEncRegion)(u32 encStm, const u32 *region4, u32 linkNum); /* JVQ_V_Encoder_SetEncRegion */
    u32 (*encoderSetAnnoPageSrcFlag)(u32 encStm, u32 flag);              /* JVQ_V_Encoder_SetEncAnnoPageSrcFlag */
    u32 (*forceEncOrDecReqIFrame)(u32 kind);                             /* JvqvForceEncOrDecReqIFrame */
    u32 (*stmEncGetImageType)(u32 encStm);                               /* JVQV_StmEnc_GetImageType */
    u32 (*stmEncGetStreamType)(u32 encStm);                              /* JVQV_StmEnc_GetStreamType */
    u32 (*stmEncGetCodecType)(u32 encStm);                               /* JVQV_StmEnc_GetCodecType */
    u32 (*stmEncGetProtocol)(u32 encStm);                                /* JVQV_StmEnc_GetProtocol */
    u32 (*stmEncIsConnected)(u32 encStm);                                /* JVQV_StmEnc_IsConnectd */
    u32 (*stmIsEnabled)(u32 stm);                                        /* JVQV_Stm_IsEnabled */
    u32 (*stmDecGetStreamType)(u32 decStm);                              /* JVQV_StmDec_GetStreamType */
    /* wallpaper decoders */
    u32 (*wallpaperDecoderCreate)(u64 *handle, u8 location, const VioWallpaperStart *start, u32 imgType);
    u32 (*wallpaperDecoderDelete)(u64 handle);                           /* JvqvWallpaperDecoderDelete */
    u32 (*setWallpaperDecState)(u32 location, u32 state);                /* JVQ_V_SetWallpaperDecState */
    /* decoder streams of the decoder ports */
    u32 (*decoderSetStartParams)(u32 decStm, const VioDecStart *start);  /* JVQ_V_Decoder_SetStartParams */
    u32 (*decoderStart)(u32 decStm);                                     /* JVQ_V_Decoder_Start */
    u32 (*decoderPause)(u32 decStm);                                     /* JVQ_V_Decoder_Pause */
    u32 (*stmDecIsH265Main10)(u32 decStm);                               /* JVQV_StmDec_IsH265Main10 */
    u32 (*stmDecGetColorGamut)(u32 decStm);                              /* JVQV_StmDec_GetColorGamut */
    u32 (*stmDecIsDataAux)(u32 decStm);                                  /* JVQV_StmDec_IsDataAux */
    u32 (*stmDecIsLocLoopInConf)(u32 decStm);                            /* JVQV_StmDec_IsLocLoopInConf */
    /* the wallpaper's output rate */
    u32 (*setWallpaperOutputFrameRate)(u32 frameRate);                   /* JVQ_V_SetWallpaperOutputFrameRate */
} VioCodecAdapter;

/* main control: the SVC conference and its decoder branch's loop report */
typedef struct {
    u32 (*isSvcConf)(void);                                              /* JVQV_IsSvcConf */
    u32 (*mcDealDecReportLoopFmt)(u32 decStm, u32 width, u32 height);    /* JVQV_McDealDecReportLoopFmt */
} VioMainCtrl;

/* the VIO's own logic control, which a test of the task alone scripts */
typedef struct {
    u32 (*logicCtrlSetEncFormat)(u64 handle, u64 capHandle, const VIO_S_ENC_FORMAT *format);
    u32 (*logicCtrlUpdateMouseInfo)(u32 mouseStream, const void *info);
    u32 (*reportEncError)(u64 handle, u32 error);
    u32 (*logicCtrlOpenViPort)(u32 viPort);
    u32 (*logicCtrlClearViParam)(u32 viPort);
    u32 (*logicCtrlCloseViPort)(u32 viPort);
    u32 (*logicCtrlSetOutputDisplayMode)(u32 mode, u8 frame);
    u32 (*inEngCtrlGetEngineNoByImgType)(u32 imgType);
    /* the mouse logic: a commit's cursors (VIO_LogicCtrlCurrMouseInfoCfg),
     * the outputs' mouse configuration after an engine pass
     * (VIO_LogicCtrlSetMouseConfig) and the hiding pass when a decoder port
     * with an independent mouse closes */
    u32 (*logicCtrlCurrMouseInfoCfg)(void);
    u32 (*logicCtrlSetMouseConfig)(void);
    u32 (*logicCtrlHideDecMouse)(u32 inEng);
} VioLogicCtrl;

/* the engine clock in milliseconds (JVQV_CLK_getltime) */
typedef struct {
    u32 (*clockMs)(void);
} VioClock;

/* Every neighbour record, put in use together by VioSetSeams. */
typedef struct {
    VioOsLayer os;
    VioCodecAdapter adapter;
    VioMainCtrl mainCtrl;
    VioLogicCtrl logic;
    VioClock clock;
} VioSeams;
NUVI_API void VioSetSeams(const VioSeams *seams);

NUVI_EXTERN_C_END

#endif /* VIO_INTERFACE_H */
