/*
 * The playback output matrix: one AcmMatrix of 158 in-ports and 78
 * out-ports. Each frame the task fills the in-ports from the queues that
 * feed them (receive, loop-back, local input, prompt tone, listen mixes,
 * captured inputs, decoder outputs), the matrix mixes every out-port into
 * its buffer of the output area, and the map comes from the HAL-out
 * library's setMatrixMapFunc.
 *
 * Every node taken in a frame goes back in the same frame: copied entries
 * (mode 0) at once, in-place entries (mode 2) through the release callback
 * after mixing.
 */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "acm_matrix.h"
#include "aud_common.h"
#include "aud_dev_table.h"
#include "aud_tone.h"
#include "auds_aotask_internal.h"

extern "C" {
// One row per out-port. AudAoGetMatrixOutPortBuf gives the matrix a row to mix into, and the
// result stays there for AudAoGetMatrixOutDataPtr until it is overwritten.
i16 g_aoMatrixOutData[AUD_AO_OUTPUT_NUM][AUD_AO_OUT_BUF_SAMPLES];
// The shared silent plane that MapPlanes uses as the centre of a two-channel node. It has to stay
// zero, so no step may scale or fold a plane that points here.
i16 g_awAoSlienceData[AUD_AO_OUT_BUF_BYTES];
}

namespace {

constexpr u32 kPrefixLen = 12;     // "AUD_OUTPUT_E" / "AUD_INPUT_E_"
constexpr u32 kInMapMode = 2;      // in place, released after mixing
constexpr u32 kInPlaceMode = 1;    // in place, nothing to release
constexpr u32 kCopyMode = 0;       // copied during the fill
constexpr i32 kFoldGain = 4105;    // about -6 dB, Q13
constexpr u32 kOutPortUacPlug = 21;  // AUDIO_OUTPORT_UVAC
constexpr u32 kOutPortOps = 16;      // AUDIO_OUTPORT_OPS
constexpr u32 kMapRecordBytes = sizeof(ACM_S_MATRIX_OUTMAP_ENTRY);

// The matrix takes the HAL-out library's port configurations as they are
// and copies its map pairs byte for byte: the records must agree.
static_assert(sizeof(ACM_S_MATRIX_PORT_CFG) == sizeof(AcmStMatrixCfgNode), "port configuration");
static_assert(offsetof(ACM_S_MATRIX_PORT_CFG, enPortType) == offsetof(AcmStMatrixCfgNode, portType), "port type");
static_assert(offsetof(ACM_S_MATRIX_PORT_CFG, ulPortIndex) == offsetof(AcmStMatrixCfgNode, portIndex), "port index");
static_assert(offsetof(ACM_S_MATRIX_PORT_CFG, ulEnable) == offsetof(AcmStMatrixCfgNode, enable), "enable");
static_assert(offsetof(ACM_S_MATRIX_PORT_CFG, ulInMute) == offsetof(AcmStMatrixCfgNode, inMute), "in mute");
static_assert(offsetof(ACM_S_MATRIX_PORT_CFG, ulOutMute) == offsetof(AcmStMatrixCfgNode, outMute), "out mute");
static_assert(offsetof(ACM_S_MATRIX_PORT_CFG, ulMuteOverride) == offsetof(AcmStMatrixCfgNode, holdingMix),
              "mute override");
static_assert(ACM_MATRIX_PORT_IN == AUD_AO_MATRIX_PORT_IN && ACM_MATRIX_PORT_OUT == AUD_AO_MATRIX_PORT_OUT,
              "port types");
static_assert(sizeof(ACM_S_MATRIX_OUTMAP_ENTRY) == sizeof(AcmStMatrixOutportMap), "map record");
static_assert(offsetof(ACM_S_MATRIX_OUTMAP_ENTRY, astPair) == offsetof(AcmStMatrixOutportMap, inports), "pairs");
static_assert(sizeof(ACM_S_MATRIX_MAP_PAIR) == sizeof(AcmStMatrixInport), "pair");
static_assert(offsetof(ACM_S_MATRIX_MAP_PAIR, ulValue) == offsetof(AcmStMatrixInport, enable), "pair value");
static_assert(ACM_MATRIX_MAX_INPORT == AUD_AO_MATRIX_INPORT_MAX, "pairs per map");

// The 55 rows of captured inputs.
struct AiTable {
    AudAoAiInputCfg rows[AUD_AO_AI_INPUT_ROWS];
    // The 55 rows are 24 + 6 + 9 = 39 mono rows, then 15 stereo rows, then one mono row for SCO.
    // AUD_AO_AI_INPUT_ROWS must follow whenever a row is added or removed, since r is not checked
    // against it.
    AiTable()
    {
        u32 r = 0;
        for (u32 k = 0; k < 24; k++) {
            // Port and queue advance together, so both enumerations must be consecutive over the
            // run. With Q_MIC01_AO_MATRIX_F at 73, k = 23 reads queue 96.
            rows[r++] = {AUD_INPUT_E_MIC1 + k, AUD_INPUT_E_BUTT, Q_MIC01_AO_MATRIX_F + k, 1};
        }
        for (u32 k = 0; k < 6; k++) {
            rows[r++] = {AUD_INPUT_E_USB1 + k, AUD_INPUT_E_BUTT, Q_USB1_AO_MATRIX_F + k, 1};
        }
        for (u32 k = 0; k < 9; k++) {
            rows[r++] = {AUD_INPUT_E_MICARR1_1 + k, AUD_INPUT_E_BUTT, Q_MA1_1_AO_MATRIX_F + k, 1};
        }
        // A stereo source feeds two neighbouring in-ports from one queue, so the right port has to
        // come directly after the left one in the enumeration.
        auto stereo = [&](u32 left, u32 que) { rows[r++] = {left, left + 1, que, 2}; };
        stereo(AUD_INPUT_E_RCA_L, Q_RCA_AO_MATRIX_F);
        for (u32 h = 0; h < 4; h++) {
            // Ports advance by two and queues by one: h = 3 gives left port AUD_INPUT_E_HDMI1_L +
            // 6 and queue Q_HDMI1_AO_MATRIX_F + 3.
            stereo(AUD_INPUT_E_HDMI1_L + 2 * h, Q_HDMI1_AO_MATRIX_F + h);
        }
        stereo(AUD_INPUT_E_TRS1_L, Q_TRS_AO_MATRIX_F);
        stereo(AUD_INPUT_E_ANDROID_L, Q_ANDROID_1_AO_MATRIX_F);
        stereo(AUD_INPUT_E_UAC_L, Q_UAC_AO_MATRIX_F);
        stereo(AUD_INPUT_E_SOFT_L, Q_SOFT_AO_MATRIX_F);
        stereo(AUD_INPUT_E_OPS_L, Q_OPS_AO_MATRIX_F);
        stereo(AUD_INPUT_E_CAST_L, Q_CAST_AO_MATRIX_F);
        stereo(AUD_INPUT_E_TYPEC_L, Q_TYPEC_AO_MATRIX_F);
        stereo(AUD_INPUT_E_TYPEC_L + 2, Q_TYPEC2_AO_MATRIX_F);
        stereo(AUD_INPUT_E_TYPEC_L + 4, Q_TYPEC3_AO_MATRIX_F);
        stereo(AUD_INPUT_E_SHARE_L, Q_ESHARE_AO_MATRIX_F);
        rows[r++] = {AUD_INPUT_E_SCO_L, AUD_INPUT_E_BUTT, Q_SCO_AO_MATRIX_F, 1};
    }
};
// The tables reach most queues by adding to a first id, so a shifted queue enumeration would
// silently connect the wrong sources. These fixed points make the build fail instead. The 39 mono
// rows from 73 on end at 73 + 38 = 111, just below RCA at 112.
static_assert(Q_MIC01_AO_MATRIX_F == 73 && Q_MA3_3_AO_MATRIX_F == 111 && Q_RCA_AO_MATRIX_F == 112 &&
                  Q_SCO_AO_MATRIX_F == 133 && Q_DEC_OUT01_AO_MATRIX_F == 134 && Q_LOCAL_OUT_F == 164,
              "the matrix source queues");

struct DecTable {
    AudAoDecOutCfg rows[AUD_AO_DEC_SITE_NUM];
    DecTable()
    {
        for (u32 k = 0; k < AUD_AO_DEC_SITE_NUM; k++) {
            // Left and right advance by two per decoder and the queue by one, so k = 2 reads queue
            // 136. There is no centre port, and AUD_INPUT_E_BUTT fills its place in the row.
            rows[k] = {AUD_INPUT_E_DEC01_L + 2 * k, AUD_INPUT_E_BUTT, AUD_INPUT_E_DEC01_R + 2 * k,
                       Q_DEC_OUT01_AO_MATRIX_F + k};
        }
    }
};

const AiTable g_aiTable;
const DecTable g_decTable;

// The fill parameter, rewritten by each step of one frame's fill.
ACM_S_MATRIX_INDATA g_fill;

u32 FillOne(void *handle)
{
    // Every caller sets ulInportNum and the entries it counts before coming here. g_fill is one
    // shared object without a lock, so two fills must not run at the same time.
    return AcmMatrixFillData(handle, &g_fill);
}

// The release callback is registered for all delivery modes. AudAoReturnInportData decides by the
// mode whether the node goes back, so mode and node have to be chosen together.
void SetEntry(u32 e, u32 inPort, i16 *data, u32 samples, u32 mode, void *node)
{
    ACM_S_MATRIX_INDATA_ENTRY &x = g_fill.astInData[e];
    x.ulInPortIndex = inPort;
    x.pwData = data;
    x.ulSampleNum = samples;
    x.ulDelivery = mode;
    x.pfnRelease = AudAoReturnInportData;
    x.pvReleaseCtx = node;
}

// Samples per plane of a node, bounded by what the payload holds.
bool NodePlanes(AcmStQueHeader *node, u32 planes, u32 *samples)
{
    const u32 n = node->samplesPerChannel;
    // The product is formed in 64 bits so that a corrupt sample count cannot wrap around and pass.
    // For example, 768 samples in 2 planes need 3072 bytes of payload.
    if (n == 0 || static_cast<u64>(n) * planes * sizeof(i16) > AoNodeCapacity(node)) {
        return false;
    }
    *samples = n;
    return true;
}

// Planes L, C, R of a node with 1..3 channels; false for another count.
bool MapPlanes(AcmStQueHeader *node, u32 n, i16 *planes[3])
{
    i16 *p = AoNodeSamples(node);
    switch (node->channelNum) {
        case 1:
            // All three planes are the same memory here, so in-place work such as a gain must be
            // done on one of them only, or it is applied three times.
            planes[0] = planes[1] = planes[2] = p;
            return true;
        case 2:
            planes[0] = p;
            // The second plane of the payload is the right channel, so the centre is taken from
            // the silent buffer.
            planes[1] = g_awAoSlienceData;
            planes[2] = p + n;
            return true;
        case 3:
            planes[0] = p;
            planes[1] = p + n;
            planes[2] = p + 2 * n;
            return true;
        default:
            return false;
    }
}

// The out-port's processed-data callback: the mixed frame stays in its
// buffer, nothing to do (the engine's AudAoProMatrixOutData, which the
// capture side exports, takes no arguments).
u32 ProMatrixOutData(u32 outPort, i16 *buffer, u32 samples)
{
    (void)outPort;
    (void)buffer;
    (void)samples;
    return 0;
}

bool ValidInPort(u32 inPort)
{
    return inPort < AUD_AO_INPORT_NUM;
}

u32 ProCompound(void *handle)
{
    // Without a tone playing, no node is taken and the in-port gets no data from this step.
    if (AudCheckCompoundPlay() == 0) {
        return 0;
    }
    memset(&g_fill, 0, sizeof(g_fill));
    u32 err = 0;
    // Unlike the other sources, this queue supplies a node to write into. The tone is generated
    // into it here, and the node then travels through the matrix like a captured one.
    AcmStQueHeader *node = AoGetNode(Q_RAW_DATA_8MS_E, &err);
    if (node == nullptr) {
        AO_ERR("[%s]Get Que Node From RAW_DATA_8MS_E Failed! queErr[0x%x]", __func__, err);
        return AUD_AO_ERR_QUE;
    }
    const u32 n = AudAOGetWorkSampleNum();
    i16 *data = AoNodeSamples(node);
    // The frame is delivered even when AudGetCompound reports an error, so whatever it leaves
    // unwritten plays as silence and not as old node contents.
    memset(data, 0, n * sizeof(i16));
    const u32 ret = AudGetCompound(data, n);
    if (ret != 0) {
        AO_ERR("[%s]Get Compound Failed!!! ret[0x%x]", __func__, ret);
    }
    node->channelNum = 1;
    node->samplesPerChannel = n;
    g_fill.ulInportNum = 1;
    // After a successful fill the node belongs to the matrix until the release callback returns
    // it. Only the failing path below may give it back directly.
    SetEntry(0, AUD_INPUT_E_COMPOUND, data, n, kInMapMode, node);
    const u32 m = FillOne(handle);
    if (m != 0) {
        AO_ERR("[%s]Acm Matrix Fill Data Failed! ret[0x%x]", __func__, m);
        AoReturnNode(node);
        return AUD_AO_ERR_QUE;
    }
    return 0;
}

// The next node of a source queue; null when none waits (*ret 0) or the
// queue id is bad (*ret set, badQueue logged with the caller's name).
AcmStQueHeader *SourceNode(const char *func, const char *badQueue, u32 queue, u32 *ret)
{
    *ret = 0;
    // The largest id is itself valid. The test comes before any queue call, so a bad id never
    // reaches the queue functions.
    if (queue > AUD_AO_QUE_ID_MAX) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, badQueue, func, queue);
        *ret = AUD_AO_ERR_PARAM;
        return nullptr;
    }
    AoRestNoteSource(queue);
    u32 err = 0;
    AcmStQueHeader *node = AoGetNode(queue, &err);
    if (node != nullptr) {
        AoRestNoteTaken();
    }
    // An empty queue gives null with *ret at 0. The callers pass that 0 on, so a source with
    // nothing waiting counts as success and its in-ports are simply not filled.
    return node;
}

// The planes of a one- to three-channel node; false (logged, the node given
// back) when it holds anything else.
bool TreblePlanes(const char *func, AcmStQueHeader *node, u32 *n, i16 *planes[3])
{
    const u32 chn = node->channelNum;
    // The order matters: NodePlanes sets *n, which the next two tests use. The bound on *n is the
    // element count of g_awAoSlienceData, so the silent centre of a stereo node is never read past
    // its end.
    if (chn < 1 || chn > 3 || !NodePlanes(node, chn, n) || *n > AUD_AO_OUT_BUF_BYTES || !MapPlanes(node, *n, planes)) {
        AO_ERR("[%s]Invalid Chn Num, Pro Treble Data Failed! ChnNum[%d]", func, static_cast<int>(chn));
        // The node goes back here, so a caller that gets false must return without touching it
        // again.
        AoReturnNode(node);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// The table stays owned by this module and lives as long as the program. rowsOut may be null when
// the count is not wanted.
const AudAoAiInputCfg *AudAoMatrixInputConfig(u32 *rowsOut)
{
    if (rowsOut != nullptr) {
        *rowsOut = AUD_AO_AI_INPUT_ROWS;
    }
    return g_aiTable.rows;
}

const AudAoDecOutCfg *AudAoMatrixDecOutConfig(u32 *rowsOut)
{
    if (rowsOut != nullptr) {
        *rowsOut = AUD_AO_DEC_SITE_NUM;
    }
    return g_decTable.rows;
}

// Builds the port description on the heap, creates the matrix from it and publishes the handle
// last. The pointer in g_aoInfo is null during the set-up and stays null on each failing path, so
// readers find either no matrix or a complete one.
u32 AudAoInitSysMatrix(void)
{
    AudAoInfo &ao = g_aoInfo;
    const u32 samples = AudAOGetWorkSampleNum();
    const u32 rate = AudAOGetWorkSampleRate();
    memset(g_aoMatrixOutData, 0, sizeof(g_aoMatrixOutData));
    memset(g_awAoSlienceData, 0, sizeof(g_awAoSlienceData));
    AoStore(ao.acmMatrixPtr, static_cast<void *>(nullptr));
    // The block is needed only while AcmMatrixCreate runs. It is freed straight after that call,
    // and also on the early exit for a bad in-port name.
    auto *param = static_cast<ACM_S_MATRIX_PARAM *>(AudMallocEx(sizeof(ACM_S_MATRIX_PARAM), __FILE__, __LINE__));
    if (param == nullptr) {
        AO_ERR("[%s]Malloc For Matrix Failed!", __func__);
        return AUD_AO_ERR_NO_MEM;
    }
    memset(param, 0, sizeof(*param));
    AO_INFO("[%s]Init In Port Param Begin...", __func__);
    for (u32 i = 0; i < AUD_AO_INPORT_REC_NUM; i++) {
        ACM_S_MATRIX_PORT &p = param->astInPort[i];
        p.ulPortIndex = i;
        p.enPortType = ACM_MATRIX_PORT_IN;
        const char *name = AudsGetInputEquipEnumName(i);
        // The name drops the 12 characters of the enumerator's prefix, so AUD_INPUT_E_MIC1 becomes
        // IN_MIC1. A missing name, or one with nothing after the prefix, gives a numbered name
        // such as InPort 5.
        int w = (name != nullptr && strlen(name) > kPrefixLen)
                    ? snprintf(p.acName, sizeof(p.acName), "IN_%s", name + kPrefixLen)
                    : snprintf(p.acName, sizeof(p.acName), "InPort %u", i);
        // snprintf returns the length it wanted to write, so a value at or above the buffer size
        // means the name was cut. For an in-port this stops the whole set-up.
        if (w < 0 || static_cast<size_t>(w) >= sizeof(p.acName)) {
            AO_ERR("[%s]snprintf_s Failed !", __func__);
            AO_ERR("[%s]Init In Port Param Failed! ret[0x%x]", __func__, AUD_AO_ERR_PARAM);
            AudFreeEx(param, __FILE__, __LINE__);
            return AUD_AO_ERR_PARAM;
        }
    }
    param->ulInPortNum = AUD_AO_INPORT_NUM;
    AO_INFO("[%s]Init In Port Param Success!!! ulInputNum[%d]", __func__, static_cast<int>(param->ulInPortNum));
    AO_INFO("[%s]Init Out Port Param Begin...", __func__);
    for (u32 j = 0; j < AUD_AO_OUTPUT_NUM; j++) {
        ACM_S_MATRIX_PORT &p = param->astOutPort[j];
        p.ulPortIndex = j;
        p.enPortType = ACM_MATRIX_PORT_OUT;
        // The matrix asks for its destination through this callback. The callback refuses any
        // length other than AudAOGetWorkSampleNum(), so ulFrameLen below has to be that same
        // number.
        p.pfnPortGetOutPortBuf = AudAoGetMatrixOutPortBuf;
        p.pfnPortSendData = ProMatrixOutData;
        const char *name = AudsGetOutputEquipEnumName(j);
        // The 12 characters cut here leave the underscore in the name, which is why the format is
        // OUT%s while the in-ports use IN_%s.
        int w = (name != nullptr && strlen(name) > kPrefixLen)
                    ? snprintf(p.acName, sizeof(p.acName), "OUT%s", name + kPrefixLen)
                    : snprintf(p.acName, sizeof(p.acName), "OutPort %u", j);
        // A cut out-port name is only logged, and the port keeps the shortened text. snprintf has
        // still terminated it.
        if (w < 0 || static_cast<size_t>(w) >= sizeof(p.acName)) {
            AO_ERR("[%s]snprintf_s fail!!! OutPort[%u]", __func__, j);
        }
    }
    param->ulOutPortNum = AUD_AO_OUTPUT_NUM;
    AO_INFO("[%s]Init Out Port Param Success!!! ulOutputNum[%d]", __func__, static_cast<int>(param->ulOutPortNum));
    param->enSampleRate = rate;
    param->ulFrameLen = samples;
    void *handle = nullptr;
    const u32 ret = AcmMatrixCreate(&handle, param);
    AudFreeEx(param, __FILE__, __LINE__);
    // A zero result with a null handle also counts as failure, so a null pointer is never
    // announced as a working matrix.
    if (ret != 0 || handle == nullptr) {
        AO_ERR("[%s]Create Acm Matrix Failed! ret[0x%x]", __func__, ret);
        return AUD_AO_ERR_QUE;
    }
    AoStore(ao.acmMatrixPtr, handle);
    AO_INFO("[%s]Create AO Matrix Success!!! acmMatrixPtr[***]", __func__);
    return 0;
}

// Deletes only the matrix that is passed in. g_aoInfo.acmMatrixPtr is not changed here.
void AudAoDelMatrix(void *handle)
{
    if (handle == nullptr) {
        AO_CHECK_PTR("acmMatrixPtr");
        return;
    }
    (void)AcmMatrixDelete(handle);
    AO_INFO("[%s]Del AO Matrix Success!!!", __func__);
}

// The release callback of every entry. Only kInMapMode gives the node back. A node with several
// planes has that mode on one entry and kInPlaceMode on the others, so it returns to its queue
// exactly once.
void AudAoReturnInportData(u32 port, u32 mode, void *data, u32 samples, void *node)
{
    (void)port;
    (void)samples;
    if (data == nullptr && node == nullptr) {
        return;
    }
    if (mode == kInMapMode && node != nullptr) {
        AoReturnNode(static_cast<AcmStQueHeader *>(node));
    }
}

// Folds both channels into one mono signal and writes it to both, in place. The two pointers must
// therefore be separate planes.
void AudAddStereoData(i16 *left, i16 *right, u32 samples)
{
    for (u32 k = 0; k < samples; k++) {
        // Q13 scaling, with the division truncating toward zero: 10000 becomes 41050000 / 8192 =
        // 5010, so two equal channels of 10000 give 10020. Two channels at 32767 give 16419 each,
        // together 32838, which no longer fits 16 bits and needs AoSat16.
        const i32 l = (static_cast<i32>(left[k]) * kFoldGain) / 8192;
        const i32 r = (static_cast<i32>(right[k]) * kFoldGain) / 8192;
        left[k] = AoSat16(l + r);
        right[k] = left[k];
    }
}

// Hands over the node in place, without copying. On success it must stay untouched until the
// release callback returns it; on each failing path it is given back here.
u32 AudAoProInPortMonoData(void *handle, u32 inPort, u32 queue)
{
    u32 bad = 0;
    AcmStQueHeader *node =
        SourceNode(__func__, "[%s]Bad Que ID, Pro In Port Mono Data Failed! srcQueID[0x%x]", queue, &bad);
    if (node == nullptr) {
        return bad;
    }
    u32 n = 0;
    // The channel count must match exactly. A stereo node in a mono row is refused and returned,
    // not mixed down.
    if (node->channelNum != 1 || !NodePlanes(node, 1, &n)) {
        AO_ERR("[%s]Invalid Node Data, Need Mono Data! srcQueID[0x%x] ChnNum[0x%x]", __func__, queue,
               node->channelNum);
        AoReturnNode(node);
        return AUD_AO_ERR_PARAM;
    }
    g_fill.ulInportNum = 1;
    SetEntry(0, inPort, AoNodeSamples(node), n, kInMapMode, node);
    const u32 ret = FillOne(handle);
    if (ret != 0) {
        AO_ERR("[%s]Acm Matrix Fill Data Failed! ret[0x%x]", __func__, ret);
        AoReturnNode(node);
        return AUD_AO_ERR_QUE;
    }
    return 0;
}

u32 AudAoProInPortStereoData(void *handle, u32 inPortL, u32 inPortR, u32 queue)
{
    u32 bad = 0;
    AcmStQueHeader *node =
        SourceNode(__func__, "[%s]Bad Que ID, Pro In Port Stereo Data Failed! enSrcQueID[0x%x]", queue, &bad);
    if (node == nullptr) {
        return bad;
    }
    u32 n = 0;
    if (node->channelNum != 2 || !NodePlanes(node, 2, &n)) {
        AO_ERR("[%s]Invalid Node Data, Need Stereo Data! enSrcQueID[0x%x] ChnNum[0x%x]", __func__, queue,
               node->channelNum);
        AoReturnNode(node);
        return AUD_AO_ERR_PARAM;
    }
    i16 *l = AoNodeSamples(node);
    i16 *r = l + n;
    if (AudsNeedMixData() != 0) {
        // The fold rewrites the node's own payload. It has to come before the fill, because the
        // matrix later reads these same samples in place.
        AudAddStereoData(l, r, n);
    }
    g_fill.ulInportNum = 2;
    SetEntry(0, inPortL, l, n, kInMapMode, node);
    // Both entries share one node. Only the left one has kInMapMode; giving it to the right one as
    // well would return the node twice.
    SetEntry(1, inPortR, r, n, kInPlaceMode, node);
    const u32 ret = FillOne(handle);
    if (ret != 0) {
        AO_ERR("[%s]Acm Matrix Fill Data Failed! lRet[0x%x]", __func__, ret);
        AoReturnNode(node);
        return AUD_AO_ERR_QUE;
    }
    return 0;
}

// Takes one node and delivers it by copy to up to three in-ports. It may scale and fold the
// payload first, since nothing else reads the samples once the node has gone back.
u32 AudAoProTrebleData(void *handle, u32 inPortL, u32 inPortC, u32 inPortR, u32 queue)
{
    u32 bad = 0;
    AcmStQueHeader *node =
        SourceNode(__func__, "[%s]Bad Que ID, Pro In Port Treble Data Failed! enSrcQueID[0x%x]", queue, &bad);
    if (node == nullptr) {
        return bad;
    }
    u32 n = 0;
    i16 *planes[3] = {};
    if (!TreblePlanes(__func__, node, &n, planes)) {
        return AUD_AO_ERR_PARAM;
    }
    const u32 chn = node->channelNum;
    const i32 gain = AoLoad(g_aoInfo.aoCountInfo.rcvDigitGain);
    // The gain is applied once per distinct plane. A mono node has one plane behind all three
    // pointers, and a stereo node's centre is the shared silence, so plane 1 is scaled only when
    // there are three channels.
    AudDigitGain(planes[0], n, gain);
    if (chn >= 2) {
        AudDigitGain(planes[2], n, gain);
    }
    if (chn == 3) {
        AudDigitGain(planes[1], n, gain);
    }
    // Only a true stereo node is folded. A mono node already gives both sides the same samples,
    // and a three-channel node keeps its planes as they are.
    if (chn == 2 && AudsNeedMixData() != 0) {
        AudAddStereoData(planes[0], planes[2], n);
    }
    const u32 ports[3] = {inPortL, inPortC, inPortR};
    u32 e = 0;
    for (u32 k = 0; k < 3; k++) {
        // A port outside the matrix is skipped and the entries close up. With an invalid centre
        // port, left is entry 0, right is entry 1 and ulInportNum becomes 2.
        if (ValidInPort(ports[k])) {
            SetEntry(e++, ports[k], planes[k], n, kCopyMode, node);
        }
    }
    g_fill.ulInportNum = e;
    const u32 ret = FillOne(handle);
    // With kCopyMode the samples are already taken over when the fill returns, so the node goes
    // back at once, whether the fill worked or not.
    AoReturnNode(node);
    if (ret != 0) {
        AO_ERR("[%s]Acm Matrix Fill Data Failed! lRet[0x%x]", __func__, ret);
        return AUD_AO_ERR_QUE;
    }
    return 0;
}

// Differs from AudAoProTrebleData in leaving the samples alone, with neither gain nor fold, and in
// delivering them in place. All three ports are passed on without a range check, so callers must
// give valid ones.
u32 AudAoProRefTrebleData(void *handle, u32 inPortL, u32 inPortC, u32 inPortR, u32 queue)
{
    u32 bad = 0;
    AcmStQueHeader *node =
        SourceNode(__func__, "[%s]Bad Que ID, Pro In Port Treble Data Failed! enSrcQueID[0x%x]", queue, &bad);
    if (node == nullptr) {
        return bad;
    }
    u32 n = 0;
    i16 *planes[3] = {};
    if (!TreblePlanes(__func__, node, &n, planes)) {
        return AUD_AO_ERR_PARAM;
    }
    g_fill.ulInportNum = 3;
    // The left entry alone carries the release of the node. Centre and right only point into the
    // same payload, or into the silent buffer for a stereo node.
    SetEntry(0, inPortL, planes[0], n, kInMapMode, node);
    SetEntry(1, inPortC, planes[1], n, kInPlaceMode, node);
    SetEntry(2, inPortR, planes[2], n, kInPlaceMode, node);
    const u32 ret = FillOne(handle);
    if (ret != 0) {
        AO_ERR("[%s]Acm Matrix Fill Data Failed! lRet[0x%x]", __func__, ret);
        AoReturnNode(node);
        return AUD_AO_ERR_QUE;
    }
    return 0;
}

// Offers the matrix at most one node per source for this frame. The steps are independent: a
// failing one is logged and the next still runs, and the function returns 0 once it has a handle.
// The result therefore does not tell whether all the sources were delivered.
u32 AudAoMatrixFillData(void *handle)
{
    if (handle == nullptr) {
        AO_CHECK_PTR("acmMatrixPtr");
        return AUD_AO_ERR_ALLOC;
    }
    AudAoInfo &ao = g_aoInfo;
    memset(&g_fill, 0, sizeof(g_fill));
    // 1. receive
    u32 err = 0;
    const u32 rcvNodes = AoQueNodeNum(Q_LOCAL_OUT_F, &err);
    if (err != 0) {
        AO_ERR("[%s]AudGetQueNodeNum(QID_E_LOCAL_OUT_F) Failed! enQueErr<%#x>", __func__, err);
    }
    // With bAjbEnable set, nothing is taken while fewer than delayNodeNum nodes wait, which lets
    // the queue build up its delay. With a delay of 5, 3 waiting nodes are left alone, and at 5
    // one is taken. With the flag at 0 a node is taken as soon as there is one.
    if (!(AoLoad(ao.aostatusCtrlInfo.bAjbEnable) != 0 && AoLoad(ao.aoCountInfo.delayNodeNum) > rcvNodes)) {
        const u32 ret = AudAoProTrebleData(handle, AUD_INPUT_E_RCV_L, AUD_INPUT_E_RCV_C, AUD_INPUT_E_RCV_R,
                                           Q_LOCAL_OUT_F);
        if (ret != 0) {
            AO_ERR("[%s]AO Matrix Pro RCV Data Failed! lRet[0x%x]", __func__, ret);
            AO_ERR("[%s]Pro Rcv In Port Data Failed! ret[0x%x]", __func__, ret);
        }
    }
    // 2. loop-back
    u32 ret = AudAoProTrebleData(handle, AUD_INPUT_E_LOOP_L, AUD_INPUT_E_LOOP_C, AUD_INPUT_E_LOOP_R,
                                 Q_LOOP_AO_MATRIX_F);
    if (ret != 0) {
        AO_ERR("[%s]AO Matrix Pro Loop Data Failed! lRet[0x%x]", __func__, ret);
        AO_ERR("[%s]Pro Loop In Port Data Failed! ret[0x%x]", __func__, ret);
    }
    // 3. local input
    ret = AudAoProRefTrebleData(handle, AUD_INPUT_E_LOCALIN_L, AUD_INPUT_E_LOCALIN_C, AUD_INPUT_E_LOCALIN_R,
                                Q_LOCALIN_TO_AO_MATRIX_F);
    if (ret != 0) {
        AO_ERR("[%s]AO Matrix Pro LocalIn Data Failed! lRet[0x%x]", __func__, ret);
        AO_ERR("[%s]Pro LocalIn In Port Data Failed! ret[0x%x]", __func__, ret);
    }
    // 4. prompt tone
    ret = ProCompound(handle);
    if (ret != 0) {
        AO_ERR("[%s]Pro Compound In Port Data Failed! ret[0x%x]", __func__, ret);
    }
    // 5. listen mixes
    ret = AudAoProInPortMonoData(handle, AUD_INPUT_E_MIN_LTN, Q_MIN_LTEN_AO_MATRIX_F);
    if (ret != 0) {
        AO_ERR("[%s]Pro Mix In Listen Port Data Failed! lRet[0x%x]", __func__, ret);
        AO_ERR("[%s]Pro Mix In Listen Port Data Failed! ret[0x%x]", __func__, ret);
    }
    ret = AudAoProInPortMonoData(handle, AUD_INPUT_E_MOUT_LTN, Q_MOUT_LTEN_AO_MATRIX_F);
    if (ret != 0) {
        AO_ERR("[%s]Pro Mix Out Listen Port Data Failed! lRet[0x%x]", __func__, ret);
        AO_ERR("[%s]Pro Mix Out Listen Port Data Failed! ret[0x%x]", __func__, ret);
    }
    // 6. captured inputs
    u32 rows = 0;
    const AudAoAiInputCfg *ai = AudAoMatrixInputConfig(&rows);
    if (ai == nullptr || rows == 0) {
        AO_ERR("[%s]Ao matrix In Port config Failed! ", __func__);
    } else {
        for (u32 r = 0; r < rows; r++) {
            const AudAoAiInputCfg &row = ai[r];
            // chnNum picks the path. Mono rows hold AUD_INPUT_E_BUTT as their right port, so they
            // must not reach the stereo function.
            if (row.chnNum == 1) {
                ret = AudAoProInPortMonoData(handle, row.inPortL, row.srcQue);
                if (ret != 0) {
                    AO_ERR("[%s]ao matrix Fill Ai Data Failed! input[%u], queid[%u] lRet[0x%x]", __func__,
                           row.inPortL, row.srcQue, ret);
                }
            } else {
                ret = AudAoProInPortStereoData(handle, row.inPortL, row.inPortR, row.srcQue);
                if (ret != 0) {
                    AO_ERR("[%s]ao matrix Fill Ai Data Failed! inputL[%u], inputR[%u], queid[%u] lRet[0x%x]",
                           __func__, row.inPortL, row.inPortR, row.srcQue, ret);
                }
            }
        }
    }
    // 7. decoder outputs
    const AudAoDecOutCfg *dec = AudAoMatrixDecOutConfig(&rows);
    // The second bound protects ao.decSiteInfo, which is indexed by the same k as the table rows.
    for (u32 k = 0; k < rows && k < AUD_AO_DEC_SITE_NUM; k++) {
        const AudAoDecOutCfg &row = dec[k];
        const AudAoDecSiteInfo &site = ao.decSiteInfo[k];
        // The same hold-back as for receive, but per decoder: an enabled site with a delayCnt of 4
        // is passed over while 3 nodes wait. A site with enable at 0 skips the delay, yet its
        // queue is still read.
        if (AoLoad(site.enable) != 0 && AoLoad(site.delayCnt) > AoQueNodeNum(row.srcQue, nullptr)) {
            continue;
        }
        ret = AudAoProTrebleData(handle, row.inPortL, row.inPortC, row.inPortR, row.srcQue);
        if (ret != 0) {
            AO_ERR("[%s]fill inports[L: %u, C: %u, R: %u] data from que[%u] failed, ret[0x%x]", __func__, row.inPortL,
                   row.inPortC, row.inPortR, row.srcQue, ret);
            AO_ERR("[%s]ao matrix fill dec out data failed, ret[0x%x]", __func__, ret);
            // An error ends the decoder step for this frame, so later rows are not read until the
            // next one. The captured inputs above carry on after an error instead.
            break;
        }
    }
    return 0;
}

// Belongs after AudAoMatrixFillData in each frame, as it mixes the data that the fill has
// delivered.
u32 AudAoMatrixProcess(void *handle)
{
    if (handle == nullptr) {
        AO_CHECK_PTR("acmMatrixPtr");
        return AUD_AO_ERR_NULL;
    }
    return AcmMatrix_Process(handle);
}

u32 AudAoGetMatrixOutPortBuf(u32 outPort, i16 **ptr, u32 samples)
{
    if (ptr == nullptr) {
        AO_CHECK_PTR("mixOutDataPtrPtr");
        return AUD_AO_ERR_NULL;
    }
    if (outPort >= AUD_AO_OUTPUT_NUM) {
        AO_ERR("[%s]Invalid Index, Pro Matrix OutData Failed! OutportIndex[%d]", __func__, static_cast<int>(outPort));
        return AUD_AO_ERR_NULL;
    }
    // The rows are laid out for the current work frame, so a matrix created with another frame
    // length is refused here and gets no buffer.
    if (samples != AudAOGetWorkSampleNum()) {
        AO_ERR("[%s]Invalid MixOutFrameLen, Pro Matrix OutData Failed! mixOutFrameLen[%d]", __func__,
               static_cast<int>(samples));
        return AUD_AO_ERR_PARAM;
    }
    *ptr = g_aoMatrixOutData[outPort];
    return 0;
}

u32 AudAoGetMatrixOutDataMapSize(void)
{
    return AUD_AO_OUTPUT_NUM;
}

i16 *AudAoGetMatrixOutDataPtr(u32 output)
{
    // The caller gets the row itself, not a copy, so the contents change with the next mix or with
    // AudAoSetMatrixOutData.
    return output < AUD_AO_OUTPUT_NUM ? g_aoMatrixOutData[output] : nullptr;
}

// Replaces the start of one output's frame. When bytes is less than the row, the rest keeps what
// was there before.
u32 AudAoSetMatrixOutData(u32 output, const void *data, u32 bytes)
{
    if (output >= AUD_AO_OUTPUT_NUM || data == nullptr) {
        AO_ERR("[%s]para check failed dataType = %u, data = null %u", __func__, output, data == nullptr ? 1u : 0u);
        return AUD_AO_ERR_COPY;
    }
    if (bytes > AUD_AO_OUT_BUF_BYTES) {
        AO_ERR("[%s]memcpy_s failed ret = %d", __func__, -1);
        return AUD_AO_ERR_COPY;
    }
    memcpy(g_aoMatrixOutData[output], data, bytes);
    return 0;
}

// mapList must point to count records in the matrix's own layout. AudSetMatrixMap prepares such a
// list from the HAL-out library's records.
u32 AudAoInitMatrixMap(void *handle, void *mapList, u32 count)
{
    if (handle == nullptr) {
        AO_CHECK_PTR("acmMatrixPtr");
        return AUD_AO_ERR_NULL;
    }
    if (mapList == nullptr) {
        AO_CHECK_PTR("pstOutPortMapList");
        return AUD_AO_ERR_NULL;
    }
    ACM_S_MATRIX_OUTMAP map = {count, static_cast<ACM_S_MATRIX_OUTMAP_ENTRY *>(mapList)};
    const u32 ret = AcmMatrixControl(handle, ACM_MATRIX_CMD_SET_MAP_TABLE, &map);
    if (ret != 0) {
        AO_ERR("[%s]Init Ao Matrix Map Table Failed! ret[0x%x]", __func__, ret);
        return AUD_AO_ERR_QUE;
    }
    AO_INFO("[%s]Init Ao Matrix Map Table Success!!!", __func__);
    return 0;
}

// Works in two steps, first the port configuration and then the map. The first is not undone when
// the second fails, so an error from the allocation or the map leaves the new port settings in
// force with no new map set by this call.
u32 AudSetMatrixMap(const AudAoMatrixCfg *config)
{
    // A null map list is accepted together with a count of 0, which asks for an empty map.
    if (config == nullptr || (config->outPortMapCount != 0 && config->outPortMaps == nullptr)) {
        AO_CHECK_PTR("matrixMapInfoPtr");
        return AUD_AO_HAL_NULL;
    }
    if (config->outPortMapCount > AUD_AO_OUTPORT_REC_NUM || config->inNodeCount > AUD_AO_INPORT_REC_NUM ||
        config->outNodeCount > AUD_AO_OUTPORT_REC_NUM) {
        AO_ERR("[%s]Config In Out Port Failed! ret[0x%x]", __func__, ACM_MATRIX_ERR_PARAM);
        return AUD_AO_HAL_CFG;
    }
    void *matrix = AoLoad(g_aoInfo.acmMatrixPtr);
    // The node lists are passed on without conversion. That holds only while both record types
    // have the same layout, which the static assertions at the top check.
    ACM_S_MATRIX_CFG cfg = {config->inNodeCount, config->outNodeCount,
                            reinterpret_cast<ACM_S_MATRIX_PORT_CFG *>(config->inNodes),
                            reinterpret_cast<ACM_S_MATRIX_PORT_CFG *>(config->outNodes)};
    // With no matrix created yet, the error is set here without calling the library, and the
    // caller sees AUD_AO_HAL_CFG.
    u32 ret = matrix == nullptr ? ACM_MATRIX_ERR_NULL : AcmMatrixControl(matrix, ACM_MATRIX_CMD_CONFIG_PORT, &cfg);
    if (ret != 0) {
        AO_ERR("[%s]Config In Out Port Failed! ret[0x%x]", __func__, ret);
        return AUD_AO_HAL_CFG;
    }
    const u32 count = config->outPortMapCount;
    // An empty map still allocates one record. The request is then never zero bytes, and
    // AudAoInitMatrixMap, which refuses a null list, can pass the count of 0 on. The count was
    // bounded above, which keeps the product small.
    const u32 memSize = (count == 0 ? 1u : count) * kMapRecordBytes;
    auto *copy = static_cast<ACM_S_MATRIX_OUTMAP_ENTRY *>(AudSysMalloc(memSize));
    if (copy == nullptr) {
        AO_ERR("[%s]Malloc ERR, Init Matrix Map Failed! memSize[%d]", __func__, static_cast<int>(memSize));
        return AUD_AO_HAL_NO_MEM;
    }
    memset(copy, 0, memSize);
    const AcmStMatrixOutportMap *src = config->outPortMaps;
    for (u32 k = 0; k < count; k++) {
        copy[k].ulOutPortIndex = src[k].outPortIndex;
        // The count is cut to what astPair can hold, so a larger inPortNum loses its last pairs
        // instead of overrunning the record. Unused pairs stay zero from the memset.
        const u32 entries = src[k].inPortNum < ACM_MATRIX_MAX_INPORT ? src[k].inPortNum : ACM_MATRIX_MAX_INPORT;
        copy[k].ulInPortNum = entries;
        memcpy(copy[k].astPair, src[k].inports, entries * sizeof(ACM_S_MATRIX_MAP_PAIR));
    }
    ret = AudAoInitMatrixMap(matrix, copy, count);
    // Freed before the result is looked at, so the success and the error path both release the
    // copy.
    AudSysFree(copy);
    if (ret != 0) {
        AO_ERR("[%s]Init Matrix Map Failed! ret[0x%x]", __func__, ret);
        return AUD_AO_HAL_RANGE;
    }
    AO_INFO("[%s]Aud Ao Init Matrix Map Success!!!", __func__);
    return AUD_AO_HAL_OK;
}

u32 AudsGetPcIsRecording(void)
{
    const AudAoInfo &ao = g_aoInfo;
    // The device switch and the stream state must both be set. If either is 0, the two plug checks
    // below decide.
    if (AoLoad(ao.outDeviceSwitch[AUD_AO_OPS_DEVICE_SWITCH]) != 0 && AoLoad(ao.uacInfo.OPSUacOutStreamState) != 0) {
        return 1;
    }
    if (AudioGetOutPortPlug(kOutPortUacPlug) != 0) {
        return 1;
    }
    if (AudioGetOutPortPlug(kOutPortOps) != 0) {
        // A plugged OPS port counts as recording only while uacOutStreamFlag is 0. With the flag
        // set the answer is 0.
        return AoLoad(ao.uacInfo.uacOutStreamFlag) == 0 ? 1u : 0u;
    }
    return 0;
}

u32 AudsNeedMixData(void)
{
    const AudAoInfo &ao = g_aoInfo;
    // One active condition is enough: Android recording, encoding, a recording PC or the
    // watermark. The fold in the stereo and treble steps then happens only if enAOWorkMode is also
    // 0; in other modes left and right stay separate.
    const bool any = AoLoad(ao.aostatusCtrlInfo.AndroidRecordstatus) != 0 || AoLoad(ao.aostatusCtrlInfo.isEncoding) != 0 ||
                     AudsGetPcIsRecording() != 0 || AoLoad(ao.waterMark.isEnableWaterMark) != 0;
    return (any && AoLoad(ao.aostatusCtrlInfo.enAOWorkMode) == 0) ? 1u : 0u;
}

}  // extern "C"
