/*
 * Video input, output and camera operations: open, configure, start, stop and
 * close the engine's input ports (cameras, screens, virtual and application
 * inputs) and output ports, lay out an output's pictures and drive camera
 * presets and camera control. Opening a port answers its engine number, which
 * every later call names. The operations keep no state.
 */
#ifndef NUVI_VIDEO_PORT_H
#define NUVI_VIDEO_PORT_H

#include <stdbool.h>
#include <stddef.h>

#include "nuvi_video_cursor.h"
#include "nuvi_video_msg.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_VIDEO_PORT_NAME_LEN 64u
#define NUVI_VIDEO_IN_PORT_INFO_SIZE 324u
#define NUVI_VIDEO_OUT_PORT_INFO_SIZE 2376u
#define NUVI_VIDEO_MAX_SUBPIC_NUM 25u
/* Highest displayMode of NuviVideoVoSetDisplayMode. */
#define NUVI_VIDEO_MAX_DISPLAY_MODE 2u
/* A virtual input path may have this many characters, a default image path
 * one fewer. */
#define NUVI_VIDEO_MAX_PATH_LEN 4096u
/* Tries of NuviVideoViGetQueHandle and the pause after a try that failed. */
#define NUVI_VIDEO_QUE_HANDLE_TRIES 20u
#define NUVI_VIDEO_QUE_HANDLE_RETRY_MS 100u
/* Engine status of NuviVideoViGetQueHandle: engine number owns no queue,
 * input not ready (3 and 7; 2 is NUVI_VIDEO_ERR_PARAM). */
#define NUVI_VIDEO_ERR_ENG_NO 3u
#define NUVI_VIDEO_ERR_NOT_READY 7u

/* Camera control command, 0 to NUVI_VIDEO_CAM_CTRL_MAX; only
 * NUVI_VIDEO_CAM_CTRL_READ answers data. */
typedef u32 NuviVideoCamCtrlCmd;
#define NUVI_VIDEO_CAM_CTRL_READ 16u
#define NUVI_VIDEO_CAM_CTRL_MAX 22u

/* Electronic pan-tilt-zoom move speed; the engine accepts 0, 1 and 2. */
typedef u32 NuviVideoEptzMoveSpeed;

/* Parameters of one input engine; the engine returns the last record written. */
typedef struct {
    u32 width;
    u32 height;
    u8 reserved;  /* stored and returned, not used in port set-up */
    u8 mirror;    /* 1 = mirror the picture */
    u8 pad[2];
    u32 rotationType;
    i32 colorGamut;
    i32 dynamicRange;
    i32 colorSpace;
    i32 colorDepth;
    u32 adaptMode; /* the engine takes its low byte */
} NuviVideoInPortParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoInPortParam) == 36, "NuviVideoInPortParam is 36 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortParam, mirror) == 9, "mirror at 9");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortParam, rotationType) == 12, "rotationType at 12");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortParam, adaptMode) == 32, "adaptMode at 32");

/* Parameters of one output engine. */
typedef struct {
    u32 fr; /* frames per second */
    u32 width;
    u32 height;
    i32 cg;    /* colour gamut */
    i32 dr;    /* dynamic range */
    i32 cs;    /* colour space */
    i32 depth; /* colour depth */
    i32 mode;  /* display mode flag, 0 or 1 */
    u8 isP;    /* 1 = progressive */
    u8 pad[3];
} NuviVideoOutPortParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOutPortParam) == 36, "NuviVideoOutPortParam is 36 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortParam, mode) == 28, "mode at 28");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortParam, isP) == 32, "isP at 32");

/* What one sub-picture shows and where, as the display control fills it. */
typedef struct {
    u8 decFlag; /* 1 = a decoder stream, 0 = a capture input */
    u8 reserved1[3];
    u32 inputId;    /* decoder or capture input engine number */
    u8 sufaceFlag;  /* 1 = rendered into a native window surface */
    u8 reserved2[7];
    u64 winHandle;
    u32 srcWidth;
    u32 srcHeight;
    u32 colorSpace;
    u8 mirror;
    u8 reserved3[3];
    u32 showMode; /* 2, 3 and 4 are three scaling modes */
    u32 rotation;
    NuviVideoPicBaseParam basePicInfo;    /* destination on the output */
    NuviVideoPicBaseParam combinePicInfo; /* second rectangle, same values */
} NuviVideoSubPicFullParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoSubPicFullParam) == 80, "NuviVideoSubPicFullParam is 80 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoSubPicFullParam, winHandle) == 16, "winHandle at 16");
NUVI_STATIC_ASSERT(offsetof(NuviVideoSubPicFullParam, showMode) == 40, "showMode at 40");
NUVI_STATIC_ASSERT(offsetof(NuviVideoSubPicFullParam, basePicInfo) == 48, "basePicInfo at 48");

/* One sub-picture entry of an output's layout. */
typedef struct {
    u32 width; /* picture size, as the placeholder image fills it */
    u32 height;
    u8 reserved1[8];
    u32 layout; /* an extra layout value of the entry */
    u8 reserved2[4];
    NuviVideoSubPicFullParam fullParam;
    u8 reserved3[80];
} NuviVideoSubPicParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoSubPicParam) == 184, "NuviVideoSubPicParam is 184 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoSubPicParam, layout) == 16, "layout at 16");
NUVI_STATIC_ASSERT(offsetof(NuviVideoSubPicParam, fullParam) == 24, "fullParam at 24");

/* The picture layout of one output; all 25 entries always travel. */
typedef struct {
    u32 picNum; /* entries in use, 0 to NUVI_VIDEO_MAX_SUBPIC_NUM */
    u8 pad[4];
    NuviVideoSubPicParam subPic[NUVI_VIDEO_MAX_SUBPIC_NUM];
} NuviVideoOutMultiPic;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOutMultiPic) == 4608, "NuviVideoOutMultiPic is 4608 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutMultiPic, subPic) == 8, "subPic at 8");

/* Data of NuviVideoVoSetDisplayMode; the unnamed bytes are carried unchanged. */
typedef struct {
    u32 displayMode; /* 0 to NUVI_VIDEO_MAX_DISPLAY_MODE */
    u32 voNum;       /* outputs concerned; the engine refuses more than 8 */
    u8 reserved1[8];
    u32 fps;
    u8 reserved2[84];
} NuviVideoOutDisplayInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOutDisplayInfo) == 104, "NuviVideoOutDisplayInfo is 104 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutDisplayInfo, fps) == 16, "fps at 16");

#define NUVI_VIDEO_APP_NAME_LEN 256u

/* Application (window) capture of one input. */
typedef struct {
    char appName[NUVI_VIDEO_APP_NAME_LEN]; /* zero-terminated */
    u64 taskHandle;                        /* the captured task; never 0 */
    u32 position[4];                       /* handed as one block to the engine */
    i32 extra;                             /* kept by the engine with the port */
    u8 pad[4];
} NuviVideoInAppParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoInAppParam) == 288, "NuviVideoInAppParam is 288 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInAppParam, taskHandle) == 256, "taskHandle at 256");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInAppParam, position) == 264, "position at 264");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInAppParam, extra) == 280, "extra at 280");

typedef struct {
    u8 isValid;
    u8 pad[3];
    u32 presetId;
} NuviVideoCamPresetInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoCamPresetInfo) == 8, "NuviVideoCamPresetInfo is 8 bytes");

/* Contents are the engine's. */
typedef struct {
    u8 state[8];
} NuviVideoCamBoundaryState;
NUVI_STATIC_ASSERT(sizeof(NuviVideoCamBoundaryState) == 8, "NuviVideoCamBoundaryState is 8 bytes");

/* One entry of NuviVideoViFreeze's data; the engine counts entries as the
 * data length divided by 8. */
typedef struct {
    u32 strategy; /* kind of strategy */
    u8 flag;
    u8 pad[3];
} NuviVideoDefreezeStrategy;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDefreezeStrategy) == 8, "NuviVideoDefreezeStrategy is 8 bytes");

#define NUVI_VIDEO_CAM_CTRL_PORT_NUM 5u

typedef struct {
    u32 portId;
    i32 camCtrlType;
    char portName[16];
} NuviVideoCamCtrlPortCap;
NUVI_STATIC_ASSERT(sizeof(NuviVideoCamCtrlPortCap) == 24, "NuviVideoCamCtrlPortCap is 24 bytes");

/* One input port as the engine describes it; the unnamed bytes are the
 * engine's. */
typedef struct {
    u32 videoPort;
    char deviceName[NUVI_VIDEO_PORT_NAME_LEN]; /* not always terminated */
    u32 stmNo;                                 /* decoder of a wireless input */
    i32 videoPortType;
    u32 cameraDeviceType;
    u8 reserved1;
    u8 isSlavePort;
    u8 reserved2[2];
    u32 PCIEPort;
    i32 streamType;
    i32 camCtrlPortType;
    u32 mutexGroup;
    char groupName[32]; /* not always terminated */
    i32 linkState;
    u8 reserved3[8];
    i32 camModuleType;
    u8 reserved4[2];
    u8 isSupportPrivacyCover;
    u8 reserved5;
    u8 isSupportOpenness;
    u8 isSupportDisable;
    u8 isSupportCursorCaptrue;
    u8 reserved6[5];
    u8 colorSpaceFlag[4]; /* the first non-zero one gives the colour space */
    u8 reserved7[8];
    u32 ptzfCap;
    u32 width;
    u32 height;
    u32 fps;
    i32 x;
    i32 y;
    u8 isProgressive;
    u8 reserved8[3];
    u32 camCtrlPortNum;
    NuviVideoCamCtrlPortCap camCtrlPortCap[NUVI_VIDEO_CAM_CTRL_PORT_NUM];
} NuviVideoInPortInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoInPortInfo) == NUVI_VIDEO_IN_PORT_INFO_SIZE, "NuviVideoInPortInfo is 324 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, deviceName) == 4, "deviceName at 4");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, stmNo) == 68, "stmNo at 68");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, videoPortType) == 72, "videoPortType at 72");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, cameraDeviceType) == 76, "cameraDeviceType at 76");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, isSlavePort) == 81, "isSlavePort at 81");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, PCIEPort) == 84, "PCIEPort at 84");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, streamType) == 88, "streamType at 88");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, camCtrlPortType) == 92, "camCtrlPortType at 92");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, mutexGroup) == 96, "mutexGroup at 96");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, groupName) == 100, "groupName at 100");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, linkState) == 132, "linkState at 132");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, camModuleType) == 144, "camModuleType at 144");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, isSupportPrivacyCover) == 150, "isSupportPrivacyCover at 150");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, isSupportOpenness) == 152, "isSupportOpenness at 152");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, isSupportDisable) == 153, "isSupportDisable at 153");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, isSupportCursorCaptrue) == 154, "isSupportCursorCaptrue at 154");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, colorSpaceFlag) == 160, "colorSpaceFlag at 160");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, ptzfCap) == 172, "ptzfCap at 172");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, width) == 176, "width at 176");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, height) == 180, "height at 180");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, fps) == 184, "fps at 184");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, x) == 188, "x at 188");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, y) == 192, "y at 192");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, isProgressive) == 196, "isProgressive at 196");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, camCtrlPortNum) == 200, "camCtrlPortNum at 200");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, camCtrlPortCap) == 204, "camCtrlPortCap at 204");

#define NUVI_VIDEO_OUT_CAP_NUM 36u
#define NUVI_VIDEO_OUT_CTRL_PARAM_NUM 20u

/* One format an output supports. */
typedef struct {
    u32 width;
    u32 height;
    u32 fps;
    u8 reserved1[8];
    u8 isProgressive;
    u8 reserved2[3];
} NuviVideoOutPortCap;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOutPortCap) == 24, "NuviVideoOutPortCap is 24 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortCap, isProgressive) == 20, "isProgressive at 20");

typedef struct {
    char paramName[32];
    char option[32];
    i32 defaultValue;
} NuviVideoOutCtrlParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOutCtrlParam) == 68, "NuviVideoOutCtrlParam is 68 bytes");

/* One output port as the engine describes it; the unnamed bytes are the
 * engine's. */
typedef struct {
    u32 videoPort;
    char deviceName[NUVI_VIDEO_PORT_NAME_LEN]; /* not always terminated */
    i32 portType;
    u8 reserved1;
    u8 isSlavePort; /* 1 = bound to an input */
    u8 reserved2[2];
    u32 PCIEPort;
    i32 streamType;
    i32 linkState; /* non-zero = plugged in */
    u8 reserved3[6];
    u8 isSupportGUI;
    u8 isSupportDisable;
    u32 mutexGroup;
    u32 width;
    u32 height;
    u32 fps;
    u8 isProgressive;
    u8 reserved4[23];
    u32 capbilityNum; /* entries of capbility in use */
    NuviVideoOutPortCap capbility[NUVI_VIDEO_OUT_CAP_NUM];
    u8 isSupportDestroyHWC;
    u8 reserved5[3];
    i32 ctrlParamType;
    u32 ctrlParamNum; /* at most NUVI_VIDEO_OUT_CTRL_PARAM_NUM */
    NuviVideoOutCtrlParam ctrlParam[NUVI_VIDEO_OUT_CTRL_PARAM_NUM];
} NuviVideoOutPortInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOutPortInfo) == NUVI_VIDEO_OUT_PORT_INFO_SIZE, "NuviVideoOutPortInfo is 2376 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, deviceName) == 4, "deviceName at 4");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, portType) == 68, "portType at 68");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, isSlavePort) == 73, "isSlavePort at 73");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, PCIEPort) == 76, "PCIEPort at 76");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, streamType) == 80, "streamType at 80");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, linkState) == 84, "linkState at 84");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, isSupportGUI) == 94, "isSupportGUI at 94");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, isSupportDisable) == 95, "isSupportDisable at 95");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, mutexGroup) == 96, "mutexGroup at 96");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, width) == 100, "width at 100");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, height) == 104, "height at 104");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, fps) == 108, "fps at 108");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, isProgressive) == 112, "isProgressive at 112");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, capbilityNum) == 136, "capbilityNum at 136");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, capbility) == 140, "capbility at 140");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, isSupportDestroyHWC) == 1004, "isSupportDestroyHWC at 1004");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, ctrlParamType) == 1008, "ctrlParamType at 1008");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, ctrlParamNum) == 1012, "ctrlParamNum at 1012");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, ctrlParam) == 1016, "ctrlParam at 1016");

/* Cameras: presets, control and boundary state. */
NUVI_API u32 NuviVideoCamGetPresetCount(u32 *count);
NUVI_API u32 NuviVideoCamQueryPreset(u32 engNo, NuviVideoCamPresetInfo *presetInfo, u32 count);
/* NUVI_VIDEO_CAM_CTRL_READ fills data[len] from the engine; every other
 * command sends data[len]. */
NUVI_API u32 NuviVideoCamControl(u32 inEngNo, NuviVideoCamCtrlCmd cmdType, u8 *data, u32 len);
/* The engine does not answer this request: 1 without sending. */
NUVI_API u32 NuviVideoCamSetPreset(u32 engNo, NuviVideoCamPresetInfo *presetInfo);
NUVI_API u32 NuviVideoCamGetBoundaryState(u32 inEngNo, NuviVideoCamBoundaryState *boundaryState);

/* Ports of the engine. */
NUVI_API u32 NuviVideoGetViCount(u32 *count);
/* 2 for an absent array or a count of 0. */
NUVI_API u32 NuviVideoGetViPort(NuviVideoInPortInfo *viPortInfo, u32 count);
NUVI_API u32 NuviVideoGetVoCount(u32 *count);
NUVI_API u32 NuviVideoGetVoPort(NuviVideoOutPortInfo *voPortInfo, u32 count);

/* Inputs. */
NUVI_API u32 NuviVideoViOpen(u32 viPort, u32 *inEngNo);
/* Tries up to NUVI_VIDEO_QUE_HANDLE_TRIES times while the queue is not there
 * yet; 2, 3 and 7 end at once. */
NUVI_API u32 NuviVideoViGetQueHandle(u32 inEngNo, u32 *queHandle);
NUVI_API u32 NuviVideoViClose(u32 inEngNo);
NUVI_API u32 NuviVideoViSetParam(u32 inEngNo, NuviVideoInPortParam *viPortParam);
NUVI_API u32 NuviVideoViGetParam(u32 inEngNo, NuviVideoInPortParam *viPortParam);
NUVI_API u32 NuviVideoViConnect(u32 inEngNo, u32 stmNo);
NUVI_API u32 NuviVideoViDisconnect(u32 inEngNo, u32 stmNo);
NUVI_API u32 NuviVideoViStart(u32 inEngNo);
NUVI_API u32 NuviVideoViStop(u32 inEngNo);
NUVI_API u32 NuviVideoViModifyInput(u32 inEngNo, u32 stmNo);
NUVI_API u32 NuviVideoViFreeze(u32 inEngNo, bool flag, NuviVideoDefreezeStrategy *strategies, u32 length);
NUVI_API u32 NuviVideoViSetEptzMoveSpeed(u32 inEngNo, NuviVideoEptzMoveSpeed speed);
NUVI_API u32 NuviVideoViEnable(u32 viPort);
NUVI_API u32 NuviVideoViDisable(u32 viPort);
NUVI_API u32 NuviVideoSetVirtualViSrc(u32 virtualEngNo, const char *filePath);
NUVI_API u32 NuviVideoSetAppCaptureParam(u32 inEngNo, NuviVideoInAppParam *appInParam);
NUVI_API u32 NuviVideoAddFilterWindows(u32 inEngNo, u32 count, const u64 *windows);
NUVI_API u32 NuviVideoDeleteFilterWindows(u32 inEngNo, u32 count, const u64 *windows);

/* Outputs. */
NUVI_API u32 NuviVideoVoOpen(u32 voPort, u32 *outEngNo);
NUVI_API u32 NuviVideoVoSetParam(u32 outEngNo, NuviVideoOutPortParam *voPortParam);
NUVI_API u32 NuviVideoVoSetQueHandle(u32 outEngNo, u32 queHandle);
NUVI_API u32 NuviVideoVoGetParam(u32 outEngNo, NuviVideoOutPortParam *voPortParam);
NUVI_API u32 NuviVideoVoSetSrc(u32 outEngNo, NuviVideoOutMultiPic *voMultiPicParam);
NUVI_API u32 NuviVideoVoSetOffset(u32 outEngNo, i32 xOffset, i32 yOffset);
NUVI_API u32 NuviVideoVoStart(u32 outEngNo);
NUVI_API u32 NuviVideoVoStop(u32 outEngNo);
NUVI_API u32 NuviVideoVoClose(u32 outEngNo);
NUVI_API u32 NuviVideoVoNotifyWindowDestroyed(u32 outEngNo, u64 winHandle);
NUVI_API u32 NuviVideoVoSetDisplayMode(NuviVideoOutDisplayInfo *displayInfo);
NUVI_API u32 NuviVideoVoSetDefaultImage(u32 outEngNo, u32 imageParam, const char *filePath);
NUVI_API u32 NuviVideoVoSetDoviSrEnable(bool enable);
NUVI_API u32 NuviVideoVoEnable(u32 voPort);
NUVI_API u32 NuviVideoVoDisable(u32 voPort);

/* Not needed on this platform: no request, 0, arguments ignored. */
NUVI_API u32 NuviVideoGetOrientation(u32 viPort, u32 *orientation);
NUVI_API u32 NuviVideoCamGetPreset(u32 engNo, NuviVideoCamPresetInfo *presetInfo);
NUVI_API u32 NuviVideoCamGetPosition(u32 engNo, void *position);
NUVI_API u32 NuviVideoReplaceInput(u32 inEngNo, u32 viPort);

NUVI_EXTERN_C_END

#endif /* NUVI_VIDEO_PORT_H */
