/*
 * The output side of the logic control: the output engine table and the
 * picture calculation (vio_output_engine.cpp), the composition operations
 * of an output picture (vio_logic_ctrl_compose.cpp and the engine
 * application in vio_logic_exec.cpp), the sub-pictures and output CPU of an
 * output image (vio_logic_ctrl_subpic.cpp), and the output parameters and
 * source (vio_logic_ctrl_output.cpp). All run on the VIO task unless noted.
 */
#ifndef VIO_LOGIC_OUTPUT_H
#define VIO_LOGIC_OUTPUT_H

#include "vio_logic_dec.h"

/* ---- vio_output_engine.cpp ---- */
#define VIO_OUT_ENG_MODE_NUM 255u
#define VIO_E_CB_PIP 1u
#define VIO_E_CB_CUSTOM 24u
#define VIO_E_CB_BUTT 69u
#define VIO_E_SUBPIC_CANCEL 0u
#define VIO_E_SUBPIC_BUTT 5u
#define VIO_E_SUB_PIC_NUM_BUTT 29u
/* The count of a layout above 68. */
#define VIO_SPLIT_MODE_BAD_COUNT 30u

/* The picture mode last set on an output port. */
struct VioOutEngOutputInfo {
    u16 width;
    u16 height;
    u8 frameRate;
    u8 adaptMode;
    u8 colorDepth;
    u8 colorSpace;
};
static_assert(sizeof(VioOutEngOutputInfo) == 8, "the output information is 8 bytes");

/* One row of the mode table; also the mode query (A and B are answers). */
struct VioOutEngMode {
    u32 width;
    u32 height;
    u32 frameRate;
    u32 unused;
    u32 adaptA;
    u32 adaptB;
};
static_assert(sizeof(VioOutEngMode) == 24, "a mode row is 24 bytes");

struct VIO_S_OUT_ENG_INFO {
    u32 udwOutEngNo;
    VioOutEngOutputInfo stOutputInfo;
    u32 udwCount;
    VioOutEngMode astMode[VIO_OUT_ENG_MODE_NUM];
};
static_assert(sizeof(VIO_S_OUT_ENG_INFO) == 6136, "VIO_S_OUT_ENG_INFO is 6136 bytes");

/* A sub-picture rectangle as the picture calculation reads it. */
struct VioSubPicRect {
    u32 kind;
    u16 x;
    u16 y;
    u16 uwWidth;
    u16 uwHeight;
};
static_assert(sizeof(VioSubPicRect) == 12, "a sub-picture rectangle is 12 bytes");

extern "C" {
NUVI_API u32 VIO_OutEngCtrlGetEngineInfo(u32 outEngNo, VIO_S_OUT_ENG_INFO *out);
NUVI_API u32 VIO_OutEngCtrlSetEngineInfo(u32 outEngNo, const VIO_S_OUT_ENG_INFO *in);
NUVI_API u32 VIO_OutEngCtrlSetParam(u32 outPort, const VioOutEngOutputInfo *info);
NUVI_API void VIO_OutEngCtrlSetHdmiParam(u32 outPort, const VioOutEngOutputInfo *info, VIO_S_OUT_ENG_INFO *eng);
NUVI_API void VIO_OutEngCtrlHdmiAdaptMode(const VIO_S_OUT_ENG_INFO *eng, VioOutEngMode *q);
NUVI_API u32 VIO_OutEngCtrlDebugGetOutEngInfo(u32 connA, u32 connB);
NUVI_API u32 VIO_PicCalcGetSubNumBySplitMode(u32 splitMode);
/* out's kind is not written; nothing is written after a refused argument. */
NUVI_API void VIO_PicCalcAdjustImageScaleSubPicDest(u32 adaptMode, const VioSubPicRect *dest,
                                                    const VioSubPicRect *src, VioSubPicRect *out);
}

/* ---- vio_logic_ctrl_compose.cpp and vio_logic_exec.cpp: composition ---- */
extern "C" {
NUVI_API u32 VIO_LogicCtrlCopyToVoSrcInfo(const VIO_S_VO_MULTIPIC *pstMpInfo, VioVoSrcDesc *pstVoSrcInfo);
NUVI_API void GetVoSrcImgType(const VIO_S_MP_SOURCE *source, VioVoSrcDesc *desc, u32 i);
NUVI_API u32 VIO_LogicCtrlJudgeIfReConfigVoSrc(u32 voPort, const VIO_S_VO_MULTIPIC *pstParam);
NUVI_API void VIO_LogicCtrlOutEngineExOutPutSet(u32 outEngNo, VioImage *image, VioImage *realOut);
NUVI_API u32 VIO_LogicCtrlSubImgIsSingleAndSdr(u32 subPicNum, u32 subImgType);
NUVI_API u32 VIO_LogicCtrlCombPicParamCfg(u32 outEngNo, const VioImage *realOut, VIO_S_VO_CFG *config);
NUVI_API u32 VIO_LogicCtrlCombPicParamCfgAndCheck(u32 outEngNo, const VioImage *realOut, VIO_S_VO_CFG *config);
NUVI_API void VIO_LogicCtrlSetOutportNoEnable(u32 outEngNo, const VioImage *image);
NUVI_API void NotifyMasterCreateOrDeleteAiLink(u32 viPort, u32 subPicNum);
/* Whether the master CPU was asked for the analysis link (for inspection). */
NUVI_API u32 VioAiLinkNotified(void);
NUVI_API void VIO_LogicCtrlSetVoParamPrintInputParam(u32 voPort, const VIO_S_OUTPUT_SET *param);
NUVI_API void VIO_LogicCtrlCopyEncFormat(VIO_S_ENC_FORMAT *dst, const VIO_S_ENC_FORMAT *inEncInfo);
}
void SetForeground(VIO_S_VO_SUBPIC *entry, const VioSubPicSrc *sub);
u32 SetBackground(VIO_S_VO_SUBPIC *entry, const VioSubPicSrc *sub);

/* ---- vio_logic_ctrl_subpic.cpp ---- */
extern "C" {
NUVI_API u32 VIO_LogicCtrlSetSubPic(u32 voPort, VioImage *img, const VioVoInfo *voSrc);
NUVI_API u32 VIO_LogicCtrlSetSubImgInfo(u32 n, VioImage *img, VioVoInfo *voSrc, VioSubPicSrc *entries);
NUVI_API u32 VIO_LogicCtrlSaveMultiPicCoordinateInfo(u32 n, VioVoInfo *voSrc, VioSubPicSrc *entries);
NUVI_API u32 VIO_LogicCtrlSetOutPutCpuId(u32 isZirAuxEnc, VioImage *img);
NUVI_API u32 VIO_LogicCtrlGetSubImgCpuIdArr(const VioSubPicSrc *entry, CpuIdArrMgr *cpuArr, u32 *specified);
NUVI_API u32 VioGetPhysicOutOrAiOutCpuId(u32 outPort);
NUVI_API void VIO_LogicCtrlConfigVoImgInfo(u32 outPort, VioVoInfo *vo);
NUVI_API u32 VIO_LogicCtrlJudgeOutPortIsPhysic(u32 outPort);
NUVI_API u32 VioLogicCtrlGetEngNoByStmNo(u32 stmNo);
}

/* ---- vio_logic_ctrl_output.cpp ---- */
#define VIO_ASPECT_RATIO_MODE_NUM 7u
extern "C" {
NUVI_API u32 VIO_LogicCtrlSetVoParam(u32 port, const VIO_S_OUTPUT_SET *pstParam);
NUVI_API void VIO_SetWallpaperOutputFrameRate(const VIO_S_OUTPUT_SET *pstParam, const VioVoInfo *pstVoInfo);
NUVI_API u32 VIO_LogicCtrlSetVoSrc(u32 port, VIO_S_VO_MULTIPIC *pstParam);
NUVI_API u32 VIO_LogicCtrlSetMouseIndependent(u32 capHandle, u8 flag);
}

#endif /* VIO_LOGIC_OUTPUT_H */
