/*
 * Decoder ports of the logic control: a decoder stream enters the pictures
 * through input engine 62..89, the one whose image type (150..177) is the
 * stream's. Opening records the stream in its decoder slot, feeds the
 * engine, chooses the decoding CPUs and starts the decoder; the image holds
 * a 2 x 2 placeholder until the decoder reports its format. Beside them the
 * CPU choice asked of the engine base and the two wallpaper decoders of
 * inputs 42 and 43 with the frame rate they follow.
 */
#include "jvqv_m_adapter.h"
#include "vio_logic_dec.h"

namespace {

constexpr u64 kErrNoDecEngine = 0x40400000025ull;
constexpr u32 kCpuIdsMax = 16;
constexpr u32 kSccContent = 13;
constexpr u32 kPlaceholderFormat = 135;
constexpr u32 kPlaceholderSide = 2;
constexpr u32 kPlaceholderFps = 20;
constexpr u32 kDecColorSpace = 3;
constexpr u32 kColorDepth8 = 2;
constexpr u32 kColorDepth10 = 3;
constexpr u8 kWallpaperNone = 2;

u32 s_udwWallpaperOutputFrameRate = 60;  // VIO task only

// A failure of the opening: a trace and the module's error record.
#define DEC_FAIL(...)               \
    do {                            \
        VIO_ERR_TRACE(__VA_ARGS__); \
        VIO_LOG_ERR(__VA_ARGS__);   \
    } while (0)

// The codec-selection request of the engine base's CPU functions, by word.
enum CpuRequestWord : u32 {
    kReqDecFed = 2,
    kReqStreamType = 3,
    kReqMasterShows = 4,
    kReqEngine = 6,
    kReqContent = 7,
};

CpuSelectSt CpuRequest(u32 decFed, u32 streamType, u32 engine, u32 content)
{
    CpuSelectSt req{};
    req.word[kReqDecFed] = decFed;
    req.word[kReqStreamType] = streamType;
    req.word[kReqMasterShows] = g_stVioState.opsInfo.isMasterDecShow == 1 ? 1 : 0;
    req.word[kReqEngine] = engine;
    req.word[kReqContent] = content;
    return req;
}

u32 ContentKind(u32 streamNo)
{
    return JvqvStmDecIsSccStream(streamNo) ? kSccContent : 0;
}

void SetPortEnableLocked(VioViInfo &vi)
{
    VioSemWaitTraced(&s_SemVioImgMap);
    vi.Enable = 1;
    VioSemPostTraced(&s_SemVioImgMap);
}

// The colour of a decoder stream's placeholder, read from its record.
struct PlaceholderColor {
    u32 depth;
    u32 gamut;
};

PlaceholderColor PlaceholderColorOf(u32 streamNo)
{
    const VioSeams *seams = VioSeamsInUse();
    return { seams->adapter.stmDecIsH265Main10(streamNo) != 0 ? kColorDepth10 : kColorDepth8,
             seams->adapter.stmDecGetColorGamut(streamNo) };
}

// The decoder image's placeholder until the decoder reports its format.
void SetPlaceholderImage(VioImage &img, u32 imgType, const PlaceholderColor &color, const CpuIdArrMgr &cpus)
{
    img.Enable = 1;
    img.Format = kPlaceholderFormat;
    img.width = kPlaceholderSide;
    img.height = kPlaceholderSide;
    img.frameRate = kPlaceholderFps;
    img.VideoPixel = kPlaceholderFormat;
    img.colorSpace = kDecColorSpace;
    img.colorDepth = color.depth;
    img.colorGamut = color.gamut;
    img.dynamicRange = 0;
    img.decFed = 1;
    img.stInput.udwImageType = imgType;
    img.cpu = cpus;
}

}  // namespace

extern "C" {

// ---- decoder slots ----

u32 VIO_LogicCtrlRecordDecHandle(u32 imgType, u32 decStmNo)
{
    for (VioDecInfo &dec : g_stVioState.astDecInfo) {
        if (dec.ImgType == imgType) {
            if (dec.udwDecStmNo != decStmNo) {
                dec.DecHandle = 0;  // the decoder handle of another stream
            }
            dec.Enable = 1;
            dec.udwDecStmNo = decStmNo;
            dec.udwDecReportStatus = 0;
            return VIO_OK;
        }
    }
    return VIO_ERR;
}

u32 VIO_LogicCtrlClearDecHandle(u32 decStmNo)
{
    for (VioDecInfo &dec : g_stVioState.astDecInfo) {
        if (dec.udwDecStmNo == decStmNo) {
            dec.Enable = 0;
            dec.DecHandle = 0;
            dec.udwDecStmNo = VIO_STREAM_NO_BUTT;
            dec.udwDecReportStatus = 0;
            return VIO_OK;
        }
    }
    return VIO_ERR;
}

// ---- opening ----

u32 VIO_LogicCtrlOpenDecPort(u32 udwStreamNo)
{
    VIO_INFO_TRACE("udwStreamNo = %u", udwStreamNo);
    const VioSeams *seams = VioSeamsInUse();
    const u32 imgType = seams->adapter.stmDecGetImageType(udwStreamNo);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("udwImgType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return VIO_ERR;
    }
    const u32 eng = VIO_InEngCtrlGetEngineNoByImgType(imgType);
    if (eng >= VIO_E_IN_ENG_INDEX_BUTT) {
        DEC_FAIL("Get an idle dec engine number failed![%s]", VIO_ErrPrint(kErrNoDecEngine));
        return VIO_ERR;
    }
    if (VIO_InEngCtrlGetEnable(eng) == 1) {
        VIO_INFO_TRACE("udwDecEngNo:%d has enabled !", static_cast<int>(eng));
        VIO_LOG_INFO("udwDecEngNo:%d has enabled !", static_cast<int>(eng));
    }
    VIO_INFO_TRACE("Open dec port[%u]", eng);
    VIO_InEngCtrlSetEnable(eng, 1);
    if (VIO_LogicCtrlRecordDecHandle(imgType, udwStreamNo) != VIO_OK) {
        DEC_FAIL("Record dec handle failed.");
        return VIO_ERR;
    }
    if (VIO_InEngCtrlSetInputHandle(eng, udwStreamNo, 0, 0) != VIO_OK) {
        VIO_InEngCtrlSetEnable(eng, 0);
        DEC_FAIL("Set dec handle failed!DecEngNo[%d]", static_cast<int>(eng));
        return VIO_ERR;
    }
    CpuIdArrMgr cpus{};
    if (VIO_GetInputCpuId(eng, &cpus, 1) != JVQV_OK) {
        DEC_FAIL("[udwDecEngNo:%u] isMasterCpuDec[%u] get cpuid fail", eng, 0u);
        return VIO_ERR;
    }
    if (cpus.actualIndex > kCpuIdsMax) {
        VIO_LIMIT_TRACE("stCpuArr.actualIndex", cpus.actualIndex, "(16) + 1");
        VIO_LOG_ERR("%s (%u) exceeds the limit (%s).", "stCpuArr.actualIndex", cpus.actualIndex, "(16) + 1");
        return VIO_ERR;
    }
    VIO_LogicCtrlSimplifyAuxCpuArr(udwStreamNo, &cpus);
    VIO_INFO_TRACE("Get input decEngNo[%u] isMasterCpuDec[%u] %s.", eng, 0u, JVQV_CpuIdToStr(&cpus));
    VioDecStart start{};
    start.inputIndex = VIO_GetInputIndexByVideo(eng);
    for (u32 i = 0; i < cpus.actualIndex && i < kCpuIdsMax; i++) {
        start.cpuIds[i] = cpus.cpuId[i];
    }
    start.count = cpus.actualIndex;
    if (seams->adapter.decoderSetStartParams(udwStreamNo, &start) != JVQV_OK) {
        DEC_FAIL("Decode start failed.(udwDecEngNo[%u])", eng);
        return VIO_ERR;
    }
    if (VIO_InEngCtrlOpen(eng) != VIO_OK) {
        DEC_FAIL("Open input engine failed.(InEngNo[%u])", eng);
        VIO_InEngCtrlSetEnable(eng, 0);
        return VIO_ERR;
    }
    VioViInfo *vi = VIO_LogicCtrlGetViInfoPtr(eng);
    if (vi == nullptr) {
        DEC_FAIL("Get Vi info failed, inEngNo[%u]", eng);
        return VIO_ERR;
    }
    SetPortEnableLocked(*vi);
    // Read before the start: main control rewrites the stream's record when it creates the decoder.
    const PlaceholderColor color = PlaceholderColorOf(udwStreamNo);
    if (seams->adapter.decoderStart(udwStreamNo) != JVQV_OK) {
        DEC_FAIL("Decode start failed.(udwStreamNo[%u])", udwStreamNo);
        return VIO_ERR;
    }
    VioImage *img = VIO_LogicCtrlGetImage(imgType);
    if (img == nullptr) {
        DEC_FAIL("Get img[%d] info failed!", static_cast<int>(imgType));
        return VIO_ERR;
    }
    VIO_INFO_TRACE("udwDecEngNo[%d] udwImgType[%d]", static_cast<int>(eng), static_cast<int>(imgType));
    SetPlaceholderImage(*img, imgType, color, cpus);
    VIO_INFO_TRACE("decEngNo[%u] ColorSpace[%u] ColorDepth[%u] colorGamut[%u] dynamicRange[%u].", eng,
                   img->colorSpace, img->colorDepth, img->colorGamut, img->dynamicRange);
    return VIO_OK;
}

// ---- decoding CPU choice ----

CpuSelectSt VIO_LogicCtrlCodecSelectRequest(u32 decFed, u32 streamType, u32 engine, u32 sccStream)
{
    return CpuRequest(decFed, streamType, engine, sccStream != 0 ? kSccContent : 0);
}

u32 VIO_LogicCtrlIsMasterCpuDec(u32 streamNo)
{
    if (streamNo >= VIO_STREAM_NO_BUTT) {
        VIO_LIMIT_TRACE("streamNo", streamNo, "VIDEO_STREAM_NO_BUTT");
        return 0;
    }
    const VioSeams *seams = VioSeamsInUse();
    const u32 imgType = seams->adapter.stmDecGetImageType(streamNo);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("imgType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return 0;
    }
    const u32 eng = VIO_InEngCtrlGetEngineNoByImgType(imgType);
    if (eng >= VIO_E_IN_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("decEngNo", eng, "VIO_E_IN_ENG_INDEX_BUTT");
        return 0;
    }
    const CpuSelectSt req = CpuRequest(0, seams->adapter.stmDecGetStreamType(streamNo), eng, 0);
    return JVQV_EnableCpuCodecCap(&req, JVQV_GetMasterCpuId(), 1) ? 1 : 0;
}

void VIO_LogicCtrlSimplifyAuxCpuArr(u32 streamNo, CpuIdArrMgr *cpuArr)
{
    if (streamNo >= VIO_STREAM_NO_BUTT) {
        VIO_LIMIT_TRACE("streamNo", streamNo, "VIDEO_STREAM_NO_BUTT");
        return;
    }
    if (cpuArr == nullptr) {
        VIO_NULL_TRACE("cpuArr");
        return;
    }
    CpuSelectSt req{};
    req.word[kReqStreamType] = VioSeamsInUse()->adapter.stmDecGetStreamType(streamNo);
    req.word[kReqContent] = ContentKind(streamNo);
    if (JVQV_CpuStCodecCreat(&req, cpuArr) != JVQV_OK) {
        VIO_ERR_TRACE("VIO_LogicCtrlSimplifyAuxCpuArr fail !");
    }
}

u32 VIO_LogicCtrlGetDisplayCpuSelectMode(const VioImage *imgInfo)
{
    if (imgInfo == nullptr) {
        VIO_NULL_TRACE("imgInfo");
        return VIO_ERR;
    }
    u32 streamType = 0;
    u32 content = 0;
    if (imgInfo->decFed != 0) {
        if (imgInfo->decHandle == nullptr) {
            VIO_NULL_TRACE("decHandle");
            return VIO_ERR;
        }
        const u64 streamNo = *imgInfo->decHandle;
        if (streamNo >= VIO_STREAM_NO_BUTT) {
            VIO_LIMIT_TRACE("streamNo", streamNo, "VIDEO_STREAM_NO_BUTT");
            return VIO_ERR;
        }
        streamType = VioSeamsInUse()->adapter.stmDecGetStreamType(static_cast<u32>(streamNo));
        content = ContentKind(static_cast<u32>(streamNo));
    }
    const CpuSelectSt req = CpuRequest(imgInfo->decFed, streamType, imgInfo->udwEngIdx, content);
    return JVQV_CpuStCodecSelect(&req);
}

// ---- wallpaper decoders ----

u32 VIO_LogicCtrlSetWallPaperDecHandle(u32 imgType, u64 handle)
{
    if (handle == 0) {
        VIO_ERR_TRACE("%s == (%s).", "handle", "(0)");
        return 1;
    }
    if (imgType == VIO_E_IMAGE_TYPE_BUTT) {
        VIO_ERR_TRACE("%s == (%s).", "imgType", "VIO_E_IMAGE_TYPE_BUTT");
        return 1;
    }
    for (VioWallPaperDec &slot : g_stVioState.astWallPaperDec) {
        if (slot.bUsed == 0) {
            slot = VioWallPaperDec{ 1, imgType, handle };
            return VIO_OK;
        }
    }
    VIO_DebugLog(__func__, __LINE__, "ERROR: no idle left ! i:%u", 2u);
    VIO_LOG_ERR("no idle left ! i:%u", 2u);
    return 1;
}

u64 VIO_LogicCtrlGetWallPaperDecHandle(u32 imgType)
{
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("imgType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return 0;
    }
    for (const VioWallPaperDec &slot : g_stVioState.astWallPaperDec) {
        if (slot.udwImgType == imgType) {
            return slot.handle;
        }
    }
    return 0;
}

u32 VIO_LogicCtrlClearWallPaperDecHandle(u64 handle)
{
    if (handle == 0) {
        VIO_ERR_TRACE("%s == (%s).", "handle", "(0)");
        return 1;
    }
    for (VioWallPaperDec &slot : g_stVioState.astWallPaperDec) {
        if (slot.handle == handle) {
            slot = VioWallPaperDec{ 0, VIO_E_IMAGE_TYPE_BUTT, 0 };
            return VIO_OK;
        }
    }
    VIO_ERR_TRACE("no this handle ! i:%u", 2u);
    VIO_LOG_ERR("no this handle ! i:%u", 2u);
    return 1;
}

u32 VIO_LogicCtrlWallpaperDecoderDelete(u32 imageType)
{
    if (imageType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("imageType", imageType, "VIO_E_IMAGE_TYPE_BUTT");
        return 1;
    }
    const u64 handle = VIO_LogicCtrlGetWallPaperDecHandle(imageType);
    if (handle == 0) {
        VIO_NULL_TRACE("handle");
        return 1;
    }
    // The slot is freed before the decoder goes.
    u32 ret = VIO_LogicCtrlClearWallPaperDecHandle(handle);
    if (ret == VIO_OK) {
        ret = VioSeamsInUse()->adapter.wallpaperDecoderDelete(handle);
    }
    if (ret != VIO_OK) {
        VIO_DebugLog(__func__, __LINE__, "ERROR: vio delete wall paper decoder failed! ret:%d", static_cast<int>(ret));
        VIO_LOG_ERR("vio delete wall paper decoder failed! ret:%d", static_cast<int>(ret));
        return 1;
    }
    return VIO_OK;
}

u8 VIO_LogicCtrlGetWallpaperLocation(u32 inEngNo)
{
    if (inEngNo == VIO_WALLPAPER_LEFT) {
        return 0;
    }
    return inEngNo == VIO_WALLPAPER_RIGHT ? 1 : kWallpaperNone;
}

void VIO_AdjustWallpaperFrameRate(u32 inEngNo, VIO_S_INPUT_SET *pstParam)
{
    if (pstParam == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return;
    }
    if (inEngNo != VIO_WALLPAPER_LEFT && inEngNo != VIO_WALLPAPER_RIGHT) {
        return;
    }
    switch (s_udwWallpaperOutputFrameRate) {
    case 25:
    case 50:
        pstParam->ucFrameRate = 25;
        return;
    case 30:
    case 60:
        pstParam->ucFrameRate = 30;
        return;
    default:
        VIO_ERR_TRACE("pstParam->ucFrameRate(%u) err!", static_cast<unsigned>(pstParam->ucFrameRate));
        return;
    }
}

void VIO_LogicCtrlSetWallpaperOutputFrameRate(u32 frameRate) { s_udwWallpaperOutputFrameRate = frameRate; }

u32 VIO_LogicCtrlGetWallpaperOutputFrameRate(void) { return s_udwWallpaperOutputFrameRate; }

}  // extern "C"
