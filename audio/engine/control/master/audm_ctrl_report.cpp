/*
 * The master's device reports and engine events: the handlers of the slave
 * reports that become engine events, the device status and capability
 * answers, the main-output capability and SCO pause events, and what the
 * inspection reads of the device tables and of the capture, playback and
 * echo-cancellation tasks' records.
 *
 * Everything here runs on the AUDMCTRL thread. Device records are read
 * under the device capability lock and copied out; events are raised after
 * the lock is released, with data that lives on this stack or in the
 * received message for the length of the callback.
 */
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "aud_common.h"
#include "aud_dev_table.h"
#include "auds_aitask_state.h"
#include "auds_aotask_state.h"
#include "audm_ctrl_internal.h"
#include "nae_interface.h"
#include "os_msg.h"

namespace {

// The 3A task's enable word (AudmSetAecEnableQuery).
std::atomic<AudmAecEnableFn> g_aecEnableQuery{nullptr};

// kInPortTypec2, kOutPortRca1 and kOutPortTrs3 are compared with a record's adaptId, not with the
// port id that a report carries. The Mic1, Trs1, MicArr11, UltraMic, Hdmi1 and UsbSpk values are
// the lookup keys of AudmInspectReadInfo.
constexpr u32 kInPortMic1 = 0;      /* "AUDIO_INPORT_MIC1" */
constexpr u32 kInPortTrs1 = 32;     /* "AUDIO_INPORT_TRS1" */
constexpr u32 kInPortMicArr11 = 36; /* "AUDIO_INPORT_MICARR1_1" */
constexpr u32 kInPortTypec2 = 54;   /* "AUDIO_INPORT_TYPEC2" */
constexpr u32 kInPortUltraMic = 60; /* "AUDIO_INPORT_ULTRA_MIC" */
constexpr u32 kOutPortTrs1 = 6;     /* "AUDIO_OUTPORT_TRS1" */
constexpr u32 kOutPortHdmi1 = 9;    /* "AUDIO_OUTPORT_HDMI1" */
constexpr u32 kOutPortUsbSpk = 13;  /* "AUDIO_OUTPORT_USB_SPK" */
constexpr u32 kOutPortRca1 = 4;    /* "AUDIO_OUTPORT_RCA1" */
constexpr u32 kOutPortTrs3 = 8;    /* "AUDIO_OUTPORT_TRS3" */
// Compared with caps.dev, the device kind, so it is a different number space from the port
// constants above.
constexpr u32 kInDevHdai = 2;      /* "NUVI_AUD_INPUT_DEV_HDAI" */
constexpr u32 kStreamLinkDisconnect = 13;
// The largest record count one list answer may carry. AudSendDevicesCapListRsp passes this value
// plus one to mark a request as too large.
constexpr u32 kCapsListMax = 16;
// The longest sub-device name taken is 127 characters; 128 bytes without a terminator are refused
// by CopyCaps.
constexpr size_t kCapsSubNameLen = 128;

// Parameter 1 of a report as a 32-bit word.
u32 Param1(const AudioMsg *msg)
{
    return static_cast<u32>(msg->sdwParam1);
}

// The report's data at exactly length bytes, else null with the pointer
// trace of the handler.
const void *ReportData(const AudioMsg *msg, u32 length, const char *function, const char *name)
{
    const void *data = AudioMsgGetData(msg, length);
    if (data == nullptr) {
        AUDM_ERR("[%s]Check pointer Failed ! %s is NULL ~!", function, name);
    }
    return data;
}

// The caller passes its own __func__, so the trace names the handler and not this helper.
bool CheckMsg(const AudioMsg *msg, const char *function)
{
    if (msg == nullptr) {
        AUDM_ERR("[%s]Check pointer Failed ! %s is NULL ~!", function, "msgPtr");
        return false;
    }
    return true;
}

// A port record's status and what the events need of it, taken under the lock.
struct PortView {
    bool found;
    u32 adaptId;
    u32 kind;
    u8 plugged;
    u8 inUse;
    char name[AUD_DEV_NAME_LEN];
};

// The caller holds the device capability lock, because rec points into the device table. A null
// rec gives an all-zero view with found false, which lets callers test the result after the lock
// is gone.
template <typename Rec>
PortView ViewOf(const Rec *rec)
{
    PortView view = {};
    if (rec != nullptr) {
        view.found = true;
        view.adaptId = rec->adaptId;
        view.kind = rec->caps.dev;
        view.plugged = rec->state.plug;
        view.inUse = rec->state.use;
        memcpy(view.name, rec->caps.devName, sizeof(view.name));
        // The copied name is cut at the buffer's end, so it can be printed with %s even if the
        // record's name fills the field.
        view.name[sizeof(view.name) - 1] = '\0';
    }
    return view;
}

// The guard lives until the view has been built, so the returned copy needs no lock.
PortView InPortView(u32 portId)
{
    AudmDevCapGuard guard;
    return ViewOf(AudioGetDeviceInPort(portId));
}

PortView OutPortView(u32 portId)
{
    AudmDevCapGuard guard;
    return ViewOf(AudioGetDeviceOutPort(portId));
}

// Copies a record's capability record with its sub-device ids and names
// refreshed from its sub-device table; a name that does not fit is logged
// and left empty (false).
template <typename Rec, typename Caps>
bool CopyCaps(const Rec *rec, Caps *out, const char *function, const char *direction)
{
    memcpy(out, &rec->caps, sizeof(Caps));
    // The sub-device fields copied with the record are wiped first: slots past the sub-device
    // count, and names that are refused below, must read as zero and not as older contents.
    memset(out->subIds, 0, sizeof(out->subIds));
    memset(out->subNames, 0, sizeof(out->subNames));
    bool ok = true;
    // Bounds the loop by the table size in case the record's own count is larger.
    const u32 count = rec->caps.subCount < AUD_DEV_SUB_NUM ? rec->caps.subCount : AUD_DEV_SUB_NUM;
    for (u32 s = 0; s < count; s++) {
        out->subIds[s] = rec->sub[s].subDev;
        const size_t len = strnlen(rec->sub[s].subDevName, kCapsSubNameLen);
        // strnlen returns the full 128 when it met no terminator in that span. The sub-device id
        // has been stored by then, so such an entry keeps its id and has an empty name.
        if (len >= kCapsSubNameLen) {
            AUDM_ERR("[%s]set %s sebDev Name err. subdev[%d]", function, direction,
                     static_cast<int>(rec->sub[s].subDev));
            ok = false;
            continue;
        }
        // Copies no terminator; the zeros written by the memset above end the string.
        memcpy(out->subNames[s], rec->sub[s].subDevName, len);
    }
    return ok;
}

// Answers a list request with exactly count records. A count above kCapsListMax or a failed
// allocation gets an empty answer, so the requester still receives a response.
template <typename Caps>
u32 SendRecords(TagMsgBlock *block, u32 count, u32 (*fill)(Caps *, u32))
{
    if (count > kCapsListMax) {
        return OsMsgSynSendResp(block, nullptr, 0);
    }
    // The trailing parentheses zero the array. With count 16 and 3 devices, fill writes 3 records
    // and the other 13 go out as zeros. A count of 0 allocates one element, so records is still a
    // real pointer when fill is called.
    Caps *records = new (std::nothrow) Caps[count > 0 ? count : 1]();
    if (records == nullptr) {
        AUDM_ERR("[%s]malloc caps list failed, size[%u]", __func__, count);
        return OsMsgSynSendResp(block, nullptr, 0);
    }
    (void)fill(records, count);
    // For count 0 the response carries a null pointer and length 0, not the spare element.
    const u32 ret = OsMsgSynSendResp(block, count > 0 ? records : nullptr, count * static_cast<u32>(sizeof(Caps)));
    delete[] records;
    return ret;
}

// The result of fill is not looked at: for an unknown port the *ByPort functions zero the record,
// so the requester receives a full-size record of zeros. An empty answer here means the allocation
// failed.
template <typename Caps>
u32 SendOneRecord(TagMsgBlock *block, u32 portId, u32 (*fill)(u32, Caps *))
{
    Caps *record = new (std::nothrow) Caps();
    if (record == nullptr) {
        return OsMsgSynSendResp(block, nullptr, 0);
    }
    (void)fill(portId, record);
    const u32 ret = OsMsgSynSendResp(block, record, sizeof(Caps));
    delete record;
    return ret;
}

// Answers one port's status. A message that cannot be parsed and a port that is not found both get
// an all-zero status, but the latter also returns 1. A null block returns 1 with no answer, as
// there is nothing to respond to.
u32 SendStatus(TagMsgBlock *block, bool input)
{
    AudmDevStatus status = {0, 0, 0};
    AudioMsg msg = {};
    if (block == nullptr) {
        AUDM_ERR("[%s]Check pointer Failed ! %s is NULL ~!", input ? "AudSendInputDevStatusRsp" :
                 "AudSendOutputDevStatusRsp", "msgPtr");
        return 1;
    }
    if (AudioParseOsMsgBlock(block, &msg) != AUD_ENG_OK) {
        return OsMsgSynSendResp(block, &status, sizeof(status));
    }
    const u32 portId = Param1(&msg);
    const PortView view = input ? InPortView(portId) : OutPortView(portId);
    if (!view.found) {
        (void)OsMsgSynSendResp(block, &status, sizeof(status));
        return 1;
    }
    // portId is echoed only for a known port; the all-zero answers above carry 0 in its place.
    status = {portId, view.plugged, view.inUse};
    return OsMsgSynSendResp(block, &status, sizeof(status));
}

// Raises an event whose data is the low 32 bits of parameter 1.
void NotifyWord(u32 eventId, const AudioMsg *msg)
{
    const u32 value = Param1(msg);
    AudmCtrlNotifyEvent(eventId, &value, sizeof(value));
}

// The capture level (dB) of a capture record, read while the capture task
// may write it; an equipment without a record reads as an unplugged input.
float CaptureLevel(u32 equip)
{
    constexpr i32 kNoLevel = -61;
    // The check must come before the index into inPort: the inspection passes a sub-device's
    // equipId as it stands in the device record.
    if (equip >= AUD_AI_CHN_NUM) {
        return static_cast<float>(kNoLevel);
    }
    return static_cast<float>(__atomic_load_n(&AudAIGetAIProInfoPtr()->inPort[equip].DBu, __ATOMIC_RELAXED));
}

// What the inspection reads of the capture, playback and echo-cancellation
// tasks' records; each task writes its own words on its own thread.
void ReadTaskWords(AudmInspectInfo *info)
{
    // Relaxed loads keep a single word from being read half-written, but give no common moment:
    // micMute and micLevel, for example, may come from different passes of the capture task.
    const AudAIProInfo *ai = AudAIGetAIProInfoPtr();
    info->micMute = __atomic_load_n(&ai->bMicMute, __ATOMIC_RELAXED) != 0 ? 1 : 0;
    info->micLevel = CaptureLevel(0);
    info->micGain = static_cast<float>(__atomic_load_n(&ai->inPort[0].UserGain, __ATOMIC_RELAXED));
    info->micArrLink = __atomic_load_n(&ai->micArrLink, __ATOMIC_RELAXED);
    const AudAoStatusCtrlInfo &ao = AudsAoTaskInfo()->aostatusCtrlInfo;
    info->outputMode = __atomic_load_n(&ao.outputMode, __ATOMIC_RELAXED);
    info->needPlayDev = __atomic_load_n(&ao.needPlayDevice, __ATOMIC_RELAXED);
    info->spkQuiet = AudAoIsSpkQuiet();
    // Without the 3A task's word handed over the inspection reads no
    // capability.
    const AudmAecEnableFn aecEnable = g_aecEnableQuery.load(std::memory_order_acquire);
    // The acquire load pairs with the release store in AudmSetAecEnableQuery. Without a function,
    // aecCaps keeps the value it got when AudmInspectReadInfo reset the structure.
    if (aecEnable != nullptr) {
        info->aecCaps = aecEnable();
    }
}

}  // namespace

extern "C" {

// ---- the events of the slave reports ----

void AudmCtrlProDecErrMsg(const AudioMsg *msg)
{
    (void)CheckMsg(msg, __func__);
}

void AudmCtrlProBandWidthMsg(const AudioMsg *msg)
{
    if (!CheckMsg(msg, __func__)) {
        return;
    }
    // Parameter 2 is the data length. It is tested as 64 bits before the cast, since 0x100000010
    // would otherwise shrink to 16 and pass for a short length.
    if (msg->sdwParam2 > UINT32_MAX) {
        AUDM_NULL_TRACE("bandWidthPtr");
        return;
    }
    const u32 length = static_cast<u32>(msg->sdwParam2);
    const void *data = ReportData(msg, length, __func__, "bandWidthPtr");
    if (data != nullptr) {
        AudmCtrlNotifyEvent(AUDM_EVENT_ENC_BANDWIDTH, data, static_cast<i32>(length));
    }
}

void AudmCtrlProSlaveLogMsg(const AudioMsg *msg)
{
    if (!CheckMsg(msg, __func__)) {
        return;
    }
    const void *data = ReportData(msg, AUD_SLAVE_LOG_LEN, __func__, "traceInfo");
    if (data == nullptr) {
        return;
    }
    // A private copy, because the two terminators below must be written without touching the
    // received data.
    AudSlaveTraceInfo line;
    memcpy(&line, data, sizeof(line));
    line.file[sizeof(line.file) - 1] = '\0';
    line.text[sizeof(line.text) - 1] = '\0';
    // The slave's text is an argument of "%s" and not the format itself, so a percent sign in it
    // is printed as it is.
    AudioLog(line.level, line.file, line.line, "%s", line.text);
}

// Answers the delay test with a message of the same length to AUD_TASK_AUDCTRL on the codec cpu.
// The received bytes are checked for presence only; what goes back is a zeroed buffer.
void AudmCtrlProMSCDelayTestMsg(const AudioMsg *msg)
{
    if (!CheckMsg(msg, __func__)) {
        return;
    }
    if (msg->sdwParam2 > UINT32_MAX) {
        AUDM_NULL_TRACE("delayTestPtr");
        return;
    }
    const u32 length = static_cast<u32>(msg->sdwParam2);
    if (ReportData(msg, length, __func__, "delayTestPtr") == nullptr) {
        return;
    }
    void *filler = AudioMemCalloc(length, __FILE__, __LINE__);
    if (filler == nullptr) {
        AUDM_ERR("[%s]Malloc MSC Mem For Zir Data Failed!", __func__);
        return;
    }
    // Parameter 1 carries the buffer's address and parameter 2 its length, the layout of a data
    // message; the final 1 of the transfer call below marks it as one.
    AudioMsg echo = {AUD_TASK_AUDMCTRL, MSG_MSC_DELAY_TEST, 0, static_cast<u64>(reinterpret_cast<uintptr_t>(filler)),
                     length};
    const u32 ret = AudmTransferMsg2DstCpu(AudMsgCodecCpu(), AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &echo, 1);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]Send MSC delay test Msg Failed! ret[0x%x]", __func__, ret);
    }
    // Reached after a failed send too, as the error branch above only logs; the buffer stays owned
    // by this function throughout.
    AudioMemFree(filler, __FILE__, __LINE__);
}

void AudmCtrlProcPlayPcmEndNotify(const AudioMsg *msg)
{
    (void)CheckMsg(msg, __func__);
}

void AudmCtrlProcPlayCompoundNotify(const AudioMsg *msg)
{
    if (!CheckMsg(msg, __func__)) {
        return;
    }
    // The stored word is what the diagnosis query SynDiagStatus and AudmGetRingStatus return
    // later.
    AudmSetRingStatus(Param1(msg));
    AUDM_LOG("[%s][PlayCompoundNotify MSG] param1 = [%d]", __func__, static_cast<int>(Param1(msg)));
}

void AudmCtrlProSlaveDevTerminateOK(const AudioMsg *msg)
{
    (void)CheckMsg(msg, __func__);
}

// Turns the slave's device report into volume events. The report supplies the leading words, while
// the entries come from the master's own input table.
void AudmCtrlProAIDevInfo(const AudioMsg *msg)
{
    static u32 s_inputDevNum = 0;
    if (!CheckMsg(msg, __func__)) {
        return;
    }
    const void *data = ReportData(msg, AUDM_DEV_INFO_LEN, __func__, "devInfoPtr");
    if (data == nullptr) {
        return;
    }
    u32 report[AUDM_DEV_INFO_LEN / sizeof(u32)];
    memcpy(report, data, sizeof(report));
    s_inputDevNum = report[AUDM_DEV_INFO_COUNT_WORD];
    // A report that counts no devices raises no event.
    if (s_inputDevNum == 0) {
        return;
    }
    std::vector<AudmIoVolEntry> entries;
    {
        // The inner block ends the lock before the events are raised. The devices pointers are
        // valid under the lock only, so what the events need is copied into entries here.
        AudmDevCapGuard guard;
        u32 count = 0;
        AudInDeviceCap **devices = AudmGetInDeviceCapacitys(&count);
        for (u32 i = 0; i < count; i++) {
            AudmIoVolEntry entry = {};
            entry.portId = devices[i]->caps.portId;
            const u32 subs = devices[i]->caps.subCount;
            // Sub-devices beyond AUDM_IO_VOL_SUB_NUM are left out, and subCount gives the number
            // really stored.
            entry.subCount = subs < AUDM_IO_VOL_SUB_NUM ? subs : AUDM_IO_VOL_SUB_NUM;
            for (u32 s = 0; s < entry.subCount; s++) {
                entry.subIds[s] = devices[i]->sub[s].subDev;
                entry.subWords[s] = devices[i]->sub[s].equipId;
            }
            entries.push_back(entry);
        }
    }
    // An empty input table still leads to one event, with a count of 0; see the count == 0 branch
    // there.
    AudmRaiseIoVolEvents(report, entries.data(), static_cast<u32>(entries.size()));
}

// The report names a port only; plug and use states are read from the device table now, so the
// event shows the state at handling time.
void AudmCtrlProInputDeviceEvent(const AudioMsg *msg)
{
    if (!CheckMsg(msg, __func__)) {
        return;
    }
    const u32 portId = Param1(msg);
    const PortView view = InPortView(portId);
    if (!view.found) {
        AUDM_LOG("InCap is not found. The device has been deleted.");
        // A device already removed from the table is reported with its port id and both states 0,
        // so listeners still learn that it is gone.
        const AudmDevStatus gone = {portId, 0, 0};
        AudmCtrlNotifyEvent(AUDM_EVENT_INPUT_STATUS, &gone, sizeof(gone));
        return;
    }
    if (view.adaptId == kInPortTypec2) {
        (void)AudmCtrlSendWireDoviStatus(AUDM_DOVI_INPUT, view.plugged);
    }
    // Devices of this kind skip the operation log line; their status event is raised all the same.
    if (view.kind != kInDevHdai) {
        AudioOperLog(AUD_LOG_INFO, __FILE__, __LINE__, "AUDIO DEVICE Input [%s] %s, use[%u]", view.name,
                     view.plugged != 0 ? "plug in" : "pull out", view.inUse);
    }
    const AudmDevStatus status = {portId, view.plugged, view.inUse};
    AudmCtrlNotifyEvent(AUDM_EVENT_INPUT_STATUS, &status, sizeof(status));
}

void AudmCtrlProOutputDeviceEvent(const AudioMsg *msg)
{
    if (!CheckMsg(msg, __func__)) {
        return;
    }
    const u32 portId = Param1(msg);
    const PortView view = OutPortView(portId);
    if (!view.found) {
        AUDM_LOG("[%s]OutCap of port[0x%x] is not found.", __func__, portId);
        const AudmDevStatus gone = {portId, 0, 0};
        AudmCtrlNotifyEvent(AUDM_EVENT_OUTPUT_STATUS, &gone, sizeof(gone));
        return;
    }
    // Either of these two outputs updates the output half of the wire status, and the later of two
    // reports replaces the earlier.
    if (view.adaptId == kOutPortRca1 || view.adaptId == kOutPortTrs3) {
        (void)AudmCtrlSendWireDoviStatus(AUDM_DOVI_OUTPUT, view.plugged);
    }
    AudioOperLog(AUD_LOG_INFO, __FILE__, __LINE__, "AUDIO DEVICE Output [%s] %s, use[%u]", view.name,
                 view.plugged != 0 ? "plug in" : "pull out", view.inUse);
    const AudmDevStatus status = {portId, view.plugged, view.inUse};
    AudmCtrlNotifyEvent(AUDM_EVENT_OUTPUT_STATUS, &status, sizeof(status));
    // Output types of the device kinds HDMI, USB speaker and TRS.
    static const u32 kOutputTypes[] = {3, 4, 2};
    // The device kind is the index: kind 0 gives type 3, kind 1 gives 4, kind 2 gives 2. From kind
    // 3 on no type event is raised, while the status event above has already gone out. A new table
    // entry must keep this order.
    if (view.kind < sizeof(kOutputTypes) / sizeof(kOutputTypes[0])) {
        const AudmOutputTypeStatus type = {kOutputTypes[view.kind], view.plugged};
        AudmCtrlNotifyNAEEvent(AUDM_EVENT_TYPE_OUTPUT_TYPE, &type, sizeof(type));
        AUDM_LOG("report outputtype status type[%d] connect[%d].", static_cast<int>(type.outputType),
                 static_cast<int>(type.connected));
    }
}

void AudmCtrlProSysDeviceNotifyEvent(const AudioMsg *msg)
{
    if (!CheckMsg(msg, __func__)) {
        return;
    }
    // The event id is the message id plus 2. The slave table sends four message ids here, two gain
    // changes and two default-device changes, so their numbering and that of the events must move
    // together.
    NotifyWord(static_cast<u32>(msg->msgId) + 2u, msg);
}

void AudmCtrlProSysDeviceListChange(const AudioMsg *msg)
{
    if (!CheckMsg(msg, __func__)) {
        return;
    }
    const void *data = AudioMsgGetData(msg, AUDM_DEV_LIST_CHANGE_LEN);
    if (data == nullptr) {
        AUDM_LOG("The audio device list change information is empty.");
        return;
    }
    u8 change[AUDM_DEV_LIST_CHANGE_LEN];
    // Byte 0 is the direction (1 for in), byte 1 the change (1 for add), and bytes 4 to 7 the
    // device id. The id is taken with memcpy because its place in a byte array need not be aligned
    // for a u32.
    memcpy(change, data, sizeof(change));
    u32 deviceId = 0;
    memcpy(&deviceId, change + 4, sizeof(deviceId));
    AUDM_LOG("Audio device[%s, %#x] lists change[%s].", change[0] == 1 ? "in" : "out", deviceId,
             change[1] == 1 ? "add" : "delete");
    // The event carries the bytes as received; the decoding above serves the log line only.
    AudmCtrlNotifyEvent(AUDM_EVENT_DEV_LISTS_CHANGE, change, sizeof(change));
}

void AudmCtrlProAoDevInfo(const AudioMsg *msg)
{
    (void)CheckMsg(msg, __func__);
}

void AudmCtrlProcCloudConfAuxSwitch(const AudioMsg *msg)
{
    if (!CheckMsg(msg, __func__)) {
        return;
    }
    const void *data = ReportData(msg, AUDM_STREAM_LINK_LEN, __func__, "streamLinkInfoPtr");
    if (data == nullptr) {
        return;
    }
    u32 link[3];
    // Three words, 12 bytes, are taken and sent on. The log below shows the first and the third;
    // the second goes out in the event without being logged.
    memcpy(link, data, sizeof(link));
    AudmCtrlNotifyEvent(AUDM_EVENT_STREAM_LINK, link, sizeof(link));
    AUDM_LOG("engine report event, inputDev:%u outputDev:%d [%u for disconnect]", link[0], static_cast<int>(link[2]),
             kStreamLinkDisconnect);
}

void AudmCtrlProcMuteVoiceResult(const AudioMsg *msg)
{
    if (CheckMsg(msg, __func__)) {
        NotifyWord(AUDM_EVENT_LOCAL_VAD, msg);
    }
}

void AudmCtrlProcFenceVadResult(const AudioMsg *msg)
{
    if (CheckMsg(msg, __func__)) {
        NotifyWord(AUDM_EVENT_FENCE_VAD, msg);
    }
}

void AudmCtrlProcAudioCapResult(const AudioMsg *msg)
{
    if (!CheckMsg(msg, __func__)) {
        return;
    }
    const void *data = ReportData(msg, AUDM_AUDIO_CAP_LEN, __func__, "capAtyPtr");
    if (data == nullptr) {
        return;
    }
    u8 cap[AUDM_AUDIO_CAP_LEN];
    memcpy(cap, data, sizeof(cap));
    AudmCtrlNotifyEvent(AUDM_EVENT_AUDIO_CAP, cap, sizeof(cap));
}

void AudmCtrlProcHowlDectResult(const AudioMsg *msg)
{
    if (CheckMsg(msg, __func__)) {
        NotifyWord(AUDM_EVENT_HOWLING, msg);
    }
}

void AudmCtrlProProjectionCodeFind(const AudioMsg *msg)
{
    if (!CheckMsg(msg, __func__)) {
        return;
    }
    const void *data = AudioMsgGetData(msg, AUDM_PROJECTION_CODE_LEN);
    if (data == nullptr) {
        AUDM_LOG("The audio ultra sound decode info is empty.");
        return;
    }
    // Passes the received buffer on without a copy, so a listener may use it during the callback
    // only.
    AudmCtrlNotifyEvent(AUDM_EVENT_PROJECTION_CODE_FIND, data, AUDM_PROJECTION_CODE_LEN);
}

// ---- the capability records ----

u32 AudmGetInputDevCaps(AudDevInCaps *out, u32 count)
{
    // Held for the whole copy, since list points at records of the live device table.
    AudmDevCapGuard guard;
    u32 devices = 0;
    AudInDeviceCap **list = AudmGetInDeviceCapacitys(&devices);
    // Stops at the smaller of the two counts. With 5 devices and count 3, three records are
    // written and 5 is returned, so a result above count means the list was cut; with count 0 out
    // is not touched.
    for (u32 i = 0; i < count && i < devices; i++) {
        (void)CopyCaps(list[i], &out[i], __func__, "Input");
    }
    AUDM_LOG("get input dev list, size[%u]", devices);
    return devices;
}

// The output counterpart of AudmGetInputDevCaps, with the same rule for the returned number.
u32 AudmGetOutputDevCaps(AudDevOutCaps *out, u32 count)
{
    AudmDevCapGuard guard;
    u32 devices = 0;
    AudOutDeviceCap **list = AudmGetOutDeviceCapacitys(&devices);
    for (u32 i = 0; i < count && i < devices; i++) {
        (void)CopyCaps(list[i], &out[i], __func__, "Output");
    }
    AUDM_LOG("get out dev list, size[%u]", devices);
    return devices;
}

u32 AudmGetInputDevCapByPort(u32 portId, AudDevInCaps *out)
{
    AudmDevCapGuard guard;
    const AudInDeviceCap *rec = AudioGetDeviceInPort(portId);
    if (rec == nullptr) {
        // The record is zeroed on failure because SendOneRecord sends it without looking at the
        // returned error.
        memset(out, 0, sizeof(*out));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    (void)CopyCaps(rec, out, __func__, "Input");
    return AUD_ENG_OK;
}

u32 AudmGetOutputDevCapByPort(u32 portId, AudDevOutCaps *out)
{
    AudmDevCapGuard guard;
    const AudOutDeviceCap *rec = AudioGetDeviceOutPort(portId);
    if (rec == nullptr) {
        memset(out, 0, sizeof(*out));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    (void)CopyCaps(rec, out, __func__, "Output");
    return AUD_ENG_OK;
}

// ---- synchronous answers ----

u32 AudSendInputDevStatusRsp(TagMsgBlock *block)
{
    return SendStatus(block, true);
}

u32 AudSendOutputDevStatusRsp(TagMsgBlock *block)
{
    return SendStatus(block, false);
}

u32 AudSendDevicesCapListRsp(TagMsgBlock *block)
{
    if (block == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    // Refreshes the input records before anything is counted or copied, and before the first guard
    // in this function is taken.
    AudmUpdateInputDeviceInfo();
    AudioMsg msg = {};
    if (AudioParseOsMsgBlock(block, &msg) != AUD_ENG_OK) {
        return OsMsgSynSendResp(block, nullptr, 0);
    }
    const u64 p2 = msg.sdwParam2;
    // Parameter 1 selects the answer: 0 and 1 give the input and output counts, 2 and 3 the lists
    // with parameter 2 as the record count, 4 and 5 a single record with parameter 2 as the port
    // id.
    switch (msg.sdwParam1) {
        case 0: {
            u32 count = 0;
            {
                // The lock covers the count alone; the response is sent after the block has
                // released it.
                AudmDevCapGuard guard;
                (void)AudmGetInDeviceCapacitys(&count);
            }
            AUDM_LOG("get Device inCaps size:%u", count);
            return OsMsgSynSendResp(block, &count, sizeof(count));
        }
        case 1: {
            u32 count = 0;
            {
                AudmDevCapGuard guard;
                (void)AudmGetOutDeviceCapacitys(&count);
            }
            AUDM_LOG("get Device outCaps size:%u", count);
            return OsMsgSynSendResp(block, &count, sizeof(count));
        }
        case 2:
            // Counts above 16 become 17, which SendRecords refuses with an empty answer. A bare
            // cast would turn 0x100000001 into 1 and answer it as a valid request.
            return SendRecords<AudDevInCaps>(block, p2 > kCapsListMax ? kCapsListMax + 1 : static_cast<u32>(p2),
                                             AudmGetInputDevCaps);
        case 3:
            return SendRecords<AudDevOutCaps>(block, p2 > kCapsListMax ? kCapsListMax + 1 : static_cast<u32>(p2),
                                              AudmGetOutputDevCaps);
        case 4:
            return SendOneRecord<AudDevInCaps>(block, static_cast<u32>(p2), AudmGetInputDevCapByPort);
        case 5:
            return SendOneRecord<AudDevOutCaps>(block, static_cast<u32>(p2), AudmGetOutputDevCapByPort);
        // An unknown selector still gets a response, though an empty one.
        default:
            return OsMsgSynSendResp(block, nullptr, 0);
    }
}

// ---- events of the master's own requests ----

u32 AudmCtrlNotifyMainOutputCaps(u32 portId)
{
    AudDevOutCaps *caps = new (std::nothrow) AudDevOutCaps();
    if (caps == nullptr) {
        return AUD_ENG_ERR_PROCESS;
    }
    // The lookup takes and releases the device lock inside, so the event below is raised from the
    // copy with no lock held.
    const u32 ret = AudmGetOutputDevCapByPort(portId, caps);
    if (ret == AUD_ENG_OK) {
        AudmCtrlNotifyNAEEvent(NAE_EVENT_DEVICE_CAPABILITY, caps, sizeof(*caps));
    } else {
        // No event is raised for an unknown port; the error is logged and returned.
        AUDM_ERR("[%s]main output port[0x%x] has no capability record", __func__, portId);
    }
    delete caps;
    return ret;
}

u32 AudmCtrlNotifyScoPause(u32 value)
{
    AudmCtrlNotifyNAEEvent(AUDM_EVENT_TYPE_SCO_PAUSE, &value, sizeof(value));
    return AUD_ENG_OK;
}

// ---- the inspection ----

void AudmSetAecEnableQuery(AudmAecEnableFn fn)
{
    // The release store makes what the caller wrote before this call visible to the inspection
    // once it loads the pointer. Passing null turns the query off again.
    g_aecEnableQuery.store(fn, std::memory_order_release);
}

void AudmInspectReadInfo(AudmInspectInfo *info)
{
    if (info == nullptr) {
        return;
    }
    *info = AudmInspectInfo{};
    // Runs before the guard is taken, so the function behind the echo-cancellation query is not
    // called under the device lock.
    ReadTaskWords(info);
    // Held until the function returns, as the tables below and the mic and ultra lookups use
    // pointers into the device records.
    AudmDevCapGuard guard;
    const struct {
        const AudInDeviceCap *rec;
        AudmInspectPort *port;
    } ins[] = {{AudioGetInCapacityByInPort(kInPortTrs1), &info->inTrs1},
                {AudioGetInCapacityByInPort(kInPortMicArr11), &info->inMicArr}};
    for (const auto &in : ins) {
        // A port without a record reads as exists 0 and plugged 0, so the reader can tell a
        // missing port from an unplugged one.
        in.port->exists = in.rec != nullptr ? 1 : 0;
        in.port->plugged = in.rec != nullptr ? in.rec->state.plug : 0;
    }
    const struct {
        const AudOutDeviceCap *rec;
        AudmInspectPort *port;
    } outs[] = {{AudioGetOutPortCap(kOutPortTrs1), &info->outTrs1},
                {AudioGetOutPortCap(kOutPortHdmi1), &info->outHdmi1},
                {AudioGetOutPortCap(kOutPortUsbSpk), &info->outUsbSpk}};
    for (const auto &out : outs) {
        out.port->exists = out.rec != nullptr ? 1 : 0;
        out.port->plugged = out.rec != nullptr ? out.rec->state.plug : 0;
    }
    const AudInDeviceCap *mic = AudioGetInCapacityByInPort(kInPortMic1);
    if (mic != nullptr) {
        info->micHasCap = 1;
        info->micIsXlr = strcmp(mic->caps.devName, "XLR") == 0 ? 1 : 0;
        // The limit protects micSubLevel, which the loop below fills by the same index.
        info->micSubNum = mic->caps.subCount < AUDM_INSPECT_SUB_NUM ? mic->caps.subCount : AUDM_INSPECT_SUB_NUM;
        // A sub-device's level is the capture record of its input equipment.
        for (u32 i = 0; i < info->micSubNum; i++) {
            info->micSubLevel[i] = CaptureLevel(mic->sub[i].equipId);
        }
    }
    const AudInDeviceCap *ultra = AudioGetInCapacityByInPort(kInPortUltraMic);
    // Without a record the ultra fields keep the values of the reset at the top.
    if (ultra != nullptr) {
        info->ultraHasCap = 1;
        info->ultraInUse = ultra->state.use;
        info->ultraMute = ultra->state.mute;
        info->ultraRate = ultra->state.sampleRate;
    }
}

}  // extern "C"

// Splits the entries over as many events as needed, repeating the same three words in each. If the
// event cannot be allocated, nothing is raised.
void AudmRaiseIoVolEvents(const u32 words[3], const AudmIoVolEntry *entries, u32 count)
{
    AudmIoVolEvent *event = new (std::nothrow) AudmIoVolEvent();
    if (event == nullptr) {
        AUDM_ERR("[%s]malloc io vol event failed", __func__);
        return;
    }
    memcpy(event->words, words, sizeof(event->words));
    // No entries still means one event, so the listener gets the report's words.
    if (count == 0) {
        AudmCtrlNotifyEvent(AUDM_EVENT_IO_VOL, event, sizeof(*event));
    }
    for (u32 i = 0; i < count; i++) {
        event->entries[event->count++] = entries[i];
        // Sends when the event is full or the last entry is in. With room for N entries, 2N + 1 of
        // them give events of N, N and 1; exactly N give a single event and no empty one after it.
        if (event->count == AUDM_IO_VOL_ENTRY_NUM || i + 1 == count) {
            AudmCtrlNotifyEvent(AUDM_EVENT_IO_VOL, event, sizeof(*event));
            event->count = 0;
            // Clears what was just sent, so a shorter last event does not carry entries of the one
            // before; words is left as it is for the next event.
            memset(event->entries, 0, sizeof(event->entries));
        }
    }
    delete event;
}
