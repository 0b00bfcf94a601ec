/*
 * Video client interface: the operations and records through which media
 * control reaches the video engine, as the init module and the device module
 * manager use them.
 *
 * This library is a stand-in until the video client exists: it keeps an
 * in-process model of the engine's ports, capabilities and callback, answers
 * only from that model and refuses what it does not know (status 1). Tests
 * set the model up and read it back through the NuviVideoStandin functions.
 */
#ifndef NUVI_VIDEO_H
#define NUVI_VIDEO_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_VIDEO_OK 0u
#define NUVI_VIDEO_ERR 1u

#define NUVI_VIDEO_PORT_NAME_LEN 64u
#define NUVI_VIDEO_IN_PORT_INFO_SIZE 324u
#define NUVI_VIDEO_OUT_PORT_INFO_SIZE 2376u
#define NUVI_VIDEO_DISPLAY_INFO_SIZE 80u
#define NUVI_VIDEO_CALLBACK_SIZE 40u

/* Notification kinds handed to the event function. */
#define NUVI_VIDEO_ON_ENCODE_RESOURCE_INSUFFICIENT 1u
#define NUVI_VIDEO_ON_ENCODE_STATUS_NOTIFY 2u
#define NUVI_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY 3u
#define NUVI_VIDEO_ON_DECODE_STATUS_NOTIFY 4u
#define NUVI_VIDEO_ON_IFREAME_REQUEST 5u
#define NUVI_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY 6u
#define NUVI_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY 100u
#define NUVI_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY 101u
#define NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY 102u
#define NUVI_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY 103u
#define NUVI_VIDEO_ON_FRESH_FRAME_REQUEST 104u
#define NUVI_VIDEO_ON_VI_PORT_EVENT_NOTIFY 105u
#define NUVI_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY 106u
#define NUVI_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY 107u
#define NUVI_VIDEO_ON_DISPLAY_DESTROY_LINK_NOTIFY 108u
#define NUVI_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY 109u
#define NUVI_VIDEO_ON_UVC_CONNECT 200u
#define NUVI_VIDEO_ON_UVC_DISCONNECT 201u
#define NUVI_VIDEO_ON_UVC_SETUP 202u
#define NUVI_VIDEO_ON_UVC_DATA 203u
#define NUVI_VIDEO_ON_UVC_STREAM_ON 204u
#define NUVI_VIDEO_ON_UVC_STREAM_OFF 205u
#define NUVI_VIDEO_ON_VIDEO_DIE_NOTIFY 206u
#define NUVI_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY 207u
#define NUVI_VIDEO_ON_VIDEO_CAPABILITY_UPDATE 208u

/* The event function; data is valid only during the call. */
typedef int (*NuviVideoEventFunc)(u32 event, void *data, u32 length);

/* The callback set; media control's init module fills only the event function. */
typedef struct {
    NuviVideoEventFunc eventCallback;
    void *readRtpBuffers;
    void *writeRtpBuffers;
    void *allocRtpBuffer;
    void *freeRtpBuffer;
} NuviVideoCallback;
NUVI_STATIC_ASSERT(sizeof(NuviVideoCallback) == NUVI_VIDEO_CALLBACK_SIZE, "NuviVideoCallback is 40 bytes");

typedef enum {
    NUVI_VIDEO_CAP_TYPE_0 = 0,
    NUVI_VIDEO_CAP_TYPE_1 = 1,
    NUVI_VIDEO_CAP_TYPE_2 = 2,
    NUVI_VIDEO_CAP_TYPE_3 = 3,
    NUVI_VIDEO_CAP_TYPE_4 = 4,
    NUVI_VIDEO_CAP_TYPE_5 = 5,
    NUVI_VIDEO_CAP_TYPE_6 = 6,
    NUVI_VIDEO_CAP_TYPE_NUM = 7,
} NuviVideoQueryCapabilityType;

/* Byte 0 is the answer; the rest is not written. */
typedef struct {
    u8 value[8];
} NuviVideoCapability;
NUVI_STATIC_ASSERT(sizeof(NuviVideoCapability) == 8, "NuviVideoCapability is 8 bytes");

/* One input port as the engine describes it. */
typedef struct {
    u32 videoPort;
    char deviceName[NUVI_VIDEO_PORT_NAME_LEN]; /* not always terminated */
    u32 stmNo;                                 /* decoder of a wireless input */
    u32 videoPortType;
    u8 reserved1[56];
    u32 linkState; /* plug: non-zero = in; pixel: 2 unsupported, 3 no signal */
    u8 reserved2[14];
    u8 isSupportPrivacyCover;
    u8 reserved3[2];
    u8 isSupportDisable;
    u8 reserved4[22];
    u32 width;
    u32 height;
    u32 fps;
    u32 x;
    u32 y;
    u8 isProgressive;
    u8 reserved5[127];
} NuviVideoInPortInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoInPortInfo) == NUVI_VIDEO_IN_PORT_INFO_SIZE, "NuviVideoInPortInfo is 324 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, deviceName) == 4, "deviceName at 4");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, stmNo) == 68, "stmNo at 68");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, videoPortType) == 72, "videoPortType at 72");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, linkState) == 132, "linkState at 132");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, isSupportPrivacyCover) == 150, "isSupportPrivacyCover at 150");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, isSupportDisable) == 153, "isSupportDisable at 153");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, width) == 176, "width at 176");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, height) == 180, "height at 180");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, fps) == 184, "fps at 184");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, x) == 188, "x at 188");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, y) == 192, "y at 192");
NUVI_STATIC_ASSERT(offsetof(NuviVideoInPortInfo, isProgressive) == 196, "isProgressive at 196");

/* One output port as the engine describes it. */
typedef struct {
    u32 videoPort;
    char deviceName[NUVI_VIDEO_PORT_NAME_LEN]; /* not always terminated */
    u32 portType;
    u8 reserved1[12];
    u32 linkState; /* non-zero = plugged in */
    u8 reserved2[7];
    u8 isSupportDisable;
    u8 reserved3[4];
    u32 width;
    u32 height;
    u32 fps;
    u8 isProgressive;
    u8 reserved4[2263];
} NuviVideoOutPortInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOutPortInfo) == NUVI_VIDEO_OUT_PORT_INFO_SIZE, "NuviVideoOutPortInfo is 2376 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, deviceName) == 4, "deviceName at 4");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, portType) == 68, "portType at 68");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, linkState) == 84, "linkState at 84");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, isSupportDisable) == 95, "isSupportDisable at 95");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, width) == 100, "width at 100");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, height) == 104, "height at 104");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, fps) == 108, "fps at 108");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOutPortInfo, isProgressive) == 112, "isProgressive at 112");

/* Body of NUVI_VIDEO_ON_DECODE_STATUS_NOTIFY. */
typedef struct {
    u32 decId;
    u32 frameRate;
    u32 reserved;
    u32 width;
    u32 height;
} NuviVideoDecodeStatusInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecodeStatusInfo) == 20, "NuviVideoDecodeStatusInfo is 20 bytes");

#define NUVI_VIDEO_VI_EVENT_CAPTURE_STATE 0u
#define NUVI_VIDEO_VI_EVENT_MOTION_STATE 1u

/* Body of NUVI_VIDEO_ON_VI_PORT_EVENT_NOTIFY. */
typedef struct {
    u32 portId;
    u32 event;
    u32 value;
} NuviVideoViEventInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoViEventInfo) == 12, "NuviVideoViEventInfo is 12 bytes");

/* Body of NUVI_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY and ..._DESTROY_LINK_NOTIFY. */
typedef struct {
    u32 portId;
    char portName[NUVI_VIDEO_PORT_NAME_LEN]; /* not always terminated */
    u8 isDecoder;
    u8 reserved1[3];
    u32 surfaceId;
    u8 reserved2[4];
} NuviVideoDisplayInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDisplayInfo) == NUVI_VIDEO_DISPLAY_INFO_SIZE, "NuviVideoDisplayInfo is 80 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDisplayInfo, isDecoder) == 68, "isDecoder at 68");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDisplayInfo, surfaceId) == 72, "surfaceId at 72");

/* Body of NUVI_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY. */
typedef struct {
    u32 phyPort;
    u32 camCtrlCmd;
    u32 errCode;
} NuviVideoCamCtrlStatus;
NUVI_STATIC_ASSERT(sizeof(NuviVideoCamCtrlStatus) == 12, "NuviVideoCamCtrlStatus is 12 bytes");

/* ---- client operations ---- */

NUVI_API u32 NuviVideoInit(u32 flag);
NUVI_API u32 NuviVideoExit(void);
NUVI_API u32 NuviVideoAdvancedQueueClientInit(const char *shmServerName);
NUVI_API u32 NuviVideoSetCallback(const NuviVideoCallback *callback);
NUVI_API u32 NuviVideoGetCapability(NuviVideoQueryCapabilityType type, NuviVideoCapability *capability);
NUVI_API u32 NuviVideoGetViCount(u32 *count);
NUVI_API u32 NuviVideoGetVoCount(u32 *count);
/* Fills count records; 1 when count is 0 or above the number of ports. */
NUVI_API u32 NuviVideoGetViPort(NuviVideoInPortInfo *records, u32 count);
NUVI_API u32 NuviVideoGetVoPort(NuviVideoOutPortInfo *records, u32 count);
NUVI_API u32 NuviVideoViEnable(u32 port);
NUVI_API u32 NuviVideoViDisable(u32 port);
NUVI_API u32 NuviVideoVoEnable(u32 port);
NUVI_API u32 NuviVideoVoDisable(u32 port);
/* Opens the output port and answers its output engine number. */
NUVI_API u32 NuviVideoVoOpen(u32 port, i32 *engine, i32 reserved);
NUVI_API u32 NuviVideoVoClose(i32 engine);
/* Handles of a mobile host, passed on to the engine; without effect on the
 * desktop. 0 on success. */
NUVI_API u32 NuviVideoSetAndroidContext(u64 vm, u64 context);
NUVI_API u32 NuviVideoSetAndroidProjection(i32 resultCode, u64 projection);

/* ---- the stand-in's model, for tests ---- */

typedef enum {
    NUVI_VIDEO_STANDIN_VI_ENABLE = 0,
    NUVI_VIDEO_STANDIN_VI_DISABLE = 1,
    NUVI_VIDEO_STANDIN_VO_ENABLE = 2,
    NUVI_VIDEO_STANDIN_VO_DISABLE = 3,
    NUVI_VIDEO_STANDIN_VO_OPEN = 4,
    NUVI_VIDEO_STANDIN_VO_CLOSE = 5,
} NuviVideoStandinOp;

/* One accepted port operation; value is the port, or the engine for open and close. */
typedef struct {
    NuviVideoStandinOp op;
    i32 value;
} NuviVideoStandinCall;

/* The mobile-host handles last passed, with the number of calls. */
typedef struct {
    u32 contextCalls;
    u64 vm;
    u64 context;
    u32 projectionCalls;
    i32 resultCode;
    u64 projection;
} NuviVideoStandinAndroid;

/* Forgets ports, capabilities, callback, calls and client state. */
NUVI_API void NuviVideoStandinReset(void);
/* The engine's ports; count may exceed what a caller accepts. */
NUVI_API void NuviVideoStandinSetViPorts(const NuviVideoInPortInfo *records, u32 count);
NUVI_API void NuviVideoStandinSetVoPorts(const NuviVideoOutPortInfo *records, u32 count);
/* The answer to one query type; types never set are refused with 1. */
NUVI_API void NuviVideoStandinSetCapability(NuviVideoQueryCapabilityType type, const NuviVideoCapability *capability);
/* Calls the registered event function from a thread of the stand-in and
 * returns its result once it returned; 1 when no event function is set. */
NUVI_API int NuviVideoStandinRaiseEvent(u32 event, void *data, u32 length);
/* Copies up to max accepted port operations, oldest first; returns how many
 * are recorded. */
NUVI_API u32 NuviVideoStandinCalls(NuviVideoStandinCall *calls, u32 max);
NUVI_API u32 NuviVideoStandinInitCount(void);
NUVI_API u32 NuviVideoStandinExitCount(void);
/* True once NuviVideoInit ran and NuviVideoExit has not run since. */
NUVI_API int NuviVideoStandinIsRunning(void);
/* The name given to NuviVideoAdvancedQueueClientInit ("" when none); valid
 * until the model changes. */
NUVI_API const char *NuviVideoStandinQueueServer(void);
NUVI_API void NuviVideoStandinAndroidState(NuviVideoStandinAndroid *state);
/* The status both mobile-host calls answer (0 accepts); such calls are
 * not recorded when refused. */
NUVI_API void NuviVideoStandinSetAndroidStatus(u32 status);
/* The registered event function, or null. */
NUVI_API NuviVideoEventFunc NuviVideoStandinEventCallback(void);

NUVI_EXTERN_C_END

#endif /* NUVI_VIDEO_H */
