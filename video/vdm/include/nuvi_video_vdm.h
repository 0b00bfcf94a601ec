/*
 * Video device manager: the video engine starts it with four callbacks and it
 * tells the engine, by report messages, which inputs (cameras, screens) and
 * outputs exist, when they are plugged in or out and what format they have.
 * C++ only: the engine is a C++ program and some exports take references.
 */
#ifndef NUVI_VIDEO_VDM_H
#define NUVI_VIDEO_VDM_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "nuvi_base.h"

#define VDM_VI_PORT_NUM 92u /* input ports 0 to 91 */
#define VDM_VO_PORT_NUM 65u /* output ports 0 to 64 */
#define VDM_VO_CAP_MAX 36u
#define VDM_VIRTUAL_CAMERA_VO_PORT 52u

/* Report messages handed to the message-send callback. */
#define VDM_MSG_VI_PLUG 0x2049u
#define VDM_MSG_VO_PLUG 0x204Au
#define VDM_MSG_VO_CAPABILITY 0x204Bu
#define VDM_MSG_VI_FORMAT 0x204Cu
/* Send modes in the head's first word. */
#define VDM_SEND_MODE_VALUE 0u
#define VDM_SEND_MODE_BUFFER 1u

#define VDM_PORT_NAME_LEN 193u
#define VDM_UNIQUE_NAME_LEN 192u

/* One input port; an input plug report carries a copy of it in a buffer. */
struct VideoVdmViInfo {
    u32 port;
    u32 plugStatus; /* 1 in, 0 out */
    u32 fps;
    u32 width;
    u32 height;
    i32 posX;
    i32 posY;
    char portName[VDM_PORT_NAME_LEN];
    char uniqueName[VDM_UNIQUE_NAME_LEN];
    u32 colorSpace; /* 0 to 4 */
    u32 colorDepth; /* 0 to 6 */
    u32 portMode;
    u32 id; /* stream number */
};
static_assert(sizeof(VideoVdmViInfo) == 432, "input port record is 432 bytes");

/* One display capability (monitor format). */
struct NuviVideoVdmInfo {
    u16 width;
    u16 height;
    u8 interlace;
    u8 frameRate;
    u8 reserved[2];
    u32 mode;
    u32 colorDepth;   /* index 0 to 5 */
    u32 colorSpace;   /* index 0 to 3 */
    u32 colorGamut;   /* index 0 to 2 */
    u32 dynamicRange; /* index 0 to 1 */
};

struct VideoVdmVoCap {
    u32 width;
    u32 height;
    u32 frameRate;
    u32 mode;
    u32 colorDepth;
    u32 colorSpace;
    u32 colorGamut;
    u32 dynamicRange;
};

/* One output port. */
struct VideoVdmVoInfo {
    u32 plugStatus;
    u32 portMode;
    u32 capNum;
    VideoVdmVoCap caps[VDM_VO_CAP_MAX];
};

/* Report operations handed to the monitors. */
typedef u32 (*VdmVoPortPlugFunc)(u32 port, u32 portMode);
typedef u32 (*VdmVoPortOutFunc)(u32 port);
typedef u32 (*VdmViPixelInfoFunc)(u32 port, VideoVdmViInfo &info);
typedef u32 (*VdmDdcInfoFunc)(u32 port, std::vector<NuviVideoVdmInfo> &formats);
typedef u32 (*VdmViPortPlugFunc)(u32 port, u32 portMode, const char *portName, const char *uniqueName);
typedef u32 (*VdmViPortOutFunc)(u32 port);

struct VdmRegisterFunctionParam {
    uintptr_t registered; /* 0 when handed over; the receiving monitor sets it */
    VdmVoPortPlugFunc voPortPlug;
    VdmVoPortOutFunc voPortOut;
    VdmViPixelInfoFunc viPixelInfo;
    VdmDdcInfoFunc ddcInfo;
    VdmViPortPlugFunc viPortPlug;
    VdmViPortOutFunc viPortOut;
};
static_assert(sizeof(VdmRegisterFunctionParam) == 7 * sizeof(void *), "seven pointer-sized slots");

/* Callbacks of the engine. */
typedef int (*VdmConfigSetCallback)(const char *key, u32 value);
typedef int (*VdmMsgSendCallback)(const void *head); /* a JVQV_S_MESSAGE */
typedef void *(*VdmMsgMallocCallback)(u32 size);
typedef void (*VdmMsgFreeCallback)(void *buffer, u32 size);

/* Output capability report, 624 bytes. */
struct VdmVoCapabilityEntry {
    u32 width;
    u32 height;
    u32 frameRate;
    u32 zero;
};
struct VdmVoCapabilityRecord {
    u32 port;
    u32 plugStatus;
    u8 zero1[20];
    u32 capNum;
    VdmVoCapabilityEntry caps[VDM_VO_CAP_MAX];
    u8 colorGamut[3];
    u8 dynamicRange[2];
    u8 colorSpace[4];
    u8 colorDepth[6];
    u8 zero2;
};
static_assert(sizeof(VdmVoCapabilityRecord) == 624, "output capability record is 624 bytes");
static_assert(offsetof(VdmVoCapabilityRecord, capNum) == 28, "count at 28");
static_assert(offsetof(VdmVoCapabilityRecord, caps) == 32, "entries at 32");
static_assert(offsetof(VdmVoCapabilityRecord, colorGamut) == 608, "gamuts at 608");
static_assert(offsetof(VdmVoCapabilityRecord, dynamicRange) == 611, "ranges at 611");
static_assert(offsetof(VdmVoCapabilityRecord, colorSpace) == 613, "spaces at 613");
static_assert(offsetof(VdmVoCapabilityRecord, colorDepth) == 617, "depths at 617");

/* Input format report, 56 bytes. */
struct VdmViFormatRecord {
    u32 port;
    u32 id;
    u32 portKind; /* 16 for ports 52 to 60 */
    u32 zero1;
    u32 plugStatus;
    u32 colorSpace;
    u32 colorDepth;
    u32 zero2;
    u32 width;
    u32 height;
    u32 fps;
    i32 posX;
    i32 posY;
    u32 zero3;
};
static_assert(sizeof(VdmViFormatRecord) == 56, "input format record is 56 bytes");
static_assert(offsetof(VdmViFormatRecord, plugStatus) == 16, "plug status at 16");
static_assert(offsetof(VdmViFormatRecord, width) == 32, "width at 32");
static_assert(offsetof(VdmViFormatRecord, posY) == 48, "y at 48");

/* Argument records of empty exports; their contents are not read here. */
struct VideoVdmCamParam {
    u32 value[16];
};
struct VideoVdmVoParam {
    u32 value[16];
};
typedef u32 VdmCamParamType;
typedef u32 VdmCamMoveType;

extern "C" {

NUVI_API u32 VideoDeviceInit(VdmConfigSetCallback configSet, VdmMsgSendCallback msgSend,
                             VdmMsgMallocCallback msgMalloc, VdmMsgFreeCallback msgFree);
NUVI_API u32 VideoDeviceFeatureInit(void);
NUVI_API u32 NuviVideoVdmInitCallBack(void);
NUVI_API void VideoDeviceDeinit(void);

NUVI_API u32 VdmGetViPortStatus(u32 port);
NUVI_API u32 NuviVideoVdmIsTargetCpu(const char *cpu);
NUVI_API u32 NuviVideoVdmIsTargetOs(const char *os);
/* The pictures a second a screen input delivers when asked for a rate. */
NUVI_API u32 NuviVideoVdmScreenCaptureFps(u32 asked);

NUVI_API u32 VideoOpenVoPort(u32 port, u32 portMode);
NUVI_API u32 VideoCloseVoPort(u32 port);
NUVI_API u32 VideoVdmReceiveFrame(u32 port, const void *data, u32 length);
NUVI_API u32 VirtualCameraOpen(u32 port, VdmRegisterFunctionParam param);
NUVI_API u32 VirtualCameraClose(u32 port);
NUVI_API u32 VirtualCameraProcessFrame(u32 port, const void *data, u32 length);

/* Empty on this platform. */
NUVI_API u32 VideoEptzCtrlCallbackInit(void *callback);
NUVI_API u32 VideoEptzCallbackInit(void *callback);
NUVI_API void VideoInitUVC(void);
NUVI_API void NuviVideoSetTermTypeToVdm(u32 termType);
NUVI_API u32 VideoInitUvcDevice(void);
NUVI_API u32 VideoDeInitUvcDevice(void);
NUVI_API u32 NuviVideoVdmGetTerminalType(void);
NUVI_API u32 NuviVideoVdmGetCamParam(int port, VideoVdmCamParam *param);
NUVI_API u32 NuviVideoVdmSetCamParam(int port, VideoVdmCamParam param);
NUVI_API u32 NuviVideoVdmSetCamParamOne(int port, VdmCamParamType type, int value);
NUVI_API u32 NuviVideoVdmSetThirdPartyAppPtzSwitch(u32 on);
NUVI_API u32 VdmGetPtzfCtrlParam(int port, void *param);
NUVI_API u32 VdmGetPtzfLimitParam(int port, void *param);
NUVI_API u32 VdmSetPtzfCtrlParam(int port, const void *param);
NUVI_API u32 VdmSetPtzfRunSpeed(int port, int speed);
NUVI_API u32 VdmPtzfRun(int port, VdmCamMoveType move, u32 value);
NUVI_API u32 VideoSetVoParam(u32 port, const VideoVdmVoParam *param);
NUVI_API u32 VideoGetVoPortMode(u32 port, const VideoVdmVoParam &param, u32 &portMode);
NUVI_API u32 VideoGetVoVdmInfo(u32 port, VideoVdmVoInfo *info);
NUVI_API u32 NuviVideoVdmGetDebugCmd(void *table, u32 *count);
/* Runs a named device-manager command with its parameter texts: 0 with the
 * answer text and an error or result text. */
NUVI_API u32 NuviVideoVdmGetExeCommand(const std::string &command, const std::vector<std::string> &params,
                                       std::string &answer, std::string &error);
NUVI_API u32 VideoOpenViPort(u32 port);
NUVI_API u32 VideoCloseViPort(u32 port);
NUVI_API u32 VideoEnableViPort(u32 port, u32 enable);
NUVI_API u32 VideoEnableVoPort(u32 port, u32 enable);
NUVI_API u32 VdmGetCamType(u32 port, u32 *type);
NUVI_API u32 VdmSetCamType(u32 port, u32 type);
NUVI_API u32 VideoGetCameraVersion(u32 port, char *buf, u32 len);
NUVI_API u32 VideoGetCameraCOMConnectStatus(u32 port, u32 *status);
NUVI_API u32 VideoVdmSetViMaxCapability(u32 port, u32 width, u32 height, u32 fps);
NUVI_API u32 VideoVdmSetPower(u32 port, u32 on);
NUVI_API u32 VideoVdmSetVoLedParam(u32 port, u32 value);
NUVI_API u32 VideoSetScreenOffset(u32 port, i32 x, i32 y);
NUVI_API u32 VideoSetTestImgParam(u32 port, u32 value);
NUVI_API u32 VideoVdmSetViMainStreamSrc(u32 port, u32 source);
NUVI_API u32 VdmJudgePtRunning(u32 port);
NUVI_API u32 VdmSetViFaceQueHandle(u32 port, u32 queue);
NUVI_API u32 VdmSetFocusInfo(u32 port, const void *info);
NUVI_API u32 VdmJudgeAfRunning(u32 port);
NUVI_API u32 VideoVdmSetDOVISrcDevice(u32 device);
NUVI_API u32 VideoVdmSetDOVIChannel(u32 channel);
NUVI_API u32 VideoVdmSetAnnotationStatus(u32 status);
NUVI_API u32 VideoVdmQueryIsExistSideTypeC(void);

}  // extern "C"

#endif /* NUVI_VIDEO_VDM_H */
