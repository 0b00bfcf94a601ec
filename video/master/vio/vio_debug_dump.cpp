/*
 * The state dumps behind "vio show": the logic control's tables as text to
 * the debug connection. Each dump takes a copy of what it prints under the
 * lock the VIO task holds while it handles a message (VioStateCopyLock),
 * then formats the copy piece by piece into a buffer of its own call.
 */
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "vio_debug_cmd.h"
#include "vio_internal.h"
#include "vio_logic_ctrl.h"

const VioIdName m_stInEngineToStr[81] = {
    { 0, "IN_ENG_1" }, { 1, "IN_ENG_2" }, { 2, "IN_ENG_3" }, { 3, "IN_ENG_4" }, { 4, "IN_ENG_5" }, { 5, "IN_ENG_6" },
    { 6, "IN_ENG_7" }, { 7, "IN_ENG_8" }, { 8, "IN_ENG_9" }, { 9, "IN_ENG_10" }, { 10, "IN_ENG_11" },
    { 11, "IN_ENG_12" }, { 12, "IN_ENG_13" }, { 13, "IN_ENG_14" }, { 14, "IN_ENG_15" }, { 15, "IN_ENG_16" },
    { 16, "MULTIVIEW_VIRTUAL" }, { 17, "GUIDE_VIRTUAL" }, { 18, "VIRTUAL 1" }, { 19, "VIRTUAL 2" },
    { 20, "VIRTUAL 3" }, { 21, "VIRTUAL 4" }, { 22, "VIRTUAL 5" }, { 23, "VIRTUAL 6" }, { 24, "VIRTUAL 7" },
    { 25, "VIRTUAL 8" }, { 27, "TEST_MOUSE" }, { 28, "DATA_AUX_0" }, { 29, "DATA_AUX_1" }, { 30, "DATA_AUX_2" },
    { 31, "SCREEN_0" }, { 32, "SCREEN_1" }, { 33, "SCREEN_2" }, { 34, "SCREEN_3" }, { 35, "ESHARE" },
    { 36, "EPTZ_0" }, { 37, "EPTZ_1" }, { 38, "EPTZ_2" }, { 39, "EPTZ_3" }, { 40, "EPTZ_4" }, { 41, "DUAL_CAM" },
    { 42, "WALLPAPER_LEFT" }, { 43, "WALLPAPER_RIGHT" }, { 52, "ZIR_AUX 1" }, { 53, "ZIR_AUX 2" },
    { 54, "ZIR_AUX 3" }, { 55, "ZIR_AUX 4" }, { 56, "ZIR_AUX 5" }, { 57, "ZIR_AUX 6" }, { 58, "ZIR_AUX 7" },
    { 59, "ZIR_AUX 8" }, { 60, "ZIR_AUX 9" }, { 62, "DEC 1" }, { 63, "DEC 2" }, { 64, "DEC 3" }, { 65, "DEC 4" },
    { 66, "DEC 5" }, { 67, "DEC 6" }, { 68, "DEC 7" }, { 69, "DEC 8" }, { 70, "DEC 9" }, { 71, "DEC 10" },
    { 72, "DEC 11" }, { 73, "DEC 12" }, { 74, "DEC 13" }, { 75, "DEC 14" }, { 76, "DEC 15" }, { 77, "DEC 16" },
    { 78, "DEC 17" }, { 79, "DEC 18" }, { 80, "DEC 19" }, { 81, "DEC 20" }, { 82, "DEC 21" }, { 83, "DEC 22" },
    { 84, "DEC 23" }, { 85, "DEC 24" }, { 86, "DEC 25" }, { 87, "DEC 26" }, { 88, "DEC 27" }, { 89, "DEC 28" },
    { 92, "BUTT" },
};
const VioIdName m_stOutEngineToStr[32] = {
    { 0, "OUT_ENG_1" }, { 1, "OUT_ENG_2" }, { 2, "OUT_ENG_3" }, { 3, "OUT_ENG_4" }, { 4, "OUT_ENG_5" },
    { 5, "OUT_ENG_6" }, { 6, "OUT_ENG_7" }, { 7, "OUT_ENG_8" }, { 8, "DATA_AUX_OUT_0" }, { 9, "DATA_AUX_OUT_1" },
    { 10, "WEB_CAP_0" }, { 11, "WEB_CAP_1" }, { 12, "AI_OUT_0" }, { 13, "AI_OUT_1" }, { 14, "AI_OUT_2" },
    { 15, "AI_OUT_3" }, { 16, "AI_OUT_4" }, { 17, "UVC_OPS_OUT" }, { 18, "UVC_AND_OUT" }, { 53, "ENC 1" },
    { 54, "ENC 2" }, { 55, "ENC 3" }, { 56, "ENC 4" }, { 57, "ENC 5" }, { 58, "ENC 6" }, { 59, "ENC 7" },
    { 60, "ENC 8" }, { 61, "ENC 9" }, { 62, "ENC 10" }, { 63, "ENC 11" }, { 64, "ENC 12" }, { 65, "BUTT" },
};

namespace {

const VioIdName m_stSubPicModeToStr[6] = {
    { 0, "CANCEL" }, { 1, "TOP_LEFT" }, { 2, "TOP_RIGHT" }, { 3, "BOTTOM_RIGHT" }, { 4, "BOTTOM_LEFT" },
    { 5, "BUTT" },
};
const VioIdName m_stMPicModeToStr[65] = {
    { 0, "VIO_E_CB_SINGLE" }, { 1, "VIO_E_CB_PIP" }, { 2, "VIO_E_CB_PIP_BACK" }, { 3, "VIO_E_CB_POP11" },
    { 4, "VIO_E_CB_POP1BL1SR" }, { 5, "VIO_E_CB_POP1SL1BR" }, { 6, "VIO_E_CB_POP1BU2SB_UNEQUAL" },
    { 7, "VIO_E_CB_POP2SU1BB" }, { 8, "VIO_E_CB_POP13" }, { 9, "VIO_E_CB_POP2SL1BR" }, { 10, "VIO_E_CB_POP1BL3SR" },
    { 11, "VIO_E_CB_POP4_EQUAL" }, { 12, "VIO_E_CB_POP1L2R" }, { 13, "VIO_E_CB_POP1U2B" },
    { 14, "VIO_E_CB_POP2BU1SR" }, { 15, "VIO_E_CB_POP1MidUp_3Bot" }, { 16, "VIO_E_CB_POP1MidUp_4Bot" },
    { 17, "VIO_E_CB_POP21" }, { 18, "VIO_E_CB_POP5" }, { 19, "VIO_E_CB_POP6" }, { 20, "VIO_E_CB_POP8" },
    { 21, "VIO_E_CB_POP9_EQUAL" }, { 22, "VIO_E_CB_POP1BL1ST_NEW" }, { 23, "VIO_E_CB_POP1BT1SB_UNEQUAL" },
    { 24, "VIO_E_CB_CUSTOM" }, { 25, "VIO_E_CB_PCMODE_PIP_WITHPIP" }, { 26, "VIO_E_CB_PCMODE_PIP_WITH1EQUA" },
    { 27, "VIO_E_CB_PCMODE_PIP_WITH1BL1SR" }, { 28, "VIO_E_CB_PCMODE_PIP_WITH1SL1BR" },
    { 29, "VIO_E_CB_PCMODE_PIP_WITH1BU2SB" }, { 30, "VIO_E_CB_PCMODE_PIP_WITH1BR2SR" }, { 31, "VIO_E_CB_POP3_EQUAL" },
    { 32, "VIO_E_CB_POP6_EQUAL" }, { 33, "VIO_E_CB_POP1BU3SB_UNEQUAL" }, { 34, "VIO_E_CB_POP1BU4SB_UNEQUAL" },
    { 35, "VIO_E_CB_POP17_UNEQUAL" }, { 36, "VIO_E_CB_POP18_UNEQUAL" }, { 37, "VIO_E_CB_POP1ST1BB_UNEQUAL" },
    { 38, "VIO_E_CB_POP_US6DB1" }, { 39, "VIO_E_CB_POP_US5DB1" }, { 40, "VIO_E_CB_POP_US4DB1" },
    { 41, "VIO_E_CB_POP_US3DB1" }, { 42, "VIO_E_CB_POP_US2DB1" }, { 43, "VIO_E_CB_POP_US1DB1" },
    { 44, "VIO_E_CB_POP_UB1DS6" }, { 45, "VIO_E_CB_POP_UB1DS5" }, { 46, "VIO_E_CB_POP_UB1DS4" },
    { 47, "VIO_E_CB_POP_UB1DS3" }, { 48, "VIO_E_CB_POP_UB1DS2" }, { 49, "VIO_E_CB_POP_UB1DS1" },
    { 50, "VIO_E_CB_POP_US6DB2" }, { 51, "VIO_E_CB_POP_US5DB2" }, { 52, "VIO_E_CB_POP_US4DB2" },
    { 53, "VIO_E_CB_POP_US3DB2" }, { 54, "VIO_E_CB_POP_US2DB2" }, { 55, "VIO_E_CB_POP_US1DB2" },
    { 56, "VIO_E_CB_POP_UB2DS6" }, { 57, "VIO_E_CB_POP_UB2DS5" }, { 58, "VIO_E_CB_POP_UB2DS4" },
    { 59, "VIO_E_CB_POP_UB2DS3" }, { 60, "VIO_E_CB_POP_UB2DS2" }, { 61, "VIO_E_CB_POP_UB2DS1" },
    { 62, "VIO_E_CB_PIP_SPLIT" }, { 63, "VIO_E_CB_POP_FULLSCREEN" }, { 69, "BUIT" },
};
constexpr u32 kOverlayChannels = 15;
constexpr u32 kLinkSubPicMax = 29;
constexpr u32 kDualCamInEng = 41;
constexpr u32 kTestDotsPerRow = 5;

// The overlay settings the logic control keeps beside g_stVioState; cleared
// at every reset and shown by show 13.
struct VioOverlayChannel {
    u8 bEnable;
    u8 bRefreshData;
    u8 bRefreshParam;
    u32 ulWidth;
    u32 ulHeight;
    u32 ulDstRectL, ulDstRectT, ulDstRectR, ulDstRectB;
    char szSrcAddr[1025];
};
struct VioOverlayInfo {
    u32 viPort;
    VioOverlayChannel channel[kOverlayChannels];
};
VioOverlayInfo s_stVioOverlayInfo;  // guarded by VioStateCopyLock() (VIO task)

std::mutex s_stateCopyLock;

using DumpOut = VioDbgWriter<VIO_DUMP_OUT_BUF_LEN>;

// Copies under the lock the VIO task holds while it changes the tables.
template <typename T, typename F>
std::unique_ptr<T> CopyState(F copy)
{
    auto out = std::make_unique<T>();
    std::lock_guard<std::mutex> lock(s_stateCopyLock);
    copy(*out);
    return out;
}

template <size_t N>
const char *NameOf(u32 id, const VioIdName (&table)[N])
{
    return VIO_LogicCtrlDebugGetStrFromMap(id, table, N);
}

const char kSeparator[] = "---------------------------------------------";

struct StateCopy {
    u32 InitState, LogicTMR, LogicDo, LogicEnable, DoubleScreen;
    u32 inited, maxColorDepth;
    u32 isSupportOps, isMasterDecShow, isMasterDecoderMain;
};
struct ViCopy {
    VioViInfo vi[VIO_E_IN_ENG_INDEX_BUTT];
};
struct EncDecCopy {
    VioEncInfo enc[VIO_ENC_SLOTS];
    VioDecInfo dec[VIO_DEC_SLOTS];
};
struct MapCopy {
    VioEngMap in[VIO_E_IN_ENG_INDEX_BUTT];
    VioEngMap out[VIO_E_OUT_ENG_INDEX_BUTT];
    VioStmInMap stm[VIO_STM_IN_SLOTS];
};
// The output engines' pictures and every image a sub-picture may name.
struct LinkCopy {
    VioImage image[VIO_IMAGE_SLOTS];
    VioImage realOut[VIO_E_OUT_ENG_INDEX_BUTT];
};

std::unique_ptr<MapCopy> CopyMaps()
{
    return CopyState<MapCopy>([](MapCopy &c) {
        std::memcpy(c.in, g_stVioState.astInEngMap, sizeof(c.in));
        std::memcpy(c.out, g_stVioState.astOutEngMap, sizeof(c.out));
        std::memcpy(c.stm, g_stVioState.astStmInMap, sizeof(c.stm));
    });
}

u32 SendEngMap(u32 connA, u32 connB, const char *title, const VioEngMap *map, u32 count)
{
    DumpOut out(connA, connB);
    if (!out.Send("strLen", "%s\r\n%s\r\n", title, kSeparator)) {
        return VIO_ERR;
    }
    for (u32 i = 0; i < count; i++) {
        if (!out.Send("strLen", "[%u]:ImgType = %u, EngNum = %d\r\n", i, map[i].ImgType, static_cast<int>(map[i].EngNum))) {
            return VIO_ERR;
        }
    }
    return VIO_OK;
}

u32 SendSlots(u32 connA, u32 connB, const char *title, const u32 (*rows)[4], u32 count)
{
    DumpOut out(connA, connB);
    if (!out.Send("strLen", "%s\r\n%s\r\n", title, kSeparator)) {
        return VIO_ERR;
    }
    for (u32 i = 0; i < count; i++) {
        if (!out.Send("strLen", "%2u %6u %7u %u\r\n", rows[i][0], rows[i][1], rows[i][2], rows[i][3])) {
            return VIO_ERR;
        }
    }
    return VIO_OK;
}

bool SendEngineBlock(DumpOut &out, u32 o, const VioImage &img)
{
    const VioVoSrcInfo &s = img.VoSrcInfo;
    return out.Send("strLen",
        "------------------------------------------------------------------------------------------------------------"
        "--------------------------------\r\n\r\nOutEngine[%u](%s)\r\nEnable:      %u\r\nImgType:     %u\r\n"
        "PortFormat:  [Format:    %3u   W:%4u   H:%4u  Fr:%3u]\r\n"
        "PortParams:  [VideoPixel:%3u   Adapt:%1u   Rotation:%u]\r\n"
        "ColorParams: [ColorDepth:%2u   ColorSpace:%2u   colorGamut:%2u  dynamicRange:%2u  adaptDynamicRange:%2u]\r\n"
        "OutCpuId:    %u\r\nbackGround:  %u\r\n\r\nVoSrcInfo:   \r\n"
        "             MPicMode        = %2d(%s)\r\n"
        "             SubPicMode      = %2u(%s)\r\n"
        "             SubPicNum       = %2u\r\n"
        "             BackWidth       = %4u\r\n"
        "             BackHeight      = %4u\r\n"
        "             EdgeFlg         = %u\r\n"
        "             AddEdgeSubImgNo = %u\r\n"
        "             bFullScreen     = %u\r\n\r\n"
        "                                               [SrcImgInfo]              [DstImgInfo]                "
        "[BackGroundInfo]\r\n"
        "SubImgIdx/Total SrcEng SrcImg/OriImg [Xpos Ypos Width Hight] [Xpos Ypos Width Hight Layer] "
        "[Xpos Ypos Width Hight Layer Used] Freeze ViCpuId\r\n"
        "------------------------------------------------------------------------------------------------------------"
        "--------------------------------\r\n",
        img.udwEngIdx, NameOf(o, m_stOutEngineToStr), img.Enable, img.ImgType, img.Format, img.width, img.height,
        img.frameRate, img.VideoPixel, img.adaptMode, static_cast<unsigned>(static_cast<u16>(img.rotation)),
        img.colorDepth, img.colorSpace, img.colorGamut, img.dynamicRange, img.adaptedDynamicRange, img.OutCpuId,
        img.backGround, static_cast<int>(s.MPicMode), NameOf(s.MPicMode, m_stMPicModeToStr), s.SubPicMode,
        NameOf(s.SubPicMode, m_stSubPicModeToStr), s.SubPicNum, s.backWidth, s.backHeight, s.edgeFlag,
        s.edgeSubImgNo, img.bFullScreen);
}

}  // namespace

std::mutex &VioStateCopyLock(void)
{
    return s_stateCopyLock;
}

extern "C" {

const char *VIO_LogicCtrlDebugGetStrFromMap(u32 id, const void *table, u32 count)
{
    const auto *rows = static_cast<const VioIdName *>(table);
    for (u32 i = 0; rows != nullptr && i < count; i++) {
        if (rows[i].id == id) {
            return rows[i].name;
        }
    }
    return "BUIT";
}

u32 VIO_LogicCtrlDebugGetState(u32 connA, u32 connB)
{
    const auto s = CopyState<StateCopy>([](StateCopy &c) {
        const VioState &g = g_stVioState;
        c = { g.InitState, g.LogicTMR, g.LogicDo, g.LogicEnable, g.DoubleScreen, g.colorDepthInfo.inited,
              g.colorDepthInfo.maxColorDepth, g.opsInfo.isSupportOps, g.opsInfo.isMasterDecShow,
              g.opsInfo.isMasterDecoderMain };
    });
    DumpOut out(connA, connB);
    return out.Send("strLen", "InitState = %u\r\nLogicTMR = %u, LogicDo = %u, LogicEnable = %u\r\nDoubleScreen = %u\r\n"
                    "colorDepthInfo: inited = %u, maxColorDepth = %u\r\n"
                    "opsInfo: isSupportOps = %u, isMasterDecShow = %u, isMasterDecoderMain = %u\r\n",
                    s->InitState, s->LogicTMR, s->LogicDo, s->LogicEnable, s->DoubleScreen, s->inited,
                    s->maxColorDepth, s->isSupportOps, s->isMasterDecShow, s->isMasterDecoderMain)
               ? VIO_OK
               : VIO_ERR;
}

u32 VIO_LogicCtrlDebugGetViInfo(u32 connA, u32 connB)
{
    const auto c = CopyState<ViCopy>([](ViCopy &v) { std::memcpy(v.vi, g_stVioState.astViInfo, sizeof(v.vi)); });
    DumpOut out(connA, connB);
    if (!out.Send("strLen", "Vi info\r\n%s\r\n", kSeparator)) {
        return VIO_ERR;
    }
    for (u32 p = 0; p < VIO_E_IN_ENG_INDEX_BUTT; p++) {
        const VioViInfo &v = c->vi[p];
        if (v.Enable == 0) {
            continue;
        }
        if (!out.Send("strLen", "[%2u]: %s\r\n"
                      "     Enable       = %6u,  VideoPixel = %6u,  FrameRate   = %6u,  Format       = %6u\r\n"
                      "     ImgWidth     = %6u,  ImgHeight  = %6u,  InPortMode  = %6u,  ImgType      = %6u\r\n"
                      "     RotationType = %6u,  AdaptMode  = %6u,  bInterleave = %6u,  McFrameRate  = %6u\r\n"
                      "     ActualFR     = %6u,  PortStatus = %6u,  ColorDepth  = %6u   ColorSpace   = %6u\r\n"
                      "     mipiLaneNum  = %6u,  bMirror    = %6u,  colorGamut  = %6u,  dynamicRange = %6u\r\n",
                      p, NameOf(p, m_stInEngineToStr), v.Enable, unsigned{ v.VideoPixel }, unsigned{ v.FrameRate },
                      unsigned{ v.Format }, unsigned{ v.ImgWidth }, unsigned{ v.ImgHeight }, unsigned{ v.InPortMode },
                      v.ImgType, unsigned{ v.RotationType }, unsigned{ v.AdaptMode }, v.bInterleave,
                      unsigned{ v.McFrameRate }, unsigned{ v.ActualFR }, v.PortStatus, v.ColorDepth, v.ColorSpace,
                      v.mipiLaneNum, v.bMirror, v.colorGamut, v.dynamicRange)) {
            return VIO_ERR;
        }
    }
    return VIO_OK;
}

u32 VIO_LogicCtrlDebugGetEncInfo(u32 connA, u32 connB)
{
    const auto c = CopyState<EncDecCopy>([](EncDecCopy &e) {
        std::memcpy(e.enc, g_stVioState.astEncInfo, sizeof(e.enc));
    });
    u32 rows[VIO_ENC_SLOTS][4];
    for (u32 i = 0; i < VIO_ENC_SLOTS; i++) {
        const VioEncInfo &e = c->enc[i];
        rows[i][0] = i;
        rows[i][1] = e.Enable;
        rows[i][2] = e.ImgType;
        rows[i][3] = e.EncHandle;
    }
    return SendSlots(connA, connB, "Enc info\r\nNo Enable ImgType EncHandle", rows, VIO_ENC_SLOTS);
}

u32 VIO_LogicCtrlDebugGetDecInfo(u32 connA, u32 connB)
{
    const auto c = CopyState<EncDecCopy>([](EncDecCopy &e) {
        std::memcpy(e.dec, g_stVioState.astDecInfo, sizeof(e.dec));
    });
    DumpOut out(connA, connB);
    if (!out.Send("strLen", "Dec info\r\nNo Enable ImgType DecHandle\r\n%s\r\n", kSeparator)) {
        return VIO_ERR;
    }
    for (u32 i = 0; i < VIO_DEC_SLOTS; i++) {
        const VioDecInfo &d = c->dec[i];
        if (!out.Send("strLen", "%2u %6u %7u %llu\r\n", i, d.Enable, d.ImgType, static_cast<unsigned long long>(d.DecHandle))) {
            return VIO_ERR;
        }
    }
    return VIO_OK;
}

u32 VIO_LogicCtrlDebugGetInEngMap(u32 connA, u32 connB)
{
    const auto c = CopyMaps();
    return SendEngMap(connA, connB, "In eng map info", c->in, VIO_E_IN_ENG_INDEX_BUTT);
}

u32 VIO_LogicCtrlDebugGetOutEngMap(u32 connA, u32 connB)
{
    const auto c = CopyMaps();
    return SendEngMap(connA, connB, "Out eng map info", c->out, VIO_E_OUT_ENG_INDEX_BUTT);
}

u32 VIO_LogicCtrlDebugGetLinkInfo(u32 connA, u32 connB)
{
    u32 outImg[VIO_E_OUT_ENG_INDEX_BUTT];
    for (u32 o = 0; o < VIO_E_OUT_ENG_INDEX_BUTT; o++) {
        outImg[o] = VIO_LogicCtrlOutEngGetImgType(o);
    }
    const auto c = CopyState<LinkCopy>([](LinkCopy &l) {
        std::memcpy(l.image, g_stVioState.astImage, sizeof(l.image));
        std::memcpy(l.realOut, g_stVioState.astRealOutImage, sizeof(l.realOut));
    });
    DumpOut out(connA, connB);
    if (!out.Send("strLen", "Link info\r\n")) {
        return VIO_ERR;
    }
    for (u32 o = 0; o < VIO_E_OUT_ENG_INDEX_BUTT; o++) {
        const u32 t = outImg[o];
        if (t >= VIO_E_IMAGE_TYPE_BUTT || c->image[t].Enable == 0) {
            continue;
        }
        const VioImage &img = c->image[t];
        if (!SendEngineBlock(out, o, img)) {
            return VIO_ERR;
        }
        const u32 subs = img.VoSrcInfo.SubPicNum < kLinkSubPicMax ? img.VoSrcInfo.SubPicNum : kLinkSubPicMax;
        const VioImage &r = c->realOut[o];
        for (u32 k = 1; k <= subs; k++) {
            const VioSubPicSrc &e = img.VoSrcInfo.astSubPicSrc[k - 1];
            if (e.srcImgType >= VIO_E_IMAGE_TYPE_BUTT) {
                continue;
            }
            const VioImage &src = c->image[e.srcImgType];
            const VioSubPicSrc &d = r.VoSrcInfo.astSubPicSrc[k - 1];
            if (!out.Send("strLen", "%6u/%-3u %3u(%-14s) %3u/%3u [%4u %4u %5u %5u] [%4u %4u %5u %5u %5u] "
                          "[%4u %4u %5u %5u %5u %3u] %4u %4u\r\n",
                          k, img.VoSrcInfo.SubPicNum, src.udwEngIdx, NameOf(src.udwEngIdx, m_stInEngineToStr),
                          e.srcImgType, e.oriImgType, e.srcX, e.srcY, e.srcW, e.srcH, d.dstX, d.dstY, d.dstW, d.dstH,
                          d.dstLayer, d.bgX, d.bgY, d.bgW, d.bgH, d.bgLayer, d.used, e.freeze, e.capCpuId)) {
                return VIO_ERR;
            }
        }
        for (u32 k = 1; k <= subs; k++) {
            const VioSubPicSrc &e = img.VoSrcInfo.astSubPicSrc[k - 1];
            if (e.srcImgType >= VIO_E_IMAGE_TYPE_BUTT) {
                continue;
            }
            const VioImage &src = c->image[e.srcImgType];
            if (!out.Send("strLen", "Out[%u](%s)<--ImgType[%u]<--ImgType[%u]<--InEngineNo[%u](%s)\r\n", img.udwEngIdx,
                          NameOf(o, m_stOutEngineToStr), t, e.srcImgType, src.udwEngIdx,
                          NameOf(src.udwEngIdx, m_stInEngineToStr))) {
                return VIO_ERR;
            }
        }
    }
    return VIO_OK;
}

u32 VIO_LogicCtrlDebugGetStmEngMap(u32 connA, u32 connB)
{
    const auto c = CopyMaps();
    DumpOut out(connA, connB);
    if (!out.Send("strLen", "Stream Input Map info\r\n%s\r\n", kSeparator)) {
        return VIO_ERR;
    }
    for (u32 i = 0; i < VIO_STM_IN_SLOTS; i++) {
        if (!out.Send("strLen", "[%u]:eStmType = %u\r\n", i, c->stm[i].eStmType)) {
            return VIO_ERR;
        }
    }
    return VIO_OK;
}

u32 VIO_LogicCtrlDebugGetTestInfo(u32 connA, u32 connB)
{
    DumpOut out(connA, connB);
    if (!out.Send("strLen", "Logic test info\r\n%s\r\n", kSeparator)) {
        return VIO_ERR;
    }
    for (u32 i = 0; i < VIO_TEST_DOT_NUM; i += kTestDotsPerRow) {
        if (!out.Send("strLen", "t[%3d]=%8u t[%3d]=%8u t[%3d]=%8u t[%3d]=%8u t[%3d]=%8u\r\n", static_cast<int>(i),
                      VIO_GetTestDot(i), static_cast<int>(i + 1), VIO_GetTestDot(i + 1), static_cast<int>(i + 2),
                      VIO_GetTestDot(i + 2), static_cast<int>(i + 3), VIO_GetTestDot(i + 3),
                      static_cast<int>(i + 4), VIO_GetTestDot(i + 4))) {
            return VIO_ERR;
        }
    }
    return VIO_OK;
}

u32 VIO_LogicCtrlDebugGetOverlayInfo(u32 connA, u32 connB)
{
    const auto c = CopyState<VioOverlayInfo>([](VioOverlayInfo &o) { o = s_stVioOverlayInfo; });
    DumpOut out(connA, connB);
    const char line[] = "----------------------------------------------------------------------------";
    if (!out.Send("strLen", "Overlay Info ~  Vi = %u\r\n%s\r\n", c->viPort, line)) {
        return VIO_ERR;
    }
    for (u32 i = 0; i < kOverlayChannels; i++) {
        const VioOverlayChannel &ch = c->channel[i];
        if (!out.Send("strLen", "%s\r\nindex      = %u   bEnable    = %u   bRefreshData = %u   bRefreshParam = %u\r\n"
                      "ulWidth    = %u   ulHeight   = %u\r\n"
                      "ulDstRectL = %u   ulDstRectT = %u   ulDstRectR   = %u   ulDstRectB    = %u\r\n"
                      "szSrcAddr  = %.1024s\r\n",
                      line, i, unsigned{ ch.bEnable }, unsigned{ ch.bRefreshData }, unsigned{ ch.bRefreshParam },
                      ch.ulWidth, ch.ulHeight, ch.ulDstRectL, ch.ulDstRectT, ch.ulDstRectR, ch.ulDstRectB,
                      ch.szSrcAddr)) {
            return VIO_ERR;
        }
    }
    return VIO_OK;
}

u32 VIO_LogicCtrlDebugGetDualViRectInfo(u32 connA, u32 connB)
{
    const u32 t = VIO_LogicCtrlViGetImgType(kDualCamInEng);
    if (t >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_NULL_TRACE("pstImgInfo");
        return VIO_ERR;
    }
    const auto src = CopyState<VioVoSrcInfo>([t](VioVoSrcInfo &s) { s = g_stVioState.astImage[t].VoSrcInfo; });
    const VioSubPicSrc &a = src->astSubPicSrc[0];
    const VioSubPicSrc &b = src->astSubPicSrc[1];
    // The sub-picture entries keep no base-picture-input flag: it shows 0.
    DumpOut out(connA, connB);
    const bool sent =
        out.Send("strLen", "----------------------------------------------------------------------------\r\n"
                 "RectMode   = %d   PIPMode    = %u                                           \r\n"
                 "bBasePicIn = %u Src:X[%u] Y[%u] W[%u] H[%u] -> Dst:X[%u] Y[%u] W[%u] H[%u]  \r\n"
                 "bBasePicIn = %u Src:X[%u] Y[%u] W[%u] H[%u] -> Dst:X[%u] Y[%u] W[%u] H[%u]  \r\n",
                 static_cast<int>(src->MPicMode), src->SubPicMode, 0u, a.srcX, a.srcY, a.srcW, a.srcH, a.dstX,
                 a.dstY, a.dstW, a.dstH, 0u, b.srcX, b.srcY, b.srcW, b.srcH, b.dstX, b.dstY, b.dstW, b.dstH);
    return sent ? VIO_OK : VIO_ERR;
}

}  // extern "C"
