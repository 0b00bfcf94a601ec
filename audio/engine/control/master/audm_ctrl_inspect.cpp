/*
 * The inspection answer (synchronous MSG_GET_DEV_STATUS): parameter 1
 * names an item, the answer is one u32 worked out from the device tables
 * and the capture, playback and processing tasks, read once per request.
 *
 * Runs on the AUDMCTRL thread.
 */
#include "audm_ctrl_internal.h"
#include "os_msg.h"

namespace {

// Output modes of the playback task.
constexpr u32 kModeAuto = 0;
constexpr u32 kModeUsb = 2;
constexpr u32 kModeLineOut = 3;
constexpr u32 kModeHdmi = 4;
constexpr u32 kModeBt = 5;
constexpr u32 kModeLast = 8;
// Need-play-device word of the auto mode that plays elsewhere.
constexpr u32 kNeedPlayDevOther = 3;

constexpr float kXlrLinkDb = -44.0f;
constexpr float kMicLinkDb = -60.0f;
constexpr u32 kUltraRate = 48000;

bool Plugged(const AudmInspectPort &port)
{
    return port.exists != 0 && port.plugged != 0;
}

using ItemFunc = u32 (*)(const AudmInspectInfo *info);
struct ItemRow {
    u32 item;
    ItemFunc func;
};

const ItemRow kItems[] = {
    {1, AudMicHwLinkFt},    {5, AudAecCapsFt},       {6, AudLineInLinkFt}, {7, AudLineOutLinkFt},
    {8, AudOutNotSpkFt},    {10, AudDeviceModeExFt}, {11, AudOutModeExFt}, {12, AudLineInFt},
    {13, AudLineOutFt},     {17, AudUltraSoundHighFreFt},
};

}  // namespace

u32 AudMicHwLinkFt(const AudmInspectInfo *info)
{
    if (info->micHasCap == 0) {
        return 0;
    }
    if (info->micIsXlr != 0) {
        if (info->micMute != 0) {
            return 0;
        }
        u32 link = info->micLevel - info->micGain >= kXlrLinkDb ? 1u : 0u;
        if (Plugged(info->inMicArr) && info->micArrLink != 0) {
            link = info->micArrLink;
        }
        return link;
    }
    const u32 count = info->micSubNum < AUDM_INSPECT_SUB_NUM ? info->micSubNum : AUDM_INSPECT_SUB_NUM;
    for (u32 i = 0; i < count; ++i) {
        if (info->micSubLevel[i] >= kMicLinkDb) {
            return 1;
        }
    }
    return 0;
}

u32 AudAecCapsFt(const AudmInspectInfo *info)
{
    if (info->inTrs1.exists == 0) {
        return info->aecCaps;
    }
    if (info->inTrs1.plugged == 0) {
        return 1;
    }
    return info->aecCaps != 0 ? 1u : 0u;
}

u32 AudLineInLinkFt(const AudmInspectInfo *info)
{
    if (info->spkQuiet == 0) {
        return 1;
    }
    return Plugged(info->inTrs1) ? 0u : 1u;
}

u32 AudLineOutLinkFt(const AudmInspectInfo *info)
{
    if (info->spkQuiet == 0) {
        return 1;
    }
    return Plugged(info->outTrs1) ? 0u : 1u;
}

u32 AudOutNotSpkFt(const AudmInspectInfo *info)
{
    const u32 mode = info->outputMode;
    if (mode == kModeUsb || mode == kModeLineOut || mode == kModeHdmi || mode == kModeLast) {
        return 0;
    }
    if (mode == kModeAuto) {
        return info->needPlayDev == kNeedPlayDevOther ? 1u : 0u;
    }
    return 1;
}

u32 AudDeviceModeExFt(const AudmInspectInfo *info)
{
    const u32 mode = info->outputMode;
    const bool trs = Plugged(info->outTrs1);
    const bool hdmi = Plugged(info->outHdmi1);
    const bool usb = Plugged(info->outUsbSpk);
    if (!trs && !hdmi && !usb) {
        return 1;
    }
    if (trs && (mode == kModeAuto || mode == kModeUsb || (mode >= kModeBt && mode <= kModeLast))) {
        return 1;
    }
    if (mode == kModeLineOut && hdmi) {
        return 1;
    }
    if (usb) {
        return (mode == kModeAuto || mode == kModeHdmi) ? 1u : 0u;
    }
    return 0;
}

u32 AudOutModeExFt(const AudmInspectInfo *info)
{
    const u32 mode = info->outputMode;
    if (mode == kModeHdmi) {
        return Plugged(info->outUsbSpk) ? 1u : 0u;
    }
    if (mode == kModeUsb || (mode >= kModeBt && mode <= kModeLast)) {
        return Plugged(info->outTrs1) ? 1u : 0u;
    }
    if (mode == kModeLineOut) {
        return Plugged(info->outHdmi1) ? 1u : 0u;
    }
    return 1;
}

u32 AudLineInFt(const AudmInspectInfo *info)
{
    return Plugged(info->inTrs1) ? 0u : 1u;
}

u32 AudLineOutFt(const AudmInspectInfo *info)
{
    return Plugged(info->outTrs1) ? 0u : 1u;
}

u32 AudUltraSoundHighFreFt(const AudmInspectInfo *info)
{
    if (info->ultraHasCap == 0) {
        AUDM_LOG("ultra cap null");
        return 1;
    }
    if (info->ultraInUse == 0) {
        AUDM_LOG("ultra mic not use");
        return 1;
    }
    if (info->ultraMute != 0) {
        AUDM_LOG("ultra mic mute");
        return 1;
    }
    if (info->ultraRate != kUltraRate) {
        AUDM_LOG("ultra mic rate err, rate is:%d", static_cast<int>(info->ultraRate));
        return 2;
    }
    AUDM_LOG("ultra rate normal");
    return 0;
}

u32 AudmInspectItem(u32 item, const AudmInspectInfo *info)
{
    if (info != nullptr) {
        for (const ItemRow &row : kItems) {
            if (row.item == item) {
                return row.func(info);
            }
        }
    }
    AUDM_ERR("NuviOmInspectGetInfoFromAudio failed");
    return AUDM_INSPECT_UNKNOWN;
}

extern "C" u32 AudHandleInspectStatusMsg(TagMsgBlock *block)
{
    if (block == nullptr) {
        AUDM_NULL_TRACE("osMsg");
        return AUDM_INSPECT_UNKNOWN;
    }
    AudioMsg msg = {};
    u32 answer = AUDM_INSPECT_UNKNOWN;
    if (AudioParseOsMsgBlock(block, &msg) != AUD_ENG_OK || msg.sdwParam1 > UINT32_MAX) {
        AUDM_ERR("NuviOmInspectGetInfoFromAudio failed");
    } else {
        AudmInspectInfo info = {};
        AudmInspectReadInfo(&info);
        answer = AudmInspectItem(static_cast<u32>(msg.sdwParam1), &info);
    }
    return OsMsgSynSendResp(block, &answer, sizeof(answer));
}
