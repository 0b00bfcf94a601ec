/*
 * Records of the video link library: the node creation records the engine
 * hands in (one variant per node kind, zero-filled, valid during the call)
 * and the parameter records of the node classes built from them.
 */
#ifndef NUVI_VIDEO_VLINK_RECORDS_H
#define NUVI_VIDEO_VLINK_RECORDS_H

#include <map>

#include "nuvi_base.h"
#include "nuvi_video_vlink_api.h"

#define VLINK_CAMERA_NAME_LEN 192u
#define VLINK_TEST_FILE_COMP_LEN 199u
#define VLINK_TEST_FILE_LEN 1024u
#define VLINK_DEC_NAME_LEN 256u
#define VLINK_APP_NAME_LEN 256u
#define VLINK_BG_PICTURE_LEN 1024u
#define VLINK_VO_SUB_IMAGES 40u

typedef u32 (*VlinkEncOutFunc)(u32, u32, u32, void *);
typedef u32 (*VlinkEncCreateFunc)(u32, u32, u32);

/* Creation records, as the engine lays them out. */
struct tagNuviVideoCameraCompParam {
    u32 ImgNo;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 interlaced;
    u32 bMirror;
    u32 zero;
    u32 one;
    u32 mipiLanes;
    u32 inputPort;
    char devName[VLINK_CAMERA_NAME_LEN];
    u32 portType;
    u32 pixelFormat;
    u32 fmt;
    i32 colorDepth;
    i32 colorSpace;
    i32 colorGamut;
    i32 dynamicRange;
};

struct tagNuviVideoTestCompParam {
    u32 width;
    u32 height;
    u32 frameRate;
    u32 fourth;  // the engine writes 14
    u32 resize;
    u32 resizeWidth;
    u32 resizeHeight;
    u32 fmt;
    char fileAddr[VLINK_TEST_FILE_COMP_LEN];
};

/* The shared-input variant; the screen capture input fills 1 to 5, the
 * closing word and the two notifications. */
struct tagNuviVideoShareInCompParam {
    u32 inputPort;
    u64 dataAuxInKey;
    u32 frameRate;
    u32 width;
    u32 height;
    u32 taskId;
    u32 afterTaskId;
    u32 picBase[4];
    char appName[VLINK_APP_NAME_LEN];
    u64 picCallback;
    u32 closingWord;
    u64 closingLong;
    u64 captureStatusNotify;
    u64 motionNotify;
};

struct tagNuviVideoVirCamCompParam {
    u32 srcFrameRate;
    u32 ctrlPort;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 three;
    u64 outToDevMgrBuffer;
};

struct tagNuviVideoVDecParam {
    u32 ImgNo;
    u32 inputPort;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 frameRate2;
    u32 portTypeFlag;
    u32 three;
    u32 fmt;
    u64 releaseBuffer;
    i32 colorDepth;
    i32 colorSpace;
    i32 colorGamut;
    i32 dynamicRange;
    u8 option;
    char name[VLINK_DEC_NAME_LEN];
};

struct tagNuviVideoVEncParam {
    u32 srcViPort;
    u32 voPort;
    u32 ImgNo;
    u32 EncMagicNum;
    u32 width;
    u32 height;
    u32 ulSrcFrameRate;
    u32 ulFrameRate;
    u32 enableFrmCtrl;
    tagNuviVideoRect rect;
    u32 enNodeType;
    u32 format;
    VlinkEncOutFunc encOutFunc;
    VlinkEncCreateFunc encCreateFunc;
    u32 reserved;
    u32 codecType;
};
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoVEncParam) == 88, "the encoder record's pointers sit on 8-byte bounds");

struct tagNuviVideoVoSubImg {
    u32 viPort;
    u32 SrcImg;
    u32 freeze;
    u8 option;
    u8 gpu;
    u8 memc;
    u8 afterWindow;
    u8 LetterBoxing;
    i32 rect[4];
    u32 reserved;
    u32 bChanged;
    u32 procesType;
    u64 surfaceId;
    u32 prevViPort;
    u32 prevSrcImg;
};

struct tagNuviVideoVoChnParam {
    u32 status;
    u32 voPort;
    u32 reserved0;
    u32 modeFlag;
    u32 reserved1;
    i32 colorDepth;
    i32 colorSpace;
    i32 colorGamut;
    i32 dynamicRange;
    u32 fmt;
    u32 pixelFormat;
    u32 frameRate;
    u32 width;
    u32 height;
    tagNuviVideoVoSubImg subImg[VLINK_VO_SUB_IMAGES];
    u32 subImgCount;
    u32 voPort2;
    u64 closingChannel;
};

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
    char devName[VLINK_CAMERA_NAME_LEN];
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
