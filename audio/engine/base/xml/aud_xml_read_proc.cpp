/*
 * Engine XML configuration: readers of the processing parts (localisation,
 * volume, beamforming, single values, neural, log saving, fence, watermark,
 * model files, low-frequency gains, fast AGC and auxiliary), called from the
 * element table of aud_xml_read.cpp.
 */
#include <errno.h>
#include <string.h>

#include <string>
#include <vector>

#include "aud_common.h"
#include "aud_xml_internal.h"

namespace {

// Visits every child of that name, so the last one wins. Without such a child the value stays as
// it was, and callers need no check of their own.
void ReadChildU32(AudXmlNode *node, const char *name, u32 *out)
{
    for (AudXmlNode *child = AudioGetXmlChildNodeByName(node, name); child != nullptr;
         child = AudioGetXmlNextNodeByName(child, name)) {
        AudXmlReadU32(child, out);
    }
}

/* "a,b,..." of microphone numbers: 2 to 24 values replace the mask, each
 * value below 24 setting its flag; other lists keep it. */
void ReadMicList(const char *text, u8 *mask)
{
    std::vector<std::string> values = AudioSplitString(text, ",");
    // A list with a single value falls under this rule and changes nothing. Returning before the
    // memset is what keeps the mask already set.
    if (values.size() < 2 || values.size() > AUD_XML_MIC_NUM) {
        return;
    }
    memset(mask, 0, AUD_XML_MIC_NUM);
    for (const std::string &v : values) {
        u32 mic = (u32)AudioStrToInt(v.c_str(), 0);
        // For "0,3,30" the flags 0 and 3 are set and 30 is dropped. A negative number is dropped
        // as well, since the cast makes it very large.
        if (mic < AUD_XML_MIC_NUM) {
            mask[mic] = 1;
        }
    }
}

}  // namespace

void XmlParseSdlocn(AudXmlNode *node)
{
    AudSysXmlInfo &r = AudXmlRecord();
    AudSdlocnCfg &s = r.sdlocn;
    // All microphones are selected until a valid list says otherwise. This has to come before the
    // lists are read below, because ReadMicList leaves the mask alone when it refuses a list.
    memset(s.selectmic, 1, sizeof(s.selectmic));
    memset(s.mcsemic, 1, sizeof(s.mcsemic));
    ReadChildU32(node, "enable", &s.enable);
    // Not read through ReadChildU32, because each value is also copied to the record's own sdmode.
    // Both copies have to change together.
    for (AudXmlNode *child = AudioGetXmlChildNodeByName(node, "sdmode"); child != nullptr;
         child = AudioGetXmlNextNodeByName(child, "sdmode")) {
        AudXmlReadU32(child, &s.sdmode);
        r.sdmode = s.sdmode;
    }
    ReadChildU32(node, "micchecknum", &s.micchecknum);
    ReadChildU32(node, "allmicnum", &s.allmicnum);
    ReadChildU32(node, "increasedb", &s.increasedb);
    ReadChildU32(node, "backtalkclean", &s.backtalkclean);
    ReadChildU32(node, "temperature", &s.temperature);
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        if (AudioStrEquals(AudioGetNodeName(child), "selectmic")) {
            ReadMicList(AudioGetNodeText(child), s.selectmic);
        } else if (AudioStrEquals(AudioGetNodeName(child), "mcsemic")) {
            ReadMicList(AudioGetNodeText(child), s.mcsemic);
        }
    }
}

void XmlParseVolume(AudXmlNode *node)
{
    AudSysXmlInfo &r = AudXmlRecord();
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        if (AudioStrEquals(AudioGetNodeName(child), "min")) {
            // The default applies only to a "min" element whose text is not a number. When the
            // element is absent, volumeMin keeps its earlier value, which is 0 after load. The
            // maximum below works the same way.
            r.volumeMin = (u32)AudioStrToInt(AudioGetNodeText(child), AUD_XML_VOLUME_MIN_DEFAULT);
        } else if (AudioStrEquals(AudioGetNodeName(child), "max")) {
            r.volumeMax = (u32)AudioStrToInt(AudioGetNodeText(child), AUD_XML_VOLUME_MAX_DEFAULT);
        }
    }
}

// Reads the plain numbers by name first, then walks the children again for the three values that
// end up in byte fields.
void XmlParseBeamForm(AudXmlNode *node)
{
    AudSysXmlInfo &r = AudXmlRecord();
    AudBeamFormCfg &b = r.beamForm;
    ReadChildU32(node, "enable", &b.enable);
    ReadChildU32(node, "beamNeedRef", &b.beamNeedRef);
    ReadChildU32(node, "beamSendToAo", &b.beamSendToAo);
    ReadChildU32(node, "beamGain", &b.beamGain);
    /* The byte fields keep the low byte of the value; micnum and beamout
     * are mirrored whole. */
    u32 value = 0;
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        if (AudioStrEquals(name, "dsamode")) {
            AudXmlReadU32(child, &value);
            // Goes through a full-width variable because AudXmlReadU32 writes four bytes, which
            // would run past a byte field.
            b.dsamode = (u8)value;
        } else if (AudioStrEquals(name, "micnum")) {
            AudXmlReadU32(child, &r.micnum);
            // A value of 8 is stored as 8 in both places. The record's own field is the wide one,
            // so it is read first and the byte is taken from it.
            b.micnum = (u8)r.micnum;
        } else if (AudioStrEquals(name, "beamout")) {
            AudXmlReadU32(child, &r.beamout);
            b.beamout = (u8)r.beamout;
        }
    }
}

void XmlParseKalman(AudXmlNode *node)
{
    // The value is the text of the element itself, not of a child; the next three readers work the
    // same way.
    AudXmlReadU32(node, &AudXmlRecord().kalman);
}

void XmlParseStereoMicSwitch(AudXmlNode *node)
{
    AudXmlReadU32(node, &AudXmlRecord().stereoMicSwitch);
}

void XmlParseBindCore(AudXmlNode *node)
{
    AudXmlReadU32(node, &AudXmlRecord().bindCore);
}

void XmlParseMuteMode(AudXmlNode *node)
{
    AudXmlReadU32(node, &AudXmlRecord().muteMode);
}

// Each value is looked up on its own, so the order of the children does not matter and absent ones
// keep their earlier value.
void XmlParseDnn(AudXmlNode *node)
{
    AudDnnCfg &d = AudXmlRecord().dnn;
    ReadChildU32(node, "support", &d.support);
    ReadChildU32(node, "use32ms", &d.use32ms);
    ReadChildU32(node, "aeckl", &d.aeckl);
    ReadChildU32(node, "dnnres", &d.dnnres);
    ReadChildU32(node, "dnndenoise", &d.dnndenoise);
    ReadChildU32(node, "dnndereverb", &d.dnndereverb);
    ReadChildU32(node, "dnsOffRate", &d.dnsOffRate);
}

void XmlParseSaveLog(AudXmlNode *node)
{
    static const char kName[] = "XmlParseSaveLog";
    AudLogSaveCfg &l = AudXmlRecord().logSave;
    // Unlike most readers here, this one starts from zero: an attribute missing from the element
    // gives 0 or an empty name, not the value of an earlier read.
    memset(&l, 0, sizeof(l));
    const char *slaveCpu = AudioGetNodeAttr(node, "slaveCpu");
    if (slaveCpu != nullptr) {
        l.slaveCpu = (u32)AudioStrToInt(slaveCpu, 0);
    }
    const char *rcvName = AudioGetNodeAttr(node, "rcvName");
    // The name is optional, so its absence is not traced; only a name that does not fit is.
    if (rcvName != nullptr) {
        int ret = AudXmlCopyText(l.rcvName, sizeof(l.rcvName), rcvName);
        if (ret != EOK) {
            AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]rcvName copy failed, %d.\n", kName, ret);
        }
    }
}

/* Model paths are the non-model root followed by the attribute; one that
 * does not fit ends the element. */
void XmlParseFence(AudXmlNode *node)
{
    static const char kName[] = "XmlParseFence";
    AudFenceCfg &f = AudXmlRecord().fence;
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        if (AudioStrEquals(name, "enable")) {
            AudXmlReadU32(child, &f.enable);
        } else if (AudioStrEquals(name, "gainDB")) {
            // Text that is not a number gives a gain of 0.0, while a missing "gainDB" leaves the
            // earlier gain in place.
            f.gainDB = AudioStrTofloat(AudioGetNodeText(child), 0.0f);
        } else if (AudioStrEquals(name, "model")) {
            const struct {
                const char *attr;
                char *field;
            } models[] = {{"resModel", f.resModel}, {"fence60Model", f.fence60Model}, {"fence80Model", f.fence80Model}};
            for (const auto &m : models) {
                const char *file = AudioGetNodeAttr(child, m.attr);
                if (file == nullptr) {
                    // A model whose attribute is missing keeps the path it had, and the other
                    // models of the element are still read.
                    continue;
                }
                // The root ends in "/" once it has been set, so the attribute is added without a
                // separator: "/cfg/" and "a.bin" give "/cfg/a.bin". With an empty root the path is
                // the attribute alone.
                std::string path = std::string(AudXmlNonModelRoot()) + file;
                int ret = AudXmlCopyText(m.field, AUD_XML_FENCE_PATH_LEN, path.c_str());
                if (ret != EOK) {
                    AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]%s path copy failed, %d.\n", kName, m.attr, ret);
                    // Paths copied before this one stay set and the failed field is left empty.
                    // Children that follow are not read, so an "enable" placed after this "model"
                    // would have no effect.
                    return;
                }
            }
        }
    }
}

void XmlParseWaterMark(AudXmlNode *node)
{
    ReadChildU32(node, "enable", &AudXmlRecord().waterMarkEnable);
}

/* Model file names as written; a missing attribute or a name that does not
 * fit ends the element. */
void XmlParseAlgorithmCfg(AudXmlNode *node)
{
    static const char kName[] = "XmlParseAlgorithmCfg";
    // Each entry is a whole path buffer of AUD_XML_PATH_LEN bytes, and the rows below point
    // straight into the side tables that AudmGetAiModeFile and AudmGetMosOMFile read.
    char(*ai)[AUD_XML_PATH_LEN] = AudXmlAiModeFiles();
    char(*mos)[AUD_XML_PATH_LEN] = AudXmlMosFiles();
    const struct {
        const char *element;
        const char *attr;
        char *slot;
    } rows[] = {
        {"aires", "modefile", ai[AUD_XML_AI_RES]},      {"aidns", "modefile", ai[AUD_XML_AI_DNS]},
        {"aidrb", "modefileEx", ai[AUD_XML_AI_DRB_EX]}, {"aidrb", "modefile", ai[AUD_XML_AI_DRB]},
        {"mosfft", "modefile", mos[AUD_XML_MOS_FFT]},   {"mossig", "modefile", mos[AUD_XML_MOS_SIG]},
        {"mosbak", "modefile", mos[AUD_XML_MOS_BAK]},
    };
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        // The rows are searched to the end without a break because "aidrb" has two of them: one
        // element fills both the "modefileEx" and the "modefile" slot.
        for (const auto &row : rows) {
            if (!AudioStrEquals(AudioGetNodeName(child), row.element)) {
                continue;
            }
            // A missing attribute reaches the copy as a null text and comes back as EINVAL, so it
            // is handled like a name that is too long: the slot is emptied and the element ends.
            int ret = AudXmlCopyText(row.slot, AUD_XML_PATH_LEN, AudioGetNodeAttr(child, row.attr));
            if (ret != EOK) {
                AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]%s %s failed, %d.\n", kName, row.element, row.attr, ret);
                return;
            }
        }
    }
}

void XmlParseAoAns(AudXmlNode *node)
{
    // The position of a name is the mode number that XmlGetLowFreqGainbyMode takes, from 0 for the
    // automatic mode to 4 for the close mode. Reordering the names would hand out the wrong gains.
    static const char *const kModes[AUD_XML_LOW_FREQ_MODE_NUM] = {
        "AUD_LOW_FREQ_AUTO_MODE", "AUD_LOW_FREQ_LOW_MODE",   "AUD_LOW_FREQ_MID_MODE",
        "AUD_LOW_FREQ_HIGH_MODE", "AUD_LOW_FREQ_CLOSE_MODE",
    };
    float *gains = AudXmlLowFreqGains();
    for (AudXmlNode *mode = AudioGetXmlChildNodeByName(node, "mode"); mode != nullptr;
         mode = AudioGetXmlNextNodeByName(mode, "mode")) {
        const char *name = AudioGetNodeAttr(mode, "name");
        // A name that is not in the list changes no gain, and the next "mode" element is read as
        // usual. For a repeated name the last gain wins.
        for (u32 i = 0; i < AUD_XML_LOW_FREQ_MODE_NUM; i++) {
            if (AudioStrEquals(name, kModes[i])) {
                gains[i] = AudioStrTofloat(AudioGetNodeAttr(mode, "gain"), 0.0f);
                break;
            }
        }
    }
}

// The switch is the element's text, while the other settings are its attributes. Each attribute is
// tested for null first, so leaving one out keeps the earlier value of its field.
void XmlParseFagc(AudXmlNode *node)
{
    AudFagcCfg &f = AudXmlRecord().fagc;
    AudXmlReadFlag(node, &f.enable);
    const char *limit = AudioGetNodeAttr(node, "limit");
    if (limit != nullptr) {
        // Stored as 0 or 1, so any non-zero number in "limit" counts as on.
        f.limit = AudioStrToInt(limit, 0) != 0 ? 1 : 0;
    }
    const char *target = AudioGetNodeAttr(node, "target");
    if (target != nullptr) {
        f.target = (u32)AudioStrToInt(target, 0);
    }
    const char *compressGain = AudioGetNodeAttr(node, "compressGain");
    if (compressGain != nullptr) {
        f.compressGain = (u32)AudioStrToInt(compressGain, 0);
    }
}

// Reads a single number, and an element without "apaenable" changes nothing.
void XmlParseAux(AudXmlNode *node)
{
    ReadChildU32(node, "apaenable", &AudXmlRecord().aux.apaenable);
}
