/*
 * The printers of recorded VIO message payloads: each copies its record out
 * of the payload (the recorded copies are neither aligned nor still while
 * the VIO task records more), formats it piece by piece in a buffer of its
 * own call and sends each piece to the debug connection.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "jvqv_mc_codec.h"
#include "vio_debug_msg_print.h"
#include "vio_logic_output.h"
#include "vio_logic_uvc.h"

namespace {

static_assert(sizeof(VIO_S_VO_MULTIPIC) <= VIO_MSG_CONTENT_LEN && sizeof(VIO_S_INPUT_SET) <= VIO_MSG_CONTENT_LEN,
              "the printed records fit a recorded copy");

constexpr u32 kPieceMax = VIO_DBG_OUT_BUF_LEN - 1;  // characters of one piece

template <typename T>
T Load(const void *payload)
{
    T rec;
    std::memcpy(&rec, payload, sizeof(rec));
    return rec;
}

unsigned U(u32 v)
{
    return static_cast<unsigned>(v);
}

unsigned long long U64(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// How a printer reports a piece that does not format: a trace naming the
// length, or (the UVC and encoder printers, label null) the debug and
// module error logs.
void FormatFailed(const char *label, int n)
{
    if (label != nullptr) {
        VIO_ERR_TRACE("%s is %d.", label, n);
    } else {
        VIO_DBG_ERR("snprintf_s error!");
    }
}

// Formats one piece in a buffer of this call and sends it; false when it
// does not format within kPieceMax characters (nothing is sent then).
__attribute__((format(printf, 4, 5))) bool SendPiece(u32 connA, u32 connB, const char *label, const char *fmt,
                                                     ...)
{
    char buf[VIO_DBG_OUT_BUF_LEN];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    if (n < 0 || static_cast<u32>(n) > kPieceMax) {
        FormatFailed(label, n);
        return false;
    }
    NuviVideoLogSshSend(connA, connB, buf, n);
    return true;
}

// The text of one printer built in several appends, sent once.
class PieceBuilder {
public:
    __attribute__((format(printf, 2, 3))) bool Append(const char *fmt, ...)
    {
        const u32 room = kPieceMax - used_;
        if (room == 0) {
            VIO_ERR_TRACE("%s is %d.", "maxDestBuffLen", 0);
            return false;
        }
        va_list args;
        va_start(args, fmt);
        const int n = std::vsnprintf(buf_ + used_, room + 1, fmt, args);
        va_end(args);
        if (n < 0 || static_cast<u32>(n) > room) {
            VIO_ERR_TRACE("%s is %d.", "maxLenToWrite", n);
            return false;
        }
        used_ += static_cast<u32>(n);
        return true;
    }
    void Send(u32 connA, u32 connB) const
    {
        NuviVideoLogSshSend(connA, connB, buf_, static_cast<i32>(used_));
    }

private:
    char buf_[VIO_DBG_OUT_BUF_LEN] = {};
    u32 used_ = 0;
};

const char *FecTypeName(u32 secType)
{
    static const char *const kNames[] = { "SEC2", "SEC3", "SEC6", "BUTT" };
    return secType < sizeof(kNames) / sizeof(kNames[0]) ? kNames[secType] : "UNKNOWN";
}

// The protocol block of a UVC stream, by its media type; other types send none.
void VioPrintUvcStmParam(u32 connA, u32 connB, const VioUvcNorthParam &north)
{
    const u32 *p = north.protoInfo;
    switch (north.uvcMediaType) {
    case 0:
        SendPiece(connA, connB, nullptr, "\nprotocolInfo[YUV]:\nyuvFormat = %u\n", U(p[0]));
        break;
    case 1:
        SendPiece(connA, connB, nullptr, "\nprotocolInfo[MJPEG]:\ncompQuality = %u\n", U(p[0]));
        break;
    case 3:
    case 4:
        SendPiece(connA, connB, nullptr, "\nprotocolInfo[%s]:\nrtpType = %d, profile = %d, level = %u, sliceMode = %u\n",
                  north.uvcMediaType == 3 ? "H264" : "H265", static_cast<i32>(p[0]), static_cast<i32>(p[1]), U(p[2]),
                  U(p[3]));
        break;
    default:
        break;
    }
}

struct PrinterRow {
    u16 msgId;
    VioMsgPrinter printer;
};

const PrinterRow g_astVioMsgPrinter[VIO_MSG_PRINTER_NUM] = {
    { 0x4005, VIO_PrintInputSetStruct },
    { 0x4006, VIO_PrintDualViSetStruct },
    { 0x4007, VIO_PrintOutputSetStruct },
    { 0x4008, VIO_PrintVoMultipicStruct },
    { 0x4009, VIO_PrintConnectStruct },
    { 0x400A, VIO_PrintConnectStruct },
    { 0x400E, VIO_PrintLoopUnconfStruct },
    { 0x400D, VIO_PrintConnectStruct },
    { 0x4010, VIO_PrintDecReportFmt },
    { 0x400F, VIO_PrintSetEncFormat },
    { 0x401E, VIO_PrintSetDynamicWpStm },
    { 0x4018, VioPrintSetUvcParamStruct },
    { 0x4019, VioPrintSetUvcExParamStruct },
    { 0x402C, VioPrintEncParamStruct },
};

}  // namespace

extern "C" {

void VIO_PrintInputSetStruct(u32 connA, u32 connB, const void *payload)
{
    if (payload == nullptr) {
        VIO_NULL_TRACE("pParam");
        return;
    }
    const auto p = Load<VIO_S_INPUT_SET>(payload);
    SendPiece(connA, connB, "strLen",
              "ucVideoPixel   = %u\nucFrameRate    = %u\nucInPortMode   = %u\nuwRotationType = %u\n"
              "uwWidth        = %u\nuwHeight       = %u\nbInterleave    = %u\nudwColorDepth  = %u\n"
              "enPortStatus   = %u\nudwColorSpace  = %u\nbMirror        = %u\ncolorGamut     = %u\n"
              "dynamicRange   = %u\n",
              U(p.ucVideoPixel), U(p.ucFrameRate), U(p.ucInPortMode), U(p.uwRotationType), U(p.uwWidth),
              U(p.uwHeight), U(p.bInterleave), U(p.udwColorDepth), U(p.enPortStatus), U(p.udwColorSpace),
              U(p.bMirror), U(p.colorGamut), U(p.dynamicRange));
}

void VIO_PrintOutputSetStruct(u32 connA, u32 connB, const void *payload)
{
    if (payload == nullptr) {
        VIO_NULL_TRACE("pParam");
        return;
    }
    const auto p = Load<VIO_S_OUTPUT_SET>(payload);
    SendPiece(connA, connB, "strLen",
              "isMainOutPort = %u\nbEnable       = %u\nucFormat      = %u\nucFramerate   = %u\n"
              "uwAdaptMode   = %u\nudwPortMode   = %u\nbIsPlug       = %u\nbFollowOut    = %u\n"
              "bInterleave   = %u\nudwColorDepth = %u\nulFollowVo    = %u\nlLayerStack   = %d\n"
              "udwWidth      = %u\nudwHeight     = %u\nportStatus    = %u\ncolorSpace    = %u\n"
              "colorGamut    = %u\ndynamicRange  = %u\n",
              U(p.isMainOutPort), U(p.bEnable), U(p.ucFormat), U(p.ucFramerate), U(p.uwAdaptMode),
              U(p.udwPortMode), U(p.bIsPlug), U(p.bFollowOut), U(p.bInterleave), U(p.udwColorDepth),
              U(p.ulFollowVo), static_cast<int>(p.lLayerStack), U(p.udwWidth), U(p.udwHeight), U(p.portStatus),
              U(p.colorSpace), U(p.colorGamut), U(p.dynamicRange));
}

void VIO_PrintVoMultipicStruct(u32 connA, u32 connB, const void *payload)
{
    if (payload == nullptr) {
        VIO_NULL_TRACE("pParam");
        return;
    }
    const auto mp = std::make_unique<VIO_S_VO_MULTIPIC>(Load<VIO_S_VO_MULTIPIC>(payload));
    const VIO_S_VO_MULTIPIC &p = *mp;
    if (!SendPiece(connA, connB, "strLen", "udwMsgLen     = %u\n", U(sizeof(VIO_S_VO_MULTIPIC)))) {
        return;
    }
    JVQV_SleepUS(10000);
    if (!SendPiece(connA, connB, "strLen",
                   "bMpSrcSetByMC      = %u\nbUIPort            = %u\nudwMPicMode        = %u\n"
                   "udwMPicNum         = %u\nudwSubPicMode      = %u\nudwIsRealTime      = %u\n"
                   "udwEdgeFlg         = %u\nudwOnlyModifyEdge  = %u\nudwAddEdgeSubImgNo = %u\n"
                   "udwAdpMode         = %u\nudwOutMode         = %u\n",
                   U(p.bMpSrcSetByMC), U(p.bUIPort), U(p.udwMPicMode), U(p.udwMPicNum), U(p.udwSubPicMode),
                   U(p.udwIsRealTime), U(p.udwEdgeFlg), U(p.udwOnlyModifyEdge), U(p.udwAddEdgeSubImgNo),
                   U(p.udwAdpMode), U(p.udwOutMode))) {
        return;
    }
    u32 subNum = p.bMpSrcSetByMC != 0 ? p.udwMPicNum : VIO_PicCalcGetSubNumBySplitMode(p.udwMPicMode);
    if (subNum > VIO_MP_SOURCE_NUM) {
        subNum = VIO_MP_SOURCE_NUM;
    }
    for (u32 i = 0; i < subNum; i++) {
        const VIO_S_MP_SOURCE &s = p.astMpSource[i];
        if (!SendPiece(connA, connB, "tempStrLen",
                       "----------SubPic[%u] stBasePicInfo----------\n"
                       "MainOrAuxFlag  = %10u      mouseIndepFlag = %10u        mouseDelayTime = %9u\n"
                       "ucDecFlag      = %10u      CapHandle      = 0x%8llx        setByRemCtrl   = %9u\n"
                       "isReplace      = %10u      isDec          = %10u        oriHandle     = 0x%8x\n"
                       "DX             = %10u      DY             = %10u        DZ            = %10u\n"
                       "destWidth      = %10u      destHeight     = %10u        ColorSpace    = %10u\n"
                       "BX             = %10u      BY             = %10u        BZ            = %10u\n"
                       "BWidth         = %10u      BHeight        = %10u        bIsNeedFreeze = %10u\n"
                       "isSurface      = %10u      surfaceId      = %10llu        fastOutput    = %10u\n"
                       "usingGpu       = %10u      usingMemc      = %10u\n",
                       U(i), U(s.MainOrAuxFlag), U(s.mouseIndepFlag), U(s.mouseDelayTime), U(s.ucDecFlag),
                       U64(s.CapHandle), U(p.setByRemCtrl), U(s.isReplace), U(s.isDec), U(s.oriHandle), U(s.DX),
                       U(s.DY), U(s.DZ), U(s.destWidth), U(s.destHeight), U(s.ColorSpace), U(s.BX), U(s.BY),
                       U(s.BZ), U(s.BWidth), U(s.BHeight), U(s.bIsNeedFreeze), U(s.isSurface), U64(s.surfaceId),
                       U(s.fastOutput), U(s.usingGpu), U(s.usingMemc))) {
            return;
        }
    }
}

void VIO_PrintDualViSetStruct(u32 connA, u32 connB, const void *payload)
{
    if (payload == nullptr) {
        VIO_NULL_TRACE("pParam");
        return;
    }
    const auto p = Load<VIO_S_DUALVI_RECT>(payload);
    const auto text = std::make_unique<PieceBuilder>();
    if (!text->Append("udwRectMode   = %u\nudwSubPicMode    = %u\n", U(p.udwRectMode), U(p.udwSubPicMode))) {
        return;
    }
    u32 subNum = VIO_PicCalcGetSubNumBySplitMode(p.udwRectMode);
    if (subNum > VIO_DUALVI_SUBPIC_NUM) {
        subNum = VIO_DUALVI_SUBPIC_NUM;
    }
    for (u32 i = 0; i < subNum; i++) {
        if (!text->Append("----------SubPic[%u]----------\nudwCapHandle       = 0x%x\nbBasePicInput      = %u\n", U(i),
                          U(p.astSubPic[i].udwCapHandle), U(p.astSubPic[i].bBasePicInput))) {
            return;
        }
    }
    text->Send(connA, connB);
}

void VIO_PrintConnectStruct(u32 connA, u32 connB, const void *payload)
{
    if (payload == nullptr) {
        VIO_NULL_TRACE("pParam");
        return;
    }
    const auto p = Load<VIO_S_CONNECT>(payload);
    SendPiece(connA, connB, "strLen", "udwViPort     = %u\nhEncHandle    = %u\nucStreamType  = %u\n", U(p.udwViPort),
              U(p.hEncHandle), U(p.ucStreamType));
}

void VIO_PrintLoopUnconfStruct(u32 connA, u32 connB, const void *payload)
{
    if (payload == nullptr) {
        VIO_NULL_TRACE("pParam");
        return;
    }
    const auto p = Load<VIO_S_LOOP_UNCONF>(payload);
    SendPiece(connA, connB, "strLen",
              "ucLoopEnable  = %u\nucVidPro      = %u\nucVidProfile  = %u\nucFrameRate   = %u\n"
              "udwBandwidth  = %u\nudwCapHandle  = 0x%x\nudwVoPort     = %u\nencStrmNo    = %u\n"
              "decStrmNo    = %u\n",
              U(p.ucLoopEnable), U(p.ucVidPro), U(p.ucVidProfile), U(p.ucFrameRate), U(p.udwBandwidth),
              U(p.udwCapHandle), U(p.udwVoPort), U(p.encStrmNo), U(p.decStrmNo));
}

void VIO_PrintSetEncFormat(u32 connA, u32 connB, const void *payload)
{
    if (payload == nullptr) {
        VIO_NULL_TRACE("pParam");
        return;
    }
    const auto p = Load<VIO_S_ENC_FORMAT>(payload);
    SendPiece(connA, connB, "strLen",
              "udwWidth      = %u\nudwHeight     = %u\nudwFrameRate  = %u\nudwEncPortNo  = %u\n"
              "bUpdateEnc    = %u\ncolorDepth    = %u\ncolorGamut    = %u\ndynamicRange  = %u\n",
              U(p.udwWidth), U(p.udwHeight), U(p.udwFrameRate), U(p.udwEncPortNo), U(p.bUpdateEnc),
              U(p.colorDepth), U(p.colorGamut), U(p.dynamicRange));
}

void VIO_PrintDecReportFmt(u32 connA, u32 connB, const void *payload)
{
    if (payload == nullptr) {
        VIO_NULL_TRACE("pParam");
        return;
    }
    const auto p = Load<VIO_S_DEC_REPORT_FMT>(payload);
    SendPiece(connA, connB, "strLen",
              "udwStreamNo   = %u\nudwWidth      = %u\nudwHeight     = %u\nudwFrameRate  = %u\n"
              "colorDepth    = %u\ncolorGamut    = %u\ndynamicRange  = %u\n",
              U(p.udwStreamNo), U(p.udwWidth), U(p.udwHeight), U(p.udwFrameRate), U(p.colorDepth),
              U(p.colorGamut), U(p.dynamicRange));
}

void VIO_PrintSetDynamicWpStm(u32 connA, u32 connB, const void *payload)
{
    if (payload == nullptr) {
        VIO_NULL_TRACE("temp");
        return;
    }
    const auto p = Load<VIO_S_DYNAMIC_WP_STM>(payload);
    char left[VIO_WALLPAPER_PATH_LEN] = {};
    char right[VIO_WALLPAPER_PATH_LEN] = {};
    std::memcpy(left, p.leftFilename, strnlen(p.leftFilename, sizeof(left) - 1));
    std::memcpy(right, p.rightFileName, strnlen(p.rightFileName, sizeof(right) - 1));
    SendPiece(connA, connB, "strLen", "leftFilename   = %s\nrightFileName  = %s\n", left, right);
}

void VioPrintSetUvcParamStruct(u32 connA, u32 connB, const void *payload)
{
    if (payload == nullptr) {
        VIO_NULL_TRACE("param");
        return;
    }
    const auto p = Load<VIO_S_UVC_PARAM>(payload);
    if (!SendPiece(connA, connB, nullptr,
                   "\nSet Uvc Param:\nisEnabled = %d, isNeedUpdate = %d, uvcStmNo = %u, outEngNo = %u\n"
                   "outImgNo = %u, cpuId = %u, resolFormat = %u\n",
                   static_cast<int>(p.isEnabled), static_cast<int>(p.isNeedUpdate), U(p.uvcStmNo), U(p.outEngNo),
                   U(p.outImgNo), U(p.cpuId), U(p.resolFormat))) {
        return;
    }
    const VioUvcNorthParam n = VioUvcNorthOf(p);
    if (!SendPiece(connA, connB, nullptr,
                   "\nnorthParam:\nuvcPortType = %d, uvcMediaType = %d, inEngNo = %u, channelNo = %u, framerate = %u\n"
                   "width = %u, height = %u, bitrate = %u, keyFramerate = %u, isReverse = %u, isSvc = %u\n"
                   "minPQP = %u, maxPQP = %u\n",
                   static_cast<i32>(n.uvcPortType), n.uvcMediaType, U(n.inEngNo), U(n.channelNo), U(n.framerate),
                   U(n.width), U(n.height), U(n.bitrate), U(n.keyFramerate), U(n.isReverse), U(n.isSvc),
                   U(n.minPQP), U(n.maxPQP))) {
        return;
    }
    VioPrintUvcStmParam(connA, connB, n);
}

void VioPrintSetUvcExParamStruct(u32 connA, u32 connB, const void *payload)
{
    if (payload == nullptr) {
        VIO_NULL_TRACE("param");
        return;
    }
    const auto p = Load<VIO_S_UVC_PARAM>(payload);
    const auto ex = Load<VioUvcNorthParamEx>(p.northParamEx);
    SendPiece(connA, connB, nullptr,
              "\nSet Uvc Param northParamEx:\nuvcStmNo = %u, outEngNo = %u, outImgNo = %u, adaptMode = %d\n"
              "lineBdw = %u, rtpFlowCtrlMode = %u, rcMode = %u, enSkipFrame = %u, enSurperFr = %u, enAuxDelay = %u\n",
              U(p.uvcStmNo), U(p.outEngNo), U(p.outImgNo), static_cast<i32>(ex.adaptMode), U(ex.lineBdw),
              U(ex.rtpFlowCtrlMode), U(ex.rcMode), U(ex.enSkipFrame), U(ex.enSurperFr), U(ex.enAuxDelay));
}

void VioPrintEncParamStruct(u32 connA, u32 connB, const void *payload)
{
    if (payload == nullptr) {
        VIO_NULL_TRACE("printParam");
        return;
    }
    const auto p = Load<NuviVideoEncParam>(payload);
    if (!SendPiece(connA, connB, nullptr,
                   "\nEnc Param From North:\n"
                   "   codecType = %4d, payloadType    = %6u, width      = %4u, height   = %u\n"
                   "   framerate = %4u, bitrate        = %6u, isSvc      = %4d, secType  = %d[%s]\n"
                   "   strmType  = %4d, effectPriority = %6d, isDtFmtCfg = %4d, dtFmtCap = %llu\n",
                   static_cast<i32>(p.codecType), U(p.pt), U(p.w), U(p.h), U(p.fr), U(p.br),
                   static_cast<int>(p.svc), static_cast<i32>(p.secType), FecTypeName(p.secType),
                   static_cast<i32>(p.stmType), static_cast<i32>(p.effect), static_cast<int>(p.isDtFmtCfg),
                   U64(p.dtFmtCap))) {
        return;
    }
    const i32 codecType = static_cast<i32>(p.codecType);
    if (codecType == 0 || codecType == 1 || codecType == 4 || codecType == 5) {
        SendPiece(connA, connB, nullptr,
                  "\nprotocolInfo[%s]:\n   rtpType = %d, profile = %d, level = %d, sliceMode = %u\n",
                  codecType <= 1 ? "H264" : "H265", static_cast<i32>(p.codec.h26x.rtpType),
                  static_cast<i32>(p.codec.h26x.profile), static_cast<i32>(p.codec.h26x.level),
                  U(p.codec.h26x.sliceMode));
    } else {
        SendPiece(connA, connB, nullptr, "\ncodecType[%d] is invalid\n", codecType);
    }
}

VioMsgPrinter VIO_GetMsgPrinter(u32 msgId)
{
    for (const PrinterRow &row : g_astVioMsgPrinter) {
        if (row.msgId == msgId) {
            return row.printer;
        }
    }
    return nullptr;
}

u32 VIO_PrintMsgContent(u32 connA, u32 connB, u32 msgId, const void *payload)
{
    const VioMsgPrinter printer = VIO_GetMsgPrinter(msgId);
    if (printer == nullptr) {
        return 1;
    }
    printer(connA, connB, payload);
    return 0;
}

u32 VioMsgPrintRecordContent(u32 connA, u32 connB, u32 index)
{
    if (index > VIO_MSG_RECORD_NUM - 1) {
        return 1;
    }
    // The copy is taken under the record's lock and printed outside it.
    struct Copy {
        u32 index;
        bool there;
        VIO_S_MSG_CONTENT content;
    };
    const auto copy = std::make_unique<Copy>();
    copy->index = index;
    copy->there = false;
    VIO_WithMsgRecord(
        [](const VIO_S_MSG_RECORD *rec, void *arg) {
            Copy *c = static_cast<Copy *>(arg);
            if (rec != nullptr) {
                c->content = rec->astContentList[c->index];
                c->there = true;
            }
        },
        copy.get());
    if (!copy->there) {
        VIO_NULL_TRACE("g_pstVIOMsgRecord");
        return 1;
    }
    return VIO_PrintMsgContent(connA, connB, copy->content.msgId, copy->content.data);
}

}  // extern "C"
