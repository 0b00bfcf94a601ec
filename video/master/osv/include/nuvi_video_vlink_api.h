/*
 * The video link library's C interface as the engine binds it: the records
 * of its node function tables and the declarations of every function the
 * engine reaches by name. The engine is not linked against the library; it
 * names these functions only to bind them (os_vid_vlink_bind.h). Library
 * types (std::function, std::vector, std::string) cross the boundary, so the
 * library and the engine are built with the same compiler and flags.
 */
#ifndef NUVI_VIDEO_VLINK_API_H
#define NUVI_VIDEO_VLINK_API_H

#include <functional>
#include <string>
#include <vector>

#include "nuvi_base.h"

/* Trace channel of NuviVideoRegisterTraceCallBack: 0, 1 and 2 are taken. */
enum TagNuviVideoLogType : u32 { NUVI_VIDEO_LOG_TYPE_0 = 0, NUVI_VIDEO_LOG_TYPE_1 = 1, NUVI_VIDEO_LOG_TYPE_2 = 2 };
/* Overlay kind of an overlay channel: 0 text on a camera, 3 virtual background. */
enum AdaptOverlayType : u32 { ADAPT_OVERLAY_TEXT = 0, ADAPT_OVERLAY_BG_VIRTUAL = 3 };
enum NuviVideoDisplayMode : u32 {};
/* Camera control command, as the client interface numbers it. */
typedef u32 NuviVideoCamCtrlCmd;

/* One freeze strategy, as the client interface hands it in (8 bytes). */
typedef struct {
    u32 strategy;
    u8 flag;
    u8 pad[3];
} NuviVideoDefreezeStrategy;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDefreezeStrategy) == 8, "NuviVideoDefreezeStrategy is 8 bytes");

typedef struct {
    i32 left;
    i32 top;
    i32 width;
    i32 height;
    u32 reserved;
} tagNuviVideoRect;
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoRect) == 20, "tagNuviVideoRect is 20 bytes");

/* Application-share position, passed on unchanged. */
typedef struct {
    u64 words[2];
} tagNuviVideoAppPositionParam;
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoAppPositionParam) == 16, "tagNuviVideoAppPositionParam is 16 bytes");

/* Output display parameters of another platform; bound, never called. */
typedef struct {
    u32 words[8];
} OS_S_VO_DISPLAYPARAM;

struct NuviVideoOverlayHeader;
struct TagNuviVideoSnapshotStorage;
struct tagNuviVideoComponentParam;
struct NuviVideoDisplayWinInfo;
/* The engine's cursor-information send function: a block, its length in
 * bytes, the mouse stream number. */
typedef int (*NuviVideoSendMouseInfoFunc)(const void *data, u32 length, u32 mouseStm);

/* A local cursor as the engine hands it to the library. */
struct NuviVideoMouseParams {
    u32 viNodeId;  // engine node of the input; 108: not attached
    u32 mouseId;
    u8 independent;  // sent as its own stream
    u32 frameRate;
    u32 shape;
    u64 sendMouseInfo;  // NuviVideoSendMouseInfoFunc
};

/* What a cursor is shown with (56 bytes). */
struct NuviVideoMouseRenderParam {
    u32 mode;  // 1: a cursor image
    u32 imageChanged;
    u32 reserved0;
    u32 size;
    u64 imageAddr;
    u32 imageLen;
    u32 value;  // passed on from the cursor rectangle
    u32 left;
    u32 top;
    u32 right;
    u32 bottom;
    u32 reserved1[2];
};
NUVI_STATIC_ASSERT(sizeof(NuviVideoMouseRenderParam) == 56, "NuviVideoMouseRenderParam is 56 bytes");
struct tagNuviVideoVoDevLayerParam;
struct tagNuviVideoVlinkOverlayCfg;
struct ViVgsVpssMap;

/* Entries of the node function tables, keyed by video link node type. */
typedef struct {
    u32 nodeType;
    int (*func)(u32 nodeId, void *compParam);
} tagNuviVideoCreateNodeFun;
typedef struct {
    u32 nodeType;
    int (*func)(u32 nodeId);
} tagNuviVideoDestroyNodeFun;
/* Matched on (child type, parent type); called with the child first. */
typedef struct {
    u32 childType;
    u32 parentType;
    int (*func)(u32 childNodeId, u32 parentNodeId);
} tagNuviVideoBindNodeFun;
typedef tagNuviVideoBindNodeFun tagNuviVideoUnBindNodeFun;
typedef struct {
    u32 nodeType;
    int (*func)(u32 nodeId, void *compParam);
} tagNuviVideoUpdateNodeFun;
/* Writes a text dump of the node into (buffer, size). */
typedef struct {
    u32 nodeType;
    int (*func)(u32 videoPort, void *buffer, u32 size);
} tagNuviVideoDumpNodeFun;
typedef struct {
    u32 nodeType;
    int (*func)(u32 nodeId);
} tagNuviVideoSnapshotNodeFun;

/*
 * Every bound function, in the engine's order:
 * X(name, result, (parameters), exported by the library of this build).
 */
#define NUVI_VIDEO_VLINK_FUNCS(X)                                                                              \
    X(NuviVideoVlinkInit, int, (unsigned int, unsigned int, std::function<void()> &), 1)                      \
    X(NuviVideoInitTermType, int, (unsigned int), 1)                                                           \
    X(NuviVideoSetTraceLevel, int, (unsigned char), 1)                                                         \
    X(NuviVideoRegisterTraceCallBack, int, (TagNuviVideoLogType, void *), 1)                                   \
    X(NuviVideoRegisterTimerHandler, int, (void *), 1)                                                         \
    X(NuviVideoVlinkGetQueHandle, int, (unsigned int, unsigned int &), 1)                                      \
    X(NuviVideoVlinkFreezeLastFrame, int, (unsigned int, bool, std::vector<NuviVideoDefreezeStrategy> &), 1)   \
    X(NuviVideoVlinkAddFilterWindow, int, (unsigned int, unsigned int, unsigned long *), 1)                    \
    X(NuviVideoVlinkDeleteFilterWindow, int, (unsigned int, unsigned int, unsigned long *), 1)                 \
    X(NuviVideoVlinkSetAnnotationStatus, int, (unsigned int, int, bool), 1)                                    \
    X(NuviVideoVlinkOverlayParamCreate, int, (unsigned int, unsigned int, unsigned int &, AdaptOverlayType), 1) \
    X(NuviVideoVlinkOverlayParamDestroy, int, (unsigned int), 1)                                               \
    X(NuviVideoVlinkOverlayParamEnable, int, (unsigned int, bool), 1)                                          \
    X(NuviVideoVlinkOverlayParamSet, int, (unsigned int, NuviVideoOverlayHeader const *), 1)                   \
    X(NuviVideoVlinkSetAppPositionParam, int, (unsigned int, tagNuviVideoAppPositionParam), 0)                 \
    X(NuviVideoVlinkVoSetDefaultImage, int, (unsigned int, unsigned long, char const *), 1)                    \
    X(NuviVideoVlinkVoStopRender, int, (unsigned int, unsigned long), 1)                                       \
    X(NuviVideoVlinkSnapShot, int, (unsigned int, TagNuviVideoSnapshotStorage &, unsigned int), 1)             \
    X(NuviVideoGetDataContainer, unsigned long, (char const *), 1)                                             \
    X(NuviVideoReleaseDataContainer, int, (char const *), 1)                                                   \
    X(NuviVideoGetCreateNodeFuncMap, int, (tagNuviVideoCreateNodeFun **, int *), 1)                            \
    X(NuviVideoGetBindNodeFuncMap, int, (tagNuviVideoBindNodeFun **, int *), 1)                                \
    X(NuviVideoGetUnBindNodeFuncMap, int, (tagNuviVideoUnBindNodeFun **, int *), 1)                            \
    X(NuviVideoGetDestroyNodeFuncMap, int, (tagNuviVideoDestroyNodeFun **, int *), 1)                          \
    X(NuviVideoGetUpdateNodeFuncMap, int, (tagNuviVideoUpdateNodeFun **, int *), 1)                            \
    X(NuviVideoGetDumpNodeFuncMap, int, (tagNuviVideoDumpNodeFun **, int *), 1)                                \
    X(NuviVideoGetSnapshotFuncMap, int, (tagNuviVideoSnapshotNodeFun **, int *), 1)                            \
    X(NuviVideoReceiveVDecFrame, int, (unsigned int, unsigned int, void *), 1)                                 \
    X(NuviVideoReleaseVEncFrame, int, (void *), 1)                                                             \
    X(NuviVideoReleaseOutputFrame, int, (unsigned int, void *), 0)                                             \
    X(NuviVideoReleaseVirtualInFrame, unsigned int, (void *), 0)                                               \
    X(NuviVideoVirtualInReceiveBuffer, int,                                                                    \
      (unsigned int, void *, unsigned int, void *, unsigned int, unsigned long), 0)                            \
    X(NuviVideoReplaceViPort, int, (unsigned int, unsigned int), 1)                                            \
    X(NuviVideoSetDecAntiJitterStatus, int, (unsigned int, unsigned int), 1)                                   \
    X(NuviVideoReportEncError, int, (unsigned int, int), 1)                                                    \
    X(NuviVideoSetCapResolution, int, (unsigned int, unsigned int, unsigned int), 1)                           \
    X(NuviVideoSetVoDisplayMode, int, (NuviVideoDisplayMode, unsigned int), 1)                                 \
    X(NuviVideoSetSrEnableInAdapt, int, (bool), 1)                                                             \
    X(NuviVideoRegistVlinkOverlayCallBack, int, (void *), 1)                                                   \
    X(NuviVideoOverlayCfgProc, int, (unsigned int, tagNuviVideoVlinkOverlayCfg *), 1)                          \
    X(NuviVideoPrintOverlayCacheInfo, int, (std::string &), 1)                                                 \
    X(NuviVideoKeepWindow, int, (unsigned int, tagNuviVideoComponentParam *), 1)                               \
    X(NuviVideoSetWinReportCb, int, (std::function<int(NuviVideoDisplayWinInfo &)> &), 1)                      \
    X(NuviVideoMouseStart, int, (unsigned int), 1)                                                             \
    X(NuviVideoMouseStop, int, (unsigned int), 1)                                                              \
    X(NuviVideoMouseSetParam, int, (unsigned int, NuviVideoMouseParams const *), 1)                            \
    X(NuviVideoSetMouseDisplay, int, (unsigned int), 1)                                                        \
    X(NuviVideoShowMouse, int, (unsigned int, NuviVideoMouseRenderParam *), 1)                                 \
    X(NuviVideoHideMouse, int, (unsigned int), 1)                                                              \
    X(NuviVideoUploadLocalMouse, int, (unsigned int, unsigned int), 1)                                         \
    X(NuviVideoSetDispParam, int, (unsigned int, unsigned int, unsigned int, unsigned int), 1)                 \
    X(NuviVideoSetCropRect, int, (unsigned int, tagNuviVideoRect *), 1)                                        \
    X(NuviVideoGetCropRect, int, (unsigned int, tagNuviVideoRect *), 1)                                        \
    X(NuviVideoSetEptzMove, int, (unsigned int, NuviVideoCamCtrlCmd), 1)                                       \
    X(NuviVideoSetEptzMoveSpeed, int, (unsigned int, int), 1)                                                  \
    X(NuviVideoEnableVoDev, int, (unsigned int, tagNuviVideoVoDevLayerParam *), 1)                             \
    X(NuviVideoFindFreeVoChnId, int, (unsigned int, unsigned int *), 1)                                        \
    X(NuviVideoFindOneFreeVpssChnIdByVpssGrp, int, (unsigned int, unsigned int, unsigned int *), 0)            \
    X(NuviVideoGetVIMatchVGSVPSSNode, int, (int, unsigned int, int, ViVgsVpssMap &), 0)                        \
    X(NuviVideoSetHdmiPlayParam, int, (unsigned int, OS_S_VO_DISPLAYPARAM), 0)                                 \
    X(NuviVideoSetVoDevDisMode, int, (unsigned int, unsigned int, void *), 0)                                  \
    X(NuviVideoInitJni, int, (unsigned long), 0)                                                               \
    X(NuviVideoInitAndroidObjects, int, (unsigned long, unsigned long), 0)                                     \
    X(NuviVideoAndroidMediaProjection, int, (int, unsigned long), 0)

#define NUVI_VIDEO_VLINK_DECLARE(name, result, params, exported) NUVI_API result name params;
extern "C" {
NUVI_VIDEO_VLINK_FUNCS(NUVI_VIDEO_VLINK_DECLARE)
}
#undef NUVI_VIDEO_VLINK_DECLARE

/* The library's file name; the engine loads it from its own library folder. */
#define NUVI_VIDEO_VLINK_LIBRARY "libnuvi_video_vlink.so"

#endif /* NUVI_VIDEO_VLINK_API_H */
