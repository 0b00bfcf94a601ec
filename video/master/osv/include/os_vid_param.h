/*
 * The port parameter records of the video OS layer: one input record per
 * input port (0 to 100), one output record per output port (0 to 57), each
 * output with up to 40 sub-images. The records are copied whole (also to
 * the slave CPU) and compared byte for byte, so whoever fills one zero-fills
 * it first, padding included.
 */
#ifndef OS_VID_PARAM_H
#define OS_VID_PARAM_H

#include <stddef.h>

#include "nuvi_base.h"

#define OS_VI_PORT_NUM 101u
#define OS_VO_PORT_NUM 58u
#define OS_VO_SUB_IMG_MAX 40u
#define OS_SRC_IMG_NONE 225u
#define OS_TEST_PIC_NAME_LEN 200u

typedef struct NuviVideoImgHeader NuviVideoImgHeader;

typedef struct {
    bool interlaced;
    bool psf;
    u32 pixelFormat;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 colorDepth;
    u32 colorSpace;
    u32 colorGamut;
    u32 dynamicRange;
    u32 colorSpace2;
    u32 colorGamut2;
    u32 dynamicRange2;
} BVM_VideoPixel;
NUVI_STATIC_ASSERT(sizeof(BVM_VideoPixel) == 48, "BVM_VideoPixel is 48 bytes");

typedef struct {
    u32 status; /* an output's status 2: plugged in */
    u32 mode;
    u32 imgFormat;
    u32 depth;
    BVM_VideoPixel stPixel;
    u32 mipiLaneNum;
} BVM_VideoFormat;
NUVI_STATIC_ASSERT(sizeof(BVM_VideoFormat) == 68, "BVM_VideoFormat is 68 bytes");

typedef struct {
    char picFileName[OS_TEST_PIC_NAME_LEN]; /* NUL-terminated, at most 199 used */
    u32 x;
    u32 y;
} tagOS_S_TEST_PIC_PARAM;

typedef struct {
    u32 word0;
    u32 word1;
    u32 word2;
    u32 word3;
} TagOsPictureBaseInfo;

typedef struct {
    u32 ctrlPort;
    u32 bEnable;
    u32 ImgNo;
    u32 enViPortType;
    u32 enViNodeType;
    BVM_VideoFormat format;
    u32 enBarID;
    tagOS_S_TEST_PIC_PARAM testPic;
    u32 reserved0;
    u32 bMirror;
    u32 flip;
    u32 ulCpuId;
    u32 taskId;
    u32 taskWord;
    TagOsPictureBaseInfo picBaseInfo;
    char appName[256];
    char devName[192];
    long (*picCallback)(NuviVideoImgHeader *);
    bool option;
    char picPath[256];
    u32 picWord;
    u64 picHandle;
} tagOS_S_VI_PARAM;
NUVI_STATIC_ASSERT(sizeof(tagOS_S_VI_PARAM) == 1072, "tagOS_S_VI_PARAM is 1072 bytes");

typedef struct {
    u32 viPort;
    u32 SrcImg; /* OS_SRC_IMG_NONE: none */
    u32 fullScreen;
    i32 srcLeft;
    i32 srcTop;
    i32 srcRight;
    i32 srcBottom;
    u32 reserved0;
    u32 jitter;
    u32 layer;
    i32 dstLeft;
    i32 dstTop;
    i32 dstRight;
    i32 dstBottom;
    u32 reserved1[2];
    u32 freeze;
    u8 bWindow;
    u32 reserved2[2];
    u64 surfaceId;
    i32 colorSpace;
    u8 option;
    u8 gpu;
    u8 memc;
    u8 bNeedConfig;
    u8 bChanged;
    u8 LetterBoxing;
    u32 procesType; /* 0 none, 1 bind-create, 2 unbind-destroy, 4 update-input */
    u32 prevViPort;
    u32 prevSrcImg;
} tagOS_S_SUB_IMG;
NUVI_STATIC_ASSERT(sizeof(tagOS_S_SUB_IMG) == 112, "tagOS_S_SUB_IMG is 112 bytes");
NUVI_STATIC_ASSERT(offsetof(tagOS_S_SUB_IMG, surfaceId) == 80, "surfaceId at 80");

typedef struct {
    u32 ctrlPort;
    u32 voPort;
    u32 bEnable; /* 0 off, 1 on, other non-zero: on, not updated in place */
    u32 ImgNo;
    u32 MagicNum;
    u32 enVoPortType;
    u32 enVoNodeType;
    u32 bFull;
    BVM_VideoFormat format;
    u32 reserved0;
    u32 ulSubPicNum;
    u32 reserved1;
    tagOS_S_SUB_IMG aSubImg[OS_VO_SUB_IMG_MAX];
    u32 reserved2;
    u32 follow;
    u32 followVoPort;
    u32 ulFormat;
    i32 layerStack;
    u32 bUpdateEnc;
    u32 ulCpuId;
    u32 videoOnTop;
    u32 codecType;  /* encoder outputs; the input/output control writes its media flag here */
    u32 reserved3;
    u64 chnWord;    /* preview channels */
    u64 reserved4;
    u32 colorWord;  /* preview channels: the colour space handed on */
    u8 reserved5[12];
} tagOS_S_VO_PARAM;
NUVI_STATIC_ASSERT(sizeof(tagOS_S_VO_PARAM) == 4664, "tagOS_S_VO_PARAM is 4664 bytes");
NUVI_STATIC_ASSERT(offsetof(tagOS_S_VO_PARAM, aSubImg) == 112, "aSubImg at 112");
NUVI_STATIC_ASSERT(offsetof(tagOS_S_VO_PARAM, codecType) == 4624, "closing words at 4624");
NUVI_STATIC_ASSERT(offsetof(tagOS_S_VO_PARAM, chnWord) == 4632, "channel word at 4632");
NUVI_STATIC_ASSERT(offsetof(tagOS_S_VO_PARAM, colorWord) == 4648, "colour word at 4648");

/* The cut-out regions of an input as the input/output control hands them:
 * a region count, then up to six regions, each an id, three rectangles
 * (the first is the cut-out) and two flags. The OS layer reads and fills
 * only the first region's cut-out. */
#define OS_CUTOUT_REGION_MAX 6u
typedef struct {
    u32 left;
    u32 top;
    u32 width;
    u32 height;
} tagOS_S_CUTOUT_RECT;
typedef struct {
    u32 id;
    tagOS_S_CUTOUT_RECT rect[3];
    u8 flag[2];
    u8 reserved[2];
} tagOS_S_CUTOUT_REGION;
typedef struct {
    u32 num;
    tagOS_S_CUTOUT_REGION region[OS_CUTOUT_REGION_MAX];
} tagOS_S_CUTOUT_PARAM;
NUVI_STATIC_ASSERT(sizeof(tagOS_S_CUTOUT_REGION) == 56, "a cut-out region is 56 bytes");
NUVI_STATIC_ASSERT(sizeof(tagOS_S_CUTOUT_PARAM) == 340, "tagOS_S_CUTOUT_PARAM is 340 bytes");

#endif /* OS_VID_PARAM_H */
