/*
 * Composition operations on an output port's source: copying the layout
 * main control sends into the port's source description, resolving each
 * sub-picture's image type (and the original one of a replaced virtual
 * source), deciding whether a new layout needs re-configuration, and asking
 * the master CPU for an output's analysis link. The engine application's
 * half (combined-picture entries, output settings, output off) lives with
 * the logic execution in vio_logic_exec.cpp.
 */
#include <atomic>

#include "vio_logic_output.h"

namespace {

constexpr u32 kVirtualFirst = 18;
constexpr u32 kVirtualLast = 25;
constexpr u32 kAiLinkPortType = 21;

std::atomic<u32> g_isNotifyMasterCreateAiLink{0};

// The image type of the input port a handle names; 225 for no port.
u32 PortImgType(u64 handle)
{
    return VIO_LogicCtrlViGetImgType(handle < VIO_E_INPUT_INDEX_BUTT ? static_cast<u32>(handle)
                                                                     : VIO_E_INPUT_INDEX_BUTT);
}

u32 OriImgType(const VIO_S_MP_SOURCE &s)
{
    if (s.ucDecFlag == 1 || s.isReplace != 1) {
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    if (s.CapHandle < kVirtualFirst || s.CapHandle > kVirtualLast) {
        VIO_DBG_ERR("isReplace[%u] isDec[%u] oriHandle[0x%x] is invalid.", s.isReplace, s.isDec, s.oriHandle);
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    const u32 ori = s.isDec == 1 ? VIO_LogicCtrlCheckDecHandleExist(s.oriHandle) : PortImgType(s.oriHandle);
    if (ori >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_DBG_ERR("Invalid img type %u, input Engine is %u.", ori, s.oriHandle);
    }
    VIO_INFO_TRACE("DecFlag[%u] CapHandle[0x%llx] SubImgType[%u] isReplace[%u] isDec[%u] oriHandle[0x%x] "
                   "oriImgType[%u].",
                   static_cast<unsigned>(s.ucDecFlag), static_cast<unsigned long long>(s.CapHandle),
                   PortImgType(s.CapHandle), s.isReplace, s.isDec, s.oriHandle, ori);
    return ori;
}

bool SameLayout(const VioVoSrcDesc &d, const VIO_S_VO_MULTIPIC &p)
{
    return d.bMpSrcSetByMC == p.bMpSrcSetByMC && d.SubPicNum == p.udwMPicNum && d.udwMPicMode == p.udwMPicMode &&
           d.udwSubPicMode == p.udwSubPicMode && d.udwAdpMode == p.udwAdpMode &&
           std::memcmp(d.astSubPicSrc, p.astMpSource, sizeof(p.astMpSource)) == 0;
}

bool SendAiLinkMsg(u16 msgId)
{
    TagJvqvSmsg rec{};
    rec.routeWord = VIO_SERVICE_WORD_ONE;
    rec.usMsgID = msgId;
    const u32 from = JVQV_GetLocalCpuId();
    const u32 to = JVQV_GetMasterCpuId();
    const u32 ret = JVQV_SendMsg(from, TASKIDX_VIO, to, TASKIDX_VCTL, &rec);
    VIO_INFO_TRACE("send from_cpu=%d to_cpu=%d ret=%#x", static_cast<int>(from), static_cast<int>(to), ret);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg[%u] fail, ret[%d]", static_cast<unsigned>(msgId), static_cast<int>(ret));
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

u32 VIO_LogicCtrlCopyToVoSrcInfo(const VIO_S_VO_MULTIPIC *mp, VioVoSrcDesc *desc)
{
    if (mp == nullptr || desc == nullptr) {
        VIO_ERR_TRACE("invalid param");
        return VIO_ERR;
    }
    if (mp->udwMPicMode >= VIO_E_CB_BUTT) {
        VIO_LIMIT_TRACE("pstMpInfo->udwMPicMode", mp->udwMPicMode, "VIO_E_CB_BUTT");
        return VIO_ERR;
    }
    if (mp->udwMPicMode == VIO_E_CB_PIP) {
        if (mp->udwSubPicMode >= VIO_E_SUBPIC_BUTT) {
            VIO_LIMIT_TRACE("pstMpInfo->udwSubPicMode", mp->udwSubPicMode, "VIO_E_SUBPIC_BUTT");
            return VIO_ERR;
        }
        if (mp->udwSubPicMode == VIO_E_SUBPIC_CANCEL) {
            VIO_ERR_TRACE("PIP mode, subpic mode is VIO_E_SUBPIC_CANCEL.");
            return VIO_ERR;
        }
    }
    const u32 n = mp->bMpSrcSetByMC == 1 ? mp->udwMPicNum : VIO_PicCalcGetSubNumBySplitMode(mp->udwMPicMode);
    if (n >= VIO_SPLIT_MODE_BAD_COUNT) {
        VIO_ERR_TRACE("invalid subpic Num %u.", n);
        return VIO_ERR;
    }
    desc->adaptMode = mp->udwAdpMode;
    desc->udwAdpMode = mp->udwAdpMode;
    desc->srcSet = 1;
    desc->bMpSrcSetByMC = mp->bMpSrcSetByMC;
    desc->udwMPicMode = mp->udwMPicMode;
    desc->udwSubPicMode = mp->udwSubPicMode;
    desc->SubPicNum = n;
    desc->udwEdgeFlg = mp->udwEdgeFlg;
    desc->udwAddEdgeSubImgNo = mp->udwAddEdgeSubImgNo;
    static_assert(sizeof(desc->astSubPicSrc) >= sizeof(mp->astMpSource), "the 26 sources fit the 29 entries");
    std::memcpy(desc->astSubPicSrc, mp->astMpSource, sizeof(mp->astMpSource));
    for (u32 i = 0; i < n; i++) {
        GetVoSrcImgType(i < VIO_MP_SOURCE_NUM ? &mp->astMpSource[i] : nullptr, desc, i);
    }
    return VIO_OK;
}

void GetVoSrcImgType(const VIO_S_MP_SOURCE *s, VioVoSrcDesc *desc, u32 i)
{
    if (desc == nullptr || i >= VIO_SUBPIC_SLOTS) {
        return;
    }
    // A sub-picture past the message's sources has no source to read.
    if (s == nullptr) {
        desc->subImgType[i] = VIO_E_IMAGE_TYPE_BUTT;
        desc->oriImgType[i] = VIO_E_IMAGE_TYPE_BUTT;
        return;
    }
    u32 imgType = VIO_E_IMAGE_TYPE_BUTT;
    if (s->ucDecFlag == 1) {
        imgType = VioGetImgTypeByDecStmNo(s->sourcePort);
        VIO_INFO_TRACE("decStmNo=%d, imgType=%u", static_cast<int>(s->sourcePort), imgType);
        if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
            VIO_DBG_ERR("Invalid img type %u, input Engine is %llu.", imgType,
                        static_cast<unsigned long long>(s->CapHandle));
            desc->srcValid = 0;
        } else {
            const VioImage *img = VIO_LogicCtrlGetImage(imgType);
            if (img != nullptr && img->Enable == 0) {
                desc->srcValid = 0;
            }
        }
    } else {
        imgType = PortImgType(s->CapHandle);
        if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
            VIO_DBG_ERR("Invalid img type %u, input Engine is %llu.", imgType,
                        static_cast<unsigned long long>(s->CapHandle));
        }
    }
    desc->subImgType[i] = imgType < VIO_E_IMAGE_TYPE_BUTT ? imgType : VIO_E_IMAGE_TYPE_BUTT;
    desc->oriImgType[i] = OriImgType(*s);
}

u32 VIO_LogicCtrlJudgeIfReConfigVoSrc(u32 voPort, const VIO_S_VO_MULTIPIC *p)
{
    if (p == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return VIO_ERR;
    }
    const VioVoInfo *vo = VIO_LogicCtrlGetVoInfoPtr(voPort);
    if (vo == nullptr) {
        VIO_NULL_TRACE("pstVoInfo");
        return VIO_ERR;
    }
    const VioVoSrcDesc &d = vo->VoSrcInfo;
    if (d.srcValid == 0) {
        return 0;
    }
    VIO_INFO_TRACE("target udwCapHandle[%llu] src udwCapHandle[%llu] corlorSpace[%u]",
                   static_cast<unsigned long long>(p->astMpSource[0].CapHandle),
                   static_cast<unsigned long long>(d.astSubPicSrc[0].CapHandle), p->astMpSource[0].ColorSpace);
    if (!SameLayout(d, *p)) {
        return 0;
    }
    if (p->udwMPicNum >= VIO_E_SUB_PIC_NUM_BUTT) {
        VIO_LIMIT_TRACE("pstParam->udwMPicNum", p->udwMPicNum, "VIO_E_SUB_PIC_NUM_BUTT");
        return VIO_ERR;
    }
    if (p->udwMPicNum == 0) {
        return VIO_ERR;
    }
    const u32 n = p->udwMPicNum < VIO_MP_SOURCE_NUM ? p->udwMPicNum : VIO_MP_SOURCE_NUM;
    for (u32 i = 0; i < n; i++) {
        if (p->astMpSource[i].mouseDelayTime != 0 && p->setByRemCtrl != 1) {
            return 0;
        }
    }
    return VIO_ERR;
}

void NotifyMasterCreateOrDeleteAiLink(u32 viPort, u32 subPicNum)
{
    VIO_INFO_TRACE("viPort=%u subPicNum=%u", viPort, subPicNum);
    if (subPicNum == 0) {
        if (g_isNotifyMasterCreateAiLink.load() != 0 && SendAiLinkMsg(VIDEO_NOTIFY_MASTER_DELETE_AI_LINK)) {
            g_isNotifyMasterCreateAiLink = 0;
        }
        return;
    }
    if (JVQV_GetViPortType(viPort) == kAiLinkPortType && SendAiLinkMsg(VIDEO_NOTIFY_MASTER_CREATE_AI_LINK)) {
        g_isNotifyMasterCreateAiLink = 1;
    }
}

u32 VioAiLinkNotified(void)
{
    return g_isNotifyMasterCreateAiLink.load();
}

void VIO_LogicCtrlSetVoParamPrintInputParam(u32 voPort, const VIO_S_OUTPUT_SET *p)
{
    if (p == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return;
    }
#define VIO_VO_PARAM_TEXT                                                                                     \
    "Vo[%u: isMainOutPort-%u, bEnable-%u, Format-%u, FR-%u, Adapt-%u, PortMode-%u, Layer-%d, ColorD-%d, " \
    "colorS-%d, colorG-%d, dynamicR-%d]."
#define VIO_VO_PARAM_ARGS                                                                                          \
    voPort, p->isMainOutPort, p->bEnable, static_cast<unsigned>(p->ucFormat), static_cast<unsigned>(p->ucFramerate), \
        static_cast<unsigned>(p->uwAdaptMode), p->udwPortMode, static_cast<int>(p->lLayerStack),                  \
        static_cast<int>(p->udwColorDepth), static_cast<int>(p->colorSpace), static_cast<int>(p->colorGamut),     \
        static_cast<int>(p->dynamicRange)
    VIO_INFO_TRACE(VIO_VO_PARAM_TEXT, VIO_VO_PARAM_ARGS);
    VIO_LOG_INFO(VIO_VO_PARAM_TEXT, VIO_VO_PARAM_ARGS);
#undef VIO_VO_PARAM_ARGS
#undef VIO_VO_PARAM_TEXT
}

void VIO_LogicCtrlCopyEncFormat(VIO_S_ENC_FORMAT *dst, const VIO_S_ENC_FORMAT *inEncInfo)
{
    if (inEncInfo == nullptr || dst == nullptr) {
        VIO_NULL_TRACE(inEncInfo == nullptr ? "inEncInfo" : "dst");
        return;
    }
    std::memcpy(dst, inEncInfo, sizeof(*dst));
}

}  // extern "C"
