/*
 * Sub-pictures of an output image and the CPUs that compose it: what feeds
 * each sub-picture (a capture or a decoder handle) and its flags, the
 * rectangles copied from the output port's source, the output's settings
 * copied from its port, and the CPU of the output and of each sub-picture.
 * No layout arithmetic here: the rectangles arrive computed.
 */
#include "vio_logic_output.h"

namespace {

constexpr u32 kSubPicLayer = 2;
constexpr u32 kAiOutFirst = 12;
constexpr u32 kAiOutLast = 16;
constexpr u32 kPhysicLast = 7;
constexpr u32 kDecEngFirst = 62;
constexpr u64 kErrDecPortNotOpen = 0x40400000034ull;

u32 Clamp29(u32 n)
{
    return n < VIO_SUBPIC_SLOTS ? n : VIO_SUBPIC_SLOTS;
}

void TraceHandle(u32 voPort, const VioSubPicSrc &e)
{
    VIO_INFO_TRACE("Get hInputHandlesuccess.(udwPort[%u], ImgType[%u] DecFlag[%u] IsFreeze[%u] mouseIndepFlag[%u])",
                   voPort, e.srcImgType, e.ucDecFlag, e.freeze, e.mouseIndepFlag);
}

}  // namespace

extern "C" {

u32 VIO_LogicCtrlSetSubPic(u32 voPort, VioImage *img, const VioVoInfo *vo)
{
    if (img == nullptr || vo == nullptr) {
        VIO_NULL_TRACE(img == nullptr ? "pstImgInfo" : "pstVoInfo");
        return VIO_ERR;
    }
    const VioVoSrcDesc &desc = vo->VoSrcInfo;
    const u32 n = Clamp29(img->VoSrcInfo.SubPicNum);
    for (u32 i = 0; i < n; i++) {
        VioSubPicSrc &e = img->VoSrcInfo.astSubPicSrc[i];
        const VIO_S_MP_SOURCE &s = desc.astSubPicSrc[i];
        e.ucDecFlag = s.ucDecFlag;
        e.freeze = s.bIsNeedFreeze;
        e.srcImgType = desc.subImgType[i];
        e.oriImgType = desc.oriImgType[i];
        e.isSurface = s.isSurface;
        e.surfaceByte = s.mirror;
        e.surfaceWord = s.word0;
        e.surfaceId = s.surfaceId;
        e.ColorSpace = s.ColorSpace;
        e.fastOutput = s.fastOutput;
        e.usingGpu = s.usingGpu;
        e.usingMemc = s.usingMemc;
        VIO_INFO_TRACE("i:%u, udwImgType:%u, oriImgType:%u", i, e.srcImgType, e.oriImgType);
        if (s.ucDecFlag != 0) {
            e.CapHandle = s.CapHandle;
            e.decStmNo = s.sourcePort;
            e.MainOrAuxFlag = s.MainOrAuxFlag;
            e.mouseIndepFlag = s.mouseIndepFlag;
            e.mouseDelayTime = s.mouseDelayTime;
            const u32 inEng = VioLogicCtrlGetEngNoByStmNo(s.sourcePort);
            if (inEng >= VIO_E_IN_ENG_INDEX_BUTT) {
                VIO_DBG_ERR("Dec port is not open voPort=%u, InEngNo=%u, decStrmNo=%u errInfo[%s]", voPort, inEng,
                            s.sourcePort, VIO_ErrPrint(kErrDecPortNotOpen));
                continue;
            }
            TraceHandle(voPort, e);
            continue;
        }
        const u32 inEng = static_cast<u32>(s.CapHandle & 0xFFFFFFFFu);
        u64 handle = 0;
        if (VIO_InEngCtrlGetInputHandle(inEng, &handle) != VIO_OK) {
            VIO_DBG_ERR("Get input handle fail.(InEngine = %d)", static_cast<int>(inEng));
            continue;
        }
        e.CapHandle = handle;
        TraceHandle(voPort, e);
    }
    return VIO_OK;
}

u32 VIO_LogicCtrlSetSubImgInfo(u32 n, VioImage *img, VioVoInfo *vo, VioSubPicSrc *entries)
{
    if (img == nullptr || vo == nullptr || entries == nullptr) {
        VIO_NULL_TRACE(img == nullptr ? "pstImgInfo" : "pstVoInfo");
        return 1;
    }
    n = Clamp29(n);
    if (img->bMpSrcSetByMC == 1) {
        if (VIO_LogicCtrlSaveMultiPicCoordinateInfo(n, vo, entries) != VIO_OK) {
            VIO_DBG_ERR("Save multipic coordinate info error! SubPicNum:[%u]", n);
            return 1;
        }
        img->VoSrcInfo.SubPicNum = vo->VoSrcInfo.SubPicNum;
        return 0;
    }
    for (u32 i = 0; i < n; i++) {
        VioSubPicSrc &e = entries[i];
        e.dstX = e.dstY = e.dstW = e.dstH = 0;
        e.dstLayer = kSubPicLayer;
        e.bgX = e.bgY = e.bgW = e.bgH = 0;
        e.bgLayer = kSubPicLayer;
    }
    return 0;
}

u32 VIO_LogicCtrlSaveMultiPicCoordinateInfo(u32 n, VioVoInfo *vo, VioSubPicSrc *entries)
{
    if (vo == nullptr || entries == nullptr) {
        VIO_NULL_TRACE(vo == nullptr ? "pVoPortInfo" : "pstSubImgInfo");
        return VIO_ERR;
    }
    n = Clamp29(n);
    for (u32 i = 0; i < n; i++) {
        const VIO_S_MP_SOURCE &s = vo->VoSrcInfo.astSubPicSrc[i];
        VioSubPicSrc &e = entries[i];
        e.dstX = s.DX;
        e.dstY = s.DY;
        e.dstW = s.destWidth;
        e.dstH = s.destHeight;
        e.dstLayer = s.DZ;
        e.bgX = s.BX;
        e.bgY = s.BY;
        e.bgW = s.BWidth;
        e.bgH = s.BHeight;
        e.bgLayer = s.BZ;
        e.decStmNo = s.sourcePort;
        e.tailByte = static_cast<u8>(s.word1 & 0xFFu);
        VIO_INFO_TRACE("X:%u Y:%u Z:%u W:%u H:%u BX:%u BY:%u BZ:%u BW:%u BH:%u", e.dstX, e.dstY, e.dstLayer, e.dstW,
                       e.dstH, e.bgX, e.bgY, e.bgLayer, e.bgW, e.bgH);
    }
    const u32 old = vo->VoSrcInfo.SubPicNum;
    vo->VoSrcInfo.SubPicNum = n;
    VIO_INFO_TRACE("Subpic num, new:%d old:%d", static_cast<int>(n), static_cast<int>(old));
    return VIO_OK;
}

u32 VIO_LogicCtrlGetSubImgCpuIdArr(const VioSubPicSrc *entry, CpuIdArrMgr *cpuArr, u32 *specified)
{
    if (entry == nullptr || cpuArr == nullptr || specified == nullptr) {
        VIO_NULL_TRACE(entry == nullptr ? "subImgInfo" : "cpuIdArr");
        return 1;
    }
    const u32 type = entry->oriImgType < VIO_E_IMAGE_TYPE_BUTT ? entry->oriImgType : entry->srcImgType;
    const VioImage *src = VIO_LogicCtrlGetImage(type);
    if (src == nullptr) {
        VIO_NULL_TRACE("imgInfo");
        return 1;
    }
    *specified = JVQV_GetLocalCpuId();
    const u32 inEng = src->udwEngIdx;
    if (inEng >= VIO_E_IN_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("inEngNo", inEng, "VIO_E_IN_ENG_INDEX_BUTT");
        return 1;
    }
    if (inEng < kDecEngFirst) {
        if (VIO_LogicCtrlGetLocalInputCpuId(inEng, cpuArr) != VIO_OK) {
            VIO_DBG_ERR("[inEngNo:%u] get InCpuId error!", inEng);
            return 1;
        }
    } else {
        *cpuArr = src->cpu;
    }
    VIO_INFO_TRACE("InEngNo[%u] cpuList: %s, specifiedCpuId[%u].", inEng, JVQV_CpuIdToStr(cpuArr), *specified);
    return 0;
}

u32 VIO_LogicCtrlSetOutPutCpuId(u32 isZirAuxEnc, VioImage *img)
{
    if (img == nullptr) {
        VIO_NULL_TRACE("pstImgInfo");
        return 1;
    }
    const VioImage *first = VIO_LogicCtrlGetImage(img->VoSrcInfo.astSubPicSrc[0].srcImgType);
    if (first == nullptr) {
        VIO_NULL_TRACE("imgInfo");
        return 1;
    }
    const u32 inEng = first->udwEngIdx;
    const u32 outEng = img->udwEngIdx;
    if (inEng >= VIO_E_IN_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("inEngNo", inEng, "VIO_E_IN_ENG_INDEX_BUTT");
        return 1;
    }
    if (outEng >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("outEngNo", outEng, "VIO_E_OUT_ENG_INDEX_BUTT");
        return 1;
    }
    if (img->VoSrcInfo.SubPicNum == 0) {
        VIO_NULL_TRACE("subPicNum");
        return 1;
    }
    VIO_INFO_TRACE("inEngNo[%u] OutEngNo[%u] udwImageType[%u].", inEng, outEng, img->ImgType);
    u32 cpu = JVQV_INVALID_U32;
    u32 special = 0;
    if (QueryCpuIdByPort(false, outEng, &cpu) != JVQV_OK) {
        VIO_DBG_ERR("Get cpu id fail, InEngNo[%u] cpuList: %s, OutEngNo[%u].", inEng, JVQV_CpuIdToStr(&first->cpu),
                    outEng);
        return 1;
    }
    if (cpu == JVQV_INVALID_U32) {
        VIO_DBG_ERR("outCpuId is JVQV_CPU_ID_BUTT! OutPort[%u]", outEng);
    }
    img->OutCpuId = cpu;
    VIO_INFO_TRACE("inEngNo[%u] OutEngNo[%u] isZirAuxEnc[%u] outCpuId[%u] isOutSpecialOutput[%u].", inEng, outEng,
                   isZirAuxEnc, cpu, special);
    const u32 n = Clamp29(img->VoSrcInfo.SubPicNum);
    for (u32 i = 0; i < n; i++) {
        VioSubPicSrc &e = img->VoSrcInfo.astSubPicSrc[i];
        const VioImage *src = VIO_LogicCtrlGetImage(e.srcImgType);
        if (src == nullptr) {
            VIO_NULL_TRACE("imgInfo");
            return 1;
        }
        u32 subCpu = JVQV_INVALID_U32;
        if (JVQV_GetOutCpuIdWithInCpuId(&src->cpu, outEng, 0, &subCpu, &special) != JVQV_OK) {
            VIO_DBG_ERR("Get cpu id fail, InEngNo[%u] cpuList: %s, OutEngNo[%u].", src->udwEngIdx,
                        JVQV_CpuIdToStr(&src->cpu), outEng);
            continue;
        }
        CpuIdArrMgr candidates{};
        u32 specified = JVQV_INVALID_U32;
        if (VIO_LogicCtrlGetSubImgCpuIdArr(&e, &candidates, &specified) != 0) {
            VIO_ERR_TRACE("InEngNo[%u] VIO_LogicCtrlGetSubImgCpuIdArr failed, OutEngNo[%u] specifiedCpuId[%u].",
                          src->udwEngIdx, outEng, specified);
            continue;
        }
        e.capCpuId = JVQV_GetInCpuIdWithOutCpuId(&candidates, subCpu, specified);
        if (e.capCpuId == JVQV_INVALID_U32) {
            VIO_DBG_ERR("Get cpu id fail, InEngNo[%u] cpuList: %s, OutEngNo[%u] specifiedCpuId[%u].", src->udwEngIdx,
                        JVQV_CpuIdToStr(&candidates), outEng, specified);
        }
        VIO_INFO_TRACE("outEngNo[%u].subImg[%u]: VideoCpuId[%u] SubInEngNo[%u] specifiedCpuId[%u].", outEng, i,
                       e.capCpuId, src->udwEngIdx, specified);
    }
    img->reserved3 = special;  // isOutSpecialOutput
    return 0;
}

u32 VioGetPhysicOutOrAiOutCpuId(u32 outPort)
{
    u32 cpu = JVQV_INVALID_U32;
    u32 special = 0;
    if (outPort <= kPhysicLast) {
        if (VIO_GetPhyOutputCpuId(outPort, &cpu, &special) != JVQV_OK) {
            VIO_DBG_ERR("VIO_GetPhyOutputCpuId fail, outPort[%u]", outPort);
        }
    } else if (outPort >= kAiOutFirst && outPort <= kAiOutLast) {
        if (QueryCpuIdByPort(false, outPort, &cpu) != JVQV_OK) {
            VIO_DBG_ERR("QueryCpuIdByPort fail, outPort[%u]", outPort);
        }
    }
    VIO_INFO_TRACE("outPort[%u] outCpuId[%u] outSpecialOutput[%u].", outPort, cpu, special);
    return cpu;
}

void VIO_LogicCtrlConfigVoImgInfo(u32 outPort, VioVoInfo *vo)
{
    if (vo == nullptr) {
        VIO_NULL_TRACE("physicVoInfo");
        return;
    }
    if (outPort >= VIO_E_OUTPUT_INDEX_BUTT) {
        VIO_LIMIT_TRACE("outPort", outPort, "VIO_E_OUTPUT_INDEX_BUTT");
        return;
    }
    const u32 imgType = VIO_LogicCtrlVoGetImgType(outPort);
    VioImage *img = VIO_LogicCtrlGetImage(imgType);
    if (img == nullptr) {
        VIO_NULL_TRACE("imgInfo");
        return;
    }
    VIO_INFO_TRACE("outPort[%u] outImgType[%u]", outPort, imgType);
    img->Enable = vo->Enable;
    img->Format = vo->format;
    img->frameRate = vo->frameRate;
    img->width = vo->width;
    img->height = vo->height;
    img->VideoPixel = vo->format;
    img->adaptMode = vo->adaptMode;
    img->colorDepth = vo->colorDepth;
    img->colorSpace = vo->colorSpace;
    img->colorGamut = vo->colorGamut;
    img->dynamicRange = vo->dynamicRange;
    img->interleave = vo->bInterleave;
    img->portMode = vo->portMode;
    img->bFullScreen = 0;
    if (vo->Enable == 0) {
        vo->bCfgOk = 0;
        VIO_INFO_TRACE("OutPort[%u] bEnable[%u], set bCfgOk[%u].", outPort, vo->Enable, vo->bCfgOk);
        return;
    }
    img->OutCpuId = VioGetPhysicOutOrAiOutCpuId(outPort);
}

u32 VIO_LogicCtrlJudgeOutPortIsPhysic(u32 outPort)
{
    return outPort <= kPhysicLast ? 1 : 0;
}

u32 VioLogicCtrlGetEngNoByStmNo(u32 stmNo)
{
    return VIO_InEngCtrlGetEngNoByStmNo(stmNo);
}

}  // extern "C"
