/*
 * Capability negotiation and encode policy of the share's video stream.
 *
 * The local capabilities come from the block's local capability callback and
 * are kept twice: as delivered (ZirLocalVideoCapS) and in the endpoint's form
 * (ZirInLocalVideoCapS, sent as 20004). The endpoint's common codec
 * information (ZirInCodecInfoS) is applied to the video record; the encoder
 * size and rate come from the block's encode policy callback. Runs on the
 * session's task without the media lock.
 */
#include "pc_media_caps.h"

#include <cstring>

#include "os_mem.h"
#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_media_rtp.h"
#include "pc_session.h"
#include "secbnd.h"
#include "pc_media.h"
#include "pc_media_stream_ops.h"
#include "pc_media_codec.h"

// Turns negotiated codec information into the video record, the encoder settings and the
// capabilities offered to the endpoint. Local capabilities start from defaults, are refreshed
// through the block's callback and are read back in either form. An incoming message passes
// through SetMediaCapsParams to ProjectionClientMediaAdjCommonCaps, which handles it as a
// bandwidth change or as a full negotiation, asks the policy callback for size and rate, and
// resends codec and RTP parameters. Nearly all state lives in the shared media block and the
// global configuration; the two frame adjust tables are the file's own.
#define CAPS_LOG(level, ...) ProjectionClientLogPrint((level), PC_MEDIA_LOG_SOURCE, __LINE__, __VA_ARGS__)

namespace {

struct PictureSize {
    u32 width;
    u32 height;
};

// The index is the format code, so the order of the entries is part of the protocol. Some sizes
// occur more than once, 1024x576 at 23, 25 and 26 for example, so a size does not lead back to a
// unique code.
const PictureSize kFormats[PC_FORMAT_MAX + 1] = {
    {128, 96},    {176, 144},   {320, 240},   {400, 240},   {352, 288},   {512, 288},   {480, 320},
    {640, 240},   {704, 288},   {640, 360},   {672, 384},   {576, 448},   {512, 512},   {720, 400},
    {640, 480},   {640, 480},   {768, 448},   {720, 480},   {848, 480},   {800, 480},   {704, 576},
    {848, 480},   {720, 576},   {1024, 576},  {800, 600},   {1024, 576},  {1024, 576},  {1280, 600},
    {1024, 768},  {1152, 720},  {1152, 768},  {1280, 720},  {1120, 832},  {1280, 768},  {1152, 864},
    {1280, 800},  {1152, 900},  {1360, 768},  {1024, 1024}, {1366, 768},  {1280, 854},  {1280, 960},
    {1600, 768},  {1440, 900},  {1280, 1024}, {1440, 960},  {1600, 900},  {1392, 1050}, {1400, 1050},
    {1440, 1080}, {1408, 1152}, {1600, 1024}, {2048, 858},  {1680, 1050}, {1920, 960},  {1200, 1600},
    {1600, 1200}, {1920, 1080}, {1920, 1080}, {1998, 1080}, {1920, 1200}, {2048, 1152}, {1792, 1344},
    {1828, 1332}, {2048, 1236}, {1856, 1392}, {1920, 1400}, {1920, 1440}, {2048, 1484}, {2048, 1536},
    {2048, 1556}, {2560, 1600}, {2560, 2048}, {2800, 2100}, {3200, 2048}, {4096, 1714}, {3200, 2400},
    {3840, 2160}, {3996, 2160}, {4096, 2160}, {3840, 2400}, {3656, 2664}, {4096, 3072}, {4096, 3112},
    {5120, 3200}, {5120, 4096}, {6400, 4096}, {6400, 4800}, {7680, 4320}, {7680, 4800},
};

// The picture size of levels 1.1 to 2.0 is 352x352.
const ZirH264LevelLimitS kLevelLimits[] = {
    {15, 1485, 99, 64, 176, 144},           {22, 3000, 396, 192, 352, 352},
    {29, 6000, 396, 384, 352, 352},         {36, 11880, 396, 768, 352, 352},
    {43, 11880, 396, 2000, 352, 352},       {50, 19800, 792, 4000, 704, 288},
    {57, 20250, 1620, 4000, 704, 576},      {64, 40500, 1620, 10000, 704, 576},
    {71, 108000, 3600, 14000, 1280, 720},   {78, 216000, 5120, 20000, 1280, 1024},
    {85, 245760, 8192, 20000, 1920, 1080},  {92, 245760, 8192, 50000, 1920, 1080},
    {99, 522240, 8704, 50000, 1920, 1080},  {106, 589824, 22080, 135000, 1920, 1080},
    {113, 983040, 36864, 240000, 1920, 1080},
};

struct CodePair {
    u32 from;
    u32 to;
};

// Maps the endpoint's level code to the H.264 level times ten: 85 becomes 40, level 4.0. Only
// exact codes match; nothing is rounded to a neighbour.
const CodePair kLevelCodes[] = {
    {15, 10}, {22, 11}, {29, 12}, {36, 13}, {43, 20}, {50, 21}, {57, 22}, {64, 30},
    {71, 31}, {78, 32}, {85, 40}, {92, 41}, {99, 42}, {106, 50}, {113, 51},
};

// Protocols 4 and 5 have no pair, so a lookup for them fails just as it does for 0.
const CodePair kProtoToMediaType[] = {{1, 1}, {2, 0}, {3, 2}, {6, 5}};

// Transport capability defaults.
constexpr u32 kTransFirstWord = 30000;
constexpr u32 kTransSecondWord = 15;
constexpr u16 kTransFlagBits = 0x20;
constexpr u8 kTransH264Num = 2;
constexpr u8 kTransPassOn = 127;
constexpr u16 kTransLevelCode = 85;
constexpr u32 kTransH264FrameRate = 15;
constexpr u8 kTransH265PayLoad = 125;
constexpr u8 kTransH265ProfileId = 1;
constexpr u16 kTransH265MaxFps = 30;
constexpr u8 kTransCursorPayload = PC_CURSOR_PAYLOAD;
constexpr u16 kTransCursorFps = 60;
constexpr u32 kSecondVideoDeviceNoCap = 1; // no second video device on this platform

constexpr u32 kProtoNone = 0;
constexpr u32 kProtoNoLevel1 = 2; // protocols whose level code is not taken
constexpr u32 kProtoNoLevel2 = 3;
// Share of the bandwidth that the average data rate keeps after a flow control message; a full
// negotiation does not apply it.
constexpr double kRateReserve = 0.95;
constexpr u32 kMacroblockPixels = 256;

// Copies the bytes instead of casting the pointer, so raw needs no particular alignment. It must
// point to at least sizeof(ZirInCodecInfoS) readable bytes.
void ReadInfo(const void *raw, ZirInCodecInfoS *info)
{
    std::memcpy(info, raw, sizeof(*info));
}

void LogCodecInfo(const ZirInCodecInfoS &i)
{
    CAPS_LOG(PC_LOG_INFO,
             "proto:%u, level:%u, profile:%u, format:%u, fps:%u, bw:%u, insert skip frame:%d, "
             "enable_empty_frame:%d, reverse ctrl:%u, w:%u, h:%u, fr:%u, mouseCap.isExist:%d, mouseCap.maxFps:%u",
             i.proto, i.level, i.profile, i.format, i.fps, i.bw, static_cast<int>(i.insertSkipFrame),
             static_cast<int>(i.enableEmptyFrame), i.reverseCtrl, i.w, i.h, i.fr, static_cast<int>(i.mouseCapIsExist),
             static_cast<u32>(i.mouseCapMaxFps));
}

// Profile and level of one local entry into its transport entry; other
// values leave the transport's as they were.
void ConvertH264Entry(const ZirLocalH264CapS &from, ZirInH264Cap *to, bool hardware)
{
    to->isExist = from.isExist;
    to->pad1[0] = from.passOn; // the transport entry's passed-on byte
    to->h264FrameRate = from.h264FrameRate;
    // Local entries carry the profile as an IDC number and the transport carries it as a flag, the
    // reverse of ProjectionClientProfileFlagToIdc.
    if (from.h264Profile == PC_PROFILE_IDC_HIGH) {
        to->h264Profile = PC_PROFILE_FLAG_HIGH;
    } else if (from.h264Profile == PC_PROFILE_IDC_BASELINE) {
        to->h264Profile = PC_PROFILE_FLAG_BASELINE;
    }
    if (from.h264Level == 40) {
        to->h264Level = 85;
    } else if (from.h264Level == 31) {
        to->h264Level = 71;
    } else if (hardware && from.h264Level == 51) {
        to->h264Level = 113;
    }
}

// Overwrites only the fields that have a local counterpart. Bandwidth, frame rate, picture format
// bits and the custom picture format keep what InitLocalCaps and UpdateCustomFormat stored, so the
// defaults have to be set before this conversion; setting them afterwards would erase its result.
void ConvertLocalToTrans(const ZirLocalVideoCapS &l, ZirInLocalVideoCapS *t)
{
    t->ucH264Num = l.ucH264Num;
    t->udwReverseCtrl = l.udwReverseCtrl;
    (void)snprintf_s(t->dataCapVersion, sizeof(t->dataCapVersion), sizeof(t->dataCapVersion) - 1, "%d",
                     static_cast<int>(l.dataCapVersion));
    t->dataCapWidth = l.dataCapWidth;
    t->dataCapHeight = l.dataCapHeight;
    t->dataCapFrameRate = l.dataCapFrameRate;
    t->h265IsExist = l.h265IsExist;
    t->h265PayLoad = l.h265PayLoad;
    t->h265ProfileSpace = l.h265ProfileSpace;
    t->h265ProfileId = l.h265ProfileId;
    t->h265TierFlag = l.h265TierFlag;
    t->h265MaxTileRows = l.h265MaxTileRows;
    t->h265MaxTileCols = l.h265MaxTileCols;
    t->h265LevelId = l.h265LevelId;
    t->h265MaxFps = l.h265MaxFps;
    t->h265MaxBR = l.h265MaxBR;
    t->h265MaxLumaPS = l.h265MaxLumaPS;
    t->h265MaxLumaSR = l.h265MaxLumaSR;
    t->mouseCapIsExist = l.mouseCapIsExist;
    t->pad3 = l.mouseCapPayloadType; // the transport's cursor payload type
    t->mouseCapFrameRate = l.mouseCapMaxFps;
    t->ucH264HwNum = l.ucH264HwNum;
    t->bH264HwSVC = l.bH264HwSVC;
    // Software and hardware entries are converted slot by slot, so slot i means the same entry in
    // both records.
    for (u32 i = 0; i < PC_H264_LOCAL_CAPS; ++i) {
        ConvertH264Entry(l.stH264Cap[i], &t->stH264Cap[i], false);
        ConvertH264Entry(l.h264HwCap[i], &t->stH264CapHw[i], true);
    }
}

// Cursor capabilities of the negotiation into the configuration.
void AdjMouseCaps(ProjectionClientMediaBasic *block, const ZirInCodecInfoS *info, u32 inConf)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg failure!");
        return;
    }
    // A message without a protocol, as a pure bandwidth change can be, does not overwrite the
    // cursor settings in the configuration.
    if (info->proto != kProtoNone &&
        (info->mouseCapIsExist != cfg->cursorStreamSwitch || info->mouseCapMaxFps != cfg->cursorFrameRate)) {
        cfg->cursorStreamSwitch = info->mouseCapIsExist;
        // A rate of 0 is replaced by the default, so the configuration does not receive a zero
        // cursor rate from here.
        cfg->cursorFrameRate = info->mouseCapMaxFps != 0 ? info->mouseCapMaxFps : PC_CURSOR_DEFAULT_FPS;
        (void)SetMouseEncParam(&block->mouseChannelParams);
        return;
    }
    // inConf may be any nonzero value, so it is reduced to 0 or 1 before the comparison. The
    // cursor parameters are sent again even though the cursor capabilities did not change.
    if ((inConf != 0 ? 1u : 0u) != block->vidChannelParams.inConference) {
        (void)SetMouseEncParam(&block->mouseChannelParams);
    }
}

// The video codec and RTP parameters again after the record changed.
void ResendVideoParams(ProjectionClientMediaBasic *block)
{
    if (SetMediaStreamCodecParam(WIRELESS_MEDIA_VIDEO, &block->vidChannelParams) != 0) {
        CAPS_LOG(PC_LOG_ERR, "SetMediaStreamCodecParam failed");
    }
    if (SetMediaStreamRtpParam(WIRELESS_MEDIA_VIDEO, &block->vidChannelParams) != 0) {
        CAPS_LOG(PC_LOG_ERR, "SetMediaStreamRtpParam failed");
    }
}

// Gives callers a working copy of the block's data format. If the encode policy sets nothing,
// StoreDataFormat writes the same values back and the block is unchanged.
ZirDataFormatS BlockDataFormat(const ProjectionClientMediaBasic *block)
{
    return ZirDataFormatS{block->dataFormatWidth, block->dataFormatHeight, block->dataFormatFrameRate};
}

void StoreDataFormat(ProjectionClientMediaBasic *block, const ZirDataFormatS &format)
{
    block->dataFormatWidth = format.width;
    block->dataFormatHeight = format.height;
    block->dataFormatFrameRate = format.frameRate;
}

u32 MinU32(u32 a, u32 b)
{
    return a < b ? a : b;
}

u32 MaxU32(u32 a, u32 b)
{
    return a > b ? a : b;
}

// A table without rows is valid and means that the frame rate is not adjusted. The rows belong to
// the table and are released with OsMemFree, so they must come from the matching allocator.
FrameAdjustTable g_frameAdjustTable = {0, nullptr};     // insert skip frame set
FrameAdjustTable g_skipFrameAdjustTable = {0, nullptr}; // insert skip frame clear

// Clears the pointer and the count after the release, so a second call does nothing and a lookup
// sees an empty table.
void FreeTable(FrameAdjustTable *table)
{
    if (table->rows != nullptr) {
        OsMemFree(table->rows);
        table->rows = nullptr;
    }
    table->rowNum = 0;
}

} // namespace

// ---- code tables ----

bool ProjectionClientProtoToMediaType(u32 proto, u32 *mediaType)
{
    for (const CodePair &p : kProtoToMediaType) {
        if (p.from == proto) {
            if (mediaType != nullptr) {
                *mediaType = p.to;
            }
            return true;
        }
    }
    return false;
}

u32 ProjectionClientLevelCodeToLevel(u32 levelCode)
{
    for (const CodePair &p : kLevelCodes) {
        if (p.from == levelCode) {
            return p.to;
        }
    }
    return PC_LEVEL_UNKNOWN;
}

// Compares whole values and does not test bits: a combination of both flags, like any other value,
// is returned unchanged.
u32 ProjectionClientProfileFlagToIdc(u32 flags)
{
    if (flags == PC_PROFILE_FLAG_HIGH) {
        return PC_PROFILE_IDC_HIGH;
    }
    if (flags == PC_PROFILE_FLAG_BASELINE) {
        return PC_PROFILE_IDC_BASELINE;
    }
    return flags;
}

// Codes outside the table are clamped to its ends: -5 gives 128x96, and anything above
// PC_FORMAT_MAX gives 7680x4800. The result is 1 for every input, unlike the functions here that
// return 0 for success. Either output pointer may be null.
u32 ConvertFormat2WidthHight(i32 format, u32 *width, u32 *height)
{
    i32 index = format < 0 ? 0 : (format > PC_FORMAT_MAX ? PC_FORMAT_MAX : format);
    const PictureSize &size = kFormats[index];
    if (width != nullptr) {
        *width = size.width;
    }
    if (height != nullptr) {
        *height = size.height;
    }
    CAPS_LOG(PC_LOG_INFO, "ConvertFormat2WidthHight, input Format: eFormat = %d, uiH264Width = %u, uiH264Hight = %u",
             static_cast<int>(format), size.width, size.height);
    return 1;
}

// The lowest matching code wins: 1024x576 gives 23, although 25 and 26 have the same size. The
// output is written only for a match above code 0, so the caller has to initialize it and cannot
// tell 128x96 from a size that is not in the table.
void GetFormatBySize(u32 width, u32 height, u32 *format)
{
    if (format == nullptr) {
        return;
    }
    for (u32 i = 0; i <= static_cast<u32>(PC_FORMAT_MAX); ++i) {
        if (kFormats[i].width == width && kFormats[i].height == height) {
            if (i != 0) {
                *format = i;
            }
            return;
        }
    }
}

// Returns 0 when the code has a row and 1 otherwise; a code between two rows, such as 86, is not
// found. row may be null for a mere check and stays untouched when nothing is found.
u32 ProjectionClientGetH264LevelLimit(u32 levelCode, ZirH264LevelLimitS *row)
{
    for (const ZirH264LevelLimitS &limit : kLevelLimits) {
        if (limit.levelCode == levelCode) {
            if (row != nullptr) {
                *row = limit;
            }
            return 0;
        }
    }
    return 1;
}

// ---- local capabilities ----

void PrintLocalVideoCap(const ZirLocalVideoCapS *c)
{
    if (c == nullptr) {
        return;
    }
    CAPS_LOG(PC_LOG_INFO, "ucH264Num %u", static_cast<u32>(c->ucH264Num));
    CAPS_LOG(PC_LOG_INFO, "udwReverseCtrl %u", c->udwReverseCtrl);
    CAPS_LOG(PC_LOG_INFO, "dataCap.version %d", static_cast<int>(c->dataCapVersion));
    CAPS_LOG(PC_LOG_INFO, "dataCap.width %u", c->dataCapWidth);
    CAPS_LOG(PC_LOG_INFO, "dataCap.height %u", c->dataCapHeight);
    CAPS_LOG(PC_LOG_INFO, "dataCap.frameRate %u", c->dataCapFrameRate);
    CAPS_LOG(PC_LOG_INFO, "h265Cap.isExist %d", static_cast<int>(c->h265IsExist));
    CAPS_LOG(PC_LOG_INFO, "h265Cap.h265PayLoad %u", static_cast<u32>(c->h265PayLoad));
    CAPS_LOG(PC_LOG_INFO, "h265Cap.h265ProfileSpace %u", static_cast<u32>(c->h265ProfileSpace));
    CAPS_LOG(PC_LOG_INFO, "h265Cap.h265ProfileId %u", static_cast<u32>(c->h265ProfileId));
    CAPS_LOG(PC_LOG_INFO, "h265Cap.h265TierFlag %u", static_cast<u32>(c->h265TierFlag));
    CAPS_LOG(PC_LOG_INFO, "h265Cap.h265MaxTileRows %u", static_cast<u32>(c->h265MaxTileRows));
    CAPS_LOG(PC_LOG_INFO, "h265Cap.h265MaxTileCols %u", static_cast<u32>(c->h265MaxTileCols));
    CAPS_LOG(PC_LOG_INFO, "h265Cap.h265LevelId %u", static_cast<u32>(c->h265LevelId));
    CAPS_LOG(PC_LOG_INFO, "h265Cap.h265MaxFps %u", static_cast<u32>(c->h265MaxFps));
    CAPS_LOG(PC_LOG_INFO, "h265Cap.h265MaxBR %u", c->h265MaxBR);
    CAPS_LOG(PC_LOG_INFO, "h265Cap.h265MaxLumaPS %u", c->h265MaxLumaPS);
    CAPS_LOG(PC_LOG_INFO, "h265Cap.h265MaxLumaSR %u", c->h265MaxLumaSR);
    CAPS_LOG(PC_LOG_INFO, "mouseCap.isExist %d", static_cast<int>(c->mouseCapIsExist));
    CAPS_LOG(PC_LOG_INFO, "mouseCap.payloadType %u", static_cast<u32>(c->mouseCapPayloadType));
    CAPS_LOG(PC_LOG_INFO, "mouseCap.maxFps %u", static_cast<u32>(c->mouseCapMaxFps));
    CAPS_LOG(PC_LOG_INFO, "h264HwCap.ucH264HwNum %u", static_cast<u32>(c->ucH264HwNum));
    CAPS_LOG(PC_LOG_INFO, "h264HwCap.bH264HwSVC %d", static_cast<int>(c->bH264HwSVC));
    for (u32 i = 0; i < PC_H264_LOCAL_CAPS; ++i) {
        const ZirLocalH264CapS &s = c->stH264Cap[i];
        const ZirLocalH264CapS &h = c->h264HwCap[i];
        CAPS_LOG(PC_LOG_INFO, "h264Cap[%u].isExist %d", i, static_cast<int>(s.isExist));
        CAPS_LOG(PC_LOG_INFO, "h264Cap[%u].h264FrameRate %u", i, s.h264FrameRate);
        CAPS_LOG(PC_LOG_INFO, "h264HwCap.h264HwCap[%u].isExist %d", i, static_cast<int>(h.isExist));
        CAPS_LOG(PC_LOG_INFO, "h264HwCap.h264HwCap[%u].h264FrameRate %u", i, h.h264FrameRate);
        CAPS_LOG(PC_LOG_INFO, "h264Cap[%u].h264Profile %u", i, static_cast<u32>(s.h264Profile));
        CAPS_LOG(PC_LOG_INFO, "h264Cap[%u].h264Level %u", i, static_cast<u32>(s.h264Level));
        CAPS_LOG(PC_LOG_INFO, "h264HwCap.h264HwCap[%u].h264Profile %u", i, static_cast<u32>(h.h264Profile));
        CAPS_LOG(PC_LOG_INFO, "h264HwCap.h264HwCap[%u].h264Level %u", i, static_cast<u32>(h.h264Level));
    }
}

// Refreshes both stored forms from one callback result, so they describe the same capabilities.
// Without a configuration, block or callback it returns 1 and leaves the stored capabilities as
// they were. The configuration itself is only read for the log line.
u32 ProjectionClientSetLocalVideoCaps(void)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg faile!");
        return 1;
    }
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "invalid params is null !");
        return 1;
    }
    if (block->pUserSetCapsCallBack == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "pUserSetCapsCallBack is null !");
        return 1;
    }
    // Cleared first, so a field that the callback leaves alone reaches both stored forms as 0 and
    // not as stack contents.
    ZirLocalVideoCapS local;
    (void)memset_s(&local, sizeof(local), 0, sizeof(local));
    block->pUserSetCapsCallBack(&local, true);
    const ZirLocalH264CapS &first = local.stH264Cap[0];
    CAPS_LOG(PC_LOG_INFO,
             "print bw h264CustomMaxFS is %u isExist[%d] h264Profile[%u] h264Level[%u] h264FrameRate[%u] width[%u] "
             "height[%u], data:w[%u] h[%u] fr[%u]",
             first.h264CustomMaxFS, static_cast<int>(first.isExist), static_cast<u32>(first.h264Profile),
             static_cast<u32>(first.h264Level), first.h264FrameRate, PcWordGet(cfg->encWidth),
             PcWordGet(cfg->encHeight), local.dataCapWidth, local.dataCapHeight, local.dataCapFrameRate);
    // The block holds the record as raw storage; the copy would overrun it or leave a stale tail
    // if the two sizes differed.
    static_assert(sizeof(block->localVideoCaps) == sizeof(local), "the block keeps the whole record");
    std::memcpy(block->localVideoCaps, &local, sizeof(local));
    ConvertLocalToTrans(local, &block->transCaps);
    CAPS_LOG(PC_LOG_INFO, "stAuxCaps.stSecondVideoDevice.uiNoCap = %u ", kSecondVideoDeviceNoCap);
    return 0;
}

// Hands out a copy of the whole transport record, so later changes to the block do not reach the
// caller's version.
u32 ProjectionClientGetLocalCapsForTrans(ZirInLocalVideoCapS *out)
{
    if (out == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "invalid params null");
        return 1;
    }
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    *out = block->transCaps;
    return 0;
}

// out must have room for a whole ZirLocalVideoCapS, since the untyped pointer carries no size.
u32 GetLocalVideoCaps(void *out)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (out == nullptr || block == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    ZirLocalVideoCapS local;
    std::memcpy(&local, block->localVideoCaps, sizeof(local));
    // The cursor fields are cleared in the local copy only. The block keeps what the callback
    // delivered, so the capability shows again as soon as the configuration reports support.
    if (ProjectionClientCfgGetIsSupportMouseShape() == 0) {
        local.mouseCapIsExist = 0;
        local.mouseCapPayloadType = 0;
        local.mouseCapMaxFps = 0;
    }
    PrintLocalVideoCap(&local);
    std::memcpy(out, &local, sizeof(local));
    return 0;
}

// Takes a snapshot of the configured encoder size and rate into slot 0 of the custom formats;
// after a change of the configuration it has to be called again for the transport record to
// follow.
void UpdateCustomFormat(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "pstZirBasic null");
        return;
    }
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg failure!");
        return;
    }
    ZirInLocalVideoCapS &t = block->transCaps;
    t.bIsCustomPicFormat = 1;
    t.aCustomPicFormat[0].udwFrameRate = PcWordGet(cfg->encFrameRate);
    // The transport field has 16 bits, so a width or height above 65535 would lose its upper part.
    t.aCustomPicFormat[0].uwMaxCustomPicWidth = static_cast<u16>(PcWordGet(cfg->encWidth));
    t.aCustomPicFormat[0].uwMaxCustomPicHeight = static_cast<u16>(PcWordGet(cfg->encHeight));
    CAPS_LOG(PC_LOG_INFO, "localcap %u %u %u", PcWordGet(cfg->encWidth), PcWordGet(cfg->encHeight),
             PcWordGet(cfg->encFrameRate));
}

// Discards everything stored in the transport record, including values converted from the local
// callback. ProjectionClientSetLocalVideoCaps therefore belongs after this call.
void InitLocalCaps(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "pstZirBasic null");
        return;
    }
    ZirInLocalVideoCapS &t = block->transCaps;
    (void)memset_s(&t, sizeof(t), 0, sizeof(t));
    t.udwBandwidth = kTransFirstWord;
    t.udwFrameRate = kTransSecondWord;
    t.picFormatBits = kTransFlagBits;
    t.ucH264Num = kTransH264Num;
    const u8 profiles[2] = {PC_PROFILE_FLAG_HIGH, PC_PROFILE_FLAG_BASELINE};
    // High goes into slot 0 and Baseline into slot 3. The other slots stay zeroed and so count as
    // not existing.
    const u32 entries[2] = {0, 3};
    for (u32 i = 0; i < 2; ++i) {
        ZirInH264Cap &e = t.stH264Cap[entries[i]];
        e.isExist = 1;
        e.h264Profile = profiles[i];
        e.pad1[0] = kTransPassOn;
        e.h264Level = kTransLevelCode;
        e.h264FrameRate = kTransH264FrameRate;
    }
    t.h265IsExist = 1;
    t.h265PayLoad = kTransH265PayLoad;
    t.h265ProfileId = kTransH265ProfileId;
    t.h265MaxFps = kTransH265MaxFps;
    t.mouseCapIsExist = 1;
    t.pad3 = kTransCursorPayload;
    t.mouseCapFrameRate = kTransCursorFps;
    // Comes last because the clearing above would erase the custom format. Without a configuration
    // the custom format stays marked as absent.
    UpdateCustomFormat();
}

// ---- common capabilities ----

bool IsFlowCtrl(const void *raw)
{
    if (raw == nullptr) {
        return false;
    }
    ZirInCodecInfoS info;
    ReadInfo(raw, &info);
    return info.fps == 0 && info.profile == 0 && info.bw != 0;
}

// The answer is in *out; the return value only tells whether there is one. Null input and flow
// control return 1 and leave *out untouched, because a bandwidth change says nothing about the
// cursor stream.
u32 IsMouseIndependent(const void *raw, u32 *out)
{
    if (raw == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "encoderInfo is null.");
        return 1;
    }
    if (IsFlowCtrl(raw)) {
        CAPS_LOG(PC_LOG_INFO, "App controls flow.");
        return 1;
    }
    ZirInCodecInfoS info;
    ReadInfo(raw, &info);
    if (out != nullptr) {
        *out = info.mouseCapIsExist;
    }
    return 0;
}

// Publishes the encoder size and rate in codecInfo. Without format negotiation these are the
// configured values; with it, the negotiated format limited by the configuration and turned to the
// screen's orientation. Every error returns before codecInfo is written, so the previous values
// stay valid.
u32 UpdateVidEncCapability(const ZirInCodecInfoS *info, const ProjectionClientMediaBasic *block)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "get cfg block fail!");
        return 1;
    }
    const tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "get pstGlbMngr block fail!");
        return 1;
    }
    u32 flag = PcWordGet(conn->formatNegotiation);
    u32 width = PcWordGet(cfg->encWidth);
    u32 height = PcWordGet(cfg->encHeight);
    u32 frameRate = PcWordGet(cfg->encFrameRate);
    if (flag != 0) {
        u32 fw = 0;
        u32 fh = 0;
        (void)ConvertFormat2WidthHight(static_cast<i32>(info->format), &fw, &fh);
        ZirScreenInfoS screen;
        PcGetCurrentScreen(block, &screen);
        u32 w = screen.width;
        u32 h = screen.height;
        if (w == 0 || h == 0) {
            CAPS_LOG(PC_LOG_ERR, "invalid resulution w %u h %u", w, h);
            return 1;
        }
        // Short and long sides are limited separately, so orientation does not disturb the
        // comparison. Format 31 (1280x720) with a configured 1920x1080 gives small 720 and large
        // 1280; a 1080x1920 screen then yields 720x1280. A square screen is treated as portrait.
        u32 small = MinU32(MinU32(fw, fh), MinU32(PcWordGet(cfg->encWidth), PcWordGet(cfg->encHeight)));
        u32 large = MinU32(MaxU32(fw, fh), MaxU32(PcWordGet(cfg->encWidth), PcWordGet(cfg->encHeight)));
        bool landscape = h < w;
        width = landscape ? large : small;
        height = landscape ? small : large;
        frameRate = info->fps;
    }
    cfg->codecInfo[0] = width;
    cfg->codecInfo[1] = height;
    cfg->codecInfo[2] = frameRate;
    CAPS_LOG(PC_LOG_INFO, "UpdateVidEncCapability %d %d %d %d", static_cast<int>(flag), static_cast<int>(width),
             static_cast<int>(height), static_cast<int>(frameRate));
    return 0;
}

// A failed capability update does not stop the translation: the endpoint's values are still passed
// to the policy, and codecInfo keeps its earlier content.
u32 UpdateVideoCodecInfo(const ZirInCodecInfoS *info, const ProjectionClientMediaBasic *block, ZirS2CCodecInfoS *out)
{
    (void)UpdateVidEncCapability(info, block);
    out->protocol = info->proto;
    out->h264Level = info->level;
    out->h264Profile = info->profile;
    out->format = info->format;
    out->frameRate = info->fps;
    out->bandWidth = info->bw;
    out->reverseCtrl = info->reverseCtrl;
    // The picture part is taken by byte offset from the message, so the offset and length
    // constants must follow any change to the layout of ZirInCodecInfoS.
    const u8 *bytes = reinterpret_cast<const u8 *>(info);
    if (memcpy_s(out->picture, sizeof(out->picture), bytes + PC_CODEC_PICTURE_OFFSET, PC_CODEC_PICTURE_LEN) != 0) {
        CAPS_LOG(PC_LOG_ERR, "memcpy failed");
        return 1;
    }
    return 0;
}

void ProjectionClientAdjEncPolicy(ProjectionClientMediaBasic *block, MediaChanParams *record,
                                  ZirDataFormatS *dataFormat, const ZirInCodecInfoS *info)
{
    // The screen has to be refreshed before UpdateVideoCodecInfo, which reads the stored screen to
    // choose between landscape and portrait. Without the callback the last stored screen is used.
    if (block->pScrnSizeCallBack != nullptr) {
        ZirScreenInfoS screen;
        (void)memset_s(&screen, sizeof(screen), 0, sizeof(screen));
        block->pScrnSizeCallBack(&screen);
        PcSetCurrentScreen(block, &screen);
        CAPS_LOG(PC_LOG_INFO, "screen size: %ux%u fps %u", screen.width, screen.height, screen.frameRate);
    }
    ZirS2CCodecInfoS codec;
    (void)memset_s(&codec, sizeof(codec), 0, sizeof(codec));
    (void)UpdateVideoCodecInfo(info, block, &codec);
    // Without a policy callback the record and the data format keep their values, but the stored
    // screen and codecInfo may already have been updated.
    if (block->pAuxEncPolicyCallBack == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "pAuxEncPolicyCallBack is null");
        return;
    }
    bool skipFrame = block->insertSkipFrame != 0;
    CAPS_LOG(PC_LOG_INFO, "framerate calulate start. skip frame:%d", skipFrame ? 1 : 0);
    ZirPolicyEncCapS decision;
    (void)memset_s(&decision, sizeof(decision), 0, sizeof(decision));
    block->pAuxEncPolicyCallBack(&codec, true, skipFrame, &decision);
    record->uiFrameWidth = decision.width;
    record->uiFrameHeight = decision.height;
    record->uiFrameRate = decision.frameRate;
    // The average rate is the negotiated bandwidth; the policy decides only size and frame rate,
    // which the data format receives as well.
    record->uiAvgDataRate = info->bw;
    dataFormat->width = decision.width;
    dataFormat->height = decision.height;
    dataFormat->frameRate = decision.frameRate;
    CAPS_LOG(PC_LOG_INFO, "bIsNewTerminal:%d, %ux%u@%ufps, data:%ux%u@%ufps", 1, record->uiFrameWidth,
             record->uiFrameHeight, record->uiFrameRate, dataFormat->width, dataFormat->height, dataFormat->frameRate);
}

void ProjectionClientAdjVideoCaps(ProjectionClientMediaBasic *block, MediaChanParams *record,
                                  ZirDataFormatS *dataFormat, const ZirInCodecInfoS *info)
{
    // An unknown protocol is only logged. The record keeps its earlier media type and the
    // remaining values are still applied.
    if (!ProjectionClientProtoToMediaType(info->proto, &record->protocol)) {
        CAPS_LOG(PC_LOG_ERR, "unsupport protocal[%u]!", info->proto);
    }
    // Protocols 2 and 3 leave maxLevel at its previous value, since their level is not one of the
    // codes in the level table.
    if (info->proto != kProtoNoLevel1 && info->proto != kProtoNoLevel2) {
        record->maxLevel = static_cast<u16>(ProjectionClientLevelCodeToLevel(info->level));
    }
    record->profile = static_cast<u8>(ProjectionClientProfileFlagToIdc(info->profile));
    if (info->bw != 0) {
        record->uiAvgDataRate = info->bw;
        record->uiMaxDataRate = info->bw;
        CAPS_LOG(PC_LOG_INFO, "daterate avg:%u, max:%u", record->uiAvgDataRate, record->uiMaxDataRate);
    }
    ProjectionClientAdjEncPolicy(block, record, dataFormat, info);
    const u8 *bytes = reinterpret_cast<const u8 *>(info);
    // The two flags are 32-bit words in the message, read by offset and reduced to their low byte
    // for the record.
    u32 flags[2] = {0, 0};
    std::memcpy(flags, bytes + PC_CODEC_CURSOR_FLAGS_OFFSET, sizeof(flags));
    record->cursorFlags[0] = static_cast<u8>(flags[0]);
    record->cursorFlags[1] = static_cast<u8>(flags[1]);
}

// Either applies a bandwidth change to the last full negotiation or replaces that negotiation.
// changed is set to 1 only by a full negotiation and is not cleared here, so the caller
// initializes it; it may be null.
void ProjectionClientMediaAdjCommonCaps(ProjectionClientMediaBasic *block, const ZirInCodecInfoS *info, u32 *changed,
                                        u32 inConf)
{
    CAPS_LOG(PC_LOG_INFO, "bInConf:%d ", static_cast<int>(inConf));
    // Both flags are taken from every message, flow control included, and before the adjustment:
    // insertSkipFrame is handed to the encode policy and selects the frame adjust table.
    block->enableEmptyFrame = info->enableEmptyFrame;
    block->insertSkipFrame = info->insertSkipFrame;
    MediaChanParams *video = &block->vidChannelParams;
    if (IsFlowCtrl(info)) {
        CAPS_LOG(PC_LOG_INFO, "sec ctrl bw:%u uiFlowBdw:%u ori bd %u", info->bw, block->uiFlowBdw,
                 block->commonCodecInfo.bw);
        // A repeated message with the same bandwidth does not recompute or resend the video
        // parameters; only the cursor handling below still runs.
        if (block->commonCodecInfo.bw != info->bw) {
            block->commonCodecInfo.bw = info->bw;
            ZirDataFormatS format = BlockDataFormat(block);
            // Works from the stored negotiation and not from the message, whose frame rate and
            // profile are 0 and would wipe out the negotiated values.
            ProjectionClientAdjVideoCaps(block, video, &format, &block->commonCodecInfo);
            StoreDataFormat(block, format);
            ResendVideoParams(block);
            AdjustFrameRateByTable(video);
            // The reserve follows the table lookup, so the row is chosen by the full bandwidth.
            // The result is cut to a whole number: 2000 becomes 1900, and 1999 becomes 1899.
            video->uiAvgDataRate = static_cast<u32>(video->uiAvgDataRate * kRateReserve);
        }
        AdjMouseCaps(block, info, inConf);
        return;
    }
    block->commonCodecInfo = *info;
    ZirDataFormatS format = BlockDataFormat(block);
    ProjectionClientAdjVideoCaps(block, video, &format, &block->commonCodecInfo);
    StoreDataFormat(block, format);
    ResendVideoParams(block);
    // Remembers the negotiated rate as the ceiling for later table adjustments. Flow control does
    // not change it, so the frame rate can rise again when more bandwidth is granted.
    block->baseFrameRate = video->uiFrameRate;
    block->dataRate = video->uiAvgDataRate;
    video->commonCapsReceived = 1;
    if (changed != nullptr) {
        *changed = 1;
    }
    AdjMouseCaps(block, info, inConf);
}

u32 SetMediaCapsParams(const ZirInCodecInfoS *info, u32 *changed, u32 inConf)
{
    if (info == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "commEncoderInfo is null.");
        return 1;
    }
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    LogCodecInfo(*info);
    ProjectionClientMediaAdjCommonCaps(block, info, changed, inConf);
    // Stored only after the adjustment, because AdjMouseCaps still needs the previous conference
    // state to notice a change.
    block->vidChannelParams.inConference = inConf != 0 ? 1 : 0;
    return 0;
}

// Accepts the message as raw bytes; the first argument is not used. Null is passed on as null, so
// SetMediaCapsParams reports it and the uninitialized local record is never read.
u32 ProjectionClientMediaSetCommonCaps(u32, const void *raw, u32 *changed, u32 inConf)
{
    ZirInCodecInfoS info;
    if (raw != nullptr) {
        ReadInfo(raw, &info);
    }
    if (SetMediaCapsParams(raw != nullptr ? &info : nullptr, changed, inConf) != 0) {
        CAPS_LOG(PC_LOG_ERR, "set media cap params failed.");
        return 1;
    }
    return 0;
}

// ---- frame adjust tables ----

FrameAdjustTable *ProjectionClientGetFrameAdjustTable(void)
{
    return &g_frameAdjustTable;
}

FrameAdjustTable *ProjectionClientGetSkipFrameAdjustTable(void)
{
    return &g_skipFrameAdjustTable;
}

void LoadFrameAdjustTable(void)
{
    // No parameter set reaches the loader in this system.
    CAPS_LOG(PC_LOG_ERR, "ParamSet is null pointer !");
}

void ProjectionClientAdjustFrameTable(void)
{
    LoadFrameAdjustTable();
}

// Leaves both tables empty and usable: later adjustments find no row and keep the frame rate.
void FreeFrameAdjustTables(void)
{
    FreeTable(&g_frameAdjustTable);
    FreeTable(&g_skipFrameAdjustTable);
}

// Lowers the frame rate when the bandwidth is small for the picture size. The first row wins that
// has the record's media type, a minimum size not above the picture and a limit strictly above the
// rate, so the order of the rows matters. Without a match uiFrameRate is unchanged.
void AdjustFrameRateByTable(MediaChanParams *record)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (record == nullptr || block == nullptr) {
        CAPS_LOG(PC_LOG_ERR, "pstZirBasic null");
        return;
    }
    bool skipFrame = block->insertSkipFrame != 0;
    CAPS_LOG(PC_LOG_INFO, "skip frame:%d", skipFrame ? 1 : 0);
    const FrameAdjustTable &table = skipFrame ? g_frameAdjustTable : g_skipFrameAdjustTable;
    // Brings the rate to the unit of bwLimit: an average of 2000 is compared as 2000000, so a row
    // with exactly that limit does not match.
    u32 rate = record->uiAvgDataRate * 1000u;
    // Picture size in 16x16 macroblocks, rounded down: 1280x720 gives 3600 and 1920x1080 gives
    // 8100.
    u32 size = (record->uiFrameWidth * record->uiFrameHeight) / kMacroblockPixels;
    u32 index = 0;
    for (; index < table.rowNum && table.rows != nullptr; ++index) {
        const FrameAdjustRow &row = table.rows[index];
        u32 mediaType = 0;
        // Rows carry the endpoint's protocol number and the record a media type, so the row is
        // converted first: 6 matches a record with 5. A row with an unknown protocol is skipped.
        if (ProjectionClientProtoToMediaType(row.protocol, &mediaType) && mediaType == record->protocol &&
            row.minMbSize <= size && row.bwLimit > rate) {
            CAPS_LOG(PC_LOG_INFO, "bdw in table is %u  fr is %u base fr is %u", row.bwLimit, row.frameRate,
                     block->baseFrameRate);
            // The table can only reduce the negotiated rate: with a base of 30, a row of 15 gives
            // 15 and a row of 60 gives 30.
            record->uiFrameRate = MinU32(block->baseFrameRate, row.frameRate);
            break;
        }
    }
    CAPS_LOG(PC_LOG_INFO, "after adjust fr is %u bdw is %u MB is %u ", record->uiFrameRate, rate, size);
    CAPS_LOG(PC_LOG_INFO, "index[%u] rowNum[%u] enMediaType[%d]", index, table.rowNum,
             static_cast<int>(record->protocol));
}

// Works on the block's own video record; a flag of 0 leaves the frame rate alone.
void ProjectionClientAdjOpenFrameRate(ProjectionClientMediaBasic *block, u32 flag)
{
    if (block != nullptr && flag != 0) {
        AdjustFrameRateByTable(&block->vidChannelParams);
    }
}

// Adjusts a record supplied by the caller, but the choice of table and the base frame rate still
// come from the shared media block.
void ProjectionClientAdjUpdateFrameRate(MediaChanParams *record, u32 flag)
{
    if (record != nullptr && flag != 0) {
        AdjustFrameRateByTable(record);
    }
}
