/*
 * Output multi-picture source: validates the client's list of up to 25
 * pictures of an output, keeps each output's picture count, derives the
 * decoder discard mode from the counts of outputs 0 to 7 and hands the list
 * to the input/output control. Output 18 selects the inputs' main stream
 * source instead. VCTL only, but for the main stream source, which has its
 * own lock.
 */
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "mc_internal.h"

namespace {

// Takes a client's picture list as a raw record, checks it field by field at fixed offsets, and
// passes a converted copy to the input/output control. Messages enter through VideoDealVoSetSrc,
// which checks the length and then calls NuviVideoVoSetSrc. The link to the slave uses the same
// path: creating it builds a record with one picture, deleting it sends an empty one. The input
// chosen through output 18 is kept here and decides which input that link shows.
constexpr u32 kRangeError = 3;
constexpr u32 kNotOpen = 7;
constexpr u32 kMainSrcEngine = 18;
constexpr u32 kImgOutFirst = 12;
constexpr u32 kImgOutLast = 16;
constexpr u32 kDiscardOutputs = 8;
constexpr u32 kCanvas = 3840;
constexpr u32 kMaxLayer = 10;
// A picture has its placement first, then two blocks of the same layout at 24 and 104. Each block
// is 80 bytes long, so the second ends at 184, the length of a picture.
constexpr u32 kSubPicAt = 8;
constexpr u32 kSubPicLen = 184;
constexpr u32 kBaseAt = 24;
constexpr u32 kCombineAt = 104;
// An offset in the converted record, not in the client's.
constexpr u32 kOutQueHandleAt = 48;

std::shared_mutex g_mainSrcMutex;
// VIDEO_IN_PORT_NUM is no valid input and stands for none chosen yet.
u32 g_mainStreamSrc = VIDEO_IN_PORT_NUM;  // guarded by g_mainSrcMutex
u32 g_decDiscardMode = 2;                 // VCTL only

using Record = McRecord;  // the client record, VIDEO_MULTI_PIC_LEN bytes

// Picture 2, for example, starts at 8 + 2 * 184 = 376.
size_t SubPic(u32 i)
{
    return kSubPicAt + static_cast<size_t>(i) * kSubPicLen;
}

// Checks a rectangle stored as x, y, width, height. The limit of 3840 holds for both directions,
// and an empty rectangle passes.
bool CheckBaseParam(const Record &r, size_t at)
{
    const u32 x = r.U32(at), y = r.U32(at + 4), w = r.U32(at + 8), h = r.U32(at + 12);
    if (w > kCanvas || h > kCanvas) {
        MC_LOG_ERR("CheckBaseParam failed width[%u] height[%u]", w, h);
        return false;
    }
    // The size was limited first, so the unsigned subtraction cannot wrap, whereas x + w could.
    // With a width of 1920, x may be 1920 but not 1921.
    if (x > kCanvas - w || y > kCanvas - h) {
        MC_LOG_ERR("CheckBaseParam failed x[%u] y[%u]", x, y);
        return false;
    }
    return true;
}

// Checks one of a picture's two blocks: the flag byte at 0, the size at 24, colour space at 32,
// show mode at 40, rotation at 44, and rectangles at 48 and 64.
bool VideoCheckFullSubPicParam(const Record &r, size_t at)
{
    const u32 colorSpace = r.U32(at + 32), showMode = r.U32(at + 40);
    if (colorSpace > 4 || showMode > 5) {
        // In the log, i tells which field failed: 0 for the colour space, 1 for the show mode.
        MC_LOG_ERR("CheckFullSubPicParam failed i[%d], value[%d]", colorSpace > 4 ? 0 : 1,
                   static_cast<int>(colorSpace > 4 ? colorSpace : showMode));
        return false;
    }
    const u32 w = r.U32(at + 24), h = r.U32(at + 28);
    if (w > kCanvas || h > kCanvas) {
        MC_LOG_ERR("CheckFullSubPicParam failed width[%u], height[%u]", w, h);
        return false;
    }
    if (r.U8(at) > 1) {
        MC_LOG_ERR("CheckFullSubPicParam failed decFlag[%d]", static_cast<int>(r.U8(at)));
        return false;
    }
    const u32 rot = r.U32(at + 44);
    if (rot != 0 && rot != 90 && rot != 180 && rot != 270) {
        MC_LOG_ERR("CheckFullSubPicParam failed rotationAngle[%d]", static_cast<int>(rot));
        return false;
    }
    return CheckBaseParam(r, at + 48) && CheckBaseParam(r, at + 64);
}

// The placement stores the size before the position, unlike the rectangles of the blocks, so
// CheckBaseParam cannot be used on it. The else chain also makes sure that the subtraction sees
// only a size within the limit.
bool VideoCheckCombSubPicParam(const Record &r, size_t at)
{
    const u32 w = r.U32(at), h = r.U32(at + 4), x = r.U32(at + 8), y = r.U32(at + 12), layer = r.U32(at + 16);
    bool ok = true;
    if (w > kCanvas || h > kCanvas) {
        MC_LOG_ERR("CheckCombSubPicParam failed combWidth[%u] combHeight[%u]", w, h);
        ok = false;
    } else if (x > kCanvas - w || y > kCanvas - h) {
        MC_LOG_ERR("CheckCombSubPicParam failed combPosX[%u] combPosY[%u]", x, y);
        ok = false;
    } else if (layer > kMaxLayer) {
        MC_LOG_ERR("CheckCombSubPicParam failed combLayer[%d]", static_cast<int>(layer));
        ok = false;
    }
    if (!ok) {
        MC_ERR_TRACE("VideoCheckCombSubPicParam error");
    }
    return ok;
}

// Stops at the first bad picture. The caller must have limited picNum, since the offsets follow
// from it; a count of 0 passes and clears the output.
bool VideoCheckSubPicSrcParam(const Record &r, u32 picNum)
{
    for (u32 i = 0; i < picNum; i++) {
        const size_t at = SubPic(i);
        if (!VideoCheckCombSubPicParam(r, at)) {
            return false;
        }
        if (!VideoCheckFullSubPicParam(r, at + kBaseAt)) {
            MC_ERR_TRACE("CheckSubPicSrcParam basePicInfo failed");
            MC_LOG_ERR("CheckSubPicSrcParam basePicInfo failed");
            return false;
        }
        if (!VideoCheckFullSubPicParam(r, at + kCombineAt)) {
            MC_ERR_TRACE("CheckSubPicSrcParam combinePicInfo failed");
            MC_LOG_ERR("CheckSubPicSrcParam combinePicInfo failed");
            return false;
        }
    }
    return true;
}

void NuviVideoVoSetSrcPrint(u32 outEngNo, const Record &r, u32 picNum)
{
    if (picNum == 0) {
        MC_LOG_INFO("out[%u] clear all pic", outEngNo);
        return;
    }
    for (u32 i = 0; i < picNum; i++) {
        const size_t at = SubPic(i);
        const size_t b = at + kBaseAt;
        MC_LOG_INFO("SetVoSrc out[%u] picId[%u] [%u-%u-%u-%u-%u-%u-%u-%u-[winId=%llu]-%u-%u-%u-%u-%u-%u-%u-%u-%u]",
                    outEngNo, i, r.U32(at), r.U32(at + 4), r.U32(at + 8), r.U32(at + 12), r.U32(at + 16),
                    static_cast<u32>(r.U8(b)), r.U32(b + 4), static_cast<u32>(r.U8(b + 8)),
                    static_cast<unsigned long long>(r.U64(b + 16)), r.U32(b + 32), r.U32(b + 40), r.U32(b + 24),
                    r.U32(b + 28), r.U32(b + 56), r.U32(b + 60), r.U32(b + 48), r.U32(b + 52),
                    static_cast<u32>(r.U8(b + 37)));
    }
}

// Records the output's count, which Intersect also reports as the window count, and works the mode
// out again from outputs 0 to 7. Counts of 12 on output 1 and 17 on output 3 first give 0, then 1;
// with all counts below 10 the mode is 2.
void NuviVideoSetDecDiscardMode(u32 outEngNo, u32 picNum)
{
    g_outPortPicNum[outEngNo] = picNum;
    u32 mode = 2;
    for (u32 o = 0; o < kDiscardOutputs; o++) {
        const u32 n = g_outPortPicNum[o];
        // More than 16 pictures on one output decides the mode, so the search ends here.
        if (n > 16) {
            MC_INFO_TRACE("outport %u overlay is gallery mode!picNum[%u]", o, n);
            mode = 1;
            break;
        }
        // No break here: a later output may still have more than 16 pictures, which overrides this
        // mode.
        if (n >= 10) {
            MC_INFO_TRACE("outport %u overlay is gallery mode!picNum[%u]", o, n);
            mode = 0;
        }
    }
    g_decDiscardMode = mode;
    (void)McSeams()->setDecodeDiscardMode(mode);
}

bool Guard(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : "jvqvMsg");
        return false;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    return true;
}

}  // namespace

// The record must be VIDEO_MULTI_PIC_LEN bytes long, because no length is passed along to check.
// The range check on the output comes first, as the number later indexes tables.
u32 NuviVideoVoSetSrc(u32 outEngNo, const u8 *voMultiPicParam)
{
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT",
                     VIDEO_OUT_PORT_NUM);
        return kRangeError;
    }
    if (voMultiPicParam == nullptr) {
        MC_NULL_TRACE("voMultiPicParam");
        MC_LOG_ERR("%s is NULL!", "voMultiPicParam");
        return VIDEO_ERR_PARAM;
    }
    const Record r(voMultiPicParam);
    // Handled before the open check, so this number need not be an open output. Only the input id
    // in the first block of picture 0 is used, at 8 + 24 + 4 = 36; the picture count is not looked
    // at.
    if (outEngNo == kMainSrcEngine) {
        const u32 inputId = r.U32(SubPic(0) + kBaseAt + 4);
        // The device is asked first and the id is stored only on success, so readers do not get an
        // input that the device refused. The device takes the mapped index, while the client's own
        // id is stored.
        if (McVdm()->setViMainStreamSrc(McVio()->getInputIndexByVideo(inputId)) != 0) {
            return VIDEO_ERR;
        }
        std::unique_lock<std::shared_mutex> lock(g_mainSrcMutex);
        g_mainStreamSrc = inputId;
        return VIDEO_OK;
    }
    if (!VideoCheckOutPortOpenState(outEngNo)) {
        return kNotOpen;
    }
    const u32 picNum = r.U32(0);
    // Must come before the print and the checks, which both turn the count into offsets.
    if (picNum > VIDEO_MAX_SUBPIC_NUM) {
        MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "voMultiPicParam->picNum", picNum,
                     "(NUVI_VIDEO_MAX_SUBPIC_NUM + 1)", VIDEO_MAX_SUBPIC_NUM + 1);
        return VIDEO_ERR_PARAM;
    }
    // Logged ahead of the checks, so a list they refuse can still be seen in the log.
    NuviVideoVoSetSrcPrint(outEngNo, r, picNum);
    if (!VideoCheckSubPicSrcParam(r, picNum)) {
        return VIDEO_ERR_PARAM;
    }
    // Done after the picture checks, so a list that fails them changes neither the count nor the
    // discard mode.
    NuviVideoSetDecDiscardMode(outEngNo, picNum);
    std::vector<u8> vio(VIDEO_VIO_MULTI_PIC_LEN, 0);
    // Outputs 12 to 16 take one picture at most and need their queue handle in the converted
    // record. It is written before the conversion, which works on the same buffer.
    if (outEngNo >= kImgOutFirst && outEngNo <= kImgOutLast) {
        if (picNum > 1) {
            MC_ERR_TRACE("input more one pic!");
            return VIDEO_ERR_PARAM;
        }
        const u32 handle = g_outPortManager[outEngNo].queHandle;
        std::memcpy(vio.data() + kOutQueHandleAt, &handle, sizeof(handle));
        MC_LOG_INFO("Set multiPicInfo.outQueHandle[%#x]", handle);
    }
    if (VideoSwitchVoMultiPicInfo(voMultiPicParam, vio.data()) != VIDEO_OK) {
        MC_LOG_ERR("VideoSwitchVoMultiPicInfo error");
        MC_ERR_TRACE("VideoSwitchVoMultiPicInfo error");
        return VIDEO_ERR_PARAM;
    }
    (void)McVio()->setVoSrc(outEngNo, vio.data());
    JVQV_DEBUG_LOG("Set vo source success outEngNo[%u]", outEngNo);
    return VIDEO_OK;
}

void VideoDealVoSetSrc(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    if (data == nullptr) {
        MC_NULL_TRACE("data");
        MC_LOG_ERR("%s is NULL!", "data");
        return;
    }
    // The length must match exactly, because the record is then read at fixed offsets.
    if (dataLen != VIDEO_MULTI_PIC_LEN) {
        MC_ERR_TRACE("VideoDealVoSetSrc dataLen=%u, requiredLen=%zu", dataLen, static_cast<size_t>(VIDEO_MULTI_PIC_LEN));
        return;
    }
    const u32 ret = NuviVideoVoSetSrc(static_cast<u32>(jvqvMsg->ulParam1), data);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoVoSetSrc failed");
    }
    // Only a synchronous sender waits for an answer; it gets the result code whether or not the
    // call succeeded.
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, ret, nullptr, 0);
    }
}

namespace {

constexpr u32 kMasterLinkOut = 6;
constexpr u32 kMainSrcNone = VIDEO_IN_PORT_NUM;

// The main input shown whole on the output: one picture of the output's size.
void JvqvLinkHdmiInToMscOut(u32 inEngNo, u32 outEngNo, u32 width, u32 height)
{
    // Starting from zeros leaves the positions, colour space, show mode, rotation and the whole
    // second block at 0, which the checks accept.
    std::vector<u8> rec(VIDEO_MULTI_PIC_LEN, 0);
    auto put = [&rec](size_t at, u32 v) { std::memcpy(rec.data() + at, &v, sizeof(v)); };
    const size_t base = SubPic(0) + kBaseAt;
    put(0, 1);
    put(SubPic(0), width);
    put(SubPic(0) + 4, height);
    // The same field that the main stream branch of NuviVideoVoSetSrc reads its input id from.
    put(base + 4, inEngNo);
    put(base + 24, width);
    put(base + 28, height);
    // Offset 48 is the block's first rectangle, with the width 8 and the height 12 bytes into it.
    // x and y stay 0, so the picture fills the output from its corner.
    put(base + 48 + 8, width);
    put(base + 48 + 12, height);
    MC_INFO_TRACE("setvosrc inEngNo=%u outEngNo=%u", inEngNo, outEngNo);
    const u32 ret = NuviVideoVoSetSrc(outEngNo, rec.data());
    if (ret != VIDEO_OK) {
        MC_INFO_TRACE("JvqvLinkHdmiInToMscOut error ret[%#x]", ret);
    }
}

}  // namespace

// Opens the main input and the fixed output and links them. Each step needs the one before it: the
// engine numbers come from the open calls and the picture size from the output's parameters. A
// failing step ends the call.
void JvqvCreateMasterAiLink(const JVQV_S_MESSAGE *)
{
    MC_LOG_INFO("recv from slave JvqvCreateMasterAiLink");
    const u32 mainPort = VideoGetMainStreamSrc();
    MC_LOG_INFO("JvqvGetMainViPort mainPort=%u", mainPort);
    // Refuses input 0 as well as VIDEO_IN_PORT_NUM, the value held until a main stream source has
    // been set.
    if (mainPort < 1 || mainPort >= VIDEO_IN_PORT_NUM) {
        MC_LOG_ERR("Get main vi port error, mainPort=%u", mainPort);
        return;
    }
    u32 inEngNo = VIDEO_IN_PORT_NUM;
    u32 ret = NuviVideoViOpen(mainPort, &inEngNo);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("NuviVideoViOpen, ret=%#x mainPort=%u", ret, mainPort);
        return;
    }
    NuviVideoInPortParam inParam;
    ret = NuviVideoViGetParam(inEngNo, &inParam);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("NuviVideoViGetParam, ret=%#x inEngNo=%u", ret, inEngNo);
        return;
    }
    // The parameters go back exactly as read; the output below is handled the same way.
    ret = NuviVideoViSetParam(inEngNo, &inParam);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("NuviVideoViSetParam, ret=%#x inEngNo=%u", ret, inEngNo);
        return;
    }
    u32 outEngNo = VIDEO_OUT_PORT_NUM;
    ret = NuviVideoVoOpen(kMasterLinkOut, &outEngNo);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("NuviVideoVoOpen, ret=%#x outEngNo=%u", ret, outEngNo);
        return;
    }
    NuviVideoOutPortParam outParam;
    ret = NuviVideoVoGetParam(outEngNo, &outParam);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("NuviVideoVoGetParam, ret=%#x outEngNo=%u", ret, outEngNo);
        return;
    }
    ret = NuviVideoVoSetParam(outEngNo, &outParam);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("NuviVideoVoSetParam, ret=%#x outEngNo=%u", ret, outEngNo);
        return;
    }
    JvqvLinkHdmiInToMscOut(inEngNo, outEngNo, outParam.width, outParam.height);
}

void JvqvDeleteMasterAiLink(const JVQV_S_MESSAGE *)
{
    MC_LOG_INFO("recv from slave JvqvDeleteMasterAiLink");
    // A record of zeros has a picture count of 0, which clears the output. NuviVideoVoSetSrc then
    // also drops its count from the choice of the discard mode.
    const std::vector<u8> empty(VIDEO_MULTI_PIC_LEN, 0);
    u32 ret = NuviVideoVoSetSrc(kMasterLinkOut, empty.data());
    if (ret != VIDEO_OK) {
        MC_LOG_INFO("NuviVideoVoSetSrc, ret=%#x outEngNo=%u", ret, kMasterLinkOut);
    }
    char text[16] = "";
    ret = NuviVideoStringGet("Mediactrl.Vi.mainStreamSrc", text, sizeof(text));
    // The configuration of this platform fills nothing: the default stands.
    u32 mainPort = kMainSrcNone;
    if (ret == JVQV_OK && text[0] != '\0') {
        char *end = nullptr;
        const unsigned long v = std::strtoul(text, &end, 10);
        // The whole text must be a decimal number: "3" gives 3, while "3x" gives no input because
        // parsing stops at the x. The limit is tested before the cast, which would otherwise cut a
        // larger number down to one that looks valid.
        mainPort = end != text && *end == '\0' && v <= 0xFFFFFFFFul ? static_cast<u32>(v) : kMainSrcNone;
    }
    if (mainPort >= VIDEO_IN_PORT_NUM) {
        MC_LOG_ERR("Get main vi port error, ret=%#x mainPort=%d", ret, static_cast<int>(mainPort));
        return;
    }
    ret = NuviVideoVoClose(kMasterLinkOut);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("NuviVideoVoClose, ret=%#x outEngNo=%u", ret, kMasterLinkOut);
    }
}

extern "C" {

// Returns a copy taken under the shared lock, so readers on other threads do not block each other.
u32 VideoGetMainStreamSrc(void)
{
    std::shared_lock<std::shared_mutex> lock(g_mainSrcMutex);
    return g_mainStreamSrc;
}

// Takes no lock, so it must be called on the VCTL thread, where the mode is written.
u32 VideoGetDecDiscardMode(void)
{
    return g_decDiscardMode;
}

}  // extern "C"
