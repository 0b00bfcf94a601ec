/*
 * The device monitor library's eight callbacks and the soft device table:
 * the sound server's sources and sinks as soft microphones and
 * loudspeakers in the engine's device tables, with notices to the master
 * control task; device events and control requests become engine messages.
 * Everything here runs on the library's threads. Records from the library
 * are outside input: names and ids are taken only when they end inside
 * their fields.
 */
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "aud_dev_table.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_xml_cfg.h"
#include "auds_dev_monitor_internal.h"
#include "auds_dev_monitor_task.h"

namespace {

// Keeps the engine's device tables in step with the monitor library's records and turns its events
// into engine messages. A record callback copies the id and name out with TextOf, then finds,
// builds or changes a table entry under AudmDevCapGuard. Messages are sent after the guard's scope
// has ended, so what they need (port number, name, old mute) is copied out first. Entries are
// found again by device id, while notices to the master carry the port number. Device events take
// another path: stream states go into the monitor task's shared streamOpen pair and are pushed on,
// and other events are sent as messages.
constexpr u32 kInPortDovi = 59;
constexpr u32 kPortAiUac = 8;
constexpr u32 kPortAoUac = 15;
constexpr u32 kDirectOut = 2;
constexpr u32 kStateActive = 1;
constexpr u32 kInFlagWords = 6;
constexpr u32 kOutChannels = 2;
constexpr u32 kPrintTextLen = 1024;
constexpr size_t kFormFactorOffset = 1816;
const char kDoviSpeaker[] = "NuviSpeakerphone(App)";

// Port numbers count upward from the base and are not given back when a device is removed, so a
// device that goes and returns gets a new number. Atomic because the callbacks run on the
// library's threads.
std::atomic<u32> g_nextInId{AUD_MONIT_IN_ID_BASE};
std::atomic<u32> g_nextOutId{AUD_MONIT_OUT_ID_BASE};

/* ---- the library's record ---- */

// The form factor sits in the record's second reserved block.
u32 FormFactorOf(const AudioMonitorDeviceRecord *dev)
{
    // Ties the fixed offset to the struct: if the record's layout shifts, the build stops instead
    // of the form factor being read from other bytes.
    static_assert(offsetof(AudioMonitorDeviceRecord, reserved2) + 2 == kFormFactorOffset, "form factor at 1816");
    u32 value = 0;
    // Copied byte by byte, because the value lies inside a reserved block and has no u32 member of
    // its own to read through.
    memcpy(&value, reinterpret_cast<const u8 *>(dev) + kFormFactorOffset, sizeof(value));
    return value;
}

// The record's id and name, when each ends inside its field (an empty id
// is none: the configured entries have empty ids).
struct DevText {
    // Stays false for an empty id and for one with no terminator in its field; id is then all
    // zeros.
    bool idOk = false;
    // An empty name still counts as ok; only a missing terminator leaves this false.
    bool nameOk = false;
    wchar_t id[AUD_MONIT_DEVICE_ID_LEN] = {};
    char name[AUD_MONIT_NAME_LEN] = {};
};

// Copies only texts shorter than their fields into arrays that start zeroed, so at least one zero
// always follows the copied characters and no terminator has to be written. The result does not
// point into the record.
DevText TextOf(const AudioMonitorDeviceRecord *dev)
{
    DevText t;
    const size_t idLen = wcsnlen(dev->deviceId, AUD_MONIT_DEVICE_ID_LEN);
    // wcsnlen gives the field size when it finds no terminator, so the upper bound rejects an
    // unterminated id and the lower bound an empty one.
    if (idLen > 0 && idLen < AUD_MONIT_DEVICE_ID_LEN) {
        wmemcpy(t.id, dev->deviceId, idLen);
        t.idOk = true;
    }
    const size_t nameLen = strnlen(dev->friendlyName, AUD_MONIT_NAME_LEN);
    if (nameLen < AUD_MONIT_NAME_LEN) {
        memcpy(t.name, dev->friendlyName, nameLen);
        t.nameOk = true;
    }
    return t;
}

// For a device outside the tables: true when rate is not the last one seen
// for its id and name. Bounded: forgets all past 64 devices.
bool RateIsNew(const DevText &text, u32 rate)
{
    // Kept to the process's end: a monitor callback may come during exit.
    static std::mutex *lock = new std::mutex;
    static auto *last = new std::map<std::pair<std::wstring, std::string>, u32>;
    std::lock_guard<std::mutex> hold(*lock);
    // Tested before the lookup: with 64 keys held, the next call starts from an empty map and its
    // rate counts as new.
    if (last->size() >= 64) {
        last->clear();
    }
    // An unusable id or name is empty here, so devices without a usable id are told apart by name
    // alone.
    const auto key = std::make_pair(std::wstring(text.id), std::string(text.name));
    const auto it = last->find(key);
    if (it != last->end() && it->second == rate) {
        return false;
    }
    (*last)[key] = rate;
    return true;
}

// Volume level 0.0..1.0 as a percentage byte; anything else is clipped.
u8 VolumePercent(float level)
{
    // Written as a negated comparison so that NaN, for which each comparison is false, also ends
    // up as 0.
    if (!(level > 0.0f)) {
        return 0;
    }
    if (level >= 1.0f) {
        return 100;
    }
    // The cast drops the fraction: 0.5 gives 50 and 0.996 gives 99.
    return static_cast<u8>(level * 100.0f);
}

// For %s arguments, where a null pointer would be undefined behaviour.
const char *OrEmpty(const char *text)
{
    return text != nullptr ? text : "";
}

/* ---- the engine's tables ---- */

bool IsPontivar()
{
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    // Without a loaded configuration the answer is false, so inactive devices are kept out of the
    // tables.
    return xml != nullptr && xml->terminal.isPontivar != 0;
}

// Whether the engine's name holds the text (both end inside their fields).
bool NameHolds(const char *name, const char *text)
{
    // strstr reads up to a terminator, so a table name that has none inside its field is treated
    // as holding nothing.
    if (memchr(name, '\0', AUD_DEV_NAME_LEN) == nullptr) {
        return false;
    }
    return strstr(name, text) != nullptr;
}

// Counts by substring, not equality, so names that already carry a suffix are included: with "Mic"
// and "Mic - 1" listed, a new "Mic" counts 2 and UniqueName makes it "Mic - 2". An empty text is
// found in each terminated name. The list is the live table, so the caller must hold the guard.
template <typename Rec>
u32 CountNamesHolding(Rec **list, u32 count, const char *text)
{
    u32 n = 0;
    for (u32 i = 0; i < count; i++) {
        n += NameHolds(list[i]->caps.devName, text) ? 1 : 0;
    }
    return n;
}

// The new name: the friendly name, with " - n" when n names hold it.
// False when the suffix does not fit (the name stays as it is).
bool UniqueName(char *name, u32 holding)
{
    if (holding == 0) {
        return true;
    }
    // Formatted into a second buffer because snprintf must not read from the array it writes to.
    char text[AUD_DEV_NAME_LEN];
    const int n = snprintf(text, sizeof(text), "%s - %u", name, holding);
    // snprintf returns the length it wanted to write; a value at or above the buffer size means
    // the text was cut, and a cut suffix could make two names equal.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(text)) {
        return false;
    }
    // One byte more than the length, so the terminator is copied too.
    memcpy(name, text, static_cast<size_t>(n) + 1);
    return true;
}

/* ---- notices to the master ---- */

void NotifyMaster(u16 msgId, u32 number)
{
    // Number and zero travel as plain values: the last argument of the transfer is 0, unlike in
    // NotifyListChange, which sends a block of data.
    AudioMsg msg = {};
    msg.msgId = msgId;
    msg.sdwParam1 = number;
    msg.sdwParam2 = 0;
    (void)AudsTransferMsg2DstCpu(AudMsgMasterCpu(), AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, &msg, 0);
}

void NotifyListChange(bool input, bool added, u32 number)
{
    // Layout the receiver has to match: byte 0 is 1 for an input, byte 1 is 1 for added and 0 for
    // removed, bytes 2 and 3 are zero, and bytes 4 to 7 hold the port number in the CPU's own byte
    // order.
    u8 data[8] = {static_cast<u8>(input ? 1 : 0), static_cast<u8>(added ? 1 : 0), 0, 0};
    memcpy(data + 4, &number, sizeof(number));
    AudioMsg msg = {};
    msg.msgId = MSG_SYS_DEV_LITS_CHANGE;
    // For a data message the first parameter is the block's address and the second its length in
    // bytes, 8 here; the last argument of the transfer is then 1.
    msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(data));
    msg.sdwParam2 = sizeof(data);
    (void)AudsTransferMsg2DstCpu(AudMsgMasterCpu(), AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, &msg, 1);
}

/* ---- adding and removing ---- */

// Fills the fields an input and an output entry share; false (logged)
// when the device is left out.
template <typename Rec>
bool StartEntry(Rec *rec, const AudioMonitorDeviceRecord *dev, const DevText &text, u32 port, u32 monitType,
                const char *idErr)
{
    rec->adaptId = port;
    rec->monitType = monitType;
    rec->state.active = dev->active == kStateActive ? 1 : 0;
    rec->state.sampleRate = dev->rate;
    // An inactive device gets no entry here. AudMonitDeviceStateCallback adds it later, when the
    // library reports it active. With isPontivar set, inactive devices are listed as well.
    if (!IsPontivar() && rec->state.active == 0) {
        MONIT_LOG("device:%s not active.", text.nameOk ? text.name : "");
        return false;
    }
    // An entry without an id could not be found again: removal, default, volume, state and rate
    // changes all look it up by device id.
    if (!text.idOk) {
        MONIT_LOG_ERR("%s", idErr);
        return false;
    }
    static_assert(AUD_MONIT_DEVICE_ID_LEN <= AUD_DEV_ID_LEN, "a library id fits the table's");
    // Takes the whole library field, zero tail included, so the terminator comes along; the
    // assertion above keeps the copy inside the table's field.
    wmemcpy(rec->deviceId, text.id, AUD_MONIT_DEVICE_ID_LEN);
    return true;
}

// Called once name and number are settled. The name must span a full AUD_DEV_NAME_LEN array,
// because that many bytes are copied whatever its length.
template <typename Rec>
void FinishEntry(Rec *rec, const AudioMonitorDeviceRecord *dev, const char *name, u32 number)
{
    memcpy(rec->caps.devName, name, AUD_DEV_NAME_LEN);
    rec->caps.portId = number;
    rec->caps.isDefault = dev->isDefault != 0 ? 1 : 0;
    // Plugged and not in use.
    rec->caps.connect = 1;
    rec->caps.reserved = 0;
    rec->state.plug = 1;
    rec->state.use = 0;
    rec->caps.isMute = dev->mute != 0 ? 1 : 0;
    rec->caps.gainLevel = VolumePercent(dev->volume);
}

// Rejects what can be rejected before taking the guard. Counting the names, reading the number and
// adding the entry then happen under one guard, so the table cannot change between the count and
// the add; logging and notices follow with the guard released.
void AddInDevice(const AudioMonitorDeviceRecord *dev)
{
    // The nothrow form turns a failed allocation into a null pointer and a dropped device, instead
    // of an exception passing through the library's callback. The unique_ptr frees the entry on
    // each return path.
    std::unique_ptr<AudInDeviceCap> entry(new (std::nothrow) AudInDeviceCap());
    if (entry == nullptr) {
        MONIT_LOG_ERR("no memory for a device entry");
        return;
    }
    AudInDeviceCap &rec = *entry;
    const DevText text = TextOf(dev);
    if (!StartEntry(&rec, dev, text, AUD_MONIT_INPORT_SOFT_MIC, MONIT_PORT_AUDIO_SOFT_MIC, "set in deviceid err")) {
        return;
    }
    if (!text.nameOk) {
        MONIT_LOG_ERR("set in device name err");
        return;
    }
    char name[AUD_DEV_NAME_LEN];
    memcpy(name, text.name, sizeof(name));
    u32 number = 0;
    bool added = false;
    {
        AudmDevCapGuard guard;
        u32 count = 0;
        AudInDeviceCap **list = AudmGetInDeviceCapacitys(&count);
        // A suffix that does not fit is only logged: the device is still added, under its plain
        // name.
        if (!UniqueName(name, CountNamesHolding(list, count, text.name))) {
            MONIT_LOG_ERR("rename friendlyName err!");
        }
        number = g_nextInId.load();
        rec.caps.dev = AudIMMTypeToAudInputDev(FormFactorOf(dev));
        FinishEntry(&rec, dev, name, number);
        rec.caps.phyJack = 1;
        rec.caps.plugDetect = 1;
        rec.caps.gainCtrl = 1;
        rec.caps.enableCtrl = 1;
        rec.caps.volDisplay = 1;
        rec.caps.subCount = 1;
        static_assert(kInFlagWords == 6, "six flag words end with the channel count");
        rec.caps.subIds[0] = 0;
        rec.sub[0].subDev = 0;
        rec.sub[0].equipId = AUD_MONIT_EQUIP_SOFT_MIC;
        memcpy(rec.sub[0].subDevName, name, sizeof(rec.sub[0].subDevName));
        // The add's result is the table's count afterwards; if it is not above the count read
        // under this same guard, the entry was not taken.
        added = AudmAddInDeviceCapacity(&rec) > count;
    }
    if (!added) {
        MONIT_LOG_ERR("add in device[%s] failed: the input table is full", name);
        return;
    }
    // Raised only after a successful add, so a refused device uses up no number.
    g_nextInId.fetch_add(1);
    // The master gets two messages for one new device: the list change as data, then the device
    // event with the bare number.
    NotifyListChange(true, true, number);
    NotifyMaster(MSG_SYS_INPUT_DEV_EVENT, number);
    MONIT_LOG("addMic:{protId:%#x, name: %s, isdefault:%u}", number, name, static_cast<u32>(rec.caps.isDefault));
}

// Same order of steps as AddInDevice, but with the output table and counter, and with two
// sub-devices that share the device's name.
void AddOutDevice(const AudioMonitorDeviceRecord *dev)
{
    std::unique_ptr<AudOutDeviceCap> entry(new (std::nothrow) AudOutDeviceCap());
    if (entry == nullptr) {
        MONIT_LOG_ERR("no memory for a device entry");
        return;
    }
    AudOutDeviceCap &rec = *entry;
    const DevText text = TextOf(dev);
    if (!StartEntry(&rec, dev, text, AUD_MONIT_OUTPORT_SOFT_SPK, MONIT_PORT_AUDIO_SOFT_SPK, "set out deviceid err")) {
        return;
    }
    if (!text.nameOk) {
        MONIT_LOG_ERR("set out device name err");
        return;
    }
    char name[AUD_DEV_NAME_LEN];
    memcpy(name, text.name, sizeof(name));
    u32 number = 0;
    bool added = false;
    {
        AudmDevCapGuard guard;
        u32 count = 0;
        AudOutDeviceCap **list = AudmGetOutDeviceCapacitys(&count);
        if (!UniqueName(name, CountNamesHolding(list, count, text.name))) {
            MONIT_LOG_ERR("rename friendlyName err!");
        }
        number = g_nextOutId.load();
        rec.caps.dev = AudIMMTypeToAudOutputDev(FormFactorOf(dev));
        FinishEntry(&rec, dev, name, number);
        rec.caps.phyJack = 1;
        rec.caps.subCount = kOutChannels;
        rec.caps.plugDetect = 1;
        for (u32 k = 0; k < kOutChannels; k++) {
            rec.caps.subIds[k] = k;
            rec.sub[k].subDev = k;
            // Channel 0 gets the SPK_L id and channel 1 the id after it, so the two equipment ids
            // must stay next to each other.
            rec.sub[k].equipId = AUD_MONIT_EQUIP_SOFT_SPK_L + k;
            memcpy(rec.sub[k].subDevName, name, sizeof(rec.sub[k].subDevName));
        }
        added = AudmAddOutDeviceCapacity(&rec) > count;
    }
    if (!added) {
        MONIT_LOG_ERR("add out device[%s] failed: the output table is full", name);
        return;
    }
    g_nextOutId.fetch_add(1);
    NotifyListChange(false, true, number);
    NotifyMaster(MSG_SYS_OUTPUT_DEV_EVENT, number);
    MONIT_LOG("addSPK:{protId:%#x, name: %s, isdefault:%u}", number, name, static_cast<u32>(rec.caps.isDefault));
}

// A record whose direction is neither source nor sink is dropped without a log line.
void AddDevice(const AudioMonitorDeviceRecord *dev)
{
    if (dev->direction == AUD_MONIT_DIRECT_SOURCE) {
        AddInDevice(dev);
    } else if (dev->direction == AUD_MONIT_DIRECT_SINK) {
        AddOutDevice(dev);
    }
}

// Looks the entry up by device id and deletes it by port number. Also called by
// AudMonitDeviceStateCallback when a listed device turns inactive, so it must be entered with the
// guard free.
void DelDevice(const AudioMonitorDeviceRecord *dev)
{
    const DevText text = TextOf(dev);
    if (!text.idOk) {
        return;
    }
    const bool input = dev->direction == AUD_MONIT_DIRECT_SOURCE;
    if (!input && dev->direction != AUD_MONIT_DIRECT_SINK) {
        return;
    }
    u32 number = 0;
    char name[AUD_DEV_NAME_LEN];
    {
        AudmDevCapGuard guard;
        const AudInDeviceCap *in = input ? AudioGetInCapByDeviceId(text.id) : nullptr;
        const AudOutDeviceCap *out = input ? nullptr : AudioGetOutCapByDeviceId(text.id);
        // Not an error: an inactive device may never have been listed, and its removal then needs
        // no notice.
        if (in == nullptr && out == nullptr) {
            return;
        }
        // Number and name are copied before the delete below, since the entry must not be read
        // after it; the log line and both notices use the copies.
        number = in != nullptr ? in->caps.portId : out->caps.portId;
        memcpy(name, in != nullptr ? in->caps.devName : out->caps.devName, sizeof(name));
        name[sizeof(name) - 1] = '\0';
        if (input) {
            (void)AudmDeleteInDeviceCapacity(number);
        } else {
            (void)AudmDeleteOutDeviceCapacity(number);
        }
    }
    MONIT_LOG(input ? "audio del in device[%s:%#x]." : "audio del out device[%s:%#x].", name, number);
    NotifyListChange(input, false, number);
    NotifyMaster(input ? MSG_SYS_INPUT_DEV_EVENT : MSG_SYS_OUTPUT_DEV_EVENT, number);
}

/* ---- the other record callbacks ---- */

// A null id matches no entry.
template <typename Rec>
bool SetDefaults(Rec **list, u32 count, const wchar_t *id, u32 *number)
{
    // Entries that do not match lose their default flag during the scan, and the match gets it
    // afterwards. With a null or unknown id the table is left without a default and the result is
    // false, so no notice follows.
    Rec *match = nullptr;
    for (u32 i = 0; i < count; i++) {
        if (id == nullptr || wcsncmp(list[i]->deviceId, id, AUD_DEV_ID_LEN) != 0) {
            list[i]->caps.isDefault = 0;
        } else {
            match = list[i];
        }
    }
    if (match == nullptr) {
        return false;
    }
    match->caps.isDefault = 1;
    *number = match->caps.portId;
    return true;
}

// The application's speakerphone loudspeaker mutes the DOVI input with it.
void SyncDoviSpkMute(const char *name, u8 newMute, u8 storedMute)
{
    // Old and new mute decide: 0 to 0 (a plain volume change) sends nothing, 0 to 1 sends 1, 1 to
    // 0 sends 0, and 1 to 1 sends 1 again. The caller must therefore read the stored mute before
    // overwriting it.
    if (strstr(name, kDoviSpeaker) == nullptr || (newMute == 0 && storedMute == 0)) {
        return;
    }
    u32 number = 0;
    {
        AudmDevCapGuard guard;
        const AudInDeviceCap *dovi = AudioGetInCapacityByInPort(kInPortDovi);
        if (dovi == nullptr) {
            return;
        }
        number = dovi->caps.portId;
    }
    AudioMsg msg = {};
    msg.msgId = MSG_IN_DEVICE_MUTE;
    msg.sdwParam1 = number;
    msg.sdwParam2 = newMute;
    (void)AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, &msg, 0);
    MONIT_LOG("dovi spk mute change. set byom mute:%u", static_cast<u32>(newMute));
}

// Index 0 of the pair is the input stream and index 1 the output stream. Another port type changes
// neither, but the push still goes out. The release stores pair with the acquire loads in
// AudMonitPushUacStreamState.
void SendUacStreamState(const AudioMonitorDeviceEvent *info)
{
    AudMonitTaskInfo *task = AudGetMonitTaskInfo();
    if (info->portType == kPortAoUac) {
        __atomic_store_n(&task->streamOpen[1], static_cast<u32>(info->streamState), __ATOMIC_RELEASE);
    } else if (info->portType == kPortAiUac) {
        __atomic_store_n(&task->streamOpen[0], static_cast<u32>(info->streamState), __ATOMIC_RELEASE);
    }
    AudMonitPushUacStreamState();
}

void SetSystemSpeakMuteStatus(const AudioMonitorDeviceEvent *info)
{
    MONIT_LOG("audio Monitor portId[%s] set system speak mute status[%u]", OrEmpty(MonitPortTypeName(info->portType)),
              static_cast<u32>(info->insert));
    AudioMsg msg = {};
    msg.msgId = MSG_SYS_SET_SPEAKER_MUTE;
    // In this event type the insert field carries the mute status, not a plug state.
    msg.sdwParam1 = info->insert;
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, &msg, 0);
    if (ret != 0) {
        MONIT_TRACE(AUD_TRACE_ERROR, "[%s]Send AudDeviceInfo Msg Failed! rtn[0x%x]", "AudSetSystemSpeakMuteStatus", ret);
    }
}

}  // namespace

extern "C" {

// ProcPortListMsg hands this table to the library. The initialisers go by position, and six of the
// callbacks share one signature, so swapping two of those would still compile and send records to
// the wrong one.
const AudMonitorCallbacks g_audMonitorCallbacks = {
    AudMonitDevEventCallback,      AudMonitDevCtrlCallback,      AudMonitDeviceAddCallback,
    AudMonitDeviceDelCallback,     AudMonitDefaultChangeCallback, AudMonitVolumeChangeCallback,
    AudMonitDeviceStateCallback,   AudMonitSampleRateCallback,
};

// Form factors without a case, 2 and 0 among them, count as a soft microphone. The numbers are not
// those of the output mapping: type C is 4 here and 5 there.
u32 AudIMMTypeToAudInputDev(u32 formFactor)
{
    switch (formFactor) {
        case 1:
            return AUD_MONIT_IN_DEV_INNER_MIC;
        case 4:
            return AUD_MONIT_IN_DEV_TYPEC;
        case 6:
            return AUD_MONIT_IN_DEV_BUTT;
        default:
            return AUD_MONIT_IN_DEV_SOFT_MIC;
    }
}

// Form factors without a case, 0 included, count as a soft loudspeaker.
u32 AudIMMTypeToAudOutputDev(u32 formFactor)
{
    switch (formFactor) {
        case 2:
            return AUD_MONIT_OUT_DEV_INNER_SPK;
        case 5:
            return AUD_MONIT_OUT_DEV_TYPEC;
        case 3:
            return 11;
        case 7:
            return 12;
        default:
            return AUD_MONIT_OUT_DEV_SOFT_SPK;
    }
}

void AudMonitPrintfDeviceInfo(const char *tag, const AudioMonitorDeviceEvent *info)
{
    if (tag == nullptr || info == nullptr) {
        return;
    }
    AudStrBuff *text = AudStrBuffCreate(kPrintTextLen);
    // Only the printout is lost here; AudMonitDevEventCallback goes on with the event.
    if (text == nullptr) {
        return;
    }
    AudStrBuffAppend(text,
                     "eventType:[%u] %s, portType:%s, cardId = %d, deviceId = %d, direct = %d, insert = %d, "
                     "hasRate = %d, streamState = %d",
                     info->eventType, OrEmpty(MonitEventTypeName(info->eventType)),
                     OrEmpty(MonitPortTypeName(info->portType)), static_cast<int>(info->cardId),
                     static_cast<int>(info->deviceId), static_cast<int>(info->direct), static_cast<int>(info->insert),
                     static_cast<int>(info->hasRate), static_cast<int>(info->streamState));
    const AudioMonitorPcmConfig &pcm = info->pcm;
    AudStrBuffAppend(text,
                     "pcmConfig : {card : %d, device : %d, direct : %d, channels : %d, rate : %d, period_size : %d, "
                     "period_count : %d, format : %d}",
                     static_cast<int>(pcm.cardId), static_cast<int>(pcm.deviceId), static_cast<int>(pcm.direction),
                     static_cast<int>(pcm.channels), static_cast<int>(pcm.rate), static_cast<int>(pcm.periodSize),
                     static_cast<int>(pcm.periodCount), static_cast<int>(pcm.format));
    // The finished text is an argument, not the format, so a percent sign in it is not read as a
    // conversion.
    AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, "[%s] %s", tag, AudStrBufStr(text));
    AudStrBuffDestroy(text);
}

// Stream state and mute events are dealt with here and return. The rest are sent whole as a data
// message, whose id OpenAioDevice handles in the monitor task. AudMonitRaiseUacOutEvent also calls
// this, so it does not run on the library's threads alone.
void AudMonitDevEventCallback(AudioMonitorDeviceEvent *info)
{
    if (info == nullptr) {
        MONIT_NULL_TRACE("AudMonitDevEventCallback", "info");
        return;
    }
    AudMonitPrintfDeviceInfo("MONIT", info);
    switch (info->eventType) {
        case AUD_MONIT_EVENT_UAC_STREAM_STATE:
            SendUacStreamState(info);
            return;
        case AUD_MONIT_EVENT_SET_MUTE:
            SetSystemSpeakMuteStatus(info);
            return;
        default:
            break;
    }
    AudioMsg msg = {};
    msg.msgId = MSG_MONIT_EVENT_DATA;
    msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(info));
    msg.sdwParam2 = sizeof(*info);
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, &msg, 1);
    if (ret != 0) {
        MONIT_TRACE(AUD_TRACE_ERROR, "[%s]Send AudDeviceInfo Msg Failed! rtn[0x%x]", "AudMonitDevEventCallback", ret);
    }
}

// Queues the request to the monitor task, where DeviceCtrlEvent passes it to AudioMonDevControl;
// the control call thus does not run inside this callback.
void AudMonitDevCtrlCallback(AudioMonitorCtrlRequest *devCtrl)
{
    if (devCtrl == nullptr) {
        MONIT_NULL_TRACE("AudMonitDevCtrlCallback", "devCtrl");
        return;
    }
    AudioMsg msg = {};
    msg.msgId = MSG_MONIT_EVENT_CTRL;
    msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(devCtrl));
    msg.sdwParam2 = sizeof(*devCtrl);
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDMONIT, AUD_TASK_AUDMONIT, &msg, 1);
    if (ret != 0) {
        MONIT_TRACE(AUD_TRACE_ERROR, "[%s]Send AudDevicCtrl Msg Failed! rtn[0x%x]", "AudMonitDevCtrlCallback", ret);
    }
}

void AudMonitDeviceAddCallback(AudioMonitorDeviceRecord *dev)
{
    if (dev == nullptr) {
        MONIT_NULL_TRACE("AudMonitDeviceAddCallback", "dev");
        return;
    }
    AddDevice(dev);
}

void AudMonitDeviceDelCallback(AudioMonitorDeviceRecord *dev)
{
    if (dev == nullptr) {
        MONIT_NULL_TRACE("AudMonitDeviceDelCallback", "dev");
        return;
    }
    DelDevice(dev);
}

void AudMonitDefaultChangeCallback(AudioMonitorDeviceRecord *dev)
{
    if (dev == nullptr) {
        MONIT_NULL_TRACE("AudMonitDefaultChangeCallback", "dev");
        return;
    }
    const bool input = dev->direction == AUD_MONIT_DIRECT_SOURCE;
    if (!input && dev->direction != AUD_MONIT_DIRECT_SINK) {
        return;
    }
    const DevText text = TextOf(dev);
    MONIT_LOG(input ? "Aud In DefaultChange.Current Default Device:%s" : "Aud Out DefaultChange.Current Default Device:%s",
              text.nameOk ? text.name : "");
    // An unusable id becomes null, which makes SetDefaults clear the flag on all entries of that
    // direction.
    const wchar_t *id = text.idOk ? text.id : nullptr;
    u32 number = 0;
    bool found = false;
    {
        AudmDevCapGuard guard;
        u32 count = 0;
        if (input) {
            AudInDeviceCap **list = AudmGetInDeviceCapacitys(&count);
            found = SetDefaults(list, count, id, &number);
        } else {
            AudOutDeviceCap **list = AudmGetOutDeviceCapacitys(&count);
            found = SetDefaults(list, count, id, &number);
        }
    }
    if (found) {
        NotifyMaster(input ? MSG_SYS_EVENT_IN_DEVICE_DEFAULT_CHANGE : MSG_SYS_EVENT_OUT_DEVICE_DEFAULT_CHANGE, number);
    }
}

// A source record is handled under a single guard. For other directions the entry is visited
// twice: first to read name and old mute, then, after SyncDoviSpkMute, to store the new values.
void AudMonitVolumeChangeCallback(AudioMonitorDeviceRecord *dev)
{
    if (dev == nullptr) {
        MONIT_NULL_TRACE("AudMonitVolumeChangeCallback", "dev");
        return;
    }
    const DevText text = TextOf(dev);
    MONIT_LOG("AudDeviceVolumeChange:%s, isActive:%s, direct:%s, volLevel:%.2f, isMuted:%u", text.nameOk ? text.name : "",
              dev->active == kStateActive ? "STATE_ACTIVE" : "STATE_DISABLED",
              dev->direction == AUD_MONIT_DIRECT_SOURCE ? "mic" : "spk",
              std::isfinite(dev->volume) ? static_cast<double>(dev->volume) : 0.0, static_cast<u32>(dev->mute));
    if (!text.idOk) {
        return;
    }
    const u8 mute = dev->mute != 0 ? 1 : 0;
    const u8 volume = VolumePercent(dev->volume);
    if (dev->direction == AUD_MONIT_DIRECT_SOURCE) {
        u32 number = 0;
        {
            AudmDevCapGuard guard;
            AudInDeviceCap *rec = AudioGetInCapByDeviceId(text.id);
            if (rec == nullptr) {
                return;
            }
            rec->caps.isMute = mute;
            rec->caps.gainLevel = volume;
            number = rec->caps.portId;
        }
        NotifyMaster(MSG_SYS_IN_DEV_GAIN_CHANGE, number);
        return;
    }
    char name[AUD_DEV_NAME_LEN];
    u8 stored = 0;
    {
        AudmDevCapGuard guard;
        const AudOutDeviceCap *rec = AudioGetOutCapByDeviceId(text.id);
        if (rec == nullptr) {
            return;
        }
        memcpy(name, rec->caps.devName, sizeof(name));
        name[sizeof(name) - 1] = '\0';
        // Kept before the second block overwrites it, because SyncDoviSpkMute compares the old
        // mute with the new one.
        stored = rec->caps.isMute;
    }
    // Stands between the two guarded blocks because it takes the table guard itself.
    SyncDoviSpkMute(name, mute, stored);
    u32 number = 0;
    {
        AudmDevCapGuard guard;
        // Looked up afresh, since the device may have been removed while the guard was free; the
        // earlier pointer must not be used.
        AudOutDeviceCap *rec = AudioGetOutCapByDeviceId(text.id);
        if (rec == nullptr) {
            return;
        }
        rec->caps.isMute = mute;
        rec->caps.gainLevel = volume;
        number = rec->caps.portId;
    }
    NotifyMaster(MSG_SYS_OUT_DEV_GAIN_CHANGE, number);
}

// Stores the new state first, then adjusts the list: listed and inactive is removed, unlisted and
// active is added, and the other two cases change nothing more. The flag exists carries the
// lookup's result out of the guarded block, as DelDevice and AddDevice take the guard themselves.
void AudMonitDeviceStateCallback(AudioMonitorDeviceRecord *dev)
{
    if (dev == nullptr) {
        MONIT_NULL_TRACE("AudMonitDeviceStateCallback", "dev");
        return;
    }
    const bool active = dev->active == kStateActive;
    const DevText text = TextOf(dev);
    if (!text.idOk) {
        return;
    }
    bool exists = false;
    {
        AudmDevCapGuard guard;
        if (dev->direction == AUD_MONIT_DIRECT_SOURCE) {
            AudInDeviceCap *rec = AudioGetInCapByDeviceId(text.id);
            if (rec != nullptr) {
                rec->state.active = active ? 1 : 0;
                exists = true;
            }
        } else if (dev->direction == AUD_MONIT_DIRECT_SINK) {
            AudOutDeviceCap *rec = AudioGetOutCapByDeviceId(text.id);
            if (rec != nullptr) {
                rec->state.active = active ? 1 : 0;
                exists = true;
            }
        }
    }
    // Here inactive devices stay listed, so the stored flag is all that changes.
    if (IsPontivar()) {
        return;
    }
    if (exists && !active) {
        DelDevice(dev);
    } else if (!exists && active) {
        AddDevice(dev);
    }
}

void AudMonitSampleRateCallback(AudioMonitorDeviceRecord *dev)
{
    if (dev == nullptr) {
        MONIT_NULL_TRACE("AudMonitSampleRateCallback", "dev");
        return;
    }
    const DevText text = TextOf(dev);
    // Every change of a device's record comes here (a sink's suspend and
    // resume among them): the line is for a rate that changed.
    u32 was = 0;
    bool known = false;
    if (text.idOk) {
        AudmDevCapGuard guard;
        if (dev->direction == AUD_MONIT_DIRECT_SOURCE) {
            AudInDeviceCap *rec = AudioGetInCapByDeviceId(text.id);
            if (rec != nullptr) {
                known = true;
                was = rec->state.sampleRate;
                rec->state.sampleRate = dev->rate;
            }
        } else if (dev->direction == AUD_MONIT_DIRECT_SINK) {
            AudOutDeviceCap *rec = AudioGetOutCapByDeviceId(text.id);
            if (rec != nullptr) {
                known = true;
                was = rec->state.sampleRate;
                rec->state.sampleRate = dev->rate;
            }
        }
    }
    // For a listed device the old table value decides: 48000 after 48000 is silent, 44100 after
    // 48000 is logged. RateIsNew runs only for devices not found, so its map holds no listed ones.
    // A record with an unusable id counts as not found.
    if ((known && was != dev->rate) || (!known && RateIsNew(text, dev->rate))) {
        MONIT_LOG("AudSampleRateChange:%s,rate:%d", text.nameOk ? text.name : "", static_cast<int>(dev->rate));
    }
}

// Builds an event as if the library had reported the UAC output plugged or unplugged.
// ProUacStreamState calls it when the output stream's state changes.
void AudMonitRaiseUacOutEvent(u32 on)
{
    AudioMonitorDeviceEvent event;
    // The whole struct is sent as data later, so bytes not set below must not be stack leftovers.
    memset(&event, 0, sizeof(event));
    event.eventType = AUD_MONIT_EVENT_CONNECT_CHANGE;
    event.portType = kPortAoUac;
    event.direct = kDirectOut;
    // Narrowing keeps the low byte only, so 256 would turn into 0; the caller passes 0 or 1.
    event.insert = static_cast<u8>(on);
    AudMonitDevEventCallback(&event);
}

}  // extern "C"
