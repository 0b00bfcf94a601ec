/*
 * External bit-rate control: a frame-level controller outside the H.264
 * library. Per picture it proposes a frame type, a QP range with a start QP
 * and a bit target, from the previous picture's size and QP and from the
 * page-change detection of screen content. Reached through the ExternalRc*
 * C functions and the scene-detection wrapper; not wired into the encode loop.
 */
#ifndef EXTERNAL_RC_H
#define EXTERNAL_RC_H

#include <memory>

#include "nuvi_base.h"

struct tagRcInitParam {
    u32 codecType;
    u32 profile;
    u32 imgWidth;
    u32 imgHeight;
    u32 minIqp;
    u32 maxIqp;
    u32 minPqp;
    u32 maxPqp;
    u32 bitRate;
    u32 frameRate;
    u32 maxByteRate;
    u32 superFrameBytes;
    u32 enableSVCRc;
    u32 enablePageDetect;
    u32 unused14;
    u32 keepSkipResult;
    /* The digits in the unused names are word indexes: 16 named words (0 to 15) plus these 5 make
       the 21 asserted below, 84 bytes. Adding a field means taking a word from here. */
    u32 unused16[5];
};
static_assert(sizeof(tagRcInitParam) == 21 * 4, "21 words");

struct tagRcOutParam {
    u32 isDiscardImg;
    u32 frameType; /* 1 P, 2 I, 3 skip, 4 discarded */
    u32 minQP;
    u32 maxQP;
    u32 startQP;
    u32 targetBits;
    u32 motionType;
};
static_assert(sizeof(tagRcOutParam) == 7 * 4, "7 words");

/* Report on one encoded picture, passed by reference to RcPrcStreamInfo. */
struct tagBrekInParam {
    u32 frameQp;
    u32 frameBits;
    u32 isSkip;
    u32 maxByteRate;
    u32 refType;
};
static_assert(sizeof(tagBrekInParam) == 5 * 4, "5 words");

/* Describes a picture without owning it: the planes are borrowed pointers. Eight words (32 bytes)
   come before them, so the size depends on the platform, 56 bytes with 8-byte pointers and 44 with
   4-byte ones. */
struct RcFrameInfo {
    u32 width;
    u32 height;
    u32 compressMode;
    u32 pixelFormat;
    u32 dynamicRange;
    u32 stride[3];
    const u8 *plane[3];
};

/* Rate history of one layer; the controller keeps three of these in m_layers. The words add up as
   3 + 1 + 4 + 4 + 1 + 3 = 16. */
struct tagExtRcLayerParam {
    u32 lastQp;
    u32 lastBits;
    u32 picCount;
    i32 base;
    i32 winBits[4];
    i32 winTar[4];
    u32 target;
    i32 dev[3];
};
static_assert(sizeof(tagExtRcLayerParam) == 16 * 4, "16 words");

#define RC_FRAME_P 1u
#define RC_FRAME_I 2u
#define RC_FRAME_SKIP 3u
#define RC_FRAME_DISCARD 4u
/* Sizes the slot table and also bounds the ids, which run from 0 to 29. */
#define EXT_RC_HANDLE_NUM 30u

class ExtRcPageDetection;
struct JvqvChangeDetectResult;

class ExternalBitRateControl {
public:
    explicit ExternalBitRateControl(u32 id);
    /* Must be defined where ExtRcPageDetection is a complete type, because destroying m_pageDetect
       deletes an object that is only forward-declared here. */
    ~ExternalBitRateControl();
    /* A copy would carry the same m_id as the original, while the slot table ties each id to one
       address. */
    ExternalBitRateControl(const ExternalBitRateControl &) = delete;
    ExternalBitRateControl &operator=(const ExternalBitRateControl &) = delete;

    u32 InitRcParam(const tagRcInitParam &init);
    u32 SetRcCreatParameter(const tagRcInitParam &init);
    /* Returns a reference to the live configuration; callers that want to edit it take a copy and
       pass that to SetRcCreatParameter. */
    const tagRcInitParam &GetRcInitParam() const { return m_cfg; }
    /* 0, or 1 for a super or big frame (the report is kept as a skip). */
    u32 RcPrcStreamInfo(const tagBrekInParam &in);
    u32 GetResult(const RcFrameInfo &frame, tagRcOutParam *out);
    /* Sets a flag, not a count, so two requests made before it is cleared amount to one. */
    void SetIFrame() { m_iRequest = true; }
    void SetSkipFrame() { m_skipRequest = true; }
    u32 Id() const { return m_id; }
    /* Ownership stays with m_pageDetect; the result is null while no detector has been created. */
    ExtRcPageDetection *PageDetection() { return m_pageDetect.get(); }

private:
    void SetRcTarBits();
    void SetBigFrameThr();
    u32 GetDefaultQp();
    u32 PageDetect(const RcFrameInfo &frame);
    void GetRcResult();
    void GetIFrameBitRateCtrl();
    void GetPFrameBitRateCtrl();
    /* The table argument points to rows of six bytes, so tables with different row counts fit the
       same signature. */
    void PFrameGeneralBitRateCtrl(const u8 (*table)[6], u32 maxLevel, u32 phase, u32 columns);
    void PframeLayerBitRateCtrl();
    void HistoryStep();
    void PidStep(const i32 dev[3], u32 target);
    void SetSkipLevel(u32 maxLevel);
    void CalculateNextQP(u32 up, u32 lastStart, bool layer2);
    u32 CalculateAmplifyQp(u32 maxLevel);
    u32 OptimizeStartQP(u32 q, u32 ceiling);
    u32 GetStartQpForPageTurn(u32 forI);
    void FindSVClayer();
    void JudgeIsOpenLayerCtrl();
    void ToDiscard();
    i32 Ratio(i64 value) const;

    /* Index of this instance in the slot table; freeing looks the slot up by it, so it must stay
       constant. */
    const u32 m_id;
    u32 m_iFrameQp = 0;
    u32 m_tarAverBits = 0;
    u32 m_nextTarBits = 0;
    bool m_isSuperFrame = false;
    u32 m_superFrameCnt = 0;
    u32 m_bigFrameThr = 0;
    bool m_isBigFrame = false;
    bool m_iRequest = false;
    bool m_skipRequest = false;
    bool m_peakSet = false;
    i32 m_hisBase = 0;
    u32 m_frameCnt = 0;
    u32 m_layerCount = 0;
    u32 m_discardCount = 0;
    /* Bits and targets are kept in two arrays of equal length, 11 entries each. */
    i32 m_hisBits[11] = {};
    i32 m_hisTar[11] = {};
    u32 m_skipLevel = 0;
    i32 m_rateDiff[3] = {};
    i32 m_bufRatio = 0;
    i32 m_preBufRatio = 0;
    u32 m_amplifyQp = 0;
    u32 m_amplifyCnt = 0;
    bool isPageChange = false;
    u32 m_pageChangeCnt = 0;
    bool PageChangePlus = false;
    bool isPageMove = false;
    u32 m_pageMoveCnt = 0;
    bool isPageScroll = false;
    u32 m_scrollCnt = 0;
    u32 modifyEncFr = 0;
    /* Holds 60 entries, so an index into it must stay below 60. */
    i32 m_bitsRing[60] = {};
    u32 m_ringIdx = 0;
    i64 m_buffDiff = 0;
    bool m_layerActive = false;
    u32 m_layerPhase = 0;
    u32 m_openCounter = 0;
    u8 m_forcedQp = 0;
    u8 m_forcedValue = 0;
    u32 m_curLayer = 0;
    bool m_lowFrFlag = false;
    tagExtRcLayerParam m_layers[3] = {};
    tagRcInitParam m_cfg = {};
    tagRcOutParam m_result = {};
    u32 m_lastQp = 0;
    u32 m_lastBits = 0;
    u32 m_lastSkip = 0;
    i32 m_pid[4] = { 650, 40, 28, 1000 };
    i32 m_skipK[4] = { 30, 8, 180, 50 };
    u32 m_overBits = 0;
    std::unique_ptr<ExtRcPageDetection> m_pageDetect;
    u32 m_skipPhase = 0;
    i64 m_curErr = 0;
    i64 m_bufErr = 0;
    u32 m_nextStartQP = 0;
    u32 m_maxQp = 0;
    u32 m_qpUp = 3;
    u32 m_qpDown = 3;
    i32 m_curRefHisBuff = 0;
    u32 m_realCnt = 0;
};

extern "C" {
/* The handle is the controller's own address passed as an opaque pointer. */
NUVI_API void *ExternalRcGetHandle(void);
NUVI_API u32 ExternalRcFreeHandle(void *handle);
NUVI_API u32 ExternalRcInit(void *handle, const tagRcInitParam *rcInit);
NUVI_API u32 ExternalRcSetIFrame(void *handle);
NUVI_API u32 ExternalRcSetSkipFrame(void *handle);
NUVI_API u32 ExternalRcSetBitRate(void *handle, u32 bitRate);
NUVI_API u32 ExternalRcSetFPS(void *handle, u32 frameRate);
NUVI_API u32 ExternalRcSetIQPMin(void *handle, u32 qp);
NUVI_API u32 ExternalRcSetIQPMax(void *handle, u32 qp);
NUVI_API u32 ExternalRcSetPQPMin(void *handle, u32 qp);
NUVI_API u32 ExternalRcSetPQPMax(void *handle, u32 qp);
NUVI_API u32 ExternalRcSetPageDetect(void *handle, u32 on);
NUVI_API u32 ExternalRcSetLayerRc(void *handle, i32 on);
NUVI_API u32 ExternalRcSetQltyEnhance(void *handle, u32 on);
NUVI_API u32 ExternalRcUpdateParam(void *handle, const tagBrekInParam *rcIn);
NUVI_API u32 ExternalRcGetResult(void *handle, const RcFrameInfo *rcFrameInfo, tagRcOutParam *rcOut);
}

#endif /* EXTERNAL_RC_H */
