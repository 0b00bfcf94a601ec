// The input HAL's XML configuration: one static record filled from
// "audio/nuvi_audio_hal_ai.xml" and the getters the capture side, the PCM
// device layer and the microphone control adapter read it through.
#include "auds_ai_config.h"

#include <cstring>

#include "aud_common.h"
#include "aud_hal_pcm_cfg.h"

namespace {

const char kLogFile[] = "auds_ai_config.cpp";
const char kFileName[] = "audio/nuvi_audio_hal_ai.xml";
const char kRootName[] = "audioconfig";
constexpr u32 kLogLevel = 1;

#define AI_CFG_LOG(...) AudHalAdaptLog(kLogLevel, kLogFile, __LINE__, __VA_ARGS__)

struct AudHaiCfgContext {
    AudHaiDevCapability capability;
    AudAiSlotCheckConfig slotCheck;
    AudAiMicCtrlConfig micCtrl;
    u32 terminalType;
    char path[320];
};

AudHaiCfgContext g_aiCfg = [] {
    AudHaiCfgContext ctx{};
    ctx.terminalType = AUD_AI_DEFAULT_TERMINAL_TYPE;
    return ctx;
}();

u32 IntAttr(const AudXmlNode *node, const char *name, i32 defaultValue)
{
    return (u32)AudioStrToInt(AudioGetNodeAttr(node, name), defaultValue);
}

u8 FlagAttr(const AudXmlNode *node, const char *name)
{
    return IntAttr(node, name, 0) != 0 ? 1 : 0;
}

u8 BoolAttr(const AudXmlNode *node, const char *name)
{
    return AudsParseBoolStr(AudioGetNodeAttr(node, name)) ? 1 : 0;
}

/* "0x" and hex digits; the default when absent or not readable. */
u32 HexAttr(const AudXmlNode *node, const char *name, u32 defaultValue)
{
    const char *text = AudioGetNodeAttr(node, name);
    if (text == nullptr) {
        return defaultValue;
    }
    u32 value = AudHexStrToInt32(text);
    return value == AUD_HEX_INVALID ? defaultValue : value;
}

void ParseMonitor(const AudXmlNode *node, AudInPcmMonitor *monitor)
{
    monitor->type = AudsGetPortTypeEnum(AudioGetNodeAttr(node, "type"));
    monitor->inPort = AudsGetInPortEnum(AudioGetNodeAttr(node, "inport"));
    monitor->plug = BoolAttr(node, "plug");
    monitor->sample = BoolAttr(node, "sample");
    monitor->openpcm = BoolAttr(node, "openpcm");
}

void ParseDevices(AudXmlNode *element, AudInPcmCap *cap)
{
    cap->devCount = 0;
    for (AudXmlNode *item = AudioGetXmlChildNodeByName(element, "item"); item != nullptr;
         item = AudioGetXmlNextNodeByName(item, "item")) {
        if (cap->devCount >= AUD_AI_SUB_DEV_MAX) {
            break;
        }
        u32 index = cap->devCount++;
        AudInPcmSubDev &dev = cap->devices[index];
        dev.inPort = AudsGetInPortEnum(AudioGetNodeAttr(item, "inport"));
        dev.enable = BoolAttr(item, "enable");
        dev.toAm = BoolAttr(item, "toAm");
        dev.toAo = BoolAttr(item, "toAo");
        dev.channel = IntAttr(item, "channel", 0);
        dev.equip = AudsGetInputEquipEnum(AudioGetNodeAttr(item, "equip"));
        dev.bit = IntAttr(item, "bit", AUD_AI_DEFAULT_BIT);
        AI_CFG_LOG("parse devicesInfo[%u]: {inport:%u, enable:%u, toAm:%u, toAo:%u, startEquip:%u, channel:%u, bit:%u}",
                   index, dev.inPort, dev.enable, dev.toAm, dev.toAo, dev.equip, dev.channel, dev.bit);
    }
}

void ParseMutexPcm(AudXmlNode *element, AudInPcmCap *cap)
{
    for (AudXmlNode *item = AudioGetXmlChildNodeByName(element, "item");
         item != nullptr && cap->mutexCount < AUD_AI_MUTEX_PCM_MAX; item = AudioGetXmlNextNodeByName(item, "item")) {
        u32 pcmId = AudsGetPcmInIdEnum(AudioGetNodeAttr(item, "pcmId"));
        if (pcmId < AUD_AI_PCM_NUM) {
            cap->mutexPcms[cap->mutexCount++] = pcmId;
        }
    }
}

void ParseInputItem(AudXmlNode *item)
{
    AudHaiDevCapability &header = g_aiCfg.capability;
    u32 pcmId = AudsGetPcmInIdEnum(AudioGetNodeAttr(item, "pcmid"));
    if (pcmId >= AUD_AI_PCM_NUM) {
        return;
    }
    AudInPcmCap *cap = &header.caps[pcmId];
    memset(cap, 0, sizeof(*cap));
    cap->pcmId = pcmId;
    cap->cardId = IntAttr(item, "cardid", 0);
    cap->deviceId = IntAttr(item, "deviceid", 0);
    cap->subDevId = IntAttr(item, "subdevid", 0);
    cap->audioType = IntAttr(item, "audioType", AUD_AI_DEFAULT_BACKEND);
    cap->used = 1;
    cap->defaultOpen = BoolAttr(item, "defaultopen");
    cap->endianSwap = BoolAttr(item, "endianSwap");
    cap->mask = IntAttr(item, "mask", AUD_AI_DEFAULT_MASK);
    cap->monitor.type = AUD_AI_PORT_TYPE_NONE;
    cap->monitor.inPort = AUD_AI_INPORT_NONE;
    for (AudXmlNode *child = AudioGetXmlChildNode(item); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        if (AudioStrEquals(name, "config")) {
            AudHalReadPcmConfig(child, &cap->config);
        } else if (AudioStrEquals(name, "monitor")) {
            ParseMonitor(child, &cap->monitor);
        } else if (AudioStrEquals(name, "device")) {
            ParseDevices(child, cap);
        } else if (AudioStrEquals(name, "mutexPcm")) {
            ParseMutexPcm(child, cap);
        } else if (AudioStrEquals(name, "driver")) {
            cap->driverEnable = BoolAttr(child, "enable");
            cap->driverType = FlagAttr(child, "driverType");
        }
    }
    if (header.valid != 0 && header.driverId == pcmId) {
        cap->driverEnable = 1;
        cap->driverType = header.driverType;
    }
    header.itemCount++;
}

void ParseInputCapability(AudXmlNode *element)
{
    AudHaiDevCapability &header = g_aiCfg.capability;
    const char *driverType = AudioGetNodeAttr(element, "driverType");
    const char *driverId = AudioGetNodeAttr(element, "driverId");
    header.valid = (driverType != nullptr && driverId != nullptr) ? 1 : 0;
    header.driverType = AudioStrToInt(driverType, 0) != 0 ? 1 : 0;
    header.driverId = AudsGetPcmInIdEnum(driverId);
    header.arrayMic = FlagAttr(element, "arraymic");
    header.itemCount = 0;
    g_aiCfg.terminalType = IntAttr(element, "terminaltype", AUD_AI_DEFAULT_TERMINAL_TYPE);
    for (AudXmlNode *item = AudioGetXmlChildNodeByName(element, "item"); item != nullptr;
         item = AudioGetXmlNextNodeByName(item, "item")) {
        ParseInputItem(item);
    }
}

void ParseSlotCheck(const AudXmlNode *element)
{
    AudAiSlotCheckConfig &c = g_aiCfg.slotCheck;
    c.checkData = HexAttr(element, "checkData", 0);
    c.slotByteNum = IntAttr(element, "slotByteNum", 0);
    c.frameOffset = IntAttr(element, "frameOffset", 0);
    c.slotNum = IntAttr(element, "slotNum", 0);
    AI_CFG_LOG("ParsAiSlotCheckConfig:{checkData:0x%x, slotByteNum:%u, frameOffset:%u, slotNum:%u}", c.checkData,
               c.slotByteNum, c.frameOffset, c.slotNum);
}

void ParseCtrlBit(const AudXmlNode *node, AudAiCtrlBit *bit)
{
    bit->byteOffset = (u8)IntAttr(node, "byteoffset", 0);
    bit->bitOffset = (u8)IntAttr(node, "bitoffset", 0);
    bit->mask = (u8)HexAttr(node, "mask", 0);
}

void ParseMicCtrlAdapt(AudXmlNode *element)
{
    AudAiMicCtrlConfig &c = g_aiCfg.micCtrl;
    c.usedMicNum = IntAttr(element, "usedMicNum", 0);
    c.aiSlotNum = IntAttr(element, "aiSlotNum", 0);
    c.aoSlotNum = IntAttr(element, "aoSlotNum", 0);
    c.ctrlSlotOffset = IntAttr(element, "ctrlSlotOffset", 0);
    for (AudXmlNode *child = AudioGetXmlChildNode(element); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        if (AudioStrEquals(name, "ctrl_item")) {
            /* An id that can't be read counts as above 2. */
            u32 id = IntAttr(child, "id", -1);
            if (id >= AUD_AI_MIC_CTRL_ITEMS) {
                return;
            }
            c.ctrlItems[id].ctrlFir = IntAttr(child, "ctrl_fir", 0);
            c.ctrlItems[id].ctrlSec = IntAttr(child, "ctrl_sec", 0);
            ParseCtrlBit(child, &c.ctrlBits[id]);
        } else if (AudioStrEquals(name, "mic_key_bit")) {
            ParseCtrlBit(child, &c.micKeyBit);
        }
    }
}

bool MakePath(const char *root)
{
    size_t rootLen = strnlen(root, sizeof(g_aiCfg.path));
    if (rootLen + sizeof(kFileName) > sizeof(g_aiCfg.path)) {
        return false;
    }
    memcpy(g_aiCfg.path, root, rootLen);
    memcpy(g_aiCfg.path + rootLen, kFileName, sizeof(kFileName));
    return true;
}

}  // namespace

u32 AudioInitAiDevicesConfig(const char *root)
{
    if (root == nullptr) {
        return 1;
    }
    if (!MakePath(root)) {
        AI_CFG_LOG("load ai config faild. path too long.");
        return 1;
    }
    AudXmlDocument *doc = AudioCreateXmlDocument();
    AudXmlNode *top = AudioGetXmlRoot(doc, g_aiCfg.path);
    if (top == nullptr) {
        AI_CFG_LOG("load ai config faild. root not find.");
        AudioDeleteXmlDocument(doc);
        return 1;
    }
    if (!AudioStrEquals(AudioGetNodeName(top), kRootName)) {
        AI_CFG_LOG("load ai config faild.");
        AudioDeleteXmlDocument(doc);
        return 1;
    }
    for (AudXmlNode *child = AudioGetXmlChildNode(top); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        if (AudioStrEquals(name, "inputCapability")) {
            ParseInputCapability(child);
        } else if (AudioStrEquals(name, "mic_check_slot")) {
            ParseSlotCheck(child);
        } else if (AudioStrEquals(name, "mic_ctrl_adapt")) {
            ParseMicCtrlAdapt(child);
        }
    }
    AudioDeleteXmlDocument(doc);
    return 0;
}

u32 AudHaiGetTerminalType(void)
{
    return g_aiCfg.terminalType;
}

AudHaiDevCapability *AudHaiGetDevCapability(void)
{
    return &g_aiCfg.capability;
}

AudInPcmCap *AudGetInPcmCapById(u32 pcmId)
{
    if (pcmId >= AUD_AI_PCM_NUM) {
        return nullptr;
    }
    AudInPcmCap *cap = &g_aiCfg.capability.caps[pcmId];
    return (cap->used != 0 && cap->pcmId == pcmId) ? cap : nullptr;
}

AudInPcmCap *AudGetInPcmCapByPortType(u32 portType)
{
    for (u32 id = 0; id < AUD_AI_PCM_NUM; id++) {
        AudInPcmCap *cap = &g_aiCfg.capability.caps[id];
        if (cap->used != 0 && cap->monitor.type == portType) {
            return cap;
        }
    }
    return nullptr;
}

AudAiSlotCheckConfig *AudsGetCheckSlotConfig(void)
{
    return &g_aiCfg.slotCheck;
}

AudAiMicCtrlConfig *AudsGetMicCtrlAdaptConfig(void)
{
    return &g_aiCfg.micCtrl;
}

AudPcmDevRecord AudInPcmCapRecord(const AudInPcmCap *cap)
{
    AudPcmDevRecord r{};
    if (cap == nullptr) {
        return r;
    }
    r.pcmId = cap->pcmId;
    r.mask = cap->mask;
    r.cardId = cap->cardId;
    r.deviceId = cap->deviceId;
    r.subDevId = cap->subDevId;
    r.audioType = cap->audioType;
    r.defaultOpen = cap->defaultOpen;
    r.option = cap->endianSwap;
    r.used = cap->used;
    r.config = &cap->config;
    return r;
}
