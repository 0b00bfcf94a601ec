/*
 * Engine XML configuration: the mixer's input and output ports (element
 * "aimix"). Slot k of a table belongs to the k-th child of its element; a
 * slot without a port element of its own is left empty.
 */
#include <errno.h>
#include <string.h>

#include "aud_common.h"
#include "aud_xml_internal.h"
#include "auds_queue.h"

namespace {

const char kAutoMicPort[] = "AUDIO_INPORT_AUTO_MIC";
/* Output ports that take the auto-microphone input. */
const char *const kAutoMicOutPorts[] = {"AUDIO_OUTPORT_MAIN", "AUDIO_OUTPORT_ANDROID"};

void TracePortName(const char *element, int ret)
{
    static const char kName[] = "XmlParseAiMix";
    AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]%s port_name copy failed, %d.\n", kName, element, ret);
}

// Expects a slot that ReadInPorts has just cleared, so a missing or failed port name leaves an
// empty string.
void ReadInPort(AudXmlNode *node, AudAiMixInPort *port)
{
    u8 use = AudsParseBoolStr(AudioGetNodeAttr(node, "use")) ? 1 : 0;
    // The same 0 or 1 is written to every byte of the use field, so one "use" attribute sets all
    // its entries alike.
    memset(port->use, use, sizeof(port->use));
    port->portId = AudsGetInPortEnum(AudioGetNodeAttr(node, "portid"));
    port->queueId = AudsGetQueIdByName(AudioGetNodeAttr(node, "queid"));
    const char *name = AudioGetNodeAttr(node, "port_name");
    // The name is optional: without the attribute nothing is traced, whereas a name that is too
    // long is.
    if (name != nullptr) {
        int ret = AudXmlCopyText(port->portName, sizeof(port->portName), name);
        if (ret != EOK) {
            TracePortName("inport", ret);
        }
    }
    port->dataType = AudsGetInDataTypeEnum(AudioGetNodeAttr(node, "data_type"));
}

// Walks the slots and the children in step. For the children "inport", another name and "inport",
// slots 0 and 2 are filled, slot 1 stays empty and the count is 2.
void ReadInPorts(AudXmlNode *node)
{
    AudSysXmlInfo &r = AudXmlRecord();
    AudXmlNode *child = AudioGetXmlChildNode(node);
    u8 count = 0;
    for (u32 slot = 0; slot < AUD_XML_MIX_IN_PORT_NUM; slot++) {
        AudAiMixInPort *port = &r.mixInPort[slot];
        // Cleared before the test for a child, so slots past the last child lose what an earlier
        // read left in them.
        memset(port, 0, sizeof(*port));
        if (child == nullptr) {
            continue;
        }
        if (AudioStrEquals(AudioGetNodeName(child), "inport")) {
            ReadInPort(child, port);
            count++;
        }
        // Advances for children of any name, which keeps slot and child position equal. Children
        // beyond the last slot are not read.
        child = AudioGetXmlNextNode(child);
    }
    r.mixInPortNum = count;
}

// Fills a cleared slot and, for the two ports in kAutoMicOutPorts, links the automatic microphone.
// The link needs the input table already filled, so "aimix_port" must stand before "aimix_map" in
// the file.
void ReadOutPort(AudXmlNode *node, AudAiMixOutPort *port)
{
    const AudSysXmlInfo &r = AudXmlRecord();
    port->valid = 1;
    const char *id = AudioGetNodeAttr(node, "id");
    port->portId = AudsGetOutPortEnum(id);
    port->stream = AudsParseBoolStr(AudioGetNodeAttr(node, "stream")) ? 1 : 0;
    const char *name = AudioGetNodeAttr(node, "port_name");
    if (name != nullptr) {
        int ret = AudXmlCopyText(port->portName, sizeof(port->portName), name);
        if (ret != EOK) {
            TracePortName("outport", ret);
        }
    }
    memset(port->map, 0, sizeof(port->map));
    for (const char *out : kAutoMicOutPorts) {
        if (!AudioStrEquals(id, out)) {
            continue;
        }
        const u32 autoMic = AudsGetInPortEnum(kAutoMicPort);
        for (u32 slot = 0; slot < AUD_XML_MIX_IN_PORT_NUM; slot++) {
            // The map is indexed by input slot, not by port id. If the automatic microphone was
            // read into slot 3, map[3] becomes 1; only the first matching slot is linked.
            if (r.mixInPort[slot].portId == autoMic) {
                port->map[slot] = 1;
                break;
            }
        }
    }
}

// Uses the same slot rule as ReadInPorts: every child takes up a slot, but only "outport" elements
// fill one and are counted.
void ReadOutPorts(AudXmlNode *node)
{
    AudSysXmlInfo &r = AudXmlRecord();
    AudXmlNode *child = AudioGetXmlChildNode(node);
    u8 count = 0;
    for (u32 slot = 0; slot < AUD_XML_MIX_OUT_PORT_NUM; slot++) {
        AudAiMixOutPort *port = &r.mixOutPort[slot];
        memset(port, 0, sizeof(*port));
        if (child == nullptr) {
            continue;
        }
        if (AudioStrEquals(AudioGetNodeName(child), "outport")) {
            ReadOutPort(child, port);
            count++;
        }
        child = AudioGetXmlNextNode(child);
    }
    r.mixOutPortNum = count;
}

}  // namespace

/* Read in document order: the auto-microphone link of the output ports needs
 * the input ports read first. */
void XmlParseAiMix(AudXmlNode *node)
{
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        if (AudioStrEquals(name, "aimix_port")) {
            ReadInPorts(child);
        } else if (AudioStrEquals(name, "aimix_map")) {
            ReadOutPorts(child);
        }
    }
}
