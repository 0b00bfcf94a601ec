/*
 * Output ports: their parameters (SET_VO_PARAM) and what they show
 * (SET_VO_SRC), the wallpaper rate that follows the main output, and the
 * remote mouse that follows a capture handle across outputs 0 and 1. Each
 * change is written into the port and image records and ends in an
 * execution of the logic (vio_logic_exec.cpp): at once for the ports that need it,
 * else deferred to the second logic tick.
 */
#include "vio_logic_dec.h"
#include "vio_logic_output.h"
#include "vio_logic_request.h"
#include "vio_mouse.h"

namespace {

constexpr u32 kFormatBySize = 135;
constexpr u32 kPhysicLast = 7;
constexpr u32 kWebCap0 = 10;
constexpr u32 kWebCap1 = 11;
constexpr u32 kCloseNowFirst = 27;
constexpr u32 kCloseNowLast = 51;
constexpr u32 kAiOutFirst = 12;
constexpr u32 kAiOutLast = 16;
constexpr u64 kErrNoVoPort = 0x40400000008ull;
constexpr u64 kErrBadMPicMode = 0x40400000022ull;

// Where the further output settings sit in the record's last 312 bytes.
constexpr size_t kAspectAt = 0;
constexpr size_t kDisplayAt = 4;
constexpr size_t kTailWordAt = 296;
constexpr size_t kTailWord64At = 304;
static_assert(kTailWord64At + sizeof(u64) <= sizeof(VIO_S_OUTPUT_SET::reserved), "the tail words fit the record");
// The word after udwOutMode in the multi-picture header.
constexpr size_t kOutModeWordAt = 0;

template <typename T>
T Read(const u8 *bytes, size_t at)
{
    T v;
    std::memcpy(&v, bytes + at, sizeof(v));
    return v;
}

u32 AspectRatioMode(u32 mode)
{
    if (mode < VIO_ASPECT_RATIO_MODE_NUM) {
        return mode;
    }
    VIO_LOG_ERR("Invaild JVQ_V_ASPECT_RATIO_MODE[%d] ", static_cast<int>(mode));
    return 0;
}

void CopyParam(VioVoInfo &vo, const VIO_S_OUTPUT_SET &p, u32 format, u16 w, u16 h)
{
    VIO_INFO_TRACE("pstVoInfo colorSpace[%d], pstParam colorSpace[%d]", static_cast<int>(vo.colorSpace),
                   static_cast<int>(p.colorSpace));
    vo.settings = p;
    vo.Enable = p.bEnable;
    vo.bInterleave = p.bInterleave;
    vo.frameRate = p.ucFramerate;
    vo.format = format;
    vo.width = w;
    vo.height = h;
    vo.reqFormat = p.ucFormat;
    vo.portMode = p.udwPortMode;
    vo.adaptMode = p.uwAdaptMode;
    vo.colorDepth = p.udwColorDepth;
    vo.bFollowOut = p.bFollowOut;
    vo.ulFollowVo = p.ulFollowVo;
    vo.lLayerStack = p.lLayerStack;
    vo.portStatus = p.portStatus;
    vo.colorSpace = p.colorSpace;
    vo.colorGamut = p.colorGamut;
    vo.dynamicRange = p.dynamicRange;
    vo.aspectRatioMode = AspectRatioMode(Read<u32>(p.reserved, kAspectAt));
    for (u32 i = 0; i < 4; i++) {
        vo.display[i] = Read<u32>(p.reserved, kDisplayAt + 4 * i);
    }
    vo.tailWord = Read<u32>(p.reserved, kTailWordAt);
    vo.tailWord64 = Read<u64>(p.reserved, kTailWord64At);
}

u32 WallpaperRate(u32 outRate)
{
    switch (outRate) {
    case 25:
    case 50:
        return 25;
    case 30:
    case 60:
        return 30;
    default:
        VIO_ERR_TRACE("pstParam->ucFramerate[%d] err! ", static_cast<int>(outRate));
        return 30;
    }
}

void TraceSource(u32 port, const VIO_S_VO_MULTIPIC &p)
{
    VIO_INFO_TRACE("Vo[%d: bMpSrcSetByMC:%d MPicMode-%u, SubPicNum-%u SubPicMode-%u, RealTime-%u, EdgeFlg-%u, "
                   "AdpMode-%u, OutMode-%u.",
                   static_cast<int>(port), static_cast<int>(p.bMpSrcSetByMC), p.udwMPicMode, p.udwMPicNum,
                   p.udwSubPicMode, p.udwIsRealTime, p.udwEdgeFlg, p.udwAdpMode, p.udwOutMode);
    VIO_DebugLog(__func__, __LINE__,
                 "INFO: SetVoSrc Vo[%d bMp-%d MPMode-%u SubPN-%u SubPM-%u RealT-%u EdgeF-%u AdpMode-%u OutMode-%u",
                 static_cast<int>(port), static_cast<int>(p.bMpSrcSetByMC), p.udwMPicMode, p.udwMPicNum,
                 p.udwSubPicMode, p.udwIsRealTime, p.udwEdgeFlg, p.udwAdpMode, p.udwOutMode);
}

// The image's copy of the port's new source.
void TakeSource(VioImage &img, const VioVoInfo &vo, const VIO_S_VO_MULTIPIC &p)
{
    const VioVoSrcDesc &d = vo.VoSrcInfo;
    img.Enable = p.udwMPicNum != 0 ? 1 : 0;
    img.bMpSrcSetByMC = p.bMpSrcSetByMC;
    img.adaptMode = vo.adaptMode;
    img.combAdaptMode = d.udwAdpMode;
    img.VoSrcInfo.MPicMode = d.udwMPicMode;
    img.VoSrcInfo.SubPicMode = d.udwSubPicMode;
    img.VoSrcInfo.SubPicNum = d.SubPicNum;
    img.VoSrcInfo.edgeFlag = d.udwEdgeFlg;
    img.VoSrcInfo.edgeSubImgNo = d.udwAddEdgeSubImgNo;
    img.setByRemCtrl = p.setByRemCtrl;
    img.displayWord64 = vo.tailWord64;
}

}  // namespace

extern "C" {

u32 VIO_LogicCtrlSetVoParam(u32 port, const VIO_S_OUTPUT_SET *p)
{
    if (p == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return VIO_ERR;
    }
    if (port >= VIO_E_OUTPUT_INDEX_BUTT) {
        VIO_LIMIT_TRACE("udwPort", port, "VIO_E_OUTPUT_INDEX_BUTT");
        return VIO_ERR;
    }
    VIO_LogicCtrlSetVoParamPrintInputParam(port, p);
    u16 w = 0;
    u16 h = 0;
    if (p->ucFormat == kFormatBySize) {
        w = static_cast<u16>(p->udwWidth);
        h = static_cast<u16>(p->udwHeight);
    } else {
        const u32 r = VIO_GetWHByFormat(p->ucFormat, &w, &h);
        if (r != VIO_OK) {
            VIO_LOG_ERR("Err[%d] to get VideoInfo of Pixel[%u].", static_cast<int>(r), static_cast<unsigned>(p->ucFormat));
            JVQV_TRACE(JVQV_TRACE_ERROR, "Err[%d] to get VideoInfo of Pixel[%u].", static_cast<int>(r),
                       static_cast<unsigned>(p->ucFormat));
            return VIO_ERR;
        }
    }
    VioVoInfo *vo = VIO_LogicCtrlGetVoInfoPtr(port);
    if (vo == nullptr) {
        VIO_ERR_TRACE("get VoPort info fail.[%s]", VIO_ErrPrint(kErrNoVoPort));
        VIO_LOG_ERR("get VoPort info fail.[%s]", VIO_ErrPrint(kErrNoVoPort));
        return VIO_ERR;
    }
    VIO_SetWallpaperOutputFrameRate(p, vo);
    CopyParam(*vo, *p, p->ucFormat, w, h);
    VIO_INFO_TRACE("config params of Vo(%u).", port);
    VIO_LogicCtrlConfigVoImgInfo(port, vo);
    VIO_INFO_TRACE("config image-info of Vo(%u).", port);
    if (port <= kPhysicLast) {
        VIO_INFO_TRACE("colorSpace[%u][%u]", p->colorSpace, vo->colorSpace);
        const VioOutEngOutputInfo info{ w, h, p->ucFramerate, p->uwAdaptMode, static_cast<u8>(p->udwColorDepth),
                                        static_cast<u8>(p->colorSpace) };
        const u32 r = VIO_OutEngCtrlSetParam(port, &info);
        if (r != 0) {
            VIO_LOG_ERR("Err[%d] to set out engine[%u] params, Pixel[%u], Fr[%u], AdpMode[%u].", static_cast<int>(r),
                        port, static_cast<unsigned>(p->ucFormat), static_cast<unsigned>(p->ucFramerate),
                        static_cast<unsigned>(p->uwAdaptMode));
            return VIO_ERR;
        }
        VioLogicCtrlSetLogicExecuteDelay();
        return VIO_OK;
    }
    const bool closeNow = (p->bEnable == 0 && (port == kWebCap0 || port == kWebCap1)) ||
                          (port >= kCloseNowFirst && port <= kCloseNowLast);
    if (closeNow) {
        VIO_INFO_TRACE("Close udwPort[%u], set logic execute.", port);
        VioLogicCtrlSetLogicExecute();
    } else {
        VioLogicCtrlSetLogicExecuteDelay();
    }
    return VIO_OK;
}

void VIO_SetWallpaperOutputFrameRate(const VIO_S_OUTPUT_SET *p, const VioVoInfo *vo)
{
    if (p == nullptr || vo == nullptr) {
        VIO_NULL_TRACE(p == nullptr ? "pstParam" : "pstVoInfo");
        return;
    }
    if (p->isMainOutPort != 1 || p->ucFramerate == vo->frameRate) {
        return;
    }
    VIO_LogicCtrlSetWallpaperOutputFrameRate(p->ucFramerate);
    const u32 rate = WallpaperRate(p->ucFramerate);
    if (VioSeamsInUse()->adapter.setWallpaperOutputFrameRate(rate) != JVQV_OK) {
        VIO_DebugLog(__func__, __LINE__, "ERROR: Set Wallpaper Output FrameRate err! newFrameRate(%d)",
                     static_cast<int>(rate));
        VIO_LOG_ERR("Set Wallpaper Output FrameRate err! newFrameRate(%d)", static_cast<int>(rate));
        return;
    }
    VIO_SetWallPaperInputPortFrameRate(VIO_WALLPAPER_LEFT, rate);
    VIO_SetWallPaperInputPortFrameRate(VIO_WALLPAPER_RIGHT, rate);
}

u32 VIO_LogicCtrlSetVoSrc(u32 port, VIO_S_VO_MULTIPIC *p)
{
    if (p == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return VIO_ERR;
    }
    if (port >= VIO_E_OUTPUT_INDEX_BUTT) {
        VIO_LIMIT_TRACE("udwPort", port, "VIO_E_OUTPUT_INDEX_BUTT");
        return VIO_ERR;
    }
    VIO_INFO_TRACE("Vo[%u] udwCapHandle[%llu].", port, static_cast<unsigned long long>(p->astMpSource[0].CapHandle));
    VioVoInfo *vo = VIO_LogicCtrlGetVoInfoPtr(port);
    if (vo->Enable == 0) {
        VIO_DBG_ERR("Vo[%u] is not enabled.", port);
        return VIO_ERR;
    }
    if (VIO_LogicCtrlJudgeIfReConfigVoSrc(port, p) != 0) {
        VIO_INFO_TRACE("Re-config Vo[%u] src.", port);
        return VIO_OK;
    }
    p->udwIsRealTime = 1;
    TraceSource(port, *p);
    const u32 count = p->bMpSrcSetByMC == 1 ? p->udwMPicNum : VIO_PicCalcGetSubNumBySplitMode(p->udwMPicMode);
    const u32 shown = count < VIO_MP_SOURCE_NUM ? count : VIO_MP_SOURCE_NUM;
    for (u32 i = 0; i < shown; i++) {
        const VIO_S_MP_SOURCE &s = p->astMpSource[i];
        VIO_INFO_TRACE("Subpic[%u: CapHandle-%llu, DecFlag-%u] streamType:%u, IsFreeze:%u, decStmNo=%d, colorSpace=%u",
                       i, static_cast<unsigned long long>(s.CapHandle), static_cast<unsigned>(s.ucDecFlag),
                       static_cast<unsigned>(s.MainOrAuxFlag), s.bIsNeedFreeze, static_cast<int>(s.sourcePort),
                       s.ColorSpace);
    }
    vo->VoSrcInfo.srcValid = 1;
    const u32 copied = VIO_LogicCtrlCopyToVoSrcInfo(p, &vo->VoSrcInfo);
    if (copied != VIO_OK) {
        VIO_ERR_TRACE("Failed[%d] to copy to VoSrc-Info.", static_cast<int>(copied));
        return VIO_ERR;
    }
    VIO_INFO_TRACE("config comb-image of vo(%u).", port);
    const u32 imgType = VIO_LogicCtrlVoGetImgType(port);
    VioImage *img = VIO_LogicCtrlGetImage(imgType);
    if (img == nullptr) {
        VIO_NULL_TRACE("pstImgInfo");
        return VIO_ERR;
    }
    VIO_INFO_TRACE("udwPort[%u] outImgType[%u]", port, imgType);
    TakeSource(*img, *vo, *p);
    const u32 n = img->VoSrcInfo.SubPicNum;
    VIO_INFO_TRACE("udwSubPicNum[%u].", n);
    if (n > VIO_SUBPIC_SLOTS) {
        VIO_ERR_TRACE("invalid subpic Num %u.", n);
        return VIO_ERR;
    }
    if (img->VoSrcInfo.MPicMode >= VIO_E_CB_BUTT) {
        VIO_DBG_ERR("MPicMode[%d] is invalid!.[%s]", static_cast<int>(img->VoSrcInfo.MPicMode),
                    VIO_ErrPrint(kErrBadMPicMode));
        return VIO_ERR;
    }
    if (VIO_LogicCtrlSetSubImgInfo(n, img, vo, img->VoSrcInfo.astSubPicSrc) != 0) {
        VIO_DBG_ERR("VIO_LogicCtrlSetSubImgInfo return err, outPort[%u], SubPicNum[%d]", port, static_cast<int>(n));
        return 1;
    }
    const u32 flagged = n < VIO_MP_SOURCE_NUM ? n : VIO_MP_SOURCE_NUM;
    for (u32 i = 0; i < flagged; i++) {
        const VIO_S_MP_SOURCE &s = p->astMpSource[i];
        VioSubPicSrc &e = img->VoSrcInfo.astSubPicSrc[i];
        VIO_S_MP_SOURCE &kept = vo->VoSrcInfo.astSubPicSrc[i];
        e.MainOrAuxFlag = s.MainOrAuxFlag;
        e.mouseIndepFlag = s.mouseIndepFlag;
        e.mouseDelayTime = s.mouseDelayTime;
        e.fastOutput = s.fastOutput;
        e.usingGpu = s.usingGpu;
        e.usingMemc = s.usingMemc;
        kept.MainOrAuxFlag = s.MainOrAuxFlag;
        kept.mouseIndepFlag = s.mouseIndepFlag;
        kept.fastOutput = s.fastOutput;
        kept.usingGpu = s.usingGpu;
        kept.usingMemc = s.usingMemc;
    }
    const u32 sub = VIO_LogicCtrlSetSubPic(port, img, vo);
    if (sub != VIO_OK) {
        VIO_ERR_TRACE("failed[%d] to set sub pic.", static_cast<int>(sub));
        return VIO_ERR;
    }
    if (p->udwMPicNum != 0 && VIO_LogicCtrlSetOutPutCpuId(0, img) != 0) {
        VIO_DBG_ERR("VIO_LogicCtrlSetOutPutCpuId return err, outPort[%u], SubPicNum[%d]", port, static_cast<int>(n));
        return 1;
    }
    if (port >= kAiOutFirst && port <= kAiOutLast) {
        const u32 cap = static_cast<u32>(p->astMpSource[0].CapHandle & 0xFFFFFFFFu);
        VioSetAiPortConnectState(cap, port, n, Read<u32>(p->reserved, kOutModeWordAt));
        NotifyMasterCreateOrDeleteAiLink(cap, p->udwMPicNum);
    }
    VioLogicCtrlSetLogicExecute();
    return VIO_OK;
}

u32 VIO_LogicCtrlSetMouseIndependent(u32 capHandle, u8 flag)
{
    for (u32 port = 0; port <= 1; port++) {
        VioVoInfo *vo = VIO_LogicCtrlGetVoInfoPtr(port);
        if (vo->Enable == 0) {
            VIO_DebugLog(__func__, __LINE__, "WARNING: Vo[%u] is not enabled.", port);
            continue;
        }
        VioImage *img = VIO_LogicCtrlGetImage(VIO_LogicCtrlVoGetImgType(port));
        if (img == nullptr) {
            VIO_NULL_TRACE("imgInfo");
            return VIO_ERR;
        }
        const u32 n = vo->VoSrcInfo.SubPicNum < VIO_SUBPIC_SLOTS ? vo->VoSrcInfo.SubPicNum : VIO_SUBPIC_SLOTS;
        for (u32 i = 0; i < n; i++) {
            if (vo->VoSrcInfo.astSubPicSrc[i].CapHandle != capHandle) {
                continue;
            }
            vo->VoSrcInfo.astSubPicSrc[i].mouseIndepFlag = flag;
            img->VoSrcInfo.astSubPicSrc[i].mouseIndepFlag = flag;
            VIO_INFO_TRACE("Vo[%u] PicNum[%u] set mouse independent %d.", port, i, static_cast<int>(flag));
        }
    }
    VioLogicCtrlSetLogicExecuteDelay();
    return VIO_OK;
}

}  // extern "C"

// ---- the handlers of SET_VO_PARAM and SET_VO_SRC ----

namespace {

// Runs op on a heap record of the right length, releases the record once
// and reports a failure to main control.
template <typename Rec, typename Op>
void HeapRequest(u16 msgId, u16 port, u64 p1, u32 p2, const char *what, Op op)
{
    Rec *rec = static_cast<Rec *>(VioPayload(p1));
    if (rec == nullptr) {
        VIO_NULL_TRACE("pstParam");
        VioReportRequestFailed(msgId, port, VIO_ERR);
        return;
    }
    u32 r = VIO_ERR;
    if (p2 != sizeof(Rec)) {
        VIO_ERR_TRACE("%s length[%u] is invalid.", what, p2);
    } else {
        r = op(*rec);
    }
    VIO_McMntMemFreeMem(__func__, __LINE__, VioPayload(p1));
    if (r != VIO_OK) {
        VioReportRequestFailed(msgId, port, r);
    }
}

}  // namespace

void VIO_m_SetVoParam(u16 sub, u64 p1, u32 p2)
{
    HeapRequest<const VIO_S_OUTPUT_SET>(VIO_E_MSG_SET_VO_PARAM, sub, p1, p2, "output set",
                                        [sub](const VIO_S_OUTPUT_SET &rec) {
        const u32 r = VIO_LogicCtrlSetVoParam(sub, &rec);
        if (r != VIO_OK) {
            VIO_DBG_ERR("Set vo[%u] param ex fail.", static_cast<unsigned>(sub));
        }
        // Display 0 follows output 0 whatever the result.
        if (sub == 0) {
            (void)VioSeamsInUse()->os.osVidSetDispParam(0, rec.udwWidth, rec.udwHeight, rec.ucFramerate);
        }
        return r;
    });
}

void VIO_m_SetVoSrc(u16 sub, u64 p1, u32 p2)
{
    HeapRequest<VIO_S_VO_MULTIPIC>(VIO_E_MSG_SET_VO_SRC, sub, p1, p2, "multi-picture", [sub](VIO_S_VO_MULTIPIC &rec) {
        SetMouseIndependFlag(sub, &rec);
        const u32 r = VIO_LogicCtrlSetVoSrc(sub, &rec);
        if (r != VIO_OK) {
            VIO_DBG_ERR("fail. Port[%d] MC[%d] UI[%d] Mode[%d] Num[%d] Dec[%d] Handle[0x%llx]", static_cast<int>(sub),
                        static_cast<int>(rec.bMpSrcSetByMC), static_cast<int>(rec.bUIPort),
                        static_cast<int>(rec.udwMPicMode), static_cast<int>(rec.udwMPicNum),
                        static_cast<int>(rec.astMpSource[0].ucDecFlag),
                        static_cast<unsigned long long>(rec.astMpSource[0].CapHandle));
        }
        return r;
    });
}
