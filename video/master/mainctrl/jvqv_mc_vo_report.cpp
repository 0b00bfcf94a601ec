/*
 * Output reports of the device manager: a display plugged in or out, and
 * its DDC capabilities intersected with the port's configured list (with
 * the 4K 50/60 extension of HDMI-type outputs), narrowed for an LED wall
 * known to the LED configuration to its layout mode's resolutions. Each
 * result goes north as a notification; one that cannot be sent waits for
 * the next Init. VCTL thread only; the tables are not locked.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "jvqv_led.h"
#include "mc_internal.h"
#include "nuvi_video_vdm.h"
#include "secbnd.h"

namespace {

// Turns device manager messages about outputs into event reports for the client side. A DDC record
// is parsed into a zeroed report, merged with the configured list, narrowed for an LED wall if the
// monitor is found to be one, sent, and only then handed back to its sender. The port's entry in
// g_outPortManager is updated along with the report. A copy of the merged list is also saved, so
// that a later change of layout mode can be reported from the saved list without a new record.
// That order matters: the LED step saves what the merge leaves.
constexpr u32 kEvVoPlugState = 0x64;
constexpr u32 kEvVoDdcInfo = 0x65;
constexpr u32 kHdmiPortType = 1;
constexpr u32 kCapEntryLen = 16;  // {width, height, fps, isProgressive} in the DDC record

// The DDC record of the device manager, 624 bytes.
constexpr u32 kDdcLen = 624;
// Byte offsets into the record. The monitor identity has 20 bytes at most (8 to 28), and the
// capability entries start at 32.
constexpr u32 kDdcPortAt = 0;
constexpr u32 kDdcStatusAt = 4;
constexpr u32 kDdcMonitorAt = 8;
constexpr u32 kDdcCountAt = 28;
constexpr u32 kDdcCapsAt = 32;
// The assert below fixes this at 608, so VIDEO_OUT_CAP_NUM must be (608 - 32) / 16 = 36. Another
// value would shift the flags and stop the build.
constexpr u32 kDdcGamutAt = kDdcCapsAt + VIDEO_OUT_CAP_NUM * kCapEntryLen;
static_assert(kDdcGamutAt == 608, "colour flags at 608");
static_assert(kDdcGamutAt + 3 + 2 + 4 + 6 <= kDdcLen, "colour flags inside the record");
static_assert(kDdcMonitorAt + sizeof(VideoVoMonitorInfo) <= kDdcCountAt, "monitor identity before the count");

// Where the report carries the window count and the colour support flags
// (bytes the client leaves unnamed between isProgressive and the count).
constexpr size_t kReportWinCntAt = 116;
constexpr size_t kReportColorFlagsAt = 120;
// The flags are moved as one block of 15 bytes, so record and report must hold them in the same
// order. In the record they end at 608 + 15 = 623, one byte short of its length.
constexpr size_t kColorFlagsLen = 3 + 2 + 4 + 6;
static_assert(kReportColorFlagsAt + kColorFlagsLen <= offsetof(NuviVideoOutPortInfo, capbilityNum),
              "the colour flags end before the count");

// A port's capabilities after the merge with the configured list but before LED narrowing.
// FlushPortCapability starts from this copy each time, so a resolution dropped by one layout mode
// can come back with the next.
struct SavedCapability {
    u32 port;
    u32 count;
    u8 valid;
    NuviVideoOutPortCap caps[VIDEO_OUT_CAP_NUM];
};
// Indexed by output port. LedHandling fills a slot for a wall with a layout mode and marks it
// invalid once the port shows a monitor the LED configuration does not know.
SavedCapability g_outPortCapability[VIDEO_OUT_PORT_NUM];
// Per output; only the value 1 makes VideoVoGetConfCapas add the 4K entries.
u32 g_out4kFlag[VIDEO_OUT_PORT_NUM];

using LedList = std::vector<LedResolution>;

// Reads through memcpy because the record is a plain byte buffer: a cast to u32 would depend on
// its alignment. The value is taken in host byte order.
u32 Word(const u8 *p, size_t at)
{
    u32 v = 0;
    std::memcpy(&v, p + at, sizeof(v));
    return v;
}

// Gives the message's buffer back to the messaging layer. JVQV_DeviceVoDdcInfo calls it once on
// each way out after its null check, and the record must not be read afterwards.
void ReturnDdc(const JVQV_S_MESSAGE *head)
{
    (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(static_cast<uintptr_t>(head->ulParam1)), kDdcLen,
                            JVQV_BUFFER_MSG);
}

// A failed send is not an error for the caller: the same event and bytes go to the pending list
// instead.
void Notify(u32 event, const NuviVideoOutPortInfo &report)
{
    if (VideoSendNotifyMsg(event, 0, 0, &report, sizeof(report)) != VIDEO_OK) {
        (void)VideoAddPendingNotify(event, &report, sizeof(report));
    }
}

// Capability order: progressive first, then width, height, frame rate ascending.
bool Before(const NuviVideoOutPortCap &a, const NuviVideoOutPortCap &b)
{
    // The flag is compared with > so that 1 sorts ahead of 0, while the other fields ascend.
    // Progressive 1920x1080 at 60 comes before progressive 3840x2160 at 30, and both come before
    // any interlaced entry. Equal entries give false both ways, as std::sort requires.
    if (a.isProgressive != b.isProgressive) {
        return a.isProgressive > b.isProgressive;
    }
    if (a.width != b.width) {
        return a.width < b.width;
    }
    if (a.height != b.height) {
        return a.height < b.height;
    }
    return a.fps < b.fps;
}

// Equality is derived from Before, so the merge in Intersect cannot disagree with the sort about
// what matches.
bool Same(const NuviVideoOutPortCap &a, const NuviVideoOutPortCap &b)
{
    return !Before(a, b) && !Before(b, a);
}

// The whole struct is cleared before the four fields are set, so nothing else in it starts out as
// stack content.
NuviVideoOutPortCap Cap(u32 width, u32 height, u32 fps, u8 progressive)
{
    NuviVideoOutPortCap c;
    std::memset(&c, 0, sizeof(c));
    c.width = width;
    c.height = height;
    c.fps = fps;
    c.isProgressive = progressive;
    return c;
}

// Fills the report from a record whose length the caller has checked. It uses the port only as a
// value to store, so a port out of range does no harm here.
void ParseVdmVoDdcInfo(const u8 *ddc, u32 port, NuviVideoOutPortInfo &report)
{
    // The count is kept as sent and only the loop is clamped. With a count of 40 the loop reads 36
    // entries, and the caller still sees 40 and refuses the record.
    report.capbilityNum = Word(ddc, kDdcCountAt);
    report.linkState = static_cast<i32>(Word(ddc, kDdcStatusAt));
    const u32 n = std::min(report.capbilityNum, VIDEO_OUT_CAP_NUM);
    for (u32 i = 0; i < n; i++) {
        // Entry 2, for example, starts at 32 + 2 * 16 = 64: width at 64, height at 68, frame rate
        // at 72 and the progressive byte at 76.
        const u8 *e = ddc + kDdcCapsAt + i * kCapEntryLen;
        report.capbility[i] = Cap(Word(e, 0), Word(e, 4), Word(e, 8), e[12]);
    }
    // The first entry in the display's own order gives the reported mode, so this must happen
    // before Intersect sorts the list. The size and rate stay in the report if no capability is
    // shared with the configuration.
    if (report.capbilityNum != 0) {
        report.width = report.capbility[0].width;
        report.height = report.capbility[0].height;
        report.fps = report.capbility[0].fps;
        report.isProgressive = report.capbility[0].isProgressive;
    }
    MC_LOG_INFO("ParseVdmVoDdcInfo isProgressive %d", static_cast<int>(report.isProgressive));
    std::memcpy(reinterpret_cast<u8 *>(&report) + kReportColorFlagsAt, ddc + kDdcGamutAt, kColorFlagsLen);
    report.videoPort = port;
}

// Common entries of the sorted report and the configured list, in the entry's list.
void Intersect(u32 port, NuviVideoOutPortInfo &report)
{
    MC_LOG_INFO("Get vo port[%u] capability[%u] intersection enter", port, report.capbilityNum);
    // The merge below needs both lists in the order of Before, and the display's list may come in
    // another. The caller has already limited the count to the array size; otherwise the sort
    // would run past its end.
    std::sort(report.capbility, report.capbility + report.capbilityNum, Before);
    NuviVideoOutPortInfo &entry = g_outPortManager[port].info;
    // The entry's old list is dropped first, so capabilities of an earlier display do not survive
    // when nothing matches.
    entry.capbilityNum = 0;
    std::memset(entry.capbility, 0, sizeof(entry.capbility));
    u32 confCount = 0;
    // This list is not sorted here: it must already follow Before, or the merge misses common
    // entries.
    NuviVideoOutPortCap conf[VIDEO_OUT_CAP_NUM];
    std::memset(conf, 0, sizeof(conf));
    VideoVoGetConfCapas(port, &confCount, conf);
    u32 c = 0;
    u32 r = 0;
    // Walks both lists once, moving on the side whose entry sorts first. With configured 1080p30,
    // 1080p60, 2160p30 and reported 1080p60, 2160p60, it skips 1080p30, takes 1080p60, skips
    // 2160p30 and ends with one common entry.
    while (entry.capbilityNum < confCount && c < confCount && r < report.capbilityNum) {
        const NuviVideoOutPortCap &cc = conf[c];
        const NuviVideoOutPortCap &rc = report.capbility[r];
        if (Same(cc, rc)) {
            MC_LOG_INFO("report voPortId[%u] capability fps[%d] height[%d] width[%d] isProgress[%d] matched", port,
                        static_cast<int>(cc.fps), static_cast<int>(cc.height), static_cast<int>(cc.width),
                        static_cast<int>(cc.isProgressive));
            // Both sides advance on a match, so an entry that is repeated in only one list is
            // taken once. A match uses up a configured entry, which keeps the result within
            // VIDEO_OUT_CAP_NUM.
            entry.capbility[entry.capbilityNum++] = cc;
            c++;
            r++;
        } else if (Before(cc, rc)) {
            c++;
        } else {
            r++;
        }
    }
    // VideoVoCapaSetReport: the common entries lead the report.
    if (entry.capbilityNum != 0) {
        // The last common entry sets the reported size and rate. As width outranks frame rate,
        // 1080p60 and 2160p30 in common give 3840x2160 at 30.
        const NuviVideoOutPortCap &last = entry.capbility[entry.capbilityNum - 1];
        report.width = last.width;
        report.height = last.height;
        report.fps = last.fps;
        MC_INFO_TRACE("reset voDdcInfo voPortId[%d] fps[%d] height[%d] width[%d]", static_cast<int>(port),
                      static_cast<int>(last.fps), static_cast<int>(last.height), static_cast<int>(last.width));
        MC_LOG_INFO("reset voDdcInfo voPortId[%d] fps[%d] height[%d] width[%d]", static_cast<int>(port),
                    static_cast<int>(last.fps), static_cast<int>(last.height), static_cast<int>(last.width));
        // Only the leading entries are overwritten. Those behind them are still the display's
        // sorted ones, so readers must go by capbilityNum, which is set further down.
        for (u32 i = 0; i < entry.capbilityNum; i++) {
            report.capbility[i] = entry.capbility[i];
            MC_LOG_INFO("finally report id[%d] w[%d] h[%d] fps[%d]", static_cast<int>(port),
                        static_cast<int>(entry.capbility[i].width), static_cast<int>(entry.capbility[i].height),
                        static_cast<int>(entry.capbility[i].fps));
        }
    }
    // With nothing in common the report's size and rate still come from the display's first entry,
    // while the count is 0.
    entry.width = report.width;
    entry.height = report.height;
    entry.fps = report.fps;
    entry.isProgressive = report.isProgressive;
    report.capbilityNum = entry.capbilityNum;
    report.portType = entry.portType;
    // The count of pictures last recorded for this output by NuviVideoSetDecDiscardMode. It is
    // written by byte offset, and JVQV_DeviceVoDdcInfo reads it back from the same place for its
    // log.
    const u32 winCnt = g_outPortPicNum[port];
    std::memcpy(reinterpret_cast<u8 *>(&report) + kReportWinCntAt, &winCnt, sizeof(winCnt));
    MC_LOG_INFO("set vo prot[%u] type[%d]", port, static_cast<int>(entry.portType));
}

// 0 and the layout mode's resolutions, or 1.
u32 CheckLayoutModeAndGetReslution(u32 layoutMode, LedList &out)
{
    // An empty map means that no LED device has been read yet. That is normal with ordinary
    // displays, so nothing is logged.
    if (g_ledResolutionMap.empty()) {
        return VIDEO_ERR;
    }
    MC_INFO_TRACE("CheckLayoutModeAndGetReslution layoutMode:%u", layoutMode);
    MC_LOG_INFO("CheckLayoutModeAndGetReslution layoutMode:%u", layoutMode);
    if (layoutMode >= g_ledResolutionMap.size()) {
        MC_ERR_TRACE("CheckLayoutModeAndGetReslution param error");
        MC_LOG_ERR("CheckLayoutModeAndGetReslution param error");
        return VIDEO_ERR;
    }
    // The layout mode is the position in the map, counted from 0: mode 2 picks the third list that
    // LedHandling appended. The bound check above keeps the iterator short of the end.
    auto it = g_ledResolutionMap.begin();
    std::advance(it, layoutMode);
    out.assign(it->begin(), it->end());
    return VIDEO_OK;
}

// The saved capabilities narrowed to the LED resolutions, into info and the port's entry.
bool FlushPortCapability(NuviVideoOutPortInfo &info, const LedList &leds)
{
    // The port is taken from the report itself, so videoPort must be filled in whichever struct is
    // passed.
    const u32 port = info.videoPort;
    // On false nothing has been changed, and VideoCheckLedLayoutMode sends no report for that
    // port.
    if (port >= VIDEO_OUT_PORT_NUM || g_outPortCapability[port].valid == 0) {
        return false;
    }
    const SavedCapability &saved = g_outPortCapability[port];
    NuviVideoOutPortCap list[VIDEO_OUT_CAP_NUM];
    std::memset(list, 0, sizeof(list));
    u32 n = 0;
    // The LED list leads the order of the result. LED resolutions 3840x2160, 1920x1080 with saved
    // 1080p50, 1080p60, 2160p30 give 2160p30, 1080p50, 1080p60. A resolution listed twice repeats
    // its entries, and the bound on n keeps the result inside the array.
    for (const LedResolution &led : leds) {
        for (u32 i = 0; i < saved.count && i < VIDEO_OUT_CAP_NUM && n < VIDEO_OUT_CAP_NUM; i++) {
            const NuviVideoOutPortCap &s = saved.caps[i];
            if (s.width == led.width && s.height == led.height) {
                list[n++] = Cap(s.width, s.height, s.fps, s.isProgressive);
            }
        }
    }
    info.capbilityNum = n;
    std::memcpy(info.capbility, list, sizeof(list));
    // Here the first entry gives the mode, not the last as in Intersect, so the first LED
    // resolution with a match wins. With no match the list is all zero, and both the count and the
    // mode become 0.
    info.width = list[0].width;
    info.height = list[0].height;
    info.fps = list[0].fps;
    info.isProgressive = list[0].isProgressive;
    NuviVideoOutPortInfo &entry = g_outPortManager[port].info;
    // VideoCheckLedLayoutMode passes the entry itself, which is then already up to date; copying
    // it onto itself is left out. LedHandling passes a separate report, and the entry has to
    // follow it.
    if (&entry != &info) {
        entry.capbilityNum = n;
        std::memcpy(entry.capbility, list, sizeof(list));
        entry.width = info.width;
        entry.height = info.height;
        entry.fps = info.fps;
        entry.isProgressive = info.isProgressive;
    }
    MC_LOG_INFO("FlushPortCapability, port[%u] capaCount[%u]", port, n);
    return true;
}

// Names and options longer than their fields are cut to fit, with one byte left for the
// terminator, so length alone does not make strcpy_s fail.
bool CopyCtrl(NuviVideoOutCtrlParam &to, const LedParamInfo &from)
{
    if (strcpy_s(to.paramName, sizeof(to.paramName), from.name.substr(0, sizeof(to.paramName) - 1).c_str()) != 0) {
        return false;
    }
    if (strcpy_s(to.option, sizeof(to.option), from.option.substr(0, sizeof(to.option) - 1).c_str()) != 0) {
        return false;
    }
    to.defaultValue = from.defaultValue;
    return true;
}

// Looks the monitor up in the LED configuration and, if found, adds its control parameters to
// report and entry, narrows the capabilities to the layout mode and passes the mode to the device
// side. It must follow Intersect, whose list it saves and narrows.
void LedHandling(const u8 *ddc, u32 port, NuviVideoOutPortInfo &report)
{
    NuviVideoOutPortInfo &entry = g_outPortManager[port].info;
    VideoVoMonitorInfo monitor;
    std::memcpy(&monitor, ddc + kDdcMonitorAt, sizeof(monitor));
    std::vector<LedParamInfo> params;
    std::vector<std::vector<LedResolution>> res;
    if (!ParseLedXml::GetLedParam(monitor, params, res)) {
        report.ctrlParamType = 0;
        entry.ctrlParamType = 0;
        // Without this, a layout mode change would narrow an ordinary display by the list saved
        // for a wall that was on this port before.
        g_outPortCapability[port].valid = 0;
        MC_LOG_ERR("GetLedParam no find such led device");
        return;
    }
    // One map serves all ports and holds the modes of the LED device read last. The order of the
    // lists is kept because the layout mode indexes them.
    g_ledResolutionMap.clear();
    for (const auto &mode : res) {
        g_ledResolutionMap.emplace_back(mode.begin(), mode.end());
    }
    report.ctrlParamType = 1;
    entry.ctrlParamType = 1;
    u32 n = 0;
    bool layoutWall = false;
    // The loop goes on when the parameter table is full instead of stopping, so a LayoutMode
    // listed beyond the limit still marks the wall.
    for (const LedParamInfo &p : params) {
        layoutWall = layoutWall || p.name == "LayoutMode";
        if (n >= VIDEO_OUT_CTRL_PARAM_NUM) {
            continue;
        }
        if (!CopyCtrl(report.ctrlParam[n], p) || !CopyCtrl(entry.ctrlParam[n], p)) {
            MC_LOG_ERR("strcpy_s voDdcInfo.ctrlCap.paramName failed");
            break;
        }
        // Counted only after both copies succeeded, so report and entry hold the same number of
        // complete parameters.
        n++;
        MC_LOG_INFO("DeviceVoDdcInfo, port[%u] ctrlParamCount[%u] LedparamName[%s] option[%s] defaultValue[%u]", port, n,
                    report.ctrlParam[n - 1].paramName, report.ctrlParam[n - 1].option,
                    static_cast<u32>(p.defaultValue));
    }
    report.ctrlParamNum = n;
    entry.ctrlParamNum = n;
    // A wall with a LayoutMode parameter takes its settings from port 0 whichever port it is on,
    // so its ports share one layout mode.
    const u32 monitorPort = layoutWall ? 0 : port;
    if (layoutWall) {
        MC_LOG_INFO("port[%u] monitor parameters read for port 0", port);
    }
    // {volume, brightness, layout mode, hue}; unset unless the getter fills them.
    u32 values[4] = { JVQV_INVALID_U32, JVQV_INVALID_U32, JVQV_INVALID_U32, JVQV_INVALID_U32 };
    // Without settings there is no layout mode to apply: the control parameters are still
    // reported, together with the list as Intersect left it.
    if (McConfig()->getVoMonitorParam(monitorPort, values) != 0) {
        MC_LOG_ERR("VideoConfigGetVoMonitorParamOm failed!");
        return;
    }
    for (const LedParamInfo &p : params) {
        if (p.name != "LayoutMode") {
            continue;
        }
        LedList leds;
        if (CheckLayoutModeAndGetReslution(values[2], leds) == VIDEO_OK) {
            // The copy must be taken before the narrowing, which overwrites the report's list and
            // refuses to work while valid is 0.
            SavedCapability &saved = g_outPortCapability[port];
            saved.port = port;
            saved.count = report.capbilityNum;
            saved.valid = 1;
            std::memcpy(saved.caps, report.capbility, sizeof(saved.caps));
            (void)FlushPortCapability(report, leds);
        }
    }
    // For a layout wall only port 0 passes the mode on, since the other ports would repeat the
    // same value. Any other LED device sends the value read for its own port.
    if (!layoutWall || port == 0) {
        if (VideoVdmSetVoLedParam(port, values[2]) == 0) {
            MC_LOG_INFO("VideoVoCheckAndGetLedParam success! device");
        } else {
            MC_LOG_ERR("VideoVdmSetVoLedParam failed! device");
        }
    } else {
        MC_LOG_INFO("port[%u] needs no led parameters", port);
    }
}

}  // namespace

extern "C" {

// The caller's array must have room for VIDEO_OUT_CAP_NUM entries, because the whole table is
// copied whatever the count. On bad parameters the outputs are left untouched, so the caller sets
// them to zero first, as Intersect does.
void VideoVoGetConfCapas(u32 port, u32 *count, NuviVideoOutPortCap caps[VIDEO_OUT_CAP_NUM])
{
    if (port >= VIDEO_OUT_PORT_NUM || count == nullptr || caps == nullptr) {
        MC_LOG_ERR("VideoVoGetConfCapas param error");
        return;
    }
    const NuviVideoOutPortInfo &conf = g_outPortCfgInfo[port];
    *count = std::min(conf.capbilityNum, VIDEO_OUT_CAP_NUM);
    std::memcpy(caps, conf.capbility, sizeof(conf.capbility));
    // Either both entries fit or neither is added: with 36 places, a list of 34 is extended and
    // one of 35 is not.
    if (g_out4kFlag[port] == 1 && *count + 2 <= VIDEO_OUT_CAP_NUM) {
        for (u32 i = 0; i < *count; i++) {
            // One configured 4K entry at 50 or 60 is enough to keep the list as it is, so neither
            // rate is added twice.
            if (caps[i].width == 3840 && caps[i].height == 2160 && (caps[i].fps == 50 || caps[i].fps == 60)) {
                return;
            }
        }
        caps[(*count)++] = Cap(3840, 2160, 50, 1);
        caps[(*count)++] = Cap(3840, 2160, 60, 1);
        JVQV_DEBUG_LOG("VideoVoGetConfCapas insert 4K50 4K60 port[%u]", port);
    }
}

// The value reaches the outputs whose configured type is HDMI, so the configuration has to be
// loaded before the call. Nothing is reported here; the change shows when a port's next DDC record
// is merged.
void VideoOpenHdmiOutCapability(u32 value)
{
    for (u32 port = 0; port < VIDEO_OUT_PORT_NUM; port++) {
        if (g_outPortCfgInfo[port].portType == static_cast<i32>(kHdmiPortType)) {
            g_out4kFlag[port] = value;
        }
    }
}

}  // extern "C"

// Reports a plug change at once and leaves the capabilities alone: they follow with the DDC
// record. The state is the parameter itself, not a pointer to a record.
void JVQV_DeviceVoPlugStatus(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    const u32 port = msg->usSubMsgID;
    const u32 state = static_cast<u32>(msg->ulParam1);
    if (port >= VIDEO_OUT_PORT_NUM) {
        MC_LOG_ERR("voPortPlusInfo error portStatus[%d] VoPortID[%d] ", static_cast<int>(state),
                   static_cast<int>(port));
        return;
    }
    NuviVideoOutPortInfo &entry = g_outPortManager[port].info;
    NuviVideoOutPortInfo report;
    std::memset(&report, 0, sizeof(report));
    report.videoPort = port;
    report.linkState = static_cast<i32>(state);
    report.portType = entry.portType;
    report.isSupportDestroyHWC = entry.isSupportDestroyHWC;
    // The entry keeps 1 or 0, while the report carries the state as received.
    // VideoCheckLedLayoutMode relies on the entry's 1 to pick the ports it updates. The control
    // parameters belonged to the display that is gone, so they are cleared.
    if (state == 1) {
        entry.linkState = 1;
    } else {
        entry.linkState = 0;
        entry.ctrlParamType = 0;
        entry.ctrlParamNum = 0;
        std::memset(entry.ctrlParam, 0, sizeof(entry.ctrlParam));
    }
    MC_INFO_TRACE("voPortPlugInfo portType[%d] portStatus[%d] VoPortID[%d] ", static_cast<int>(entry.portType),
                  static_cast<int>(state), static_cast<int>(port));
    MC_LOG_INFO("voPortPlugInfo portType[%d] portStatus[%d] VoPortID[%d] ", static_cast<int>(entry.portType),
                static_cast<int>(state), static_cast<int>(port));
    std::memcpy(report.deviceName, entry.deviceName, sizeof(report.deviceName));
    // The name is copied at full field size, so the terminator is forced before the logs print it
    // as a string.
    report.deviceName[sizeof(report.deviceName) - 1] = '\0';
    Notify(kEvVoPlugState, report);
    JVQV_DEBUG_LOG("VoPlugReport, msgid[%u] port[%u] val[%llu] name[%s]", static_cast<u32>(msg->usMsgID), port,
                   static_cast<unsigned long long>(msg->ulParam1), report.deviceName);
    MC_LOG_INFO("VoPlugReport, msgid[%u] port[%u] val[%llu] name[%s]", static_cast<u32>(msg->usMsgID), port,
                static_cast<unsigned long long>(msg->ulParam1), report.deviceName);
}

void JVQV_DeviceVoDdcInfo(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0) {
        MC_NULL_TRACE(msg == nullptr ? "pstMsg" : "pstMsg->ulParam1");
        return;
    }
    // A record shorter or longer than the device manager's is refused: nothing past its end is read.
    if (msg->ulParam2 != kDdcLen) {
        MC_LOG_ERR("invalid len[%u][%zu]", msg->ulParam2, static_cast<size_t>(kDdcLen));
        ReturnDdc(msg);
        return;
    }
    const u8 *ddc = reinterpret_cast<const u8 *>(static_cast<uintptr_t>(msg->ulParam1));
    const u32 port = msg->usSubMsgID;
    NuviVideoOutPortInfo report;
    std::memset(&report, 0, sizeof(report));
    ParseVdmVoDdcInfo(ddc, port, report);
    // A count above the table size refuses the whole record instead of shortening it.
    if (report.capbilityNum > VIDEO_OUT_CAP_NUM) {
        MC_LOG_ERR("voDdcInfo capaCount[%u] excceds [%d]!", report.capbilityNum, static_cast<int>(VIDEO_OUT_CAP_NUM));
        ReturnDdc(msg);
        return;
    }
    for (u32 i = 0; i < report.capbilityNum; i++) {
        const NuviVideoOutPortCap &c = report.capbility[i];
        if (c.width != 0 && c.height != 0) {
            MC_LOG_INFO("voPort[%u] report w[%d] h[%d] fps[%d]", port, static_cast<int>(c.width),
                        static_cast<int>(c.height), static_cast<int>(c.fps));
        }
    }
    // Up to here the port was only stored and logged. The calls that follow index the port tables
    // with it, so the check cannot come any later.
    if (port >= VIDEO_OUT_PORT_NUM) {
        MC_LOG_ERR("voPortPlusInfo error VoPortID[%d] ", static_cast<int>(port));
        ReturnDdc(msg);
        return;
    }
    Intersect(port, report);
    LedHandling(ddc, port, report);
    u32 winCnt = 0;
    std::memcpy(&winCnt, reinterpret_cast<const u8 *>(&report) + kReportWinCntAt, sizeof(winCnt));
    MC_LOG_INFO("DeviceVoDdcInfo, port[%u] capCnt[%d] w[%d] h[%d] fps[%d] st[%d] winCnt[%d] portType[%d]", port,
                static_cast<int>(report.capbilityNum), static_cast<int>(report.width), static_cast<int>(report.height),
                static_cast<int>(report.fps), static_cast<int>(report.linkState), static_cast<int>(winCnt),
                static_cast<int>(report.portType));
    Notify(kEvVoDdcInfo, report);
    JVQV_DEBUG_LOG("voPort[%u] state[%d] w[%d] h[%d] fps[%d] isProgress[%d] capCnt[%d]", port,
                   static_cast<int>(report.linkState), static_cast<int>(report.width), static_cast<int>(report.height),
                   static_cast<int>(report.fps), static_cast<int>(report.isProgressive),
                   static_cast<int>(report.capbilityNum));
    // Returned last because LedHandling still reads the monitor identity from the record.
    ReturnDdc(msg);
}

// Applies a new layout mode to the displays already plugged in. The mode is in the second
// parameter; the port in the first is only logged, as the loop covers all outputs.
void VideoCheckLedLayoutMode(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("jvqvMsg");
        return;
    }
    LedList leds;
    if (CheckLayoutModeAndGetReslution(msg->ulParam2, leds) != VIDEO_OK) {
        return;
    }
    MC_INFO_TRACE("VideoCheckLedLayoutMode voPort[%u], layoutMode[%d]", static_cast<u32>(msg->ulParam1),
                  static_cast<int>(msg->ulParam2));
    MC_LOG_INFO("VideoCheckLedLayoutMode voPort[%u], layoutMode[%d]", static_cast<u32>(msg->ulParam1),
                static_cast<int>(msg->ulParam2));
    for (u32 port = 0; port < VIDEO_OUT_PORT_NUM; port++) {
        NuviVideoOutPortInfo &entry = g_outPortManager[port].info;
        // Skips ports with nothing plugged in and ports without a saved list, which includes those
        // showing an ordinary display.
        if (entry.linkState != 1 || !FlushPortCapability(entry, leds)) {
            continue;
        }
        (void)VideoSendNotifyMsg(kEvVoDdcInfo, 0, 0, &entry, sizeof(entry));
        JVQV_DEBUG_LOG("voPort[%u] state[%d] w[%d] h[%d] fps[%d] capCnt[%d]", port, static_cast<int>(entry.linkState),
                       static_cast<int>(entry.width), static_cast<int>(entry.height), static_cast<int>(entry.fps),
                       static_cast<int>(entry.capbilityNum));
        MC_LOG_INFO("voPort[%u] state[%d] w[%d] h[%d] fps[%d] capCnt[%d]", port, static_cast<int>(entry.linkState),
                    static_cast<int>(entry.width), static_cast<int>(entry.height), static_cast<int>(entry.fps),
                    static_cast<int>(entry.capbilityNum));
    }
}
