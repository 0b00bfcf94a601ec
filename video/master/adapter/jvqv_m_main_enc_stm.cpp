/*
 * Main-control encoder functions: a send stream becomes a running encoder.
 * JVQV_SetEncPortInfo fills the encoder port from the stream and the
 * capture, runs the format policy and calls VIO's feedback function with
 * the target format; VIO sets region, CPU and annotation flag and starts
 * the encoder, which lands in JVQV_MC_EncStart here and sends the 336-byte
 * configuration to VSPC on the encoder's CPU (create, or update on a ready
 * port). Deletion sends the 108-byte record and unwinds routes and loops.
 * Everything runs synchronously on the main-control task.
 */
#include "jvqv_m_enc_stm.h"

#include <cstddef>
#include <cstring>
#include <map>

// VIO's header first: the codec header names one of its message ids as a macro.
#include "vio_interface.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_format.h"
#include "jvqv_m_internal.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_stmproc.h"

namespace {

constexpr u32 kProtoH263 = 1;
constexpr u32 kProtoH264 = 2;
constexpr u32 kProtoH265 = 3;
// 34 is the static RTP payload type for H.263. JVQV_H263EncFmtAdapt compares the port's H263PT
// with it to choose between the narrow and the wide set of formats.
constexpr u32 kH263StaticPt = 34;
constexpr u32 kDefaultFr = 30;
// In bits per second, the unit of the port's ulBitRate. The stream record's rates are multiplied
// by 1000 before they are compared with it.
constexpr u32 kMainBrFloor = 30000;
// Exclusive upper bound: CPU ids 0 to 6 pass the checks made before a create or delete message is
// sent.
constexpr u32 kCpuIdButt = 7;
constexpr u32 kCodecQuality = 6;
// Result of JvqvConvertCodecType for a codec type outside 0 to 13.
constexpr u32 kNuviCodecTypeNone = 14;

// The configuration is copied as raw bytes into a message buffer of JVQV_ENC_CONFIG_LEN, so a size
// change would make the memcpy in JVQV_McCodec_CreateEnc disagree with the buffer length.
static_assert(sizeof(tagJVQV_STMPROC_ENC_CONFIG_S) == JVQV_ENC_CONFIG_LEN, "the create payload is 336 bytes");
// The receiver reads the payload by position, so a field inserted earlier in the structure must
// break the build here. Word 44 is byte 176, word 67 is byte 268 and word 82 is byte 328, which
// leaves one further word before the end at 336.
static_assert(offsetof(tagJVQV_STMPROC_ENC_CONFIG_S, udwMaxSliceSize) == 44 * 4, "maximum slice size at word 44");
static_assert(offsetof(tagJVQV_STMPROC_ENC_CONFIG_S, udwRsv11) == 67 * 4, "flow-control word at 67");
static_assert(offsetof(tagJVQV_STMPROC_ENC_CONFIG_S, udwRsv18) == 82 * 4, "quality word at 82");
static_assert(sizeof(JVQV_ENC_ACK_PARAMS_S) == JVQV_ENC_DELETE_LEN, "the delete payload is 108 bytes");

// Derives area and pixel rate from width, height and frame rate, which must be set first. 1280 x
// 720 at 30 gives ulSize 921600 and ulCap 27648000. A zero in any of the three gives ulCap 0,
// which JVQV_SetEncPortInfo uses as its validity test.
void Capability(JVQV_VIDEO_PARAM_S *v)
{
    v->ulSize = v->ulCustWidth * v->ulCustHeight;
    v->ulCap = v->ulSize * v->ulFrameRate;
}

void LogVideo(const char *fmt, const JVQV_VIDEO_PARAM_S &v)
{
    ADP_INFO(fmt, v.ulFormat, v.ulCustWidth, v.ulCustHeight, v.ulFrameRate, v.ulField, v.ulSize, v.ulCap);
}

// With the custom format the port's own width counts; any other format takes its width from the
// codec table, whatever ulCustWidth holds. FormatHeight follows the same rule, so the two stay a
// matching pair.
u32 FormatWidth(const VIDEO_S_ENC_PORT_INFO &p)
{
    return p.TargetFormat == VIDEO_CUSTOM_FMT ? p.ulCustWidth : JVQV_CodecGetWidthByFormatTable(p.TargetFormat);
}

u32 FormatHeight(const VIDEO_S_ENC_PORT_INFO &p)
{
    return p.TargetFormat == VIDEO_CUSTOM_FMT ? p.ulCustHeight : JVQV_CodecGetHeightByFormatTable(p.TargetFormat);
}

/* A copy of an input engine's capture parameters and adapt mode, taken under the capture semaphore
 * (VIO writes them from its own task); false when the input engine has no record. */
bool CopyCapture(u32 inEngNo, JvqvCaptureParams *out, u32 *adaptMode)
{
    // The lock covers both the lookup and the copy, so the values belong to one consistent state
    // and the record cannot be rewritten halfway through.
    JVQV_McCapLock();
    const JvqvCameraMgnt *cam = JVQV_McGetCameraMgntByStreamNo(inEngNo);
    if (cam != nullptr) {
        *out = cam->stCapParams;
        *adaptMode = cam->adaptMode;
    }
    // Released on both paths. After this point cam is compared with null but not dereferenced,
    // because the record may change again.
    JVQV_McCapUnlock();
    return cam != nullptr;
}

/* The stream and port records of a fill or start; 0, or the code of the missing one. */
u32 StreamAndPort(u32 encStmNo, u32 encPortNo, VIDEO_S_STM_ENC_INFO **e, VIDEO_S_ENC_PORT_INFO **p)
{
    *e = JVQV_StmEnc_GetStmInfoPtr(encStmNo);
    // The stream is checked before the port, so when both are missing the caller gets the stream's
    // code. The outputs may be used only after JVQV_OK.
    if (*e == nullptr) {
        ADP_NULL("stmEncInfo");
        return JVQV_MC_ERR_FILL_NO_STM;
    }
    *p = JVQV_Enc_GetPortInfoPtr(encPortNo);
    if (*p == nullptr) {
        ADP_NULL("pEncPortInfo");
        return JVQV_MC_ERR_FILL_NO_PORT;
    }
    return JVQV_OK;
}

/* Tells VIO to disconnect the encoder engine of a stream whose request could not be sent. */
void TellVioDisconnect(u64 streamInfo)
{
    // Does nothing when no feedback function is registered. The stream is named by its information
    // pointer carried as a 64-bit integer, not by its number.
    const JvqvFxnFeedbackVIO vio = JvqvFeedbackVio();
    if (vio != nullptr) {
        vio(streamInfo, 0, VIO_E_MSG_DISCONNECT_ENC_ENGING, 0);
    }
}

/* Copies the stream settings into the port (the fill column of the port record). */
void FillFromStream(u32 encStmNo, const VIDEO_S_STM_ENC_INFO &e, VIDEO_S_ENC_PORT_INFO &p)
{
    p.ulStreamNo = encStmNo;
    p.ulStreamType = e.udwStreamType;
    p.ulChannelNo = e.udwChannelNo;
    p.ulProtocol = e.udwProto;
    p.ulFormat = e.udwFormat;
    p.SetPktChk = e.udwSetPktChk;
    p.RfcNum = e.udwRfcNum;
    p.TIPCommFlag = e.udwTIPCommFlag;
    p.FastIFrTime = e.udwFastIFrTime;
    // The stream record holds thousands of bits per second and the port holds bits per second, so
    // 1920 becomes 1920000. BuildConfig divides by 1000 again for the H.264 level lookup.
    p.ulBitRate = e.udwEncBR * 1000;
    // The separate total rate counts only when the extended parameters are flagged as present;
    // otherwise the total equals the stream's own rate.
    p.ulTotalBitRate = e.bEncParamsExFlag != 0 ? e.stParamsEx.uiTotalBitrate * 1000 : e.udwEncBR * 1000;
    p.MBTYPE = e.udwMBTYPE;
    p.H265Profile = e.h265EncProfile;
    p.H264Level = e.H264EncLevel;
    p.H264Profile = e.H264EncProfile;
    p.H264PT = e.H264EncPT;
    p.H263PT = e.H263EncPT;
    p.H263MultiGobMode = e.stH263Params.multiGobMode & 0xFFu;
    p.H263AuxFmt = e.stH263Params.h263AuxFmt;
    p.EnableCABAC = e.EnableCABAC;
    p.EnableTrans8x8 = e.EnableTrans8x8Mode;
    p.bAnnotation = e.bAnnotation;
    p.isAnnoPageSrc = e.isAnnoPageSrc;
    p.ulImageType = JVQV_StmEnc_GetImageType(encStmNo);
    // Cleared on each fill. While it stays 0, BuildConfig reports the encoded size as the input
    // picture size instead of the capture size.
    p.ulCameraFlag = 0;
    p.bLocLoop = 0;
    // The out-of-range port number marks "no loop target". It is replaced just below for a
    // loop-out conference, and JVQV_MC_SendLcStm tests for it before it starts a loop.
    p.dstDecPortNo = JVQV_DEC_PORT_BUTT;
    if (JVQV_StmEnc_IsLocLoopOutConf(encStmNo) == 1) {
        p.bLocLoop = 1;
        p.dstDecPortNo = JVQV_StmDec_GetPortNo(JVQV_StmEnc_GetDstStreamNo(encStmNo));
    }
    p.FluentLevel = e.FluentLevel;
    // This and the other constant assignments in this function reset state left from the port's
    // previous use, so that a reused port does not carry old values into the new encoder.
    p.SendBlueFlag = 0;
    p.IsPlasterIcon = 0;
    p.ulCurBitRate = 0;
    p.ulCurWord = 0;
    p.SecEnable = 1;
    p.SecCap = e.udwSecCap;
    p.LostRate = e.udwLatestLostRate;
    std::memset(p.IFrmReqNum, 0, sizeof(p.IFrmReqNum));
    p.ROIEnable = e.udwROIEnable;
    p.ulAddExtraByte = e.bAddExtraByteInPayload;
    p.InEncryptConf = e.bInEncryptConf;
    p.Is4E1 = e.bIs4E1;
    p.SupportHarq = e.bSupportHarq;
    p.IsSTG = e.bIsSTG;
    p.InnerReCreate = e.bInnerReCreate;
    p.ulInnerReCreateWord = e.ulInnerReCreateWord;
    p.bIsSvc = e.bIsSvc;
    p.eSvcResType = e.eSvcResType;
    p.pstStreamInfo = e.pstStreamInfo;
    p.pCallbackFunc = e.pCallbackFunc;
    p.udwEncCpuId = e.udwEncCpuId;
    p.cfgColorGamut = e.cfgColorGamut;
    p.ulScaleWord = e.udwScalability;
}

/* The 336-byte configuration of a port and its stream (create column of the payload table). */
void BuildConfig(u32 encPortNo, const VIDEO_S_ENC_PORT_INFO &p, const VIDEO_S_STM_ENC_INFO &e,
                 tagJVQV_STMPROC_ENC_CONFIG_S &c)
{
    // Clears the whole structure because it is sent as raw bytes: words not assigned below, and
    // any padding, go out as zero rather than as stack contents.
    std::memset(&c, 0, sizeof(c));
    c.udwEncNo = encPortNo;
    c.udwStmNo = p.ulStreamNo;
    c.udwInEngNo = e.udwConnectInEngNo;
    c.udwEncLocation = e.udwEncLocation;
    c.udwDeviceId = e.udwCapImgType;
    c.codecType = e.stEncParams.eCodecType;
    c.udwSndStmNo = p.ulStreamNo;
    c.udwStmType = p.ulStreamType;
    c.udwDstTaskID = TASKIDX_VSPS;
    c.udwViFramRate = p.ViFrameRate;
    c.udwEncProto = p.ulProtocol;
    c.bIsSvc = p.bIsSvc;
    c.eSvcResType = p.eSvcResType;
    c.udwEncFormat = p.TargetFormat;
    c.udwEncFrmRate = p.CfgFrameRate;
    // Both rates come from the policy result and are equal after a fill, but JVQV_MC_CreateOneEnc
    // raises a zero CfgFrameRate to 1 without touching EncFrameRate.
    c.udwOSFrameRate = p.EncFrameRate;
    c.udwEncBitRate = p.ulBitRate;
    c.udwCallBitRate = p.ulTotalBitRate;
    c.EncOrigBitRate = p.ulBitRate;
    // Five reference frames when SecCap is exactly 3, two for any other value.
    c.udwRefFrameNum = p.SecCap == 3 ? 5 : 2;
    c.udwImgWidth = FormatWidth(p);
    c.udwImgHeight = FormatHeight(p);
    c.udwMBTYPE = p.MBTYPE;
    c.udwEnableCABAC = p.EnableCABAC;
    c.udwEnableTrans8x8Mode = p.EnableTrans8x8;
    // The level is worked out from the final size, the capture frame rate and the rate in
    // thousands of bits per second. The level copied from the stream into the port's H264Level is
    // not used here.
    c.udwH264EncLevel = JVQV_GetH264LevelByFormatTable(p.ulCustWidth, p.ulCustHeight, p.ViFrameRate, p.ulBitRate / 1000);
    c.udwH264EncProfile = p.H264Profile;
    c.udwH264EncPT = p.H264PT;
    c.h265EncProfile = p.H265Profile;
    c.udwH263EncPT = p.H263PT;
    c.udwH263EncQp = p.H263MultiGobMode;
    c.udwIFrameInterval = p.FastIFrTime;
    c.udwSecCap = p.SecCap;
    c.udwLostRate = p.LostRate;
    c.constLostNum = p.constLostNum;
    c.udwSecEnable = p.SecEnable;
    c.udwRTPPacketMode = p.RfcNum;
    c.udwRtpHeadCC = 0;
    c.udwSendBlueFlag = p.SendBlueFlag;
    c.udwIsPlasterIcon = p.IsPlasterIcon;
    c.udwMaxSliceSize = p.MaxNaluSize;
    c.bInEncryptConf = p.InEncryptConf;
    c.udwClearOrSmooth = p.ClearOrSmooth;
    // Order of the region array is x, y, width, height, as JVQV_SetEncPortFormatAndLinkNum writes
    // it. That function must have run for this start, or an earlier region is sent.
    c.udwPosX = p.encRegion[0];
    c.udwPosY = p.encRegion[1];
    c.udwEffectiveW = p.encRegion[2];
    c.udwEffectiveH = p.encRegion[3];
    // H.263 always reports its encoded size as input size, since its picture is tied to a table
    // format. For the other protocols the capture size is used once the camera flag is set.
    if (p.ulCameraFlag == 0 || p.ulProtocol == kProtoH263) {
        c.udwInPicWidth = c.udwImgWidth;
        c.udwInPicHeight = c.udwImgHeight;
    } else {
        c.udwInPicWidth = p.stVinVideo.ulCustWidth;
        c.udwInPicHeight = p.stVinVideo.ulCustHeight;
    }
    c.udwCameraIdx = p.ulCameraFlag;
    c.udwViContrast = p.ulCaptureValue;
    c.udwMultiSliceMode = p.ulMultiSliceMode;
    c.FlowCtrlMode = p.ulRtpFlowCtrlMode;
    c.SuperDecodeMode = p.ulSuperDecodeMode;
    c.bSupportHarq = p.SupportHarq;
    c.udwImgType = p.ulImageType;
    c.udwEncLinkNum = p.ulEncLinkNum;
    c.bIsSTG = p.IsSTG;
    c.bInnerReCreate = p.InnerReCreate;
    c.bReCreate = p.ulInnerReCreateWord;
    c.udwMaxBitRate = p.ulHighestBitRate;
    c.udwMinBitRate = p.ulLowestBitRate;
    // This word comes straight from the stream's extended parameters, while FlowCtrlMode above
    // comes from the port, where JVQV_MC_CreateOneEnc stores the system-wide mode. The two can
    // differ.
    c.udwRsv11 = e.stParamsEx.ulRtpFlowCtrlMode;
    c.ucPluginFlag1 = e.stParamsEx.isAuxDelay;
    c.ucPluginFlag2 = e.stParamsEx.enableSkipFrame;
    c.bOmxReCreate = 0;
    // The 64-bit pointer is split over two 32-bit words: 0x7F0012345678 gives low 0x12345678 and
    // high 0x7F00. Send_CreateEnc_Msg joins them again in the same order when it has to report a
    // failed create.
    const u64 handle = reinterpret_cast<u64>(p.pstStreamInfo);
    c.udwHandleLow = static_cast<u32>(handle);
    c.udwHandleHigh = static_cast<u32>(handle >> 32);
    c.udwEncCpuId = p.udwEncCpuId;
    c.encColorDepth = p.colorDepth;
    c.cfgColorGamut = p.cfgColorGamut;
    c.encColorGamut = p.colorGamut;
    c.dynamicRange = p.dynamicRange;
    c.bAnnotation = p.bAnnotation;
    c.isAnnoPageSrc = p.isAnnoPageSrc;
    c.udwRsv17 = p.ulScaleWord;
    // For other codec types the quality word keeps the zero from the memset.
    if (e.stEncParams.eCodecType == kCodecQuality) {
        c.udwRsv18 = e.stEncParams.EncQuality;
    }
}

}  // namespace

extern "C" {

// Returns depth 3 only when the protocol is H.265, its profile is 2 and the capture itself
// delivers depth 3; every other combination, and a null port, gives 2. Protocol and profile must
// already be in the port.
u8 JVQV_EncGetTarColorDepth(const VIDEO_S_ENC_PORT_INFO *port, u32 captureDepth)
{
    if (port == nullptr) {
        ADP_NULL("pEncPortInfo");
        return 2;
    }
    return port->ulProtocol == kProtoH265 && port->H265Profile == 2 && captureDepth == 3 ? 3 : 2;
}

// Gamut 2 needs both sides: configured 2 with capture 1 gives 1, and so does configured 1 with
// capture 2.
u8 JVQV_EncGetTarColorGamut(u32 configuredGamut, u32 captureGamut)
{
    return configuredGamut == 2 && captureGamut == 2 ? 2 : 1;
}

u32 JvqvConvertCodecType(u32 codecType)
{
    // Built once, on the first call, and read-only afterwards. Types 0 to 13 map to themselves, so
    // 6 stays 6, while 14 and above are not found and give kNuviCodecTypeNone.
    static const std::map<u32, u32> kMap = [] {
        std::map<u32, u32> m;
        for (u32 t = 0; t <= 13; ++t) {
            m[t] = t;
        }
        return m;
    }();
    const auto it = kMap.find(codecType);
    return it != kMap.end() ? it->second : kNuviCodecTypeNone;
}

// Moves the policy's format to one of 4, 14, 20, 24 or 28 for H.263 with a payload type other than
// the static one. Only the format changes; the caller must then refresh width and height from the
// table.
void VideoFormatAdapt(const VIDEO_S_ENC_PORT_INFO *port, JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (port == nullptr || tarVideo == nullptr) {
        ADP_ERR("input params is invalid!");
        return;
    }
    // A reference, so each assignment below writes directly into tarVideo.
    u32 &f = tarVideo->ulFormat;
    // An explicit auxiliary format overrides both the policy result and the stream type. It is
    // tested first for that reason.
    if (port->H263AuxFmt == 1) {
        f = 24;
    } else if (port->H263AuxFmt == 2) {
        f = 28;
    } else if (f == 4 || f == 14 || f == 20 || f == 24 || f == 28) {
        // kept
    } else if (port->ulStreamType == JVQV_STM_TYPE_AUX) {
        // Rounds down to the nearest supported format: 30 becomes 28, 26 becomes 24, 22 becomes
        // 20, 16 becomes 14 and 10 becomes 4. Exact matches were already kept above.
        f = f > 28 ? 28 : f > 24 ? 24 : f > 20 ? 20 : f >= 15 ? 14 : 4;
    } else if (port->ulStreamType == JVQV_STM_TYPE_MAIN) {
        // The main stream rounds to two formats only: 22 becomes 20 and 18 becomes 4. A result of
        // 14, 24 or 28 does not get here, as it was kept above.
        f = f > 20 ? 20 : 4;
    } else {
        // The format stays as the policy left it.
        ADP_ERR("H263 invalid StreamType[%u]", port->ulStreamType);
    }
}

// Corrects the policy result for H.263, so it must run after JVQV_PolicyOfSoftTerminal and before
// the result is copied into the port. On a null argument tarVideo is left untouched.
void JVQV_H263EncFmtAdapt(const JVQV_VIDEO_PARAM_S *stVinVideo, const VIDEO_S_ENC_PORT_INFO *port,
                          JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (stVinVideo == nullptr || port == nullptr || tarVideo == nullptr) {
        ADP_ERR("input params is invalid!");
        return;
    }
    if (port->H263PT == kH263StaticPt) {
        // The static payload type allows formats 4 and 20 only. Either one is kept as it is,
        // without looking at the capture size.
        if (tarVideo->ulFormat != 4 && tarVideo->ulFormat != 20) {
            // Both dimensions of the capture must reach those of format 20. A picture that is wide
            // enough but too low falls back to 4, so the image is not enlarged to the bigger
            // format.
            const bool big = stVinVideo->ulCustWidth >= JVQV_CodecGetWidthByFormatTable(20) &&
                             stVinVideo->ulCustHeight >= JVQV_CodecGetHeightByFormatTable(20);
            tarVideo->ulFormat = big ? 20 : 4;
        }
    } else {
        VideoFormatAdapt(port, tarVideo);
    }
    // Overwrites the policy's size so that width and height agree with the format just chosen.
    tarVideo->ulCustWidth = JVQV_CodecGetWidthByFormatTable(tarVideo->ulFormat);
    tarVideo->ulCustHeight = JVQV_CodecGetHeightByFormatTable(tarVideo->ulFormat);
}

// The stream number is used for the range check and the log; the notification itself carries the
// report. The notification's own result is dropped, so JVQV_OK means the arguments were valid.
u32 JVQV_McDealEncReportFqzDataAuxFmt(u32 encStmNo, const JVQV_DATA_AUX_FMT_S *report)
{
    if (!AdpIsEncStm(encStmNo) || report == nullptr) {
        ADP_ERR("invalid %s: %u.", "streamNo", encStmNo);
        return JVQV_ERR;
    }
    (void)VideoSendNotifyMsg(VIDEO_NOTIFY_DATA_AUX_FORMAT, 0, 0, report, sizeof(*report));
    ADP_INFO("width[%u] height[%u] frameRate[%u] PT[%u]!", report->udwWidth, report->udwHeight, report->udwFrameRate,
             report->udwPT);
    return JVQV_OK;
}

// Order matters: stream settings, capture copy, policy, results into the port, then the VIO
// callback. A failure after FillFromStream returns with the port already partly rewritten, so the
// port's contents count only after JVQV_OK.
u32 JVQV_SetEncPortInfo(u32 encStmNo, u32 encPortNo, u8 bUpdateEnc)
{
    VIDEO_S_STM_ENC_INFO *e = nullptr;
    VIDEO_S_ENC_PORT_INFO *p = nullptr;
    const u32 found = StreamAndPort(encStmNo, encPortNo, &e, &p);
    if (found != JVQV_OK) {
        return found;
    }
    FillFromStream(encStmNo, *e, *p);
    ADP_INFO("---------pEncPortInfo->ulStreamNo=%u encPortNo= %u--------", p->ulStreamNo, encPortNo);
    // Zero means no configured rate. Without the default the capability product below would be
    // zero and the fill would be refused.
    u32 mcFr = e->udwFR;
    if (mcFr == 0) {
        ADP_INFO("MCFrameRate is 0, set it to %u.", kDefaultFr);
        mcFr = kDefaultFr;
    }
    JvqvCaptureParams capture;
    u32 vinAdaptMode = 0;
    if (!CopyCapture(e->udwConnectInEngNo, &capture, &vinAdaptMode)) {
        ADP_NULL("pstCameraInfo");
        return JVQV_MC_ERR_FILL_NO_CAMERA;
    }
    p->ulCaptureValue = capture.eRotationType;
    p->colorDepth = JVQV_EncGetTarColorDepth(p, capture.colorDepth);
    p->colorGamut = JVQV_EncGetTarColorGamut(p->cfgColorGamut, capture.colorGamut);
    p->dynamicRange = capture.dynamicRange;

    // Positional initialiser: bit rate, adapt mode, format, width, height, frame rate, field flag,
    // then area and capability, which Capability fills in. It must follow the structure's
    // declaration order.
    JVQV_VIDEO_PARAM_S cfg{ e->udwEncBR * 1000, JVQV_ADAPT_NONE, e->udwFormat, e->stEncParams.uiWidth, e->stEncParams.uiHeight,
                            mcFr, e->udwISFieldEnc, 0, 0 };
    Capability(&cfg);
    // The frame rate has been defaulted by now, so this catches a missing width or height.
    if (cfg.ulCap == 0) {
        ADP_ERR("stCfgVideo: capability of channel is zero, w=%d, h=%d, Fps=%d.", static_cast<int>(cfg.ulCustWidth),
                static_cast<int>(cfg.ulCustHeight), static_cast<int>(cfg.ulFrameRate));
        return JVQV_MC_ERR_FILL_CFG_ZERO;
    }
    JVQV_VIDEO_PARAM_S vin{ 0, vinAdaptMode, JVQV_CodecGetFormatByWH(capture.uiWidth, capture.uiHeight),
                            capture.uiWidth, capture.uiHeight, capture.uiFrameRate, 0, 0, 0 };
    Capability(&vin);
    // Unlike the configured rate, the capture rate has no default, so a capture that reports 0
    // frames per second is refused here.
    if (vin.ulCap == 0) {
        ADP_ERR("stVinVideo: capability of image is zero.");
        return JVQV_MC_ERR_FILL_VIN_ZERO;
    }
    JVQV_ENC_POLICY_PARAM_S policy{};
    policy.ulProtocol = e->udwProto;
    policy.ulProfile = e->H264EncProfile;
    policy.ulStmType = p->ulStreamType;
    policy.ulFluentMode = e->FluentLevel;
    policy.ulH263Flag = 1;
    policy.udwDtFmtCap = e->udwDtFmtCap;
    policy.ulReserved1 = e->udwStreamNoSrc;
    policy.bIsSvc = e->bIsSvc;
    policy.ulReserved2 = JVQV_GetRestrictAusFmt();
    // The extended parameters are read only when flagged as present. The isAuxDelay field serves
    // as the picture adapt mode here, and BuildConfig also sends it as a plugin flag.
    policy.ulPicAdaptMode = e->bEncParamsExFlag != 0 ? e->stParamsEx.isAuxDelay : 0;
    policy.ulCodecType = e->stEncParams.eCodecType;
    JVQV_VIDEO_PARAM_S tar{};
    tar.ulFormat = VIDEO_FMT_NONE;
    JVQV_PolicyOfSoftTerminal(&policy, &cfg, &vin, &tar);
    // Must come after the policy, whose format it narrows, and needs the payload type and
    // auxiliary format that FillFromStream put in the port.
    if (p->ulProtocol == kProtoH263) {
        JVQV_H263EncFmtAdapt(&vin, p, &tar);
    }
    p->cfgVideo = cfg;
    p->stVinVideo = vin;
    p->tarVideo = tar;
    LogVideo("Param form MC:Format[%u](%u, %u)P%u, Field[%u],Area[%u],VideoCap[%u].", cfg);
    LogVideo("Param of in-image:Format[%u](%u, %u)P%u, Field[%u],Area[%u],VideoCap[%u].", vin);
    ADP_INFO("Param of Result: Format[%u](%u, %u)P%u, Field[%u], BR[%u].", tar.ulFormat, tar.ulCustWidth,
             tar.ulCustHeight, tar.ulFrameRate, tar.ulField, tar.ulBitRate);
    p->ulBitRate = tar.ulBitRate;
    p->ulFieldFlag = tar.ulField;
    p->ulAdaptMode = tar.ulAdaptMode;
    p->TargetFormat = tar.ulFormat;
    p->ulCustWidth = tar.ulCustWidth;
    p->ulCustHeight = tar.ulCustHeight;
    // ViFrameRate is the rate the capture delivers, CfgFrameRate the rate the policy chose for
    // encoding. They are kept apart because the level lookup uses the first and VIO is told the
    // second.
    p->ViFrameRate = vin.ulFrameRate;
    p->McFrameRate = mcFr;
    p->CfgFrameRate = tar.ulFrameRate;
    p->EncFrameRate = tar.ulFrameRate;
    // Raises the rate of a main stream to at least 30000 bits per second. Only the port's working
    // rate changes: tarVideo was stored earlier and keeps the policy's value.
    if (tar.ulBitRate < kMainBrFloor && p->ulStreamType == JVQV_STM_TYPE_MAIN) {
        p->ulBitRate = kMainBrFloor;
    }
    // A pending reset restarts the range at the current rate; otherwise the range only widens.
    // With both bounds at 512000, a new rate of 384000 moves the lowest to 384000 and leaves the
    // highest. This must follow the floor above, so that the range holds the rate really used.
    if (p->bRangeReset == 1) {
        p->bRangeReset = 0;
        p->ulHighestBitRate = p->ulBitRate;
        p->ulLowestBitRate = p->ulBitRate;
    } else {
        p->ulHighestBitRate = p->ulHighestBitRate < p->ulBitRate ? p->ulBitRate : p->ulHighestBitRate;
        p->ulLowestBitRate = p->ulLowestBitRate > p->ulBitRate ? p->ulBitRate : p->ulLowestBitRate;
    }
    e->statistics[1] = tar.ulCustWidth;  // the encoded width and height the statistics report
    e->statistics[2] = tar.ulCustHeight;

    // Without the callback VIO cannot learn the target format, and so would not start the encoder.
    // The port has been filled by this point.
    if (e->pCallbackFunc == nullptr) {
        ADP_NULL("stmEncInfo->pCallbackFunc");
        return JVQV_MC_ERR_FILL_NO_CALLBACK;
    }
    const VIDEO_S_STREAM_INFO *handle = JVQV_StmEnc_GetStmNoPtr(encStmNo);
    if (handle == nullptr) {
        ADP_NULL("pEncHandle");
        return JVQV_MC_ERR_FILL_NO_HANDLE;
    }
    VIO_S_ENC_FORMAT fmt{ p->ulCustWidth, p->ulCustHeight, p->CfgFrameRate, encPortNo, bUpdateEnc, p->colorDepth,
                          p->colorGamut, p->dynamicRange, { e->stPreParams.ColorEnhance, e->stPreParams.Denoise, e->stPreParams.ResizeMode },
                          JvqvConvertCodecType(e->stEncParams.eCodecType) };
    ADP_INFO("Call back enc info to VIO: w[%u] H[%u] Fr[%u] EncNo[%u] bUpdateEnc[%u] colorD[%u] colorG[%u] dynamicR[%u] "
             "bColorEnhance[%d] bDenoise[%d] eResizeMode[%d].",
             fmt.udwWidth, fmt.udwHeight, fmt.udwFrameRate, fmt.udwEncPortNo, fmt.bUpdateEnc, fmt.colorDepth,
             fmt.colorGamut, fmt.dynamicRange, static_cast<int>(fmt.carried[0]), static_cast<int>(fmt.carried[1]),
             static_cast<int>(fmt.carried[2]));
    // The callback takes addresses as integers, so it gets a local copy of the number instead of a
    // pointer into the const handle. The copy and fmt live on this stack frame and are valid only
    // until this function returns.
    u32 stmNoCopy = handle->ulStreamNo;
    // VIO can start the encoder from inside this call, which re-enters this file through
    // JVQV_MC_EncStart. Whatever the start reads from the port must therefore be written before
    // this line. The call's outcome is not examined here.
    e->pCallbackFunc(reinterpret_cast<u64>(&stmNoCopy), reinterpret_cast<u64>(&e->udwConnectInEngNo),
                     JVQ_V_MSG_ENC_TARGET_FORMAT, reinterpret_cast<u64>(&fmt));

    if (p->ulStreamType == JVQV_STM_TYPE_DATA_AUX) {
        const JVQV_DATA_AUX_FMT_S report{ p->ulCustWidth, p->ulCustHeight, p->CfgFrameRate, p->H264PT };
        ADP_INFO("Call back enc info to FQZ: w[%u] H[%u] Fr[%u] udwPT[%u]", report.udwWidth, report.udwHeight,
                 report.udwFrameRate, report.udwPT);
        if (JVQV_McDealEncReportFqzDataAuxFmt(encStmNo, &report) != JVQV_OK) {
            ADP_ERR("Call back enc info to FQZ error! stmNo:%u", encStmNo);
            return JVQV_ERR;
        }
    }
    return JVQV_OK;
}

// Second half of the port fill, run at start time. It picks up what VIO has meanwhile set in the
// stream record; the CPU id and page-source flag from the first fill may be out of date by then.
u32 JVQV_SetEncPortFormatAndLinkNum(u32 encStmNo, u32 encPortNo)
{
    VIDEO_S_STM_ENC_INFO *e = nullptr;
    VIDEO_S_ENC_PORT_INFO *p = nullptr;
    const u32 found = StreamAndPort(encStmNo, encPortNo, &e, &p);
    if (found != JVQV_OK) {
        return found;
    }
    p->encRegion[0] = e->uiPosX;
    p->encRegion[1] = e->uiPosY;
    p->encRegion[2] = e->uiWidth;
    p->encRegion[3] = e->uiHeight;
    p->ulEncLinkNum = e->udwEncLinkNum;
    p->udwEncCpuId = e->udwEncCpuId;
    p->isAnnoPageSrc = e->isAnnoPageSrc;
    return JVQV_OK;
}

u32 JVQV_MC_EncStart(u32 encStmNo, u8 bUpdateEnc)
{
    if (!AdpIsEncStm(encStmNo)) {
        ADP_ERR("invalid %s: %u.", "encStreamNo", encStmNo);
        return JVQV_MC_ERR_ENC_START_STM;
    }
    const u32 port = JVQV_StmEnc_GetPortNo(encStmNo);
    // Must precede the create call, because the region, link count and CPU id copied here go into
    // the configuration and choose the message's destination.
    u32 ret = JVQV_SetEncPortFormatAndLinkNum(encStmNo, port);
    if (ret != JVQV_OK) {
        ADP_ERR("Err[0x%x] to set EncPort[%u]'s info.", ret, port);
        return JVQV_MC_ERR_START_SET_PORT;
    }
    ret = JVQV_MC_CreateOneEnc(port, bUpdateEnc);
    if (ret != JVQV_OK) {
        ADP_ERR("Err[0x%x] to create EncPort[%u]!", ret, port);
        return JVQV_MC_ERR_START_CREATE;
    }
    const VIDEO_S_STM_ENC_CFG *cfg = JVQV_StmEnc_GetStmCfgInfoPtr(encStmNo);
    if (cfg == nullptr) {
        ADP_NULL("pstStmEncCfg");
        return JVQV_ERR;
    }
    // A frame rate flagged in the stream's configuration is applied on top of the policy's rate,
    // once the encoder has been requested. A failure is logged and the start still succeeds, as
    // the encoder can run at the rate it was created with.
    if (cfg->ulUICfgFRFlag == 1) {
        ret = JVQV_McModifyFrameRate(encStmNo, cfg->ulUICfgFrameRate, 1);
        if (ret != JVQV_OK) {
            ADP_ERR("Set Enc FrameRate Fail!EncStmNo[%u] FR[%u] ulRet[0x%x]", encStmNo, cfg->ulUICfgFrameRate, ret);
        }
    }
    return JVQV_OK;
}

// Takes the smaller of a fixed packet size and the MTU, and subtracts 70 bytes. With an MTU of
// 1500 this gives 1400 for multi-slice H.264 and 1200 otherwise; with an MTU of 1000 both give
// 930.
u32 JVQV_GetMaxNaluSize(const VIDEO_S_ENC_PORT_INFO *port)
{
    if (port == nullptr) {
        ADP_NULL("encPortInfo");
        return 1500;
    }
    // Only the low 16 bits of the returned value are used.
    const u32 mtu = JVQV_GetMTU() & 0xFFFFu;
    // Reads ulMultiSliceMode, so JVQV_MC_CreateOneEnc sets that field before it asks for the size.
    const bool multiSlice = port->ulProtocol == kProtoH264 && port->H264Profile == JVQV_H264_BASELINE &&
                            (port->ulMultiSliceMode == 1 || port->ulMultiSliceMode == 2) &&
                            port->ulStreamType != JVQV_STM_TYPE_ZIR_AUX && port->bIsSvc != 1;
    const u32 base = multiSlice ? 1470 : 1270;
    u32 size = 0;
    if (base < mtu) {
        size = base - 70;
    } else {
        // Lower limit of 200 bytes. The test against 270 also prevents the unsigned subtraction
        // from wrapping for an MTU below 70.
        size = mtu < 270 ? 200 : mtu - 70;
    }
    ADP_INFO("bUseMultiSlice[%d], ulMaxNaluSize[%d]", multiSlice ? 1 : 0, static_cast<int>(size));
    return size;
}

u32 JVQV_MC_SetZirAuxMaxNaluSize(u32 size)
{
    (void)VideoSendNotifyMsg(VIDEO_NOTIFY_ZIR_AUX_MAX_NALU, 0, 0, &size, sizeof(size));
    ADP_INFO("send msg zir aux set MaxNaluSize to MC, NaluSize[%u].", size);
    return JVQV_OK;
}

// Sets up the local route of the encoder's output. With bLocLoop 1 the stream is only looped to a
// decoder port; otherwise it is sent, and with bLocLoop2 equal to 1 it is looped as well.
// JVQV_MC_DeleteEnc has the matching stop calls.
u32 JVQV_MC_SendLcStm(u32 encPortNo)
{
    if (encPortNo >= JVQV_ENC_PORT_BUTT) {
        ADP_LIMIT("encPortNo", encPortNo, "JVQV_ENC_PORT_BUTT", JVQV_ENC_PORT_BUTT);
        return JVQV_ERR;
    }
    const VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(encPortNo);
    if (p == nullptr) {
        return JVQV_ERR;
    }
    if (p->ulAddExtraByte > 1) {
        ADP_LIMIT("ulAddExtraByte", p->ulAddExtraByte, "((1) + 1)", 2);
        return JVQV_ERR;
    }
    if (p->bLocLoop != 1) {
        ADP_INFO("to send EncPort(%u)'s stream .", encPortNo);
        const u32 ret = JvqvSendLcStm(encPortNo, p->ulChannelNo, p->ulStreamNo);
        if (ret != JVQV_OK) {
            ADP_ERR("failed(%u) to send EncPort's stream.", ret);
            return JVQV_ERR;
        }
        if (p->bLocLoop2 != 1) {
            return JVQV_OK;
        }
    }
    u32 dst = p->dstDecPortNo;
    // FillFromStream leaves JVQV_DEC_PORT_BUTT in a port without a loop-out conference, so a loop
    // requested through bLocLoop2 alone goes to decoder port 0 unless a target was set later.
    if (dst >= JVQV_DEC_PORT_BUTT) {
        ADP_INFO("config dstDecPortNo(%u).", dst);
        dst = 0;
    }
    ADP_INFO("to set EncPort(%u) to local-loop.", encPortNo);
    const u32 ret = JvqvLoopLcStm(encPortNo, p->ulBitRate, dst, p->bIsSvc != 0 ? 1 : 0);
    if (ret != JVQV_OK) {
        ADP_ERR("failed(%u) to set EncPort to local-loop.", ret);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// Takes over the message buffer: after a successful send it is not touched here again, and after a
// failed one it is returned to the pool. The caller must not use or release it in either case.
u32 Send_CreateEnc_Msg(void *buffer, u32 length, u8 bUpdateEnc, u32 cpuId, const void *payload)
{
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_BUFFER_MSG;
    m.usMsgID = static_cast<u16>(bUpdateEnc != 0 ? JVQV_MSG_UPDATE_ENC : JVQV_MSG_CREATE_ENC);
    m.usSubMsgID = 0;
    // The message carries the buffer's address and length, not its contents, so the buffer has to
    // outlive this call.
    m.ulParam1 = reinterpret_cast<u64>(buffer);
    m.ulParam2 = length;
    const u32 ret = JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCTL, cpuId, TASKIDX_VSPC, &m);
    if (ret == JVQV_OK) {
        ADP_INFO(bUpdateEnc != 0 ? "send MSG_APP_STMPROC_M3_UPDATE_ENC to CPU[%u] success."
                                 : "send MSG_APP_STMPROC_M3_CREATE_ENC to CPU[%u] success.",
                 cpuId);
        return JVQV_OK;
    }
    (void)JVQV_ReturnBuffer(buffer, length, JVQV_BUFFER_MSG);
    // The payload is the caller's own copy, separate from the buffer just returned, so it can
    // still be read. VIO is told to disconnect only after a failed create; after a failed update
    // the encoder created earlier still exists.
    if (bUpdateEnc == 0 && payload != nullptr) {
        const auto *c = static_cast<const tagJVQV_STMPROC_ENC_CONFIG_S *>(payload);
        TellVioDisconnect(static_cast<u64>(c->udwHandleLow) | (static_cast<u64>(c->udwHandleHigh) << 32));
    }
    return JVQV_ERR;
}

u32 JVQV_McCodec_CreateEnc(u32 encPortNo, u8 bUpdateEnc)
{
    const VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(encPortNo);
    if (p == nullptr) {
        ADP_NULL("pEncPortInfo");
        return JVQV_ERR;
    }
    // Relies on the fixed pairing of ports and streams: port n belongs to stream
    // VIDEO_ENC_STREAM_BEGIN + n.
    const VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(encPortNo + VIDEO_ENC_STREAM_BEGIN);
    if (e == nullptr) {
        ADP_NULL("pstStmEncInfo");
        return JVQV_ERR;
    }
    tagJVQV_STMPROC_ENC_CONFIG_S config;
    BuildConfig(encPortNo, *p, *e, config);
    const u32 cpu = p->udwEncCpuId;
    // Checked before a buffer is taken, so this exit has nothing to give back.
    if (cpu >= kCpuIdButt) {
        ADP_LIMIT("receiverCpuId", cpu, "JVQV_CPU_ID_BUTT", kCpuIdButt);
        return JVQV_ERR;
    }
    void *buffer = JVQV_GetBuffer(JVQV_BUFFER_MSG, JVQV_ENC_CONFIG_LEN);
    if (buffer == nullptr) {
        ADP_NULL("pCmBuffer");
        return JVQV_ERR;
    }
    std::memcpy(buffer, &config, sizeof(config));
    ADP_INFO("send VID_SUB_CRE_ENC encPort [%u] to CPU[%u].", encPortNo, cpu);
    return Send_CreateEnc_Msg(buffer, JVQV_ENC_CONFIG_LEN, bUpdateEnc, cpu, &config);
}

// Brings up the local route, completes the port's derived fields and sends the configuration. The
// fields set here are read by BuildConfig, so new ones must be assigned before
// JVQV_McCodec_CreateEnc is called.
u32 JVQV_MC_CreateOneEnc(u32 encPortNo, u8 bUpdateEnc)
{
    if (encPortNo >= JVQV_ENC_PORT_BUTT) {
        return JVQV_MC_ERR_CREATE_PORT;
    }
    VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(encPortNo);
    if (p == nullptr) {
        return JVQV_MC_ERR_CREATE_READY;
    }
    // A ready port accepts updates only. A second plain create is refused, so one port does not
    // get two encoders.
    if (p->bReady != 0 && bUpdateEnc == 0) {
        ADP_ERR("EncPortNo(%u) has been created, bUpdateEnc %u.", encPortNo, static_cast<u32>(bUpdateEnc));
        return JVQV_MC_ERR_CREATE_READY;
    }
    u32 ret = JVQV_MC_SendLcStm(encPortNo);
    if (ret != JVQV_OK) {
        ADP_ERR("failed(%u) to send local stream.", ret);
        return JVQV_MC_ERR_CREATE_LC_STM;
    }
    // Runs before the configuration is built from the port. A failure is only logged and creation
    // goes on.
    ret = JVQV_RestricAusFrBr(encPortNo);
    if (ret != JVQV_OK) {
        ADP_INFO("Err[0x%08x] to restric Fr&Br of aus-stream.", ret);
    }
    (void)JVQV_GetSysTimeEx(&p->stStartTime);
    const u32 stmNo = p->ulStreamNo;
    if (!AdpIsEncStm(stmNo)) {
        return JVQV_MC_ERR_CREATE_STM_NO;
    }
    const VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(stmNo);
    if (e == nullptr) {
        return JVQV_MC_ERR_CREATE_NO_STM;
    }
    // The slice mode applies to H.264 baseline; for anything else it is forced to 0, so a value
    // from the port's previous use does not remain. It must be set before the NAL size is computed
    // on the next line.
    p->ulMultiSliceMode = p->ulProtocol == kProtoH264 && p->H264Profile == JVQV_H264_BASELINE ? e->stH264Params.uiSliceMode : 0;
    p->MaxNaluSize = JVQV_GetMaxNaluSize(p);
    p->ulRtpFlowCtrlMode = JVQV_GetRtpMode();
    p->ulSuperDecodeMode = JVQV_GetSuperDecodeMode();
    if (p->ulStreamType == JVQV_STM_TYPE_ZIR_AUX) {
        (void)JVQV_MC_SetZirAuxMaxNaluSize(p->MaxNaluSize);
    }
    const JVQV_S_SYSTIME &t = p->stStartTime;
    ADP_INFO("EncPort[%u] start %04u-%02u-%02u %02u:%02u:%02u.%03u MultiSlice[%u] MaxNalu[%u] RtpMode[%u] SuperDec[%u]",
             encPortNo, t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond, p->ulMultiSliceMode,
             p->MaxNaluSize, p->ulRtpFlowCtrlMode, p->ulSuperDecodeMode);
    // Last defaults before the configuration is built, so the encoder never receives a zero
    // capture rate, which the level lookup also takes as input.
    if (p->ViFrameRate == 0) {
        ADP_INFO("ViFrameRate is 0, set it equal 30.");
        p->ViFrameRate = kDefaultFr;
    }
    if (p->CfgFrameRate == 0) {
        ADP_INFO("CfgFrameRate is 0, set it equal 1.");
        p->CfgFrameRate = 1;
    }
    ret = JVQV_McCodec_CreateEnc(encPortNo, bUpdateEnc);
    if (ret != JVQV_OK) {
        ADP_ERR("failed(%u) to create encoder.", ret);
        return JVQV_MC_ERR_CREATE_SEND;
    }
    // Ready means that the request was sent, not that the codec has confirmed it. The flag lets
    // later updates and deletion through, so it is set only after a successful send.
    JVQV_Enc_SetReady(encPortNo, 1);
    ADP_INFO("EncNo[%u] StmTp[%u] Proto[%u] Prof[%u] Mode[%u] [W,H]=[%u,%u] FR[%u] BR[%u] Cam[%u] bUp[%u]", encPortNo,
             p->ulStreamType, p->ulProtocol, p->ulProtocol == kProtoH265 ? p->H265Profile : p->H264Profile,
             p->ulAdaptMode, p->ulCustWidth, p->ulCustHeight, p->CfgFrameRate, p->ulBitRate, p->ulCameraFlag,
             static_cast<u32>(bUpdateEnc));
    if (e->udwTNDCap == 1) {
        ret = JVQV_McSetEncTNDCap(stmNo, e->stEncParams.AntiPktLoss);
        if (ret != JVQV_OK) {
            ADP_ERR("JVQV_McSetEncTNDCap Failed. EncStmNo[%u],Ret[%u]", stmNo, ret);
            return JVQV_MC_ERR_CREATE_TND;
        }
    }
    return JVQV_OK;
}

// Sends the delete record to the CPU that received the create. Port, CPU id and ready flag are
// checked before a buffer is taken, so those exits have nothing to release. bInnerCreate travels
// in the record as ucDelFlag.
u32 JVQV_McCodec_DeleteEnc(u32 encPortNo, u8 bInnerCreate)
{
    const VIDEO_S_ENC_PORT_INFO *p = encPortNo < JVQV_ENC_PORT_BUTT ? JVQV_Enc_GetPortInfoPtr(encPortNo) : nullptr;
    if (p == nullptr) {
        return JVQV_ERR;
    }
    if (p->udwEncCpuId >= kCpuIdButt) {
        ADP_LIMIT("receiverCpuId", p->udwEncCpuId, "JVQV_CPU_ID_BUTT", kCpuIdButt);
        return JVQV_ERR;
    }
    if (p->bReady == 0) {
        ADP_ERR("EncPort(%u) is not ready.", encPortNo);
        return JVQV_ERR;
    }
    auto *del = static_cast<JVQV_ENC_ACK_PARAMS_S *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, JVQV_ENC_DELETE_LEN));
    if (del == nullptr) {
        ADP_NULL("pCmBuffer");
        return JVQV_ERR;
    }
    std::memset(del, 0, sizeof(*del));
    del->udwEncNo = encPortNo;
    del->ucDelFlag = bInnerCreate;
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_BUFFER_MSG;
    m.usMsgID = JVQV_MSG_DELETE_ENC;
    m.ulParam1 = reinterpret_cast<u64>(del);
    m.ulParam2 = JVQV_ENC_DELETE_LEN;
    const u32 ret = JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCTL, p->udwEncCpuId, TASKIDX_VSPC, &m);
    // After a failed send the buffer is still owned here and must go back. VIO is then told to
    // disconnect, since the codec side will not learn of the deletion.
    if (ret != JVQV_OK) {
        (void)JVQV_ReturnBuffer(del, JVQV_ENC_DELETE_LEN, JVQV_BUFFER_MSG);
        TellVioDisconnect(reinterpret_cast<u64>(p->pstStreamInfo));
        return ret;
    }
    ADP_INFO("succeed to send del enc[%u] msg to CPU[%u].", encPortNo, p->udwEncCpuId);
    return JVQV_OK;
}

// Undoes the start in steps: codec, local route, capture connection, switch routes, and finally
// the records. With bInnerCreate non-zero the switch routes are kept, so the encoder can be
// created again on them.
u32 JVQV_MC_DeleteEnc(u32 encStmNo, u8 bInnerCreate)
{
    if (!AdpIsEncStm(encStmNo)) {
        ADP_ERR("invalid %s: %u.", "ulEncStmNo", encStmNo);
        return JVQV_MC_ERR_DEL_STM;
    }
    if (JVQV_Stm_IsEnabled(encStmNo) == 0) {
        ADP_ERR("EncStm %u is not enabled.", encStmNo);
        return JVQV_MC_ERR_DEL_NOT_ENABLED;
    }
    JVQV_McTestDotAdd(12);
    // Closing the SVC loop comes first, and stopping is tried only if closing succeeded. Failures
    // of either are logged and do not hold up the deletion.
    if (JVQV_IsSvcConf() == 1 && JVQV_StmEnc_IsLocLoopInConf(encStmNo) == 1) {
        u32 ret = JVQV_McCloseLocLoopInSvcConf();
        if (ret != JVQV_OK) {
            ADP_ERR("Close Loc-loop Conf Fail!Err[0x%08x], stmNo[%u]", ret, encStmNo);
        } else if ((ret = JVQV_McDealStoplocLoopInConf()) != JVQV_OK) {
            ADP_ERR("Stop Loc-loop Conf Fail!Err[0x%08x], stmNo[%u]", ret, encStmNo);
        }
    }
    const u32 port = JVQV_StmEnc_GetPortNo(encStmNo);
    if (port >= JVQV_ENC_PORT_BUTT) {
        return JVQV_MC_ERR_DEL_PORT;
    }
    if (JVQV_Enc_GetPortInfoPtr(port) == nullptr) {
        return JVQV_MC_ERR_DEL_NO_PORT;
    }
    (void)JVQV_StmEnc_IncDeleteNum(encStmNo);
    ADP_INFO("delete Enc-Stm:%u EncPort:%u.", encStmNo, port);
    JVQV_McTestDotAdd(13);
    // No encoder was created for this port, so there is no delete message to send. Both switch
    // routes are still removed, whatever bInnerCreate says, and the records are not reset.
    if (JVQV_Enc_IsReady(port) == 0) {
        ADP_ERR("ulEncStmNo:%u encPortNo:%u is not ready!", encStmNo, port);
        (void)JVQV_McDelSwhvRoute(static_cast<u8>(encStmNo), 0, 1);
        (void)JVQV_McDelSwhvRoute(static_cast<u8>(encStmNo), 1, 1);
        return JVQV_MC_ERR_DEL_NOT_READY;
    }
    // A failed send is logged without returning, so that the local route, capture connection and
    // routes are still taken down.
    u32 ret = JVQV_McCodec_DeleteEnc(port, bInnerCreate);
    if (ret != JVQV_OK) {
        ADP_ERR("failed(%u) to delete EncstmNo[%u].", ret, encStmNo);
    }
    JVQV_McTestDotAdd(14);
    // Loop-out stops the loop, loop-in stops both loop and sending, and a plain stream stops
    // sending only. A failure ends the deletion in the plain case alone; in the two loop cases the
    // results are ignored.
    if (JVQV_StmEnc_IsLocLoopOutConf(encStmNo) == 1) {
        (void)JvqvStopLoopLcStm(port);
    } else if (JVQV_StmEnc_IsLocLoopInConf(encStmNo) == 1) {
        (void)JvqvStopLoopLcStm(port);
        (void)JvqvStopSendLcStm(port);
    } else if ((ret = JvqvStopSendLcStm(port)) != JVQV_OK) {
        ADP_ERR("Err[%u] to stop send loc-stm. EncPort[%u]!", ret, port);
        return JVQV_MC_ERR_DEL_STOP_LC;
    }
    JVQV_McTestDotAdd(15);
    ret = JVQV_McCaptureDisConnectToEnc(port);
    if (ret != JVQV_OK) {
        ADP_ERR("Err[%u] to Disconnect EncPort[%u]!", ret, port);
        return JVQV_MC_ERR_DEL_DISCONNECT;
    }
    JVQV_McTestDotAdd(16);
    if (JVQV_Enc_GetPortInfoPtr(port)->ulStreamType != JVQ_V_STM_BUTT) {
        if (bInnerCreate == 0) {
            (void)JVQV_McDelSwhvRoute(static_cast<u8>(encStmNo), 0, 1);
        }
        JVQV_McTestDotAdd(17);
        if (JVQV_StmEnc_GetStmNoPtr(encStmNo) == nullptr) {
            ADP_NULL("pudwStmNo");
            return JVQV_MC_ERR_DEL_NO_HANDLE;
        }
        if (bInnerCreate == 0) {
            (void)JVQV_McDelSwhvRoute(static_cast<u8>(encStmNo), 1, 1);
        }
        JVQV_McTestDotAdd(18);
    }
    // Reset comes last, because the steps above still look up the port number, loop state, CPU and
    // stream type in these records. The early error returns above leave both records as they are.
    JVQV_StmEnc_Initial(encStmNo);
    JVQV_Enc_Initial(port);
    ADP_INFO("clear enc port info PortNo[%u] StmNo[%u]", port, encStmNo);
    JVQV_McTestDotAdd(19);
    return JVQV_OK;
}

}  // extern "C"
