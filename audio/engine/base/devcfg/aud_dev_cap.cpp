/*
 * Device capability configuration: the reader of "audio_device_capacity"
 * into the 20 input and 20 output records, the list of monitored port
 * types, and the operations with which the device-monitor task adds and
 * deletes records at run time.
 *
 * One recursive lock guards the records: the operations here take it, and
 * every reader of a record holds it while it reads (AudmDevCapGuard).
 */
#include <string.h>

#include <mutex>

#include "aud_common.h"
#include "aud_common_xml.h"
#include "aud_dev_cfg_internal.h"
#include "aud_dev_monitor.h"

namespace {

constexpr u32 kPortTypeTypec3 = 14;

std::recursive_mutex g_devMutex;
// Guarded by g_devMutex.
AudInDeviceCap g_inCaps[AUD_DEV_CAP_NUM];
AudOutDeviceCap g_outCaps[AUD_DEV_CAP_NUM];
u32 g_inCount = 0;
u32 g_outCount = 0;
u32 g_portTypes[AUD_DEV_PORT_TYPE_NUM];
u32 g_portTypeCount = 0;

// Each thread's pointer lists of the getters.
thread_local AudInDeviceCap *t_inList[AUD_DEV_CAP_NUM];
thread_local AudOutDeviceCap *t_outList[AUD_DEV_CAP_NUM];

u32 AttrU32(const AudXmlNode *node, const char *name)
{
    return static_cast<u32>(AudioStrToInt(AudioGetNodeAttr(node, name), 0));
}

void AddPortType(u32 type)
{
    if (type != AUD_PORT_TYPE_NUM && g_portTypeCount < AUD_DEV_PORT_TYPE_NUM) {
        g_portTypes[g_portTypeCount++] = type;
    }
}

// Reads the "sub_item" children; the number read.
u32 ReadSubItems(AudXmlNode *item, AudDevSubItem *sub, u32 (*equip)(const char *), const char *function)
{
    u32 count = 0;
    for (AudXmlNode *child = AudioGetXmlChildNodeByName(item, "sub_item"); child != nullptr && count < AUD_DEV_SUB_NUM;
         child = AudioGetXmlNextNodeByName(child, "sub_item")) {
        AudDevSubItem &s = sub[count];
        s.subDev = AttrU32(child, "subDev");
        s.equipId = equip(AudioGetNodeAttr(child, "equipId"));
        if (!AudDevCfgCopyText(s.subDevName, sizeof(s.subDevName), AudioGetNodeAttr(child, "subDevName"))) {
            AUD_DEVCFG_TRACE("[%s]copy subDevName failed, subDev[%u]", function, s.subDev);
            s = AudDevSubItem{};
            break;
        }
        count++;
    }
    return count;
}

void ReadInputs(AudXmlNode *node)
{
    static const char kName[] = "AudioXmlParseDeviceCapacity";
    memset(g_inCaps, 0, sizeof(g_inCaps));
    g_inCount = 0;
    for (AudXmlNode *item = AudioGetXmlChildNodeByName(node, "item"); item != nullptr && g_inCount < AUD_DEV_CAP_NUM;
         item = AudioGetXmlNextNodeByName(item, "item")) {
        AudInDeviceCap &rec = g_inCaps[g_inCount++];
        rec.valid = 1;
        rec.caps.portId = AudHexStrToInt32(AudioGetNodeAttr(item, "portId"));
        rec.caps.dev = AudsGetInputDevEnum(AudioGetNodeAttr(item, "dev"));
        rec.adaptId = AudsGetInPortEnum(AudioGetNodeAttr(item, "adaptId"));
        rec.monitType = AudsGetPortTypeEnum(AudioGetNodeAttr(item, "monitType"));
        AddPortType(rec.monitType);
        if (!AudDevCfgCopyText(rec.caps.devName, sizeof(rec.caps.devName), AudioGetNodeAttr(item, "devName"))) {
            AUD_DEVCFG_TRACE("[%s]copy input devName failed, port[0x%x]", kName, rec.caps.portId);
            return;
        }
        rec.caps.phyJack = AttrU32(item, "phyJack");
        rec.caps.plugDetect = AttrU32(item, "plugDetect");
        rec.caps.gainCtrl = AttrU32(item, "gainCtrl");
        rec.caps.enableCtrl = AttrU32(item, "enableCtrl");
        rec.caps.volDisplay = AttrU32(item, "volDisplay");
        rec.caps.micInput = AttrU32(item, "micInput");
        rec.caps.subCount = ReadSubItems(item, rec.sub, AudsGetInputEquipEnum, kName);
    }
}

void ReadOutputs(AudXmlNode *node)
{
    static const char kName[] = "AudioXmlParseDeviceCapacity";
    memset(g_outCaps, 0, sizeof(g_outCaps));
    g_outCount = 0;
    for (AudXmlNode *item = AudioGetXmlChildNodeByName(node, "item"); item != nullptr && g_outCount < AUD_DEV_CAP_NUM;
         item = AudioGetXmlNextNodeByName(item, "item")) {
        AudOutDeviceCap &rec = g_outCaps[g_outCount++];
        rec.valid = 1;
        rec.caps.portId = AudHexStrToInt32(AudioGetNodeAttr(item, "portId"));
        rec.caps.dev = AudsGetOutputDevEnum(AudioGetNodeAttr(item, "dev"));
        rec.adaptId = AudsGetOutPortEnum(AudioGetNodeAttr(item, "adaptId"));
        rec.monitType = AudsGetPortTypeEnum(AudioGetNodeAttr(item, "monitType"));
        AddPortType(rec.monitType);
        if (!AudDevCfgCopyText(rec.caps.devName, sizeof(rec.caps.devName), AudioGetNodeAttr(item, "devName"))) {
            AUD_DEVCFG_TRACE("[%s]copy output devName failed, port[0x%x]", kName, rec.caps.portId);
            return;
        }
        rec.caps.phyJack = AttrU32(item, "phyJack");
        rec.caps.plugDetect = AttrU32(item, "plugDetect");
        rec.caps.subCount = ReadSubItems(item, rec.sub, AudsGetOutputEquipEnum, kName);
    }
}

template <typename Rec>
u32 AddRecord(Rec *table, u32 *count, const Rec *record)
{
    std::lock_guard<std::recursive_mutex> lock(g_devMutex);
    if (record == nullptr) {
        return *count;
    }
    for (u32 i = 0; i < AUD_DEV_CAP_NUM; i++) {
        if (table[i].valid == 0) {
            if (&table[i] != record) {
                memcpy(&table[i], record, sizeof(Rec));
            }
            table[i].valid = 1;
            return ++*count;
        }
    }
    return *count;
}

template <typename Rec>
u32 DeleteRecords(Rec *table, u32 *count, u32 portId)
{
    std::lock_guard<std::recursive_mutex> lock(g_devMutex);
    for (u32 i = 0; i < AUD_DEV_CAP_NUM; i++) {
        if (table[i].valid != 0 && table[i].caps.portId == portId) {
            memset(&table[i], 0, sizeof(Rec));
            if (*count > 0) {
                --*count;
            }
        }
    }
    return *count;
}

template <typename Rec>
Rec **ListRecords(Rec *table, Rec **list, u32 *countOut)
{
    std::lock_guard<std::recursive_mutex> lock(g_devMutex);
    u32 n = 0;
    for (u32 i = 0; i < AUD_DEV_CAP_NUM; i++) {
        if (table[i].valid != 0) {
            list[n++] = &table[i];
        }
    }
    for (u32 i = n; i < AUD_DEV_CAP_NUM; i++) {
        list[i] = nullptr;
    }
    if (countOut != nullptr) {
        *countOut = n;
    }
    return list;
}

}  // namespace

void AudioXmlParseDeviceCapacity(AudXmlNode *node)
{
    if (node == nullptr) {
        AUD_DEVCFG_NULL_TRACE("AudioXmlParseDeviceCapacity", "node");
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(g_devMutex);
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        if (AudioStrEquals(name, "input")) {
            ReadInputs(child);
        } else if (AudioStrEquals(name, "output")) {
            ReadOutputs(child);
        }
    }
}

void AudDevCfgResetDevices(void)
{
    std::lock_guard<std::recursive_mutex> lock(g_devMutex);
    memset(g_inCaps, 0, sizeof(g_inCaps));
    memset(g_outCaps, 0, sizeof(g_outCaps));
    g_inCount = 0;
    g_outCount = 0;
    g_portTypeCount = 0;
    AudDevTableResetEquipLists();
}

extern "C" {

void AudmDevCapLock(void)
{
    g_devMutex.lock();
}

void AudmDevCapUnlock(void)
{
    g_devMutex.unlock();
}

AudInDeviceCap **AudmGetInDeviceCapacitys(u32 *countOut)
{
    return ListRecords(g_inCaps, t_inList, countOut);
}

AudOutDeviceCap **AudmGetOutDeviceCapacitys(u32 *countOut)
{
    return ListRecords(g_outCaps, t_outList, countOut);
}

const u32 *AudmGetPortTypeConfig(u32 *countOut)
{
    std::lock_guard<std::recursive_mutex> lock(g_devMutex);
    if (countOut != nullptr) {
        *countOut = g_portTypeCount;
    }
    return g_portTypes;
}

u32 AudmAddInDeviceCapacity(const AudInDeviceCap *record)
{
    return AddRecord(g_inCaps, &g_inCount, record);
}

u32 AudmAddOutDeviceCapacity(const AudOutDeviceCap *record)
{
    return AddRecord(g_outCaps, &g_outCount, record);
}

u32 AudmDeleteInDeviceCapacity(u32 portId)
{
    return DeleteRecords(g_inCaps, &g_inCount, portId);
}

u32 AudmDeleteOutDeviceCapacity(u32 portId)
{
    return DeleteRecords(g_outCaps, &g_outCount, portId);
}

void AudmUpdateInputDeviceInfo(void)
{
    if (AudioBspCheckSideTypecSupport() != 0) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(g_devMutex);
    for (u32 i = 0; i < AUD_DEV_CAP_NUM; i++) {
        if (g_inCaps[i].valid != 0 && g_inCaps[i].monitType == kPortTypeTypec3) {
            memset(&g_inCaps[i], 0, sizeof(g_inCaps[i]));
            if (g_inCount > 0) {
                g_inCount--;
            }
            return;
        }
    }
}

}  // extern "C"
