/*
 * The device-monitor task AUDMONIT: entry, message handler, the control
 * table and its handlers, the heartbeat work (UAC stream state push, board
 * temperature).
 */
#include "auds_dev_monitor_task.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "aud_dev_cfg.h"
#include "aud_dev_table.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_info.h"
#include "auds_aitask_msg.h"
#include "auds_ctrl.h"
#include "auds_dev_monitor_internal.h"
#include "os_msg.h"
#include "os_thread.h"

namespace {

// Runs the monitor task: AudMonitorTaskEntry signals readiness and stays in the message loop, and
// AudMonitorMsgHandler sends a parsed message to the control table or the heartbeat work,
// depending on the sending task. Handlers that drive a device copy its table entry into a DevView
// under the guard and call the monitor library with the guard released. ProcPortListMsg starts
// that library and sets portListInit, without which ProUacStreamState stops early. The state in
// g_monitTaskInfo is shared with the library's callbacks and goes through __atomic calls.
constexpr u32 kTaskId = AUD_TASK_AUDMONIT;

constexpr u32 kOutPortOps = 16;
constexpr u32 kOutPortDovi = 17;
constexpr u32 kOutPortUvac = 21;
constexpr u32 kInPortTypeC = 53;
constexpr u32 kInPortTypeC3 = 55;
constexpr u32 kInPortOps = 56;
constexpr u32 kUacMixerUvac = 18;
constexpr u32 kUacMixerOps = 19;
constexpr u32 kTempEveryTicks = 60;
// The reading that ReportTemperature takes as no temperature and does not send.
constexpr float kTempNone = -1.0f;
constexpr u32 kAioRecordLen = 32;
constexpr u32 kAioRecordSkip = 8;
constexpr size_t kLogTextLen = 2048;

// The callbacks reach this through AudGetMonitTaskInfo from other threads, so streamOpen needs
// atomic access. Its index 0 is the input stream, index 1 the output stream.
AudMonitTaskInfo g_monitTaskInfo;
// Begins at -1 so that the first heartbeat makes it 0, and 0 % 60 == 0 lets a temperature go out
// at once; the next is due at tick 60.
i32 g_tempTick = -1;  // task thread only; read with __atomic by the getter

/* ---- small helpers ---- */

u32 Low32(u64 value)
{
    return static_cast<u32>(value & 0xFFFFFFFFu);
}

// Device ids: 0xAA input; 0, 1 or 0xBB output.
bool IsInputId(u32 id)
{
    return (id >> 24) == 0xAAu;
}

// 0 and 1 are compared whole, so an id such as 2, whose top byte is 0, is neither input nor
// output, and the handlers that check the kind drop it.
bool IsOutputId(u32 id)
{
    return id == 0 || id == 1 || (id >> 24) == 0xBBu;
}

// What a handler needs of a device record, copied under the table lock so
// that no library call runs while holding it.
struct DevView {
    // While this is false the other fields hold nothing, so handlers test it before they use the
    // view.
    bool found = false;
    u32 adaptId = 0;
    u32 monitType = 0;
    u32 portId = 0;
    wchar_t id[AUD_DEV_ID_LEN] = {};
    char name[AUD_DEV_NAME_LEN] = {};
};

// The caller must hold the table guard, since rec points into the live table. A null rec gives a
// view with found false.
template <typename Rec>
DevView ViewOf(const Rec *rec)
{
    DevView v;
    if (rec == nullptr) {
        return v;
    }
    v.found = true;
    v.adaptId = rec->adaptId;
    v.monitType = rec->monitType;
    v.portId = rec->caps.portId;
    memcpy(v.id, rec->deviceId, sizeof(v.id));
    // The last element of id, and of name below, is forced to zero, so both can be used as strings
    // even if the table's field is full.
    v.id[AUD_DEV_ID_LEN - 1] = L'\0';
    memcpy(v.name, rec->caps.devName, sizeof(v.name));
    v.name[AUD_DEV_NAME_LEN - 1] = '\0';
    return v;
}

// The view is built before the guard's destructor runs, so the copy is made entirely under the
// lock. OutById and InByPort rely on the same order.
DevView InById(u32 id)
{
    AudmDevCapGuard guard;
    return ViewOf(AudioGetDeviceInPort(id));
}

DevView OutById(u32 id)
{
    AudmDevCapGuard guard;
    return ViewOf(AudioGetDeviceOutPort(id));
}

DevView InByPort(u32 port)
{
    AudmDevCapGuard guard;
    return ViewOf(AudioGetInCapacityByInPort(port));
}

// For plain values only: the last argument of the transfer is 0, so an address with a length must
// not be sent this way.
u32 Send(u32 src, u32 dst, u16 msgId, u64 p1, u64 p2)
{
    AudioMsg msg = {};
    msg.msgId = msgId;
    msg.sdwParam1 = p1;
    msg.sdwParam2 = p2;
    return AudsTransferMsg(src, dst, &msg, 0);
}

/* ---- the library's log ---- */

void MonitorLogAdapter(const char *file, u32 line, const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[kLogTextLen];
    memset(text, 0, sizeof(text));
    va_list args;
    va_start(args, format);
    // A longer line is cut to 2047 characters and still terminated. Only a negative result, a
    // formatting error, drops the line.
    const int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    // The text is already formatted, so it goes through "%s"; a percent sign left in it would
    // otherwise be taken as a conversion.
    AudsDebugLog(AUD_LOG_INFO, file != nullptr ? file : __FILE__, line, "%s", text);
}

/* ---- handlers of the control table ---- */

void ProTerminalType(AudioMsg *msg)
{
    (void)msg;
    // No state changes here; the table row keeps this message from being traced as unsupported.
    MONIT_TRACE(AUD_TRACE_INFO, "[%s]Monitor Task Rcv Pro Terminal Type Msg!", "AudMonitorProTerminalType");
}

void ProcInDeviceSwitch(AudioMsg *msg)
{
    const DevView v = InById(Low32(msg->sdwParam1));
    if (!v.found) {
        MONIT_NULL_TRACE("AudMonitorProcInDeviceSwitch", "inPortCap");
        return;
    }
    // The full 64-bit parameter is tested, and each non-zero value counts as on.
    const u32 on = msg->sdwParam2 != 0 ? 1 : 0;
    MONIT_LOG("operate deivce in[%s] switch [%u]!", v.name, on);
    (void)AudioMonOpenDevice(v.id, v.monitType, AUD_MONIT_DIRECT_SOURCE, on);
}

void UacMixer(u32 mixer, u32 on)
{
    // Both callers start and stop the same mixer; the mixer number appears only in the log line.
    const u32 ret = on != 0 ? AudioUacMixerRun() : AudioUacMixerStop();
    MONIT_LOG("operate [%u] pc uac mixer ret  [%d]!", mixer, static_cast<int>(ret));
}

// Switches the input of an in-port through the capture task.
void SwitchInByPort(u32 port, u32 on)
{
    const DevView v = InByPort(port);
    // An in-port without an entry is skipped quietly, so callers can name ports that this terminal
    // may not have.
    if (!v.found) {
        return;
    }
    // The port constant only finds the entry; the message carries the entry's portId, which is the
    // id the device handlers look devices up by.
    const u32 ret = Send(AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, MSG_IN_DEVICE_SWITCH, v.portId, on);
    MONIT_LOG("switch ops in ebable [%u], ret=[%d]", on, static_cast<int>(ret));
}

void ProcOutDeviceSwitch(AudioMsg *msg)
{
    const DevView v = OutById(Low32(msg->sdwParam1));
    if (!v.found) {
        MONIT_NULL_TRACE("AudMonitorProcOutDeviceSwitch", "outPortCap");
        return;
    }
    const u32 on = msg->sdwParam2 != 0 ? 1 : 0;
    MONIT_LOG("operate deivce out[%s] switch [%u]!", v.name, on);
    switch (v.adaptId) {
        case kOutPortOps:
            // Once a stream state message has arrived, ProUacStreamState has stopped the mixer.
            // From then on this port only gets its plug state updated, so that switching it does
            // not start the mixer again.
            if (__atomic_load_n(&g_monitTaskInfo.uacMsgReceived, __ATOMIC_ACQUIRE) != 0) {
                AudioUpdateOutPortPlug(kOutPortOps, on);
            } else {
                UacMixer(kUacMixerOps, on);
            }
            // The matching input follows the output in both cases above.
            SwitchInByPort(kInPortOps, on);
            break;
        case kOutPortDovi:
            (void)AudioMonOpenDevice(v.id, v.monitType, AUD_MONIT_DIRECT_SINK, on);
            break;
        case AUD_MONIT_OUTPORT_SOFT_SPK:
            (void)AudioMonOpenDevice(v.id, MONIT_PORT_AUDIO_SOFT_SPK, AUD_MONIT_DIRECT_SINK, on);
            break;
        case kOutPortUvac:
            UacMixer(kUacMixerUvac, on);
            // Both in-ports are tried; SwitchInByPort ignores one that has no entry.
            SwitchInByPort(kInPortTypeC, on);
            SwitchInByPort(kInPortTypeC3, on);
            break;
        default:
            break;
    }
}

void ProcInDeviceMute(AudioMsg *msg)
{
    const u32 id = Low32(msg->sdwParam1);
    // An id of the other kind is dropped without a trace line, while an input id that has no entry
    // is traced below.
    if (!IsInputId(id)) {
        return;
    }
    const DevView v = InById(id);
    if (!v.found) {
        MONIT_NULL_TRACE("AudMonitorProcInDeviceMute", "inPortCap");
        return;
    }
    const u32 mute = Low32(msg->sdwParam2);
    MONIT_LOG("set in device[%s] mute:[%u]", v.name, mute);
    (void)AudioMonSetDeviceMute(v.id, v.monitType, AUD_MONIT_DIRECT_SOURCE, mute != 0 ? 1 : 0);
}

void SetOutDeviceMute(AudioMsg *msg)
{
    const u32 id = Low32(msg->sdwParam1);
    if (!IsOutputId(id)) {
        return;
    }
    const DevView v = OutById(id);
    if (!v.found) {
        MONIT_NULL_TRACE("AudMonitSetOutDeviceMute", "outPortCap");
        return;
    }
    const u32 mute = Low32(msg->sdwParam2);
    MONIT_LOG("set in device[%s] mute:[%u]", v.name, mute);
    (void)AudioMonSetDeviceMute(v.id, v.monitType, AUD_MONIT_DIRECT_SINK, mute != 0 ? 1 : 0);
}

void SetInDeviceGain(AudioMsg *msg)
{
    const u32 id = Low32(msg->sdwParam1);
    if (!IsInputId(id)) {
        return;
    }
    const DevView v = InById(id);
    if (!v.found) {
        MONIT_NULL_TRACE("AudMonitSetInDeviceGain", "inPortCap");
        return;
    }
    // The gain is passed on as received, unlike the mute value, which is reduced to 0 or 1.
    const u32 gain = Low32(msg->sdwParam2);
    MONIT_LOG("set in device[%s] gain:[%u]", v.name, gain);
    (void)AudioMonSetDeviceGain(v.id, v.monitType, AUD_MONIT_DIRECT_SOURCE, gain);
}

void SetOutDeviceGain(AudioMsg *msg)
{
    const u32 id = Low32(msg->sdwParam1);
    if (!IsOutputId(id)) {
        return;
    }
    const u32 gain = Low32(msg->sdwParam2);
    // For id 0 the gain is only stored in the table and the library is not called; id 1 and the
    // 0xBB ids take the path further down.
    if (id == 0) {
        char name[AUD_DEV_NAME_LEN];
        {
            AudmDevCapGuard guard;
            AudOutDeviceCap *rec = AudioGetDeviceOutPort(id);
            if (rec == nullptr) {
                MONIT_NULL_TRACE("AudMonitSetOutDeviceGain", "outPortCap");
                return;
            }
            // Keeps the low byte: 0x164 is stored as 0x64, while the log line below shows the full
            // value.
            rec->caps.gainLevel = gain & 0xFFu;
            memcpy(name, rec->caps.devName, sizeof(name));
            name[sizeof(name) - 1] = '\0';
        }
        MONIT_LOG("set mainout device[%s] gain:[%u]", name, gain);
        return;
    }
    const DevView v = OutById(id);
    if (!v.found) {
        MONIT_NULL_TRACE("AudMonitSetOutDeviceGain", "outPortCap");
        return;
    }
    MONIT_LOG("set out device[%s] gain:[%u]", v.name, gain);
    (void)AudioMonSetDeviceGain(v.id, v.monitType, AUD_MONIT_DIRECT_SINK, gain);
}

// Activation goes straight to the library for most devices. An input of the ultra type has two
// users, so its value is worked out from both of their wishes.
void ActivateDevice(AudioMsg *msg)
{
    const u32 id = Low32(msg->sdwParam1);
    const u32 activate = msg->sdwParam2 != 0 ? 1 : 0;
    MONIT_LOG("activate:[%u] device:[%#x]", activate, id);
    if (IsInputId(id)) {
        const DevView v = InById(id);
        if (!v.found) {
            MONIT_NULL_TRACE("AudMonitorActivateDevice", "inPortCap");
            return;
        }
        u32 value = activate;
        if (v.monitType == MONIT_PORT_AUDIO_ULTRA) {
            // The microphone stays on while the finder or the check wants it.
            AudsUltraFindRestart();
            // The sending task tells the two users apart: the ultrasound task sets the
            // high-frequency check, other senders set the finder.
            if (msg->taskId != AUD_TASK_AUDULTRASOUND) {
                AudsUltraFindSetActive(static_cast<u8>(activate));
            } else {
                AudsUltraFindSetHighFreqCheck(static_cast<u8>(activate));
            }
            // Asked after the setter has run, so the answer includes this message. If the finder
            // sends 0 while the check is still on, value stays 1 and the microphone is not
            // switched off.
            value = AudsUltraFindMicWanted() != 0 ? 1 : 0;
        }
        (void)AudioMonActivateDevice(v.id, v.monitType, AUD_MONIT_DIRECT_SOURCE, value);
    } else if (IsOutputId(id)) {
        const DevView v = OutById(id);
        if (!v.found) {
            MONIT_NULL_TRACE("AudMonitorActivateDevice", "outPortCap");
            return;
        }
        (void)AudioMonActivateDevice(v.id, v.monitType, AUD_MONIT_DIRECT_SINK, activate);
    }
}

void ProUacStreamState(AudioMsg *msg)
{
    // Set before the early return below, so ProcOutDeviceSwitch leaves the mixer alone even when
    // this message comes before the port list.
    __atomic_store_n(&g_monitTaskInfo.uacMsgReceived, 1, __ATOMIC_RELEASE);
    (void)AudioUacMixerStop();
    // Until ProcPortListMsg has run, the pair in the message is not even read.
    if (__atomic_load_n(&g_monitTaskInfo.portListInit, __ATOMIC_ACQUIRE) == 0) {
        return;
    }
    const void *data = AudioMsgGetData(msg, sizeof(g_monitTaskInfo.streamOpen));
    if (data == nullptr) {
        MONIT_NULL_TRACE("AudMonitProUacStreamState", "streamOpen");
        return;
    }
    u32 pair[2];
    memcpy(pair, data, sizeof(pair));
    bool outChanged = false;
    // Both states are forwarded each time, index 0 to capture and index 1 to playback, but only a
    // change of index 1 leads past the loop. With {0,0} stored, {1,0} updates the input and stops
    // there; a following {1,1} also raises the output event, updates the plug and informs the 3A
    // task.
    for (u32 k = 0; k < 2; k++) {
        (void)Send(AUD_TASK_AUDCTRL, k == 0 ? AUD_TASK_AUDAI : AUD_TASK_AUDAO, MSG_UAC_STREAM_STATE, pair[k], 0);
        if (pair[k] != __atomic_load_n(&g_monitTaskInfo.streamOpen[k], __ATOMIC_ACQUIRE)) {
            MONIT_LOG("equip[%d] stream open status changed to [%d]!", static_cast<int>(k), static_cast<int>(pair[k]));
            __atomic_store_n(&g_monitTaskInfo.streamOpen[k], pair[k], __ATOMIC_RELEASE);
            outChanged = outChanged || k == 1;
        }
    }
    if (!outChanged) {
        return;
    }
    const u32 value = pair[1];
    // Reduced to 0 or 1 because the event keeps only the low byte of the value.
    AudMonitRaiseUacOutEvent(value != 0 ? 1 : 0);
    AudioUpdateOutPortPlug(kOutPortOps, value);
    // The 3A task gets the state as a data message of length 0.
    AudioMsg toMaec = {};
    toMaec.msgId = MSG_UAC_STREAM_STATE;
    toMaec.sdwParam1 = value;
    toMaec.sdwParam2 = 0;
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDMAEC, &toMaec, 1);
    MONIT_LOG("send uac stream state to Maec, ret=[%d]", static_cast<int>(ret));
}

void ProcCanonPower(AudioMsg *msg)
{
    const u32 on = msg->sdwParam1 != 0 ? 1 : 0;
    const u32 ret = AudioSetCanonPower(on);
    MONIT_LOG("audio set cannon power enable [%d]! ret = 0x%x", static_cast<int>(on), ret);
}

void ResetZeltDev(AudioMsg *msg)
{
    (void)msg;
    const u32 ret = AudioBspResetChipZelt();
    MONIT_LOG("Monitor Task Rcv Reset Zelt ret = 0x%x!", ret);
}

// The second parameter is the list's length in bytes: 12 is a list of three ports, while 10 is
// refused because it is no multiple of four.
void ProcPortListMsg(AudioMsg *msg)
{
    const u64 length = msg->sdwParam2;
    // The range test comes before the cast to u32, so a length above 32 bits is refused and not
    // cut down to a small one.
    const void *data = length > 0 && length <= UINT32_MAX ? AudioMsgGetData(msg, static_cast<u32>(length)) : nullptr;
    if (data == nullptr || length % sizeof(u32) != 0) {
        MONIT_NULL_TRACE("AudMonitorProcPortListMsg", "portList");
        return;
    }
    // Registered before the init call, so that lines the library logs while starting already reach
    // the engine's log.
    AudioDeviceMonitorRegLog(MonitorLogAdapter);
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    const u32 softType = xml != nullptr ? xml->terminal.softType : 0;
    const u32 ret = AudioDeviceMonitorInit("MONITOR_TASK", &g_audMonitorCallbacks, softType,
                                           static_cast<const u32 *>(data), static_cast<u32>(length / sizeof(u32)));
    MONIT_LOG("init monitor ret=[%d]!", static_cast<int>(ret));
    AudAiSetRestNote(AudioMonNoteCaptureRest);
    AudmUpdateInputDeviceInfo();
    // Set last: from here on ProUacStreamState acts on the stream pair, which needs the library
    // started and the tables updated.
    __atomic_store_n(&g_monitTaskInfo.portListInit, 1, __ATOMIC_RELEASE);
}

// Tells the capture or playback task about the event, and then, for soft devices only, records in
// the table whether the device is in use. The entry is found through the device id in the event's
// address field.
void OpenAioDevice(AudioMsg *msg)
{
    const void *data = AudioMsgGetData(msg, sizeof(AudioMonitorDeviceEvent));
    if (data == nullptr) {
        MONIT_NULL_TRACE("AudMonitOpenAioDevice", "info");
        return;
    }
    AudioMonitorDeviceEvent event;
    memcpy(&event, data, sizeof(event));
    // The device id comes from outside: it ends inside its field, and an
    // empty one names no soft device.
    wchar_t id[AUD_DEV_ID_LEN];
    // The copy below takes AUD_DEV_ID_LEN characters, so a shorter address field would be read
    // past its end.
    static_assert(AUD_DEV_ID_LEN <= AUD_MONIT_PCM_NAME_LEN, "the event's address holds a device id");
    memcpy(id, event.pcm.address, sizeof(id));
    id[AUD_DEV_ID_LEN - 1] = L'\0';
    // Directions 2 and 4 are output; all other values take the input path below.
    // AudMonitRaiseUacOutEvent sends 2.
    if (event.direct == 2 || event.direct == 4) {
        AudsAoCmdMonitEvent(&event);
        if (event.portType != MONIT_PORT_AUDIO_SOFT_SPK) {
            return;
        }
        DevView v;
        // With an empty id the lookup is skipped and v.found stays false, so the event ends in the
        // trace below and changes no entry.
        if (id[0] != L'\0') {
            AudmDevCapGuard guard;
            v = ViewOf(AudioGetOutCapByDeviceId(id));
        }
        if (!v.found) {
            MONIT_NULL_TRACE("AudMonitOpenAioDevice", "caps");
            return;
        }
        // The plug value of the event becomes the use state; the guard is already released at this
        // point.
        AudioUpdateOutPortUse(v.adaptId, event.insert);
        return;
    }
    AudsAiCmdMonitEvent(&event);
    if (event.portType != MONIT_PORT_AUDIO_SOFT_MIC) {
        return;
    }
    DevView v;
    if (id[0] != L'\0') {
        AudmDevCapGuard guard;
        v = ViewOf(AudioGetInCapByDeviceId(id));
    }
    if (!v.found) {
        MONIT_NULL_TRACE("AudMonitOpenAioDevice", "caps");
        return;
    }
    AudioUpdateInPortUse(v.adaptId, event.insert);
}

void DeviceCtrlEvent(AudioMsg *msg)
{
    const void *data = AudioMsgGetData(msg, sizeof(AudioMonitorCtrlRequest));
    if (data == nullptr) {
        MONIT_NULL_TRACE("AudMonitDeviceCtrlEvent", "ctlInfo");
        return;
    }
    AudioMonitorCtrlRequest request;
    // The library gets a local copy of the request, not a pointer into the message.
    memcpy(&request, data, sizeof(request));
    (void)AudioMonDevControl(&request);
}

void SetAuxResult(AudioMsg *msg)
{
    const void *data = AudioMsgGetData(msg, sizeof(AudioMonHostRecord));
    if (data == nullptr) {
        MONIT_NULL_TRACE("AudMonitSetAuxResult", "auxResult");
        return;
    }
    AudioMonHostRecord record;
    memcpy(&record, data, sizeof(record));
    AudioMonSetAuxResult(&record);
}

void SetContext(AudioMsg *msg)
{
    const void *data = AudioMsgGetData(msg, sizeof(AudioMonHostRecord));
    if (data == nullptr) {
        MONIT_NULL_TRACE("AudMonitSetContext", "context");
        return;
    }
    AudioMonHostRecord record;
    memcpy(&record, data, sizeof(record));
    AudioMonSetContext(&record);
}

void SetAioCallback(AudioMsg *msg)
{
    const u8 *data = static_cast<const u8 *>(AudioMsgGetData(msg, kAioRecordLen));
    if (data == nullptr) {
        MONIT_NULL_TRACE("AudMonitSetAioCallback", "aioCallback");
        return;
    }
    // 32 bytes less the 8 skipped leaves 24, which must be the callback's exact size; another size
    // stops the build.
    static_assert(kAioRecordSkip + sizeof(AudioMonAioCallback) == kAioRecordLen, "the record ends with the callback");
    AudioMonAioCallback callback;
    memcpy(&callback, data + kAioRecordSkip, sizeof(callback));
    // The cast keeps the low 32 bits, so on a 64-bit CPU the line shows only part of the address.
    MONIT_LOG("AudioIoCallbackInfo Monitor captureFunc addr: 0x%x",
              static_cast<u32>(reinterpret_cast<uintptr_t>(callback.pointer)));
    AudioMonSetAioCallback(&callback);
}

void SetHdmiForceOutput(AudioMsg *msg)
{
    const u32 on = msg->sdwParam1 != 0 ? 1 : 0;
    const u32 ret = AudioBspSetHdmiForceOutput(on);
    MONIT_LOG("Monitor Task set hdmi force output[%u], ret=%#x", on, ret);
}

void BspSetScoSample(AudioMsg *msg)
{
    const u32 on = msg->sdwParam1 != 0 ? 1 : 0;
    const u32 ret = AudioBspSetScoSample(on);
    MONIT_LOG("Monitor Task set bsp sco sample[%d], ret=%#x", static_cast<int>(on), ret);
}

struct CtrlRow {
    u16 msgId;
    void (*handler)(AudioMsg *msg);
};

// Searched from the top, and the first row with the message's id wins, so a second row with the
// same id would never run.
const CtrlRow g_monitorCtrlMsgProc[] = {
    {MSG_TERMINAL_TYPE, ProTerminalType},
    {MSG_IN_DEVICE_SWITCH, ProcInDeviceSwitch},
    {MSG_OUT_DEVICE_SWITCH, ProcOutDeviceSwitch},
    {MSG_IN_DEVICE_MUTE, ProcInDeviceMute},
    {MSG_ACTIVATE_DEVICE, ActivateDevice},
    {MSG_UAC_STREAM_STATE, ProUacStreamState},
    {MSG_CANON_POWER, ProcCanonPower},
    {MSG_ZELT_RESETALL, ResetZeltDev},
    {MSG_INIT_MONITOR_DEVICE_CAPS, ProcPortListMsg},
    {MSG_MONIT_EVENT_DATA, OpenAioDevice},
    {MSG_MONIT_EVENT_CTRL, DeviceCtrlEvent},
    {MSG_SET_OUT_DEVICE_MUTE, SetOutDeviceMute},
    {MSG_SET_IN_DEVICE_GAIN, SetInDeviceGain},
    {MSG_SET_OUT_DEVICE_GAIN, SetOutDeviceGain},
    {MSG_SET_AUX_RESULT, SetAuxResult},
    {MSG_SET_CONTEXT, SetContext},
    {MSG_SET_AIO_CALLBACK, SetAioCallback},
    {MSG_SET_HDMI_FORCE_OUT, SetHdmiForceOutput},
    {MSG_SCO_SAMPLE_SWITCH, BspSetScoSample},
};
// Adding or removing a row needs this number changed too, or the build fails.
static_assert(sizeof(g_monitorCtrlMsgProc) / sizeof(g_monitorCtrlMsgProc[0]) == 19, "19 control rows");

void ProCtrlMsg(AudioMsg *msg)
{
    for (const CtrlRow &row : g_monitorCtrlMsgProc) {
        if (row.msgId == msg->msgId) {
            // A row with a null handler would count as handled and pass without a trace.
            if (row.handler != nullptr) {
                row.handler(msg);
            }
            return;
        }
    }
    MONIT_TRACE(AUD_TRACE_ERROR, "[%s]UnSupport Msg, Monitor Pro Failed! MsgID[0x%x]", "AudMonitorProCtrlMsg",
                static_cast<u32>(msg->msgId));
}

/* ---- heartbeat work ---- */

void ReportTemperature()
{
    // Counted before the checks, so ticks go on while reporting is switched off; once it is
    // switched on, the first report waits for the next multiple of 60.
    const i32 tick = __atomic_add_fetch(&g_tempTick, 1, __ATOMIC_ACQ_REL);
    AudSdlocnCfg cfg;
    memset(&cfg, 0, sizeof(cfg));
    if (AudmGetSdlocnCfg(&cfg) != AUD_XML_OK || cfg.temperature == 0 || tick % static_cast<i32>(kTempEveryTicks) != 0) {
        return;
    }
    const float temp = AudioGetChipTemp();
    if (temp == kTempNone) {
        return;
    }
    // The temperature is cut to whole degrees and widened with its sign: -5.7 becomes -5 and is
    // sent as 0xFFFFFFFFFFFFFFFB, so the receiver must read it as signed.
    const u32 ret = Send(kTaskId, AUD_TASK_AUDSL, MSG_BSP_TEMP, static_cast<u64>(static_cast<i64>(static_cast<i32>(temp))), 0);
    if (ret != 0) {
        MONIT_TRACE(AUD_TRACE_ERROR, "[%s]Send Sdlocn Temp Msg Failed! rtn[0x%x]", "AudMonitorProTimer", ret);
    }
}

void ProTimer(AudioMsg *msg)
{
    if (msg->msgId != MSG_SLAVE_HEART_BEAT_TIMER) {
        MONIT_TRACE(AUD_TRACE_ERROR, "[%s]UnSupport Msg, MsgID[0x%x] ", "AudMonitorProTimer",
                    static_cast<u32>(msg->msgId));
        return;
    }
    // Sent on each slave heartbeat even when nothing changed, in addition to the push that
    // SendUacStreamState makes for an event.
    AudMonitPushUacStreamState();
    ReportTemperature();
}

}  // namespace

extern "C" {

AudMonitTaskInfo *AudGetMonitTaskInfo(void)
{
    return &g_monitTaskInfo;
}

// Gives -1 until the first heartbeat has been counted.
i32 AudMonitGetTempTick(void)
{
    return __atomic_load_n(&g_tempTick, __ATOMIC_ACQUIRE);
}

const wchar_t *AudGetUltraDeviceId(void)
{
    return AudioGeUltraDeviceId();
}

u32 AudGetDeviceSampleRate(void)
{
    return AudioGetDeviceSampleRate();
}

u32 AudGetDeviceMute(void)
{
    return AudioGetDeviceMute();
}

void AudMonitPushUacStreamState(void)
{
    // A CPU for which both checks hold sends nothing.
    if (AudIsCodecCpu() != 0 && AudIs3ACpu() != 0) {
        return;
    }
    // Two separate loads, so the pair is not one snapshot: if a stream changes in between, a later
    // push brings the new value.
    u32 pair[2] = {__atomic_load_n(&g_monitTaskInfo.streamOpen[0], __ATOMIC_ACQUIRE),
                   __atomic_load_n(&g_monitTaskInfo.streamOpen[1], __ATOMIC_ACQUIRE)};
    // The receiver's process name ends inside its field.
    char process[AUDS_OPS_NAME_LEN];
    memset(process, 0, sizeof(process));
    const AudsOpsUacInfo *ops = AudGetsOpsUacInfo();
    if (ops != nullptr) {
        // One byte less than the zeroed buffer is copied, which leaves the terminator in place.
        // Without UAC information the name stays empty.
        memcpy(process, ops->uacRcvName, sizeof(process) - 1);
    }
    AudioMsg msg = {};
    msg.msgId = MSG_UAC_STREAM_STATE;
    msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(pair));
    msg.sdwParam2 = sizeof(pair);
    const u32 ret = AudSendDataToTagerCpuMsg(AudsGetCodecCpuID(), kTaskId, kTaskId, process, &msg);
    if (ret != 0) {
        MONIT_LOG("audio Monitor send uac stream state failed, ret[%d]", static_cast<int>(ret));
    }
}

// Parses the block and picks the handler group by the sending task. A parse error is returned as
// it is; an unknown sender or message id is only traced, and the result is still 0.
u32 AudMonitorMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        MONIT_NULL_TRACE("AudMonitorMsgHandler", "osMsg");
        return 1;
    }
    AudioMsg msg = {};
    const u32 ret = AudioParseOsMsgBlockSafely(osMsg, &msg);
    if (ret != 0) {
        return ret;
    }
    // A synchronous request is acknowledged with 0 once it parses, and no handler runs for it.
    if (osMsg->kind == OS_MSG_KIND_SYN_REQ) {
        return 0;
    }
    switch (msg.taskId) {
        case AUD_TASK_AUDCTRL:
        case AUD_TASK_AUDAO:
        case AUD_TASK_MSC:
        case AUD_TASK_AUDMONIT:
        case AUD_TASK_AUDULTRASOUND:
            ProCtrlMsg(&msg);
            break;
        case AUD_TASK_AUDTIMER:
            ProTimer(&msg);
            break;
        default:
            MONIT_TRACE(AUD_TRACE_INFO, "[%s]error msg. udwTaskID[%u] uwMsgID[%u].", "AudMonitorMsgHandler",
                        msg.taskId, static_cast<u32>(msg.msgId));
            break;
    }
    return 0;
}

void *AudMonitorTaskEntry(void *arg)
{
    (void)arg;
    const char *name = AudGetTaskName(kTaskId);
    MONIT_TRACE(AUD_TRACE_INFO, "[%s]MonitorTaskEntry Start OK!", "AudMonitorTaskEntry");
    // The control task comes first: until it is initialised, this task neither reports itself
    // ready nor takes messages.
    AudWaitForCtrlTskInitOk(name);
    (void)OsPthreadSetName(name);
    // Both flags are raised before the loop is entered, because the call below returns only when
    // the loop has ended.
    AudsSetTaskInitOk(kTaskId, 1);
    AudsSetTaskLoopRun(kTaskId, 1);
    MONIT_LOG("Monitor ENTER MSG HANDEL LOOP.");
    const u32 ret = OsMsgTaskRoutineByName(name);
    if (ret != 0) {
        MONIT_TRACE(AUD_TRACE_ERROR, "[%s]MsgTaskRoutineByName Failed !! ret = 0x%x", "AudMonitorTaskEntry", ret);
    }
    AudsSetTaskLoopRun(kTaskId, 0);
    MONIT_LOG("audio destroy moniyot module.");
    // Cleared before the library is shut down, so that the capture side no longer calls
    // AudioMonNoteCaptureRest once the library is gone.
    AudAiSetRestNote(nullptr);
    (void)AudioDeviceMonitorDeInit();
    MONIT_LOG("Monitor SysNotifyTask finished!");
    return nullptr;
}

}  // extern "C"
