/*
 * Engine XML configuration: loading the engine file, the element table that
 * hands each child of the root to its reader, and the readers of the
 * terminal, USB-audio, DSP, task affinity, queue, codec, network and cpu
 * elements. The processing parts are read in aud_xml_read_proc.cpp, the
 * mixer ports in aud_xml_read_mix.cpp.
 *
 * Numbers read as 0 when they are not numbers; an element or child that is
 * missing leaves its field as it was; texts are length-checked into their
 * fixed-size fields.
 */
#include <stdio.h>
#include <string.h>

#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "aud_xml_internal.h"
#include "auds_queue.h"
#include "secbnd.h"

/* ---- Value readers ---- */

void AudXmlReadU32(const AudXmlNode *node, u32 *out)
{
    // Only a missing node keeps the old value; a node whose text is not a number overwrites it
    // with 0. The cast keeps the bits of a negative result, so -1 is stored as 4294967295.
    if (node != nullptr) {
        *out = (u32)AudioStrToInt(AudioGetNodeText(node), 0);
    }
}

void AudXmlReadHex(const AudXmlNode *node, u32 *out)
{
    if (node != nullptr) {
        *out = AudHexStrToInt32(AudioGetNodeText(node));
    }
}

void AudXmlReadFlag(const AudXmlNode *node, u8 *out)
{
    if (node != nullptr) {
        *out = AudioStrToInt(AudioGetNodeText(node), 0) != 0 ? 1 : 0;
    }
}

int AudXmlCopyText(char *field, size_t size, const char *text)
{
    // Clearing comes before the checks so that each failure leaves an empty string instead of an
    // old value. For the same reason text must not point into field.
    memset(field, 0, size);
    if (text == nullptr) {
        return EINVAL;
    }
    // The scan stops at size, so an overlong text is not walked to its end. With a size of 8, a
    // text of 7 characters fits, while 8 characters give ERANGE because no room is left for the
    // terminator.
    size_t len = strnlen(text, size);
    if (len >= size) {
        return ERANGE;
    }
    // The terminator is not copied; the zero byte left by the memset above ends the string.
    return memcpy_s(field, size, text, len);
}

namespace {

/* A child element whose text is read into a u32 field. */
struct U32Child {
    // A row ties a child name to the address of its field, so a new plain number needs one more
    // row and no new code. The hex flag picks between the two number readers.
    const char *name;
    u32 *field;
    bool hex;
};

/* Reads every child that names a row; later occurrences win. */
void ReadU32Children(AudXmlNode *node, const U32Child *rows, size_t count)
{
    // Walks the children once and looks each name up in the rows. Names without a row are ignored,
    // and a field whose child is absent is not touched.
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        for (size_t i = 0; i < count; i++) {
            if (AudioStrEquals(name, rows[i].name)) {
                if (rows[i].hex) {
                    AudXmlReadHex(child, rows[i].field);
                } else {
                    AudXmlReadU32(child, rows[i].field);
                }
                // Ends the search of the rows, so if two rows had the same name only the first
                // would be filled.
                break;
            }
        }
    }
}

/* A child element whose text is read as a 0/1 flag. */
struct FlagChild {
    const char *name;
    u8 *field;
};

// Works like ReadU32Children for byte fields: unknown names are passed over, and a repeated child
// overwrites the earlier value.
void ReadFlagChildren(AudXmlNode *node, const FlagChild *rows, size_t count)
{
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        for (size_t i = 0; i < count; i++) {
            if (AudioStrEquals(name, rows[i].name)) {
                AudXmlReadFlag(child, rows[i].field);
                break;
            }
        }
    }
}

void XmlParseDevice(AudXmlNode *node)
{
    AudTerminalXmlInfo &t = AudXmlRecord().terminal;
    // The cpu ids are read as hexadecimal because XmlParseCpu reads its "id" that way and
    // AudmGetCpuXmlInfo compares the two. A "localcpu" of "0x10" is stored as 16 and matches the
    // cpu element with id "0x10". The other rows are decimal.
    const U32Child rows[] = {
        {"terminaltype", &t.terminalType, false},
        {"localcpu", &t.localCpu, true},
        {"mastercpu", &t.masterCpu, true},
        {"codeccpu", &t.codecCpu, true},
        {"cpu", &t.cpu, false},
        {"slavenum", &t.slaveNum, false},
        {"sclient", &t.sClient, false},
        {"softType", &t.softType, false},
        {"apaRunMode", &t.apaRunMode, false},
        {"isPontivar", &t.isPontivar, false},
    };
    ReadU32Children(node, rows, sizeof(rows) / sizeof(rows[0]));
}

/* A name copy that fails is traced; the element goes on. */
void XmlParseOpsInfo(AudXmlNode *node)
{
    static const char kName[] = "XmlParseOpsInfo";
    AudOpsXmlInfo &o = AudXmlRecord().ops;
    const U32Child rows[] = {
        {"oncpuid", &o.oncpuid, true},
        {"uacdriver", &o.uacdriver, false},
        {"uacout", &o.uacout, false},
    };
    // The children are walked twice: here for the numbers, then below for the two names. Each pass
    // ignores the names that belong to the other.
    ReadU32Children(node, rows, sizeof(rows) / sizeof(rows[0]));
    const struct {
        const char *name;
        char *field;
    } texts[] = {{"uacsendname", o.uacsendname}, {"uacrcvname", o.uacrcvname}};
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        for (const auto &t : texts) {
            if (!AudioStrEquals(AudioGetNodeName(child), t.name)) {
                continue;
            }
            // The size is given as a constant because t.field is only a pointer and sizeof would
            // give the pointer's size. Each field listed in texts must therefore hold at least
            // AUD_XML_NAME_LEN bytes.
            int ret = AudXmlCopyText(t.field, AUD_XML_NAME_LEN, AudioGetNodeText(child));
            if (ret != EOK) {
                AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]XmlParseCodec memcpy_s failed, %d.\n", kName, ret);
            }
        }
    }
}

// Fills the slot chosen by the caller. A text that cannot be copied is traced and left empty, and
// the remaining texts and the flags are still read.
void XmlParseDspItem(AudXmlNode *node, AudDspItemXmlInfo *item)
{
    static const char kName[] = "XmlParseDspItem";
    const struct {
        const char *name;
        char *field;
    } texts[] = {{"name", item->name}, {"entry", item->entry}, {"libfile", item->libfile}};
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        for (const auto &t : texts) {
            if (!AudioStrEquals(AudioGetNodeName(child), t.name)) {
                continue;
            }
            int ret = AudXmlCopyText(t.field, AUD_XML_NAME_LEN, AudioGetNodeText(child));
            if (ret != EOK) {
                AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]XmlParseDspItem failed, %d.\n", kName, ret);
            }
        }
    }
    const FlagChild flags[] = {
        {"ana", &item->ana}, {"dsa", &item->dsa}, {"hp", &item->hp},
        {"srp", &item->srp}, {"fft", &item->fft}, {"aie", &item->aie},
    };
    ReadFlagChildren(node, flags, sizeof(flags) / sizeof(flags[0]));
}

/* The first child must be "num" below 3; at most two items are read. */
void XmlParseDspCapacity(AudXmlNode *node)
{
    AudDspCapacityInfo &dsp = AudXmlRecord().dsp;
    AudXmlNode *num = AudioGetXmlChildNode(node);
    if (num == nullptr || !AudioStrEquals(AudioGetNodeName(num), "num")) {
        return;
    }
    u32 count = (u32)AudioStrToInt(AudioGetNodeText(num), 0);
    // The cast above turns a negative number into a very large one, so this single test refuses it
    // too: -1 becomes 4294967295. Nothing of the record has been changed at this point.
    if (count > AUD_XML_DSP_ITEM_NUM) {
        return;
    }
    // Keeps the number stated in the file. The loop below does not use it: it is bounded by the
    // table size and by the items that are present.
    dsp.num = count;
    u32 next = 0;
    // The search starts from the "num" element and goes on through its later siblings, which is
    // why "num" has to come first.
    for (AudXmlNode *item = AudioGetXmlNextNodeByName(num, "item"); item != nullptr && next < AUD_XML_DSP_ITEM_NUM;
         item = AudioGetXmlNextNodeByName(item, "item")) {
        XmlParseDspItem(item, &dsp.item[next++]);
    }
}

/* Task ids that "taskaffinity" may name, with their child names. */
const struct {
    // The id is used directly as an index into the mask table, without a range check, so a new row
    // must stay below AUD_XML_TASK_NUM.
    u32 taskId;
    const char *name;
} kTaskAffinityNames[] = {
    {4, "ai"},  {5, "ao"},      {6, "dec"},  {7, "maec"}, {8, "am"},
    {9, "cap"}, {10, "sdlocn"}, {12, "swh"}, {13, "mix"}, {27, "xpu"},
};

void XmlParseTaskAffinity(AudXmlNode *node)
{
    u32 *mask = AudXmlRecord().taskAffinity;
    // Every task starts from the default each time the element is read, so values of an earlier
    // read do not survive. If the element holds only "ai" with the text 3, entry 4 becomes 3 and
    // all others stay at AUD_XML_TASK_AFF_ALL.
    for (u32 i = 0; i < AUD_XML_TASK_NUM; i++) {
        mask[i] = AUD_XML_TASK_AFF_ALL;
    }
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        for (const auto &row : kTaskAffinityNames) {
            if (AudioStrEquals(AudioGetNodeName(child), row.name)) {
                AudXmlReadU32(child, &mask[row.taskId]);
                break;
            }
        }
    }
}

/* Only with switch="on": node counts of named queues. */
void XmlParseSlaveQueue(AudXmlNode *node)
{
    static const char kName[] = "XmlParseSlaveQueue";
    if (!AudioStrEquals(AudioGetNodeAttr(node, "switch"), "on")) {
        return;
    }
    u32 *sizes = AudXmlRecord().queueSize;
    for (AudXmlNode *q = AudioGetXmlChildNodeByName(node, "queue"); q != nullptr;
         q = AudioGetXmlNextNodeByName(q, "queue")) {
        const char *name = AudioGetNodeAttr(q, "name");
        u32 id = AudsGetQueIdByName(name);
        // The id becomes an index into sizes below, so one outside the table is skipped before
        // anything is set. The queues after it are still read.
        if (id >= AUD_XML_QUEUE_NUM) {
            continue;
        }
        u32 size = (u32)AudioStrToInt(AudioGetNodeAttr(q, "size"), 0);
        // The node count goes to the queue module at once, not only into the record, so this
        // reader has an effect outside the configuration.
        if (AudsSetQueNodeNum(id, size) != 0) {
            AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]set que [%s] node num [%d] error\n", kName, name, (int)size);
        }
        sizes[id] = size;
    }
}

// The position in this list is the index into the record's codec table, and AudmGetCodecCapRsp
// reads that table through AudXmlCodecIdx. The order must therefore follow that enumeration, or
// switches and library names would land on the wrong codec.
const char *const kCodecNames[AUD_XML_CODEC_NUM] = {"g711", "g722", "g7221c", "aac_ld", "opus", "g729a", "g719"};

/* A codec without "id", or with a name too long, ends the element. */
void XmlParseCodec(AudXmlNode *node)
{
    static const char kName[] = "XmlParseCodec";
    AudCodecXmlItem *codec = AudXmlRecord().codec;
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        for (u32 i = 0; i < AUD_XML_CODEC_NUM; i++) {
            if (!AudioStrEquals(AudioGetNodeName(child), kCodecNames[i])) {
                continue;
            }
            // The library name comes from the "id" attribute and the switch from the element's
            // text. The name is copied first, so a codec with a bad id keeps the enable value it
            // had.
            int ret = AudXmlCopyText(codec[i].libName, AUD_XML_NAME_LEN, AudioGetNodeAttr(child, "id"));
            if (ret != EOK) {
                AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]XmlParseCodec failed, %d.\n", kName, ret);
                // Leaves the whole element: codecs listed before this one keep what was read, and
                // those after it are not looked at.
                return;
            }
            AudXmlReadU32(child, &codec[i].enable);
            break;
        }
    }
}

void XmlParseNetAdapt(AudXmlNode *node)
{
    AudNetAdaptXmlInfo &n = AudXmlRecord().netAdapt;
    const FlagChild rows[] = {{"zoveve", &n.zoveve}, {"fecv20", &n.fecv20}, {"fecv30", &n.fecv30}, {"aiplc", &n.aiplc}};
    ReadFlagChildren(node, rows, sizeof(rows) / sizeof(rows[0]));
}

// Fills one cpu record from the "id" attribute and the number children. The children are decimal
// and only the id is hexadecimal.
void XmlParseCpu(AudXmlNode *node, AudCpuXmlInfo *cpu)
{
    static const char kName[] = "XmlParseCpu";
    const char *id = AudioGetNodeAttr(node, "id");
    // Both conditions are tested before the first write, so a refused element leaves the record as
    // it was. If both the id and the children are missing, the trace names the id.
    if (AudioGetXmlChildNode(node) == nullptr || id == nullptr) {
        AUD_XML_TRACE(AUD_TRACE_ERROR, AUD_XML_CHECK_POINTER_TEXT, kName, id == nullptr ? "id" : "child");
        return;
    }
    /* The text is kept as written, without a terminator when it fills the field. */
    size_t len = strnlen(id, AUD_XML_CPU_ID_TEXT_LEN + 1);
    // A text that fills the field exactly is accepted here. AudXmlCopyText would refuse it,
    // because it always keeps room for a terminator.
    if (len > AUD_XML_CPU_ID_TEXT_LEN) {
        AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]XmlParseCpu memcpy_s failed, %d.\n", kName, ERANGE);
        return;
    }
    // Clearing first removes the tail of a longer earlier id. Once the first character is set,
    // CpuRecordRead counts the record as present and lookups can find it.
    memset(cpu->idText, 0, sizeof(cpu->idText));
    memcpy(cpu->idText, id, len);
    // Converted from the attribute and not from idText, because idText has no terminator when the
    // id fills it.
    cpu->id = AudHexStrToInt32(id);
    const U32Child rows[] = {
        {"ai", &cpu->ai, false},
        {"ao", &cpu->ao, false},
        {"xpu", &cpu->xpu, false},
        {"dec", &cpu->dec, false},
        {"am", &cpu->am, false},
        {"maec", &cpu->maec, false},
        {"sdlocn", &cpu->sdlocn, false},
        {"masterctrl", &cpu->masterctrl, false},
        {"slavectrl", &cpu->slavectrl, false},
        {"codec", &cpu->codec, false},
        {"preproc", &cpu->preproc, false},
        {"monitor", &cpu->monitor, false},
        {"debug", &cpu->debug, false},
        {"ultraSound", &cpu->ultraSound, false},
    };
    ReadU32Children(node, rows, sizeof(rows) / sizeof(rows[0]));
}

// The slot follows from the element's name, not from the id inside it, so "cpu0" fills record 0
// whatever id it carries.
void XmlParseCpu0(AudXmlNode *node)
{
    XmlParseCpu(node, &AudXmlRecord().cpuInfo[0]);
}

void XmlParseCpu1(AudXmlNode *node)
{
    XmlParseCpu(node, &AudXmlRecord().cpuInfo[1]);
}

// All readers share this signature and return nothing, so a reader's failure is not seen by the
// loop that calls it.
typedef void (*ElementReader)(AudXmlNode *node);

/* The element table, in table order; the first row of a name wins. */
const struct {
    const char *name;
    ElementReader read;
} kElementTable[] = {
    {"device", XmlParseDevice},
    {"opsInfo", XmlParseOpsInfo},
    {"dspcapacity", XmlParseDspCapacity},
    {"taskaffinity", XmlParseTaskAffinity},
    {"slavequeue", XmlParseSlaveQueue},
    {"codec", XmlParseCodec},
    {"netadapt", XmlParseNetAdapt},
    {"cpu0", XmlParseCpu0},
    {"cpu1", XmlParseCpu1},
    {"sdlocn", XmlParseSdlocn},
    {"volume", XmlParseVolume},
    {"beamform", XmlParseBeamForm},
    {"kalman", XmlParseKalman},
    {"stereomicswitch", XmlParseStereoMicSwitch},
    {"bindcore", XmlParseBindCore},
    {"mutemode", XmlParseMuteMode},
    {"dnn", XmlParseDnn},
    {"audio_device_capacity", AudioXmlParseDeviceCapacity},
    {"savelog", XmlParseSaveLog},
    {"fence", XmlParseFence},
    {"watermark", XmlParseWaterMark},
    {"apa", XmlParseApaInfo},
    {"aimix", XmlParseAiMix},
    {"mixstrategy", XmlParseMaecMixStrategy},
    {"algorithmcfg", XmlParseAlgorithmCfg},
    {"eqparam", XmlParseEqParam},
    {"aoAns", XmlParseAoAns},
    {"aoAnsEq", XmlParseAoAnsEqParam},
    {"fagc", XmlParseFagc},
    {"aux", XmlParseAux},
};

}  // namespace

// Hands the root's children to their readers in document order, not in table order. Unknown
// elements are skipped, and an element that occurs twice runs its reader twice. The path roots
// must be set before this runs, because XmlParseFence puts the non-model root in front of its file
// names.
void AudmReadTerminalInfo(tinyxml2::XMLElement *root)
{
    for (AudXmlNode *child = AudioGetXmlChildNode(root); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        for (const auto &row : kElementTable) {
            if (AudioStrEquals(name, row.name)) {
                row.read(child);
                break;
            }
        }
    }
}

// Finds the path, parses the document, checks the root's name and only then lets the readers
// write. Each failure before that last step returns AUD_XML_ERR with the record untouched.
u32 AudmReadXml(void)
{
    // Besides giving the file name, this call fills the customisation root and the non-model root,
    // which the fence reader needs later.
    const char *path = AudLoadConfigXmlPath();
    if (path == nullptr) {
        printf("[nuvi_audio_server][ERROR] audio xml read :load xml path failed.\r");
        return AUD_XML_ERR;
    }
    AudXmlNode *root = AudioParseXmlGetRoot(path);
    if (root == nullptr) {
        printf("[nuvi_audio_server][ERROR] audio xml Parse empty document.\r");
        return AUD_XML_ERR;
    }
    const char *name = AudioGetNodeName(root);
    // A document with another root is refused before any reader runs, so it cannot leave the
    // record half filled.
    if (!AudioStrEquals(name, AUD_XML_ROOT_NAME)) {
        printf("[nuvi_audio_server][ERROR] document of the wrong type, root node = %s\r\n", name);
        return AUD_XML_ERR;
    }
    printf("[nuvi_audio_server][INFO] AudmReadTerminalInfo curNode name %s \r\n", name);
    AudmReadTerminalInfo(root);
    // Success means that the document was opened and had the right root. Errors inside single
    // elements are traced by their readers and do not change this result.
    return AUD_XML_OK;
}
