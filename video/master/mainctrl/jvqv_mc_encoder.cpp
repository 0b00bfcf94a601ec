/*
 * Encoder requests: create and delete a send stream of the codec adapter,
 * check and set its parameters (with the H.263/H.264/H.265 step of its
 * codec), its extended and FEC parameters, its queue, start, stop, key
 * frames and frame rate. The slots of g_encStmManager are touched on the
 * VCTL thread only.
 */
#include <array>
#include <cstring>

#include "mc_internal.h"

namespace {

constexpr u32 kCodecH264 = 0;
constexpr u32 kCodecH264Ex = 1;
constexpr u32 kCodecH263 = 2;
constexpr u32 kCodecSvcSw = 3;
constexpr u32 kCodecH265 = 4;
constexpr u32 kCodecH265Ex = 5;
constexpr u32 kCodecOther = 6;
constexpr u32 kEncTypeNum = 7;
constexpr u32 kRecordedParamSets = 2;
constexpr u32 kFrameRateMax = 120;
constexpr u32 kFrameRateKeep = 255;
constexpr u32 kH265ProfileToAdapter = 1;

// Codec-record words of the H.26x families.
constexpr u32 kRtpType = 0;
constexpr u32 kProfile = 1;
constexpr u32 kLevel = 2;
constexpr u32 kSliceMode = 3;
constexpr u32 kH263AuxFmt = 1;

VideoEncStmEntry &Slot(u32 n)
{
    return g_encStmManager[n - VIDEO_ENC_STM_FIRST];
}

void NullReport(const char *name)
{
    MC_NULL_TRACE(name);
    MC_LOG_ERR("%s is NULL!", name);
}

i32 Signed(u32 v)
{
    return static_cast<i32>(v);
}

bool H264ProfileKnown(u32 profile)
{
    return profile == 66 || profile == 77 || profile == 100;
}

bool CheckH264Param(const u32 *r)
{
    if (Signed(r[kRtpType]) > 2 || Signed(r[kLevel]) > 15 || r[kSliceMode] > 2) {
        MC_LOG_ERR("CheckH264Param failed! invallid rtpType[%d] level[%d] sliceMode[%u]", Signed(r[kRtpType]),
                   Signed(r[kLevel]), r[kSliceMode]);
        return false;
    }
    if (!H264ProfileKnown(r[kProfile])) {
        MC_LOG_ERR("CheckH264Param failed! invallid profile[%d]", Signed(r[kProfile]));
        return false;
    }
    return true;
}

bool CheckH265Param(const u32 *r)
{
    return Signed(r[kRtpType]) <= 1 && Signed(r[kLevel]) <= 26 && Signed(r[kProfile]) <= 3 && r[kSliceMode] <= 2;
}

// The codec record as the four words the checks read.
std::array<u32, 4> CodecWords(const NuviVideoEncParam &p)
{
    std::array<u32, 4> words{};
    static_assert(sizeof(words) == sizeof(p.codec), "four words");
    std::memcpy(words.data(), &p.codec, sizeof(words));
    return words;
}

bool CheckEncoderTypeParam(const NuviVideoEncParam *p)
{
    switch (p->codecType) {
        case kCodecSvcSw:
            MC_ERR_TRACE("Do not support NUVI_VIDEO_ENC_SVC_SW type");
            return false;
        case kCodecH264:
        case kCodecH264Ex:
            return CheckH264Param(CodecWords(*p).data());
        case kCodecH265:
        case kCodecH265Ex:
            return CheckH265Param(CodecWords(*p).data());
        default:
            return true;
    }
}

bool CheckEncParamIsCorrect(const NuviVideoEncParam *p)
{
    if (p == nullptr) {
        NullReport("encParam");
        return false;
    }
    MC_INFO_TRACE("pt=%d, w=%d, h=%d, fr=%d, br=%d, stmType=%d, secType=%d, effect=%d", Signed(p->pt),
                  Signed(p->w), Signed(p->h), Signed(p->fr), Signed(p->br), Signed(p->stmType),
                  Signed(p->secType), Signed(p->effect));
    const struct {
        u32 value, min, max;
    } ranges[] = {
        { p->pt, 0, 127 }, { p->w, 120, 7680 }, { p->h, 90, 4320 }, { p->fr, 1, 120 },
        { p->br, 10, 50000 },  { p->stmType, 0, 2 },   { p->secType, 0, 3 },    { p->effect, 0, 2 },
    };
    bool rangeOk = true;
    for (u32 i = 0; i < sizeof(ranges) / sizeof(ranges[0]); i++) {
        if (ranges[i].value < ranges[i].min || ranges[i].value > ranges[i].max) {
            MC_ERR_TRACE("i=%d, val=%d, min=%d, max=%d", static_cast<int>(i), Signed(ranges[i].value),
                         Signed(ranges[i].min), Signed(ranges[i].max));
            rangeOk = false;
            break;
        }
    }
    if (rangeOk && p->codecType == kCodecH263 && (p->br < 16 || p->br > 8000)) {
        rangeOk = false;
    }
    MC_INFO_TRACE("isEncParamRangeCorrect=%d", rangeOk ? 1 : 0);
    bool known = false;
    for (u32 i = 0; i < kEncTypeNum && !known; i++) {
        MC_INFO_TRACE("i=%d, encType=%d", static_cast<int>(i), static_cast<int>(i));
        known = p->codecType == i;
    }
    MC_INFO_TRACE("encParam->codecType=%d", Signed(p->codecType));
    const bool correct = known && rangeOk && CheckEncoderTypeParam(p);
    MC_INFO_TRACE("isParamCorrect=%d", correct ? 1 : 0);
    return correct;
}

// The set-parameter count grows with every request; the first two records go to the input/output control.
void NuviVideoRecordNorthEncParam(u32 n, const NuviVideoEncParam *p)
{
    VideoEncStmEntry &s = Slot(n);
    s.setParamCount++;
    if (s.setParamCount <= kRecordedParamSets) {
        McVio()->recordEncParam(n, p);
    }
}

// A codec record with its stream test: 0 when the step may go on.
u32 StepGuard(u32 n, const u32 *codec, const char *name)
{
    const u32 ret = VideoCheckEncStmNoUseState(n);
    if (ret != VIDEO_OK) {
        return ret;
    }
    if (codec == nullptr) {
        NullReport(name);
        return VIDEO_ERR_PARAM;
    }
    return VIDEO_OK;
}

NuviVideoEncParam WithCodec(const u32 *codec)
{
    NuviVideoEncParam p;
    std::memset(&p, 0, sizeof(p));
    std::memcpy(&p.codec, codec, sizeof(p.codec));
    return p;
}

}  // namespace

u32 VideoCheckEncStmNoUseState(u32 n)
{
    if (!VideoEncStmInRange(n)) {
        return VIDEO_ERR_ENC_STM_NO;
    }
    const VideoEncStmEntry &s = Slot(n);
    if (s.state != 1) {
        MC_LOG_ERR("encStmNo[%u] state[%d]", n, static_cast<int>(s.state));
        return VIDEO_ERR_STM_NOT_CREATED;
    }
    return VIDEO_OK;
}

extern "C" {

u32 JvqvEncoderSetH263Param(u32 n, const u32 *codec)
{
    const u32 ret = StepGuard(n, codec, "h263Param");
    if (ret != VIDEO_OK) {
        return ret;
    }
    if (Signed(codec[kH263AuxFmt]) > 2) {
        return VIDEO_ERR_PARAM;
    }
    const NuviVideoEncParam p = WithCodec(codec);
    JVQ_V_H263_PARAMS rec;
    std::memset(&rec, 0, sizeof(rec));
    VideoSwitchH263Param(&p, &rec);
    // A refused record is not kept: the slot holds what the adapter has.
    if (McCodecAdp()->encSetH263Params(n, &rec) != 0) {
        MC_ERR_TRACE("JVQ_V_Encoder_SetH263Params fail, encStmNo[%u]", n);
        return VIDEO_ERR;
    }
    Slot(n).h263 = rec;
    return VIDEO_OK;
}

u32 JvqvEncoderSetH264Param(u32 n, const u32 *codec)
{
    const u32 ret = StepGuard(n, codec, "h264Param");
    if (ret != VIDEO_OK) {
        return ret;
    }
    if (Signed(codec[kRtpType]) > 2 || !H264ProfileKnown(codec[kProfile])) {
        return VIDEO_ERR_PARAM;
    }
    const NuviVideoEncParam p = WithCodec(codec);
    JVQ_V_H264_PARAMS rec;
    std::memset(&rec, 0, sizeof(rec));
    VideoSwitchH264Param(&p, &rec);
    // A refused record is not kept: the slot holds what the adapter has.
    if (McCodecAdp()->encSetH264Params(n, &rec) != 0) {
        MC_ERR_TRACE("JVQ_V_Encoder_SetH264Params fail, encStmNo[%u]", n);
        return VIDEO_ERR;
    }
    Slot(n).h264 = rec;
    return VIDEO_OK;
}

u32 JvqvEncoderSetH265Param(u32 n, const u32 *codec)
{
    const u32 ret = StepGuard(n, codec, "h265Param");
    if (ret != VIDEO_OK) {
        return ret;
    }
    if (Signed(codec[kRtpType]) > 1 || Signed(codec[kProfile]) > 3) {
        return VIDEO_ERR_PARAM;
    }
    const NuviVideoEncParam p = WithCodec(codec);
    JVQ_V_H265_PARAMS rec;
    std::memset(&rec, 0, sizeof(rec));
    VideoSwitchH265Param(&p, &rec);
    // A refused record is not kept: the slot holds what the adapter has.
    if (McCodecAdp()->encSetH265Params(n, &rec) != 0) {
        MC_ERR_TRACE("JVQ_V_Encoder_SetH265Params fail, encStmNo[%u]", n);
        return VIDEO_ERR;
    }
    Slot(n).h265 = rec;
    return VIDEO_OK;
}

}  // extern "C"

namespace VideoServer {

u32 NuviVideoEncoderCreate(u32 *encStmNo)
{
    if (encStmNo == nullptr) {
        NullReport("encStmNo");
        return VIDEO_ERR_PARAM;
    }
    if (McCodecAdp()->encCreate(encStmNo, 1, 0) != 0) {
        MC_LOG_ERR("Create encoder failed, NUVI_VIDEO_ENCODER_ALL_BUSY!");
        return VIDEO_ERR_NO_FREE_STM;
    }
    if (!VideoEncStmInRange(*encStmNo)) {
        MC_LOG_ERR("Create encoder failed, NUVI_VIDEO_INVALID_ENC_STM_NO!");
        return VIDEO_ERR_ENC_STM_NO;
    }
    VideoEncStmEntry &s = Slot(*encStmNo);
    s.state = 1;
    s.setParamCount = 0;
    MC_INFO_TRACE("Encoder Create succ StmNo[%u]", *encStmNo);
    MC_LOG_INFO("Encoder Create succ StmNo[%u]", *encStmNo);
    return VIDEO_OK;
}

u32 NuviVideoEncoderDelete(u32 n)
{
    const u32 ret = VideoCheckEncStmNoUseState(n);
    if (ret != VIDEO_OK) {
        return ret;
    }
    if (McCodecAdp()->encDelete(n) != 0) {
        MC_ERR_TRACE("delete enc stm[%u] fail", n);
        MC_LOG_ERR("delete enc stm[%u] fail", n);
        return VIDEO_ERR;
    }
    VideoEncStmEntry &s = Slot(n);
    s.state = 0;
    s.started = 0;
    s.setParamCount = 0;
    JVQV_DEBUG_LOG("Enc Delete success StmNo[%u]", n);
    MC_INFO_TRACE("NuviVideoEncoderDelete success, encStmNo[%u]", n);
    return VIDEO_OK;
}

u32 NuviVideoEncoderSetParam(u32 n, const NuviVideoEncParam *p)
{
    if (JVQV_GetEncParamShield() != 0) {
        MC_ERR_TRACE("%s is Invalid!", "g_encParamShield");
        return VIDEO_OK;
    }
    if (p == nullptr) {
        NullReport("encParam");
        return VIDEO_ERR_PARAM;
    }
    MC_INFO_TRACE("codcType=%d, pt=%d, w=%d, h=%d, fr=%d, br=%d, stmType=%d, secType=%d, effect=%d, dtFmtCap=%lu, "
                  "paramLen=%zu",
                  Signed(p->codecType), Signed(p->pt), Signed(p->w), Signed(p->h),
                  Signed(p->fr), Signed(p->br), Signed(p->stmType), Signed(p->secType),
                  Signed(p->effect), static_cast<unsigned long>(p->dtFmtCap), sizeof(*p));
    if (!VideoEncStmInRange(n)) {
        return VIDEO_ERR_ENC_STM_NO;
    }
    if (VideoCheckEncStmNoUseState(n) != VIDEO_OK) {
        MC_ERR_TRACE("CheckEncStmNoUseState error");
        return VIDEO_ERR_STM_NOT_CREATED;
    }
    NuviVideoRecordNorthEncParam(n, p);
    if (!CheckEncParamIsCorrect(p)) {
        JVQV_DEBUG_LOG("CheckEncParamIsCorrect error,pt=%u, w=%u, h=%u, fr=%u, br=%u, stmType=%d, secType=%d, effect=%d",
                       p->pt, p->w, p->h, p->fr, p->br, Signed(p->stmType),
                       Signed(p->secType), Signed(p->effect));
        MC_ERR_TRACE("CheckEncParamIsCorrect error,pt=%u, w=%u, h=%u, fr=%u, br=%u, stmType=%d, secType=%d, effect=%d",
                     p->pt, p->w, p->h, p->fr, p->br, Signed(p->stmType),
                     Signed(p->secType), Signed(p->effect));
        MC_LOG_ERR("CheckEncParamIsCorrect error,pt=%u, w=%u, h=%u, fr=%u, br=%u, stmType=%d, secType=%d, effect=%d",
                   p->pt, p->w, p->h, p->fr, p->br, Signed(p->stmType),
                   Signed(p->secType), Signed(p->effect));
        return VIDEO_ERR_PARAM;
    }
    JVQ_V_ENC_PARAMS rec;
    std::memset(&rec, 0, sizeof(rec));
    VideoSetEncParam(p, &rec);
    if (McCodecAdp()->encSetParams(n, &rec) != 0) {
        MC_LOG_ERR("JVQ_V_Encoder_SetParams fail");
        MC_ERR_TRACE("JVQ_V_Encoder_SetParams fail");
        return VIDEO_ERR;
    }
    JVQ_V_PRE_PROCESS_PARAMS pre;
    std::memset(&pre, 0, sizeof(pre));
    if (McCodecAdp()->encSetPreProcessParams(n, &pre) != 0) {
        MC_ERR_TRACE("JVQ_V_Encoder_SetPreProcessParams fail");
        return VIDEO_ERR;
    }
    Slot(n).encParams = rec;
    u32 ret = VIDEO_OK;
    switch (p->codecType) {
        case kCodecH263:
            ret = JvqvEncoderSetH263Param(n, CodecWords(*p).data());
            break;
        case kCodecH264:
        case kCodecH264Ex:
            ret = JvqvEncoderSetH264Param(n, CodecWords(*p).data());
            break;
        case kCodecH265:
        case kCodecH265Ex: {
            std::array<u32, 4> codec = CodecWords(*p);
            codec[kProfile] = kH265ProfileToAdapter;
            ret = JvqvEncoderSetH265Param(n, codec.data());
            break;
        }
        default:
            break;
    }
    MC_INFO_TRACE("NuviVideoEncoderSetParam success, encStmNo[%u]", n);
    return ret;
}

u32 NuviVideoEncoderSetParamEx(u32 n, const NuviVideoEncParamEx *p)
{
    if (p == nullptr) {
        NullReport("encParam");
        return VIDEO_ERR_PARAM;
    }
    MC_INFO_TRACE("lineBdw=%u, FlowCtrlMode=%u, rcMode=%u, SkipFrame=%u, enSurperFr=%u, enAuxDelay=%u, adaptMode=%u",
                  p->lineBdw, p->FlowCtrlMode, p->rcMode, static_cast<u32>(p->SkipFrame),
                  static_cast<u32>(p->enSurperFr), static_cast<u32>(p->enAuxDelay), p->adaptMode);
    if (!VideoEncStmInRange(n)) {
        return VIDEO_ERR_ENC_STM_NO;
    }
    if (VideoCheckEncStmNoUseState(n) != VIDEO_OK) {
        MC_LOG_ERR("CheckEncStmNoUseState error");
        return VIDEO_ERR_STM_NOT_CREATED;
    }
    JVQ_V_ENC_PARAMS_EX rec;
    std::memset(&rec, 0, sizeof(rec));
    // By offset: the super-frame flag fills the third word, the adapt mode the fourth.
    rec.uiTotalBitrate = p->lineBdw;
    rec.ulRtpFlowCtrlMode = p->FlowCtrlMode;
    rec.frAdaptMode = p->enSurperFr;
    rec.uiCarried = p->adaptMode;
    rec.isAuxDelay = p->enAuxDelay;
    rec.enableSkipFrame = p->SkipFrame;
    const u32 ret = McCodecAdp()->encSetParamsEx(n, &rec);
    if (ret != 0) {
        MC_ERR_TRACE("JVQ_V_Encoder_SetParamsEx failed![%d]", Signed(ret));
        MC_LOG_ERR("JVQ_V_Encoder_SetParamsEx failed![%d]", Signed(ret));
    }
    return ret;
}

u32 NuviVideoEncoderGetParam(u32 n, NuviVideoEncParam *out)
{
    if (!VideoEncStmInRange(n)) {
        return VIDEO_ERR_ENC_STM_NO;
    }
    if (out == nullptr) {
        MC_ERR_TRACE("encParam is nullptr");
        return VIDEO_ERR_PARAM;
    }
    const u32 check = VideoCheckEncStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    JVQ_V_ENC_PARAMS rec;
    std::memset(&rec, 0, sizeof(rec));
    if (McCodecAdp()->encGetParams(n, &rec) != 0) {
        MC_ERR_TRACE("Get encoderparams failed!");
        MC_LOG_ERR("Get encoderparams failed!");
        return VIDEO_ERR;
    }
    VideoGetEncParam(out, &rec);
    switch (rec.eCodecType) {
        case kCodecH263: {
            JVQ_V_H263_PARAMS h263;
            std::memset(&h263, 0, sizeof(h263));
            (void)McCodecAdp()->encGetH263Params(&n, &h263);
            VideoChangeH263Param(&h263, out);
            break;
        }
        case kCodecH264:
        case kCodecH264Ex: {
            JVQ_V_H264_PARAMS h264;
            std::memset(&h264, 0, sizeof(h264));
            (void)McCodecAdp()->encGetH264Params(&n, &h264);
            VideoChangeH264Param(&h264, out);
            break;
        }
        case kCodecH265:
        case kCodecH265Ex: {
            JVQ_V_H265_PARAMS h265;
            std::memset(&h265, 0, sizeof(h265));
            (void)McCodecAdp()->encGetH265Params(&n, &h265);
            VideoChangeH265Param(&h265, out);
            break;
        }
        default:
            break;
    }
    return VIDEO_OK;
}

u32 NuviVideoEncoderGetParamEx(u32 n, NuviVideoEncParamEx *out)
{
    if (out == nullptr) {
        NullReport("encParam");
        return VIDEO_ERR_PARAM;
    }
    const u32 check = VideoCheckEncStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    JVQ_V_ENC_PARAMS_EX rec;
    std::memset(&rec, 0, sizeof(rec));
    const u32 ret = McCodecAdp()->encGetParamsEx(n, &rec);
    if (ret != 0) {
        MC_ERR_TRACE("JVQ_V_Encoder_GetParamsEx failed![%d]", Signed(ret));
        MC_LOG_ERR("JVQ_V_Encoder_GetParamsEx failed![%d]", Signed(ret));
        return VIDEO_ERR;
    }
    out->lineBdw = rec.uiTotalBitrate;
    out->FlowCtrlMode = rec.ulRtpFlowCtrlMode;
    out->enSurperFr = rec.frAdaptMode != 0 ? 1 : 0;
    out->adaptMode = rec.uiCarried;
    out->enAuxDelay = rec.isAuxDelay;
    out->SkipFrame = rec.enableSkipFrame;
    return VIDEO_OK;
}

u32 NuviVideoEncoderSetQueHandle(u32 n, u32 queHandle)
{
    const u32 check = VideoCheckEncStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    Slot(n).queHandle = queHandle;
    if (McCodecAdp()->encSetQueHandle(n, queHandle) != 0) {
        MC_ERR_TRACE("Encoder set quehandle failed");
        MC_LOG_ERR("Encoder set quehandle failed");
        return VIDEO_ERR;
    }
    MC_INFO_TRACE("Encoder set quehandle success!");
    return VIDEO_OK;
}

u32 NuviVideoEncoderStart(u32 n)
{
    const u32 check = VideoCheckEncStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    if (McVio()->setEncStart(n) != 0) {
        MC_ERR_TRACE("Encoder Start Failed, encStmNo[%u]", n);
        MC_LOG_ERR("Encoder Start Failed, encStmNo[%u]", n);
        return VIDEO_ERR;
    }
    Slot(n).started = 1;
    JVQV_DEBUG_LOG("NuviVideoEncoderStart successed, encStmNo[%u]", n);
    return VIDEO_OK;
}

u32 NuviVideoEncoderStop(u32 n)
{
    const u32 check = VideoCheckEncStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    if (McCodecAdp()->encStop(n) != 0) {
        MC_ERR_TRACE("Encoder Stop Fail, encStmNo[%u]", n);
        MC_LOG_ERR("Encoder Stop Fail, encStmNo[%u]", n);
        return VIDEO_ERR;
    }
    Slot(n).started = 0;
    MC_LOG_INFO("Enc Stop success StmNo[%u]", n);
    return VIDEO_OK;
}

u32 NuviVideoEncoderForceKeyFrame(u32 n)
{
    const u32 check = VideoCheckEncStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    if (Slot(n).started != 1) {
        MC_INFO_TRACE("EncoderForceKeyFrame fail, encStmNo[%u] is not start", n);
        MC_LOG_INFO("EncoderForceKeyFrame fail, encStmNo[%u] is not start", n);
        return VIDEO_ERR_STM_NOT_CREATED;
    }
    MC_INFO_TRACE("NuviVideoEncoderForceKeyFrame:encStmNo[%u]", n);
    if (McCodecAdp()->encForceKeyFrame(&n) != 0) {
        MC_INFO_TRACE("EncoderForceKeyFrame fail, encStmNo[%u]", n);
        MC_LOG_INFO("EncoderForceKeyFrame fail, encStmNo[%u]", n);
        return VIDEO_ERR;
    }
    MC_INFO_TRACE("NuviVideoEncoderForceKeyFrame success, encStmNo[%u]", n);
    return VIDEO_OK;
}

u32 NuviVideoEncoderSetFecParam(u32 n, const NuviVideoFecParam *p)
{
    const u32 check = VideoCheckEncStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    if (p == nullptr) {
        NullReport("fecParam");
        return VIDEO_ERR_PARAM;
    }
    JVQ_V_FEC_PARAMS rec;
    std::memset(&rec, 0, sizeof(rec));
    VideoSwitchFecParam(p, &rec);
    if (McCodecAdp()->encSetFecParams(n, &rec) != 0) {
        MC_ERR_TRACE("Set Encoder FecParam fail, encStmNo[%u]", n);
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoEncoderModifyFrameRate(u32 n, u32 fr)
{
    const u32 check = VideoCheckEncStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    if ((fr < 1 || fr > kFrameRateMax) && fr != kFrameRateKeep) {
        return VIDEO_ERR_PARAM;
    }
    MC_INFO_TRACE("modify encoder frame rate, stmNo=%u, frameRate=%u", n, fr);
    if (McCodecAdp()->encModifyFR(n, fr) != 0) {
        MC_ERR_TRACE("JVQ_V_Encoder_ModifyFR fail, stmNo=%u, frameRate=%u", n, fr);
        MC_LOG_ERR("JVQ_V_Encoder_ModifyFR fail, stmNo=%u, frameRate=%u", n, fr);
        return VIDEO_ERR;
    }
    Slot(n).encParams.fFrameRate = static_cast<float>(fr);
    return VIDEO_OK;
}

}  // namespace VideoServer

void VideoAnswerCreate(const TagMsgBlock *inMsg, u32 result, u32 stmNo)
{
    JVQV_S_MESSAGE head;
    std::memset(&head, 0, sizeof(head));
    head.usSubMsgID = static_cast<u16>(result);
    head.ulParam1 = stmNo;
    VideoSyncMsgResponse(inMsg, &head, &stmNo, sizeof(stmNo));
}

void VideoDealEncoderCreate(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    u32 encStmNo = 0;
    const u32 ret = VideoServer::NuviVideoEncoderCreate(&encStmNo);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("video VideoDealEncoderCreate failed, ret[%d]", Signed(ret));
        encStmNo = 0;
    }
    VideoAnswerCreate(inMsg, ret, encStmNo);
}

void VideoDealEncoderDelete(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const u32 n = VideoParam1(jvqvMsg);
    const u32 ret = VideoServer::NuviVideoEncoderDelete(n);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("VideoDealEncoderDelete failed encStmNo[%u], ret[%d]", n, Signed(ret));
    }
    VideoAnswerSync(inMsg, ret);
}

void VideoDealEncoderSetParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    NuviVideoEncParam param;
    if (!VideoTakeRecord(data, dataLen, param, "VideoDealEncoderSetParam dataLen=%u, requiredLen=%zu", false)) {
        return;
    }
    const u32 ret = VideoServer::NuviVideoEncoderSetParam(VideoParam1(jvqvMsg), &param);
    MC_INFO_TRACE("NuviVideoEncoderSetParam ret=%d", Signed(ret));
    VideoAnswerSync(inMsg, ret);
}

void VideoDealEncoderSetParamEx(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    if (data == nullptr) {
        MC_NULL_TRACE("data");
        return;
    }
    if (dataLen != sizeof(NuviVideoEncParamEx)) {
        MC_LOG_ERR("VideoDealEncoderSetParamEx dataLen=%u, requiredLen=%zu", dataLen, sizeof(NuviVideoEncParamEx));
        return;
    }
    NuviVideoEncParamEx param;
    std::memcpy(&param, data, sizeof(param));
    const u32 ret = VideoServer::NuviVideoEncoderSetParamEx(VideoParam1(jvqvMsg), &param);
    MC_INFO_TRACE("VideoDealEncoderSetParamEx ret=%d", Signed(ret));
    VideoAnswerSync(inMsg, ret);
}

void VideoDealEncoderGetParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    NuviVideoEncParam out;
    std::memset(&out, 0, sizeof(out));
    const u32 n = VideoParam1(jvqvMsg);
    const u32 ret = VideoServer::NuviVideoEncoderGetParam(n, &out);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("video NuviVideoEncoderGetParam failed, encStmNo:%u, ret:%d", n, Signed(ret));
    }
    VideoSyncMsgResult(inMsg, ret, &out, sizeof(out));
}

void VideoDealEncoderGetParamEx(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    NuviVideoEncParamEx out;
    std::memset(&out, 0, sizeof(out));
    const u32 ret = VideoServer::NuviVideoEncoderGetParamEx(VideoParam1(jvqvMsg), &out);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoEncoderGetParamEx failed");
    }
    VideoSyncMsgResult(inMsg, ret, &out, sizeof(out));
}

void VideoDealEncoderSetQueHandle(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    VideoAnswerSync(inMsg, VideoServer::NuviVideoEncoderSetQueHandle(VideoParam1(jvqvMsg), jvqvMsg->ulParam2));
}

void VideoDealEncoderStart(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    VideoAnswerSync(inMsg, VideoServer::NuviVideoEncoderStart(VideoParam1(jvqvMsg)));
}

void VideoDealEncoderStop(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    VideoAnswerSync(inMsg, VideoServer::NuviVideoEncoderStop(VideoParam1(jvqvMsg)));
}

void VideoDealEncoderForceKeyFrame(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    VideoAnswerSync(inMsg, VideoServer::NuviVideoEncoderForceKeyFrame(VideoParam1(jvqvMsg)));
}

void VideoDealEncoderSetFecParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                 u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    NuviVideoFecParam param;
    if (!VideoTakeRecord(data, dataLen, param, "VideoDealEncoderSetFecParam dataLen=%u, requiredLen=%zu", false)) {
        return;
    }
    VideoAnswerSync(inMsg, VideoServer::NuviVideoEncoderSetFecParam(VideoParam1(jvqvMsg), &param));
}

void VideoDealEncoderModifyFrameRate(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    const u32 n = jvqvMsg->usSubMsgID;
    const u32 fr = VideoParam1(jvqvMsg);
    MC_INFO_TRACE("##### modify encoder frame_rate, encStmNo=%u, frameRate=%u #####", n, fr);
    const u32 ret = VideoServer::NuviVideoEncoderModifyFrameRate(n, fr);
    MC_INFO_TRACE("##### modify encoder frame_rate, encStmNo=%u, ret=%d #####", n, Signed(ret));
    VideoSyncMsgResult(inMsg, ret, nullptr, 0);
}
