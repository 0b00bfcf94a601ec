/*
 * Parameter records of the video link's node classes, built from the node
 * creation records the engine hands in (nuvi_video_component_param.h).
 */
#ifndef NUVI_VIDEO_VLINK_RECORDS_H
#define NUVI_VIDEO_VLINK_RECORDS_H

#include <map>

#include "nuvi_base.h"
#include "nuvi_video_component_param.h"
#include "nuvi_video_vlink_api.h"

#define VLINK_TEST_FILE_LEN 4096u
#define VLINK_BG_PICTURE_LEN 1024u

typedef u32 (*VlinkEncOutFunc)(u32, u32, u32, void *);
typedef u32 (*VlinkEncCreateFunc)(u32, u32, u32);

/* Parameter records of the node classes. */
struct ViDevInfo {
    u32 lead;
    u32 imgNo;
    u32 portId;
    u32 width;
    u32 height;
    u32 captureFps;
    u32 outFps;
    u32 further[4];
    u64 captureStatusNotify;
    u64 motionNotify;
    u32 closingWord;
};

struct tagCameraCaptureParams {
    u32 width;
    u32 height;
    u32 frameRate;
    char devName[NUVI_VIDEO_CAM_DEV_NAME_LEN];  // the camera's V4L2 bus information
    u32 reserved;                               // left 0
    u32 imgNo;
    u32 portId;
};

struct TestDevInfo {
    u32 imgNo;
    u32 portId;
    u32 frameRate;
    u32 zero;
    u32 fourth;
    u32 width;
    u32 height;
    char fileName[VLINK_TEST_FILE_LEN];
    u32 further[4];
};

struct VencDevInfo {
    u32 srcViPort;
    u32 voPort;
    u32 imgNo;
    u32 EncMagicNum;
    u32 width;
    u32 height;
    u32 ulSrcFrameRate;
    u32 ulFrameRate;
    u32 enableFrmCtrl;
    u32 enNodeType;
    u32 format;  // NuviVideoVlinkFormat
    VlinkEncOutFunc encOutFunc;
    VlinkEncCreateFunc encCreateFunc;
    tagNuviVideoRect rect;
    u32 codecType;  // NuviVideoCodecType
};

struct VoDevInfo {
    u32 voPort;
    u32 frameRate;
    u32 width;
    u32 height;
    std::map<u32, u32> ports;
    u64 frameOutFunc;
};

struct BackgroundVirtualityParams {
    char picture[VLINK_BG_PICTURE_LEN];
    u32 width;
    u32 height;
    u32 frameRate;
    u32 reserved;
};
NUVI_STATIC_ASSERT(sizeof(BackgroundVirtualityParams) == 1040, "BackgroundVirtualityParams is 1040 bytes");

/* What an encoder node hands the engine per frame; the engine gives it back
 * through NuviVideoReleaseVEncFrame, which frees it. */
struct VlinkEncFrameRecord {
    u32 imgNo;
    u32 outType;
    u32 osNodeId;
    u32 reserved0;
    void *buffer;  // the frame's OsvGraphicBuffer
    u64 reserved1;
    u32 paramWord;
    u32 reserved2;
    u64 sequence;
    u64 timeStampUs;
};

#endif /* NUVI_VIDEO_VLINK_RECORDS_H */
