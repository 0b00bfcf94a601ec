// The output HAL's XML configuration: one static context filled from
// "audio/nuvi_audio_hal_ao.xml", the getters the playback side and the PCM
// device layer read it through, the output equipments' buffers and the
// built-in frequency-split filters.
#include "auds_ao_config.h"

#include <cmath>
#include <cstring>

#include "aud_common.h"
#include "aud_hal_pcm_cfg.h"

namespace {

// Loads the output settings from XML and then serves them from memory. A read joins the root with
// a fixed file name, checks the root element and hands each known child to its own parser. The
// parsers write into one static context, g_aoCfg, and the matrix pointers are taken from its lists
// only after the last child. The getters hand out that context's data without a lock, so a read
// has to be over before other threads use them. Port buffers and split filters do not depend on
// the file.
const char kLogFile[] = "auds_ao_config.cpp";
const char kFileName[] = "audio/nuvi_audio_hal_ao.xml";
const char kRootName[] = "audioconfig";
constexpr u32 kLogLevel = 1;

// A macro and not a function, so that __LINE__ gives the line of the caller.
#define AO_CFG_LOG(...) AudHalAdaptLog(kLogLevel, kLogFile, __LINE__, __VA_ARGS__)

// The empty braces zero the plain members. The terminal type gets its default here, so
// AudHaoGetTerminalType answers 9 even when no file has been read.
AudHaoCfgContext g_aoCfg = [] {
    AudHaoCfgContext ctx{};
    ctx.terminalType = AUD_AO_DEFAULT_TERMINAL_TYPE;
    return ctx;
}();

/* Output equipments 0..77, then the spare buffer. */
i16 g_outPortData[AUD_OUTPUT_EQUIP_NUM + 1][AUD_AO_PORT_BUFFER_SAMPLES];

u32 IntAttr(const AudXmlNode *node, const char *name, i32 defaultValue)
{
    return (u32)AudioStrToInt(AudioGetNodeAttr(node, name), defaultValue);
}

// For attributes written as numbers. The comparison comes before the narrowing to u8: 256 gives 1,
// where a plain cast would give 0.
u8 FlagAttr(const AudXmlNode *node, const char *name)
{
    return IntAttr(node, name, 0) != 0 ? 1 : 0;
}

u8 BoolAttr(const AudXmlNode *node, const char *name)
{
    return AudsParseBoolStr(AudioGetNodeAttr(node, name)) ? 1 : 0;
}

void ParseDeviceCapacity(AudXmlNode *element)
{
    for (AudXmlNode *dev = AudioGetXmlChildNodeByName(element, "device"); dev != nullptr;
         dev = AudioGetXmlNextNodeByName(dev, "device")) {
        const char *name = AudioGetNodeAttr(dev, "type");
        u32 kind = AudsGetAoOutputTypeEnum(name);
        u8 holdOut = BoolAttr(dev, "holdOut");
        // A type whose value is 11 or more has no entry in the table, so it is only logged.
        if (kind < AUD_AO_KIND_NUM) {
            g_aoCfg.devCapacity[kind].present = 1;
            g_aoCfg.devCapacity[kind].holdOut = holdOut;
        }
        AO_CFG_LOG("device :{type [%d][%s], holdOut: %d}", (int)kind, name != nullptr ? name : "", (int)holdOut);
    }
}

void ParseAlgCapacity(const AudXmlNode *element)
{
    AudAoAlgCapacity &alg = g_aoCfg.algCapacity;
    alg.split = FlagAttr(element, "split");
    alg.hdmiFarrow = FlagAttr(element, "hdmiFarrow");
    alg.farrowFilter = FlagAttr(element, "farrowFilter");
    alg.ve = FlagAttr(element, "ve");
    alg.spkAns = FlagAttr(element, "spkAns");
    alg.agc = FlagAttr(element, "agc");
    alg.spkFreqSplit = FlagAttr(element, "spkFreqSplit");
    AO_CFG_LOG("ParseAlgCapacity:{split:%u, hdmiFarrow:%u, farrowFilter:%u, ve:%u, spkAns:%u, spkFreqSplit: %u}",
               alg.split, alg.hdmiFarrow, alg.farrowFilter, alg.ve, alg.spkAns, alg.spkFreqSplit);
}

void ParseMonitor(const AudXmlNode *node, AudOutPcmMonitor *monitor)
{
    monitor->type = AudsGetPortTypeEnum(AudioGetNodeAttr(node, "type"));
    monitor->outPort = AudsGetOutPortEnum(AudioGetNodeAttr(node, "outPort"));
    monitor->plug = BoolAttr(node, "plug");
    monitor->sample = BoolAttr(node, "sample");
    monitor->openpcm = BoolAttr(node, "openpcm");
}

/* A run that would pass the last output equipment stops there. */
void AppendDefaultMap(u32 equip, u32 channel)
{
    // Equip 76 with channel 4 adds 76 and 77. An equip of 78 or more adds nothing, because the
    // test already fails at i = 0, before the sum could wrap.
    for (u32 i = 0; i < channel && equip + i < AUD_OUTPUT_EQUIP_NUM; i++) {
        g_aoCfg.defaultOutMap.push_back(equip + i);
    }
}

void ParseSubDevices(AudXmlNode *element, AudOutPcmCap *cap)
{
    cap->subDevCount = 0;
    for (AudXmlNode *item = AudioGetXmlChildNodeByName(element, "item"); item != nullptr;
         item = AudioGetXmlNextNodeByName(item, "item")) {
        // The check comes before the count is raised, so the 98th item and those after it are
        // ignored and subDevCount never passes 97.
        if (cap->subDevCount >= AUD_AO_SUB_DEV_MAX) {
            break;
        }
        AudOutPcmSubDev &sub = cap->subDevs[cap->subDevCount++];
        sub.outPort = AudsGetOutPortEnum(AudioGetNodeAttr(item, "outPort"));
        sub.defaultMap = BoolAttr(item, "defaultMap");
        sub.mapUsed = BoolAttr(item, "mapUsed");
        sub.mapEnable = BoolAttr(item, "mapEnable");
        sub.channel = IntAttr(item, "channel", 0);
        sub.equip = AudsGetOutputEquipEnum(AudioGetNodeAttr(item, "equip"));
        sub.delayQueNum = IntAttr(item, "delayQueNum", 0);
        // Needs equip and channel, so it comes after both are read. Equip 0 with channel 2 appends
        // 0 and 1; entries follow file order across the devices.
        if (sub.defaultMap != 0) {
            AppendDefaultMap(sub.equip, sub.channel);
        }
    }
}

void ParseDriver(const AudXmlNode *node, AudOutPcmCap *cap)
{
    cap->driverEnable = BoolAttr(node, "enable");
    cap->driverType = FlagAttr(node, "driverType");
}

void ParseOutputItem(AudXmlNode *item)
{
    AudHaoDevCapability &header = g_aoCfg.capability;
    u32 pcmId = AudsGetPcmOutIdEnum(AudioGetNodeAttr(item, "pcmid"));
    // The id is the index into caps, so an item with an unknown name is dropped here, before
    // anything is written or counted.
    if (pcmId >= AUD_AO_PCM_NUM) {
        return;
    }
    AudOutPcmCap *cap = &header.caps[pcmId];
    // Clears what an earlier item with the same pcmid left, so the last one wins. Members that
    // nothing below sets, such as reserved, stay 0, and so does driverEnable without a "driver"
    // child.
    memset(cap, 0, sizeof(*cap));
    cap->pcmId = pcmId;
    cap->cardId = IntAttr(item, "cardid", 0);
    cap->deviceId = IntAttr(item, "deviceid", 0);
    cap->subDevId = IntAttr(item, "subdevid", 0);
    cap->audioType = IntAttr(item, "audioType", AUD_AO_DEFAULT_BACKEND);
    cap->defaultOpen = BoolAttr(item, "defaultopen");
    cap->mask = IntAttr(item, "mask", AUD_AO_DEFAULT_MASK);
    cap->activeAoThread = BoolAttr(item, "activeAoThread");
    cap->used = 1;
    // The memset left both at 0, which is not the none value. Without these lines
    // AudGetOutPcmCapByPortType(0) would find an item that has no "monitor" child.
    cap->monitor.type = AUD_AO_PORT_TYPE_NONE;
    cap->monitor.outPort = AUD_AO_OUTPORT_NONE;
    for (AudXmlNode *child = AudioGetXmlChildNode(item); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        if (AudioStrEquals(name, "config")) {
            AudHalReadPcmConfig(child, &cap->config);
        } else if (AudioStrEquals(name, "monitor")) {
            ParseMonitor(child, &cap->monitor);
        } else if (AudioStrEquals(name, "device")) {
            ParseSubDevices(child, cap);
        } else if (AudioStrEquals(name, "driver")) {
            ParseDriver(child, cap);
        }
    }
    // Comes after the children so that the driver named on "outputCapability" wins over the item's
    // own "driver" element. It relies on ParseOutputCapability filling the header before the first
    // item.
    if (header.valid != 0 && header.driverId == pcmId) {
        cap->driverEnable = 1;
        cap->driverType = header.driverType;
    }
    header.itemCount++;
}

void ParseOutputCapability(AudXmlNode *element)
{
    AudHaoDevCapability &header = g_aoCfg.capability;
    const char *driverType = AudioGetNodeAttr(element, "driverType");
    const char *driverId = AudioGetNodeAttr(element, "driverId");
    // One attribute alone leaves valid at 0, and the items then keep their own driver settings.
    header.valid = (driverType != nullptr && driverId != nullptr) ? 1 : 0;
    header.driverType = AudioStrToInt(driverType, 0) != 0 ? 1 : 0;
    header.driverId = AudsGetPcmOutIdEnum(driverId);
    header.itemCount = 0;
    g_aoCfg.terminalType = IntAttr(element, "terminaltype", AUD_AO_DEFAULT_TERMINAL_TYPE);
    for (AudXmlNode *item = AudioGetXmlChildNodeByName(element, "item"); item != nullptr;
         item = AudioGetXmlNextNodeByName(item, "item")) {
        ParseOutputItem(item);
    }
}

void AddMatrixNode(std::vector<AcmStMatrixCfgNode> *list, u32 portType, u32 equip)
{
    AcmStMatrixCfgNode node{portType, equip, 1, 0, 0, 0};
    list->push_back(node);
    AO_CFG_LOG("matrix_item,portType:%u :{portIndex:%u, enable:%u, inMute:%u, outMute:%u, holdingMix:%u}",
               node.portType, node.portIndex, node.enable, node.inMute, node.outMute, node.holdingMix);
}

void ParseInputMatrixNode(AudXmlNode *element)
{
    for (AudXmlNode *item = AudioGetXmlChildNodeByName(element, "item"); item != nullptr;
         item = AudioGetXmlNextNodeByName(item, "item")) {
        AddMatrixNode(&g_aoCfg.inNodes, AUD_AO_MATRIX_PORT_IN,
                      AudsGetInputEquipEnum(AudioGetNodeAttr(item, "portIndex")));
    }
}

void ParseMatrixMap(AudXmlNode *element)
{
    for (AudXmlNode *out = AudioGetXmlChildNodeByName(element, "outport"); out != nullptr;
         out = AudioGetXmlNextNodeByName(out, "outport")) {
        u32 equip = AudsGetOutputEquipEnum(AudioGetNodeAttr(out, "id"));
        // The node after this block is added either way, so the two lists cannot share an index.
        // With three outports and the second unknown, the nodes are 0, 1 and 2, and map 1 belongs
        // to node 2.
        if (equip < AUD_OUTPUT_EQUIP_NUM) {
            AcmStMatrixOutportMap map{};
            map.outPortIndex = equip;
            for (AudXmlNode *in = AudioGetXmlChildNodeByName(out, "inport");
                 in != nullptr && map.inPortNum < AUD_AO_MATRIX_INPORT_MAX; in = AudioGetXmlNextNodeByName(in, "inport")) {
                map.inports[map.inPortNum].equip = AudsGetInputEquipEnum(AudioGetNodeAttr(in, "id"));
                map.inports[map.inPortNum].enable = 1;
                map.inPortNum++;
            }
            AO_CFG_LOG("ParseAoMatrixMap: {outPortIndex:%u, inPortNum:%u}", map.outPortIndex, map.inPortNum);
            g_aoCfg.outPortMaps.push_back(map);
        }
        AddMatrixNode(&g_aoCfg.outNodes, AUD_AO_MATRIX_PORT_OUT, equip);
    }
}

bool MakePath(const char *root)
{
    size_t rootLen = strnlen(root, sizeof(g_aoCfg.path));
    // sizeof(kFileName) is 28 and counts the closing zero, so a root of 292 characters just fits
    // the 320 bytes and 293 is refused. Nothing is put between the two texts: root must bring its
    // own slash.
    if (rootLen + sizeof(kFileName) > sizeof(g_aoCfg.path)) {
        return false;
    }
    memcpy(g_aoCfg.path, root, rootLen);
    memcpy(g_aoCfg.path + rootLen, kFileName, sizeof(kFileName));
    return true;
}

/* ---- Frequency-split filters ---- */

constexpr u32 kSplitTaps = 2 * AUD_AO_FREQ_SPLIT_TAPS;
constexpr double kSplitRate = 48000.0;

// One symmetric filter cut in the middle. Tap 127 - n equals tap n, so reversed[0] matches
// order[63] and reversed[63] matches order[0].
struct SplitTables {
    float order[AUD_AO_FREQ_SPLIT_TAPS];
    float reversed[AUD_AO_FREQ_SPLIT_TAPS];
};

/* Windowed sinc low-pass centred between taps 63 and 64, scaled to a DC gain of 1. */
SplitTables MakeSplit(double cutoff)
{
    const double pi = std::acos(-1.0);
    const double fc = cutoff / kSplitRate;
    // 127 / 2 is 63.5, so x is never 0 and the division in sinc needs no special case. An odd tap
    // count would put a tap at x = 0.
    const double centre = (kSplitTaps - 1) / 2.0;
    double taps[kSplitTaps];
    double sum = 0.0;
    for (u32 n = 0; n < kSplitTaps; n++) {
        double x = n - centre;
        double sinc = 2.0 * fc * std::sin(2.0 * pi * fc * x) / (2.0 * pi * fc * x);
        // The window is 0.08 at taps 0 and 127 and close to 1 in the middle.
        double window = 0.54 - 0.46 * std::cos(2.0 * pi * n / (kSplitTaps - 1));
        taps[n] = sinc * window;
        sum += taps[n];
    }
    SplitTables t{};
    for (u32 n = 0; n < AUD_AO_FREQ_SPLIT_TAPS; n++) {
        // The sum runs over all 128 taps, so the gain of 1 belongs to the whole filter; each half
        // alone adds up to about 0.5.
        t.order[n] = (float)(taps[n] / sum);
        t.reversed[n] = (float)(taps[AUD_AO_FREQ_SPLIT_TAPS + n] / sum);
    }
    return t;
}

const SplitTables &Split200Hz()
{
    // Computed at the first call and kept for the life of the process. C++ makes this
    // initialisation thread-safe, and the pointers taken from it stay valid.
    static const SplitTables t = MakeSplit(200.0);
    return t;
}

const SplitTables &Split5KHz()
{
    static const SplitTables t = MakeSplit(5000.0);
    return t;
}

const SplitTables &Split3KHz()
{
    static const SplitTables t = MakeSplit(3000.0);
    return t;
}

}  // namespace

u32 AudioInitAoDevicesConfig(const char *root)
{
    if (root == nullptr || !MakePath(root)) {
        AO_CFG_LOG("load ao config faild. not find config file.");
        return 1;
    }
    // From here on each way out has to delete the document.
    AudXmlDocument *doc = AudioCreateXmlDocument();
    AudXmlNode *top = AudioGetXmlRoot(doc, g_aoCfg.path);
    if (top == nullptr) {
        AO_CFG_LOG("load ao config faild. root not find.");
        AudioDeleteXmlDocument(doc);
        return 1;
    }
    if (!AudioStrEquals(AudioGetNodeName(top), kRootName)) {
        AO_CFG_LOG("load ao config faild.");
        AudioDeleteXmlDocument(doc);
        return 1;
    }
    // Cleared only once the root element is accepted, so a failed read leaves earlier lists and
    // matrix pointers in place. The parsers only append, so without this a second read would add
    // to the first.
    g_aoCfg.defaultOutMap.clear();
    g_aoCfg.inNodes.clear();
    g_aoCfg.outNodes.clear();
    g_aoCfg.outPortMaps.clear();
    for (AudXmlNode *child = AudioGetXmlChildNode(top); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        if (AudioStrEquals(name, "device_capacity")) {
            ParseDeviceCapacity(child);
        } else if (AudioStrEquals(name, "alg_capacity")) {
            ParseAlgCapacity(child);
        } else if (AudioStrEquals(name, "outputCapability")) {
            ParseOutputCapability(child);
        } else if (AudioStrEquals(name, "input_matrix_node")) {
            ParseInputMatrixNode(child);
        } else if (AudioStrEquals(name, "matrix_map")) {
            ParseMatrixMap(child);
        }
    }
    // Must follow the last parser: a push_back may move a vector's storage, and pointers taken
    // earlier would dangle.
    AudioInitMaxtrixInfo();
    AudioDeleteXmlDocument(doc);
    return 0;
}

u32 AudHaoGetTerminalType(void)
{
    return g_aoCfg.terminalType;
}

AudAoDevCapacity *AudsGetAodevCapacity(u32 kind)
{
    return kind < AUD_AO_KIND_NUM ? &g_aoCfg.devCapacity[kind] : nullptr;
}

AudAoAlgCapacity *AudsGetAoAlgCapacity(void)
{
    return &g_aoCfg.algCapacity;
}

AudHaoDevCapability *AudHaoGetDevCapability(void)
{
    return &g_aoCfg.capability;
}

AudOutPcmCap *AudGetOutPcmCapById(u32 pcmId)
{
    if (pcmId >= AUD_AO_PCM_NUM) {
        return nullptr;
    }
    AudOutPcmCap *cap = &g_aoCfg.capability.caps[pcmId];
    return (cap->used != 0 && cap->pcmId == pcmId) ? cap : nullptr;
}

AudOutPcmCap *AudGetOutPcmCapByPortType(u32 portType)
{
    // Records without a monitor hold 27, so asking for 27 returns the first of those.
    for (u32 id = 0; id < AUD_AO_PCM_NUM; id++) {
        AudOutPcmCap *cap = &g_aoCfg.capability.caps[id];
        if (cap->used != 0 && cap->monitor.type == portType) {
            return cap;
        }
    }
    return nullptr;
}

AudOutPcmSubDev *AudGetAoPcmSubDevByPortType(u32 portType)
{
    AudOutPcmCap *cap = AudGetOutPcmCapByPortType(portType);
    if (cap == nullptr) {
        return nullptr;
    }
    for (u32 i = 0; i < cap->subDevCount && i < AUD_AO_SUB_DEV_MAX; i++) {
        if (cap->subDevs[i].outPort == cap->monitor.outPort) {
            return &cap->subDevs[i];
        }
    }
    return nullptr;
}

const u32 *AudsGetDefaultOutMap(u32 *countOut)
{
    if (countOut != nullptr) {
        *countOut = (u32)g_aoCfg.defaultOutMap.size();
    }
    // Points into the vector, so it holds only until the next read. With an empty map the count is
    // 0 and the pointer must not be read.
    return g_aoCfg.defaultOutMap.data();
}

AudAoMatrixCfg *AudGetMaxtrixInfoPtr(void)
{
    return &g_aoCfg.matrix;
}

void AudioInitMaxtrixInfo(void)
{
    AudAoMatrixCfg &m = g_aoCfg.matrix;
    m.inNodeCount = (u32)g_aoCfg.inNodes.size();
    m.outNodeCount = (u32)g_aoCfg.outNodes.size();
    m.inNodes = g_aoCfg.inNodes.data();
    m.outNodes = g_aoCfg.outNodes.data();
    m.outPortMaps = g_aoCfg.outPortMaps.data();
    m.outPortMapCount = (u32)g_aoCfg.outPortMaps.size();
}

i16 *AudGetOutputPortData(u32 equip)
{
    // Equipments 78 and 200 both get row 78, so what one caller writes there another may
    // overwrite.
    return g_outPortData[equip < AUD_OUTPUT_EQUIP_NUM ? equip : AUD_OUTPUT_EQUIP_NUM];
}

AudPcmDevRecord AudOutPcmCapRecord(const AudOutPcmCap *cap)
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
    r.option = cap->reserved;
    r.used = cap->used;
    // Not a copy: r.config points into the caller's record, which has to outlive r.
    r.config = &cap->config;
    return r;
}

const float *AudGetFreqSplit48KOrder128To200HzHamming(void)
{
    return Split200Hz().order;
}

const float *AudGetFreqSplit48KRevOrder128To200HzHamming(void)
{
    return Split200Hz().reversed;
}

const float *AudGetFreqSplit48KOrder128To5KHzHamming(void)
{
    return Split5KHz().order;
}

const float *AudGetFreqSplit48KRevOrder128To5KHzHamming(void)
{
    return Split5KHz().reversed;
}

// Same layout as the 200 Hz and 5 kHz pairs: 64 floats owned by a static table, not to be freed by
// the caller.
const float *AudGetFreqSplit48K3KHzHamming(void)
{
    return Split3KHz().order;
}

const float *AudGetFreqSplit48KRev3KHzHamming(void)
{
    return Split3KHz().reversed;
}
