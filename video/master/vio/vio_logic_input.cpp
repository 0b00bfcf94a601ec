/*
 * Input ports of the logic control: opening a port, its parameters into the
 * port record and the port's image, the repeat test, clearing and closing,
 * and the input configuration records that the logic execution fills for
 * each input engine, with the capture parameters pushed to the engine and
 * the encoders that depend on a changed input re-created.
 */
#include "os_sem.h"
#include "vio_logic_dec.h"
#include "vio_logic.h"
#include "vio_logic_request.h"

namespace {

// Virtual inputs, 18 to 26. Opening one sets its test bar, and only these inputs pass a test bar,
// a position and a picture file on to the OS layer.
constexpr u32 kVirtualFirst = 18;
constexpr u32 kVirtualLast = 26;
constexpr u32 kVirtualTestBar = 14;
// Inputs 28 to 34 commit their changes at once when they are set or closed. Port 41 joins them
// when parameters are set, as CommitsAtOnce shows.
constexpr u32 kDataAuxFirst = 28;
constexpr u32 kScreenLast = 34;
constexpr u32 kDualCam = 41;
// Decoder inputs, 62 to 89. VIO_LogicCtrlCloseViPort leaves the Enable flag of their images alone.
constexpr u32 kDecPortFirst = 62;
constexpr u32 kDecPortLast = 89;
// A pixel code of 135 has no table row to look up: StoreViParam keeps it as the format.
// kFormatNone, 137, marks a format that is not known, and from that value on the picture size has
// to identify it.
constexpr u32 kFormatOutOfTable = 135;
constexpr u32 kFormatNone = 137;
constexpr u64 kErrBadFormat = 0x40400000033ull;
constexpr u64 kErrNoImgType = 0x40400000021ull;

// The image map semaphore is held just for the write of the flag, so callers must not hold it
// already.
void SetPortEnable(VioViInfo &vi, u32 enable)
{
    VioSemWaitTraced(&s_SemVioImgMap);
    vi.Enable = enable;
    VioSemPostTraced(&s_SemVioImgMap);
}

// Copies text into a field of size bytes; false when it does not fit.
bool CopyText(char *dst, size_t size, const char *src, size_t srcSize)
{
    // The source is read no further than srcSize, so it may lack a terminator. Text that fills the
    // whole field is refused because the terminator needs a byte: a field of 32 takes 31
    // characters. On refusal the destination keeps its old content.
    const size_t n = strnlen(src, srcSize);
    if (n >= size) {
        return false;
    }
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return true;
}

u32 WallpaperLocation(u32 viPort)
{
    return viPort == VIO_WALLPAPER_RIGHT ? 1 : 0;
}

// The left wallpaper input asks for its CPUs with a third argument of 1, all other inputs with 0.
// Both the decoder creation and the image update go through here, so they ask in the same way.
u32 GetLocalInputCpuId(u32 inEng, CpuIdArrMgr *cpus)
{
    return VIO_GetInputCpuId(inEng, cpus, inEng == VIO_WALLPAPER_LEFT ? 1 : 0);
}

// Creates the decoder behind a wallpaper input: image type, then the CPUs, then the adapter call,
// then storing the handle under the image type. A failure at any step returns nonzero, and the
// caller then does not open the input engine.
u32 WallpaperDecoderCreate(u32 viPort)
{
    const u32 imgType = VIO_LogicCtrlViGetImgType(viPort);
    VIO_INFO_TRACE("viPort[%u] get imageType[%u]", viPort, imgType);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("imageType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return 1;
    }
    CpuIdArrMgr cpus{};
    if (GetLocalInputCpuId(viPort, &cpus) != JVQV_OK) {
        VIO_DBG_ERR("[viPort:%u] get cpu id error!", viPort);
        return 1;
    }
    // Checked before the loop below, which copies that many CPU numbers into the start record.
    if (cpus.actualIndex > 16) {
        VIO_LIMIT_TRACE("cpuArr.actualIndex", cpus.actualIndex, "(16) + 1");
        return VIO_ERR;
    }
    VioWallpaperStart start{};
    start.inputIndex = VIO_GetInputIndexByVideo(viPort);
    for (u32 i = 0; i < cpus.actualIndex; i++) {
        start.cpuIds[i] = cpus.cpuId[i];
    }
    start.count = cpus.actualIndex;
    u64 handle = 0;
    const u32 r = VioSeamsInUse()->adapter.wallpaperDecoderCreate(&handle, static_cast<u8>(WallpaperLocation(viPort)), &start,
                                                          imgType);
    if (r != JVQV_OK) {
        VIO_ERR_TRACE("vio create wall paper decoder failed! ret:%d", static_cast<int>(r));
        return 1;
    }
    const u32 kept = VIO_LogicCtrlSetWallPaperDecHandle(imgType, handle);
    if (kept != VIO_OK) {
        // No slot to keep the handle in: the decoder would be left behind.
        VIO_ERR_TRACE("vio set handle error! imageType:%u ret:%d", imgType, static_cast<int>(kept));
        (void)VioSeamsInUse()->adapter.wallpaperDecoderDelete(handle);
        return 1;
    }
    return VIO_OK;
}

// The picture settings of a port record into its image.
void CopyPortSettings(const VioViInfo &vi, VioImage &img)
{
    // Used both after new parameters were stored and after a port was cleared, so the defaults of
    // a cleared port reach the image by the same route. A picture setting added to the port record
    // must be added here too.
    img.Format = vi.Format;
    img.width = vi.ImgWidth;
    img.height = vi.ImgHeight;
    img.frameRate = vi.FrameRate;
    img.actualFrameRate = vi.ActualFR;
    img.VideoPixel = vi.VideoPixel;
    img.adaptMode = vi.AdaptMode;
    img.rotation = static_cast<i16>(vi.RotationType);
    img.portMode = vi.InPortMode;
    img.colorDepth = vi.ColorDepth;
    img.interleave = vi.bInterleave;
    img.colorSpace = vi.ColorSpace;
    img.colorGamut = vi.colorGamut;
    img.dynamicRange = vi.dynamicRange;
    img.stInput.mipiLaneNum = vi.mipiLaneNum;
    img.stInput.mirror = vi.bMirror;
}

// The image information of an input port whose parameters were stored.
u32 SetImgInfoParam(u32 viPort)
{
    VioImage *img = VIO_LogicCtrlGetImage(VIO_LogicCtrlInEngGetImgType(static_cast<i32>(viPort)));
    if (img == nullptr) {
        VIO_NULL_TRACE("pstImgInfo");
        return VIO_ERR;
    }
    const VioViInfo *vi = VIO_LogicCtrlGetViInfoPtr(viPort);
    if (vi == nullptr) {
        VIO_NULL_TRACE("pstViInfo");
        return VIO_ERR;
    }
    // From here on the logic execution treats the input as active: NuviLogicCtrlSetInEngine sends
    // disable records for images whose Enable is 0.
    img->Enable = 1;
    CopyPortSettings(*vi, *img);
    img->stInput.udwImageType = vi->ImgType;
    img->displayWord64 = vi->word;
    // A name that does not fit is logged and the image keeps the one it had. The picture file
    // below is handled more strictly: it is emptied, so an earlier file is not shown in place of
    // the new one.
    if (!CopyText(img->stInput.appName, sizeof(img->stInput.appName), vi->appName, sizeof(vi->appName))) {
        VIO_ERR_TRACE("strncpy_sp appName Fail");
    }
    if (!CopyText(img->stInput.picFile, sizeof(img->stInput.picFile), vi->testImageFile, sizeof(vi->testImageFile))) {
        VIO_ERR_TRACE("strncpy_sp testImagefilePath Fail");
        VIO_ERR_TRACE("strncpy_spp FileName Fail");
        img->stInput.picFile[0] = '\0';
    }
    if (!CopyText(img->stInput.uniqueName, sizeof(img->stInput.uniqueName), vi->uniqueName, sizeof(vi->uniqueName))) {
        VIO_ERR_TRACE("strncpy_sp uniqueName Fail");
    }
    CpuIdArrMgr cpus{};
    // The CPUs are looked up by the engine index stored in the image. The list ends up in
    // img->cpu, where the execution reads which CPUs to configure.
    if (GetLocalInputCpuId(img->udwEngIdx, &cpus) != JVQV_OK) {
        VIO_DBG_ERR("[udwPort:%u] [InEngNo:%u] get InCpuId error!", viPort, img->udwEngIdx);
        return VIO_ERR;
    }
    VIO_INFO_TRACE("Get input Port[%u] InEngNo[%u] Cpu:%s mipiLaneNum[%u].", viPort, img->udwEngIdx,
                   JVQV_CpuIdToStr(&cpus), vi->mipiLaneNum);
    img->cpu = cpus;
    JVQV_DebugLog(__func__, __LINE__, "set vi imgInfo inEngNo[%u] imgType[%u] success", img->udwEngIdx, img->ImgType);
    return VIO_OK;
}

// The interlaced formats and their progressive twins.
u32 InterlaceToProgFormat(u32 format)
{
    // Gives the progressive code used for the table lookup: 21 becomes 18, 25 becomes 23 and 58
    // becomes 57. Any other code turns into kFormatNone.
    switch (format) {
    case 21:
        return 18;
    case 25:
        return 23;
    case 58:
        return 57;
    default:
        return kFormatNone;
    }
}

// Writes a request into the port record, which must belong to an open port. The request itself may
// be changed: an interlaced one has its frame rate halved in place. Text that does not fit is
// logged but does not make the call fail.
u32 StoreViParam(VIO_S_INPUT_SET *p, u32 viPort)
{
    VioViInfo *vi = VIO_LogicCtrlGetViInfoPtr(viPort);
    if (vi == nullptr) {
        VIO_NULL_TRACE("pstViInfo");
        return VIO_ERR;
    }
    if (vi->Enable != 1) {
        VIO_DBG_ERR("vi port %u is unable.", viPort);
        return 1;
    }
    // Keeps the requested rate before it is halved, because the repeat test compares requests with
    // requests. An interlaced request of 60 stores 60 here and 30 in FrameRate; comparing with
    // FrameRate would make every repeat look like a change.
    vi->McFrameRate = p->ucFrameRate;
    u32 format = kFormatOutOfTable;
    if (p->ucVideoPixel != kFormatOutOfTable) {
        u32 pixel = p->ucVideoPixel;
        if (p->bInterleave == 1) {
            // Integer division, so an odd rate loses its half: 25 becomes 12.
            p->ucFrameRate = static_cast<u8>(p->ucFrameRate / 2);
            pixel = InterlaceToProgFormat(pixel);
        }
        VioFormatWH info{};
        if (VIO_LogicCtrlFormatToWH(pixel, &info) != VIO_OK) {
            VIO_DBG_ERR("Err to get VideoInfo of Pixel[%u].", pixel);
            return VIO_ERR;
        }
        format = info.format;
    }
    // VideoPixel keeps the code as requested while Format holds the looked-up one. An interlaced
    // request of 21 stores VideoPixel 21 and Format 18, and the repeat test relies on the first.
    vi->VideoPixel = p->ucVideoPixel;
    vi->FrameRate = p->ucFrameRate;
    vi->Format = static_cast<u8>(format);
    // The size comes from the request. The table lookup above serves to validate the code, and its
    // width and height are not used.
    vi->ImgWidth = p->uwWidth;
    vi->ImgHeight = p->uwHeight;
    vi->RotationType = p->uwRotationType;
    vi->InPortMode = p->ucInPortMode;
    vi->AdaptMode = p->inputAttribute;
    vi->bInterleave = p->bInterleave;
    vi->PortStatus = p->enPortStatus;
    vi->ColorDepth = p->udwColorDepth;
    vi->ColorSpace = p->udwColorSpace;
    vi->bMirror = p->bMirror;
    vi->colorGamut = p->colorGamut;
    vi->dynamicRange = p->dynamicRange;
    vi->encLocation = p->location;
    vi->decStmWord = p->captureWord;
    vi->taskId = p->taskId;
    std::memcpy(vi->display, p->position, sizeof(vi->display));
    vi->word = p->windowId;
    if (!CopyText(vi->appName, sizeof(vi->appName), p->appName, sizeof(p->appName))) {
        VIO_DBG_ERR("strncpy_sp appName failed!");
    }
    if (!CopyText(vi->testImageFile, sizeof(vi->testImageFile), p->testImagePath, sizeof(p->testImagePath))) {
        VIO_DBG_ERR("strncpy_sp testImagefilePath failed!");
    }
    if (!CopyText(vi->uniqueName, sizeof(vi->uniqueName), p->uniqueName, sizeof(p->uniqueName))) {
        VIO_LOG_ERR("strncpy_sp uniqueName failed!");
    }
    return VIO_OK;
}

// Ports 28 to 34 and port 41 commit immediately. The others use the deferred execution, which
// joins several changes into one commit.
bool CommitsAtOnce(u32 port)
{
    return (port >= kDataAuxFirst && port <= kScreenLast) || port == kDualCam;
}

void BuildCaptureParams(const VioImage &img, VioCaptureParams &p)
{
    // The caller's record is uninitialised, so it is cleared first. Fields not set below then hold
    // zero, and not leftover stack content, when the engine control compares and stores the
    // record.
    std::memset(&p, 0, sizeof(p));
    p.uiWidth = img.width;
    p.uiHeight = img.height;
    p.uiFrameRate = img.frameRate;
    p.uiActualFrameRate = img.actualFrameRate;
    p.eRotationType = static_cast<u16>(img.rotation);
    p.bm = img.portMode;
    p.fl = img.portWord;
    p.interleave = img.interleave;
    p.st = img.colorSpace;
    // The port type of the capture parameters is the stream type of the image.
    // VIO_LogicCtrlSetLocalInEngine uses it to find out whether the source itself has changed.
    p.portType = img.stInput.stmType;
    p.mirror = img.stInput.mirror;
    p.cpu = img.cpu;
    p.colorDepth = img.colorDepth;
    p.colorGamut = img.colorGamut;
    p.dynamicRange = img.dynamicRange;
}

}  // namespace

// ---- opening ----

u32 VIO_LogicCtrlOpenViPort(u32 viPort)
{
    if (viPort >= VIO_E_IN_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("viPort", viPort, "VIO_E_IN_ENG_INDEX_BUTT");
        return 1;
    }
    VioViInfo *vi = VIO_LogicCtrlGetViInfoPtr(viPort);
    if (vi == nullptr) {
        VIO_NULL_TRACE("pstViInfo");
        return 1;
    }
    VIO_INFO_TRACE("Open vi port: Viport[%u], ImgNo[%u], InEngNum[%d]", viPort, vi->ImgType,
                   static_cast<int>(vi->engNumWord));
    // Opening an open port succeeds without touching anything, so a wallpaper decoder is not
    // created a second time.
    if (vi->stInEngInfo.State == 1) {
        JVQV_DebugLog(__func__, __LINE__, "ViPort[%u] already open", viPort);
        return VIO_OK;
    }
    // The engine is marked enabled before it is opened. If VIO_InEngCtrlOpen fails, the mark is
    // taken back below.
    vi->stInEngInfo.Enable = 1;
    if (viPort == VIO_WALLPAPER_LEFT || viPort == VIO_WALLPAPER_RIGHT) {
        // The decoder must exist before its input engine is opened. If it cannot be created, the
        // port stays closed and the caller gets the error.
        const u32 r = WallpaperDecoderCreate(viPort);
        if (r != VIO_OK) {
            VIO_DBG_ERR("create wallpaper decoder failed! ViPort[%u]", viPort);
            return r;
        }
    } else if (viPort >= kVirtualFirst && viPort <= kVirtualLast) {
        VioImage *img = VIO_LogicCtrlGetImage(VIO_LogicCtrlViGetImgType(viPort));
        if (img == nullptr) {
            VIO_NULL_TRACE("viImgInfo");
            return VIO_ERR;
        }
        // A virtual input begins with test bar 14. NuviLogicCtrlCopyParams passes the value on at
        // the next execution.
        img->stInput.testBarId = kVirtualTestBar;
    }
    if (VIO_InEngCtrlOpen(viPort) != VIO_OK) {
        VIO_InEngCtrlSetEnable(viPort, 0);
        return VIO_ERR;
    }
    vi = VIO_LogicCtrlGetViInfoPtr(viPort);
    if (vi == nullptr) {
        VIO_DBG_ERR("Get Vi info failed, inEngNo[%u]", viPort);
        return VIO_ERR;
    }
    // Set last, once the engine is open. This flag is what lets StoreViParam and
    // VIO_LogicCtrlClearViParam work on the port, so parameters are refused until opening has
    // finished.
    SetPortEnable(*vi, 1);
    return VIO_OK;
}

// The wallpaper inputs start and stop their decoders; the rest have nothing to do.
u32 VIO_LogicCtrlStartViPort(u32 inEngNo)
{
    if (inEngNo != VIO_WALLPAPER_LEFT && inEngNo != VIO_WALLPAPER_RIGHT) {
        return VIO_OK;
    }
    // State 0 starts the decoder and state 1, in the stop function below, halts it. The location
    // selects the decoder: 0 for the left one, 1 for the right one.
    return VioSeamsInUse()->adapter.setWallpaperDecState(WallpaperLocation(inEngNo), 0);
}

u32 VIO_LogicCtrlStopViPort(u32 inEngNo)
{
    if (inEngNo != VIO_WALLPAPER_LEFT && inEngNo != VIO_WALLPAPER_RIGHT) {
        return VIO_OK;
    }
    return VioSeamsInUse()->adapter.setWallpaperDecState(WallpaperLocation(inEngNo), 1);
}

u32 VIO_LogicCtrlGetLocalInputCpuId(u32 inEngNo, CpuIdArrMgr *cpus)
{
    return GetLocalInputCpuId(inEngNo, cpus);
}

u32 VioLogicCtlGetEncoderLocationByInEngNo(u32 inEngNo)
{
    const VioViInfo *vi = VIO_LogicCtrlGetViInfoPtr(inEngNo);
    // A port without a record gives 0, which a caller cannot tell from a stored location of 0.
    return vi == nullptr ? 0 : vi->encLocation;
}

// ---- parameters ----

u32 VIO_LogicCtrlIfReConfigViParam(u32 viPort, const VIO_S_INPUT_SET *p)
{
    // The result reads the other way round from usual: VIO_OK means there is something to apply,
    // and VIO_ERR means the request equals what is stored. VIO_LogicCtrlSetViParam turns that
    // VIO_ERR into a successful return.
    const VioViInfo *vi = VIO_LogicCtrlGetViInfoPtr(viPort);
    if (vi == nullptr || p == nullptr) {
        VIO_NULL_TRACE("pstPhyViInfo");
        return VIO_ERR;
    }
    // A closed port is not treated as a repeat. The request goes on to StoreViParam, which refuses
    // it, so the caller gets an error and not a false success.
    if (vi->Enable != 1) {
        VIO_ERR_TRACE("Vi port %u is unable.", viPort);
        return VIO_OK;
    }
    // Mirror, colour gamut and dynamic range are compared too: a change of
    // one of them alone is a change to apply.
    const bool same = p->ucVideoPixel == vi->VideoPixel && p->ucInPortMode == vi->InPortMode &&
                      p->ucFrameRate == vi->McFrameRate && p->uwRotationType == vi->RotationType &&
                      p->uwWidth == vi->ImgWidth && p->uwHeight == vi->ImgHeight &&
                      p->bInterleave == vi->bInterleave && p->enPortStatus == vi->PortStatus &&
                      p->udwColorDepth == vi->ColorDepth && p->udwColorSpace == vi->ColorSpace &&
                      strncmp(p->testImagePath, vi->testImageFile, sizeof(vi->testImageFile)) == 0 &&
                      p->taskId == vi->taskId && p->inputAttribute == vi->AdaptMode &&
                      std::memcmp(p->position, vi->display, sizeof(vi->display)) == 0 && p->bMirror == vi->bMirror &&
                      p->colorGamut == vi->colorGamut && p->dynamicRange == vi->dynamicRange;
    // A repeat must not reach the execution, since that would send the engines their configuration
    // again and request another commit.
    return same ? VIO_ERR : VIO_OK;
}

u32 VIO_LogicCtrlSetViParam(u32 viPort, VIO_S_INPUT_SET *p)
{
    if (viPort >= VIO_E_INPUT_INDEX_BUTT) {
        VIO_LIMIT_TRACE("udwPort", viPort, "VIO_E_INPUT_INDEX_BUTT");
        return 1;
    }
    if (p == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return 1;
    }
    VIO_INFO_TRACE("Set Vi param[%u: Pixel-%u, fr-%u, RT-%u, W-%u, H-%u, Mode-%u, Inter-%u, Depth-%u, Space-%u, "
                   "Mirror-%u, Gamut-%u, DR-%u, taskId-%u].",
                   viPort, p->ucVideoPixel, p->ucFrameRate, p->uwRotationType, p->uwWidth, p->uwHeight,
                   p->ucInPortMode, p->bInterleave, p->udwColorDepth, p->udwColorSpace, p->bMirror, p->colorGamut,
                   p->dynamicRange, p->taskId);
    // Comes before the repeat test so that whatever it changes in the request is both compared and
    // stored.
    VIO_AdjustWallpaperFrameRate(viPort, p);
    if (VIO_LogicCtrlIfReConfigViParam(viPort, p) == VIO_ERR) {
        VIO_INFO_TRACE("repeat config of Vi[%u].", viPort);
        VIO_DebugLog(__func__, __LINE__, "INFO: repeat config of Vi[%u].", viPort);
        return VIO_OK;
    }
    // The port record is written first because SetImgInfoParam does not see the request: it builds
    // the image from the port record.
    const u32 r = StoreViParam(p, viPort);
    VIO_INFO_TRACE("modify info of Vi[%u].", viPort);
    if (r != VIO_OK) {
        VIO_ERR_TRACE("NuviLogicCtrlSetViParam Fail");
        return 1;
    }
    VIO_INFO_TRACE("modify image-info of Vi[%u].", viPort);
    if (SetImgInfoParam(viPort) != VIO_OK) {
        VIO_ERR_TRACE("NuviLogicCtrlSetImgInfoParam Fail");
        return 1;
    }
    // Both branches hand the images to the engines now. They differ in when the commit follows: in
    // this call, or on a later tick.
    if (CommitsAtOnce(viPort)) {
        VioLogicCtrlSetLogicExecute();
    } else {
        VioLogicCtrlSetLogicExecuteDelay();
    }
    VIO_LOG_INFO("enable VME, Video Intensifier, View Processing");
    JVQV_DebugLog(__func__, __LINE__, "vio set vi param success");
    return VIO_OK;
}

// Changes the rate of an open wallpaper input by building a request from the port record and
// passing it through VIO_LogicCtrlSetViParam. The change thereby gets the same adjustment, repeat
// test and deferred commit as any other, and an unchanged rate ends there as a repeat.
void VIO_SetWallPaperInputPortFrameRate(u32 viPort, u32 frameRate)
{
    const VioViInfo *vi = VIO_LogicCtrlGetViInfoPtr(viPort);
    if (vi == nullptr) {
        VIO_NULL_TRACE("pstViInfo");
        return;
    }
    if (vi->Enable != 1) {
        VIO_ERR_TRACE("vi port %u is unable.", viPort);
        return;
    }
    VIO_INFO_TRACE("reconfig vi(%u)'s framerate(%u), old framerate(%u).", viPort, frameRate,
                   static_cast<unsigned>(vi->FrameRate));
    VIO_S_INPUT_SET in{};
    // VideoPixel is the code as it was requested, so StoreViParam can convert an interlaced one
    // again. Format would already be the progressive code.
    in.ucVideoPixel = vi->VideoPixel;
    in.ucInPortMode = vi->InPortMode;
    in.uwRotationType = vi->RotationType;
    in.uwWidth = vi->ImgWidth;
    in.uwHeight = vi->ImgHeight;
    in.bInterleave = vi->bInterleave;
    in.udwColorDepth = vi->ColorDepth;
    in.enPortStatus = vi->PortStatus;
    in.bMirror = vi->bMirror;
    in.dynamicRange = vi->dynamicRange;
    // The request holds the rate in one byte, so values above 255 lose their upper bits: 300 would
    // arrive as 44.
    in.ucFrameRate = static_cast<u8>(frameRate);
    if (VIO_LogicCtrlSetViParam(viPort, &in) != VIO_OK) {
        VIO_DBG_ERR("VIO_SetMainOutPortFrameRate call VIO_LogicCtrlSetViParam failed");
    }
}

// Puts the picture settings of an open port back to defaults and copies them to its image. The
// port stays open and no execution is requested here, so the engines learn of it at the next one.
u32 VIO_LogicCtrlClearViParam(u32 viPort)
{
    VioViInfo *vi = VIO_LogicCtrlGetViInfoPtr(viPort);
    if (vi == nullptr) {
        VIO_NULL_TRACE("pstViInfo");
        return VIO_ERR;
    }
    if (vi->Enable != 1) {
        VIO_ERR_TRACE("VI port not open yet! [viport:%u]", viPort);
        return VIO_ERR;
    }
    vi->VideoPixel = 0;
    vi->bInterleave = 0;
    vi->PortStatus = 2;
    vi->FrameRate = 0;
    vi->ActualFR = 0;
    // The format becomes unknown while the size is set to 1920x1080 just below. The two belong
    // together: with format 137 the later checks go by the size, and a size of 0 would be
    // rejected.
    vi->Format = static_cast<u8>(kFormatNone);
    vi->ImgWidth = 1920;
    vi->ImgHeight = 1080;
    vi->ColorDepth = 6;
    vi->InPortMode = 0;
    vi->RotationType = 0;
    vi->AdaptMode = 0;
    vi->ColorSpace = 4;
    vi->mipiLaneNum = 0;
    vi->bMirror = 0;
    VioImage *img = VIO_LogicCtrlGetImage(vi->ImgType);
    if (img == nullptr) {
        VIO_NULL_TRACE("pstImgInfo");
        return VIO_ERR;
    }
    CopyPortSettings(*vi, *img);
    VIO_INFO_TRACE("Clear Vi[%u] params.", viPort);
    return VIO_OK;
}

// ---- closing ----

u32 VIO_LogicCtrlCloseViPort(u32 viPort)
{
    VIO_INFO_TRACE("Close vi port: Viport = %u.", viPort);
    const u32 imgType = VIO_LogicCtrlViGetImgType(viPort);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("imgType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return VIO_ERR;
    }
    // The image type leads to the engine number, and the engine calls below use that number,
    // whereas the port record is addressed by the port.
    const u32 eng = VIO_LogicCtrlGetEngNum(static_cast<i32>(imgType));
    VIO_INFO_TRACE("Close vi port: Viport = %u, ImgType = %u, InEngNum = %d.", viPort, imgType,
                   static_cast<int>(eng));
    VIO_LOG_INFO("Close vi port: Viport = %u, ImgType = %u, InEngNum = %d.", viPort, imgType, static_cast<int>(eng));
    // Starts at 0 so that a failed state query looks like a closed engine. Closing a port that is
    // not open ends here with VIO_OK, which makes a repeated close harmless.
    u32 state = 0;
    if (VIO_InEngCtrlGetState(eng, &state) != VIO_OK || state == 0) {
        VIO_WARN_TRACE("ViPort state is %u, close failed!", state);
        return VIO_OK;
    }
    VioImage *img = VIO_LogicCtrlGetImage(imgType);
    if (img == nullptr) {
        VIO_NULL_TRACE("imgInfo");
        return VIO_ERR;
    }
    // The decoder goes before its input engine. If it cannot be deleted, the engine and the port
    // stay open and the close can be tried again.
    if (viPort == VIO_WALLPAPER_LEFT || viPort == VIO_WALLPAPER_RIGHT) {
        const u32 r = VIO_LogicCtrlWallpaperDecoderDelete(imgType);
        if (r != VIO_OK) {
            VIO_DBG_ERR("delete wallpaper decoder failed! imgType[%u] ret[%u]", imgType, r);
            return r;
        }
    }
    // A copy of the CPU list, so the close call works on a list that does not change with the
    // image record.
    const CpuIdArrMgr cpus = img->cpu;
    if (VIO_InEngCtrlClose(eng, img->stInput.udwImageType, &cpus) != VIO_OK) {
        // The engine did not close, so it is marked enabled again. The image and the port flag
        // have not been touched yet and still describe an open input.
        VIO_InEngCtrlSetEnable(eng, 1);
        return VIO_ERR;
    }
    VIO_InEngCtrlSetEnable(eng, 0);
    // Images of ports 62 to 89 keep their Enable flag. For the other ports clearing it makes the
    // next execution send disable records to the CPUs of the input.
    if (viPort < kDecPortFirst || viPort > kDecPortLast) {
        img->Enable = 0;
    }
    VioViInfo *vi = VIO_LogicCtrlGetViInfoPtr(viPort);
    if (vi == nullptr) {
        VIO_NULL_TRACE("portInfo");
        return VIO_ERR;
    }
    SetPortEnable(*vi, 0);
    VIO_INFO_TRACE("VI port closed [viPort:%u]", viPort);
    // Closing port 0 also disconnects all the AI ports; no other port has this effect.
    if (viPort == 0) {
        VioLogicCtrlSetAllAiPortDisconnect();
    }
    // The image flag was cleared above, so the execution chosen here is what tells the OS layer.
    // Engines 28 to 34 commit at once, the rest with the deferred commit.
    if (eng >= kDataAuxFirst && eng <= kScreenLast) {
        VIO_INFO_TRACE("Close InEngNum = %d, set logic execute.", static_cast<int>(eng));
        VIO_LOG_INFO("Close InEngNum = %d, set logic execute.", static_cast<int>(eng));
        VioLogicCtrlSetLogicExecute();
    } else {
        VioLogicCtrlSetLogicExecuteDelay();
    }
    return VIO_OK;
}

// ---- input configuration records ----

u32 VIO_LogicCtrlCheckImageFormat(const VioImage *image)
{
    if (image == nullptr) {
        VIO_NULL_TRACE("pstImageInfo");
        return 1;
    }
    // Returns 0 when the image can be used. Only formats above 136 need a size: 137 with 1920x1080
    // passes, 137 with a width of 0 fails, and format 18 passes with any size.
    if (image->Format > 136 && (image->width == 0 || image->height == 0)) {
        VIO_DBG_ERR("Format(%u) Height(%u) Width(%u)[%s]", image->Format, image->height, image->width,
                    VIO_ErrPrint(kErrBadFormat));
        return 1;
    }
    return 0;
}

u32 VIO_LogicCtrlFormatToWH(u32 format, VioFormatWH *out)
{
    if (out == nullptr) {
        VIO_NULL_TRACE("pstFormatWH");
        return VIO_ERR;
    }
    // Format numbers are bytes: a wider code is in no row.
    u16 w = 0;
    u16 h = 0;
    if (format > 0xFFu || VIO_GetWHByFormat(static_cast<u8>(format), &w, &h) != VIO_OK) {
        return VIO_ERR;
    }
    // The result is written only after the lookup succeeded, so on failure the caller's record
    // stays as it was.
    out->format = static_cast<u8>(format);
    out->width = w;
    out->height = h;
    return VIO_OK;
}

// Fills the record of an enabled input from its image. CPU number and video pixel are left to
// VIO_LogicCtrlSetInEngine, and a nonzero result makes that loop skip the input for this pass.
u32 NuviLogicCtrlCopyParams(VIO_S_VI_CFG *cfg, u32 inNo, const VioImage *image)
{
    if (cfg == nullptr || image == nullptr) {
        VIO_NULL_TRACE(cfg == nullptr ? "cfgViParam" : "pstImageInfo");
        return VIO_ERR;
    }
    cfg->udwWidth = image->width;
    cfg->udwHeight = image->height;
    cfg->bInterlace = image->interleave;
    cfg->udwFrameRate = image->frameRate;
    // Rotation is signed in the image and is sign-extended here: -90 becomes 0xFFFFFFA6. Going
    // straight through an unsigned 16-bit value would lose the sign.
    cfg->udwNotPassed = static_cast<u32>(static_cast<i32>(image->rotation));
    cfg->udwColorDepth = image->colorDepth;
    cfg->udwPortMode = image->portMode;
    cfg->udwColorSpace = image->colorSpace;
    cfg->udwColorGamut = image->colorGamut;
    cfg->udwDynamicRange = image->dynamicRange;
    cfg->udwMipiLaneNum = image->stInput.mipiLaneNum;
    cfg->bMirror = image->stInput.mirror;
    cfg->ulImgNo = image->stInput.udwImageType;
    cfg->udwPortType = VIO_LogicCtrlInEngGetPortTypeByStmType(image->stInput.stmType);
    cfg->bPsf = 0;
    cfg->udwPortStatus = 2;
    cfg->bEnable = 1;
    cfg->udwAppParam0 = image->stInput.inputWord;
    cfg->ullAppWindow = image->stInput.appHandle;
    (void)CopyText(cfg->szAppName, sizeof(cfg->szAppName), image->stInput.appName, sizeof(image->stInput.appName));
    (void)NuviLogicCtrlCopyUserParam(cfg, image);
    // Only virtual inputs get these fields; for the others they stay zero from the clearing in
    // NuviLogicCtrlSetInEngine.
    if (inNo >= kVirtualFirst && inNo <= kVirtualLast) {
        cfg->udwTestBar = image->stInput.testBarId;
        cfg->udwPosX = image->stInput.posX;
        cfg->udwPosY = image->stInput.posY;
        // The size is passed one smaller, and CopyText needs room for the terminator, so the
        // longest name accepted is two characters below the field size. A longer one is an error,
        // unlike the application name above, whose result is ignored.
        if (!CopyText(cfg->stPicParam.pFileName, sizeof(cfg->stPicParam.pFileName) - 1, image->stInput.picFile,
                      sizeof(image->stInput.picFile))) {
            VIO_DBG_ERR("virtual input filename length is exceed the limit ! [InEngNo :%u]", inNo);
            return 1;
        }
    }
    VIO_TestDotAdd(27);
    VIO_INFO_TRACE("pFileName[%s], sdwInNo[%u]", cfg->stPicParam.pFileName, inNo);
    if (!CopyText(cfg->uniqueName, sizeof(cfg->uniqueName), image->stInput.uniqueName,
                  sizeof(image->stInput.uniqueName))) {
        VIO_ERR_TRACE("strncpy_s cfgViParam->uniqueName FAILED !");
        return 1;
    }
    // The stream number is passed on only for an input fed by a decoder. Otherwise both fields
    // stay 0.
    if (image->stInput.decFed != 0) {
        cfg->udwStreamNo = image->stInput.decStmNo;
        cfg->bDecInEngine = image->stInput.decFed;
    }
    return VIO_OK;
}

// Prepares one input engine. The result 0 means that the image is enabled and the caller should
// fill the record. The result 1 means that the caller is done with this engine, either because of
// an error or because the disable records were sent here.
u32 NuviLogicCtrlSetInEngine(VIO_S_VI_CFG *cfg, u32 inNo, u32, u32 *imgType)
{
    VIO_TestDotAdd(16);
    // The caller uses one record for all the engines, so it is cleared before anything else.
    // Values of the previous engine would otherwise show up in this one.
    std::memset(cfg, 0, sizeof(*cfg));
    *imgType = VIO_LogicCtrlInEngGetImgType(static_cast<i32>(inNo));
    if (*imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_ERR_TRACE("VIO_LogicCtrlInEngGetImgType failed.(sdwInNo[%u])", inNo);
        VIO_InEngCtrlSetEnable(inNo, 0);
        return 1;
    }
    VIO_TestDotAdd(17);
    const VioImage *img = VIO_LogicCtrlGetImage(*imgType);
    if (img == nullptr) {
        VIO_ERR_TRACE("VIO_LogicCtrlGetImage failed.(imgType[%u])", *imgType);
        VIO_InEngCtrlSetEnable(inNo, 0);
        return 1;
    }
    VIO_TestDotAdd(18);
    VIO_INFO_TRACE("--------- before VIO_SetViConfig, sdwInNo=%u, pstImageInfo->bEnable=%d, actualIndex=%u ---------",
                   inNo, static_cast<int>(img->Enable), img->cpu.actualIndex);
    if (img->Enable != 0) {
        VIO_INFO_TRACE("sdwInNo[%u] imgType[%u]", inNo, *imgType);
        VIO_TestDotAdd(21);
        return 0;
    }
    if (img->cpu.actualIndex > 16) {
        VIO_ERR_TRACE("(%u) exceeds the limit.", img->cpu.actualIndex);
        return 1;
    }
    // A disabled input still has to be announced: each CPU in its list gets a record with bEnable
    // 0. Results are ignored, and an empty list sends nothing.
    for (u32 i = 0; i < img->cpu.actualIndex; i++) {
        cfg->bEnable = 0;
        cfg->udwPortType = 0;
        cfg->ulImgNo = img->stInput.udwImageType;
        cfg->udwCpuId = img->cpu.cpuId[i];
        VIO_INFO_TRACE("--------- before VIO_SetViConfig, cfgViParam->ulImgNo=%d ---------",
                       static_cast<int>(cfg->ulImgNo));
        VIO_TestDotAdd(19);
        (void)VIO_SetViConfig(inNo, cfg);
        VIO_TestDotAdd(20);
    }
    return 1;
}

u32 NuviLogicCtrlIudegParams(VIO_S_VI_CFG *cfg, u32 inEngNo, VioImage *image)
{
    if (cfg == nullptr || image == nullptr) {
        VIO_NULL_TRACE(cfg == nullptr ? "cfgViParam" : "pstImageInfo");
        return VIO_ERR;
    }
    // An unknown format is acceptable if the size belongs to a known one. The number found is only
    // a test and is not stored in the image. If the size is unknown as well, the engine is
    // disabled and skipped.
    if (image->Format >= kFormatNone) {
        u32 format = 0;
        if (VIO_GetFormatByWH(static_cast<u16>(image->width), static_cast<u16>(image->height), &format) != VIO_OK) {
            VIO_InEngCtrlSetEnable(inEngNo, 0);
            VIO_WARN_TRACE("param Format error! enInNo(%u) Format(%u)", inEngNo, image->Format);
            VIO_DebugLog(__func__, __LINE__, "WARNING: param Format error! enInNo(%u) Format(%u)", inEngNo,
                         image->Format);
            return 1;
        }
    }
    VIO_TestDotAdd(22);
    if (image->decFed != 0) {
        VIO_TestDotAdd(23);
        VIO_INFO_TRACE("Do decode in engine set.");
        const u32 imgType = VIO_LogicCtrlInEngGetImgType(static_cast<i32>(inEngNo));
        if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
            VIO_DBG_ERR("inEngNo[%u] InEngImgType[%u]!", inEngNo, imgType);
            VIO_INFO_TRACE("--------------- 0 sdwInNo=%u, imgType=%u---------------\n", inEngNo, imgType);
            return 1;
        }
        VIO_INFO_TRACE("--------------- 1 sdwInNo=%u, imgType=%u---------------\n", inEngNo, imgType);
        const u32 stmType = VioSeamsInUse()->adapter.stmDecGetStreamType(VIO_LogicCtrlGetDecStmNo(imgType));
        cfg->udwPortType = stmType == 0 ? 1 : (stmType == 6 ? 0 : 2);
    }
    VIO_TestDotAdd(24);
    // Pushes the capture parameters to the engine and re-creates encoders where needed. This comes
    // before the caller's VIO_SetViConfig, and a failure here keeps that call from being made.
    const u32 r = VIO_LogicCtrlSetLocalInEngine(inEngNo, image);
    VIO_TestDotAdd(25);
    if (r != VIO_OK) {
        VIO_DBG_ERR("Set local in engine=%d fail enViPortType=%u.", static_cast<int>(inEngNo), cfg->udwPortType);
        return 1;
    }
    // Set last, so the stream type stored in the image decides the port type that is sent, for
    // decoder-fed inputs as well.
    cfg->udwPortType = VIO_LogicCtrlInEngGetPortTypeByStmType(image->stInput.stmType);
    return 0;
}

// Compares the image with what the engine control holds and pushes only the differences, since
// this runs for each enabled input on every execution. Encoders fed by the input are re-created
// when something changed.
u32 VIO_LogicCtrlSetLocalInEngine(u32 inEngNo, const VioImage *image)
{
    if (image == nullptr) {
        VIO_NULL_TRACE("pstImageInfo");
        return VIO_ERR;
    }
    VIO_INFO_TRACE("stCommon.udwWidth[%u] stCommon.udwHeight[%u] actualIndex[%u]! sdwInNo %u", image->width,
                   image->height, image->cpu.actualIndex, inEngNo);
    VioCaptureParams p;
    BuildCaptureParams(*image, p);
    u32 softTerminal = 0;
    // A difference counts only if width and height are both set. An input without a size yet does
    // not restart the encoders through this test.
    const bool paramsChanged =
        VIO_InEngCtrlCheckIsParamsChanged(inEngNo, &p) == 1 && p.uiWidth != 0 && p.uiHeight != 0;
    if (paramsChanged) {
        softTerminal = 1;
    }
    // A change of source type is tracked separately because it pushes the parameters even without
    // a size, and because it spares the main stream encoders below.
    const u32 portTypeResult = VIO_InEngCtrlCheckIsPortTypeChanged(inEngNo, &p);
    const bool mainStmDirty = portTypeResult == 1;
    VIO_INFO_TRACE("isMainStmDirty : %u", portTypeResult);
    if (paramsChanged || mainStmDirty || softTerminal != 0) {
        // Storing the new parameters also updates what the next execution compares with. Without
        // it the same difference would be found each time and the encoders re-created again and
        // again.
        if (VIO_InEngCtrlSetParams(inEngNo, &p) != VIO_OK) {
            VIO_DBG_ERR("Set params fail.");
            return VIO_ERR;
        }
        VioInEngInfo info{};
        if (VioLogicCtrlGetInEngInfo(inEngNo, &info) != JVQV_OK) {
            VIO_DBG_ERR("Get engine info fail.");
            return VIO_ERR;
        }
    }
    // The adapt mode is not part of the capture parameters, so it has its own comparison and its
    // own store. A change of it alone is enough to re-create the encoders.
    const bool adaptChanged = VIO_InEngCtrlCheckIsAdaptModeChanged(inEngNo, image->adaptMode) == 1;
    if (adaptChanged && VIO_InEngCtrlSetAdaptMode(inEngNo, image->adaptMode) != VIO_OK) {
        VIO_ERR_TRACE("Set adapt mode fail.");
        return VIO_ERR;
    }
    const u32 imgType = VIO_LogicCtrlInEngGetImgType(static_cast<i32>(inEngNo));
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_DBG_ERR("Get ImgType failed, sdwInNo[%u][%s].", inEngNo, VIO_ErrPrint(kErrNoImgType));
        return VIO_ERR;
    }
    // The usual case in a repeated execution: nothing changed, so running encoders are left
    // undisturbed.
    if (!adaptChanged && !mainStmDirty && softTerminal == 0) {
        return VIO_OK;
    }
    for (const VioCapConInfo &c : VioCapConInfoCopy()) {
        // Only enabled connections that capture from this input's image are affected.
        if (c.Enable != 1 || c.ImgType != imgType) {
            continue;
        }
        // When the source type changed, streams of type 0 keep their encoder and the other stream
        // types are re-created. Without a source change, type 0 is re-created like the rest.
        if (mainStmDirty && c.StreamType == 0) {
            VIO_INFO_TRACE("main stream input source changed ! no need to recreate main enc! ");
            continue;
        }
        VIO_INFO_TRACE("sdwInNo[%u], udwImgType[%u], Recreate encoder.", inEngNo, imgType);
        // A failed re-creation is logged and the loop goes on, so the remaining encoders still get
        // their turn and the input is still configured.
        if (VioSeamsInUse()->adapter.encoderReCreate(c.EncHandle) != JVQV_OK) {
            VIO_DBG_ERR("Recreate encoder failed.");
        }
    }
    return VIO_OK;
}

// ---- pass-through operations: the engine's image type to the OS layer ----

namespace {

// The image type of an input engine, or 225 after the error lines.
u32 PassInImgType(u32 inEngNo, bool traced)
{
    if (traced) {
        VIO_INFO_TRACE("VIO_LogicCtrlInEngGetImgType inEngNo[%u]", inEngNo);
        VIO_DebugLog(__func__, __LINE__, "INFO: VIO_LogicCtrlInEngGetImgType inEngNo[%u]", inEngNo);
    }
    const u32 imgType = VIO_LogicCtrlInEngGetImgType(static_cast<i32>(inEngNo));
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_DBG_ERR("VIO_LogicCtrlInEngGetImgType failed !");
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    if (traced) {
        VIO_INFO_TRACE("VIO_LogicCtrlInEngGetImgType imgNo[%d]", static_cast<int>(imgType));
        VIO_DebugLog(__func__, __LINE__, "INFO: VIO_LogicCtrlInEngGetImgType imgNo[%d]", static_cast<int>(imgType));
    }
    return imgType;
}

}  // namespace

// Translates the engine number to an image type and calls the OS layer with it. If there is no
// image type, queHandle is not written and the result is VIO_ERR.
u32 NuviVideoLogicCtrlGetQueHandle(u32 inEngNo, u32 *queHandle)
{
    const u32 t = PassInImgType(inEngNo, true);
    return t >= VIO_E_IMAGE_TYPE_BUTT ? VIO_ERR : NuviVideoGetOsQueHandle(t, queHandle);
}

u32 NuviVideoLogicCtrlSetSrEnable(bool enable)
{
    (void)VIO_SrEnable(enable);
    // The result of the OS call is dropped, so callers see success whether or not the switch took
    // effect.
    return VIO_OK;
}

u32 NuviVideoLogicCtrlAddFilterWindow(u32 inEngNo, u32 count, const u64 *windows)
{
    const u32 t = PassInImgType(inEngNo, false);
    // Count and window list go on as they came; nothing here checks that the list holds count
    // entries, so that is up to the caller. The same goes for the delete function below.
    return t >= VIO_E_IMAGE_TYPE_BUTT ? VIO_ERR : VIO_AddFilterWindow(t, count, windows);
}

u32 NuviVideoLogicCtrlDeleteFilterWindow(u32 inEngNo, u32 count, const u64 *windows)
{
    const u32 t = PassInImgType(inEngNo, false);
    return t >= VIO_E_IMAGE_TYPE_BUTT ? VIO_ERR : VIO_DeleteFilterWindow(t, count, windows);
}

u32 NuviVideoLogicCtrlVoSetDefaultImage(u32 outEngNo, u64 value, const char *path)
{
    // This operation addresses an output, so it uses the output lookup and not PassInImgType,
    // which translates input engine numbers.
    const u32 t = VIO_LogicCtrlOutEngGetImgType(outEngNo);
    if (t >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_DBG_ERR("VIO_LogicCtrlOutEngGetImgType failed !");
        return VIO_ERR;
    }
    return VIO_VoSetDefaultImage(t, value, path);
}

u32 NuviVideoLogicCtrlViFreeze(u32 inEngNo, bool freeze, const void *strategies, u32 count)
{
    const u32 t = PassInImgType(inEngNo, true);
    return t >= VIO_E_IMAGE_TYPE_BUTT ? VIO_ERR : VIO_ViFreeze(t, freeze, strategies, count);
}

u32 NuviVideoLogicCtrlSetAnnotationStatus(u32 inEngNo, u32 state, u32 flag)
{
    const u32 t = PassInImgType(inEngNo, true);
    return t >= VIO_E_IMAGE_TYPE_BUTT ? VIO_ERR : VIO_SetAnnotationStatus(t, state, flag);
}

u32 NuviVideoLogicCtrlSetAppParam(u32 inEngNo, const u32 *position)
{
    const u32 t = PassInImgType(inEngNo, true);
    if (t >= VIO_E_IMAGE_TYPE_BUTT) {
        return VIO_ERR;
    }
    // The OS layer gets a local copy of four words. A null position is allowed and sends four
    // zeros; any other pointer must lead to at least four u32 values.
    u32 copy[4] = { 0, 0, 0, 0 };
    if (position != nullptr) {
        std::memcpy(copy, position, sizeof(copy));
    }
    return VIO_SetAppParam(t, copy);
}
