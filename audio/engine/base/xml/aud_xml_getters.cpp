/*
 * Engine XML configuration: the record and side tables, the getters every
 * engine task reads them through, and the two synchronous answers built
 * from the record (codec capability and volume range).
 */
#include <string.h>

#include "aud_task_table.h"
#include "aud_xml_internal.h"
#include "auds_queue.h"

/* The record's per-task and per-queue tables cover every task id and queue. */
static_assert(AUD_XML_TASK_NUM == AUD_TASK_BUTT, "one task affinity per engine task id");
// An unequal table length stops the build here, because XmlParseSlaveQueue uses the queue id
// directly as an index into the record's queueSize table.
static_assert(AUD_XML_QUEUE_NUM == AUD_QUE_NUM, "one queue size per node queue");

namespace {

/* Zero at load; filled by AudmReadXml before the engine tasks start. */
AudSysXmlInfo g_sysXmlInfo;
// These tables sit outside the record, so the whole-record copies in AudmGetSysXmlCfg and
// AudmSetSysXmlCfg do not carry them.
char g_aiModeFiles[AUD_XML_AI_MODE_FILE_NUM][AUD_XML_PATH_LEN];
char g_mosFiles[AUD_XML_MOS_FILE_NUM][AUD_XML_PATH_LEN];
float g_lowFreqGains[AUD_XML_LOW_FREQ_MODE_NUM];

// AudXmlReadHex stores this value for bad text, so a cpu id that could not be read must match no
// record.
const u32 kNoCpuId = 0xFFFFFFFFu;

/* A cpu record counts once the file gave it an id. */
bool CpuRecordRead(const AudCpuXmlInfo &cpu)
{
    // The slots are zero at load, so without this test a lookup of id 0 would match a slot that
    // XmlParseCpu never filled.
    return cpu.idText[0] != '\0';
}

}  // namespace

AudSysXmlInfo &AudXmlRecord()
{
    return g_sysXmlInfo;
}

char (*AudXmlAiModeFiles())[AUD_XML_PATH_LEN]
{
    return g_aiModeFiles;
}

char (*AudXmlMosFiles())[AUD_XML_PATH_LEN]
{
    return g_mosFiles;
}

float *AudXmlLowFreqGains()
{
    return g_lowFreqGains;
}

AudSysXmlInfo *AudmGetSysXmlInfo(void)
{
    return &g_sysXmlInfo;
}

// The caller gets a snapshot: later changes to the record do not reach it. No lock is taken here.
u32 AudmGetSysXmlCfg(AudSysXmlInfo *out)
{
    if (out == nullptr) {
        return AUD_XML_ERR;
    }
    memcpy(out, &g_sysXmlInfo, sizeof(*out));
    return AUD_XML_OK;
}

u32 AudmSetSysXmlCfg(const AudSysXmlInfo *in)
{
    if (in == nullptr) {
        return AUD_XML_ERR;
    }
    // AudmGetSysXmlInfo hands out the record's own address, so a caller may edit in place and pass
    // the same pointer back. The copy is then skipped, since memcpy must not be given overlapping
    // areas.
    if (in != &g_sysXmlInfo) {
        memcpy(&g_sysXmlInfo, in, sizeof(g_sysXmlInfo));
    }
    return AUD_XML_OK;
}

// The result points into the record itself, so writes through it change the configuration for
// everyone. When two records share an id, the one in the lower slot is returned.
AudCpuXmlInfo *AudmGetCpuXmlInfo(u32 id)
{
    if (id == kNoCpuId) {
        return nullptr;
    }
    for (AudCpuXmlInfo &cpu : g_sysXmlInfo.cpuInfo) {
        if (CpuRecordRead(cpu) && cpu.id == id) {
            return &cpu;
        }
    }
    return nullptr;
}

// Looks up the cpu record whose id equals the terminal's "localcpu" value. The answer is a pointer
// to that record, or null when no record that was read has this id.
AudCpuXmlInfo *AudioIsTaskLoad(void)
{
    return AudmGetCpuXmlInfo(g_sysXmlInfo.terminal.localCpu);
}

// The answer is the "dec" number of the local cpu's record. A result of 0 can mean that the number
// is 0 or that the local cpu has no record.
u32 AudmGetSupportCodec(void)
{
    const AudCpuXmlInfo *local = AudioIsTaskLoad();
    return local == nullptr ? 0 : local->dec;
}

// An id past the table gets AUD_XML_TASK_AFF_ALL, the same default that XmlParseTaskAffinity
// writes before it applies the file's values.
u32 AudmGetTaskAffCfgId(u32 taskId)
{
    return taskId < AUD_XML_TASK_NUM ? g_sysXmlInfo.taskAffinity[taskId] : AUD_XML_TASK_AFF_ALL;
}

AudDspCapacityInfo *AudGetDspCapacityInfo(void)
{
    return &g_sysXmlInfo.dsp;
}

u32 AudmGetSdlocnCfg(AudSdlocnCfg *out)
{
    if (out == nullptr) {
        return AUD_XML_ERR;
    }
    memcpy(out, &g_sysXmlInfo.sdlocn, sizeof(*out));
    return AUD_XML_OK;
}

u32 AudmGetBeamFormCfg(AudBeamFormCfg *out)
{
    if (out == nullptr) {
        return AUD_XML_ERR;
    }
    memcpy(out, &g_sysXmlInfo.beamForm, sizeof(*out));
    return AUD_XML_OK;
}

u32 AudmGetSdlocnEnable(void)
{
    return g_sysXmlInfo.sdlocn.enable;
}

u32 AudmGetBeamFormEnable(void)
{
    return g_sysXmlInfo.beamForm.enable;
}

u32 AudmGetWaterMarkEnable(void)
{
    return g_sysXmlInfo.waterMarkEnable;
}

u32 AudmGetBindCore(void)
{
    return g_sysXmlInfo.bindCore;
}

u32 AudmGetMuteMode(void)
{
    return g_sysXmlInfo.muteMode;
}

AudFenceCfg *AudmGetFenceCfg(void)
{
    return &g_sysXmlInfo.fence;
}

AudFagcCfg *AudmGetFagcXml(void)
{
    return &g_sysXmlInfo.fagc;
}

AudDnnCfg *AudmGetDnnCfgInfo(void)
{
    return &g_sysXmlInfo.dnn;
}

AudAuxCfg *AudmGetAuxCfgInfo(void)
{
    return &g_sysXmlInfo.aux;
}

AudLogSaveCfg *AudmGetLogSaveCfg(void)
{
    return &g_sysXmlInfo.logSave;
}

AudAiMixInPort *AudGetAiMixInPortXmlInfo(void)
{
    return g_sysXmlInfo.mixInPort;
}

// This counts the port elements that were read, not the highest slot in use. A child of another
// name leaves a hole, so with ports in slots 0 and 2 the count is 2.
u32 AudGetAiMixInPortNum(void)
{
    return g_sysXmlInfo.mixInPortNum;
}

AudAiMixOutPort *AudGetAiMixOutPortXmlInfo(void)
{
    return g_sysXmlInfo.mixOutPort;
}

u32 AudGetAiMixOutPortNum(void)
{
    return g_sysXmlInfo.mixOutPortNum;
}

// Null stands for both an index past the table and a name that was not read. The range test must
// stay first, because it guards the array access after it.
const char *AudmGetAiModeFile(u32 index)
{
    return index < AUD_XML_AI_MODE_FILE_NUM && g_aiModeFiles[index][0] != '\0' ? g_aiModeFiles[index] : nullptr;
}

const char *AudmGetMosOMFile(u32 index)
{
    return index < AUD_XML_MOS_FILE_NUM && g_mosFiles[index][0] != '\0' ? g_mosFiles[index] : nullptr;
}

// A mode past the table gives a gain of 0.0, the same value an entry has before XmlParseAoAns
// fills it.
float XmlGetLowFreqGainbyMode(u32 mode)
{
    return mode < AUD_XML_LOW_FREQ_MODE_NUM ? g_lowFreqGains[mode] : 0.0f;
}

namespace {

/* Slots of the codec capability answer, in the engine's codec numbering. */
enum CodecCapSlot {
    // The values are positions in the reply's slot array, so they cannot be renumbered freely.
    // Numbers without a name here, such as 3 or 10, have no source in the record and go out as 0.
    CAP_G711U = 0,
    CAP_G711A = 1,
    CAP_G722_48K = 2,
    CAP_G722_64K = 4,
    CAP_G729A = 8,
    CAP_AAC_LD = 9,
    CAP_G7221C = 13,
    CAP_G7221_24K = 14,
    CAP_G7221_32K = 15,
    CAP_G719 = 16,
    CAP_OPUS = 17,
    CAP_ALWAYS = 18,
};

// One codec switch of the file can feed several reply slots: G711 fills 0 and 1, G722 fills 2 and
// 4, and G7221C fills 13, 14 and 15.
const struct {
    CodecCapSlot slot;
    AudXmlCodecIdx codec;
} kCodecCapSlots[] = {
    {CAP_G711U, AUD_XML_CODEC_G711},    {CAP_G711A, AUD_XML_CODEC_G711},       {CAP_G722_48K, AUD_XML_CODEC_G722},
    {CAP_G722_64K, AUD_XML_CODEC_G722}, {CAP_G729A, AUD_XML_CODEC_G729A},      {CAP_AAC_LD, AUD_XML_CODEC_AAC_LD},
    {CAP_G7221C, AUD_XML_CODEC_G7221C}, {CAP_G7221_24K, AUD_XML_CODEC_G7221C}, {CAP_G7221_32K, AUD_XML_CODEC_G7221C},
    {CAP_G719, AUD_XML_CODEC_G719},     {CAP_OPUS, AUD_XML_CODEC_OPUS},
};

}  // namespace

// Builds the reply on the stack from the current record and sends it as the answer to msg. The
// return value is that of the send, except for the null message, which has its own code.
u32 AudmGetCodecCapRsp(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        AUD_XML_TRACE(AUD_TRACE_ERROR, AUD_XML_CHECK_POINTER_TEXT, "AudmGetCodecCapRsp", "msg");
        return AUD_XML_ERR_NULL_MSG;
    }
    AudCodecCapRsp rsp;
    // The whole structure is sent, so it is cleared first: slots without a row in kCodecCapSlots
    // would otherwise carry leftover stack bytes.
    memset(&rsp, 0, sizeof(rsp));
    rsp.count = AUD_XML_CODEC_CAP_COUNT;
    for (const auto &row : kCodecCapSlots) {
        rsp.slot[row.slot].support = g_sysXmlInfo.codec[row.codec].enable;
    }
    // This slot does not depend on the file and is reported as supported even when every codec is
    // switched off.
    rsp.slot[CAP_ALWAYS].support = 1;
    rsp.zoveve = g_sysXmlInfo.netAdapt.zoveve;
    rsp.fecv20 = g_sysXmlInfo.netAdapt.fecv20;
    rsp.fecv30 = g_sysXmlInfo.netAdapt.fecv30;
    return OsMsgSynSendResp(msg, &rsp, sizeof(rsp));
}

u32 AudmGetSysVolumeRange(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        AUD_XML_TRACE(AUD_TRACE_ERROR, AUD_XML_CHECK_POINTER_TEXT, "AudmGetSysVolumeRange", "msg");
        return AUD_XML_ERR_NULL_MSG;
    }
    // The values are set by position, so this line relies on the reply structure declaring the
    // minimum before the maximum.
    AudVolumeRangeRsp rsp = {g_sysXmlInfo.volumeMin, g_sysXmlInfo.volumeMax};
    return OsMsgSynSendResp(msg, &rsp, sizeof(rsp));
}
