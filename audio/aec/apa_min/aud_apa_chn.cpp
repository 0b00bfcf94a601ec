// The least of the APA channel (see aud_apa_chn.h): one 3A channel of one
// microphone and one reference track, fed from the capture frame's first
// microphone slot and the echo reference node; its output goes to the
// auto-mixer as a mono frame.
#include "aud_apa_chn.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include <new>

#include "apa_lib.h"
#include "aud_apa.h"
#include "aud_fence.h"
#include "auds_sf.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_task_table.h"
#include "auds_queue.h"

namespace {

// SetPostCallback keeps postProc and procCallback of this record in step: procCallback is 1
// exactly when postProc is set. A change made while frames run reaches the library through
// AudApaUpdateParam.
ApaStatusInfo g_apaStatus;
AudApaChnManage g_apaChn;
// The work frame: only block 0 is rewritten per frame, the others stay 0.
float g_workFrame[APA_MAX_TRACKS * APA_BLOCK_FLOATS];

constexpr u32 kErrStep = 0xef001u;

// Relaxed atomics keep one word whole when another task touches it, but they order nothing around
// it, so a flag stored this way must not be used to publish other data.
template <typename T> T Load(const T &word)
{
    T v;
    __atomic_load(&word, &v, __ATOMIC_RELAXED);
    return v;
}
template <typename T> void Store(T &word, T value)
{
    __atomic_store(&word, &value, __ATOMIC_RELAXED);
}
// This is a load followed by a store, not an atomic add. Each counter therefore needs a single
// writing task, while other tasks may read it at any time.
template <typename T> void Bump(T &word)
{
    __atomic_store_n(&word, static_cast<T>(Load(word) + 1), __ATOMIC_RELAXED);
}

void CountOutput(const i16 *data, u32 samples, u32 channels)
{
    (void)data;
    (void)samples;
    (void)channels;
    Bump(AudsGetApaInfo()->apaCallBackCnt);
}

AcmStQueHeader *TakeNode(u32 queId)
{
    u32 err = 0;
    return AcmQueGetEx(AudsQueHandlePtr(), queId, &err, __FILE__, __LINE__);
}

void ReturnNode(AcmStQueHeader *node)
{
    (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
}

u8 *NodeData(AcmStQueHeader *node)
{
    return reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
}

// The stride counts the header as well. The comparison comes first because the unsigned
// subtraction would wrap to a huge size for a stride below the header; such a node has 0 bytes and
// fails the size checks of its readers.
u32 NodeBytes(const AcmStQueHeader *node)
{
    return node->stride > ACM_QUE_HEADER_SIZE ? node->stride - ACM_QUE_HEADER_SIZE : 0;
}

// The echo reference of this frame into block 0's second half; false when
// none was queued.
bool FillReference(AudApaInfo &info)
{
    float *ref = g_workFrame + APA_FRAME_SAMPLES;
    AcmStQueHeader *node = TakeNode(Q_REF_DATA_3A_F);
    if (node == nullptr) {
        // g_workFrame outlives the frame, so without this the reference of an earlier frame would
        // be cancelled against the new microphone samples.
        memset(ref, 0, APA_FRAME_SAMPLES * sizeof(float));
        Bump(info.GetRefDataFailed);
        Bump(info.emptyRefTimes);
        return false;
    }
    const u32 channels = node->channelNum == 0 ? 1 : node->channelNum;
    const u32 samples = node->samplesPerChannel;
    const i16 *data = reinterpret_cast<const i16 *>(NodeData(node));
    // The product is taken in 64 bits so that a large samplesPerChannel cannot wrap and pass. With
    // channelNum 2 the node must hold twice the bytes, although only the first APA_FRAME_SAMPLES
    // values are read.
    if (samples < APA_FRAME_SAMPLES || static_cast<u64>(samples) * channels * sizeof(i16) > NodeBytes(node)) {
        memset(ref, 0, APA_FRAME_SAMPLES * sizeof(float));
        Bump(info.FillRefDataFailed);
    } else {
        for (u32 i = 0; i < APA_FRAME_SAMPLES; i++) {
            ref[i] = data[i];
        }
        Bump(info.FillRefDataSuccess);
    }
    ReturnNode(node);
    // A node that was too short still counts as received and gives true, so the caller reports no
    // reference loss; FillRefDataFailed is what tells the two apart.
    Bump(info.GetRefDataSuccess);
    return true;
}

// Sends n mono samples on. The node belongs to this function until the post succeeds, so a failed
// post has to return it or the pool loses a node. The frame is queued before the timer message, so
// that the auto-mixer finds it when it wakes.
void PostToAm(AudApaInfo &info, const i16 *samples, u32 n)
{
    AcmStQueHeader *node = TakeNode(Q_RAW_DATA_8MS_E);
    if (node == nullptr) {
        return;
    }
    memcpy(NodeData(node), samples, n * sizeof(i16));
    node->channelNum = 1;
    node->samplesPerChannel = n;
    if (AcmQuePostEx(AudsQueHandlePtr(), node, Q_APA_OUT_F) != 0) {
        ReturnNode(node);
        return;
    }
    AudioMsg drive = {};
    drive.msgId = MSG_AM_PRO_DATA_TIMER;
    if (AudsTransferMsg(AUD_TASK_AUDMAEC, AUD_TASK_AUDAM, &drive, 0) == 0) {
        Bump(info.driveAmCnt);
    }
}

// The library's post-process callback: MCSE when its flag is set, else the
// fence when it is available, else none.
void SetPostCallback()
{
    const AudApaChnManage &chn = g_apaChn;
    if (Load(chn.mcseOn) != 0) {
        g_apaStatus.postProc = McseCallBack;
    } else if (Load(chn.fenceOn) != 0) {
        g_apaStatus.postProc = FenceProcess;
    } else {
        g_apaStatus.postProc = nullptr;
    }
    g_apaStatus.procCallback = g_apaStatus.postProc != nullptr ? 1 : 0;
}

// Per frame: a change of the fence's availability hands the library the
// new callback with the parameters.
void CheckPostCallback()
{
    AudApaChnManage &chn = g_apaChn;
    const u32 fence = AudsGetFenceCap() != 0 ? 1u : 0u;
    if (fence == Load(chn.fenceOn)) {
        return;
    }
    // The new value must be stored first, since SetPostCallback reads fenceOn. While mcseOn is set
    // the callback stays McseCallBack, yet the parameters are still handed over.
    Store(chn.fenceOn, fence);
    SetPostCallback();
    AudApaUpdateParam();
}

}  // namespace

extern "C" {

ApaStatusInfo *AudsGetApaStatus(void)
{
    return &g_apaStatus;
}

AudApaChnManage *AudsGetApaChnManage(void)
{
    return &g_apaChn;
}

// May be called again: the list and the history blocks are made only where their pointer is null,
// while an existing 3A channel is deleted and created anew. A null handle still gives 0.
u32 AudApaCreateChn(void)
{
    AudApaChnManage &chn = g_apaChn;
    if (chn.refNodeList == nullptr) {
        chn.refNodeList = new (std::nothrow) AudApaRefNodeList();
        if (chn.refNodeList == nullptr) {
            AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]Init Ref Manage Failed! lRet[0x%x]", __func__, kErrStep);
            return kErrStep;
        }
    }
    for (u32 i = 0; i < AUD_APA_HISTORY_NUM; i++) {
        if (chn.history[i] == nullptr) {
            chn.history[i] = new (std::nothrow) u8[AUD_APA_HISTORY_BYTES]();
        }
    }
    if (chn.apaHandle != nullptr) {
        (void)ApaPreDel(chn.apaHandle);
    }
    chn.apaHandle = ApaPreCreate(1, 1, CountOutput);
    if (chn.apaHandle == nullptr) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]ApaPreCreate fail ", __func__);
    }
    SetPostCallback();
    chn.enableMaec = 1;
    chn.fenceGrade = 1;
    chn.mcseGain = 1.0f;
    chn.echoSampleNum = APA_FRAME_SAMPLES;
    return 0;
}

u32 AudLoadApaChnlParams(void)
{
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "Read Apa Params Failed");
    return 0;
}

float AudioApaGetBeamGain(void)
{
    return 1.0f;
}

// Handles one frame from start to end in the calling task, using the shared g_workFrame, so two
// calls must not overlap. Without a microphone node, or with one too small for all slots, nothing
// is sent on.
void AudApaProAIData(AudioMsg *msg)
{
    if (msg == nullptr) {
        return;
    }
    AudApaInfo &info = *AudsGetApaInfo();
    AcmStQueHeader *node = TakeNode(Q_MIC_MAEC_IN_F);
    if (node == nullptr) {
        return;
    }
    if (AUD_APA_CAP_SLOTS * APA_FRAME_SAMPLES * sizeof(i32) > NodeBytes(node)) {
        ReturnNode(node);
        return;
    }
    // The slots lie one after another, each with APA_FRAME_SAMPLES words, so slot 6 begins 6 *
    // APA_FRAME_SAMPLES words into the node.
    const i32 *mic = reinterpret_cast<const i32 *>(NodeData(node)) + AUD_APA_CAP_SLOT_MIC1 * APA_FRAME_SAMPLES;
    u32 n = Load(info.ulSampleNum);
    if (n == 0 || n > APA_FRAME_SAMPLES) {
        n = APA_FRAME_SAMPLES;
    }
    i16 out[APA_FRAME_SAMPLES];
    for (u32 i = 0; i < n; i++) {
        g_workFrame[i] = static_cast<float>(mic[i]);
        // The pass-through copy is clipped to 16 bits, so 40000 becomes 32767, while the work
        // frame keeps the unclipped value. This copy is what goes out unless processing succeeds.
        out[i] = static_cast<i16>(mic[i] > 32767 ? 32767 : (mic[i] < -32768 ? -32768 : mic[i]));
    }
    // mic points into the node and must not be read after this line.
    ReturnNode(node);
    if (!FillReference(info)) {
        SetSfRefLoss();
    }
    void *handle = g_apaChn.apaHandle;
    if (handle != nullptr) {
        CheckPostCallback();
    }
    if (handle == nullptr && g_apaChn.passThroughLogged == 0) {
        g_apaChn.passThroughLogged = 1;
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]no 3A channel, capture frames pass through", __func__);
    }
    // The frequency-shift test sees every full frame; it owns the channel
    // while it runs.
    const bool process = n == APA_FRAME_SAMPLES && SfProcess(g_workFrame, 1, 1) != 0;
    // A short frame never gets here, so the stale tail it leaves in g_workFrame is not processed;
    // its n clipped samples go straight to PostToAm.
    if (handle != nullptr && process) {
        // A buffer of its own keeps the clipped microphone samples in out intact when the library
        // call fails.
        i16 processed[APA_FRAME_SAMPLES];
        if (ApaPreProcess(handle, g_workFrame, APA_MAX_TRACKS, processed) == 0) {
            memcpy(out, processed, sizeof(processed));
            Bump(info.apaProcessCnt);
        } else {
            Bump(info.apaProcessFailCnt);
        }
        (void)SfDealOutData(out, n, 1);
    }
    PostToAm(info, out, n);
}

void AudUpdateFirParam(u32 micNum, u32 refNum)
{
    (void)micNum;
    (void)refNum;
    if (g_apaChn.apaHandle != nullptr && ApaPreControl(g_apaChn.apaHandle, APA_CMD_GET_FILTER, &g_apaChn.filter) == 0) {
        g_apaChn.filterValid = 1;
    }
}

void AudUpdateFirTag(void)
{
    g_apaChn.filterTag = 1;
}

// Three kinds of result: 0xFFFFFFFF without a channel, 1 when AudUpdateFirParam has not yet read
// any coefficients, else the library's own answer. AudApaFreeChn keeps the coefficients, so they
// can be loaded into a channel created later.
u32 AudSetFirParamtoApa(u32 micNum, u32 refNum)
{
    (void)micNum;
    (void)refNum;
    if (g_apaChn.apaHandle == nullptr) {
        return 0xFFFFFFFFu;
    }
    if (g_apaChn.filterValid == 0) {
        return 1;
    }
    return ApaPreControl(g_apaChn.apaHandle, APA_CMD_SET_FILTER, &g_apaChn.filter);
}

void AudApaProJustJoinMeet(AudioMsg *msg)
{
    (void)msg;
}

// Every pointer is cleared after its release, so a second call does nothing and AudApaCreateChn
// can build everything again.
void AudApaFreeChn(void)
{
    AudApaChnManage &chn = g_apaChn;
    delete chn.refNodeList;
    chn.refNodeList = nullptr;
    delete[] chn.echoItem;
    delete[] chn.echoItemEx;
    chn.echoItem = nullptr;
    chn.echoItemEx = nullptr;
    for (u32 i = 0; i < AUD_APA_HISTORY_NUM; i++) {
        delete[] chn.history[i];
        chn.history[i] = nullptr;
    }
    if (chn.apaHandle != nullptr) {
        (void)ApaPreDel(chn.apaHandle);
        chn.apaHandle = nullptr;
    }
}

}  // extern "C"
