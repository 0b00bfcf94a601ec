/*
 * APA configuration: the readers of "apa", "mixstrategy", "eqparam" and
 * "aoAnsEq", their tables and getters, and the name tables of echo
 * channels, echo-canceller data channels, sample widths, APA modes, sample
 * rates and noise modes.
 *
 * The tables are filled on the entry's thread before the engine tasks start
 * and only read afterwards; their arrays live for the life of the process.
 */
#include <string.h>

#include <string>
#include <vector>

#include "aud_common.h"
#include "aud_common_xml.h"
#include "aud_dev_cfg_internal.h"

namespace {

// Fills process-wide tables from configuration nodes: the parsers turn each "item" child into a
// row, replacing channel, mode and preset names by numbers, and PublishApaItems points g_apaCfg at
// the finished rows. XmlParseApaInfo looks up preset names among those XmlParseEqParam has stored,
// so the "eqparam" node has to be read before "apa". The getters hand out pointers into this
// shared state without a lock or a copy. AudDevCfgResetApa frees the arrays and clears the tables,
// so no array pointer taken earlier may be used after it.
struct NameValue {
    const char *name;
    u32 value;
};

// The values use the same numbering as the indexes of kDataNames: "RCA-L" is 32, where that table
// has "RCAIn_L". Values 19 to 24 and 31 have no name here. Rows are found by name, so their order
// is free.
const NameValue kEchoNames[] = {
    {"B1", 0},          {"B2", 1},          {"B3", 2},          {"B4", 3},          {"B5", 4},
    {"B6", 5},          {"MIC01", 6},       {"MIC02", 7},       {"RCA-L", 32},      {"RCA-R", 33},
    {"LineIn-L", 8},    {"LineIn-R", 9},    {"M01", 10},        {"M02", 11},        {"M03", 12},
    {"M11", 13},        {"M12", 14},        {"M13", 15},        {"M21", 16},        {"M22", 17},
    {"M23", 18},        {"USBMIC1", 25},    {"USBMIC2", 26},    {"USBMIC3", 27},    {"USBMIC4", 28},
    {"USBMIC5", 29},    {"USBMIC6", 30},    {"INNERMIC1", 34},  {"INNERMIC2", 35},  {"INNERMIC3", 36},
    {"INNERMIC4", 37},  {"INNERMIC5", 38},  {"INNERMIC6", 39},  {"INNERMIC7", 40},  {"INNERMIC8", 41},
    {"INNERMIC9", 42},  {"INNERMIC10", 43}, {"INNERMIC11", 44}, {"INNERMIC12", 45}, {"INNERMIC13", 46},
    {"INNERMIC14", 47}, {"INNERMIC15", 48}, {"INNERMIC16", 49}, {"INNERMIC17", 50}, {"INNERMIC18", 51},
    {"INNERMIC19", 52}, {"INNERMIC20", 53}, {"INNERMIC21", 54}, {"INNERMIC22", 55}, {"INNERMIC23", 56},
    {"INNERMIC24", 57}, {"SOFT_MIC", 58},
};
static_assert(sizeof(kEchoNames) / sizeof(kEchoNames[0]) == 52, "52 echo channel names");

// Data channel names by value 0 to 58, then the end row (value 60).
const char *const kDataNames[] = {
    "beamForm01", "beamForm02", "beamForm03", "beamForm04", "beamForm05", "beamForm06", "mic_01",    "mic_02",
    "LinIn_L",    "LinIn_R",    "Marr01_01",  "Marr01_02",  "Marr01_03",  "Marr02_01",  "Marr02_02", "Marr02_03",
    "Marr03_01",  "Marr03_02",  "Marr03_03",  "beamRef01",  "beamRef02",  "beamRef03",  "beamRef04", "beamRef05",
    "beamRef06",  "usbMic01",   "usbMic02",   "usbMic03",   "usbMic04",   "usbMic05",   "usbMic06",  "mix_16k",
    "RCAIn_L",    "RCAIn_R",    "MICARR01",   "MICARR02",   "MICARR03",   "MICARR04",   "MICARR05",  "MICARR06",
    "MICARR07",   "MICARR08",   "MICARR09",   "MICARR10",   "MICARR11",   "MICARR12",   "MICARR13",  "MICARR14",
    "MICARR15",   "MICARR16",   "MICARR17",   "MICARR18",   "MICARR19",   "MICARR20",   "MICARR21",  "MICARR22",
    "MICARR23",   "MICARR24",   "SOFT_MIC",   "input_butt",
};
static_assert(sizeof(kDataNames) / sizeof(kDataNames[0]) == 60, "60 data channel rows");
// Highest value with a name of its own; the end row follows at index 59.
constexpr u32 kDataLastValue = 58;

const char *const kEchoBitNames[] = {"16bit", "32bit", "floatbit", "echo_bit_butt"};

const char *const kApaModeNames[] = {
    "APA_MODE_DEFAULT", "APA_MODE_ZELT",   "APA_MODE_KESTRO", "APA_MODE_BOARD", "APA_MODE_BAR_SPK", "APA_MODE_BAR",
    "APA_MODE_SKELD",   "APA_MODE_QUENROD", "APA_MODE_PELTO", "APA_MODE_VORNA", "APA_MODE_MURVA",   "APA_MODE_BUTT",
};
// The index of a row is the mode's value, so a new mode needs its row at the same position, ahead
// of the end row.
static_assert(sizeof(kApaModeNames) / sizeof(kApaModeNames[0]) == AUD_APA_MODE_BUTT + 1, "12 APA mode rows");

// Owns two arrays of count elements each, both null when count is 0. Copying a preset copies just
// the pointers, so the vector may move its rows, but the arrays must be freed by hand, once.
struct EqPreset {
    char name[AUD_EQ_NAME_LEN];
    float gain24k;
    u32 count;
    i32 *frequencies;
    float *gains;
};

// Its item pointers lead into the two vectors below. Adding a row can move a vector's storage, so
// PublishApaItems must run after the last one is added.
AudApaCfgInfo g_apaCfg = {};
std::vector<AudApaItem> g_apaItems;
std::vector<AudMixStrategyItem> g_mixItems;
std::vector<EqPreset> g_eqPresets;
AudAoAnsEqParam g_aoAnsEq = {};

u32 AttrU32(const AudXmlNode *node, const char *name)
{
    // A negative number wraps in the conversion: -1 becomes 0xFFFFFFFF.
    return static_cast<u32>(AudioStrToInt(AudioGetNodeAttr(node, name), 0));
}

float AttrFloat(const AudXmlNode *node, const char *name)
{
    return AudioStrTofloat(AudioGetNodeAttr(node, name), 0.0f);
}

// The work mode and microphone counts an APA item and a mixing-strategy
// item both carry.
template <typename Item>
void ReadArrayAttrs(const AudXmlNode *child, Item *item)
{
    item->workMode = AttrU32(child, "workmode");
    item->micArrMinNum = AttrU32(child, "micArrMinNum");
    item->micArrMaxNum = AttrU32(child, "micArrMaxNum");
    item->usbMicNum = AttrU32(child, "usbMicNum");
    item->trs3a = AttrU32(child, "TRS3A");
}

u8 AttrFlag(const AudXmlNode *node, const char *name)
{
    // Compares with 0 instead of narrowing the number: cast to u8, a value of 256 would turn into
    // 0.
    return AttrU32(node, name) != 0 ? 1 : 0;
}

// Index of the first preset of that name; fallback when none is.
u32 EqIndexByName(const char *name, u32 fallback)
{
    // An attribute that is not there arrives as null and takes the fallback as well.
    if (name == nullptr) {
        return fallback;
    }
    for (size_t i = 0; i < g_eqPresets.size(); i++) {
        if (strcmp(g_eqPresets[i].name, name) == 0) {
            // This position is the index AudmEqGetGainMap takes, so presets may be appended but
            // not reordered once items refer to them.
            return static_cast<u32>(i);
        }
    }
    return fallback;
}

void PublishApaItems()
{
    // data() of an empty vector need not be null, so null is set explicitly for an empty list.
    g_apaCfg.items = g_apaItems.empty() ? nullptr : g_apaItems.data();
    g_apaCfg.itemCount = static_cast<u32>(g_apaItems.size());
    g_apaCfg.mixItems = g_mixItems.empty() ? nullptr : g_mixItems.data();
    g_apaCfg.mixCount = static_cast<u32>(g_mixItems.size());
}

void ReadSplitTable(const AudXmlNode *node)
{
    static const char kName[] = "XmlParseApaInfo";
    const char *text = AudioGetNodeAttr(node, "mcsesplit");
    if (text == nullptr) {
        AUD_DEVCFG_NULL_TRACE(kName, "mcsesplit");
        return;
    }
    // The list is a mask and a gain, then groups of point, mask and gain. "3,1.0,500,7,2.0" gives
    // masks 3 and 7, gains 1.0 and 2.0, the one point 500 and a splitCount of 2.
    std::vector<std::string> values = AudioSplitString(text, ",");
    // Without a first mask and gain, the split fields stay as they were.
    if (values.size() < 2) {
        return;
    }
    g_apaCfg.splitMasks[0] = AudioStrToInt(values[0].c_str(), 0);
    g_apaCfg.splitGains[0] = AudioStrTofloat(values[1].c_str(), 0.0f);
    u32 groups = 0;
    // The first condition drops an incomplete last group: with 7 values the group at 2 is read,
    // and the one at 5 is not, as 5 + 3 exceeds 7. The second keeps the index groups + 1 below
    // AUD_APA_SPLIT_NUM, so further groups are ignored.
    for (size_t at = 2; at + 3 <= values.size() && groups + 1 < AUD_APA_SPLIT_NUM; at += 3, groups++) {
        g_apaCfg.splitPoints[groups] = AudioStrToInt(values[at].c_str(), 0);
        g_apaCfg.splitMasks[groups + 1] = AudioStrToInt(values[at + 1].c_str(), 0);
        g_apaCfg.splitGains[groups + 1] = AudioStrTofloat(values[at + 2].c_str(), 0.0f);
    }
    // There is one more mask and gain than there are points, because the first pair comes without
    // a point.
    g_apaCfg.splitCount = groups + 1;
}

void FreeAoAnsEq()
{
    AudioMemFree(g_aoAnsEq.frequencies, __FILE__, __LINE__);
    AudioMemFree(g_aoAnsEq.standardGains, __FILE__, __LINE__);
    AudioMemFree(g_aoAnsEq.wallMountGains, __FILE__, __LINE__);
    AudioMemFree(g_aoAnsEq.wallEmbedGains, __FILE__, __LINE__);
    // Clears the pointers along with the count, so a second call does not free the same arrays
    // again.
    g_aoAnsEq = AudAoAnsEqParam{};
}

}  // namespace

// Copies the text whole or not at all; size counts the terminator. With a size of 4, "abc" is
// stored and "abcd" is refused. A null or too long text leaves the field empty, not with its old
// content.
bool AudDevCfgCopyText(char *field, size_t size, const char *text)
{
    memset(field, 0, size);
    if (text == nullptr) {
        return false;
    }
    size_t len = strnlen(text, size);
    if (len >= size) {
        return false;
    }
    // The terminator is already there: the field was zeroed and len is below size.
    memcpy(field, text, len);
    return true;
}

void XmlParseApaInfo(AudXmlNode *node)
{
    static const char kName[] = "XmlParseApaInfo";
    if (node == nullptr) {
        AUD_DEVCFG_NULL_TRACE(kName, "node");
        return;
    }
    // Lives outside the loop on purpose of effect: an unknown or missing echoID leaves it
    // unchanged, so such an item takes the channel of the item before it, or 0 when it is the
    // first.
    u32 echo = 0;
    for (AudXmlNode *child = AudioGetXmlChildNodeByName(node, "item"); child != nullptr;
         child = AudioGetXmlNextNodeByName(child, "item")) {
        AudApaItem item = {};
        GetApaEchoFillByName(AudioGetNodeAttr(child, "echoID"), &echo);
        item.echoId = echo;
        ReadArrayAttrs(child, &item);
        item.fenceValid = AttrU32(child, "fenceValid");
        item.sdlocn = AttrU32(child, "sdlocn");
        item.mcse = AttrU32(child, "mcse");
        item.aecMode = GetMaecModeByTagVal(AudioGetNodeAttr(child, "aecmode"));
        item.eqType = EqIndexByName(AudioGetNodeAttr(child, "eqType"), 0);
        // Falls back to the item's own eqType, which therefore has to be set first. An unknown
        // eqType in turn becomes index 0, whether or not a preset exists there.
        item.mcseEq = EqIndexByName(AudioGetNodeAttr(child, "mcseEq"), item.eqType);
        // The item's own channel is the default; the call below overwrites it only for a known
        // name.
        item.gainType = item.echoId;
        GetApaEchoFillByName(AudioGetNodeAttr(child, "gaintype"), &item.gainType);
        // Channels outside the array are still kept as items, just without a valid mark.
        if (item.echoId < AUD_APA_ECHO_NUM) {
            g_apaCfg.echoValid[item.echoId] = 1;
        }
        g_apaItems.push_back(item);
    }
    // Comes before the texts, whose failure ends the function early, so the items are published in
    // any case.
    PublishApaItems();
    g_apaCfg.ansmSwitch = AttrFlag(node, "ansmswitch");
    g_apaCfg.mcseSwitch = AttrFlag(node, "mcseSwitch");
    g_apaCfg.computeSupport = AttrFlag(node, "computeSupport");
    g_apaCfg.existBeam = AttrFlag(node, "existBeam");
    g_apaCfg.mcseInLen = AttrU32(node, "mcseinlen");
    g_apaCfg.mcseOutLen = AttrU32(node, "mcseoutlen");
    g_apaCfg.basicIdx = AttrU32(node, "basicIdx");
    g_apaCfg.mcseGainDb = AttrFloat(node, "mcsegainDB");
    ReadSplitTable(node);
    const struct {
        const char *attr;
        char *field;
    } texts[] = {
        {"mcsemode", g_apaCfg.mcseMode},
        {"mcsedrbmode", g_apaCfg.mcseDrbMode},
        {"mcseresmodel", g_apaCfg.mcseResModel},
    };
    // The first text that is missing or too long ends the loop: its field is left empty and those
    // after it are not touched. The switches, lengths and items are already stored by then.
    for (const auto &t : texts) {
        if (!AudDevCfgCopyText(t.field, AUD_APA_TEXT_LEN, AudioGetNodeAttr(node, t.attr))) {
            AUD_DEVCFG_TRACE("[%s]copy %s failed", kName, t.attr);
            return;
        }
    }
}

void XmlParseMaecMixStrategy(AudXmlNode *node)
{
    if (node == nullptr) {
        AUD_DEVCFG_NULL_TRACE("XmlParseMaecMixStrategy", "node");
        return;
    }
    // Both values carry over from item to item, each on its own: an item with a known echoID but
    // no dst keeps the dst of the item before it.
    u32 echo = 0;
    u32 dst = 0;
    for (AudXmlNode *child = AudioGetXmlChildNodeByName(node, "item"); child != nullptr;
         child = AudioGetXmlNextNodeByName(child, "item")) {
        AudMixStrategyItem item = {};
        GetApaEchoFillByName(AudioGetNodeAttr(child, "echoID"), &echo);
        GetApaEchoFillByName(AudioGetNodeAttr(child, "dst"), &dst);
        item.echoId = echo;
        item.dst = dst;
        ReadArrayAttrs(child, &item);
        g_mixItems.push_back(item);
    }
    // The APA items are published again too, which does no harm, as their pointer and count are
    // simply worked out anew.
    PublishApaItems();
}

void XmlParseEqParam(AudXmlNode *node)
{
    static const char kName[] = "XmlParseEqParam";
    if (node == nullptr) {
        AUD_DEVCFG_NULL_TRACE(kName, "node");
        return;
    }
    for (AudXmlNode *child = AudioGetXmlChildNodeByName(node, "item"); child != nullptr;
         child = AudioGetXmlNextNodeByName(child, "item")) {
        EqPreset preset = {};
        const char *name = AudioGetNodeAttr(child, "eqIndex");
        // A preset without a name is kept with an empty one and still takes an index. A name that
        // is too long drops the preset, and those after it move up by one.
        if (name != nullptr && !AudDevCfgCopyText(preset.name, sizeof(preset.name), name)) {
            AUD_DEVCFG_TRACE("[%s]eq name too long, dropped", kName);
            continue;
        }
        preset.gain24k = AttrFloat(child, "gain24k");
        const char *freqs = AudioGetNodeAttr(child, "freqArray");
        // The frequency list alone sets the length of both arrays; gainArray is read into the same
        // number of places.
        preset.count = AudioGetStrSplitSize(freqs, ",");
        if (preset.count > 0) {
            const u32 bytes = preset.count * static_cast<u32>(sizeof(i32));
            preset.frequencies = static_cast<i32 *>(AudioMemCalloc(bytes, __FILE__, __LINE__));
            preset.gains = static_cast<float *>(AudioMemCalloc(preset.count * sizeof(float), __FILE__, __LINE__));
            if (preset.frequencies == nullptr || preset.gains == nullptr) {
                AUD_DEVCFG_TRACE("[%s]malloc eq arrays failed, dropped", kName);
                // One of the two allocations may have succeeded, so both pointers are released
                // before the preset is dropped.
                AudioMemFree(preset.frequencies, __FILE__, __LINE__);
                AudioMemFree(preset.gains, __FILE__, __LINE__);
                continue;
            }
            AudioGetStrToInt(preset.frequencies, preset.count, freqs, ",");
            AudioGetStrToFloat(preset.gains, preset.count, AudioGetNodeAttr(child, "gainArray"), ",");
        }
        // From here on the table owns the arrays, and AudDevCfgResetApa is where they are freed.
        g_eqPresets.push_back(preset);
    }
}

void XmlParseAoAnsEqParam(AudXmlNode *node)
{
    static const char kName[] = "XmlParseAoAnsEqParam";
    if (node == nullptr) {
        AUD_DEVCFG_NULL_TRACE(kName, "node");
        return;
    }
    // Looks at the first child only; if that is not an "item", the parameters read earlier stay in
    // force.
    AudXmlNode *item = AudioGetXmlChildNode(node);
    if (item == nullptr || !AudioStrEquals(AudioGetNodeName(item), "item")) {
        return;
    }
    // Releases the arrays of an earlier read before the pointers are overwritten.
    FreeAoAnsEq();
    const char *freqs = AudioGetNodeAttr(item, "freqArray");
    const u32 count = AudioGetStrSplitSize(freqs, ",");
    g_aoAnsEq.count = count;
    if (count == 0) {
        return;
    }
    g_aoAnsEq.frequencies = static_cast<i32 *>(AudioMemCalloc(count * sizeof(i32), __FILE__, __LINE__));
    g_aoAnsEq.standardGains = static_cast<float *>(AudioMemCalloc(count * sizeof(float), __FILE__, __LINE__));
    g_aoAnsEq.wallMountGains = static_cast<float *>(AudioMemCalloc(count * sizeof(float), __FILE__, __LINE__));
    g_aoAnsEq.wallEmbedGains = static_cast<float *>(AudioMemCalloc(count * sizeof(float), __FILE__, __LINE__));
    if (g_aoAnsEq.frequencies == nullptr || g_aoAnsEq.standardGains == nullptr ||
        g_aoAnsEq.wallMountGains == nullptr || g_aoAnsEq.wallEmbedGains == nullptr) {
        AUD_DEVCFG_TRACE("[%s]malloc ans eq arrays failed", kName);
        FreeAoAnsEq();
        // The release also cleared the count, so it is put back. A count above 0 is therefore no
        // proof of arrays: a reader has to test the pointers as well.
        g_aoAnsEq.count = count;
        return;
    }
    AudioGetStrToInt(g_aoAnsEq.frequencies, count, freqs, ",");
    AudioGetStrToFloat(g_aoAnsEq.standardGains, count, AudioGetNodeAttr(item, "standardgainArray"), ",");
    AudioGetStrToFloat(g_aoAnsEq.wallMountGains, count, AudioGetNodeAttr(item, "wallMountgainArray"), ",");
    AudioGetStrToFloat(g_aoAnsEq.wallEmbedGains, count, AudioGetNodeAttr(item, "wallEmbedgainArray"), ",");
}

void AudDevCfgResetApa(void)
{
    g_apaItems.clear();
    g_mixItems.clear();
    // Clearing the vector would drop only the pointers, so the arrays are freed first.
    for (EqPreset &preset : g_eqPresets) {
        AudioMemFree(preset.frequencies, __FILE__, __LINE__);
        AudioMemFree(preset.gains, __FILE__, __LINE__);
    }
    g_eqPresets.clear();
    FreeAoAnsEq();
    // Done after the vectors are cleared, so the configuration no longer points at their old rows.
    g_apaCfg = AudApaCfgInfo{};
}

extern "C" {

AudApaCfgInfo *AudmGetApaCfgInfo(void)
{
    // The address stays the same for the life of the process, but the content changes with each
    // parse and reset.
    return &g_apaCfg;
}

void AudmEqGetGainMap(u32 index, AudEqGainMap *out)
{
    // On a null out or an index without a preset, *out keeps what it held, so a caller should set
    // it beforehand.
    if (out == nullptr || index >= g_eqPresets.size()) {
        AUD_DEVCFG_TRACE("[%s]gain nullptr", __func__);
        return;
    }
    const EqPreset &preset = g_eqPresets[index];
    out->gain24k = preset.gain24k;
    out->count = preset.count;
    // The arrays still belong to the preset: the caller may read them until the reset but must not
    // free them.
    out->frequencies = preset.frequencies;
    out->gains = preset.gains;
}

AudAoAnsEqParam *AudmGetAoAnsEqParam(void)
{
    return &g_aoAnsEq;
}

// Searches the names for an exact match, case included. Without one *out stays as it is, and the
// parsers rely on this for their defaults: they set the value first and let a known name replace
// it.
void GetApaEchoFillByName(const char *name, u32 *out)
{
    if (name == nullptr || out == nullptr) {
        return;
    }
    for (const NameValue &row : kEchoNames) {
        if (strcmp(row.name, name) == 0) {
            *out = row.value;
            return;
        }
    }
}

const char *MaecGetDataName(u32 value)
{
    // Values up to 58 are indexes; anything above gives the end row, so the result is never null.
    return value <= kDataLastValue ? kDataNames[value] : kDataNames[kDataLastValue + 1];
}

const char *MaecGetEchoBitName(u32 value)
{
    return value < AUD_MAEC_ECHO_BIT_BUTT ? kEchoBitNames[value] : kEchoBitNames[AUD_MAEC_ECHO_BIT_BUTT];
}

const char *GetMaecEchoBitNameByType(u32 value)
{
    return MaecGetEchoBitName(value);
}

u32 GetMaecModeByTagVal(const char *name)
{
    if (name == nullptr) {
        return AUD_APA_MODE_BUTT;
    }
    // Stops ahead of the end row, though its text would give the same result through the last
    // return. "APA_MODE_KESTRO" is found at index 2, which is its mode.
    for (u32 i = 0; i < AUD_APA_MODE_BUTT; i++) {
        if (strcmp(kApaModeNames[i], name) == 0) {
            return i;
        }
    }
    return AUD_APA_MODE_BUTT;
}

const char *GetMaecModeNameByType(u32 value)
{
    return value < AUD_APA_MODE_BUTT ? kApaModeNames[value] : kApaModeNames[AUD_APA_MODE_BUTT];
}

const char *GetSampleNameByRate(u32 value)
{
    // Not only 2 but every value above 1 gives "48k".
    return value == 0 ? "16k" : (value == 1 ? "32k" : "48k");
}

const char *GetNoiseNameByMode(u32 mode)
{
    // Every mode from 2 on gives "buff".
    return mode == 0 ? "nomarl" : (mode == 1 ? "higher" : "buff");
}

}  // extern "C"
