/*
 * Audio device tables: the query and update layer over the device
 * capability records. Every lookup and update holds the device capability
 * lock while it touches a record; change reports go out after it is
 * released.
 */
#include <string.h>
#include <wchar.h>

#include "aud_dev_cfg_internal.h"
#include "aud_dev_table.h"
#include "aud_msg.h"

namespace {

constexpr u32 kInnerMicDev = 5; /* "NUVI_AUD_INPUT_DEV_INNER_MIC" */

struct EquipSlot {
    u32 equipId;
    u32 adaptId;
    u32 portId;
    u8 valid;
};

// Guarded by the device capability lock.
EquipSlot g_inEquip[AUD_INPUT_EQUIP_NUM];
EquipSlot g_outEquip[AUD_OUTPUT_EQUIP_NUM];
bool g_inEquipBuilt = false;
bool g_outEquipBuilt = false;

template <typename Rec>
Rec *FindFirst(Rec **list, u32 count, bool (*match)(const Rec *, const void *), const void *key)
{
    for (u32 i = 0; i < count; i++) {
        if (match(list[i], key)) {
            return list[i];
        }
    }
    return nullptr;
}

template <typename Rec>
bool ByPortId(const Rec *rec, const void *key)
{
    return rec->caps.portId == *static_cast<const u32 *>(key);
}

template <typename Rec>
bool ByAdaptId(const Rec *rec, const void *key)
{
    return rec->adaptId == *static_cast<const u32 *>(key);
}

template <typename Rec>
bool ByDeviceId(const Rec *rec, const void *key)
{
    return wcsncmp(rec->deviceId, static_cast<const wchar_t *>(key), AUD_DEV_ID_LEN) == 0;
}

AudInDeviceCap *FindIn(bool (*match)(const AudInDeviceCap *, const void *), const void *key)
{
    AudmDevCapGuard guard;
    u32 count = 0;
    AudInDeviceCap **list = AudmGetInDeviceCapacitys(&count);
    return FindFirst(list, count, match, key);
}

AudOutDeviceCap *FindOut(bool (*match)(const AudOutDeviceCap *, const void *), const void *key)
{
    AudmDevCapGuard guard;
    u32 count = 0;
    AudOutDeviceCap **list = AudmGetOutDeviceCapacitys(&count);
    return FindFirst(list, count, match, key);
}

bool HasEquip(const AudInDeviceCap *rec, const void *key)
{
    const u32 equip = *static_cast<const u32 *>(key);
    for (u32 i = 0; i < rec->caps.subCount && i < AUD_DEV_SUB_NUM; i++) {
        if (rec->sub[i].equipId == equip) {
            return true;
        }
    }
    return false;
}

template <typename Rec>
void BuildEquipList(Rec **list, u32 count, EquipSlot *slots, u32 size)
{
    for (u32 i = 0; i < count; i++) {
        const Rec *rec = list[i];
        for (u32 s = 0; s < rec->caps.subCount && s < AUD_DEV_SUB_NUM; s++) {
            const u32 number = rec->sub[s].subDev;
            if (number < size) {
                slots[number] = EquipSlot{rec->sub[s].equipId, rec->adaptId, rec->caps.portId, 1};
            }
        }
    }
}

// Which flag of a record an update writes, and how it is reported.
enum class Flag { Plug, Use };

struct Change {
    bool report;
    u32 portId;
    char name[AUD_DEV_NAME_LEN];
};

template <typename Rec>
Change StoreFlag(Rec *rec, Flag flag, u32 value)
{
    Change change = {false, 0, {0}};
    if (rec == nullptr) {
        return change;
    }
    u8 &stored = flag == Flag::Plug ? rec->state.plug : rec->state.use;
    const u8 next = value != 0 ? 1 : 0;
    if (stored == next) {
        return change;
    }
    stored = next;
    change.report = true;
    change.portId = rec->caps.portId;
    memcpy(change.name, rec->caps.devName, sizeof(change.name));
    change.name[sizeof(change.name) - 1] = '\0';
    return change;
}

void Report(const Change &change, bool input, Flag flag, u32 port, u32 value)
{
    const char *what = flag == Flag::Plug ? "plug" : "use";
    AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, "audio update %s port[%s:%u] %s[%u].", input ? "in" : "out",
                 change.name, port, what, value);
    if (change.portId == 0) {
        return;
    }
    AudioMsg msg = {};
    msg.msgId = static_cast<u16>(input ? MSG_SYS_INPUT_DEV_EVENT : MSG_SYS_OUTPUT_DEV_EVENT);
    msg.sdwParam1 = change.portId;
    msg.sdwParam2 = 0;
    const u32 ret = AudsTransferMsg2DstCpu(AudMsgMasterCpu(), AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, &msg, 0);
    if (ret != 0) {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Send port %s state err[0x%x]. port[%u] %s[%u]", what, ret,
                     port, what, value);
    }
}

void UpdateIn(u32 port, Flag flag, u32 value)
{
    Change change;
    {
        AudmDevCapGuard guard;
        change = StoreFlag(AudioGetInCapacityByInPort(port), flag, value);
    }
    if (change.report) {
        Report(change, true, flag, port, value);
    }
}

void UpdateOut(u32 port, Flag flag, u32 value)
{
    if (port >= AUD_OUT_PORT_NUM) {
        return;
    }
    Change change;
    {
        AudmDevCapGuard guard;
        change = StoreFlag(AudioGetOutPortCap(port), flag, value);
    }
    if (change.report) {
        Report(change, false, flag, port, value);
    }
}

template <typename Rec>
void AppendEntries(AudEquipList *list, const Rec *rec)
{
    for (u32 s = 0; s < rec->caps.subCount && s < AUD_DEV_SUB_NUM && list->count < AUD_EQUIP_LIST_NUM; s++) {
        list->entries[list->count++] = AudEquipEntry{rec->sub[s].equipId, rec->sub[s].subDevName};
    }
}

}  // namespace

void AudDevTableResetEquipLists(void)
{
    AudmDevCapGuard guard;
    memset(g_inEquip, 0, sizeof(g_inEquip));
    memset(g_outEquip, 0, sizeof(g_outEquip));
    g_inEquipBuilt = false;
    g_outEquipBuilt = false;
}

extern "C" {

AudInDeviceCap *AudioGetDeviceInPort(u32 portId)
{
    return FindIn(ByPortId<AudInDeviceCap>, &portId);
}

AudOutDeviceCap *AudioGetDeviceOutPort(u32 portId)
{
    return FindOut(ByPortId<AudOutDeviceCap>, &portId);
}

AudInDeviceCap *AudioGetInCapacityByInPort(u32 port)
{
    return FindIn(ByAdaptId<AudInDeviceCap>, &port);
}

AudOutDeviceCap *AudioGetOutPortCap(u32 port)
{
    return FindOut(ByAdaptId<AudOutDeviceCap>, &port);
}

AudInDeviceCap *AudioGetInCapByDeviceId(const wchar_t *id)
{
    return id != nullptr ? FindIn(ByDeviceId<AudInDeviceCap>, id) : nullptr;
}

AudOutDeviceCap *AudioGetOutCapByDeviceId(const wchar_t *id)
{
    return id != nullptr ? FindOut(ByDeviceId<AudOutDeviceCap>, id) : nullptr;
}

AudInDeviceCap *AudioGetInCapacityByEquip(u32 equip)
{
    return FindIn(HasEquip, &equip);
}

u8 AudioGetInPortPlug(u32 port)
{
    AudmDevCapGuard guard;
    const AudInDeviceCap *rec = AudioGetInCapacityByInPort(port);
    return rec != nullptr ? rec->state.plug : 0;
}

u8 AudioGetOutPortPlug(u32 port)
{
    AudmDevCapGuard guard;
    const AudOutDeviceCap *rec = AudioGetOutPortCap(port);
    return rec != nullptr ? rec->state.plug : 0;
}

void AudioLoadInputEquipList(void)
{
    AudmDevCapGuard guard;
    if (g_inEquipBuilt) {
        return;
    }
    u32 count = 0;
    AudInDeviceCap **list = AudmGetInDeviceCapacitys(&count);
    BuildEquipList(list, count, g_inEquip, AUD_INPUT_EQUIP_NUM);
    g_inEquipBuilt = true;
}

void AudioLoadOutputEquipList(void)
{
    AudmDevCapGuard guard;
    if (g_outEquipBuilt) {
        return;
    }
    u32 count = 0;
    AudOutDeviceCap **list = AudmGetOutDeviceCapacitys(&count);
    BuildEquipList(list, count, g_outEquip, AUD_OUTPUT_EQUIP_NUM);
    g_outEquipBuilt = true;
}

u32 AudioGetDeviceInputEquip(u32 subDev)
{
    if (subDev >= AUD_INPUT_EQUIP_NUM) {
        return AUD_INPUT_EQUIP_NUM;
    }
    AudmDevCapGuard guard;
    AudioLoadInputEquipList();
    return g_inEquip[subDev].valid != 0 ? g_inEquip[subDev].equipId : AUD_INPUT_EQUIP_NUM;
}

u32 AudioGetDeviceOutputEquip(u32 subDev)
{
    if (subDev >= AUD_OUTPUT_EQUIP_NUM) {
        return AUD_OUTPUT_EQUIP_NUM;
    }
    AudmDevCapGuard guard;
    AudioLoadOutputEquipList();
    return g_outEquip[subDev].valid != 0 ? g_outEquip[subDev].equipId : AUD_OUTPUT_EQUIP_NUM;
}

void AudioUpdateInPortPlug(u32 port, u32 plugged)
{
    UpdateIn(port, Flag::Plug, plugged);
}

void AudioUpdateInPortUse(u32 port, u32 inUse)
{
    UpdateIn(port, Flag::Use, inUse);
}

void AudioUpdateOutPortPlug(u32 port, u32 plugged)
{
    UpdateOut(port, Flag::Plug, plugged);
}

void AudioUpdateOutPortUse(u32 port, u32 inUse)
{
    UpdateOut(port, Flag::Use, inUse);
}

void AudioLoadInputLists(AudEquipList *list, bool skipInnerMics)
{
    if (list == nullptr) {
        return;
    }
    AudmDevCapGuard guard;
    u32 count = 0;
    AudInDeviceCap **recs = AudmGetInDeviceCapacitys(&count);
    for (u32 i = 0; i < count; i++) {
        if (!(skipInnerMics && recs[i]->caps.dev == kInnerMicDev)) {
            AppendEntries(list, recs[i]);
        }
    }
}

void AudioLoadOutputLists(AudEquipList *list)
{
    if (list == nullptr) {
        return;
    }
    AudmDevCapGuard guard;
    u32 count = 0;
    AudOutDeviceCap **recs = AudmGetOutDeviceCapacitys(&count);
    for (u32 i = 0; i < count; i++) {
        AppendEntries(list, recs[i]);
    }
}

bool AudioCheckEquipId(const AudEquipList *list, u32 equip)
{
    if (list == nullptr) {
        return false;
    }
    for (u32 i = 0; i < list->count && i < AUD_EQUIP_LIST_NUM; i++) {
        if (list->entries[i].equipId == equip) {
            return true;
        }
    }
    return false;
}

void AudioPrintEquipLists(const AudEquipList *list, AudStrBuff *buffer, const char *title)
{
    if (list == nullptr || buffer == nullptr) {
        return;
    }
    AudStrBuffAppend(buffer, ">> <%s>--------------------------------------------\n", title != nullptr ? title : "");
    if (list->count == 0) {
        AudStrBuffAppend(buffer, "\r\n");
        return;
    }
    for (u32 i = 0; i < list->count && i < AUD_EQUIP_LIST_NUM; i++) {
        const char *name = list->entries[i].name;
        AudStrBuffAppend(buffer, "  |  %3u : %-20s", list->entries[i].equipId, name != nullptr ? name : "");
        if ((i + 1) % 3 == 0) {
            AudStrBuffAppend(buffer, "\r\n");
        }
    }
    AudStrBuffAppend(buffer, "\r\n");
}

}  // extern "C"
