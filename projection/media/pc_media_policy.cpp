/*
 * The desktop platform's local capability and encode policy callbacks
 * (pUserSetCapsCallBack and pAuxEncPolicyCallBack of the media control
 * block), with their picture-size and frame-rate rules, and the computer's
 * IPv4 address list. The callbacks never fail towards their caller: a
 * missing input leaves the output untouched or at its defaults.
 */
#include "pc_media_policy.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "pc_cfg.h"
#include "pc_media_host.h"
#include "pc_log.h"
#include "pc_session.h"
#include "secbnd.h"
#include "pc_media.h"
#include "pc_media_caps.h"
#include "pc_media_channel.h"
#include "pc_media_terminal.h"

// A macro rather than a function, so that __LINE__ gives the line of the logging statement.
#define POLICY_LOG(level, ...) ProjectionClientLogPrint((level), PC_MEDIA_LOG_SOURCE, __LINE__, __VA_ARGS__)

namespace {

constexpr u32 kLeadWord = 4096;
constexpr u8 kPassOn = 106;
constexpr u32 kLocalFrameRate = 30;
constexpr u8 kH265PayLoad = 125;
constexpr u8 kH265ProfileId = 1;
constexpr u16 kH265LevelId = 126;
constexpr u16 kH265MaxFps = 30;
constexpr u8 kCursorPayload = 127;
constexpr u16 kCursorMaxFps = 60;
constexpr u8 kHwLevel = 51;
constexpr u8 kHwPassOn = 108;
constexpr u32 kHwFrameRate = 60;
constexpr u32 kHwFrameRate4K = 30;

constexpr u32 k4KWidth = 3840;
constexpr u32 k4KHeight = 2160;
constexpr u64 k4KPixels = 8294400;      // 3840 x 2160
// This is 8294400 + 255, so a screen that exceeds 3840 x 2160 by less than one macroblock of 256
// pixels is not replaced.
constexpr u64 k4KPixelsLimit = 8294655; // larger screens are taken as 3840 x 2160
constexpr u32 kLowWidth = 1280;
constexpr u32 kLowHeight = 720;
constexpr u32 kMinWidth = 704;
constexpr u32 kMinHeight = 576;
constexpr u64 kMinPixels = 405504; // 704 x 576
constexpr u32 kMinPolicyBandwidth = 128;
constexpr u32 kMacroblockPixels = 256;
// The three row limits are picture sizes divided by 256: 1920 x 1080 gives 8100, 1280 x 720 gives
// 3600 and 704 x 576 gives 1584.
constexpr u32 kMb1080 = 8100;
constexpr u32 kMb720 = 3600;
constexpr u32 kMb576 = 1584;
constexpr u32 kProtoH263 = 3; // rows limited hardest
constexpr u32 kProtoFixed30 = 2;
constexpr u32 kDefaultPolicyFps = 30;
constexpr u32 kFpsCap60 = 60;
constexpr u32 kFpsCap30 = 30;
constexpr u32 kFpsCap15 = 15;

constexpr size_t kIfconfBuffer = 640; // at most 16 interfaces

// The screen information callback: the block's, else the monitor tracking's.
void FetchScreen(ZirScreenInfoS *screen)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block != nullptr && block->pScrnSizeCallBack != nullptr) {
        block->pScrnSizeCallBack(screen);
    } else {
        CaptureScreenInfoCallback(screen);
    }
}

void SetH264Entry(ZirLocalH264CapS *e, u8 profile, u32 level, u8 passOn, u32 frameRate)
{
    e->isExist = 1;
    e->h264Profile = profile;
    e->h264Level = static_cast<u16>(level);
    e->passOn = passOn;
    e->h264FrameRate = frameRate;
}

// Rounds down to a multiple of 10 from 35 on and to a multiple of 5 from 15 on; lower rates pass
// unchanged. So 59 becomes 50, 34 becomes 30, 29 becomes 25 and 14 stays 14.
u32 RoundFrameRate(u32 frameRate)
{
    constexpr u32 kTensFrom = 35;
    constexpr u32 kFivesFrom = 15;
    if (frameRate >= kTensFrom) {
        return frameRate - frameRate % 10;
    }
    if (frameRate >= kFivesFrom) {
        return frameRate - frameRate % 5;
    }
    return frameRate;
}

} // namespace

// Starts from a zeroed record, so an entry that is not filled below keeps isExist at 0. It depends
// only on its arguments; the screen size and the hardware entry are added by SetMediaCapCallBack.
void InitMediaVideoLocalCaps(ZirLocalVideoCapS *caps, u32 level, bool inConf)
{
    if (caps == nullptr) {
        return;
    }
    (void)memset_s(caps, sizeof(*caps), 0, sizeof(*caps));
    caps->leadWord = kLeadWord;
    caps->ucH264Num = 2;
    SetH264Entry(&caps->stH264Cap[0], PC_PROFILE_IDC_HIGH, level, kPassOn, kLocalFrameRate);
    SetH264Entry(&caps->stH264Cap[3], PC_PROFILE_IDC_BASELINE, level, kPassOn, kLocalFrameRate);
    caps->udwReverseCtrl = 1;
    caps->h265IsExist = 1;
    caps->h265PayLoad = kH265PayLoad;
    caps->h265ProfileId = kH265ProfileId;
    caps->h265LevelId = kH265LevelId;
    caps->h265MaxFps = kH265MaxFps;
    // The cursor capability is offered only outside a conference; inside one its fields stay 0.
    if (!inConf) {
        caps->mouseCapIsExist = 1;
        caps->mouseCapPayloadType = kCursorPayload;
        caps->mouseCapMaxFps = kCursorMaxFps;
    }
}

// Builds the record in a local variable and copies it out as the last step, so an early return
// leaves the caller's memory as it was. isNewTerminal is logged and has no effect on the result.
void SetMediaCapCallBack(void *caps, bool isNewTerminal)
{
    const tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (caps == nullptr || conn == nullptr) {
        return;
    }
    bool inConf = PcWordGet(conn->conferenceState) != 0;
    POLICY_LOG(PC_LOG_INFO, " inConf = %d, bIsNewTerminal= %d ", inConf ? 1 : 0, isNewTerminal ? 1 : 0);
    ZirLocalVideoCapS local;
    InitMediaVideoLocalCaps(&local, PC_POLICY_DEFAULT_LEVEL, inConf);
    ZirScreenInfoS screen;
    (void)memset_s(&screen, sizeof(screen), 0, sizeof(screen));
    FetchScreen(&screen);
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        POLICY_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg failure!");
        return;
    }
    // The hardware entry needs both the 4K flag of the connection and an encode mode other than 0;
    // otherwise ucH264HwNum stays 0.
    if (PcWordGet(conn->support4K) != 0 && cfg->encodeMode != 0) {
        // One factor is widened first so that the product is computed in 64 bits.
        u64 pixels = static_cast<u64>(screen.width) * screen.height;
        local.ucH264HwNum = 1;
        // Below 3840 x 2160 pixels the entry offers 60 frames, from there on 30: a 2560 x 1440
        // screen has 3686400 pixels and gets 60, a 3840 x 2160 screen has exactly 8294400 and gets
        // 30.
        SetH264Entry(&local.h264HwCap[0], PC_PROFILE_IDC_HIGH, kHwLevel, kHwPassOn,
                     pixels < k4KPixels ? kHwFrameRate : kHwFrameRate4K);
        POLICY_LOG(PC_LOG_INFO, "SetMediaCapCallBack H264_HW succeed");
    }
    local.dataCapWidth = screen.width;
    local.dataCapHeight = screen.height;
    local.dataCapFrameRate = kLocalFrameRate;
    std::memcpy(caps, &local, sizeof(local));
}

u32 GetPolicyCapsScreenInfo(ZirScreenInfoS *screenInfo)
{
    if (screenInfo == nullptr) {
        return 1;
    }
    // The record reaches the callback as the caller prepared it. SetPolicyCapsCallBack zeroes it
    // first, so a callback that writes nothing ends in the zero-size error below.
    FetchScreen(screenInfo);
    if (screenInfo->width == 0 || screenInfo->height == 0) {
        POLICY_LOG(PC_LOG_ERR, "screen size error! width = %u, height = %u. ", screenInfo->width,
                   screenInfo->height);
        return 1;
    }
    // Compares the pixel count, not the sides: 3840 x 2400 has 9216000 pixels and is replaced,
    // while 4096 x 2000 has 8192000 and stays.
    if (static_cast<u64>(screenInfo->width) * screenInfo->height > k4KPixelsLimit) {
        screenInfo->width = k4KWidth;
        screenInfo->height = k4KHeight;
    }
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    // Comes after the size limit and overrides it: quality 0 gives 1280 x 720 whatever the screen
    // measures. Without a configuration the screen's size is kept.
    if (cfg != nullptr && cfg->shareQuality == 0) {
        screenInfo->width = kLowWidth;
        screenInfo->height = kLowHeight;
    }
    return 0;
}

// Chooses the picture size in one of four cases, numbered in the log lines. With enough bandwidth
// and a known level the screen is measured against the level (3 and 4), otherwise against the
// agreed format (1 and 2). In cases 1 and 3 the screen is the smaller side and is used itself; in
// 2 and 4 the limit is used.
void AdjPolicyCapsParam(const ZirS2CCodecInfoS *caps, const ZirH264LevelLimitS *levelLimit,
                        const ZirScreenInfoS *screen, ZirPolicyEncCapS *out)
{
    // Both start at 0, so a conversion that writes nothing counts as a format of 0 macroblocks.
    // Where the format decides, a 1920 x 1080 screen then leads to case 2 with 0 x 0, which is
    // raised to 704 x 576 at the end.
    u32 fw = 0;
    u32 fh = 0;
    (void)ConvertFormat2WidthHight(static_cast<i32>(caps->format), &fw, &fh);
    u64 formatMb = static_cast<u64>(fw) * fh / kMacroblockPixels;
    u64 screenMb = static_cast<u64>(screen->width) * screen->height / kMacroblockPixels;
    bool mayRaise = false; // cases 2 and 4
    // A maxFS of 0 is what the caller's zeroed limit record holds when the level lookup filled in
    // nothing, so the level is not used for the decision then.
    if (caps->bandWidth >= kMinPolicyBandwidth && levelLimit->maxFS != 0) {
        // With a maxFS of 8192, a 1920 x 1080 screen (8100 macroblocks) fits and is used as it is;
        // a 2560 x 1440 screen (14400) goes to case 4.
        if (levelLimit->maxFS >= screenMb) {
            out->width = screen->width;
            // Clears the lowest bit, which makes an odd height even: 1081 becomes 1080.
            out->height = screen->height & ~1u;
            POLICY_LOG(PC_LOG_INFO, " 3 use screen");
        } else {
            // For an upright screen the sides of the level's picture are swapped, so that the
            // picture keeps the screen's orientation.
            bool portrait = screen->height > screen->width;
            out->width = portrait ? levelLimit->height : levelLimit->width;
            out->height = portrait ? levelLimit->width : levelLimit->height;
            mayRaise = true;
            POLICY_LOG(PC_LOG_INFO, " 4 use screen");
        }
    } else if (formatMb > screenMb) {
        out->width = screen->width;
        out->height = screen->height;
        POLICY_LOG(PC_LOG_INFO, " 1 use screen");
    } else {
        out->width = fw;
        out->height = fh;
        mayRaise = true;
        POLICY_LOG(PC_LOG_INFO, " 2 use screen");
    }
    // Only sizes taken from a format or a level are raised. A small screen that is used itself
    // (cases 1 and 3) keeps its own size.
    if (mayRaise && static_cast<u64>(out->width) * out->height < kMinPixels) {
        out->width = kMinWidth;
        out->height = kMinHeight;
    }
    POLICY_LOG(PC_LOG_INFO, "AdjPolicyCapsParam, width * height = %u x %u ", out->width, out->height);
}

void CalcMaxFrameRateLimit(u32 a, u32 b, u32 c, u32 d, u32 *frameRate, u32 macroblocks)
{
    if (frameRate == nullptr) {
        return;
    }
    u32 limit = d;
    // The comparisons are strict, so a picture exactly on a limit belongs to the lower row: 1920 x
    // 1080 has 8100 macroblocks and takes b, while 1920 x 1088 has 8160 and takes a.
    if (macroblocks > kMb1080) {
        limit = a;
    } else if (macroblocks > kMb720) {
        limit = b;
    } else if (macroblocks > kMb576) {
        limit = c;
    }
    if (*frameRate > limit) {
        *frameRate = limit;
    }
}

// Rounds the rate first and then caps it by protocol and picture size. For 1920 x 1080 at 59
// frames with the last set of limits, 59 is rounded to 50, the 8100 macroblocks allow 60, and 50
// remains; 3840 x 2160 has 32400 macroblocks and is held to 30.
void GetMaxFrameRateLimit(u32 width, u32 height, bool policyFlag, u32 protocol, bool restricted, u32 *frameRate)
{
    if (frameRate == nullptr) {
        return;
    }
    *frameRate = RoundFrameRate(*frameRate);
    u32 macroblocks = static_cast<u32>(static_cast<u64>(width) * height / kMacroblockPixels);
    if (protocol == kProtoH263) {
        CalcMaxFrameRateLimit(4, kFpsCap15, kFpsCap30, kFpsCap30, frameRate, macroblocks);
    } else if (protocol == kProtoFixed30 || (!policyFlag && restricted)) {
        CalcMaxFrameRateLimit(kFpsCap30, kFpsCap30, kFpsCap30, kFpsCap30, frameRate, macroblocks);
    } else {
        CalcMaxFrameRateLimit(kFpsCap30, kFpsCap60, kFpsCap60, kFpsCap60, frameRate, macroblocks);
    }
}

// A second cap, by pixels alone: 60 below 3840 x 2160; from there on 30 with 4K support and 15
// without. It only ever lowers the rate.
void ProjectionClientLimitCapabilityFrameRate(u32 width, u32 height, bool support4K, u32 *frameRate)
{
    if (frameRate == nullptr) {
        return;
    }
    u32 limit = kFpsCap60;
    if (static_cast<u64>(width) * height >= k4KPixels) {
        limit = support4K ? kFpsCap30 : kFpsCap15;
    }
    if (*frameRate > limit) {
        *frameRate = limit;
    }
}

// Decides size first and rate second, because the rate is derived from the chosen size. The result
// is built locally and copied out at the end, so a null argument or missing connection leaves the
// output untouched.
void SetPolicyCapsCallBack(const ZirS2CCodecInfoS *pAuxEncCaps, bool isNewTerminal, bool policyFlag,
                           void *pPolicyEncCap)
{
    const tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        return;
    }
    if (pAuxEncCaps == nullptr || pPolicyEncCap == nullptr) {
        POLICY_LOG(PC_LOG_ERR, "pAuxEncCaps or  pPolicyEncCap is NULL bIsNewTerminal = %d", isNewTerminal ? 1 : 0);
        return;
    }
    ZirPolicyEncCapS result;
    (void)memset_s(&result, sizeof(result), 0, sizeof(result));
    result.frameRate = kDefaultPolicyFps;
    POLICY_LOG(PC_LOG_INFO, "Screencap  Branch");
    POLICY_LOG(PC_LOG_INFO,
               " pAuxEncCaps, uiProtocol = %u, uiH264Level = %u, uiH264Profile = %u,format =%u , frameRate =%u , "
               "uiBandWidth =%u ",
               pAuxEncCaps->protocol, pAuxEncCaps->h264Level, pAuxEncCaps->h264Profile, pAuxEncCaps->format,
               pAuxEncCaps->frameRate, pAuxEncCaps->bandWidth);
    // The result of the size query is ignored, so this record must start zeroed: after a failure
    // the work goes on with whatever the callback gave, possibly 0 x 0.
    ZirScreenInfoS screen;
    (void)memset_s(&screen, sizeof(screen), 0, sizeof(screen));
    (void)GetPolicyCapsScreenInfo(&screen);
    ZirH264LevelLimitS limit;
    (void)memset_s(&limit, sizeof(limit), 0, sizeof(limit));
    (void)ProjectionClientGetH264LevelLimit(pAuxEncCaps->h264Level, &limit);
    AdjPolicyCapsParam(pAuxEncCaps, &limit, &screen, &result);
    // Keeps the pixel rate of the agreed format for the chosen size: 1920 x 1080 at 30 shown as
    // 1280 x 720 gives 67, which the limits below bring to 60. An unknown screen can leave 0 x 0
    // here; the test avoids a division by zero and the default of 30 stays.
    if (result.width != 0 && result.height != 0) {
        u32 fw = 0;
        u32 fh = 0;
        (void)ConvertFormat2WidthHight(static_cast<i32>(pAuxEncCaps->format), &fw, &fh);
        // 64-bit: the pixel rate of the largest formats does not fit 32 bits.
        u64 rate = static_cast<u64>(fw) * fh * pAuxEncCaps->frameRate /
                   (static_cast<u64>(result.width) * result.height);
        // Clamped before the cast, which would otherwise keep only the low 32 bits and could turn
        // a huge rate into a small one.
        result.frameRate = rate > UINT32_MAX ? UINT32_MAX : static_cast<u32>(rate);
    }
    bool inConf = PcWordGet(conn->conferenceState) != 0;
    PontivarRemoteDeviceCapabilitys devCap;
    PcHostGetRemoteDevCap(&devCap);
    // Applies only in a conference whose endpoint cannot transcode. With no host registered the
    // capability record is zeroed, which counts as unable.
    bool restricted = inConf && devCap.isSupportTranscode == 0;
    // Both limits only lower the rate after the rounding, so the stricter of the two holds.
    GetMaxFrameRateLimit(result.width, result.height, policyFlag, pAuxEncCaps->protocol, restricted,
                         &result.frameRate);
    ProjectionClientLimitCapabilityFrameRate(result.width, result.height, PcWordGet(conn->support4K) != 0,
                                             &result.frameRate);
    result.reserved[0] = 0;
    result.reserved[1] = 0;
    result.reserved[2] = 0;
    std::memcpy(pPolicyEncCap, &result, sizeof(result));
}

u32 GetLocalIpList(char (*items)[PC_LOCAL_IP_LEN], u32 count)
{
    if (items == nullptr || count == 0) {
        return 0;
    }
    // The socket serves only as a handle for the interface ioctls; nothing is sent through it.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    alignas(struct ifreq) char buffer[kIfconfBuffer];
    struct ifconf conf;
    (void)memset_s(&conf, sizeof(conf), 0, sizeof(conf));
    conf.ifc_len = static_cast<int>(sizeof(buffer));
    conf.ifc_buf = buffer;
    u32 written = 0;
    // The call sets ifc_len to the number of bytes it filled, from which the number of entries
    // follows.
    if (ioctl(fd, SIOCGIFCONF, &conf) == 0 && conf.ifc_len >= 0) {
        size_t interfaces = static_cast<size_t>(conf.ifc_len) / sizeof(struct ifreq);
        // Walks from the last interface to the first, so with room for fewer addresses than there
        // are, the interfaces listed last are the ones kept.
        for (size_t i = interfaces; i > 0 && written < count; --i) {
            struct ifreq req;
            // The copy carries the interface name, which SIOCGIFADDR uses to find the address it
            // writes into the same record.
            std::memcpy(&req, buffer + (i - 1) * sizeof(struct ifreq), sizeof(req));
            if (ioctl(fd, SIOCGIFADDR, &req) != 0 || req.ifr_addr.sa_family != AF_INET) {
                continue;
            }
            struct sockaddr_in in;
            std::memcpy(&in, &req.ifr_addr, sizeof(in));
            char text[INET_ADDRSTRLEN] = {0};
            // Leaves out loopback addresses. An octet has at most three digits, so these three
            // characters match only a first octet of 127.
            if (inet_ntop(AF_INET, &in.sin_addr, text, sizeof(text)) == nullptr || std::strncmp(text, "127", 3) == 0) {
                continue;
            }
            // An entry counts only once its text has been copied, so the first written items are
            // valid strings.
            if (strcpy_s(items[written], PC_LOCAL_IP_LEN, text) == 0) {
                ++written;
            }
        }
    }
    (void)close(fd);
    return written;
}

namespace {

constexpr u32 kMaxShareQuality = 2;
constexpr u32 kShareAudioOff = 0;
constexpr u32 kShareAudioOn = 1;
constexpr u32 kAudioCaptureStream = 0;  // media stream kind of the share's sound

}  // namespace

// Checks the policy and the configuration before it writes anything, so a refused policy changes
// no setting. The stream calls' results are ignored: PROJECTION_E_OK says that the settings were
// stored, not that the sound capture runs.
u32 PontivarKeySetPolicyCfg(const PontivarPolicy *policy)
{
    if (policy == nullptr) {
        PC_LOG(PC_LOG_ERR, "PROJECTION_E_ERROR_PARAM_ERROR!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    if (policy->shareQuality > kMaxShareQuality) {
        PC_LOG(PC_LOG_ERR, "share quality err");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "config is null");
        return PROJECTION_E_ERROR;
    }
    cfg->shareQuality = policy->shareQuality;
    cfg->shareAudio = policy->shareAudio;
    cfg->policyThird = policy->isCompatibility;
    // Stopping does not depend on the sharing state, while starting needs a share that is being
    // sent. With shareAudio 1 and no share the value is only stored; a value other than 0 and 1
    // also touches no stream.
    if (policy->shareAudio == kShareAudioOff) {
        PC_LOG(PC_LOG_INFO, "AUDIO_ stop audio capture");
        (void)StopMediaStream(kAudioCaptureStream);
    } else if (policy->shareAudio == kShareAudioOn && GetZirStatus() == PC_STATUS_SEND) {
        PC_LOG(PC_LOG_INFO, "AUDIO_ start audio capture");
        (void)StartMediaStream(kAudioCaptureStream);
    }
    PC_LOG(PC_LOG_INFO, "set audio switch %u", policy->shareAudio);
    return PROJECTION_E_OK;
}
