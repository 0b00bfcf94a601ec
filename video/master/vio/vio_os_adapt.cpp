/*
 * Adaptation of the input/output control to the OS video layer: the maps
 * between the VIO's numbers and the OS layer's (CPUs, inputs, outputs,
 * picture properties), the conversion of the VIO's input and output
 * configurations into the OS layer's records, the commit of a logic run
 * and a few whole-layer commands.
 */
#include <cstdio>

#include "os_vid_param.h"
#include "vio_internal.h"

namespace {

constexpr u32 kOsViButt = 101;
constexpr u32 kOsVoButt = 58;
constexpr u32 kOsCpuButt = 8;
constexpr u32 kMscSyncBroken = 0xEEEFFF;
constexpr u32 kSlowCommitMs = 200;
constexpr u32 kPhyOutputLast = 7;

struct MapRow {
    u32 video;
    u32 os;
};

const MapRow kCpuMap[] = { { 0, 0 }, { 1, 1 }, { 2, 5 }, { 3, 1 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 0xFFFFFFFFu, 8 } };

// Runs of {first video value, last, first OS value}, in the table's order.
struct Run {
    u32 first;
    u32 last;
    u32 os;
};
const Run kInputRuns[] = { { 0, 15, 0 },  { 18, 26, 17 }, { 27, 27, 58 }, { 28, 28, 59 }, { 49, 49, 59 },
                           { 29, 35, 60 }, { 52, 60, 79 }, { 42, 42, 54 }, { 43, 43, 55 }, { 36, 40, 67 },
                           { 41, 41, 78 }, { 62, 89, 26 }, { 90, 90, 99 }, { 91, 91, 100 }, { 92, 92, 101 } };
const Run kOutputRuns[] = { { 0, 6, 0 }, { 53, 64, 8 }, { 8, 16, 34 }, { 17, 26, 24 }, { 52, 52, 57 }, { 65, 65, 58 } };

template <size_t N>
u32 MapForward(const Run (&runs)[N], u32 value, u32 none)
{
    for (const Run &r : runs) {
        if (value >= r.first && value <= r.last) {
            return r.os + (value - r.first);
        }
    }
    return none;
}

template <size_t N>
u32 MapBack(const Run (&runs)[N], u32 os, u32 none)
{
    for (const Run &r : runs) {
        const u32 span = r.last - r.first;
        if (os >= r.os && os <= r.os + span) {
            return r.first + (os - r.os);
        }
    }
    return none;
}

u32 g_ulEnableOSCfgCnt = 0;  // VIO task only

// The picture fields both configurations share: size, rate, pixel and the
// four colour values, through the device value maps.
void FillPicture(BVM_VideoFormat &f, u32 pixel, u32 width, u32 height, u32 frameRate, const u32 colour[4])
{
    f.stPixel.pixelFormat = JVQV_GetBspPixelByVideo(pixel);
    f.stPixel.width = width;
    f.stPixel.height = height;
    f.stPixel.frameRate = frameRate;
    f.stPixel.colorDepth = VIO_GetBspColorDepthByVideo(colour[0]);
    f.stPixel.colorSpace = VIO_GetBspColorSpaceByVideo(colour[1]);
    f.stPixel.colorGamut = VIO_GetBspColorGamutByVideo(colour[2]);
    f.stPixel.dynamicRange = VIO_GetBspDynamicRangeByVideo(colour[3]);
}

// A bounded copy of a text field; false when the text did not fit (the
// field then holds what fitted, terminated).
bool CopyText(char *dst, size_t dstLen, const char *src, size_t srcLen)
{
    const size_t len = strnlen(src, srcLen);
    if (len >= dstLen) {
        std::memcpy(dst, src, dstLen - 1);
        dst[dstLen - 1] = '\0';
        return false;
    }
    std::memcpy(dst, src, len);
    dst[len] = '\0';
    return true;
}

void FillViRecord(const VIO_S_VI_CFG *cfg, u32 osPort, tagOS_S_VI_PARAM *os)
{
    os->ctrlPort = osPort;
    os->bEnable = cfg->bEnable;
    os->ImgNo = cfg->ulImgNo;
    os->enViPortType = VIO_GetOsPortTypeByVideo(cfg->udwPortType);
    os->enViNodeType = 0;
    BVM_VideoFormat &f = os->format;
    f.status = VIO_GetBspPortStatusByVideo(cfg->udwPortStatus);
    f.mode = VIO_GetBspPortModeByVideo(cfg->udwPortMode);
    f.imgFormat = VIO_GetBspImgFormatByVideo(cfg->udwImgFormat);
    f.depth = VIO_GetBspColorDepthByVideo(cfg->udwColorDepth);
    f.stPixel.interlaced = cfg->bInterlace != 0;
    f.stPixel.psf = cfg->bPsf != 0;
    const u32 colour[4] = { cfg->udwColorDepth, cfg->udwColorSpace, cfg->udwColorGamut, cfg->udwDynamicRange };
    FillPicture(f, cfg->udwVideoPixel, cfg->udwWidth, cfg->udwHeight, cfg->udwFrameRate, colour);
    f.mipiLaneNum = cfg->udwMipiLaneNum;
    os->enBarID = VIO_GetOsTestBarByVideo(cfg->udwTestBar);
    if (!CopyText(os->testPic.picFileName, sizeof(os->testPic.picFileName), cfg->stPicParam.pFileName,
                  sizeof(cfg->stPicParam.pFileName))) {
        VIO_ERR_TRACE("strcpy_s is fail");
    }
    os->testPic.x = cfg->udwPosX;
    os->testPic.y = cfg->udwPosY;
    os->bMirror = cfg->bMirror;
    os->ulCpuId = VIO_GetOsCpuIdByVideo(cfg->udwCpuId);
    os->picBaseInfo.word0 = cfg->udwAppParam0;
    os->picBaseInfo.word1 = cfg->udwAppParam1;
    os->taskId = cfg->udwAppRect[0];
    os->taskWord = cfg->udwAppRect[1];
    os->picBaseInfo.word2 = cfg->udwAppRect[2];
    os->picBaseInfo.word3 = cfg->udwAppRect[3];
    if (!CopyText(os->appName, sizeof(os->appName), cfg->szAppName, sizeof(cfg->szAppName))) {
        VIO_ERR_TRACE("strcpy_s is fail");
    }
    if (!CopyText(os->devName, sizeof(os->devName), cfg->uniqueName, sizeof(cfg->uniqueName))) {
        VIO_ERR_TRACE("strcpy_s is fail");
    }
    os->picHandle = cfg->ullUserData;
    os->option = cfg->ucUserFlag != 0;
    if (!CopyText(os->picPath, sizeof(os->picPath), cfg->szUserText, sizeof(cfg->szUserText))) {
        VIO_ERR_TRACE("strcpy_s fail, ret:%d", -1);
    }
    os->picWord = cfg->udwAdaptMode;
    os->flip = static_cast<u32>(cfg->ullAppWindow);
}

void TraceViRecord(const tagOS_S_VI_PARAM *os)
{
    const BVM_VideoFormat &f = os->format;
    if (os->bEnable == 0) {
        VIO_INFO_TRACE("VI config: [port:%u] [enable:%u] [ImgNo:%u] [ulCpuId:%u] [mpLN:%u]", os->ctrlPort, os->bEnable,
                       os->ImgNo, os->ulCpuId, f.mipiLaneNum);
        return;
    }
    VIO_INFO_TRACE("VI config: [port:%u] [enable:%u] [ImgNo:%u] [PortType:%u] [NodeType:%u] [Status:%u][Mode:%u] "
                   "[ImgFmt:%u] [bInter:%u] [PSF:%u] [Pixel:%u] [W:%u] [H:%u]",
                   os->ctrlPort, os->bEnable, os->ImgNo, os->enViPortType, os->enViNodeType, f.status, f.mode,
                   f.imgFormat, f.stPixel.interlaced, f.stPixel.psf, f.stPixel.pixelFormat, f.stPixel.width, f.stPixel.height);
    VIO_INFO_TRACE("[Fr:%u] [BarID:%u] [X:%u] [Y:%u] [File:%s] [Mirror:%u] [CpuId:%u] [mpLN:%u] [ColorD:%u] "
                   "[ColorS:%u] [ColorG:%u] [DR:%u]",
                   f.stPixel.frameRate, os->enBarID, os->testPic.x, os->testPic.y, os->testPic.picFileName, os->bMirror,
                   os->ulCpuId, f.mipiLaneNum, f.stPixel.colorDepth, f.stPixel.colorSpace, f.stPixel.colorGamut, f.stPixel.dynamicRange);
}

void FillSubImg(const VIO_S_VO_SUBPIC &in, tagOS_S_SUB_IMG &out)
{
    out.viPort = VIO_GetInputIndexByVideo(in.udwSrcInEng);
    out.SrcImg = in.w[0];
    out.fullScreen = in.w[1];
    out.srcLeft = static_cast<i32>(in.w[2]);
    out.srcTop = static_cast<i32>(in.w[3]);
    out.srcRight = static_cast<i32>(in.w[4]);
    out.srcBottom = static_cast<i32>(in.w[5]);
    out.reserved0 = in.r[0];
    out.jitter = in.r[1];
    out.dstLeft = static_cast<i32>(in.r[2]);
    out.dstTop = static_cast<i32>(in.r[3]);
    out.dstRight = static_cast<i32>(in.r[4]);
    out.dstBottom = static_cast<i32>(in.r[5]);
    out.reserved1[0] = VIO_GetOsCpuIdByVideo(in.udwCpuId);
    out.layer = 0;
    out.freeze = in.f0;
    out.bWindow = in.f1;
    out.reserved2[0] = in.v;
    out.surfaceId = in.d;
    out.colorSpace = static_cast<i32>(VIO_GetOsColorSpaceByVideo(in.udwColorSpace));
    out.option = in.f2;
    out.gpu = in.usingGpu;
    out.memc = in.usingMemc;
    out.LetterBoxing = in.f5;
}

void FillVoHead(u32 outEng, const VIO_S_VO_CFG *cfg, tagOS_S_VO_PARAM *os)
{
    os->ctrlPort = outEng;
    os->voPort = VIO_GetOutputIndexByVideo(outEng);
    os->bEnable = cfg->bEnable;
    os->ImgNo = cfg->ulImgNo;
    os->MagicNum = cfg->udwMagicNum;
    os->enVoPortType = VIO_GetOsPortTypeByVideo(cfg->udwPortType);
    os->bFull = cfg->bFullScreen;
    BVM_VideoFormat &f = os->format;
    f.status = VIO_GetBspPortStatusByVideo(cfg->udwPortStatus);
    f.mode = cfg->udwPortMode;
    f.stPixel.interlaced = cfg->bInterlace != 0;
    const u32 colour[4] = { cfg->udwColorDepth, cfg->udwColorSpace, cfg->udwColorGamut, cfg->udwDynamicRange };
    FillPicture(f, cfg->udwVideoPixel, cfg->udwWidth, cfg->udwHeight, cfg->udwFrameRate, colour);
    os->reserved0 = cfg->udwOutParam;
    os->ulSubPicNum = cfg->ulSubPicNum;
    os->reserved2 = cfg->udwOutFlag;
    os->follow = cfg->bFollowOut;
    os->followVoPort = cfg->ulFollowVo;
    os->layerStack = cfg->lLayerStack;
    os->bUpdateEnc = cfg->udwOutFlag2;
    os->ulCpuId = VIO_GetOsCpuIdByVideo(cfg->udwCpuId);
    os->videoOnTop = 0;
    os->codecType = cfg->udwMediaType != 0 ? 1 : 0;
    os->reserved3 = cfg->udwOutValue;
    os->chnWord = cfg->ullOutExtra;
    os->reserved4 = cfg->ullOutData;
    os->colorWord = cfg->udwOutColorSpace;
}

}  // namespace

extern "C" {

u32 VIO_GetOsCpuIdByVideo(u32 cpu)
{
    VIO_INFO_TRACE("enJvqvCpuId = %u", cpu);
    for (const MapRow &row : kCpuMap) {
        if (row.video == cpu) {
            VIO_INFO_TRACE("find osCpuId = %u", row.os);
            return row.os;
        }
    }
    return kOsCpuButt;
}

u32 VIO_GetInputIndexByVideo(u32 inEng) { return MapForward(kInputRuns, inEng, kOsViButt); }
u32 VIO_GetViPortByOsInPort(u32 osIn) { return MapBack(kInputRuns, osIn, VIO_E_IN_ENG_INDEX_BUTT); }
u32 VIO_GetOutputIndexByVideo(u32 outEng) { return MapForward(kOutputRuns, outEng, kOsVoButt); }
u32 VIO_GetOsPortTypeByVideo(u32 type) { return type <= 2 ? type : 0; }
u32 VIO_GetOsTestBarByVideo(u32 bar) { return bar <= 19 ? bar : 19; }
u32 VIO_GetOsColorSpaceByVideo(u32 space) { return space <= 2 ? space : 2; }
u32 VIO_GetOsMoveEPTZ(u32 move) { return move <= 8 ? move : 9; }
u32 VIO_GetOsOutputDisplayMode(u32 mode) { return mode <= 2 ? mode : 3; }

u32 VIO_GetInputCpuId(u32 inEng, CpuIdArrMgr *out, u32 isMasterDec)
{
    if (out == nullptr) {
        VIO_NULL_TRACE("cpuIdArrMgr");
        return JVQV_ERR;
    }
    if (inEng >= VIO_E_IN_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("inEngIndex", inEng, "VIO_E_IN_ENG_INDEX_BUTT");
        return JVQV_ERR;
    }
    VIO_INFO_TRACE("inEng[%u] isMasterDec[%u]", inEng, isMasterDec);
    return QueryChipIdByPort(true, inEng, out);
}

u32 VIO_GetPhyOutputCpuId(u32 outEng, u32 *cpuId, u32 *isSpecialOutput)
{
    if (cpuId == nullptr || isSpecialOutput == nullptr) {
        VIO_NULL_TRACE(cpuId == nullptr ? "cpuId" : "isSpecialOutput");
        return JVQV_ERR;
    }
    if (outEng > kPhyOutputLast) {
        VIO_LIMIT_TRACE("outEngNo", outEng, "VIO_E_OUT_ENG_8 + 1");
        return JVQV_ERR;
    }
    CpuIdArrMgr cpus{};
    const u32 ret = QueryChipIdByPort(false, outEng, &cpus);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", ret, outEng);
        return JVQV_ERR;
    }
    *cpuId = cpus.cpuId[0];
    return JVQV_OK;
}

u32 VIO_GetOutputCpuIdWithInput(const CpuIdArrMgr *inCpus, u32 outEng, u32 *outCpu, u32 *special, u32 isMasterDec)
{
    (void)VIO_LogicCtrlViGetDoubleScreen();
    return JVQV_GetOutCpuIdWithInCpuId(inCpus, outEng, isMasterDec, outCpu, special);
}

u32 VIO_SetViConfig(u32 inEng, const VIO_S_VI_CFG *cfg)
{
    if (cfg == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return JVQV_ERR;
    }
    if (inEng >= VIO_E_IN_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("enVideoPort", inEng, "VIO_E_IN_ENG_INDEX_BUTT");
        return JVQV_ERR;
    }
    if (cfg->bDecInEngine != 0) {
        const u32 imgType = VioSeamsInUse()->adapter.stmDecGetImageType(cfg->udwStreamNo);
        if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
            VIO_LIMIT_TRACE("imgType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
            return VIO_ERR;
        }
        inEng = VioSeamsInUse()->logic.inEngCtrlGetEngineNoByImgType(imgType);
        VIO_INFO_TRACE("udwStreamNo = %u udwImgType=%u decEngNo=%u", cfg->udwStreamNo, imgType, inEng);
    }
    tagOS_S_VI_PARAM os;
    std::memset(&os, 0, sizeof(os));
    const u32 osPort = VIO_GetInputIndexByVideo(inEng);
    FillViRecord(cfg, osPort, &os);
    TraceViRecord(&os);
    VIO_TestDotAdd(100);
    VIO_INFO_TRACE("stOSViParam.enViNodeType=%d, stOSViParam.enViPortType=%d", static_cast<int>(os.enViNodeType),
                   static_cast<int>(os.enViPortType));
    const u32 r = VioSeamsInUse()->os.osSetViConfig(osPort, &os);
    if (r == 0 || os.bEnable == 0) {
        VIO_TestDotAdd(102);
        return JVQV_OK;
    }
    const BVM_VideoFormat &f = os.format;
    char text[VIO_LOG_TEXT_LEN];
    std::snprintf(text, sizeof(text),
                  "OS_SetViConfig ERROR! [Port:%u] [Enable:%u] [BarID:%u] [PortT:%u] [ImgNo:%u] [Depth:%u] "
                  "[Format:%u][Mode:%u] [Status:%u] [PSF:%u] [Inter:%u] [Fr:%u] [Pixel:%u] [W:%u] [H:%u][X:%u] "
                  "[Y:%u] [Mirror:%u] [Cpu:%u] [mpLN:%u] [CD:%d] [CS:%d] [CG:%d] [DR:%d]",
                  osPort, os.bEnable, os.enBarID, os.enViPortType, os.ImgNo, f.depth, f.imgFormat, f.mode, f.status,
                  f.stPixel.psf, f.stPixel.interlaced, f.stPixel.frameRate, f.stPixel.pixelFormat, f.stPixel.width, f.stPixel.height, os.testPic.x, os.testPic.y,
                  os.bMirror, os.ulCpuId, f.mipiLaneNum, static_cast<int>(f.stPixel.colorDepth),
                  static_cast<int>(f.stPixel.colorSpace), static_cast<int>(f.stPixel.colorGamut), static_cast<int>(f.stPixel.dynamicRange));
    VIO_ERR_TRACE("%s", text);
    if (r == kMscSyncBroken && os.ulCpuId != JVQV_GetLocalCpuId()) {
        VIO_TestDotAdd(72);
        VIO_ERR_TRACE("OS_SetViConfig failed! MSC sync abnormal! ret[%d]", static_cast<int>(r));
        return JVQV_OK;
    }
    VIO_DBG_ERR("%s", text);
    VIO_TestDotAdd(101);
    return JVQV_ERR;
}

u32 VIO_SetVoConfig(u32 outEng, const VIO_S_VO_CFG *cfg)
{
    if (cfg == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return JVQV_ERR;
    }
    if (outEng >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("enVideoPort", outEng, "VIO_E_OUT_ENG_INDEX_BUTT");
        return JVQV_ERR;
    }
    tagOS_S_VO_PARAM os;
    std::memset(&os, 0, sizeof(os));
    VIO_TestDotAdd(104);
    FillVoHead(outEng, cfg, &os);
    if (cfg->udwCpuId == JVQV_INVALID_U32) {
        VIO_INFO_TRACE("OsOutPort[%d]' CpuId is BUTT[%d], no need to set", static_cast<int>(os.voPort),
                       static_cast<int>(cfg->udwCpuId));
        return JVQV_OK;
    }
    if (cfg->ulSubPicNum >= VIO_VO_SUBPIC_NUM) {
        VIO_LIMIT_TRACE("ulSubPicNum", cfg->ulSubPicNum, "40");
        return JVQV_ERR;
    }
    for (u32 i = 0; i < cfg->ulSubPicNum; i++) {
        FillSubImg(cfg->astSubPic[i], os.aSubImg[i]);
        VIO_INFO_TRACE("OsOutPort[%d].subImg[%d]: OsCpuId[%d], VideoCpuId[%d], ViPort[%d], usingGPU[%d] "
                       "usingMEMC[%d].",
                       static_cast<int>(os.voPort), static_cast<int>(i), static_cast<int>(os.aSubImg[i].reserved1[0]),
                       static_cast<int>(cfg->astSubPic[i].udwCpuId), static_cast<int>(os.aSubImg[i].viPort),
                       os.aSubImg[i].gpu, os.aSubImg[i].memc);
    }
    const BVM_VideoFormat &f = os.format;
    if (os.bEnable == 0) {
        VIO_INFO_TRACE("VO config: [port:%u] [enable:%u] [ImgNo:%u] [ulCpuId:%u] [bVideoOnTop:%u]", os.voPort,
                       os.bEnable, os.ImgNo, os.ulCpuId, os.videoOnTop);
    } else {
        VIO_INFO_TRACE("VO config: [port:%u] [enable:%u] [ImgNo:%u] [PortType:%d] [NodeType:%d] [bFull:%u] "
                       "[Status:%u][Mode:%u] [ColorFmt:%u] [bInter:%u] [PSF:%u] [Pixel:%u] [W:%u] [H:%d] [Fr:%u] "
                       "[Follow:%u]",
                       os.voPort, os.bEnable, os.ImgNo, static_cast<int>(os.enVoPortType),
                       static_cast<int>(os.enVoNodeType), os.bFull, f.status, f.mode, f.imgFormat, f.stPixel.interlaced,
                       f.stPixel.psf, f.stPixel.pixelFormat, f.stPixel.width, static_cast<int>(f.stPixel.height), f.stPixel.frameRate, os.follow);
    }
    VIO_INFO_TRACE("enOsOutPort = %u", os.voPort);
    const u32 r = VioSeamsInUse()->os.osSetVoConfig(os.voPort, &os);
    if (r == 0 || os.bEnable == 0) {
        VIO_TestDotAdd(105);
        return JVQV_OK;
    }
    VIO_ERR_TRACE("OS_SetVoConfig error! [port:%u][ImgNo:%u] [Num:%u] [Type:%u] [Full:%u] [Pixel:%u] [Inter:%u] "
                  "[Fr:%u][W:%u] [H:%u] [Follow:%u] [FolOut:%u] [Magic:%u] [Stack:%d] [Cpu:%d] [CD:%d] [CS:%d] "
                  "[CG:%d] [DR:%d]",
                  os.voPort, os.ImgNo, os.ulSubPicNum, os.enVoPortType, os.bFull, f.stPixel.pixelFormat, f.stPixel.interlaced,
                  f.stPixel.frameRate, f.stPixel.width, f.stPixel.height, os.follow, os.followVoPort, os.MagicNum, os.layerStack,
                  static_cast<int>(os.ulCpuId), static_cast<int>(f.stPixel.colorDepth), static_cast<int>(f.stPixel.colorSpace),
                  static_cast<int>(f.stPixel.colorGamut), static_cast<int>(f.stPixel.dynamicRange));
    if (r == kMscSyncBroken && os.ulCpuId != JVQV_GetLocalCpuId()) {
        VIO_TestDotAdd(99);
        VIO_ERR_TRACE("OS_SetVoConfig failed! MSC sync abnormal!");
        return JVQV_OK;
    }
    VIO_DBG_ERR("[port:%u][ImgNo:%u,SPN:%u,Type:%u,bFu:%u,Pix:%u,Inter:%u,Fr:%u,W:%u,H:%u,bFol:%u,FO:%u,MgcN:%u,"
                "Stack:%d,Cpu:%d,CD:%d,CS:%d,CG:%d,DR:%d",
                os.voPort, os.ImgNo, os.ulSubPicNum, os.enVoPortType, os.bFull, f.stPixel.pixelFormat, f.stPixel.interlaced,
                f.stPixel.frameRate, f.stPixel.width, f.stPixel.height, os.follow, os.followVoPort, os.MagicNum, os.layerStack,
                static_cast<int>(os.ulCpuId), static_cast<int>(f.stPixel.colorDepth), static_cast<int>(f.stPixel.colorSpace),
                static_cast<int>(f.stPixel.colorGamut), static_cast<int>(f.stPixel.dynamicRange));
    VIO_TestDotAdd(103);
    return JVQV_ERR;
}

void VIO_EnableOSConfig(void)
{
    const u32 cnt = ++g_ulEnableOSCfgCnt;
    VIO_INFO_TRACE("VIO_EnableOSConfig Now!Cnt[%u]", cnt);
    VIO_DebugLog(__func__, __LINE__, "INFO: VIO_EnableOSConfig Now!Cnt[%u]", cnt);
    VIO_TestDotAdd(106);
    const u32 t0 = VioSeamsInUse()->clock.clockMs();
    const u32 r = VioSeamsInUse()->os.osEnableConfig();
    const u32 t1 = VioSeamsInUse()->clock.clockMs();
    const u32 cost = t0 > t1 ? t1 - 1 - t0 : t1 - t0;
    VIO_INFO_TRACE("InTime[%u], OutTime[%u], Cost[%u], Cnt[%u].", t0, t1, cost, cnt);
    VIO_DebugLog(__func__, __LINE__, "INFO: InTime[%u], OutTime[%u], Cost[%u], Cnt[%u].", t0, t1, cost, cnt);
    if (cost > kSlowCommitMs) {
        VIO_DebugLog(__func__, __LINE__, "WARNING: InTime[%u], OutTime[%u], Cost[%u], Cnt[%u].", t0, t1, cost, cnt);
    }
    if (r != 0) {
        VIO_DBG_ERR("OS_EnableConfig error!Cnt[%u].", cnt);
        VIO_TestDotAdd(107);
    } else {
        VIO_TestDotAdd(108);
    }
}

u32 VIO_GetEnableOSCfgCnt(void)
{
    return g_ulEnableOSCfgCnt;
}

u32 VIO_VoNotifyWindowDestroyed(u32 outEng, u64 window)
{
    if (outEng >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("outEngNo", outEng, "VIO_E_OUT_ENG_INDEX_BUTT");
        return JVQV_ERR;
    }
    if (VioSeamsInUse()->os.osvVoNotifyWindowDestroyed(VIO_GetOutputIndexByVideo(outEng), window) != 0) {
        VIO_ERR_TRACE("OsvVoNotifyWindowDestroyed fail.");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 VIO_SetAntiJitterSwitch(u32 port, u32 status)
{
    if (VioSeamsInUse()->os.osSetDecAntiJitterSwitch(port, status) != 0) {
        VIO_ERR_TRACE("OS_SetDecAntiJitterSwitch fail.");
    }
    return JVQV_OK;
}

}  // extern "C"
