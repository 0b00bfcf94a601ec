/*
 * The logic control's tables: g_stVioState and the records beside it.
 * The VIO task is their only writer in normal operation; the engine lookups
 * of astInEngMap, astOutEngMap and the double-screen word are made under
 * the image-map semaphore (vio_logic_ctrl.cpp).
 */
#ifndef VIO_LOGIC_CTRL_H
#define VIO_LOGIC_CTRL_H

#include "os_sem.h"
#include "vio_interface.h"

struct VioCameraInfo {
    char name[256];
    char identifier[1024];
};

struct VioInEngInfo {
    u8 Enable;
    u8 State;
    u8 Start;
    u32 OpenResult;
    u32 reserved;
    u32 InEngNum;
    u64 InputHandle;
    VioCameraInfo camera;
    u32 mouseIndepFlag;
    u32 cfgMouseIndepFlag;
    u32 mouseDelay;
    u32 timeoutStamp;
    u32 decStmNo;
};

struct VioViInfo {
    u32 Enable;
    u8 VideoPixel;
    u32 bInterleave;
    u32 PortStatus;
    u8 FrameRate;
    u8 ActualFR;
    u8 Format;
    u16 ImgWidth;
    u16 ImgHeight;
    u32 ColorDepth;
    u8 InPortMode;
    u32 ImgType;
    u16 RotationType;
    u8 AdaptMode;
    u8 McFrameRate;
    u32 ColorSpace;
    u32 mipiLaneNum;
    u32 bMirror;
    u32 colorGamut;
    u32 dynamicRange;
    u32 decStmWord;
    char appName[VIO_APP_NAME_LEN];
    u32 taskId;
    u32 display[4];
    char testImageFile[1024];
    char uniqueName[VIO_UNIQUE_NAME_LEN];
    u32 engNumWord;
    u32 encLocation;
    VioInEngInfo stInEngInfo;
    u64 word;
    u8 waterMark;
};

struct VioSubPicSrc {
    u32 srcImgType;
    u32 oriImgType;
    u32 srcW, srcH, srcX, srcY;
    u32 dstX, dstY, dstW, dstH, dstLayer;
    u32 bgX, bgY, bgW, bgH, bgLayer;
    u32 used;
    u32 capCpuId;
    u32 freeze;
    u32 word;
    /* What feeds the sub-picture and how it is shown (the output source logic). */
    u32 mouseIndepFlag;
    u32 mouseDelayTime;
    u32 decStmNo;
    u64 CapHandle;
    u8 isSurface;
    u8 surfaceByte;   /* the byte after isSurface */
    u32 surfaceWord;  /* the word before surfaceId */
    u64 surfaceId;
    u32 MainOrAuxFlag;
    u32 fastOutput;
    u32 usingGpu;
    u32 usingMemc;
    u32 ucDecFlag;
    u32 ColorSpace;
    u8 tailByte;
};

struct VioVoSrcInfo {
    u32 MPicMode;
    u32 SubPicMode;
    u32 SubPicNum;
    u32 backWidth;
    u32 backHeight;
    u32 edgeFlag;
    u32 edgeSubImgNo;
    VioSubPicSrc astSubPicSrc[VIO_SUBPIC_SLOTS];
};

struct VioInputDesc {
    u32 udwImageType;
    u32 stmType;
    u32 stmWord;
    u32 testBarId;
    u32 inputWord;
    char picFile[VIO_PIC_FILE_LEN];
    u32 posX, posY;
    u32 mipiLaneNum;
    u32 mirror;
    u32 decStmNo;
    u8 decFed;
    char appName[VIO_APP_NAME_LEN];
    char uniqueName[VIO_UNIQUE_NAME_LEN];
    u64 appHandle;
};

struct VioImage {
    u32 Enable;
    u32 ImgType;
    u32 udwEngIdx;
    u32 Format;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 actualFrameRate;
    u32 VideoPixel;
    u32 adaptMode;
    i16 rotation;
    u32 portWord;
    u32 portMode;
    u32 colorDepth;
    u32 reserved0;
    u32 interleave;
    u32 colorSpace;
    u32 colorGamut;
    u32 dynamicRange;
    u32 reserved1;
    u32 decFed;
    u32 reserved2;
    u64 *decHandle;
    CpuIdArrMgr cpu;
    VioInputDesc stInput;
    VioVoSrcInfo VoSrcInfo;
    u32 bFullScreen;
    u32 OutCpuId;
    u32 reserved3;
    u32 backGround;
    u32 adaptedDynamicRange;
    u64 displayWord64;
    u32 displayWord;
    u32 antiJitter;  /* decoder ports: smoothing of the decoded picture, 1 on */
    /* The output source logic's copies of the layout's words. */
    u32 bMpSrcSetByMC;
    u32 setByRemCtrl;
    u32 combAdaptMode;
    /* The user block of an input: its callback word and the watermark,
     * written by main control's task under s_SemVioImgMap. */
    u64 userCallback;
    u8 waterMarkEnable;
    char waterMarkText[VIO_USER_TEXT_LEN];
};

/* An output port's source: the last layout main control sent, its
 * sub-pictures' image types and their original image types. */
struct VioVoSrcDesc {
    u32 srcValid;  /* cleared when a sub-picture's image is missing or off */
    u32 adaptMode;
    u32 srcSet;    /* 1 once a layout was copied */
    u32 bMpSrcSetByMC;
    u32 udwMPicMode;
    u32 udwSubPicMode;
    u32 SubPicNum;
    u32 udwEdgeFlg;
    u32 udwAddEdgeSubImgNo;
    u32 udwAdpMode;
    VIO_S_MP_SOURCE astSubPicSrc[VIO_SUBPIC_SLOTS];
    u32 subImgType[VIO_SUBPIC_SLOTS];
    u32 oriImgType[VIO_SUBPIC_SLOTS];
};

struct VioVoInfo {
    u32 srcValid;
    u32 ImgType;
    u32 adaptMode;
    VIO_S_OUTPUT_SET settings;
    VioVoSrcInfo source;
    /* The port's parameters as the output parameter logic stores them. */
    u32 Enable;
    u32 bInterleave;
    u32 frameRate;
    u32 reqFormat;  /* ucFormat as requested */
    u32 format;
    u32 width;
    u32 height;
    u32 portMode;
    u32 colorDepth;
    u32 bFollowOut;
    u32 ulFollowVo;
    i32 lLayerStack;
    u32 portStatus;
    u32 colorSpace;
    u32 colorGamut;
    u32 dynamicRange;
    u32 aspectRatioMode;
    u32 display[4];
    u32 tailWord;
    u64 tailWord64;
    u32 bCfgOk;
    VioVoSrcDesc VoSrcInfo;
    u64 userCallback;
};

struct VioEncInfo { u32 Enable; u32 ImgType; u32 EncHandle; u32 reserved; };
struct VioDecInfo { u32 Enable; u32 ImgType; u64 DecHandle; u32 udwDecStmNo; u32 udwDecReportStatus; };
struct VioWallPaperDec { u32 bUsed; u32 udwImgType; u64 handle; };
struct VioStmInMap { u32 eStmType; u64 zero0; u64 zero1; };
struct VioEngMap { u32 ImgType; u32 EngNum; };

struct VioState {
    u8 InitState;
    VioStmInMap astStmInMap[VIO_STM_IN_SLOTS];
    VioViInfo astViInfo[VIO_E_IN_ENG_INDEX_BUTT];
    VioVoInfo astVoInfo[VIO_E_OUTPUT_INDEX_BUTT];
    VioEncInfo astEncInfo[VIO_ENC_SLOTS];
    VioDecInfo astDecInfo[VIO_DEC_SLOTS];
    VioWallPaperDec astWallPaperDec[2];
    VIO_S_UVC_PARAM astUvcInfo[VIO_UVC_SLOTS];  // the UVC port table (vio_logic_ctrl_uvc.cpp)
    struct { u32 inited; u32 maxColorDepth; } colorDepthInfo;
    struct { u8 bytes[64]; u32 set; } stCallback;  // survives a reset
    u32 DoubleScreen;
    struct { u32 isSupportOps; u32 reserved; u32 isMasterDecShow; u32 isMasterDecoderMain; } opsInfo;
    u32 LogicTMR;
    u32 LogicDo;
    u32 LogicEnable;
    VioImage astImage[VIO_IMAGE_SLOTS];
    VioImage astBackupImage[VIO_IMAGE_SLOTS];
    VioImage astRealOutImage[VIO_E_OUT_ENG_INDEX_BUTT];
    VioEngMap astInEngMap[VIO_E_IN_ENG_INDEX_BUTT];
    VioEngMap astOutEngMap[VIO_E_OUT_ENG_INDEX_BUTT];
};

/* The image-map, mouse and engine semaphores (count 1). */
extern OsSem s_SemVioImgMap;
extern OsSem s_SemVioMouse;
extern OsSem s_SemVioEngine;
/* Wait and post that trace a failure and go on. */
void VioSemWaitTraced(OsSem *sem);
void VioSemPostTraced(OsSem *sem);

extern "C" {
NUVI_API extern VioState g_stVioState;

NUVI_API VioViInfo *VIO_LogicCtrlGetViInfoPtr(u32 udwViIndex);
NUVI_API VioVoInfo *VIO_LogicCtrlGetVoInfoPtr(u32 udwVoIndex);
NUVI_API VioImage *VIO_LogicCtrlGetImage(u32 enImgType);
NUVI_API VioImage *VIO_LogicCtrlGetBackupImage(u32 imgType);
NUVI_API VioImage *VIO_LogicCtrlGetRealOutImage(u32 outEngNo);
NUVI_API u32 VioLogicCtrlGetInEngInfo(u32 inEngNo, VioInEngInfo *out);
NUVI_API u32 VioLogicCtrlSetInEngInfo(u32 inEngNo, const VioInEngInfo *in);
/* The 29 default images after the template was copied in. */
NUVI_API const VioImage *VioLogicCtrlDefaultImages(void);
NUVI_API void VioLogicCtrlResetDefaultImage(void);
NUVI_API void VioLogicCtrlRefreshSize(void);
}

#endif /* VIO_LOGIC_CTRL_H */
