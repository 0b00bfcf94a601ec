/*
 * The node creation record the engine hands the video link library with
 * every node create or update: one variant per node kind, zero-filled by the
 * engine before it is filled, valid only during the call (the library copies
 * what it keeps). The engine and the video link library build on this one
 * header; the sizes and offsets below hold both to one layout.
 */
#ifndef NUVI_VIDEO_COMPONENT_PARAM_H
#define NUVI_VIDEO_COMPONENT_PARAM_H

#include <stddef.h>

#include "nuvi_base.h"
#include "nuvi_video_vlink_api.h"

#define NUVI_VIDEO_CAM_DEV_NAME_LEN 192u
#define NUVI_VIDEO_TEST_FILE_LEN 199u
#define NUVI_VIDEO_NAME_LEN 256u
#define NUVI_VIDEO_VO_SUB_NUM 40u

/* Camera input (engine node type 0). */
typedef struct {
    u32 ImgNo;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 interlaced;
    u32 bMirror;
    u32 word7;  /* 0 */
    u32 word8;  /* 1 */
    u32 mipiLaneNum;
    u32 viPort;
    char devName[NUVI_VIDEO_CAM_DEV_NAME_LEN];
    u32 viPortType;
    u32 pixelFormat;
    u32 fmt;
    i32 colorDepth;
    i32 colorSpace;
    i32 colorGamut;
    i32 dynamicRange;
} tagNuviVideoCamParam;
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoCamParam) == 260 && offsetof(tagNuviVideoCamParam, devName) == 40 &&
                       offsetof(tagNuviVideoCamParam, viPortType) == 232,
                   "the camera record is 260 bytes, its name at 40");

/* Test picture input (type 2, also the cursor node 60). */
typedef struct {
    u32 width;
    u32 height;
    u32 frameRate;
    u32 kind;  /* 14 */
    u32 resize;
    u32 resizeWidth;
    u32 resizeHeight;
    u32 fmt;
    char picFileName[NUVI_VIDEO_TEST_FILE_LEN];
} tagNuviVideoTestParam;
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoTestParam) == 232 && offsetof(tagNuviVideoTestParam, picFileName) == 32,
                   "the test picture record is 232 bytes, its file name at 32");

/* Decoder input (type 3). */
typedef struct {
    u32 ImgNo;
    u32 viPort;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 frameRate2;
    u32 portTypeFlag;  /* 1 when the input's port type is 2 */
    u32 kind;          /* 3 */
    u32 fmt;
    void *releaseBuffer;
    i32 colorDepth;
    i32 colorSpace;
    i32 colorGamut;
    i32 dynamicRange;
    u8 option;
    char name[NUVI_VIDEO_NAME_LEN];
} tagNuviVideoVDecParam;
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoVDecParam) == 328 && offsetof(tagNuviVideoVDecParam, releaseBuffer) == 40 &&
                       offsetof(tagNuviVideoVDecParam, option) == 64 && offsetof(tagNuviVideoVDecParam, name) == 65,
                   "the decoder record is 328 bytes, its callback at 40 and name at 65");

/* Shared input: data-aux-in (4), screen-in (5), external input (1), screen capture (9). */
typedef struct {
    u32 viPort;
    u64 dataAuxInKey;
    u32 frameRate;
    u32 width;
    u32 height;
    u32 taskId;
    u32 taskWord;
    u32 picBaseInfo[4];
    char appName[NUVI_VIDEO_NAME_LEN];
    void *picCallback;
    u32 closingWord;
    u64 closingHandle;
    void (*captureStatusNotify)(u32 viPort, u32 status);
    void (*motionNotify)(u32 viPort, u32 status);
} tagNuviVideoShareInParam;
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoShareInParam) == 352 && offsetof(tagNuviVideoShareInParam, dataAuxInKey) == 8 &&
                       offsetof(tagNuviVideoShareInParam, appName) == 52,
                   "the shared input record is 352 bytes, its key at 8 and name at 52");
NUVI_STATIC_ASSERT(offsetof(tagNuviVideoShareInParam, picCallback) == 312 &&
                       offsetof(tagNuviVideoShareInParam, closingHandle) == 328 &&
                       offsetof(tagNuviVideoShareInParam, motionNotify) == 344,
                   "the shared input record's pointers sit on 8-byte bounds");

/* Virtual input (type 7). */
typedef struct {
    u32 viPort;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 frameRate2;
    u32 kind;  /* 7 */
    u32 fmt;
    i32 colorDepth;
    i32 colorSpace;
    i32 colorGamut;
    i32 dynamicRange;
} tagNuviVideoVirtualInParam;
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoVirtualInParam) == 44, "the virtual input record is 44 bytes");

/* AI_OUT output (type 21). */
typedef struct {
    u32 srcViPort;
    u32 srcImg;
    u32 ImgNo;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 kind;  /* 17 */
    void *processBuffer;
    void *headerMalloc;
    void *headerFree;
} tagNuviVideoAiOutParam;
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoAiOutParam) == 56 && offsetof(tagNuviVideoAiOutParam, processBuffer) == 32,
                   "the AI output record is 56 bytes, its callbacks from 32");

/* Encoder and UVC output (types 12 and 13). */
typedef struct {
    u32 srcViPort;
    u32 voPort;
    u32 ImgNo;
    u32 EncMagicNum;
    u32 width;
    u32 height;
    u32 ulSrcFrameRate;
    u32 ulFrameRate;
    u32 enableFrmCtrl;
    tagNuviVideoRect rect;  /* the first sub-image's left, top, right, bottom */
    u32 enNodeType;
    u32 format;
    void *encOutFunc;
    void *encCreateFunc;
    u32 reserved;
    u32 codecType;
} tagNuviVideoVEncParam;
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoVEncParam) == 88 && offsetof(tagNuviVideoVEncParam, rect) == 36 &&
                       offsetof(tagNuviVideoVEncParam, encOutFunc) == 64,
                   "the encoder record's pointers sit on 8-byte bounds");

/* Virtual camera (type 24). */
typedef struct {
    u32 srcFrameRate;
    u32 ctrlPort;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 kind;  /* 3 */
    void *vdmProcess;
} tagNuviVideoVirCamParam;
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoVirCamParam) == 32 && offsetof(tagNuviVideoVirCamParam, vdmProcess) == 24,
                   "the virtual camera record is 32 bytes, its callback at 24");

/* One sub-image of a preview channel. */
typedef struct {
    u32 viPort;
    u32 SrcImg;
    u32 freeze;
    u8 option;
    u8 gpu;
    u8 memc;
    u8 windowByte;
    u8 LetterBoxing;
    i32 left;
    i32 top;
    i32 right;
    i32 bottom;
    u32 reserved;
    u32 bChanged;
    u32 procesType;
    u64 surfaceId;
    u32 prevViPort;
    u32 prevSrcImg;
} tagNuviVideoVoChnSub;
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoVoChnSub) == 64 && offsetof(tagNuviVideoVoChnSub, surfaceId) == 48,
                   "a preview sub-image entry is 64 bytes");

/* Preview channel (types 14, 15 and 16). */
typedef struct {
    u32 status;
    u32 voPort;
    u32 reserved0;
    u32 modeFlag;  /* 1 when the output's mode is not 9 */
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
    tagNuviVideoVoChnSub sub[NUVI_VIDEO_VO_SUB_NUM];
    u32 subNum;
    u32 voPort2;
    u64 chnWord;
} tagNuviVideoVoChnParam;
NUVI_STATIC_ASSERT(sizeof(tagNuviVideoVoChnParam) == 2632 && offsetof(tagNuviVideoVoChnParam, sub) == 56 &&
                       offsetof(tagNuviVideoVoChnParam, subNum) == 2616,
                   "the preview channel record is 2632 bytes, its sub-images from 56");

struct tagNuviVideoComponentParam {
    union {
        tagNuviVideoCamParam cam;
        tagNuviVideoTestParam test;
        tagNuviVideoVDecParam dec;
        tagNuviVideoShareInParam shareIn;
        tagNuviVideoVirtualInParam virtualIn;
        tagNuviVideoAiOutParam aiOut;
        tagNuviVideoVEncParam enc;
        tagNuviVideoVirCamParam virCam;
        tagNuviVideoVoChnParam voChn;
    };
};

/* The snapshot request: where and how one picture of an input is stored.
 * The engine's capture fills it from its capture descriptor; the screen
 * node reads the first two words as the wanted width and height (0: the
 * monitor's; the engine's kind 2 and the zero after it so ask for the whole
 * monitor) and writes back the size used, and takes the bulk queue from the
 * upper half of the second 64-bit word, where the descriptor carries the
 * input/output task's queue id. */
struct TagNuviVideoSnapshotStorage {
    union {
        u32 kind; /* 2: a labelled capture */
        u32 width;
    };
    union {
        u32 reserved0;
        u32 height;
    };
    u64 data;
    union {
        u64 words64[2];
        struct {
            u64 word0;
            u32 value;
            u32 queueId; /* the bulk queue that receives the picture */
        } bulk;
    };
    u32 cpuId;
    u32 length;
    u32 format; /* only 3 is supported */
    u32 result; /* cleared by the engine when the snapshot fails */
};
NUVI_STATIC_ASSERT(sizeof(TagNuviVideoSnapshotStorage) == 48, "the snapshot request is 48 bytes");
NUVI_STATIC_ASSERT(offsetof(TagNuviVideoSnapshotStorage, width) == 0 &&
                       offsetof(TagNuviVideoSnapshotStorage, height) == 4 &&
                       offsetof(TagNuviVideoSnapshotStorage, data) == 8 &&
                       offsetof(TagNuviVideoSnapshotStorage, bulk.queueId) == 28 &&
                       offsetof(TagNuviVideoSnapshotStorage, cpuId) == 32 &&
                       offsetof(TagNuviVideoSnapshotStorage, format) == 40,
                   "snapshot request offsets");

#endif /* NUVI_VIDEO_COMPONENT_PARAM_H */
